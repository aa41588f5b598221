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
        return QString::fromUtf8(v.isArray()
                ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    void fireClick(double lat, double lon, const QString& type = QStringLiteral("click"))
    {
        m_page->fire(type, lat, lon);
    }

    static QJsonObject polygonZone(int id, const QString& name)
    {
        return QJsonObject { { "id", id }, { "name", name }, { "radius", 0.0 },
            { "isBorder", false }, { "idGroup", 0 },
            { "geozone",
                QJsonObject { { "type", "Polygon" },
                    { "coordinates",
                        QJsonArray { QJsonArray { QJsonArray { 37.60, 55.75 },
                            QJsonArray { 37.62, 55.75 }, QJsonArray { 37.62, 55.76 },
                            QJsonArray { 37.60, 55.75 } } } } } } };
    }

    static QJsonObject device(int id, double lat, double lon, const QString& name)
    {
        return QJsonObject { { "id", id }, { "type", "device" }, { "lat", lat }, { "lon", lon },
            { "textA", name }, { "textB", "Стоит" }, { "f_offline", 0 }, { "f_alarm", 0 } };
    }
    // `then` runs in the same turn of the page, as the rebuild's call returns.
    void showDevices(const QJsonArray& devices, int cluster, const QString& then = QString())
    {
        runner()->runScript(QStringLiteral("clearDevMarkers();addDeviceLabels('%1',%2);%3")
                                .arg(jsEscape(json(devices)))
                                .arg(cluster)
                                .arg(then));
    }
    // The names on the object labels on the page, sorted.
    QStringList labels()
    {
        return eval(QStringLiteral("[].map.call(document.querySelectorAll('.dev-label b'),"
                                   "function (b) { return b.textContent; }).sort().join('|')"))
            .toString()
            .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
    // Where the marker labelled `name` sits on the page (its x), -1 when absent.
    int markerX(const QString& name)
    {
        return eval(
            QStringLiteral("(function () { var b = document.querySelectorAll('.dev-label b');"
                           "for (var i = 0; i < b.length; i++) if (b[i].textContent === '%1')"
                           " return b[i].parentNode.parentNode._leaflet_pos.x; return -1; })()")
                .arg(jsEscape(name)))
            .toInt();
    }
    void resetView()
    {
        eval(QStringLiteral("trasvioMap.setView([55.75, 37.6], 11, {animate: false})"));
    }

private slots:
    void initTestCase()
    {
        m_page = std::make_unique<MapPageFixture>();
        m_page->serveReverseGeocoder();
        QVERIFY(m_page->waitReady());
    }

    void cleanupTestCase() { m_page.reset(); }

    // The credit names the provider whose tiles show: none while only the
    // coordinate grid is there (no tile server can be reached here), the
    // chosen layer's once its tiles come, and never a layer left.
    void creditFollowsTheTilesShown()
    {
        const auto credit = [this] {
            return eval(QStringLiteral(
                            "document.querySelector('.leaflet-control-attribution').textContent"))
                .toString();
        };
        const auto chosen = [this] {
            return eval(
                QStringLiteral(
                    "(function () {"
                    " var r = document.querySelectorAll('.leaflet-control-layers-base input');"
                    " for (var i = 0; i < r.length; i++) if (r[i].checked)"
                    "  return r[i].nextSibling.textContent.trim(); return ''; })()"))
                .toString();
        };
        const auto choose = [this](const QString& name) {
            eval(QStringLiteral(
                "(function () {"
                " var r = document.querySelectorAll('.leaflet-control-layers-base input');"
                " for (var i = 0; i < r.length; i++)"
                "  if (r[i].nextSibling.textContent.trim() === '%1') r[i].click(); })()")
                     .arg(jsEscape(name)));
        };
        // What arriving tiles of the layers on the map tell the page.
        const auto tilesCome = [this] {
            eval(QStringLiteral("trasvioMap.eachLayer(function (l) {"
                                " if (l instanceof L.TileLayer) l.fire('tileload', {}); })"));
        };
        const QHash<QString, QString> credits { { QStringLiteral("OpenStreetMap"),
                                                    QStringLiteral("© OpenStreetMap") },
            { QStringLiteral("Bing"), QStringLiteral("© Microsoft") } };

        const QString first = chosen();
        QVERIFY2(credits.contains(first), qPrintable(first));
        QVERIFY2(!credit().contains(QStringLiteral("©")), qPrintable(credit()));
        tilesCome();
        QCOMPARE(credit(), QStringLiteral("Leaflet | ") + credits.value(first));

        const QString other = first == QLatin1String("Bing") ? QStringLiteral("OpenStreetMap")
                                                             : QStringLiteral("Bing");
        choose(other);
        QCOMPARE(chosen(), other);
        QVERIFY2(!credit().contains(QStringLiteral("©")), qPrintable(credit()));
        tilesCome();
        QCOMPARE(credit(), QStringLiteral("Leaflet | ") + credits.value(other));
        choose(QStringLiteral("Без подложки"));
        QVERIFY2(!credit().contains(QStringLiteral("©")), qPrintable(credit()));
        choose(first);
        QCOMPARE(chosen(), first);
    }

    void offersEveryFunctionTheProgramCalls_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* f : { "clearDevMarkers", "setMapView", "addDeviceLabels", "updateMarkers",
                 "centerMapView", "setAnimation", "saveMapPosition", "clearTrack", "drawTrack",
                 "openNoticePopup", "appendAddressToNoticePopup", "resolveGeoCode",
                 "setGeocoderName", "clearGeoZonesLayer", "drawGeoZone", "beginDrawGeoZone",
                 "cancelDrawGeoZone", "beginEditGeoZone", "endEditGeoZone", "removeGeoZone",
                 "centerOnGeoZone", "setSelectedStyle", "setLayersVisible" })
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
        const QJsonArray markers {
            QJsonObject { { "id", 1 }, { "type", "device" }, { "lat", 55.75 }, { "lon", 37.61 },
                { "textA", "Газель d'Artagnan \\ <b>" }, { "textB", "45км/ч" }, { "curs", 90 },
                { "f_favorite", true }, { "f_offline", 0 }, { "f_alarm", 0 } },
            QJsonObject { { "id", 2 }, { "type", "device" }, { "lat", 55.70 }, { "lon", 37.50 },
                { "textA", "КамАЗ" }, { "textB", "Нет связи" }, { "f_offline", 1 },
                { "fillStyle", "rgba(70, 70, 70, 0.70)" } }
        };
        runner()->runScript(
            QStringLiteral("addDeviceLabels('%1',0);").arg(jsEscape(json(markers))));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 2);
        QCOMPARE(count(QStringLiteral(".dev-offline")), 1);
        // The name reaches the label as text, not as markup.
        QVERIFY(
            eval(QStringLiteral("document.querySelector('.dev-moving .dev-label b').textContent"))
                .toString()
            == QStringLiteral("Газель d'Artagnan \\ <b>"));
        const QJsonArray moved { QJsonObject { { "id", 2 }, { "lat", 55.71 }, { "lon", 37.52 },
            { "textA", "КамАЗ" }, { "textB", "Стоит" }, { "f_offline", 0 } } };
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

    void rebuildShowsExactlyWhatItIsSent_data()
    {
        QTest::addColumn<int>("cluster");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("separate markers") << 0 << false;
        QTest::newRow("clustered") << 1 << false;
        QTest::newRow("separate markers, rebuilt hidden") << 0 << true;
        QTest::newRow("clustered, rebuilt hidden") << 1 << true;
    }
    // A rebuild right after a clearing takes up the markers it is sent again;
    // what shows is still exactly the new list, moved and relabelled.
    void rebuildShowsExactlyWhatItIsSent()
    {
        QFETCH(int, cluster);
        QFETCH(bool, hidden);
        resetView();
        // 0.1 degree apart: never one cluster at this zoom.
        showDevices({ device(1, 55.75, 37.40, "Первый"), device(2, 55.75, 37.50, "Второй"),
                        device(3, 55.75, 37.60, "Третий") },
            cluster);
        QCOMPARE(labels(), (QStringList { "Второй", "Первый", "Третий" }));
        const int secondWas = markerX("Второй");

        QJsonObject moving = device(1, 55.75, 37.40, "Первый");
        moving["textB"] = "45км/ч";
        moving["curs"] = 90;
        if (hidden)
            runner()->runScript(QStringLiteral("setLayersVisible(false);"));
        showDevices(
            { moving, device(2, 55.75, 37.70, "Второй"), device(4, 55.75, 37.80, "Четвёртый") },
            cluster);
        if (hidden) {
            QCOMPARE(count(QStringLiteral(".dev-marker")), 0);
            runner()->runScript(QStringLiteral("setLayersVisible(true);"));
        }
        QCOMPARE(labels(), (QStringList { "Второй", "Первый", "Четвёртый" }));
        QCOMPARE(count(QStringLiteral(".dev-moving")), 1);
        QVERIFY(eval(QStringLiteral("document.querySelector('.dev-moving .dev-label').textContent"))
                    .toString()
                    .contains(QStringLiteral("45км/ч")));
        QVERIFY(markerX("Второй") > secondWas);

        // A clearing that no rebuild follows stays cleared, also when the
        // layers are shown again.
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 0);
        runner()->runScript(QStringLiteral("setLayersVisible(true);"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 0);
        showDevices({ device(4, 55.75, 37.80, "Четвёртый") }, cluster);
        QCOMPARE(labels(), QStringList { "Четвёртый" });
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
    }

    void movedObjectsAreReclusteredOncePerCall_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("live update") << QStringLiteral("updateMarkers('%1');");
        QTest::newRow("rebuild") << QStringLiteral("clearDevMarkers();addDeviceLabels('%1',1);");
    }
    // A call that moves many clustered objects takes them out of the
    // cluster layer and back in as one batch each way, never one by one
    // (each of those re-clusters and redraws the clusters in view), and
    // every object ends up at its new place.
    void movedObjectsAreReclusteredOncePerCall()
    {
        QFETCH(QString, call);
        resetView();
        const int count = 300;
        const auto fleet = [count](double shift) {
            QJsonArray devices;
            for (int i = 0; i < count; ++i)
                devices.append(device(i + 1, 55.70 + (i % 20) * 0.005,
                    37.50 + (i / 20) * 0.01 + shift, QStringLiteral("Объект %1").arg(i)));
            return devices;
        };
        showDevices(fleet(0), 1);
        QCOMPARE(m_page->layerObjects().size(), count);
        eval(QStringLiteral(
            "window.__oneByOne = 0; ['addLayer', 'removeLayer'].forEach(function (n) {"
            " var f = L.MarkerClusterGroup.prototype[n];"
            " L.MarkerClusterGroup.prototype['__' + n] = f;"
            " L.MarkerClusterGroup.prototype[n] = function (l) {"
            "  if (!(l instanceof L.LayerGroup)) __oneByOne++; return f.apply(this, arguments); }; "
            "});"));
        const QJsonArray moved = fleet(0.003);
        runner()->runScript(call.arg(jsEscape(json(moved))));
        const int oneByOne = eval(QStringLiteral("__oneByOne")).toInt();
        eval(QStringLiteral(
            "['addLayer', 'removeLayer'].forEach(function (n) {"
            " L.MarkerClusterGroup.prototype[n] = L.MarkerClusterGroup.prototype['__' + n]; });"));
        QCOMPARE(oneByOne, 0);
        const QVariantMap shown = eval(QStringLiteral("devMarkersState(true).positions")).toMap();
        QCOMPARE(shown.size(), count);
        for (const QJsonValue& d : moved) {
            const QVariantList at = shown.value(QString::number(d["id"].toInt())).toList();
            QCOMPARE(at.value(1).toDouble(), d["lon"].toDouble());
        }
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
    }

    void largeRebuildLetsTheProgramRunBetweenSlices_data()
    {
        QTest::addColumn<int>("cluster");
        QTest::newRow("clustered") << 1;
        QTest::newRow("separate markers") << 0;
    }
    // A rebuild of a large fleet is taken up a slice at a time: the call
    // returns with part of it waiting, the program's own events run before
    // the rest is placed, live states sent meanwhile end up shown (each
    // object once), and a clearing stops what is left of it.
    void largeRebuildLetsTheProgramRunBetweenSlices()
    {
        QFETCH(int, cluster);
        resetView();
        const int count = 3000;
        const auto fleet = [count](int firstId, double shift) {
            QJsonArray devices;
            for (int i = 0; i < count; ++i)
                devices.append(device(firstId + i, 55.60 + (i % 50) * 0.006,
                    37.40 + (i / 50) * 0.006 + shift, QStringLiteral("Объект %1").arg(i)));
            return devices;
        };
        const QString pending = QStringLiteral("devMarkersState().pending");
        // What the page holds as each call returns, read in the call's own
        // turn: a read that waits for the runner could let the next slices in.
        const QString state = QStringLiteral(
            "window.__afterCall = JSON.stringify({ pending: devMarkersState().pending,"
            " objects: devMarkersState().objects.length });");
        const auto afterCall = [this] {
            return QJsonDocument::fromJson(eval(QStringLiteral("__afterCall")).toString().toUtf8())
                .object();
        };
        // Every call below reaches the page as it is made.
        QVERIFY(m_page->settle());

        // Taken up by a clearing and a rebuild of other objects before its
        // end: none of it comes back.
        showDevices(fleet(100000, 0), cluster, state);
        QVERIFY2(afterCall()["pending"].toInt() > 0, qPrintable(json(afterCall())));
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        QCOMPARE(eval(pending).toInt(), 0);

        const QJsonArray devices = fleet(1, 0);
        showDevices(devices, cluster, state);
        QVERIFY2(afterCall()["pending"].toInt() > 0, qPrintable(json(afterCall())));
        QVERIFY(afterCall()["objects"].toInt() < count);
        bool ranBetween = false;
        QTimer::singleShot(0, this, [&] { ranBetween = eval(pending).toInt() > 0; });

        // Live states meanwhile: the first object (taken up already) and
        // the last ones (still waiting) move.
        QJsonArray moved;
        for (const int index : { 0, count - 2, count - 1 }) {
            QJsonObject d = devices.at(index).toObject();
            d["lon"] = d["lon"].toDouble() + 0.5;
            moved.append(d);
        }
        runner()->runScript(
            QStringLiteral("updateMarkers('%1');%2").arg(jsEscape(json(moved))).arg(state));
        QVERIFY2(afterCall()["pending"].toInt() > 0, qPrintable(json(afterCall())));

        QTRY_COMPARE(eval(pending).toInt(), 0);
        QVERIFY(ranBetween);
        QList<int> ids;
        for (int id = 1; id <= count; ++id)
            ids << id;
        QCOMPARE(m_page->layerObjects(), ids);
        QCOMPARE(eval(QStringLiteral("devMarkersState().inLayer")).toInt(), count);
        const QVariantMap shown = eval(QStringLiteral("devMarkersState(true).positions")).toMap();
        for (const QJsonValue& d : moved)
            QCOMPARE(shown.value(QString::number(d["id"].toInt())).toList().value(1).toDouble(),
                d["lon"].toDouble());
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
    }

    // Objects that move within their clusters leave the clusters in view as
    // they are drawn; an object that leaves its cluster changes its count.
    void clustersAreRedrawnOnlyWhenTheirCountChanges()
    {
        resetView();
        QJsonArray devices;
        // Ten groups of ten objects some 30 m apart, 0.05 degree between
        // the groups: ten clusters of ten at this zoom.
        for (int g = 0; g < 10; ++g)
            for (int i = 0; i < 10; ++i)
                devices.append(device(g * 10 + i + 1, 55.75, 37.40 + g * 0.05 + i * 0.0005,
                    QStringLiteral("Объект %1").arg(g * 10 + i)));
        showDevices(devices, 1);
        QCOMPARE(count(QStringLiteral(".marker-cluster")), 10);
        const QString markClusters
            = QStringLiteral("[].forEach.call(document.querySelectorAll('.marker-cluster span'),"
                             " function (s) { s.__drawn = true; }); void 0;");
        const QString redrawn
            = QStringLiteral("[].filter.call(document.querySelectorAll('.marker-cluster span'),"
                             " function (s) { return !s.__drawn; }).length");
        eval(markClusters);
        QJsonArray within;
        for (const QJsonValue& d : devices) {
            QJsonObject moved = d.toObject();
            moved["lon"] = moved["lon"].toDouble() + 0.0001;
            within.append(moved);
        }
        runner()->runScript(QStringLiteral("updateMarkers('%1');").arg(jsEscape(json(within))));
        QCOMPARE(m_page->layerObjects().size(), 100);
        QCOMPARE(eval(redrawn).toInt(), 0);

        // One object of the first group joins the second: two counts change.
        QJsonObject leaving = within.at(0).toObject();
        leaving["lon"] = 37.45;
        runner()->runScript(
            QStringLiteral("updateMarkers('%1');").arg(jsEscape(json(QJsonArray { leaving }))));
        QCOMPARE(eval(redrawn).toInt(), 2);
        QCOMPARE(
            eval(QStringLiteral("[].map.call(document.querySelectorAll('.marker-cluster span'),"
                                " function (s) { return s.textContent; }).sort().join()"))
                .toString(),
            QStringLiteral("10,10,10,10,10,10,10,10,11,9"));
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
    }

    // Objects inside a cluster have no markup on the page; they get their
    // labels once the user zooms in far enough to see them apart.
    void clusteredObjectsGetTheirLabelsWhenSeenApart()
    {
        resetView();
        QJsonArray devices { device(100, 55.75, 37.80, "Одиночка") };
        // About 25 m apart: one cluster at zoom 11, apart at zoom 18.
        for (int i = 0; i < 10; ++i)
            devices.append(
                device(i + 1, 55.75, 37.60 + i * 0.0004, QStringLiteral("Рядом %1").arg(i)));
        showDevices(devices, 1);
        QCOMPARE(labels(), QStringList { "Одиночка" });
        QCOMPARE(count(QStringLiteral(".marker-cluster")), 1);
        eval(QStringLiteral("trasvioMap.setView([55.75, 37.6018], 18, {animate: false})"));
        QTRY_COMPARE(count(QStringLiteral(".marker-cluster")), 0);
        QTRY_COMPARE(labels().size(), 10);
        QVERIFY(labels().contains(QStringLiteral("Рядом 9")));
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        resetView();
    }

    // Separate markers stay on their places when the map zooms.
    void separateMarkersFollowTheZoom()
    {
        resetView();
        showDevices({ device(5, 55.75, 37.70, "Пятый"), device(6, 55.70, 37.50, "Шестой") }, 0);
        const QString inPlace = QStringLiteral(
            "(function () { var ok = true; "
            "[].forEach.call(document.querySelectorAll('.dev-marker'),"
            " function (el) { var at = trasvioMap.latLngToLayerPoint("
            "   el.textContent.indexOf('Пятый') >= 0 ? [55.75, 37.70] : [55.70, 37.50]).round();"
            " ok = ok && el._leaflet_pos.x === at.x && el._leaflet_pos.y === at.y; }); return ok; "
            "})()");
        QVERIFY(eval(inPlace).toBool());
        // Zoomed in with both still in view.
        eval(QStringLiteral("trasvioMap.setView([55.725, 37.60], 12, {animate: false})"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 2);
        QVERIFY(eval(inPlace).toBool());
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        resetView();
    }

    // Where the separate marker of the object labelled `name` sits against
    // where its position is on the map now.
    bool markerInPlace(const QString& name, double lat, double lon)
    {
        return eval(
            QStringLiteral("(function () { var b = document.querySelectorAll('.dev-label b');"
                           " var at = trasvioMap.latLngToLayerPoint([%2, %3]).round();"
                           " for (var i = 0; i < b.length; i++) if (b[i].textContent === '%1') {"
                           "  var p = b[i].parentNode.parentNode._leaflet_pos;"
                           "  return p.x === at.x && p.y === at.y; } return false; })()")
                .arg(jsEscape(name))
                .arg(lat, 0, 'f', 6)
                .arg(lon, 0, 'f', 6))
            .toBool();
    }

    // Without clustering only the markers in the view and a margin of half
    // its size around it are in the page; the others come when the map is
    // moved to them, and go when it moves away again.
    void separateMarkersOnlyInAndNearTheView_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<bool>("drawnAtHome");
        QTest::addColumn<bool>("centreDrawnThere");
        // Home: 55.75, 37.60 at zoom 11; the view is some 0.44 degrees of
        // longitude wide and 0.18 of latitude high.
        QTest::newRow("in view") << 55.75 << 37.70 << true << true;
        QTest::newRow("in the margin east") << 55.75 << 37.95 << true << true;
        QTest::newRow("beyond the margin east") << 55.75 << 38.20 << false << false;
        QTest::newRow("beyond the margin north") << 56.10 << 37.60 << false << false;
        QTest::newRow("far away") << 59.94 << 30.31 << false << false;
    }
    void separateMarkersOnlyInAndNearTheView()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(bool, drawnAtHome);
        QFETCH(bool, centreDrawnThere);
        resetView();
        showDevices({ device(1, lat, lon, "Объект"), device(2, 55.75, 37.60, "Центр") }, 0);
        QCOMPARE(m_page->layerObjects(), (QList<int> { 1, 2 }));
        QCOMPARE(m_page->drawnObjects(), (drawnAtHome ? QList<int> { 1, 2 } : QList<int> { 2 }));
        QCOMPARE(count(QStringLiteral(".dev-marker")), drawnAtHome ? 2 : 1);

        // The map moved to the object: it is drawn there, in its place.
        eval(QStringLiteral("trasvioMap.setView([%1, %2], 11, {animate: false})")
                 .arg(lat, 0, 'f', 6)
                 .arg(lon, 0, 'f', 6));
        QCOMPARE(
            m_page->drawnObjects(), (centreDrawnThere ? QList<int> { 1, 2 } : QList<int> { 1 }));
        QCOMPARE(count(QStringLiteral(".dev-marker")), centreDrawnThere ? 2 : 1);
        QVERIFY(markerInPlace(QStringLiteral("Объект"), lat, lon));
        QCOMPARE(m_page->layerObjects(), (QList<int> { 1, 2 }));

        // Panned back home: as at first.
        eval(QStringLiteral("trasvioMap.panTo([55.75, 37.6], {animate: false})"));
        QCOMPARE(m_page->drawnObjects(), (drawnAtHome ? QList<int> { 1, 2 } : QList<int> { 2 }));
        QVERIFY(markerInPlace(QStringLiteral("Центр"), 55.75, 37.60));
        // Hidden and shown again: still only those near the view.
        runner()->runScript(QStringLiteral("setLayersVisible(false);"));
        QCOMPARE(count(QStringLiteral(".dev-marker")), 0);
        runner()->runScript(QStringLiteral("setLayersVisible(true);"));
        QCOMPARE(m_page->drawnObjects(), (drawnAtHome ? QList<int> { 1, 2 } : QList<int> { 2 }));
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        QCOMPARE(m_page->layerObjects(), QList<int> {});
    }

    // Dragged on and on, a short way at a time, east and back: whatever is
    // in the view is drawn after every drag, and what lies far away is not.
    void draggingKeepsTheViewDrawn()
    {
        resetView();
        QJsonArray grid;
        QHash<int, QPointF> at;
        for (int i = 0; i <= 40; ++i) {
            for (int j = 0; j <= 12; ++j) {
                const int id = 1000 + i * 100 + j;
                const double lat = 55.45 + j * 0.05;
                const double lon = 36.80 + i * 0.05;
                at.insert(id, QPointF(lon, lat));
                grid.append(device(id, lat, lon, QString::number(id)));
            }
        }
        showDevices(grid, 0);
        QTRY_COMPARE(m_page->layerObjects().size(), grid.size());
        for (int step = 0; step < 16; ++step) {
            // As the map's dragging moves it: the pane shifted, then released.
            const int dx = step < 8 ? 150 : -150;
            eval(QStringLiteral("trasvioMap._rawPanBy(L.point(%1, %2)); trasvioMap.fire('move');"
                                "trasvioMap.fire('moveend'); void 0;")
                     .arg(dx)
                     .arg(step % 2 ? 40 : -40));
            const QVariantList b
                = eval(QStringLiteral(
                           "(function () { var b = trasvioMap.getBounds();"
                           " return [b.getWest(), b.getSouth(), b.getEast(), b.getNorth()]; })()"))
                      .toList();
            const QRectF view(QPointF(b.at(0).toDouble(), b.at(1).toDouble()),
                QPointF(b.at(2).toDouble(), b.at(3).toDouble()));
            const QList<int> drawn = m_page->drawnObjects();
            const QSet<int> drawnSet(drawn.cbegin(), drawn.cend());
            int inView = 0;
            for (auto it = at.cbegin(); it != at.cend(); ++it) {
                if (view.contains(it.value())) {
                    ++inView;
                    QVERIFY2(drawnSet.contains(it.key()), qPrintable(QString::number(it.key())));
                }
            }
            QVERIFY(inView > 0);
            // Nothing drawn lies more than a screen away from the view.
            const QRectF near
                = view.adjusted(-view.width(), -view.height(), view.width(), view.height());
            for (int id : drawn)
                QVERIFY2(near.contains(at.value(id)), qPrintable(QString::number(id)));
            QCOMPARE(count(QStringLiteral(".dev-marker")), drawn.size());
        }
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        resetView();
    }

    // A live update takes a marker out of the page when it leaves the view
    // and its margin, and puts it in when it comes near, sliding or not.
    void liveUpdatesMoveMarkersIntoAndOutOfView_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<double>("fromLon");
        QTest::addColumn<double>("toLon");
        QTest::addColumn<bool>("animation");
        QTest::addColumn<bool>("drawnBefore");
        QTest::addColumn<bool>("drawnAfter");
        // At zoom 15 the view is some 0.014 degrees of longitude wide.
        QTest::newRow("out, jumping far") << 11 << 37.60 << 38.30 << true << true << false;
        QTest::newRow("out, sliding") << 15 << 37.60 << 37.66 << true << true << false;
        QTest::newRow("out, no animation") << 15 << 37.60 << 37.66 << false << true << false;
        QTest::newRow("in from far") << 11 << 38.30 << 37.65 << true << false << true;
        QTest::newRow("in from near") << 15 << 37.66 << 37.601 << true << false << true;
        QTest::newRow("within the view, sliding") << 15 << 37.600 << 37.603 << true << true << true;
        QTest::newRow("far to far") << 11 << 38.30 << 38.40 << true << false << false;
    }
    void liveUpdatesMoveMarkersIntoAndOutOfView()
    {
        QFETCH(int, zoom);
        QFETCH(double, fromLon);
        QFETCH(double, toLon);
        QFETCH(bool, animation);
        QFETCH(bool, drawnBefore);
        QFETCH(bool, drawnAfter);
        eval(QStringLiteral("trasvioMap.setView([55.75, 37.6], %1, {animate: false})").arg(zoom));
        runner()->runScript(QStringLiteral("setAnimation(%1);").arg(animation ? "true" : "false"));
        showDevices({ device(3, 55.75, fromLon, "Едет") }, 0);
        QCOMPARE(m_page->drawnObjects(), (drawnBefore ? QList<int> { 3 } : QList<int> {}));

        runner()->runScript(
            QStringLiteral("updateMarkers('%1');")
                .arg(jsEscape(json(QJsonArray { device(3, 55.75, toLon, "Едет") }))));
        QTRY_COMPARE(m_page->drawnObjects(), drawnAfter ? QList<int> { 3 } : QList<int> {});
        QCOMPARE(count(QStringLiteral(".dev-marker")), drawnAfter ? 1 : 0);
        if (drawnAfter)
            QTRY_VERIFY(markerInPlace(QStringLiteral("Едет"), 55.75, toLon));
        QCOMPARE(m_page->layerObjects(), QList<int> { 3 });
        // Once the slide is over the marker stays as it is: past its time.
        QTest::qWait(600);
        QCOMPARE(m_page->drawnObjects(), (drawnAfter ? QList<int> { 3 } : QList<int> {}));

        runner()->runScript(QStringLiteral("clearDevMarkers(); setAnimation(true);"));
        resetView();
    }

    // An object's pop-up is made on its first click; a second click closes
    // it as it always did, and the program hears of every click.
    void clickedObjectOpensItsPopup()
    {
        resetView();
        QJsonObject d = device(7, 55.75, 37.60, "Газель");
        d["tm_event"] = "2026-03-08T20:00:00Z";
        showDevices({ d }, 0);
        QSignalSpy clicked(runner()->bridge(), &WebBridge::firedWbDevMarkerClicked);
        const QString click
            = QStringLiteral("var ev = document.createEvent('MouseEvents');"
                             "ev.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, "
                             "false, false, false, 0, null);"
                             "document.querySelector('.dev-marker').dispatchEvent(ev);");
        eval(click);
        QCOMPARE(count(QStringLiteral(".leaflet-popup")), 1);
        const QString popup
            = eval(QStringLiteral("document.querySelector('.leaflet-popup-content').textContent"))
                  .toString();
        QVERIFY(popup.contains(QStringLiteral("Газель")));
        QVERIFY(popup.contains(QStringLiteral("Стоит")));
        eval(click);
        QCOMPARE(count(QStringLiteral(".leaflet-popup")), 0);
        eval(click);
        QCOMPARE(count(QStringLiteral(".leaflet-popup")), 1);
        QCOMPARE(clicked.size(), 3);
        QCOMPARE(clicked.first().at(0).toInt(), 7);
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
        eval(QStringLiteral("trasvioMap.closePopup()"));
    }

    void trackWithMarkers()
    {
        const QJsonObject track {
            { "track",
                QJsonObject { { "type", "Feature" },
                    { "geometry",
                        QJsonObject { { "type", "LineString" },
                            { "coordinates",
                                QJsonArray {
                                    QJsonArray { 37.5, 55.7 }, QJsonArray { 37.6, 55.75 } } } } },
                    { "properties",
                        QJsonObject { { "style",
                            QJsonObject { { "color", "#FF0000" }, { "opacity", 0.8 },
                                { "weight", 3 } } } } } } },
            { "events",
                QJsonArray {
                    QJsonObject { { "type", "event" }, { "lon", 37.5 }, { "lat", 55.7 },
                        { "icon", "start_flag.png" }, { "textC", "<b>10:00</b> Начало маршрута" } },
                    QJsonObject { { "type", "event" }, { "lon", 37.6 }, { "lat", 55.75 },
                        { "icon", "parking.png" },
                        { "textC", "<b>10:30 - 11:00</b> Стоянка 30мин" } } } }
        };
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
        QJsonObject circle { { "id", 8 }, { "name", "Круг \"склад\"" }, { "radius", 250.0 },
            { "geozone",
                QJsonObject {
                    { "type", "Point" }, { "coordinates", QJsonArray { 37.61, 55.74 } } } } };
        QJsonObject twoPoints = polygonZone(9, "мало точек");
        twoPoints["geozone"] = QJsonObject { { "type", "Polygon" },
            { "coordinates",
                QJsonArray {
                    QJsonArray { QJsonArray { 37.6, 55.7 }, QJsonArray { 37.7, 55.7 } } } } };
        QJsonObject zeroRadius = circle;
        zeroRadius["id"] = 10;
        zeroRadius["radius"] = 0.0;
        QJsonObject notGeo = polygonZone(11, "не GeoJSON");
        notGeo["geozone"] = QJsonObject { { "type", "Blob" } };
        QString script;
        for (const QJsonObject& z :
            { polygonZone(7, "Офис d'Or"), circle, twoPoints, zeroRadius, notGeo })
            script += QStringLiteral("drawGeoZone('%1');").arg(jsEscape(json(z)));
        runner()->runScript(script);
        QCOMPARE(count(QStringLiteral("path.leaflet-interactive")) - before, 2);
        QCOMPARE(count(QStringLiteral(".gz-label")), 2);
        // Drawing an id again replaces it.
        runner()->runScript(
            QStringLiteral("drawGeoZone('%1');").arg(jsEscape(json(polygonZone(7, "Офис")))));
        QCOMPARE(count(QStringLiteral("path.leaflet-interactive")) - before, 2);

        QSignalSpy returns(runner()->bridge(), &WebBridge::firedGeoLayerReturn);
        eval(QStringLiteral(
            "var ev = document.createEvent('MouseEvents');"
            "ev.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, "
            "false, 0, null);"
            "document.querySelectorAll('path.leaflet-interactive')[0].dispatchEvent(ev);"));
        QCOMPARE(returns.size(), 1);
        QCOMPARE(returns.first().at(0).toString(), QStringLiteral("clicked"));
        QVERIFY(QStringList({ "7", "8" }).contains(returns.first().at(1).toString()));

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

    // Where two things of the page overlap, which is painted on top: each
    // belongs to one pane of the map, and the panes are stacked by their
    // z-index. Text "above", "below", or why neither.
    QString stacking(const QString& upper, const QString& lower)
    {
        return eval(QStringLiteral(
                        "(function () {"
                        " var mapPane = trasvioMap.getPane('mapPane');"
                        " function pane(el) {"
                        "  while (el && el.parentNode !== mapPane) el = el.parentNode;"
                        "  return el; }"
                        " var a = document.querySelector('%1'), b = document.querySelector('%2');"
                        " if (!a || !b) return 'missing';"
                        " var ra = a.getBoundingClientRect(), rb = b.getBoundingClientRect();"
                        " if (ra.right <= rb.left || rb.right <= ra.left || ra.bottom <= rb.top"
                        "     || rb.bottom <= ra.top) return 'apart';"
                        " var pa = pane(a), pb = pane(b);"
                        " if (!pa) return 'outside the map: ' + a.className;"
                        " if (!pb) return 'outside the map: ' + b.className;"
                        " var za = +window.getComputedStyle(pa).zIndex,"
                        "     zb = +window.getComputedStyle(pb).zIndex;"
                        " return za > zb ? 'above' : 'below'; })()")
                        .arg(upper, lower))
            .toString();
    }
    // Puts object 1 (alone) at the point `x`, `y` of the view; its label
    // starts 14 px right of it and 14 px up.
    void objectLabelAt(double x, double y, const QString& name)
    {
        const QVariantMap at = eval(QStringLiteral("(function () {"
                                                   " var ll = trasvioMap.containerPointToLatLng("
                                                   "[%1, %2]); return { lat: ll.lat, lng: ll.lng };"
                                                   " })()")
                                        .arg(x)
                                        .arg(y))
                                   .toMap();
        showDevices(
            QJsonArray { device(1, at.value("lat").toDouble(), at.value("lng").toDouble(), name) },
            0);
    }

    // An object's label over a geozone's name is read whole: the name goes
    // under it.
    void objectLabelsOverGeozoneNames()
    {
        resetView();
        runner()->runScript(QStringLiteral("clearGeoZonesLayer();"));
        eval(QStringLiteral("trasvioMap.setZoom(15, {animate: false})"));
        runner()->runScript(QStringLiteral("drawGeoZone('%1');")
                                .arg(jsEscape(json(polygonZone(21, "Склад «Северный»")))));
        QCOMPARE(count(QStringLiteral(".gz-label")), 1);
        const QVariantMap name
            = eval(QStringLiteral("(function () { var r = document.querySelector('.gz-label')"
                                  ".getBoundingClientRect(); return { x: r.left, y: r.top }; })()"))
                  .toMap();
        // The label starts right of its marker: the marker goes left of the name.
        objectLabelAt(name.value("x").toDouble() - 20, name.value("y").toDouble() + 4,
            QStringLiteral("Газель 104 — длинное имя"));
        QCOMPARE(stacking(QStringLiteral(".dev-label"), QStringLiteral(".gz-label")),
            QStringLiteral("above"));
        runner()->runScript(QStringLiteral("clearDevMarkers();clearGeoZonesLayer();"));
    }

    // The notice that the grid stands in for the tiles keeps to the view's
    // bottom-right corner, under any label there.
    void gridNoticeUnderTheLabels()
    {
        resetView();
        // What the page hears when its tiles cannot be had.
        eval(QStringLiteral("trasvioMap.eachLayer(function (l) {"
                            " if (l instanceof L.TileLayer) { l.fire('tileerror', {});"
                            " l.fire('tileerror', {}); } })"));
        const auto notice = [this] {
            return eval(
                QStringLiteral("(function () { var n = document.getElementById('tileNotice');"
                               " var r = n.getBoundingClientRect(), s = trasvioMap.getSize();"
                               " return { shown: n.offsetWidth > 0, right: s.x - r.right,"
                               " bottom: s.y - r.bottom, x: r.left, y: r.top }; })()"))
                .toMap();
        };
        QVariantMap shown = notice();
        QVERIFY(shown.value("shown").toBool());
        QCOMPARE(shown.value("right").toInt(), 10);
        QCOMPARE(shown.value("bottom").toInt(), 24);

        objectLabelAt(shown.value("x").toDouble() + 10, shown.value("y").toDouble() + 6,
            QStringLiteral("КамАЗ 112"));
        QCOMPARE(stacking(QStringLiteral(".dev-label"), QStringLiteral("#tileNotice")),
            QStringLiteral("above"));
        // It stays in the corner while the map moves.
        eval(QStringLiteral("trasvioMap.panBy([120, -80], {animate: false})"));
        shown = notice();
        QCOMPARE(shown.value("right").toInt(), 10);
        QCOMPARE(shown.value("bottom").toInt(), 24);
        eval(QStringLiteral("trasvioMap.setZoom(13, {animate: false})"));
        shown = notice();
        QCOMPARE(shown.value("right").toInt(), 10);
        QCOMPARE(shown.value("bottom").toInt(), 24);

        // Tiles that come take it away.
        eval(QStringLiteral("trasvioMap.eachLayer(function (l) {"
                            " if (l instanceof L.TileLayer) l.fire('tileload', {}); })"));
        QVERIFY(!notice().value("shown").toBool());
        runner()->runScript(QStringLiteral("clearDevMarkers();"));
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
        const QJsonObject geo
            = QJsonDocument::fromJson(saved.first().at(2).toString().toUtf8()).object();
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
        const QJsonObject geo
            = QJsonDocument::fromJson(saved.first().at(2).toString().toUtf8()).object();
        QCOMPARE(geo.value("type").toString(), QStringLiteral("Point"));
        QCOMPARE(geo.value("coordinates").toArray(), (QJsonArray { 37.6, 55.75 }));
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
        runner()->runScript(
            QStringLiteral("drawGeoZone('%1');").arg(jsEscape(json(polygonZone(21, "Парк")))));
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
        const QJsonObject notice { { "id", 5 }, { "title", "Въезд в геозону" },
            { "message", "Газель: склад" }, { "time", 1700000000 },
            { "senderData", "{\"name\":\"Газель\",\"lon\":\"37.61\",\"lat\":\"55.75\"}" } };
        runner()->runScript(QStringLiteral("openNoticePopup(%1);").arg(json(notice)));
        QCOMPARE(count(QStringLiteral(".notice-popup")), 1);
        QString address;
        runner()->queueScript(JSGeocoder::resolveScript(37.61, 55.75), true, true,
            [&](const QVariant& r) { address = cleanPageAddress(r.toString()); });
        QTRY_VERIFY_WITH_TIMEOUT(!address.isEmpty(), 5000);
        QCOMPARE(address, QStringLiteral("Московская область, Химки, Ленинградское шоссе, 16"));
        runner()->runScript(
            QStringLiteral("appendAddressToNoticePopup('%1');").arg(jsEscape(address)));
        QCOMPARE(
            eval(QStringLiteral("document.getElementById('noticeAddress').textContent")).toString(),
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
