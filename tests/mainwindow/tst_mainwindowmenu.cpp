// The main window's menus, update notice, what's-new page and closing, on the
// real window offscreen, with the real updater against a feed on disk.
#include "window/mainwindow.h"

#include "configs.pb.h"
#include "objects/dashboarddock.h"
#include "objects/devicestab.h"
#include "logcapture.h"
#include "map/mapactions.h"
#include "notices/noticeswidget.h"
#include "modalanswerer.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "splash/splashwhatnew.h"
#include "app/settingsfile.h"
#include "temporaryinstalldir.h"
#include "windowsettings.h"
#include "textviewer/textviewer.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpServer>
#include <QtTest>

#include <memory>

// Builds one MainWindow per test offscreen and checks its hidden key chords, the contents and
// order of its menus, the what's-new choice, the screenshot file name, the about box, and how
// closing interacts with start-up and with update checks. Settings are written through
// writeSettings before each window is built, and they point the session at a loopback port where
// nothing listens. init gives every test a fresh TemporaryInstallDir, and cleanup drops it. Tests
// that need the dashboard's QML replace that directory before building the window. ModalAnswerer
// answers and counts modal boxes, so tests can assert how many questions the window asked and what
// they said.
class TestMainWindowMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryInstallDir> installDir;

    // Takes the map by value so the default user can be filled in. A caller's own "user" key
    // survives, because value() returns it before falling back to "ivan".
    void writeSettings(QVariantMap values)
    {
        // Nobody listens there: these tests never log in.
        values.insert(QStringLiteral("user"), values.value(QStringLiteral("user"), "ivan"));
        writeWindowSettings(QStringLiteral("ws://127.0.0.1:1"), values);
    }

    // Searches every top-level menu, not only Help, and returns the first action whose text
    // matches exactly, or null. It looks one level deep only, so entries in nested submenus are
    // not found. helpMenuEntries relies on this to reach map and view entries too.
    static QAction* helpAction(MainWindow& w, const QString& text)
    {
        for (QAction* menu : w.menuBar()->actions()) {
            // Menu bar actions without a menu are skipped, since menu() would be null for them.
            if (!menu->menu())
                continue;
            for (QAction* a : menu->menu()->actions()) {
                if (a->text() == text)
                    return a;
            }
        }
        return nullptr;
    }

