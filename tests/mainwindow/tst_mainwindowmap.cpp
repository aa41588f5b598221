// The map in the window: the page in the centre reports ready, the geocoder
// follows the settings, and after a log-in the server's geozones are drawn.
#include "window/mainwindow.h"

#include "demofleet.h"
#include "events.pb.h"
#include "events/eventslist.h"
#include "events/eventstab.h"
#include "geozones/geozones.h"
#include "geozones/geozoneslayer.h"
#include "geozones/simplegeozonestreeview.h"
#include "httptestserver.h"
#include "map/geocoder.h"
#include "map/httpgeocoder.h"
#include "map/mywebview.h"
#include "map/webmap.h"
#include "objects/dashboarddock.h"
#include "objects/devicestab.h"
#include "objects/deviceslist.h"
#include "qmltreemodel.h"
#include "packettestserver.h"
#include "reports/reportstab.h"
#include "session/mywebsocketclient.h"
#include "app/settingsfile.h"
#include "temporaryinstalldir.h"
#include "window/monitoringwidget.h"
#include "windowsettings.h"

#include "geozones.pb.h"

#include <QAction>
#include <QJsonObject>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

// Only for looking at; nothing is checked on the picture.
void saveArtifact(QWidget* widget, const QString& name)
{
    const QString dir
        = qEnvironmentVariable("TRASVIO_BIN_DIR") + QStringLiteral("/../tests/artifacts");
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name);
}

// The rows the dashboard shows (its visible lines and sensor list):
// their names, tops and bottoms in its view's coordinates, top down.
struct Row
{
    QString name;
    qreal top, bottom;
};
QList<Row> shownRows(QQuickWidget* view)
{
    QList<Row> rows;
    QQuickItem* root = view->rootObject();
    if (!root)
        return rows;
    for (QQuickItem* item : root->findChildren<QQuickItem*>()) {
        const QString name = item->objectName();
        if (!item->isVisible() || item->height() <= 0
            || !(name.endsWith(QLatin1String("Line")) || name == "sensorsList"))
            continue;
        const qreal top = item->mapToItem(root, QPointF(0, 0)).y();
        rows << Row { name, top, top + item->height() };
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
    return rows;
}
// The view has laid out `count` rows one under the other.
bool rowsLaidOut(QQuickWidget* view, int count)
{
    const QList<Row> rows = shownRows(view);
    if (rows.size() != count)
        return false;
    for (int i = 1; i < rows.size(); ++i) {
        if (rows.at(i).top != rows.at(i - 1).bottom)
            return false;
    }
    return true;
}
// Every row ends inside the view.
bool rowsWhole(QQuickWidget* view)
{
    bool whole = true;
    for (const Row& row : shownRows(view)) {
        if (row.bottom > view->height()) {
            qWarning() << row.name << "ends at" << row.bottom << "of" << view->height();
            whole = false;
        }
    }
    return whole;
}

} // namespace

class TestMainWindowMap : public QObject
{
    Q_OBJECT

    std::unique_ptr<PacketTestServer> m_server;
    std::unique_ptr<HttpTestServer> m_http;
    std::unique_ptr<TemporaryInstallDir> m_installDir;

    // The dashboard's view is loaded from the working directory.
    bool installWithDashboard()
    {
        m_installDir.reset();
        m_installDir = std::make_unique<TemporaryInstallDir>(QStringList {
            "data/mon.db2.ref", "qml/dashboard/Dashboard.qml", "qml/dashboard/DashLine.qml" });
        return m_installDir->isValid();
    }

    void serveGeozones()
    {
        PBGeoGroupsList groups;
        groups.set_idupdate(1);
        m_server->answer(PTGetGeoGroupsList, PTGetGeoGroupsList, groups);
        PBGeozoneList zones;
        zones.set_idupdate(2);
        for (int id = 1; id <= 3; ++id) {
            PBGeozone* z = zones.add_geozones();
            z->set_id(id);
            z->set_name(QStringLiteral("Зона %1").arg(id).toStdString());
            z->set_radius(300);
            z->set_geojson(QStringLiteral("{\"type\":\"Point\",\"coordinates\":[37.6%1,55.75]}")
                               .arg(id)
                               .toStdString());
        }
        m_server->answer(PTGetGeozoneList, PTGetGeozoneList, zones);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }

