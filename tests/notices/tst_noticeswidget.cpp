/*
 * Tests the notices dock against a server fixture, a temporary cache, settings in a temporary ini
 * file and a shown main window whose central widget holds a hint layout, all built anew in init
 * and torn down in cleanup. makeDock passes raw pointers to these into a FeatureContext, so every
 * dock must be gone before the objects it points to. The dock has to pass init() before start()
 * fetches the server's first answer; later notices arrive through push(). Tests drive the dock
 * through its slots, its toggle button and the QML list's root methods, then check the button text
 * and colour, the title, the visibility and the model.
 */
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "logcapture.h"
#include "noticesfixture.h"
#include "notices/noticesmanager.h"
#include "notices/noticeswidget.h"
#include "qmllistprobe.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "settingskeys.h"

#include <QJsonDocument>
#include <QMainWindow>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestNoticesWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    // Supplies the dock's client, account and channels; tests set firstAnswer before start() and
    // call push() after it.
    std::unique_ptr<NoticesServer> net;
    // Declared before settings, so on destruction the settings object goes before the directory
    // that holds its file.
    std::unique_ptr<QTemporaryDir> settingsDir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QMainWindow> window;
    // Parented to the central widget, so it is deleted with the window and set again by the next
    // init.
    HintLayout* hints = nullptr;

    // The dock is a child of the window, so cleanup's window.reset() deletes it while the objects
    // named in the context still exist.
    NoticesWidget* makeDock()
    {
        FeatureContext context;
        context.client = net->client.get();
        context.database = cache->database();
        context.account = &net->account;
        context.settings = settings.get();
        context.hints = hints;
        context.notices = &net->channels;
        return new NoticesWidget(context, window.get());
    }

    // Searches at any depth under the central widget, so every label the hint layout currently
    // shows is counted.
    int hintCount() const { return window->centralWidget()->findChildren<HintLabel*>().size(); }