private slots:
    // The name and version set here are the ones the about box title in helpMenuEntries is
    // compared against.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }
    void init()
    {
        // Each test starts from an empty install directory, and a failed creation stops the test
        // before any window is built.
        installDir = std::make_unique<TemporaryInstallDir>();
        QVERIFY(installDir->isValid());
    }
    void cleanup() { installDir.reset(); }

    // Each row gives a key, a modifier set, the single log line expected (empty for none) and
    // whether the reports tab ends up enabled. The Ctrl-only, Shift-only and unbound-letter rows
    // check that no chord fires. The Alt row shows that an extra modifier does not block the
    // reports chord.
    void hiddenKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("reportsEnabled");
        const int both = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Shift+R enables the reports tab")
            << int(Qt::Key_R) << both << QStringLiteral("Enabling the reports tab") << true;
        QTest::newRow("with Alt too") << int(Qt::Key_R) << (both | int(Qt::AltModifier))
                                      << QStringLiteral("Enabling the reports tab") << true;
        QTest::newRow("Ctrl+R alone")
            << int(Qt::Key_R) << int(Qt::ControlModifier) << QString() << false;
        QTest::newRow("Shift+R alone")
            << int(Qt::Key_R) << int(Qt::ShiftModifier) << QString() << false;
        QTest::newRow("Ctrl+Shift+D")
            << int(Qt::Key_D) << both << QStringLiteral("Reloading the dashboard view") << false;
        QTest::newRow("Ctrl+Shift+L")
            << int(Qt::Key_L) << both << QStringLiteral("Hidden key: log mark") << false;
        QTest::newRow("Ctrl+Shift+X") << int(Qt::Key_X) << both << QString() << false;
    }
    void hiddenKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, logLine);
        QFETCH(bool, reportsEnabled);
        writeSettings({});
        MainWindow w;
        QTabWidget* tabs = w.monitoring()->tabs();
        const int reports = static_cast<int>(MonitoringTab::Reports);
        QCOMPARE(tabs->tabText(reports), QStringLiteral("Отчеты"));
        // The tab is disabled first so that only the reports chord can enable it again. Otherwise
        // a true result would prove nothing about the key.
        w.monitoring()->setTabEnabled(MonitoringTab::Reports, false);

        // The capture starts after construction, so start-up logging cannot match the lines
        // checked below.
        LogCapture log;
        QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->isTabEnabled(reports), reportsEnabled);
        const QStringList lines = { QStringLiteral("Enabling the reports tab"),
            QStringLiteral("Reloading the dashboard view"),
            QStringLiteral("Hidden key: log mark") };
        // Every known line is checked both ways: the expected one must appear and the others must
        // not. An empty logLine therefore asserts that none of the three was logged.
        for (const QString& line : lines)
            QCOMPARE(log.contains(line), line == logLine);
    }

    // The dashboard's hidden key loads its view anew: a fresh root item,
    // showing the same object.
    void hiddenKeyReloadsTheDashboard()
    {
        // The default directory is dropped and replaced by one holding the reference database and
        // the dashboard's QML files, which the dashboard view loads from the working directory.
        installDir.reset();
        installDir = std::make_unique<TemporaryInstallDir>(QStringList {
            "data/mon.db2.ref", "qml/dashboard/Dashboard.qml", "qml/dashboard/DashLine.qml" });
        QVERIFY(installDir->isValid());
        writeSettings({});
        MainWindow w;
        DevicesTab* objects = w.monitoring()->devicesTab();
        // No dashboard exists until showDashboard is called.
        QVERIFY(!objects->dashboard());
        objects->showDashboard();
        DeviceDashboard* dashboard = objects->dashboard();
        QVERIFY(dashboard);
        // A QPointer tracks the old root, so its destruction during the reload shows up as null
        // instead of leaving a dangling pointer.
        QPointer<QQuickItem> before = dashboard->view()->rootObject();
        QVERIFY(before);

        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(before.isNull());
        QQuickItem* after = dashboard->view()->rootObject();
        QVERIFY(after);
        // Ready status shows the reloaded QML loaded successfully, not merely that some root
        // object exists.
        QCOMPARE(dashboard->view()->status(), QQuickWidget::Ready);
        // Without the modifiers the key does nothing.
        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(dashboard->view()->rootObject(), after);
    }

    void mapMenuOrder()
    {
        writeSettings({});
        MainWindow w;
        QMenu* map = nullptr;
        for (QAction* menu : w.menuBar()->actions()) {
            if (menu->text() == QStringLiteral("Карта"))
                map = menu->menu();
        }
        QVERIFY(map);
        QStringList texts;
        for (QAction* a : map->actions())
            texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
        // Separators are recorded as a dash, so their position in the order is checked as well.
        QCOMPARE(texts,
            (QStringList { "Отображать геозоны", "Группировать объекты", "Анимация на карте", "—",
                "Запомнить текущий вид как домашний", "Сделать скриншот" }));
    }

    void whatsNewOrChangeLog_data()
    {
        QTest::addColumn<int>("issue");
        QTest::addColumn<bool>("page");
        // A stored issue of 0 means the page was never seen, so the splash page is expected. An
        // issue of 3 leads to the change-log viewer instead.
        QTest::newRow("never seen: the page") << 0 << true;
        QTest::newRow("seen: the change log") << 3 << false;
    }
    void whatsNewOrChangeLog()
    {
        QFETCH(int, issue);
        QFETCH(bool, page);
        writeSettings({ { "WhatsNewIssue", issue } });
        MainWindow w;
        w.showWhatsNew(300);
        QWidget* shown = page ? static_cast<QWidget*>(w.findChild<SplashWhatNew*>())
                              : static_cast<QWidget*>(w.findChild<TextViewer*>());
        QVERIFY(shown);
        // The widget already exists but is still hidden right after the call, so its showing is
        // deferred. QTRY_VERIFY then waits for it to appear.
        QVERIFY(!shown->isVisible());
        QTRY_VERIFY(shown->isVisible());
    }

    void screenshotName()
    {
        const QDateTime t(QDate(2026, 12, 11), QTime(14, 5));
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // With an empty object name the result is the map word followed by the stamp. A name goes
        // in single quotes between them. The stamp is day-month-two-digit-year, then hour-minute,
        // separated by dashes. The file lands in the documents folder and has no extension.
        QCOMPARE(screenshotFileName(QString(), t), docs + QStringLiteral("/Карта 11-12-26 14-05"));
        QCOMPARE(screenshotFileName(QStringLiteral("КамАЗ 12"), t),
            docs + QStringLiteral("/Карта 'КамАЗ 12' 11-12-26 14-05"));
    }

    void closedBeforeTheStartUpEnds()
    {
        writeSettings({});
        // The answerer is created before the window so it can catch any box raised during
        // start-up.
        ModalAnswerer answerer;
        MainWindow w;
        w.close();
        // Calling close() while start-up is still pending marks the window terminated immediately.
        QVERIFY(w.getIsTerminated());
        // The end of the start-up comes a second after construction: the
        // wait goes past that timer, and nothing may happen meanwhile.
        QTest::qWait(1500);
        QVERIFY(!w.isVisible());
        QCOMPARE(answerer.count(), 0);
    }

    void userCheckWhileCheckRuns()
    {
        // A feed server that accepts and never answers keeps the first check running.
        QTcpServer silentFeed;
        QVERIFY(silentFeed.listen(QHostAddress::LocalHost));
        writeSettings({});
        // Written to the working directory before the window is built, this file points the
        // updater at the silent listener on its chosen port.
        QFile sources(QStringLiteral("UpdateSources.xml"));
        QVERIFY(sources.open(QIODevice::WriteOnly));
        sources.write(QStringLiteral("<UpdateSources><UpdateSource><Url>http://127.0.0.1:%1/feed"
                                     "</Url></UpdateSource></UpdateSources>")
                          .arg(silentFeed.serverPort())
                          .toUtf8());
        sources.close();
        MainWindow w;
        ModalAnswerer answerer;
        // While the first check waits for the feed, the user asks for one,
        // then closes the window.
        QTimer::singleShot(300, &w, [&w] {
            w.checkForUpdates(true, false);
            QTimer::singleShot(300, &w, [&w] { w.close(); });
        });
        QElapsedTimer timer;
        timer.start();
        // Returns only when the check ends, which here happens when close() ends it. The single
        // answered box must therefore be the "check already running" notice.
        w.checkForUpdates(false, false);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.texts().at(0), QStringLiteral("Проверка обновлений уже выполняется."));
        QVERIFY(w.getIsTerminated());
        // Closing ended the check at once, without further questions.
        QVERIFY(timer.elapsed() < 10000);
        // No question comes later either: nothing within the time.
        QTest::qWait(200);
        QCOMPARE(answerer.count(), 1);
    }

    // "Вид" works the notices dock like its status-bar button, and its
    // check mark follows the dock however it is shown or hidden.
    void viewMenuShowsTheNoticesDock()
    {
        writeSettings({});
        MainWindow w;
        // Shown first because a child's isVisible is true only while the window itself is visible.
        w.show();
        QMenu* view = nullptr;
        for (QAction* menu : w.menuBar()->actions()) {
            if (menu->text() == QStringLiteral("Вид"))
                view = menu->menu();
        }
        QVERIFY(view);
        QStringList texts;
        for (QAction* a : view->actions())
            texts << a->text();
        QCOMPARE(texts.mid(0, 2), (QStringList { "Мониторинг", "Уведомления" }));
        // The notices entry is taken by position, second after "Мониторинг", once the texts check
        // has confirmed that order.
        QAction* notices = view->actions().at(1);
        auto* dock = w.findChild<NoticesWidget*>();
        QVERIFY(dock);
        QVERIFY(notices->isCheckable());
        QVERIFY(!notices->isChecked());
        QVERIFY(dock->isHidden());

        notices->trigger();
        QVERIFY(dock->isVisible());
        QVERIFY(dock->toggleButton()->isChecked());
        QVERIFY(notices->isChecked());
        notices->trigger();
        QVERIFY(dock->isHidden());
        QVERIFY(!dock->toggleButton()->isChecked());
        QVERIFY(!notices->isChecked());

        // Both the status-bar button and closing the dock directly update the menu's check mark.
        // The action therefore tracks the dock's visibility, not just its own triggers.
        dock->toggleButton()->click();
        QVERIFY(notices->isChecked());
        dock->close();
        QVERIFY(!notices->isChecked());
    }

    void helpMenuEntries()
    {
        writeSettings({});
        MainWindow w;
        // Each text must match an action in some top-level menu, and QVERIFY2 reports the text
        // that was missing.
        for (const char* text : { "Проверить на наличие обновлений", "О программе",
                 "Список изменений", "O библиотеках Qt", "Авторизация", "Настройки", "Выход",
                 "Мониторинг", "Запомнить текущий вид как домашний", "Сделать скриншот" })
            QVERIFY2(helpAction(w, QString::fromUtf8(text)), text);
        ModalAnswerer answerer;
        helpAction(w, QStringLiteral("О программе"))->trigger();
        QCOMPARE(answerer.count(), 1);
        // The title joins the application name and version set in initTestCase, so changing either
        // one breaks this comparison.
        QCOMPARE(answerer.titles().at(0), QStringLiteral("О программе Trasvio версия 2.1.8"));
        QVERIFY(answerer.texts().at(0).startsWith(
            QStringLiteral("<H2>Trasvio</H2>Универсальная система спутникового <b>ГЛОНАСС/GPS</b> "
                           "мониторинга<br><br>")));
    }
};

QTEST_MAIN(TestMainWindowMenu)
#include "tst_mainwindowmenu.moc"
