#include "window/monitoringwidget.h"

#include "app/mainwindowhost.h"
#include "commands/devicecmdwidget.h"
#include "commondata.h"
#include "events/eventstab.h"
#include "objects/devicestab.h"
#include "reports/reportstab.h"
#include "temporaryinstalldir.h"
#include "temporarysettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestMonitoringWidget : public QObject
{
    Q_OBJECT

    // The dock in a bare window, given the shared state and `settings`.
    static MonitoringWidget* makeDock(
        MainWindowHost* host, CommonData* data, QSettings* settings = nullptr)
    {
        FeatureContext context;
        context.commonData = data;
        context.settings = settings;
        return new MonitoringWidget(context, host);
    }

    struct Dock
    {
        // The shared state outlives the window, whose dock disconnects from
        // it when destroyed.
        CommonData data;
        QMainWindow window;
        MainWindowHost host { &window };
        MonitoringWidget* dock = makeDock(&host, &data);
        Dock() { dock->init(); }
        QTabWidget* tabs() { return dock->tabs(); }
    };

private slots:
    void threeTabsWithoutHistory()
    {
        Dock d;
        QCOMPARE(d.tabs()->count(), 3);
        QCOMPARE(d.tabs()->tabText(0), QStringLiteral("Объекты"));
        QCOMPARE(d.tabs()->tabText(1), QStringLiteral("События"));
        QCOMPARE(d.tabs()->tabText(2), QStringLiteral("Отчеты"));
        QCOMPARE(d.dock->windowTitle(), QStringLiteral("Мониторинг"));
        QCOMPARE(d.tabs()->sizeHint(), QSize(350, 300));
    }

    void eventsTabFollowsTheObjectAfterAPause()
    {
        Dock d;
        d.tabs()->setTabEnabled(1, false);
        QSignalSpy changed(d.tabs(), &QTabWidget::currentChanged);
        // Several changes to objects in quick succession: one update, later.
        d.data.setIdDev(5);
        d.data.setIdDev(6);
        d.data.setIdDev(7);
        QVERIFY(!d.tabs()->isTabEnabled(1));
        QTRY_VERIFY(d.tabs()->isTabEnabled(1));

        // No object: nothing starts, the tab keeps its state.
        d.tabs()->setCurrentIndex(1);
        d.data.setIdDev(0);
        // Past the pause after which an update would come: nothing within it.
        QTest::qWait(700);
        QVERIFY(d.tabs()->isTabEnabled(1));
        QCOMPARE(d.tabs()->currentIndex(), 1);
    }

    void pendingStepAfterObjectDroppedLeavesEventsTab()
    {
        Dock d;
        d.tabs()->setCurrentIndex(1);
        d.data.setIdDev(9);
        // The object goes before the pending step fires.
        d.data.setIdDev(0);
        QTRY_VERIFY(!d.tabs()->isTabEnabled(1));
        QCOMPARE(d.tabs()->currentIndex(), 0);
    }

    void leavingForObjectsOrReportsClearsTheTrack()
    {
        Dock d;
        QSignalSpy clear(d.dock, &MonitoringWidget::clearTrack);
        d.tabs()->setCurrentIndex(1);
        QCOMPARE(clear.count(), 0);
        d.tabs()->setCurrentIndex(2);
        QCOMPARE(clear.count(), 1);
        d.tabs()->setCurrentIndex(0);
        QCOMPARE(clear.count(), 2);
    }

    void chartsSwitchFollowsTheEventsTab()
    {
        // The events page's charts switch.
        TemporarySettings settings;
        QMainWindow window;
        MainWindowHost host(&window);
        CommonData data;
        auto* dock = makeDock(&host, &data, settings.settings());
        dock->init();
        QPushButton* charts = dock->eventsTab()->chartsButton();
        QTabWidget* tabs = dock->tabs();
        const QString key = QStringLiteral("showCharts");

        // First visit: charts on by default.
        tabs->setCurrentIndex(static_cast<int>(MonitoringTab::Events));
        QVERIFY(charts->isChecked());
        // Leaving stores the switch and turns it off.
        charts->setChecked(false);
        tabs->setCurrentIndex(static_cast<int>(MonitoringTab::Reports));
        QCOMPARE(settings.storedValue(key).toString(), QStringLiteral("false"));
        QVERIFY(!charts->isChecked());
        // Between objects and reports nothing is stored.
        settings.settings()->remove(key);
        tabs->setCurrentIndex(static_cast<int>(MonitoringTab::Objects));
        QVERIFY(!settings.storedValue(key).isValid());
        // Returning restores what was stored.
        settings.settings()->setValue(key, false);
        tabs->setCurrentIndex(static_cast<int>(MonitoringTab::Events));
        QVERIFY(!charts->isChecked());
        charts->setChecked(true);
        tabs->setCurrentIndex(static_cast<int>(MonitoringTab::Objects));
        QCOMPARE(settings.storedValue(key).toString(), QStringLiteral("true"));
        tabs->setCurrentIndex(static_cast<int>(MonitoringTab::Events));
        QVERIFY(charts->isChecked());
    }

    // The reports page sits in the third tab, which is enabled exactly when
    // the report program is beside the program.
    void reportsPageFollowsTheReportProgram()
    {
        TemporarySettings settings;
        {
            QMainWindow window;
            MainWindowHost host(&window);
            CommonData data;
            auto* dock = makeDock(&host, &data, settings.settings());
            dock->init();
            QVERIFY(dock->reportsPage());
            QCOMPARE(dock->reportsPage()->pageWidget()->parentWidget(),
                dock->tabs()->widget(static_cast<int>(MonitoringTab::Reports)));
            dock->start();
            QVERIFY(dock->tabs()->isTabEnabled(static_cast<int>(MonitoringTab::Reports)));
            QVERIFY(!dock->reportsPage()->templateList().isEmpty());
            dock->reset();
        }
        // The page saved its settings when the dock went.
        QVERIFY(settings.settings()->contains(QStringLiteral("Reports/jsonConf")));

        TemporaryInstallDir bare(QStringList {});
        Dock d;
        d.dock->reportsPage()->loadTemplates();
        QVERIFY(!d.tabs()->isTabEnabled(static_cast<int>(MonitoringTab::Reports)));
    }

    // The objects page's "SMS/GPRS команды" opens one panel on the left of
    // the window; the end of a log-in closes it.
    void commandPanelOpensOnceAndClosesAtReset()
    {
        Dock d;
        DevicesTab* objects = d.dock->devicesTab();
        objects->showDeviceCmdWidget();
        QPointer<DeviceCmdWidget> panel = d.dock->commandPanel();
        QVERIFY(panel);
        QCOMPARE(panel->windowTitle(), QStringLiteral("SMS/GPRS команды"));
        QCOMPARE(d.window.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
        objects->showDeviceCmdWidget();
        QCOMPARE(d.dock->commandPanel(), panel.data());
        QCOMPARE(d.window.findChildren<DeviceCmdWidget*>().size(), 1);
        d.dock->reset();
        QVERIFY(!d.dock->commandPanel());
        QTRY_VERIFY(panel.isNull());
        objects->showDeviceCmdWidget();
        QVERIFY(d.dock->commandPanel());
    }

    void resetSelectsObjects()
    {
        Dock d;
        d.tabs()->setCurrentIndex(2);
        d.dock->reset();
        QCOMPARE(d.tabs()->currentIndex(), 0);
    }
};

QTEST_MAIN(TestMonitoringWidget)
#include "tst_monitoringwidget.moc"
