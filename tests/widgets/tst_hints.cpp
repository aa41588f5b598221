/*
 * Exercises the hint labels and the layout that stacks them inside a host widget, mostly through
 * HintLayout::addHint and removeHint. Each label's fade is driven by a QTimeLine child, which the
 * helpers find and inspect: a forward run is the fade-in, and a turn to backward marks the fade-in
 * as done. The tests cover each kind's style at given frames, the colour actually painted, and how
 * timed, untimed and pulsing hints end. They also cover repeated and stale removals, stacking
 * below a spacer at index 0, sizing, and deleting the host while hints animate.
 */
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"

#include <QPointer>
#include <QTimeLine>
#include <QtTest>

// A host like the main window's map view: a black widget with the hint
// column as its layout.
class Host : public QWidget
{
public:
    Host()
    {
        // A filled black background lets pixel checks tell a hint from the host; 400 by 300 leaves
        // room for several stacked hints.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        resize(400, 300);
        layout = new HintLayout(this);
        setLayout(layout);
    }
    // Installed as the host's layout; the tests add and remove hints through it directly.
    HintLayout* layout;
};

namespace {

QTimeLine* animation(HintLabel* label)
{
    // Returns the first QTimeLine among the label's children, or null if it has none; fadedIn
    // assumes one exists.
    return label->findChild<QTimeLine*>();
}

// Fade-in over: the animation has turned around.
bool fadedIn(HintLabel* label)
{
    return animation(label)->direction() == QTimeLine::Backward;
}

} // namespace

