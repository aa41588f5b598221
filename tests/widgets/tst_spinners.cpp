/*
 * Tests the two spinner widgets and the free function currentLineColor by rendering each spinner
 * onto a transparent image and reading alpha at the middle of its bars. Helpers find the spinner's
 * child QTimer to check its interval and whether it runs, and move the animation by calling its
 * "rotate" method by name instead of waiting on the timer, so every frame the tests inspect is
 * known in advance. barPoint places a sample point halfway along a bar, barAlpha takes the
 * strongest alpha around it and leadingBar picks the bar drawn most opaque. The overlay checks
 * assume a ring centred in its parent with inner radius 10 and bar length 10; the small spinner
 * checks assume a 50x50 widget with radius 10 and bar length 15.
 */
#include "spinners/qtwaitingspinner.h"
#include "spinners/spinnerring.h"
#include "spinners/waitingspinnerwidget.h"

#include <QImage>
#include <QTimer>
#include <QtTest>

namespace {

// Renders the widget alone onto a transparent image of its size.
QImage paint(QWidget* widget)
{
    // ARGB32 keeps a per-pixel alpha, and the transparent fill means any nonzero alpha was painted
    // by the spinner; empty RenderFlags leave out the window background and child widgets.
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

int timerInterval(QWidget* spinner)
{
    // Returns -1 when the spinner has no timer, so an interval comparison fails with a plain
    // number instead of dereferencing null.
    auto* timer = spinner->findChild<QTimer*>();
    return timer ? timer->interval() : -1;
}

bool timerActive(QWidget* spinner)
{
    auto* timer = spinner->findChild<QTimer*>();
    return timer && timer->isActive();
}

void tick(QObject* spinner, int times)
{
    // invokeMethod reaches "rotate" through the meta-object, so it must be a slot or invokable;
    // the tests count each call as one step of the leading bar.
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(spinner, "rotate");
}

// A point in the middle of bar `bar` of a ring around `centre`.
QPoint barPoint(QPoint centre, int bar, int lines, int innerRadius, int lineLength)
{
    // Bar i sits at 2πi/lines radians from the positive x axis; with y pointing down, angles turn
    // clockwise, e.g. bar 5 of 20 is π/2, straight below the centre.
    const double angle = 2 * M_PI * bar / lines;
    // Halfway along the bar: with inner radius 10 and length 10 the sample lies 15 px out, so bar
    // 0 of a ring at (100,100) is sampled at (115,100).
    const double r = innerRadius + lineLength / 2.0;
    return centre + QPoint(qRound(r * qCos(angle)), qRound(r * qSin(angle)));
}

// Alpha of a bar: the most opaque pixel around its middle, so that
// antialiased edges of slanted bars do not matter.
int barAlpha(
    const QImage& image, QPoint centre, int bar, int lines, int innerRadius, int lineLength)
{
    const QPoint p = barPoint(centre, bar, lines, innerRadius, lineLength);
    int alpha = 0;
    // A 3x3 patch around the sample, keeping the highest alpha, absorbs the ±1 px from rounding
    // the bar position.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            alpha = qMax(alpha, qAlpha(image.pixel(p + QPoint(dx, dy))));
    return alpha;
}

// Whether a painted alpha matches an expected opacity, give or take antialiasing.
bool near(int alpha, double opacity)
{
    // Tolerance of 10 out of 255, about 4 %: an opacity of 0.943 is 240.5, so alphas from 231 to
    // 250 pass.
    return qAbs(alpha - opacity * 255) <= 10;
}

// The bar drawn most opaque, i.e. the leading bar.
int leadingBar(const QImage& image, QPoint centre, int lines, int innerRadius, int lineLength)
{
    // Starting at -1 means the result is -1 only when lines is 0; the strict comparison below
    // keeps the lowest index when two bars tie.
    int best = -1;
    int bestAlpha = -1;
    for (int i = 0; i < lines; ++i) {
        const int alpha = barAlpha(image, centre, i, lines, innerRadius, lineLength);
        if (alpha > bestAlpha) {
            bestAlpha = alpha;
            best = i;
        }
    }
    return best;
}

} // namespace

class TestSpinners : public QObject
{
    Q_OBJECT
private slots:
    void lineColor_data()
    {
        // Distance counts bars behind the leading one; minOpacity is in percent, so M_PI stands
        // for π/100 ≈ 0.0314 and 15.0 for 0.15.
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("fade");
        QTest::addColumn<double>("minOpacity");
        QTest::addColumn<double>("colorAlpha");
        QTest::addColumn<double>("alpha");
        // Overlay defaults: threshold 16, step (1 - pi/100) / 17.
        QTest::newRow("leading bar") << 0 << 20 << 80.0 << M_PI << 1.0 << 1.0;
        // One step behind: 1 - (1 - 0.0314) / 17 ≈ 1 - 0.0570 = 0.943.
        QTest::newRow("first trail bar") << 1 << 20 << 80.0 << M_PI << 1.0 << 0.943;
        // Sixteen steps: 1 - 16 × 0.0570 ≈ 0.0883, still above the minimum.
        QTest::newRow("last fading bar") << 16 << 20 << 80.0 << M_PI << 1.0 << 0.0883;
        // Past the threshold the bar takes the flat minimum π/100 ≈ 0.0314.
        QTest::newRow("beyond the trail") << 17 << 20 << 80.0 << M_PI << 1.0 << 0.0314;
        // Small spinner defaults: threshold 8, minimum 0.15.
        QTest::newRow("small, last fading") << 8 << 12 << 70.0 << 15.0 << 1.0 << 0.2444;
        // For the row above the step is (1 - 0.15) / 9 ≈ 0.0944, so distance 8 gives 1 - 8 ×
        // 0.0944 ≈ 0.244; distance 9 here falls to the 0.15 minimum.
        QTest::newRow("small, beyond") << 9 << 12 << 70.0 << 15.0 << 1.0 << 0.15;
        // The leading bar's opacity of 1 leaves the colour's own alpha of 0.5 as it is.
        QTest::newRow("translucent leading bar keeps alpha")
            << 0 << 20 << 80.0 << M_PI << 0.5 << 0.5;
        // The minimum 0.0314 is higher than the colour's alpha of 0.01, and the row expects the
        // minimum, not anything scaled by the colour.
        QTest::newRow("beyond gets minimum even above own alpha")
            << 18 << 20 << 80.0 << M_PI << 0.01 << 0.0314;
    }
    void lineColor()
    {
        QFETCH(int, distance);
        QFETCH(int, lines);
        QFETCH(double, fade);
        QFETCH(double, minOpacity);
        QFETCH(double, colorAlpha);
        QFETCH(double, alpha);
        QColor color(10, 20, 30);
        color.setAlphaF(colorAlpha);
        const QColor result = currentLineColor(distance, lines, fade, minOpacity, color);
        // The table values are rounded to three or four digits, which the 0.002 margin covers; the
        // message prints the actual alpha on failure.
        QVERIFY2(
            qAbs(result.alphaF() - alpha) < 0.002, qPrintable(QString::number(result.alphaF())));
        // Only alpha may change; red and blue must come back as given.
        QCOMPARE(result.red(), 10);
        QCOMPARE(result.blue(), 30);
    }