    void init()
    {
        m_installDir = std::make_unique<TemporaryInstallDir>();
        QVERIFY(m_installDir->isValid());
        m_server = std::make_unique<PacketTestServer>();
        m_server->acceptAnyLogin(42, QStringLiteral("key-42"), 7, 9);
        m_http = std::make_unique<HttpTestServer>();
        m_http->serveDirectory(QStringLiteral("/map/"),
            qEnvironmentVariable("TRASVIO_BIN_DIR") + QStringLiteral("/map"));
    }

    void cleanup()
    {
        m_server.reset();
        m_http.reset();
        m_installDir.reset();
    }

    void geozonesOfTheServerAreDrawnAfterLogIn()
    {
        serveGeozones();
        writeWindowSettings(m_server->url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "s0" },
                { "Map/Url", m_http->url(QStringLiteral("/map/index.html")) },
                { "HTTPGeocoder", m_http->url(QStringLiteral("/reverse/")) },
                { "GeoZonesLayer", true } });
        auto w = std::make_unique<MainWindow>();
        QCOMPARE(w->centralWidget(), w->mapView());
        QVERIFY(w->addressGeocoder() && w->addressGeocoder()->httpGeocoder());
        QCOMPARE(w->monitoring()->featureContext().geocoder, w->addressGeocoder());
        QVERIFY(w->geozones() && w->geozones()->layer());
        WebScriptsManager* runner = w->mapView()->scriptsManager();
        QTRY_VERIFY_WITH_TIMEOUT(runner->pageReady(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        // Drawn once the lists are stored and the page has passed its ready delay.
        QTRY_COMPARE_WITH_TIMEOUT(runner->mainFrame()
                                      ->evaluateJavaScript(QStringLiteral(
                                          "document.querySelectorAll('.gz-label').length"))
                                      .toInt(),
            3, 15000);

        // A geozone double-clicked in the reports tab's list is centred on the
        // map. Opening the tab fills the list from the cache.
        w->monitoring()->tabs()->setCurrentIndex(int(MonitoringTab::Reports));
        SimpleGeozonesTreeView* reportsList = w->monitoring()->reportsPage()->geozones()->view;
        const QModelIndex second = reportsList->model
                                       .match(reportsList->model.index(0, 0), Qt::UserRole, 2, 1,
                                           Qt::MatchExactly | Qt::MatchRecursive)
                                       .value(0);
        QVERIFY(second.isValid());
        runner->mainFrame()->evaluateJavaScript(
            QStringLiteral("trasvioMap.setView([55.60, 37.30], 12, {animate: false})"));
        emit reportsList->doubleClicked(second);
        QTRY_VERIFY_WITH_TIMEOUT(runner->mainFrame()
                                     ->evaluateJavaScript(QStringLiteral(
                                         "Math.abs(trasvioMap.getCenter().lat - 55.75) < 0.01 && "
                                         "Math.abs(trasvioMap.getCenter().lng - 37.62) < 0.01"))
                                     .toBool(),
            10000);

        // The map menu switches the layer off; closing stores the choice.
        QAction* entry = nullptr;
        for (QAction* a : w->findChildren<QAction*>()) {
            if (a->text() == QStringLiteral("Отображать геозоны"))
                entry = a;
        }
        QVERIFY(entry && entry->isCheckable() && entry->isChecked());
        entry->setChecked(false);
        QVERIFY(!w->geozones()->layer());
        w->close();
        QSettings stored(settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("GeoZonesLayer")).toBool(), false);
    }

    // The server's fleet is on the map after log-in and follows live states;
    // the map menu's grouping entry reaches the map and is stored.
    void fleetOnTheMapAndMapMenu()
    {
        DemoFleet fleet(12, 3, 3);
        fleet.attach(m_server.get(), 200);
        writeWindowSettings(m_server->url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "s0" },
                { "Map/Url", m_http->url(QStringLiteral("/map/index.html")) } });
        auto w = std::make_unique<MainWindow>();
        WebScriptsManager* runner = w->mapView()->scriptsManager();
        QTRY_VERIFY_WITH_TIMEOUT(runner->pageReady(), 15000);
        QVERIFY(w->objectsMap());
        QTRY_COMPARE_WITH_TIMEOUT(w->objectsMap()->markers().size(), 12, 20000);

        QAction* grouping = nullptr;
        for (QAction* a : w->findChildren<QAction*>()) {
            if (a->text() == QStringLiteral("Группировать объекты"))
                grouping = a;
        }
        QVERIFY(grouping && grouping->isChecked());
        grouping->trigger();
        QVERIFY(!grouping->isChecked());
        // Unclustered, every object is its own marker on the page.
        QTRY_COMPARE_WITH_TIMEOUT(runner->mainFrame()
                                      ->evaluateJavaScript(QStringLiteral(
                                          "document.querySelectorAll('.dev-marker').length"))
                                      .toInt(),
            12, 10000);
        w->close();
        QSettings stored(settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Map/GroupsCluster")).toBool(), false);
    }

    // The window's start-up loads the map page once, so the page reports
    // ready once and the fleet is put on the map by one rebuild; a settings
    // dialog that is applied loads it again.
    void mapPageLoadsOnceAtStartUp()
    {
        DemoFleet fleet(12, 3, 3);
        fleet.attach(m_server.get(), 200);
        writeWindowSettings(m_server->url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "s0" },
                { "Map/Url", m_http->url(QStringLiteral("/map/index.html")) } });
        const auto pageLoads = [&] {
            int loads = 0;
            for (const HttpTestServer::Request& r : m_http->requests())
                if (r.path() == QLatin1String("/map/index.html"))
                    ++loads;
            return loads;
        };
        auto w = std::make_unique<MainWindow>();
        WebScriptsManager* runner = w->mapView()->scriptsManager();
        QSignalSpy ready(runner, &WebScriptsManager::ready);
        // The client is let go at the end of the start-up step that would
        // load the page again: once logged in, that step is over.
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(w->objectsMap()->markers().size(), 12, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 1, 15000);
        QCOMPARE(pageLoads(), 1);
        QCOMPARE(ready.count(), 1);

        // The settings applied: the page is loaded again, once.
        w->applySettings();
        QTRY_COMPARE_WITH_TIMEOUT(pageLoads(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 15000);
        w->close();
    }

    // A clicked notice makes its object the current one of the objects list;
    // a notice that names no object (or one the list does not have) leaves
    // the selection as it was.
    void clickedNoticeSelectsItsObject_data()
    {
        QTest::addColumn<QString>("receiverData");
        QTest::addColumn<bool>("selects");
        QTest::newRow("names a listed object") << QStringLiteral("{\"idDev\": %1}") << true;
        QTest::newRow("id as text") << QStringLiteral("{\"idDev\": \"%1\"}") << true;
        QTest::newRow("no receiverData") << QString() << false;
        QTest::newRow("no idDev") << QStringLiteral("{\"idEvent\": %1}") << false;
        QTest::newRow("not JSON") << QStringLiteral("idDev=%1") << false;
        QTest::newRow("unknown object") << QStringLiteral("{\"idDev\": 999999}") << false;
    }

    void clickedNoticeSelectsItsObject()
    {
        QFETCH(QString, receiverData);
        QFETCH(bool, selects);
        DemoFleet fleet(12, 3, 3);
        fleet.attach(m_server.get(), 200);
        writeWindowSettings(m_server->url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "s0" } });
        auto w = std::make_unique<MainWindow>();
        DevicesList* list = w->monitoring()->devicesList();
        QVERIFY(list);
        const int target = fleet.objectIds().last();
        QTRY_VERIFY_WITH_TIMEOUT(list->treeModel()->itemByTag(target), 20000);
        const auto currentTag = [list] {
            const QmlTreeModelItem* item = list->treeModel()->currentItem();
            return item ? item->tag().toInt() : 0;
        };
        const int before = currentTag();
        QVERIFY(before != target);

        QJsonObject notice { { "text", "Тревога" } };
        if (!receiverData.isNull())
            notice.insert(QStringLiteral("receiverData"), receiverData.arg(target));
        w->onNoticeClicked(notice);
        QCOMPARE(currentTag(), selects ? target : before);
        w->close();
    }

    // The events page's period is drawn on the map, and leaving the page
    // takes the track away.
    void trackOfTheEventsPageOnTheMap()
    {
        writeWindowSettings(m_server->url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "s0" },
                { "Map/Url", m_http->url(QStringLiteral("/map/index.html")) } });
        auto w = std::make_unique<MainWindow>();
        WebScriptsManager* runner = w->mapView()->scriptsManager();
        QTRY_VERIFY_WITH_TIMEOUT(runner->pageReady(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        const auto lines = [runner] {
            return runner->mainFrame()
                ->evaluateJavaScript(QStringLiteral(
                    "document.querySelectorAll('.leaflet-overlay-pane path').length"))
                .toInt();
        };
        QCOMPARE(lines(), 0);

        auto* events = new PBEvents;
        events->set_iddev(7);
        events->set_timestart(1773000000);
        events->set_timeend(1773003000);
        for (int i = 0; i < 3; ++i) {
            PBGPSPoint* p = events->mutable_gpstrack()->add_points();
            p->set_time(1773000600 + i * 600);
            p->set_lon(37.60 + i * 0.01);
            p->set_lat(55.75);
            p->set_trip(i);
        }
        w->monitoring()->eventsTab()->eventsList()->onEventsLoaded(events);
        QTRY_COMPARE_WITH_TIMEOUT(lines(), 1, 10000);

        // What the dock says when the user leaves the events page.
        emit w->monitoring()->clearTrack();
        QTRY_COMPARE_WITH_TIMEOUT(lines(), 0, 10000);
        w->close();
    }

    // The dashboard opens in the map's top-right corner with its rows whole,
    // and leaves the page's layer switcher in reach.
    void dashboardOpensWholeBesideTheLayerSwitcher()
    {
        QVERIFY(installWithDashboard());
        writeWindowSettings(m_server->url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "s0" },
                { "Map/Url", m_http->url(QStringLiteral("/map/index.html")) } });
        auto w = std::make_unique<MainWindow>();
        WebScriptsManager* runner = w->mapView()->scriptsManager();
        QTRY_VERIFY_WITH_TIMEOUT(runner->pageReady(), 15000);
        QTRY_VERIFY(w->isVisible());
        w->showNormal();
        w->setGeometry(0, 0, 1600, 1000);
        QTRY_COMPARE(w->size(), QSize(1600, 1000));
        QWidget* map = w->mapView();
        // The page follows its view's size.
        QTRY_COMPARE(runner->mainFrame()
                         ->evaluateJavaScript(QStringLiteral("trasvioMap.getSize().x"))
                         .toInt(),
            map->width());
        const QVariantMap box
            = runner->mainFrame()
                  ->evaluateJavaScript(QStringLiteral(
                      "(function () { var r = document.querySelector("
                      "'.leaflet-control-layers').getBoundingClientRect();"
                      " return { x: r.left, y: r.top, w: r.width, h: r.height }; })()"))
                  .toMap();
        const QRect switcher(
            map->mapToGlobal(QPoint(box.value("x").toInt(), box.value("y").toInt())),
            QSize(box.value("w").toInt(), box.value("h").toInt()));
        QVERIFY2(switcher.width() > 20 && switcher.height() > 20,
            qPrintable(QString::number(switcher.width())));

        DevicesTab* objects = w->monitoring()->devicesTab();
        objects->showDashboard();
        DeviceDashboard* dash = objects->dashboard();
        QVERIFY(dash && dash->isVisible() && dash->isFloating());
        const QRect placed = dash->frameGeometry();
        const QRect area(map->mapToGlobal(QPoint(0, 0)), map->size());
        QVERIFY2(!placed.intersects(switcher),
            qPrintable(QStringLiteral("dashboard %1,%2 %3x%4, switcher %5,%6 %7x%8")
                           .arg(placed.x())
                           .arg(placed.y())
                           .arg(placed.width())
                           .arg(placed.height())
                           .arg(switcher.x())
                           .arg(switcher.y())
                           .arg(switcher.width())
                           .arg(switcher.height())));
        // In the top-right corner: within the map, near its right edge and top.
        QVERIFY(area.contains(placed));
        QVERIFY(placed.right() >= area.right() - 2 * switcher.width());
        QVERIFY(placed.top() <= switcher.bottom() + switcher.height());
        // The default groups: time and the two input rows, each whole.
        QCOMPARE(dash->dataMask(), 153u);
        QTRY_VERIFY(rowsLaidOut(dash->view(), 3));
        QVERIFY(rowsWhole(dash->view()));
        saveArtifact(dash, QStringLiteral("dashboard.png"));
        w->close();
    }

    // Where the window system leaves the floating dock's title bar to Qt,
    // that bar is part of the dock: a group switched on still gets its row
    // whole below it.
    void dashboardRowsBelowItsOwnTitleBar()
    {
        QVERIFY(installWithDashboard());
        writeWindowSettings(QStringLiteral("ws://127.0.0.1:1"), { { "user", "ivan" } });
        auto w = std::make_unique<MainWindow>();
        DevicesTab* objects = w->monitoring()->devicesTab();
        objects->showDashboard();
        DeviceDashboard* dash = objects->dashboard();
        QVERIFY(dash);
        // The bar Qt draws inside a floating dock on X11, here on every platform.
        auto* bar = new QLabel(QStringLiteral("Приборная панель"));
        bar->setMinimumHeight(20);
        dash->setTitleBarWidget(bar);
        QTRY_VERIFY(bar->isVisible());
        QAction* coordinates = nullptr;
        QAction* sensors = nullptr;
        for (QAction* a : dash->contextMenu()->actions()) {
            if (a->text() == QStringLiteral("Координаты"))
                coordinates = a;
            if (a->text() == QStringLiteral("Датчики"))
                sensors = a;
        }
        QVERIFY(coordinates && sensors);
        coordinates->trigger();
        QCOMPARE(dash->dataMask(), 157u);
        QTRY_VERIFY(rowsLaidOut(dash->view(), 4));
        QVERIFY(rowsWhole(dash->view()));
        sensors->trigger();
        QCOMPARE(dash->dataMask(), 189u);
        QTRY_VERIFY(rowsLaidOut(dash->view(), 5));
        QVERIFY(rowsWhole(dash->view()));
        QVERIFY(dash->view()->geometry().top() >= bar->geometry().bottom());
        saveArtifact(dash, QStringLiteral("dashboard-titlebar.png"));
        w->close();
    }

    void pageGeocoderWhenNamed()
    {
        writeWindowSettings(m_server->url().toString(),
            { { "JSGeocoder", "osm" },
                { "Map/Url", m_http->url(QStringLiteral("/map/index.html")) } });
        auto w = std::make_unique<MainWindow>();
        QVERIFY(w->addressGeocoder()->jsGeocoder());
        QVERIFY(!w->addressGeocoder()->httpGeocoder());
        QVERIFY(!w->geozones()->layer());
    }
};

QTEST_MAIN(TestMainWindowMap)
#include "tst_mainwindowmap.moc"