class TestHints : public QObject
{
    Q_OBJECT
private slots:
    // Kinds 0 to 3 each have their own colours. The alphas scale with the frame: the background
    // has 200 at frame 100 and 100 at frame 50, and the text's 255 likewise becomes 127.5. Frame
    // -1 means no frame is set, so a fresh label is fully transparent; kind 7 gets an empty style
    // sheet.
    void kindStyles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("style");
        QTest::newRow("information, shown") << 0 << 100
                                            << "color: rgba(255, 255, 255, 255); "
                                               "background-color: rgba(0, 132, 237, 200)";
        QTest::newRow("warning, shown") << 1 << 100
                                        << "color: rgba(255, 255, 255, 255); background-color: "
                                           "rgba(204, 104, 0, 200)";
        QTest::newRow("error, half way") << 2 << 50
                                         << "color: rgba(255, 255, 255, 127.5); "
                                            "background-color: rgba(204, 0, 0, 100)";
        QTest::newRow("note, shown") << 3 << 100
                                     << "color: rgba(0, 0, 0, 255); background-color: rgba(255, "
                                        "255, 255, 200)";
        QTest::newRow("starts transparent")
            << 2 << -1 << "color: rgba(255, 255, 255, 0); background-color: rgba(204, 0, 0, 0)";
        QTest::newRow("unknown kind has no style") << 7 << 100 << QString();
    }
    void kindStyles()
    {
        QFETCH(int, kind);
        QFETCH(int, frame);
        QFETCH(QString, style);
        Host host;
        // Every row passes 200 as the last argument, the same as the background alpha expected at
        // frame 100.
        HintLabel label(&host, "Проверка", kind, 0, 200);
        if (frame >= 0)
            label.animationFrame(frame);
        QCOMPARE(label.styleSheet(), style);
        // The font checks hold whatever the kind and frame: Arial, weight 75, 8 points, not
        // italic.
        QCOMPARE(label.font().family(), QString("Arial"));
        QCOMPARE(label.font().weight(), 75);
        QCOMPARE(label.font().pointSize(), 8);
        QVERIFY(!label.font().italic());
    }

    void paintsItsColour_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("information blue") << 0 << QColor(0, 132, 237);
        QTest::newRow("warning orange") << 1 << QColor(204, 104, 0);
    }
    void paintsItsColour()
    {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        Host host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Passing 255 rather than 200 gives a fully opaque background, so the painted pixel should
        // match the kind's colour within 3 per channel.
        QPointer<HintLabel> label = host.layout->addHint("Цвет подсказки", kind, 0, 255);
        // Waiting for the fade-in to end keeps the grab from catching a half-transparent frame.
        QTRY_VERIFY_WITH_TIMEOUT(fadedIn(label), 5000);
        QTRY_VERIFY(label->isVisible());
        const QImage image = host.grab().toImage();
        // Inside the label, left of the centred text; full opacity over black.
        const QColor seen = image.pixelColor(label->x() + 3, label->y() + label->height() / 2);
        QVERIFY2(qAbs(seen.red() - colour.red()) <= 3 && qAbs(seen.green() - colour.green()) <= 3
                && qAbs(seen.blue() - colour.blue()) <= 3,
            qPrintable(seen.name()));
        // Outside every hint the host stays black.
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
    }

    void timedHintDisappears()
    {
        Host host;
        host.show();
        // Kind 0 with a show time of 200 ms should go away without any remove call.
        QPointer<HintLabel> label = host.layout->addHint("Скоро уйду", 0, 200, 200);
        QVERIFY(label);
        // Index 0 holds the spacer that pushes hints down, so the first hint sits at 1.
        QCOMPARE(host.layout->indexOf(label), 1);
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
        QCOMPARE(host.layout->count(), 1); // only the spacer is left
    }

    void untimedHintStaysUntilRemoved()
    {
        Host host;
        host.show();
        // A show time of 0 means no timer ends the hint.
        QPointer<HintLabel> label = host.layout->addHint("Жду", 1, 0, 200);
        QTRY_VERIFY_WITH_TIMEOUT(fadedIn(label), 5000);
        QTest::qWait(1000); // stays for a while: the time is the point
        QVERIFY(label);
        // Once faded in, the animation stops and waits for removal.
        QVERIFY(animation(label)->state() == QTimeLine::NotRunning);
        host.layout->removeHint(label);
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
    }

    void pulsingErrorStaysUntilRemoved()
    {
        Host host;
        host.show();
        // Its show time does not matter: the pulse never ends by itself.
        QPointer<HintLabel> label = host.layout->addHint("Ошибка", 2, 300, 200);
        QTest::qWait(1800); // past the end of the first pulse
        QVERIFY(label);
        // Kind 2 keeps its timeline running after 1.8 seconds, even though its 300 ms show time
        // has long passed.
        QCOMPARE(animation(label)->state(), QTimeLine::Running);
        host.layout->removeHint(label);
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 10000);
    }

    // The rows cover an untimed hint, one with a minute-long show time that cannot expire during
    // the test, and kind 3.
    void removedWhileFadingIn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("showTime");
        QTest::newRow("until removed") << 0 << 0;
        QTest::newRow("long show time") << 1 << 60000;
        QTest::newRow("note") << 3 << 0;
    }
    void removedWhileFadingIn()
    {
        QFETCH(int, kind);
        QFETCH(int, showTime);
        Host host;
        host.show();
        QPointer<HintLabel> label = host.layout->addHint("Передумал", kind, showTime, 200);
        // Right after addHint the fade-in has only just started.
        QCOMPARE(animation(label)->direction(), QTimeLine::Forward);
        host.layout->removeHint(label);
        // It finishes fading in and then goes at once.
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
    }

    void removeAgainRestartsFadeOut()
    {
        Host host;
        host.show();
        QPointer<HintLabel> label = host.layout->addHint("Дважды", 0, 0, 200);
        QTRY_VERIFY_WITH_TIMEOUT(fadedIn(label), 5000);
        host.layout->removeHint(label);
        // Waits until the fade-out has brought the frame below 80, which shows it counts down from
        // 100.
        QTRY_VERIFY_WITH_TIMEOUT(label && animation(label)->currentFrame() < 80, 5000);
        // A second removal during the fade-out puts the frame back to 100 and keeps the timeline
        // running, instead of deleting the label at once.
        host.layout->removeHint(label);
        QVERIFY(label);
        QCOMPARE(animation(label)->currentFrame(), 100);
        QCOMPARE(animation(label)->state(), QTimeLine::Running);
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
    }

    // removeHint must accept both null and a pointer to a label that has already deleted itself.
    void removeIgnoresNullAndGoneHints()
    {
        Host host;
        host.show();
        host.layout->removeHint(nullptr);
        // A 50 ms show time lets the label go away by itself quickly.
        HintLabel* raw = host.layout->addHint("Мимолётная", 0, 50, 200);
        QPointer<HintLabel> label = raw;
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
        // A caller that kept the pointer must not bring the program down.
        host.layout->removeHint(raw);
        // isAlive reports the kept pointer as no longer alive.
        QVERIFY(!HintLabel::isAlive(raw));
    }

    void stackInOrderAtTheBottom()
    {
        Host host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QList<QPointer<HintLabel>> labels;
        // Three hints of different kinds are added in order and take indices 1 to 3 after the
        // spacer.
        labels << host.layout->addHint("первая", 0, 0, 200)
               << host.layout->addHint("вторая, подлиннее", 1, 0, 200)
               << host.layout->addHint("третья", 3, 0, 200);
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(host.layout->indexOf(labels[i]), i + 1);
        QTRY_VERIFY(labels.last()->isVisible());
        // activate() applies the layout now, so the geometries read below are final.
        host.layout->activate();
        for (int i = 0; i < labels.size(); ++i) {
            const QRect g = labels[i]->geometry();
            // Each label is centred within 1 pixel, and each starts below the bottom of the one
            // before it.
            QVERIFY(qAbs(g.center().x() - host.width() / 2) <= 1);
            if (i > 0)
                QVERIFY(g.top() > labels[i - 1]->geometry().bottom());
        }
        // The stack sits in the lower half and ends within 20 pixels of the bottom edge.
        QVERIFY(labels.first()->geometry().top() > host.height() / 2);
        QVERIFY(host.height() - labels.last()->geometry().bottom() <= 20);

        // Each goes on its own; the others keep their order.
        host.layout->removeHint(labels[1]);
        QTRY_VERIFY_WITH_TIMEOUT(labels[1].isNull(), 5000);
        // Once the middle hint is gone, the last one moves up to index 2.
        QCOMPARE(host.layout->indexOf(labels[0]), 1);
        QCOMPARE(host.layout->indexOf(labels[2]), 2);
    }

    void longTextMakesWideLabel()
    {
        Host host;
        const QString text(200, QChar('W'));
        HintLabel label(&host, text, 0, 0, 200);
        // A 200-character text must make the minimum width at least its own advance plus 50, and
        // the minimum height at least the font height plus 10, both measured with the host's font.
        QVERIFY(label.minimumWidth() >= host.fontMetrics().horizontalAdvance(text) + 50);
        QVERIFY(label.minimumHeight() >= host.fontMetrics().height() + 10);
    }

    void noHostNoHint()
    {
        HintLayout layout(nullptr);
        // A layout with no widget to put hints on returns null instead of a label.
        QCOMPARE(layout.addHint("никому", 0, 0, 200), static_cast<HintLabel*>(nullptr));
    }

    void removeWidgetDetachesPanel()
    {
        Host host;
        host.show();
        auto* panel = new QWidget;
        host.layout->addWidget(panel);
        QCOMPARE(panel->parentWidget(), &host);
        host.layout->removeWidget(panel);
        // removeWidget leaves the panel with no parent as well as taking it out of the layout;
        // adding it again parents it to the host once more.
        QCOMPARE(panel->parentWidget(), static_cast<QWidget*>(nullptr));
        QCOMPARE(host.layout->indexOf(panel), -1);
        // The panel can come back later.
        host.layout->addWidget(panel);
        QCOMPARE(panel->parentWidget(), &host);
    }

    void hostDeletedWithHintsShowing()
    {
        auto* host = new Host;
        host->show();
        // A kind 0 hint with a 100 ms timer and a pulsing kind 2 hint are both mid-animation when
        // the host goes. Deleting the host must delete both labels at once.
        QPointer<HintLabel> a = host->layout->addHint("a", 0, 100, 200);
        QPointer<HintLabel> b = host->layout->addHint("b", 2, 0, 200);
        QTest::qWait(100); // deleted while its animations run
        delete host;
        QVERIFY(a.isNull());
        QVERIFY(b.isNull());
        QTest::qWait(800); // any pending timer must find nothing to touch
    }
};

QTEST_MAIN(TestHints)
#include "tst_hints.moc"
