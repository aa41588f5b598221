#include "window/monitoringwidget.h"

#include "commondata.h"

#include <QMainWindow>
#include <QtTest>

class TestMonitoringWidget : public QObject
{
    Q_OBJECT

    struct Dock {
        QMainWindow window;
        CommonData data;
        MonitoringWidget* dock = new MonitoringWidget(&window);
        Dock()
        {
            dock->setCommonData(&data);
            dock->init();
        }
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