    void overlayTakesParentSizeAndTicks()
    {
        QWidget parent;
        parent.resize(200, 160);
        WaitingSpinnerWidget spinner(&parent);
        // The overlay takes its parent's size when constructed and stays hidden until started.
        QCOMPARE(spinner.size(), QSize(200, 160));
        QVERIFY(spinner.isHidden());
        // The interval shrinks as lines grow so one turn lasts about the same: 20 × 31 ≈ 15 × 42 ≈
        // 630 ms.
        QCOMPARE(timerInterval(&spinner), 31);
        spinner.setNumberOfLines(15);
        QCOMPARE(timerInterval(&spinner), 42);
    }

    void overlayPaintsLeadingBar()
    {
        QWidget parent;
        parent.resize(200, 200);
        parent.show();
        WaitingSpinnerWidget spinner(&parent);
        spinner.setColor(Qt::red);
        spinner.start();

        QImage image = paint(&spinner);
        // The ring is centred in the 200x200 parent.
        const QPoint centre(100, 100);
        // Bar 0 points right from the middle, in the full colour (a thin bar
        // loses a little to antialiasing).
        const QRgb lead = image.pixel(centre + QPoint(15, 0));
        // Bar 0's middle is 10 + 10/2 = 15 px to the right of the centre.
        const double leadAlpha = qAlpha(lead);
        QVERIFY2(leadAlpha >= 240, qPrintable(QString::number(leadAlpha)));
        QCOMPARE(QColor(lead).name(), QString("#ff0000"));
        // Bar 19 trails right behind (distance 1), bar 1 is far behind (distance 19).
        QVERIFY(near(barAlpha(image, centre, 19, 20, 10, 10), 0.943));
        // Bars trail behind the lead: bar 15 is (0 - 15) mod 20 = 5 steps back, 1 - 5 × 0.0570 ≈
        // 0.715.
        QVERIFY(near(barAlpha(image, centre, 15, 20, 10, 10), 0.715));
        // Bar 5 is 15 steps back: 1 - 15 × 0.0570 ≈ 0.145.
        QVERIFY(near(barAlpha(image, centre, 5, 20, 10, 10), 0.145));
        // Bar 1 is 19 steps back, past the threshold of 16, so it gets the minimum.
        QVERIFY(near(barAlpha(image, centre, 1, 20, 10, 10), 0.0314));
        // Nothing in the middle or in the corners.
        QCOMPARE(qAlpha(image.pixel(centre)), 0);
        // The corner at (5,5) lies well outside the ring, whose bars reach at most 20 px from the
        // centre.
        QCOMPARE(qAlpha(image.pixel(5, 5)), 0);

        // Three steps move the lead from bar 0 to bar 3.
        tick(&spinner, 3);
        image = paint(&spinner);
        QCOMPARE(leadingBar(image, centre, 20, 10, 10), 3);
    }

