// The geozone and route manager dock and the component that opens it: the
// busy spinner's life, and which of layer and dock exist as the geozones are
// shown or hidden and the manager is opened and closed.
#include "app/mainwindowhost.h"
#include "geozones/geozones.h"
#include "geozones/geozonesclient.h"
#include "geozones/geozonesdock.h"
#include "geozones/geozoneslayer.h"
#include "hintlayout.h"
#include "mappagefixture.h"
#include "qtwaitingspinner.h"
#include "temporarycache.h"
#include "useraccount.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
QString square(int id)
{
    return QStringLiteral(
        "{\"type\":\"Polygon\",\"coordinates\":[[[%1,55.7],[%2,55.7],[%2,55.71],[%1,55.7]]]}")
        .arg(37.5 + id * 0.02)
        .arg(37.51 + id * 0.02);
}
} // namespace

class TestGeoZonesDock : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapPageFixture> m_map;
    std::unique_ptr<TemporaryCache> m_cache;
    UserAccount m_account;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<MainWindowHost> m_host;
    HintLayout* m_hints = nullptr;
    std::unique_ptr<GeoZones> m_geozones;

    // The component as the window builds it, drawing through `scripts`.
    std::unique_ptr<GeoZones> makeGeozones(WebScriptsManager* scripts)
    {
        FeatureContext context;
        context.database = m_cache->database();
        context.account = &m_account;
        context.hints = m_hints;
        return std::make_unique<GeoZones>(context, scripts, m_host.get());
    }

    int zonesShown() { return m_map->count(QStringLiteral(".gz-label")); }
    // Closes the manager the way its title bar does and lets it go.
    void closeDock()
    {
        QPointer<GeoZonesDock> dock = m_geozones->dock();
        QVERIFY(dock);
        dock->close();
        QTRY_VERIFY(!dock);
    }

