// The events page, the chart dock and the notices dock in the real main
// window, against the local test server's demonstration answers.
#include "charts/chartdockwidget.h"
#include "demo_events.h"
#include "demo_notices.h"
#include "events/eventslist.h"
#include "events/eventstab.h"
#include "notices/noticeswidget.h"
#include "packettestserver.h"
#include "session/mywebsocketclient.h"
#include "startup/appsetup.h"
#include "startup/programresources.h"
#include "temporaryinstalldir.h"
#include "window/mainwindow.h"
#include "window/monitoringwidget.h"
#include "windowsettings.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

class TestEventsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
        // As the program starts: its pictures and the Russian locale.
        initProgramResources();
        applyRussianLocale();
    }

    void eventsChartsAndNoticesInTheWindow()
    {
        TemporaryInstallDir installDir({ QStringLiteral("data/mon.db2.ref"),
            QStringLiteral("qml/eventslist/List.qml"), QStringLiteral("qml/notices/List.qml"),
            QStringLiteral("qml/common/CurrentRow.qml"), QStringLiteral("sounds/notify.wav") });
        QVERIFY(installDir.isValid());
        PacketTestServer server;
        server.acceptAnyLogin(42, QStringLiteral("key-42"), 7, 9);
        installDemoEvents(server);
        installDemoNotices(server, 300);
        writeWindowSettings(server.url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "S0" },
                { "Notices/RiseOnNew", true } });

        MainWindow window;
        window.webSocketClient()->setReconnectTimeout(300);
        QTRY_VERIFY_WITH_TIMEOUT(window.webSocketClient()->isAuth(), 10000);
        MonitoringWidget* monitoring = window.monitoring();
        EventsTab* events = monitoring->eventsTab();
        QVERIFY(events);
        auto* dock = window.findChild<ChartDockWidget*>();
        auto* notices = window.findChild<NoticesWidget*>();
        QVERIFY(dock && notices);
        QVERIFY(dock->isHidden());

        // Notices arrive on the subscription, are counted and raise the dock.
        QTRY_VERIFY_WITH_TIMEOUT(notices->manager()->model()->itemCount() >= 3, 10000);
        QVERIFY(notices->toggleButton()->text() != QStringLiteral(" 0"));
        QTRY_VERIFY(notices->isVisible());

        // An object chosen: the events page opens and loads its day.
        window.sharedData()->setIdDev(7);
        QTRY_VERIFY(monitoring->tabs()->isTabEnabled(static_cast<int>(MonitoringTab::Events)));
        monitoring->tabs()->setCurrentIndex(static_cast<int>(MonitoringTab::Events));
        QVERIFY(events->chartsButton()->isChecked());
        QTRY_VERIFY(dock->isVisible());
        events->getDeviceEvents();
        QVERIFY(events->loading());
        QTRY_VERIFY_WITH_TIMEOUT(!events->loading(), 10000);
        EventsList* list = events->eventsList();
        QVERIFY(list->events());
        QCOMPARE(list->events()->iddev(), 7u);
        QVERIFY(list->model()->itemCount() > 2);
        QVERIFY(dock->tabWidget()->count() >= 2);
        QCOMPARE(dock->tabWidget()->tabText(0), QStringLiteral("Основное"));

        // Leaving the page while nothing loads keeps the answer; coming back
        // to another object empties the list.
        monitoring->tabs()->setCurrentIndex(static_cast<int>(MonitoringTab::Objects));
        QVERIFY(!events->chartsButton()->isChecked());
        QTRY_VERIFY(dock->isHidden());
        window.sharedData()->setIdDev(8);
        monitoring->tabs()->setCurrentIndex(static_cast<int>(MonitoringTab::Events));
        QVERIFY(!list->events());
        window.sharedData()->setIdDev(7);
        events->getDeviceEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!events->loading(), 10000);
        list->model()->expandRow(list->model()->index(1));

        window.resize(1600, 1000);
        // Only for the picture below; nothing is checked on it.
        QTest::qWait(300);
        const QString artifacts = QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR"))
            + QStringLiteral("/../tests/artifacts");
        QDir().mkpath(artifacts);
        QVERIFY(window.grab().save(artifacts + QStringLiteral("/events-window.png")));
        notices->grab().save(artifacts + QStringLiteral("/notices-dock.png"));
    }
};

QTEST_MAIN(TestEventsWindow)
#include "tst_eventswindow.moc"
