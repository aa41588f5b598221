// Our map page, served over HTTP as the program loads it: it reports ready
// through the bridge, offers every function the program calls, draws what it
// is given without network tiles, and answers through "qtConnector".
#include "httptestserver.h"
#include "jsescape.h"
#include "mappagefixture.h"
#include "map/jsgeocoder.h"
#include "map/mywebview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebFrame>
#include <QtTest>

#include <memory>

class TestMapPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapPageFixture> m_page;

    WebScriptsManager* runner() { return m_page->runner(); }
    QVariant eval(const QString& script) { return m_page->eval(script); }
    int count(const QString& selector) { return m_page->count(selector); }
    static QString json(const QJsonValue& v)
    {
        return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    void fireClick(double lat, double lon, const QString& type = QStringLiteral("click"))
    {
        m_page->fire(type, lat, lon);
    }

    static QJsonObject polygonZone(int id, const QString& name)
    {
        return QJsonObject{{"id", id}, {"name", name}, {"radius", 0.0}, {"isBorder", false},
            {"idGroup", 0},
            {"geozone", QJsonObject{{"type", "Polygon"},
                            {"coordinates", QJsonArray{QJsonArray{QJsonArray{37.60, 55.75},
                                                QJsonArray{37.62, 55.75}, QJsonArray{37.62, 55.76},
                                                QJsonArray{37.60, 55.75}}}}}}};
    }

private slots:
    void initTestCase()
    {
        m_page = std::make_unique<MapPageFixture>();
        m_page->http().route(QStringLiteral("/reverse/"), [](const HttpTestServer::Request&) {
            HttpTestServer::Response r;
            r.contentType = "application/json";
            r.body = QJsonDocument(QJsonObject{{"features",
                                       QJsonArray{QJsonObject{{"properties",
                                           QJsonObject{{"geocoding",
                                               QJsonObject{{"state", "Москва"}, {"city", "Москва"},
                                                   {"street", "Тверская улица"},
                                                   {"housenumber", "7"}}}}}}}}})
                         .toJson(QJsonDocument::Compact);
            return r;
        });
        QVERIFY(m_page->waitReady());
    }

    void cleanupTestCase() { m_page.reset(); }

    void offersEveryFunctionTheProgramCalls_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* f : {"clearDevMarkers", "setMapView", "addDeviceLabels", "updateMarkers",
                 "centerMapView", "setAnimation", "saveMapPosition", "clearTrack", "drawTrack",
                 "openNoticePopup", "appendAddressToNoticePopup", "resolveGeoCode",
                 "setGeocoderName", "clearGeoZonesLayer", "drawGeoZone", "beginDrawGeoZone",
                 "cancelDrawGeoZone", "beginEditGeoZone", "endEditGeoZone", "removeGeoZone",
                 "centerOnGeoZone", "setSelectedStyle", "setLayersVisible"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void offersEveryFunctionTheProgramCalls()
    {
        QFETCH(QString, name);
        QCOMPARE(eval(QStringLiteral("typeof window['%1']").arg(name)).toString(),
            QStringLiteral("function"));
    }

    void objectMarkersWithLabels()
    {
        const QJsonArray markers{
            QJsonObject{{"id", 1}, {"type", "device"}, {"lat", 55.75}, {"lon", 37.61},
                {"textA", "Газель d'Artagnan \\ <b>"}, {"textB", "45км/ч"}, {"curs", 90},
                {"f_favorite", true}, {"f_offline", 0}, {"f_alarm", 0}},
            QJsonObject{{"id", 2}, {"type", "device"}, {"lat", 55.70}, {"lon", 37.50},
                {"textA", "КамАЗ"}, {"textB", "Нет связи"}, {"f_offline", 1},
                {"fillStyle", "rgba(70, 70, 70, 0.70)"}}};
        runner()->runScript(QStringLiteral("addDeviceLabels('%1',0);").arg(jsEscape(json(markers))));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 2);
        QCOMPARE(count(QStringLiteral(".dev-offline")), 1);
        // The name reaches the label as text, not as markup.
        QVERIFY(eval(QStringLiteral("document.querySelector('.dev-moving .dev-label b').textContent"))
                    .toString() == QStringLiteral("Газель d'Artagnan \\ <b>"));
        const QJsonArray moved{QJsonObject{{"id", 2}, {"lat", 55.71}, {"lon", 37.52},
            {"textA", "КамАЗ"}, {"textB", "Стоит"}, {"f_offline", 0}}};
        runner()->runScript(QStringLiteral("updateMarkers('%1');").arg(jsEscape(json(moved))));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 2);
        QCOMPARE(count(QStringLiteral(".dev-offline")), 0);
        runner()->runScript(QStringLiteral("setLayersVisible(false)"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 0);
        runner()->runScript(QStringLiteral("setLayersVisible(true)"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 2);
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 0);
    }

    void trackWithMarkers()
    {
        const QJsonObject track{{"track", QJsonObject{{"type", "Feature"},
                                    {"geometry", QJsonObject{{"type", "LineString"},
                                        {"coordinates", QJsonArray{QJsonArray{37.5, 55.7},
                                            QJsonArray{37.6, 55.75}}}}},
                                    {"properties", QJsonObject{{"style", QJsonObject{
                                        {"color", "#FF0000"}, {"opacity", 0.8}, {"weight", 3}}}}}}},
            {"events", QJsonArray{QJsonObject{{"type", "event"}, {"lon", 37.5}, {"lat", 55.7},
                                      {"icon", "start_flag.png"}, {"textC", "<b>10:00</b> Начало маршрута"}},
                           QJsonObject{{"type", "event"}, {"lon", 37.6}, {"lat", 55.75},
                               {"icon", "parking.png"}, {"textC", "<b>10:30 - 11:00</b> Стоянка 30мин"}}}}};
        runner()->runScript(QStringLiteral("drawTrack('%1');").arg(jsEscape(json(track))));
        QCOMPARE(count(QStringLiteral(".trk-marker")), 2);
        QCOMPARE(count(QStringLiteral("path[stroke='#FF0000']")), 1);
        runner()->runScript(QStringLiteral("centerMapView('{\"lat\":55.72,\"lon\":37.55}',1);"));
        QCOMPARE(count(QStringLiteral(".point-marker")), 1);
        runner()->runScript(QStringLiteral("clearTrack();"));
        QCOMPARE(count(QStringLiteral(".trk-marker")), 0);
        QCOMPARE(count(QStringLiteral(".point-marker")), 0);
    }

    void geozonesAreDrawnAndBadOnesSkipped()
    {
        runner()->runScript(QStringLiteral("clearGeoZonesLayer();"));
        const int before = count(QStringLiteral("path.leaflet-interactive"));
        QJsonObject circle{{"id", 8}, {"name", "Круг \"склад\""}, {"radius", 250.0},
            {"geozone", QJsonObject{{"type", "Point"}, {"coordinates", QJsonArray{37.61, 55.74}}}}};
        QJsonObject twoPoints = polygonZone(9, "мало точек");
        twoPoints["geozone"] = QJsonObject{{"type", "Polygon"},
            {"coordinates", QJsonArray{QJsonArray{QJsonArray{37.6, 55.7}, QJsonArray{37.7, 55.7}}}}};
        QJsonObject zeroRadius = circle;
        zeroRadius["id"] = 10;
        zeroRadius["radius"] = 0.0;
        QJsonObject notGeo = polygonZone(11, "не GeoJSON");
        notGeo["geozone"] = QJsonObject{{"type", "Blob"}};
        QString script;
        for (const QJsonObject& z : {polygonZone(7, "Офис d'Or"), circle, twoPoints, zeroRadius, notGeo})
            script += QStringLiteral("drawGeoZone('%1');").arg(jsEscape(json(z)));
        runner()->runScript(script);
        QCOMPARE(count(QStringLiteral("path.leaflet-interactive")) - before, 2);
        QCOMPARE(count(QStringLiteral(".gz-label")), 2);
        // Drawing an id again replaces it.
        runner()->runScript(QStringLiteral("drawGeoZone('%1');").arg(jsEscape(json(polygonZone(7, "Офис")))));
        QCOMPARE(count(QStringLiteral("path.leaflet-interactive")) - before, 2);

        QSignalSpy returns(runner()->bridge(), &WebBridge::firedGeoLayerReturn);
        eval(QStringLiteral("var ev = document.createEvent('MouseEvents');"
                            "ev.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null);"
                            "document.querySelectorAll('path.leaflet-interactive')[0].dispatchEvent(ev);"));
        QCOMPARE(returns.size(), 1);
        QCOMPARE(returns.first().at(0).toString(), QStringLiteral("clicked"));
        QVERIFY(QStringList({"7", "8"}).contains(returns.first().at(1).toString()));

        runner()->runScript(QStringLiteral("setSelectedStyle(8)"));
        QCOMPARE(count(QStringLiteral("path[stroke='#e8590c']")), 1);
        runner()->runScript(QStringLiteral("removeGeoZone(7);removeGeoZone(0);"));
        QCOMPARE(count(QStringLiteral("path.leaflet-interactive")) - before, 1);
        returns.clear();
        runner()->runScript(QStringLiteral("clearGeoZonesLayer();"));
        QCOMPARE(count(QStringLiteral("path.leaflet-interactive")), before);
        QCOMPARE(returns.size(), 1);
        QCOMPARE(returns.first().at(0).toString(), QStringLiteral("cleared"));
    }

    void drawingAPolygonReportsOneRing()
    {
        QSignalSpy saved(runner()->bridge(), &WebBridge::firedWbSaveGeoZone);
        runner()->runScript(QStringLiteral("beginDrawGeoZone('Polygon');"));
        fireClick(55.70, 37.50);
        fireClick(55.70, 37.60);
        fireClick(55.76, 37.60);
        QCOMPARE(saved.size(), 0);
        fireClick(55.76, 37.60, QStringLiteral("dblclick"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(0).toInt(), 0);
        const QJsonObject geo = QJsonDocument::fromJson(saved.first().at(2).toString().toUtf8()).object();
        QCOMPARE(geo.value("type").toString(), QStringLiteral("Polygon"));
        const QJsonArray ring = geo.value("coordinates").toArray();
        QCOMPARE(ring.size(), 4); // closed: the first point again at the end
        QCOMPARE(ring.at(0).toArray().at(0).toDouble(), 37.5);
        QCOMPARE(ring.at(0).toArray().at(1).toDouble(), 55.7);
        QCOMPARE(ring.at(3), ring.at(0));
        QCOMPARE(saved.first().at(3).toFloat(), 0.0f);
        // The drawn shape shows as geozone 0 until the program removes it.
        runner()->runScript(QStringLiteral("removeGeoZone(0);"));
    }

    void drawingACircleReportsCentreAndRadius()
    {
        QSignalSpy saved(runner()->bridge(), &WebBridge::firedWbSaveGeoZone);
        runner()->runScript(QStringLiteral("beginDrawGeoZone('Point');"));
        fireClick(55.75, 37.60);
        fireClick(55.75, 37.61);
        QCOMPARE(saved.size(), 1);
        const QJsonObject geo = QJsonDocument::fromJson(saved.first().at(2).toString().toUtf8()).object();
        QCOMPARE(geo.value("type").toString(), QStringLiteral("Point"));
        QCOMPARE(geo.value("coordinates").toArray(), (QJsonArray{37.6, 55.75}));
        QVERIFY(qAbs(saved.first().at(3).toFloat() - 627.0f) < 5.0f);
        runner()->runScript(QStringLiteral("removeGeoZone(0);"));
    }

    void cancelledDrawingReportsItself()
    {
        QSignalSpy returns(runner()->bridge(), &WebBridge::firedGeoLayerReturn);
        QSignalSpy saved(runner()->bridge(), &WebBridge::firedWbSaveGeoZone);
        runner()->runScript(QStringLiteral("beginDrawGeoZone('Polygon');"));
        fireClick(55.70, 37.50);
        fireClick(55.70, 37.60, QStringLiteral("contextmenu"));
        QCOMPARE(returns.size(), 1);
        QCOMPARE(returns.first().at(0).toString(), QStringLiteral("drawCanceled"));
        // Once cancelled, clicks draw nothing.
        fireClick(55.71, 37.51);
        QCOMPARE(saved.size(), 0);
        // Cancelled by the program: no report.
        runner()->runScript(QStringLiteral("beginDrawGeoZone('Point');cancelDrawGeoZone();"));
        QCOMPARE(returns.size(), 1);
    }

    void editingShowsHandlesAndRevertRestores()
    {
        runner()->runScript(QStringLiteral("drawGeoZone('%1');").arg(jsEscape(json(polygonZone(21, "Парк")))));
        runner()->runScript(QStringLiteral("beginEditGeoZone(21);"));
        QCOMPARE(count(QStringLiteral(".gz-handle")), 3);
        QCOMPARE(count(QStringLiteral(".gz-handle-mid")), 3);
        runner()->runScript(QStringLiteral("endEditGeoZone(true);"));
        QCOMPARE(count(QStringLiteral(".gz-handle")), 0);
        runner()->runScript(QStringLiteral("clearGeoZonesLayer();"));
    }

    void homeViewIsStored()
    {
        QVariant stored;
        runner()->queueScript(QStringLiteral("saveMapPosition();"), false, false,
            [&](const QVariant& r) { stored = r; });
        QCOMPARE(stored.toBool(), true);
    }

    void noticePopupGetsItsAddress()
    {
        const QJsonObject notice{{"id", 5}, {"title", "Въезд в геозону"}, {"message", "Газель: склад"},
            {"time", 1700000000}, {"senderData", "{\"name\":\"Газель\",\"lon\":\"37.61\",\"lat\":\"55.75\"}"}};
        runner()->runScript(QStringLiteral("openNoticePopup(%1);").arg(json(notice)));
        QCOMPARE(count(QStringLiteral(".notice-popup")), 1);
        QString address;
        runner()->queueScript(JSGeocoder::resolveScript(37.61, 55.75), true, true,
            [&](const QVariant& r) { address = cleanPageAddress(r.toString()); });
        QTRY_VERIFY_WITH_TIMEOUT(!address.isEmpty(), 5000);
        QCOMPARE(address, QStringLiteral("Москва, Тверская улица, 7"));
        runner()->runScript(QStringLiteral("appendAddressToNoticePopup('%1');").arg(jsEscape(address)));
        QCOMPARE(eval(QStringLiteral("document.getElementById('noticeAddress').textContent")).toString(),
            address);
    }

    void reloadReportsReadyAgain()
    {
        QSignalSpy init(runner()->bridge(), &WebBridge::firedInitComplited);
        m_page->view()->loadMapUrl();
        QVERIFY(init.wait(15000));
        QVERIFY(runner()->pageReady());
    }
};

QTEST_MAIN(TestMapPage)
#include "tst_mappage.moc"