    void startTwiceKeepsCounterStopResets()
    {
        QWidget parent;
        parent.resize(200, 200);
        parent.show();
        WaitingSpinnerWidget spinner(&parent);
        spinner.start();
        QVERIFY(spinner.isVisible());
        QVERIFY(timerActive(&spinner));
        tick(&spinner, 4);
        // Starting an already running spinner must not reset the step count, so the lead stays at
        // bar 4.
        spinner.start();
        QCOMPARE(leadingBar(paint(&spinner), QPoint(100, 100), 20, 10, 10), 4);

        spinner.stop();
        QVERIFY(spinner.isHidden());
        QVERIFY(!timerActive(&spinner));
        // A second stop on a stopped spinner leaves it hidden.
        spinner.stop();
        QVERIFY(spinner.isHidden());
        spinner.start();
        // Start after stop begins again from bar 0.
        QCOMPARE(leadingBar(paint(&spinner), QPoint(100, 100), 20, 10, 10), 0);
    }

    void setNumberOfLinesRestartsTrail()
    {
        QWidget parent;
        parent.resize(200, 200);
        parent.show();
        WaitingSpinnerWidget spinner(&parent);
        spinner.start();
        tick(&spinner, 7);
        // Changing the number of lines resets the lead to bar 0 even while spinning, here after 7
        // steps.
        spinner.setNumberOfLines(15);
        QCOMPARE(leadingBar(paint(&spinner), QPoint(100, 100), 15, 10, 10), 0);
        tick(&spinner, 16); // wraps after 15 lines
        // 16 steps on 15 lines: 16 mod 15 = 1.
        QCOMPARE(leadingBar(paint(&spinner), QPoint(100, 100), 15, 10, 10), 1);
    }

    void parentDisabledWhileSpinning_data()
    {
        QTest::addColumn<bool>("disable");
        QTest::newRow("disables") << true;
        QTest::newRow("leaves enabled") << false;
    }
    void parentDisabledWhileSpinning()
    {
        QFETCH(bool, disable);
        QWidget parent;
        parent.resize(100, 100);
        // The third argument chooses whether the parent is disabled while the spinner runs; both
        // rows expect it enabled again after stop.
        WaitingSpinnerWidget spinner(&parent, true, disable);
        QVERIFY(parent.isEnabled());
        spinner.start();
        QCOMPARE(parent.isEnabled(), !disable);
        spinner.stop();
        QVERIFY(parent.isEnabled());
    }