private slots:
    void initTestCase()
    {
        m_map = std::make_unique<MapPageFixture>();
        QVERIFY(m_map->waitReady());
    }
    void init()
    {
        m_cache = std::make_unique<TemporaryCache>();
        QVERIFY(m_cache->isValid());
        m_account.idUser = 1;
        m_account.idOrg = 20;
        QVERIFY(
            m_cache->exec(QStringLiteral("insert into geozones (id, name, geozone, id_org) values "
                                         "(1, 'Один', ?, 20), (2, 'Два', ?, 20)"),
                { square(1), square(2) }));
        m_window = std::make_unique<QMainWindow>();
        auto* central = new QWidget;
        m_hints = new HintLayout(central);
        m_window->setCentralWidget(central);
        m_host = std::make_unique<MainWindowHost>(m_window.get());
        // Stands for the window's monitoring dock, which the manager is tabbed with.
        auto* monitoring = new QDockWidget(QStringLiteral("Мониторинг"), m_window.get());
        monitoring->setObjectName(QStringLiteral("monWidget"));
        m_window->addDockWidget(Qt::LeftDockWidgetArea, monitoring);
        m_host->setMonitoringDock(monitoring);
        m_window->show();
        m_geozones = makeGeozones(m_map->runner());
    }
    void cleanup()
    {
        m_geozones.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        m_cache.reset();
        QCOMPARE(zonesShown(), 0);
    }

    void spinnerLife()
    {
        GeoZonesDock dock(m_window.get());
        QWidget page;
        QCOMPARE(dock.widget()->sizeHint(), QSize(300, 350));
        dock.stopSpinner(); // without a spinner: nothing
        dock.startSpinner(&page);
        QtWaitingSpinner* first = dock.spinner();
        QVERIFY(first);
        dock.startSpinner(&page);
        QCOMPARE(dock.spinner(), first);
        dock.stopSpinner();
        QVERIFY(!dock.spinner());
        // Every start arms its own limit: the first one's ends the second.
        dock.startSpinner(&page);
        QTRY_VERIFY_WITH_TIMEOUT(!dock.spinner(), 12000);
    }

    void spinnerStopsWhenTheClientIsDone()
    {
        GeoZonesClient client(nullptr, m_cache->database(), &m_account);
        GeoZonesDock dock(m_window.get());
        dock.setGeoClient(&client);
        QWidget page;
        dock.startSpinner(&page);
        QVERIFY(dock.spinner());
        emit client.requestDone();
        QVERIFY(!dock.spinner());
    }

    void managerWithTheGeozonesHidden()
    {
        m_geozones->setGeozonesVisible(false);
        QVERIFY(!m_geozones->layer());
        QSignalSpy closed(m_geozones.get(), &GeoZones::widgetClosed);
        m_geozones->showWidget(true);
        GeoZonesDock* dock = m_geozones->dock();
        QVERIFY(dock);
        QVERIFY(m_geozones->layer());
        QCOMPARE(dock->windowTitle(), QStringLiteral("Менеджер геозон/маршрутов"));
        QCOMPARE(dock->tabs()->tabText(0), QStringLiteral("Геозоны"));
        QCOMPARE(dock->tabs()->tabText(1), QStringLiteral("Маршруты"));
        // Tabbed with the monitoring dock.
        QCOMPARE(m_window->tabifiedDockWidgets(dock).size(), 1);
        QTRY_COMPARE(zonesShown(), 2);
        closeDock();
        QVERIFY(!m_geozones->layer());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), false);
        QCOMPARE(zonesShown(), 0);
    }

    void managerWithTheGeozonesShown()
    {
        m_geozones->setGeozonesVisible(true);
        GeoZonesLayer* layer = m_geozones->layer();
        QVERIFY(layer);
        m_geozones->showWidget(true);
        QCOMPARE(m_geozones->layer(), layer);
        // Shown again while open: only shown, nothing reloaded.
        QSignalSpy loaded(m_geozones->client(), &GeoZonesClient::geozonesLoaded);
        m_geozones->showWidget(true);
        QCOMPARE(loaded.size(), 0);
        // The page took the geozones away; closing the manager redraws them.
        layer->showGeoZone(1, true);
        QCOMPARE(zonesShown(), 1);
        closeDock();
        QCOMPARE(m_geozones->layer(), layer);
        QCOMPARE(zonesShown(), 2);
        // Closing what is not open does nothing.
        m_geozones->showWidget(false);
        QVERIFY(!m_geozones->dock());
    }

    void withoutAMapPage()
    {
        // A window without its map view: no layer, but the manager works.
        std::unique_ptr<GeoZones> component = makeGeozones(nullptr);
        GeoZones& geozones = *component;
        geozones.setGeozonesVisible(true);
        QVERIFY(!geozones.layer());
        geozones.showWidget(true);
        QVERIFY(geozones.dock());
        QVERIFY(!geozones.layer());
        geozones.dock()->geozonesPage()->tree()->view->setCurrentIndex(
            geozones.dock()->geozonesPage()->tree()->view->model.index(0, 0));
        geozones.dock()->geozonesPage()->finishMapEditing(true);
        QPointer<GeoZonesDock> dock = geozones.dock();
        dock->close();
        QTRY_VERIFY(dock.isNull());
    }

    void hidingTheGeozonesWithTheManagerOpen()
    {
        m_geozones->setGeozonesVisible(true);
        m_geozones->showWidget(true);
        QTRY_COMPARE(zonesShown(), 2);
        QPointer<GeoZonesLayer> layer = m_geozones->layer();
        m_geozones->setGeozonesVisible(false);
        // Hidden from the map, but still there for the open manager's pages.
        QCOMPARE(zonesShown(), 0);
        QVERIFY(layer);
        m_geozones->reload();
        QCOMPARE(zonesShown(), 0);
        // Drawing still works through it.
        layer->draw(QStringLiteral("Point"));
        QCOMPARE(layer->mode(), int(GeoZonesLayer::Drawing));
        layer->cancelDraw();
        // Shown again, and hidden again; closing the manager deletes it.
        m_geozones->setGeozonesVisible(true);
        QCOMPARE(zonesShown(), 2);
        m_geozones->setGeozonesVisible(false);
        closeDock();
        QVERIFY(!layer);
        QVERIFY(!m_geozones->layer());
        QCOMPARE(zonesShown(), 0);
    }
};

QTEST_MAIN(TestGeoZonesDock)
#include "tst_geozonesdock.moc"