private slots:
    void init()
    {
        cache = std::make_unique<TemporaryCache>();
        net = std::make_unique<NoticesServer>();
        // Fails the test at once if the fixture server cannot be reached, before any dock exists.
        QVERIFY(net->connect());
        settingsDir = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<QSettings>(
            settingsDir->filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        window = std::make_unique<QMainWindow>();
        // The central widget has to exist first because it becomes the parent of the hint layout
        // and the root searched by hintCount.
        window->setCentralWidget(new QWidget);
        window->resize(1000, 700);
        hints = new HintLayout(window->centralWidget());
        // Shown so that isVisible() on a docked child can be true, since Qt reports a widget as
        // visible only when its ancestors are visible too.
        window->show();
    }
    void cleanup()
    {
        // The window goes first so the docks parented to it are deleted before the settings,
        // server and cache they point to.
        window.reset();
        settings.reset();
        net.reset();
        cache.reset();
    }

    void initNeedsItsPointersAndRunsOnce()
    {
        // An empty context leaves init() nothing to work with: it returns false and the dock stays
        // hidden, yet the button and title still show a zero count.
        NoticesWidget bare(FeatureContext(), window.get());
        QVERIFY(!bare.init());
        QVERIFY(bare.isHidden());
        QCOMPARE(bare.toggleButton()->text(), QStringLiteral(" 0"));
        QCOMPARE(bare.windowTitle(), QStringLiteral("Уведомлений:  0"));

        NoticesWidget* dock = makeDock();
        // Captures only messages logged from here on, so the loop below fails on any warning or
        // error raised by init or by loading the list.
        LogCapture log;
        QVERIFY(dock->init());
        // A second call on a dock that is already set up returns false.
        QVERIFY(!dock->init());
        // The list loads cleanly.
        QVERIFY(dock->listView()->rootObject());
        QVERIFY(dock->listView()->errors().isEmpty());
        for (const LogCapture::Entry& entry : log.entries())
            QVERIFY2(entry.type == QtDebugMsg || entry.type == QtInfoMsg, qPrintable(entry.text));
    }

    void newNoticesCountColourRiseAndAlertOnce()
    {
        settings->setValue(SettingsKeys::NoticesRiseOnNew, true);
        settings->setValue(SettingsKeys::NoticesSound, true);
        // Set before start(), because the first answer is what the dock receives when it starts.
        net->firstAnswer = listOf({ notice(1, "ulvex.speed", 3, "A", 1),
            notice(2, "ulvex.speed", 3, "B", 2), notice(3, "ulvex.speed", 3, "C", 3) });
        NoticesWidget* dock = makeDock();
        QVERIFY(dock->init());
        dock->start();
        // Retried, because the list arrives asynchronously after start().
        QTRY_COMPARE(dock->toggleButton()->text(), QStringLiteral(" 3"));
        QCOMPARE(dock->windowTitle(), QStringLiteral("Уведомлений:  3"));
        // Black while there are notices, in contrast to the grey expected once the count drops to
        // zero.
        QCOMPARE(dock->toggleButton()->styleSheet(), QStringLiteral("color: black;"));
        QVERIFY(dock->isVisible());
        QVERIFY(dock->toggleButton()->isChecked());
        // Three notices within five seconds: one hint (the sound shares its gate).
        QCOMPARE(hintCount(), 1);

        // Filtering everything out keeps the dock up; the count follows.
        dock->onBtnLevelFilterClicked(true, 9);
        QCOMPARE(dock->toggleButton()->text(), QStringLiteral(" 0"));
        QVERIFY(dock->isVisible());
        dock->onBtnLevelFilterClicked(false, 9);
        QCOMPARE(dock->toggleButton()->text(), QStringLiteral(" 3"));

        // Closing the last shown notice hides the dock and greys the button.
        dock->clearAll();
        QVERIFY(dock->isHidden());
        QVERIFY(!dock->toggleButton()->isChecked());
        QCOMPARE(dock->toggleButton()->styleSheet(), QStringLiteral("color: gray;"));
        QCOMPARE(dock->toggleButton()->text(), QStringLiteral(" 0"));
        // Brings back all three cleared notices, so the count returns to its earlier value.
        dock->restoreAll();
        QCOMPARE(dock->toggleButton()->text(), QStringLiteral(" 3"));
    }

    void aVisibleDockIsNotRaisedAgainAndButtonFollowsClosing()
    {
        settings->setValue(SettingsKeys::NoticesRiseOnNew, true);
        NoticesWidget* dock = makeDock();
        QVERIFY(dock->init());
        // Checking the button shows the dock before any notice arrives, so the pushed notice finds
        // it already visible.
        dock->toggleButton()->setChecked(true);
        QVERIFY(dock->isVisible());
        dock->start();
        net->push(listOf({ notice(4, "ulvex.speed", 3, "D", 4) }));
        QTRY_COMPARE(dock->toggleButton()->text(), QStringLiteral(" 1"));
        QVERIFY(dock->isVisible());

        dock->close();
        // Closing the dock unchecks its button, and stop() below does the same.
        QVERIFY(!dock->toggleButton()->isChecked());
        dock->toggleButton()->setChecked(true);
        QVERIFY(dock->isVisible());
        dock->stop();
        QVERIFY(!dock->toggleButton()->isChecked());
    }

    // The server pushes a shown notice again (changed): its item is replaced,
    // and the open dock stays open although that notice is the only one.
    void aRePushedNoticeKeepsTheDockOpen()
    {
        net->firstAnswer = listOf({ notice(7, "offline.device", 2, "Нет связи", 1) });
        NoticesWidget* dock = makeDock();
        QVERIFY(dock->init());
        dock->start();
        QTRY_COMPARE(dock->toggleButton()->text(), QStringLiteral(" 1"));
        dock->toggleButton()->setChecked(true);
        QVERIFY(dock->isVisible());
        // Would catch any hide and re-show while the item is replaced, even when the dock ends up
        // visible.
        QSignalSpy visibility(dock, &QDockWidget::visibilityChanged);
        // Collects every title, so a zero count that appears only for a moment while the item is
        // replaced still fails the last check.
        QStringList counts;
        connect(dock, &QWidget::windowTitleChanged, this,
            [&counts](const QString& title) { counts << title; });

        net->push(listOf({ notice(7, "offline.device", 2, "Связь восстановлена", 2) }));
        QTRY_COMPARE(
            dock->manager()->model()->itemAt(0)->jsonValue(QStringLiteral("title")).toString(),
            QStringLiteral("Связь восстановлена"));
        QCOMPARE(dock->manager()->model()->itemCount(), 1);
        QVERIFY(dock->isVisible());
        QVERIFY(dock->toggleButton()->isChecked());
        QCOMPARE(dock->toggleButton()->text(), QStringLiteral(" 1"));
        QCOMPARE(visibility.count(), 0);
        QVERIFY2(!counts.contains(QStringLiteral("Уведомлений:  0")), qPrintable(counts.join('|')));
    }

    // Three payload forms: JSON as a QString, JSON as a QByteArray with the time given as a
    // string, and text that is not JSON, which yields an empty title.
    void showOnMapAddsTheTimeText_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<QString>("timeString");
        QTest::addColumn<QString>("title");
        QTest::newRow("json text")
            << QVariant(QStringLiteral(R"({"time":1773100000,"title":"<b>x</b>"})"))
            << "02:46 10.03.26"
            << "<b>x</b>";
        QTest::newRow("time as text")
            << QVariant(QByteArray(R"({"time":"1773100000"})")) << "02:46 10.03.26"
            << "";
        QTest::newRow("not json") << QVariant(QStringLiteral("{oops")) << "03:00 01.01.70"
                                  << "";
    }
    void showOnMapAddsTheTimeText()
    {
        QFETCH(QVariant, payload);
        QFETCH(QString, timeString);
        QFETCH(QString, title);
        // Needs no context: the popup is built from the payload alone.
        NoticesWidget dock(FeatureContext(), window.get());
        QSignalSpy popup(&dock, &NoticesWidget::showNoticePopup);
        dock.onShowOnMapClicked(payload);
        QCOMPARE(popup.count(), 1);
        // The popup's first argument, read as a JSON object, must hold both the formatted time and
        // the title passed through unchanged.
        const QJsonObject object = popup.at(0).at(0).toJsonObject();
        QCOMPARE(object.value("timeString").toString(), timeString);
        QCOMPARE(object.value("title").toString(), title);
    }

    void listSignalsReachTheDock()
    {
        net->firstAnswer
            = listOf({ notice(1, "ulvex.speed", 3, "A", 1), notice(2, "geozones.in", 1, "B", 2) });
        NoticesWidget* dock = makeDock();
        QVERIFY(dock->init());
        dock->start();
        QTRY_COMPARE(dock->toggleButton()->text(), QStringLiteral(" 2"));
        QQuickItem* root = dock->listView()->rootObject();
        // Calls the QML root's methods by name, which checks that each one reaches the matching
        // dock or manager slot.
        QVERIFY(QMetaObject::invokeMethod(
            root, "btnLevelFilterClicked", Q_ARG(bool, true), Q_ARG(int, 1)));
        // The filter leaves one of the two notices shown.
        QCOMPARE(dock->toggleButton()->text(), QStringLiteral(" 1"));
        QSignalSpy popup(dock, &NoticesWidget::showNoticePopup);
        QVERIFY(QMetaObject::invokeMethod(
            root, "showOnMapClicked", Q_ARG(QVariant, QVariant(QStringLiteral("{\"time\":0}")))));
        QCOMPARE(popup.count(), 1);
        QVERIFY(QMetaObject::invokeMethod(root, "clearAll"));
        // The model itself empties, not just the filtered view, and restoreAll refills it with
        // both items.
        QCOMPARE(dock->manager()->model()->itemCount(), 0);
        QVERIFY(QMetaObject::invokeMethod(root, "restoreAll"));
        QCOMPARE(dock->manager()->model()->itemCount(), 2);
    }

    // The notice drawn as current is the one the list holds as current,
    // after a click and after every choice of the program, and it stays on
    // its notice when others come and go above it.
    void highlightedRowIsTheCurrentNotice()
    {
        net->firstAnswer
            = listOf({ notice(1, "ulvex.speed", 3, "A", 1), notice(2, "geozones.in", 1, "B", 2),
                notice(3, "offline.device", 2, "C", 3), notice(4, "ulvex.speed", 3, "D", 4) });
        NoticesWidget* dock = makeDock();
        QVERIFY(dock->init());
        dock->start();
        QTRY_COMPARE(dock->toggleButton()->text(), QStringLiteral(" 4"));
        // Floating gives the dock its own window, which has to be exposed before the probe can
        // read the rendered rows.
        dock->setFloating(true);
        dock->resize(420, 600);
        dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dock));
        QQuickWidget* view = dock->listView();
        QQuickItem* list
            = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("noticesList"));
        QVERIFY(list);
        // Detects highlighted rows by the given highlight colour in the rendered list.
        QmlListProbe probe(view, list, QColor("#E3ECF7"));
        QmlTreeModel* model = dock->manager()->model();
        QmlTreeProxyModel* proxy = dock->manager()->proxyModel();
        QTRY_COMPARE(probe.count(), 4);
        // Linear search by title; returns nullptr when no item matches.
        const auto itemOf = [&](const QString& title) -> QmlTreeModelItem* {
            for (int row = 0; row < model->itemCount(); ++row)
                if (model->itemAt(row)->jsonValue(QStringLiteral("title")).toString() == title)
                    return model->itemAt(row);
            return nullptr;
        };
        // For a missing title the invalid source index maps to row -1, which shows rejects.
        const auto rowOf = [&](const QString& title) {
            return proxy->mapFromSource(model->indexOfItem(itemOf(title))).row();
        };
        const auto shows = [&](const QString& title) {
            const int row = rowOf(title);
            // True only when the model's current item, the proxy's row, the QML current index and
            // the single painted highlight all point at the same row.
            return row >= 0 && model->currentItem() == itemOf(title) && proxy->rowIndex() == row
                && probe.currentIndex() == row && probe.highlightedRows() == QList<int> { row };
        };
        // Counts notices opened from the list; the first click has to produce exactly one.
        QSignalSpy opened(dock->manager(), &NoticesManager::onNoticeClicked);

        model->setCurrentItemByTag(itemOf("B")->tag());
        QTRY_VERIFY(shows("B"));
        QVERIFY(probe.click(rowOf("C")));
        QTRY_VERIFY(shows("C"));
        QTRY_COMPARE(opened.count(), 1);
        model->setCurrentItemByTag(itemOf("B")->tag());
        QTRY_VERIFY(shows("B"));
        QVERIFY(probe.click(rowOf("D")));
        QTRY_VERIFY(shows("D"));
        // Notices above the clicked one go; the highlight stays on it.
        QVERIFY(dock->manager()->removeNotice(itemOf("A")->tag().toInt()));
        QVERIFY(dock->manager()->removeNotice(itemOf("B")->tag().toInt()));
        QTRY_COMPARE(probe.count(), 2);
        QTRY_VERIFY(shows("D"));
        model->setCurrentItemByTag(itemOf("C")->tag());
        QTRY_VERIFY(shows("C"));
    }

    void pictureOfTheDock()
    {
        net->firstAnswer = listOf({ notice(1, "ulvex.speed", 3, "Превышение скорости", 1),
            notice(2, "geozones.enter", 1, "Въезд в геозону", 2),
            notice(3, "offline.device", 2, "<b>Нет связи</b>", 3) });
        NoticesWidget* dock = makeDock();
        QVERIFY(dock->init());
        dock->start();
        QTRY_COMPARE(dock->toggleButton()->text(), QStringLiteral(" 3"));
        dock->resize(420, 320);
        dock->show();
        QTest::qWait(50); // only for the picture; nothing is checked on it
        const QImage image = dock->grab().toImage();
        QVERIFY(!image.isNull());
        // Writes to the system temp directory under a fixed name, replacing the picture from any
        // earlier run.
        image.save(QDir::temp().filePath(QStringLiteral("trasvio-notices-dock.png")));
    }
};

// Creates the application and runs each private slot in turn, with init before it and cleanup
// after it.
QTEST_MAIN(TestNoticesWidget)
#include "tst_noticeswidget.moc"