    void overlayFollowsParentResize()
    {
        QWidget parent;
        parent.resize(200, 200);
        parent.show();
        WaitingSpinnerWidget spinner(&parent);
        spinner.setColor(Qt::blue);
        spinner.start();
        parent.resize(300, 120);
        paint(&spinner); // the first paint after the resize takes the new size
        QCOMPARE(spinner.size(), QSize(300, 120));
        const QImage image = paint(&spinner);
        // The new centre is (150,60), and bar 0's middle is 15 px to its right.
        QVERIFY(qAlpha(image.pixel(150 + 15, 60)) >= 240);
        QCOMPARE(QColor(image.pixel(150 + 15, 60)).name(), QString("#0000ff"));
    }

    void smallSpinnerGeometryAndTick()
    {
        QWidget parent;
        parent.resize(200, 100);
        QtWaitingSpinner spinner(Qt::WindowModal, &parent, true);
        // The small spinner has a fixed 50x50 size, and its 83 ms interval over 12 lines gives a
        // turn of about one second.
        QCOMPARE(spinner.size(), QSize(50, 50));
        QCOMPARE(timerInterval(&spinner), 83);
        QVERIFY(spinner.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(spinner.windowModality(), Qt::WindowModal);
        QVERIFY(spinner.isHidden());
    }

    void smallSpinnerCentresOnParentWhenAsked_data()
    {
        QTest::addColumn<bool>("centre");
        QTest::addColumn<QPoint>("position");
        // Centred means ((200 - 50) / 2, (100 - 50) / 2) = (75,25); otherwise start keeps the
        // position set by move.
        QTest::newRow("centred") << true << QPoint(75, 25);
        QTest::newRow("placed by owner") << false << QPoint(7, 9);
    }
    void smallSpinnerCentresOnParentWhenAsked()
    {
        QFETCH(bool, centre);
        QFETCH(QPoint, position);
        QWidget parent;
        parent.resize(200, 100);
        parent.show();
        QtWaitingSpinner spinner(Qt::NonModal, &parent, centre);
        spinner.move(7, 9);
        spinner.start();
        QCOMPARE(spinner.pos(), position);
        QVERIFY(spinner.isVisible());
        // This spinner has no option to disable its parent, so the parent stays enabled.
        QVERIFY(parent.isEnabled());
    }

    void smallSpinnerPaintsColouredRing()
    {
        QWidget parent;
        parent.resize(100, 100);
        parent.show();
        QtWaitingSpinner spinner(Qt::NonModal, &parent, true);
        spinner.setColor(QColor("#0C457D"));
        spinner.start();
        QImage image = paint(&spinner);
        // (25,25) is the centre; 10 + 7 px to the right lies inside bar 0, which runs from 10 to
        // 25 px out.
        const QRgb lead = image.pixel(25 + 10 + 7, 25);
        QCOMPARE(qAlpha(lead), 255);
        QCOMPARE(QColor(lead).name(), QString("#0c457d"));
        // Far behind: the minimum opacity of 15 %.
        QVERIFY(near(barAlpha(image, QPoint(25, 25), 3, 12, 10, 15), 0.15));
        // Bar 3, checked above, is (0 - 3) mod 12 = 9 steps back, past the small threshold of 8,
        // hence the 15 % minimum; the middle stays empty because bars start 10 px out.
        QCOMPARE(qAlpha(image.pixel(25, 25)), 0);

        tick(&spinner, 13); // wraps after 12
        image = paint(&spinner);
        // 13 steps on 12 lines: 13 mod 12 = 1.
        QCOMPARE(leadingBar(image, QPoint(25, 25), 12, 10, 15), 1);

        spinner.stop();
        QVERIFY(spinner.isHidden());
        QVERIFY(!timerActive(&spinner));
    }

    void deletedWhileSpinning()
    {
        QWidget parent;
        parent.resize(100, 100);
        parent.show();
        // Allocated with new so they can be deleted while their timers run; the parent would
        // otherwise delete them at the end.
        auto* small = new QtWaitingSpinner(Qt::NonModal, &parent, true);
        auto* overlay = new WaitingSpinnerWidget(&parent, true, false);
        small->start();
        overlay->start();
        QTest::qWait(100); // deleted while spinning
        delete small;
        delete overlay;
        QTest::qWait(100); // any pending timer must find nothing to touch
        // Each delete detaches the widget from the parent, so the parent has no widget children
        // left.
        QVERIFY(parent.findChildren<QWidget*>().isEmpty());
    }
};

// QTEST_MAIN builds the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestSpinners)
#include "tst_spinners.moc"
