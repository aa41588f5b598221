// The map's objects and track layers against our own page over HTTP: what
// each selection, change and notice sends, and what the page then shows.
#include "device.pb.h"
#include "events.pb.h"
#include "events/eventslist.h"
#include "mappagefixture.h"
#include "map/tracklayer.h"
#include "map/webmap.h"
#include "objects/deviceslist.h"
#include "objects/deviceslistdbmanager.h"
#include "qmltreemodel.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "window/trackfeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int AllObjects = -1234567890;

QmlTreeModelItem* object(int id, const QString& name, double lon, double lat, int speed = 0,
    bool favourite = false, bool offline = false)
{
    auto* item = new QmlTreeModelItem(id, name);
    item->setJsonValue(QStringLiteral("name"), name);
    item->setJsonValue(QStringLiteral("lon"), lon);
    item->setJsonValue(QStringLiteral("lat"), lat);
    item->setJsonValue(QStringLiteral("speed"), speed);
    item->setJsonValue(QStringLiteral("curs"), 90);
    item->setJsonValue(QStringLiteral("id_icon"), 3);
    item->setJsonValue(QStringLiteral("tm_event"), 1462357230);
    item->setJsonValue(QStringLiteral("f_favorite"), favourite ? 1 : 0);
    item->setJsonValue(QStringLiteral("f_offline"), offline ? 1 : 0);
    item->setJsonValue(QStringLiteral("f_alarm"), 0);
    return item;
}

// The objects list itself, read from a cache holding `names` (object ids
// 1, 2, ...) in one group, all near Moscow's centre and reporting now; the
// last object is a favourite.
struct CachedFleet
{
    TemporaryCache cache;
    DevicesList list;
    qint64 update = 100;

    explicit CachedFleet(const QStringList& names)
    {
        cache.exec(QStringLiteral("insert into dev_types values (1,'Teltonika FMB')"));
        cache.exec(QStringLiteral(
            "insert into dev_groups (id_dev_group, name, id_update) values (10,'Гараж %1',1)"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        cache.database()->transaction();
        for (int i = 0; i < names.size(); ++i) {
            const int id = i + 1;
            cache.exec(
                QStringLiteral(
                    "insert into device (id_dev, name, id_dev_group, id_dev_type, sim1, "
                    "f_favorite, id_update_base, id_update_info) values (?,?,10,1,'',?,1,1)"),
                { id, names.at(i), id == names.size() ? 1 : 0 });
            move(id, 37.60 + id * 0.01, 0, now);
        }
        cache.database()->commit();
        list.setDatabase(cache.database());
        list.init();
        list.reload();
        list.updateDevStates();
    }
    // A live state of one object, as the cache writers store it; the list
    // reads it as it does after a push.
    void move(int id, double lon, int speed, qint64 time = QDateTime::currentSecsSinceEpoch())
    {
        cache.exec(
            QStringLiteral("update device set tm_event=?, lon=?, lat=55.75, speed=?, curs=90, "
                           "is_moving=?, id_update=? where id_dev=?"),
            { time, lon, speed, speed != 0 ? "true" : "false", ++update, id });
    }
    QmlTreeModelItem* item(int tag) { return list.treeModel()->itemByTag(tag); }
    // "Объект 1" to "Объект `count`".
    static QStringList numbered(int count)
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QStringLiteral("Объект %1").arg(i);
        return names;
    }
    void select(int tag) { list.treeModel()->setCurrentItem(item(tag), true); }
};

QString compact(const QJsonValue& v)
{
    return QString::fromUtf8(v.isArray()
            ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
            : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// A live state as the server pushes it: position, time and speed, and the
// digital inputs (bit 4 is the alarm).
PBDevState pushedState(int id, qint64 idUpdate, qint64 time, double lon, int inputs)
{
    PBDevState s;
    s.set_iddev(id);
    PBDevStateGPS* gps = s.mutable_gps();
    gps->set_time(static_cast<uint>(time));
    gps->set_lon(lon);
    gps->set_lat(55.75);
    gps->set_speed(42.0f);
    gps->set_curs(90);
    gps->set_sat(9);
    gps->set_ismoving(true);
    gps->set_idupdate(idUpdate);
    PBDevStateMisc* misc = s.mutable_misc();
    misc->set_time(static_cast<uint>(time));
    misc->set_idupdate(idUpdate);
    PBDevStateIO* io = s.mutable_io();
    io->set_dinputs(inputs);
    io->set_idupdate(idUpdate);
    return s;
}

// Three points 100 s apart going east from 37°, 55°; with trips numbered when asked.
// Keeps every thread of the global pool busy until released, so that a job
// started meanwhile waits for one.
class PoolGate
{
public:
    PoolGate()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~PoolGate()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
    }
    void release()
    {
        m_gate.release(m_threads);
        m_threads = 0;
    }

private:
    QSemaphore m_gate;
    int m_threads;
};

PBEvents* eastwardTrack(bool numberedTrips = false)
{
    auto* events = new PBEvents;
    events->set_timestart(1773000000);
    events->set_timeend(1773003000);
    for (int i = 0; i < 3; ++i) {
        PBGPSPoint* p = events->mutable_gpstrack()->add_points();
        p->set_time(1773000000 + i * 100);
        p->set_lon(37.0 + i);
        p->set_lat(55.0);
        if (numberedTrips)
            p->set_trip(i);
    }
    return events;
}

} // namespace

class TestWebMap : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapPageFixture> m_page;
    WebScriptsManager* runner() { return m_page->runner(); }
    QVariant eval(const QString& s) { return m_page->eval(s); }

    // Every page call the layers make, in order, with its arguments.
    QJsonArray calls()
    {
        return QJsonDocument::fromJson(
            eval(QStringLiteral("JSON.stringify(__calls)")).toString().toUtf8())
            .array();
    }
    QStringList callNames()
    {
        QStringList names;
        for (const QJsonValue& c : calls())
            names << c.toObject().value("f").toString();
        return names;
    }
    QJsonArray argsOf(const QString& name, int nth = 0)
    {
        for (const QJsonValue& c : calls())
            if (c.toObject().value("f").toString() == name && nth-- == 0)
                return c.toObject().value("a").toArray();
        return QJsonArray();
    }
    void resetCalls() { eval(QStringLiteral("__calls = [];")); }

    // The objects tree as the objects list shapes it: "Все объекты", a group
    // with three objects, and a favourite elsewhere.
    struct Fleet
    {
        QmlTreeModel model;
        QmlTreeModelItem* all = nullptr;
        QmlTreeModelItem* group = nullptr;
        QmlTreeModelItem* a = nullptr;
        QmlTreeModelItem* b = nullptr;
        QmlTreeModelItem* hidden = nullptr;
        QmlTreeModelItem* other = nullptr;
        QmlTreeModelItem* fav = nullptr;
        Fleet()
        {
            all = new QmlTreeModelItem(AllObjects, QStringLiteral("Все объекты"));
            model.appendItem(all);
            group = new QmlTreeModelItem(-5, QStringLiteral("Грузовые"));
            model.appendItem(group, all);
            a = object(11, QStringLiteral("Д'Артаньян"), 37.61, 55.75, 45);
            model.appendItem(a, group);
            b = object(12, QStringLiteral("Газель \"2\" \\ A"), 37.62, 55.76, 0, false, true);
            model.appendItem(b, group);
            hidden = object(13, QStringLiteral("Скрытый"), 37.63, 55.77);
            model.appendItem(hidden, group);
            hidden->filteredOut = true;
            auto* second = new QmlTreeModelItem(-6, QStringLiteral("Легковые"));
            model.appendItem(second, all);
            other = object(21, QStringLiteral("Другой"), 37.50, 55.70);
            model.appendItem(other, second);
            fav = object(22, QStringLiteral("Избранный"), 37.40, 55.60, 0, true);
            model.appendItem(fav, second);
        }
    };

private slots:
    void initTestCase()
    {
        m_page = std::make_unique<MapPageFixture>();
        m_page->serveReverseGeocoder();
        m_page->http().setDelay(QStringLiteral("/reverse/"), 300);
        QVERIFY(m_page->waitReady());
        eval(QStringLiteral(
            "window.__calls = []; var depth = 0;"
            "['clearDevMarkers','setMapView','addDeviceLabels','updateMarkers','centerMapView',"
            " 'drawTrack','clearTrack','openNoticePopup','appendAddressToNoticePopup','"
            "resolveGeoCode']"
            ".forEach(function (n) { var f = window[n]; window[n] = function () {"
            " if (depth === 0) __calls.push({f: n, a: Array.prototype.slice.call(arguments)});"
            " depth++; try { return f.apply(this, arguments); } finally { depth--; } }; });"
            "setAnimation(false);"));
    }
    void cleanupTestCase() { m_page.reset(); }

    void markerFormat()
    {
        Fleet f;
        const QJsonObject moving = WebMap::deviceMarker(*f.a);
        QCOMPARE(moving.value("id").toInt(), 11);
        QCOMPARE(moving.value("type").toString(), QStringLiteral("device"));
        QCOMPARE(moving.value("tm_event").toString(), QStringLiteral("2016-05-04T10:20:30Z"));
        QCOMPARE(moving.value("curs").toInt(), 90);
        QCOMPARE(moving.value("textB").toString(), QStringLiteral("45км/ч"));
        QCOMPARE(moving.value("lon").toDouble(), double(37.61f));
        QVERIFY(!moving.contains("fillStyle"));
        const QJsonObject offline = WebMap::deviceMarker(*f.b);
        QCOMPARE(offline.value("textA").toString(), QStringLiteral("Газель -2- - A"));
        QCOMPARE(offline.value("textB").toString(), QStringLiteral("Нет связи"));
        QCOMPARE(offline.value("fillStyle").toString(), QStringLiteral("rgba(70, 70, 70, 0.70)"));
        QVERIFY(!offline.contains("curs"));
        QCOMPARE(WebMap::deviceMarker(*f.fav).value("textB").toString(), QStringLiteral("Стоит"));
        QCOMPARE(WebMap::deviceMarker(*f.fav).value("f_favorite").toBool(), true);
    }

    void selections_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<bool>("cluster");
        QTest::newRow("nothing") << QString() << QList<int> {} << false << true;
        QTest::newRow("object") << "a" << QList<int> { 22, 11 } << true << true;
        QTest::newRow("favourite object shown once") << "fav" << QList<int> { 22 } << true << true;
        QTest::newRow("group leaves the filtered out")
            << "group" << QList<int> { 22, 11, 12 } << false << true;
        QTest::newRow("all objects") << "all" << QList<int> { 22, 11, 12, 21 } << false << true;
        QTest::newRow("no clustering") << "a" << QList<int> { 22, 11 } << true << false;
    }
    void selections()
    {
        QFETCH(QString, select);
        QFETCH(QList<int>, ids);
        QFETCH(bool, centred);
        QFETCH(bool, cluster);
        Fleet f;
        WebMap map(runner());
        map.setObjectsModel(&f.model);
        map.enableGroupsCluster(cluster);
        QmlTreeModelItem* chosen = select == "a" ? f.a
            : select == "fav"                    ? f.fav
            : select == "group"                  ? f.group
            : select == "all"                    ? f.all
                                                 : nullptr;
        if (chosen)
            f.model.setCurrentItem(chosen, true);
        eval(QStringLiteral("clearDevMarkers(); __calls = [];"));
        map.reloadDeviceLabelsEx();

        QStringList expected { QStringLiteral("clearDevMarkers") };
        if (centred)
            expected << QStringLiteral("setMapView");
        if (!ids.isEmpty())
            expected << QStringLiteral("addDeviceLabels");
        QCOMPARE(callNames(), expected);
        if (centred) {
            const QJsonObject centre
                = QJsonDocument::fromJson(argsOf("setMapView").at(0).toString().toUtf8()).object();
            QCOMPARE(centre.value("lat").toDouble(), double(chosen->jsonValue("lat").toFloat()));
            QCOMPARE(centre.value("lon").toDouble(), double(chosen->jsonValue("lon").toFloat()));
        }
        QList<int> sent;
        for (const QJsonValue& m : map.markers())
            sent << m.toObject().value("id").toInt();
        QCOMPARE(sent, ids);
        if (ids.isEmpty())
            return;
        const QJsonArray args = argsOf("addDeviceLabels");
        QCOMPARE(args.at(0).toString(), compact(map.markers()));
        QCOMPARE(args.at(1).toInt(), cluster ? 1 : 0);
        if (!cluster) {
            // All on the page's layer; the selected object, in the middle of
            // the view, drawn, apostrophe and all (the favourite is far out
            // of view and has no markup).
            QList<int> all = ids;
            std::sort(all.begin(), all.end());
            QCOMPARE(m_page->layerObjects(), all);
            QCOMPARE(m_page->drawnObjects(), QList<int> { chosen->tag().toInt() });
            QCOMPARE(m_page->count(".dev-marker"), 1);
            QVERIFY(
                eval("document.body.innerHTML").toString().contains(QStringLiteral("Д'Артаньян")));
        }
    }

    void changesUpdateOrRebuild()
    {
        Fleet f;
        WebMap map(runner());
        map.setObjectsModel(&f.model);
        map.enableGroupsCluster(false);
        f.model.setCurrentItem(f.a, true);
        QTRY_COMPARE(map.markers().size(), 2);
        QTRY_COMPARE(m_page->layerObjects(), (QList<int> { 11, 22 }));
        // Centred on the selected object: the favourite is far out of view.
        QCOMPARE(m_page->drawnObjects(), QList<int> { 11 });
        const QString before
            = eval("JSON.stringify(document.querySelector('.dev-moving')._leaflet_pos)").toString();
        resetCalls();

        // A live position moves the one marker, no rebuild.
        f.a->setJsonValue("lon", 37.62);
        f.a->setJsonValue("speed", 60);
        f.a->notifyChanged();
        QTRY_COMPARE(callNames(), QStringList { "updateMarkers" });
        const QJsonArray moved
            = QJsonDocument::fromJson(argsOf("updateMarkers").at(0).toString().toUtf8()).array();
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.at(0).toObject().value("lon").toDouble(), double(37.62f));
        QCOMPARE(moved.at(0).toObject().value("textB").toString(), QStringLiteral("60км/ч"));
        QVERIFY(
            eval("JSON.stringify(document.querySelector('.dev-moving')._leaflet_pos)").toString()
            != before);

        // An object not shown changes: nothing.
        resetCalls();
        f.other->notifyChanged();
        QCOMPARE(callNames(), QStringList {});

        // A new favourite, then the favourite mark removed: rebuilds.
        f.other->setJsonValue("f_favorite", 1);
        f.other->notifyChanged();
        QTRY_COMPARE(map.markers().size(), 3);
        f.fav->setJsonValue("f_favorite", 0);
        f.fav->notifyChanged();
        QTRY_COMPARE(map.markers().size(), 2);
        QCOMPARE(m_page->layerObjects(), (QList<int> { 11, 21 }));
        QCOMPARE(m_page->drawnObjects(), QList<int> { 11 });
        QCOMPARE(m_page->count(".dev-marker"), 1);
    }

    // The whole fleet without clustering, seen from close to object 11: only
    // its marker is in the page, after the first rebuild as after one that
    // takes up the markers already there; zoomed out, all are.
    void rebuildZoomedInDrawsOnlyTheView()
    {
        Fleet f;
        WebMap map(runner());
        map.setObjectsModel(&f.model);
        map.enableGroupsCluster(false);
        f.model.setCurrentItem(f.all, true);
        eval(QStringLiteral("clearDevMarkers(); setLayersVisible(true);"
                            "trasvioMap.setView([55.75, 37.61], 16, {animate: false});"));
        for (int run = 0; run < 2; ++run) {
            map.reloadDeviceLabelsEx();
            QCOMPARE(m_page->layerObjects(), (QList<int> { 11, 12, 21, 22 }));
            QCOMPARE(m_page->drawnObjects(), QList<int> { 11 });
            QCOMPARE(m_page->count(".dev-marker"), 1);
        }
        eval(QStringLiteral("trasvioMap.setView([55.68, 37.51], 10, {animate: false});"));
        QCOMPARE(m_page->drawnObjects(), (QList<int> { 11, 12, 21, 22 }));
        QCOMPARE(m_page->count(".dev-marker"), 4);
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // Centring the map on an object out of view, by selecting it or on a
    // point of its track, brings its marker into the page.
    void centringShowsTheObject_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("animation");
        QTest::newRow("selected") << true << false;
        QTest::newRow("selected, animated") << true << true;
        QTest::newRow("centred") << false << false;
        QTest::newRow("centred, animated") << false << true;
    }
    void centringShowsTheObject()
    {
        QFETCH(bool, select);
        QFETCH(bool, animation);
        Fleet f;
        // The object to centre on is a favourite, shown when another is selected.
        f.other->setJsonValue("f_favorite", 1);
        WebMap map(runner());
        map.setObjectsModel(&f.model);
        map.enableGroupsCluster(false);
        map.setAnimation(animation);
        f.model.setCurrentItem(f.a, true);
        QTRY_COMPARE(m_page->layerObjects(), (QList<int> { 11, 21, 22 }));
        eval(QStringLiteral("trasvioMap.setView([55.75, 37.61], 16, {animate: false});"));
        QCOMPARE(m_page->drawnObjects(), QList<int> { 11 });

        if (select)
            f.model.setCurrentItem(f.other, true);
        else
            map.centerMap(37.50f, 55.70f, false);
        QTRY_VERIFY(m_page->drawnObjects().contains(21));
        QTRY_VERIFY(eval(QStringLiteral("trasvioMap.getCenter().distanceTo([55.70, 37.50]) < 10"))
                        .toBool());
        QVERIFY(eval("document.body.innerHTML").toString().contains(QStringLiteral("Другой")));
        QCOMPARE(m_page->drawnObjects(), QList<int> { 21 });
        QCOMPARE(m_page->count(".dev-marker"), 1);
        map.setAnimation(false);
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // Grouping switched off and on again: the page accounts for every
    // object shown in either mode.
    void clusteringSwitchKeepsEveryObject()
    {
        Fleet f;
        WebMap map(runner());
        map.setObjectsModel(&f.model);
        f.model.setCurrentItem(f.all, true);
        eval(QStringLiteral("trasvioMap.setView([55.75, 37.61], 16, {animate: false});"));
        const QList<int> all { 11, 12, 21, 22 };
        QTRY_COMPARE(m_page->layerObjects(), all);
        for (bool cluster : { false, true, false, true }) {
            map.enableGroupsCluster(cluster);
            QTRY_COMPARE(eval(QStringLiteral("devMarkersState().clustered")).toBool(), cluster);
            QCOMPARE(m_page->layerObjects(), all);
            // Zoomed in on 11, whose neighbours are far enough to be apart.
            QCOMPARE(m_page->drawnObjects(), QList<int> { 11 });
            QCOMPARE(m_page->count(".dev-marker"), 1);
        }
        eval(QStringLiteral("trasvioMap.setView([55.68, 37.51], 10, {animate: false});"));
        map.enableGroupsCluster(false);
        QTRY_COMPARE(m_page->drawnObjects(), all);
        QCOMPARE(m_page->layerObjects(), all);
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // Object names are the users' own texts: place markers, quotes and
    // apostrophes in them reach the page's labels as they are, through the
    // full rebuild and through a live update, from the real objects list.
    void namesReachThePageIntact()
    {
        const QStringList names { QStringLiteral("Гараж %1"), QStringLiteral("%2 Форд"),
            QStringLiteral("Цена %L1 и 100%"), QStringLiteral("Д'Артаньян \"Газ\" \\ %1%2") };
        // Quotes and backslashes are sent as "-" (the label list travels in
        // a quoted literal), everything else as it is.
        QStringList shown { QStringLiteral("Гараж %1"), QStringLiteral("%2 Форд"),
            QStringLiteral("Цена %L1 и 100%"), QStringLiteral("Д'Артаньян -Газ- - %1%2") };
        CachedFleet f(names);
        WebMap map(runner());
        map.setObjectsModel(f.list.treeModel());
        map.enableGroupsCluster(false);
        eval(QStringLiteral(
            "clearDevMarkers(); trasvioMap.setView([55.75, 37.625], 11, {animate: false});"));
        f.select(DevicesList::RootTag);
        QTRY_COMPARE(m_page->layerObjects(), (QList<int> { 1, 2, 3, 4 }));
        const auto labels = [this] {
            QStringList texts = eval(
                QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.dev-label b'),"
                               " function (b) { return b.textContent; })"))
                                    .toStringList();
            texts.sort();
            return texts;
        };
        std::sort(shown.begin(), shown.end());
        QCOMPARE(labels(), shown);

        // A live change of each object moves its marker under the same name.
        resetCalls();
        for (int id = 1; id <= names.size(); ++id)
            f.move(id, 37.60 + id * 0.01 + 0.001, 30 + id);
        f.list.updateDevStates();
        QTRY_COMPARE(
            eval(QStringLiteral("document.querySelectorAll('.dev-moving').length")).toInt(), 4);
        QCOMPARE(labels(), shown);
        QVERIFY(callNames().contains(QStringLiteral("updateMarkers")));
        QVERIFY(!callNames().contains(QStringLiteral("addDeviceLabels")));
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // Showing a track clears the objects: a later live change of one of them
    // does not bring it back, and a favourite's change rebuilds the layer.
    void objectsStayOffTheMapWhileATrackIsShown()
    {
        CachedFleet f({ QStringLiteral("Самосвал"), QStringLiteral("Избранный") });
        WebMap map(runner());
        map.setObjectsModel(f.list.treeModel());
        map.enableGroupsCluster(false);
        f.select(1);
        QTRY_COMPARE(m_page->layerObjects(), (QList<int> { 1, 2 }));

        auto* events = eastwardTrack();
        EventsList track;
        TrackLayer layer(runner(), &map);
        TrackFeed feed(&track, &layer);
        track.onEventsLoaded(events);
        QTRY_VERIFY(!layer.jobRunning());
        QTRY_VERIFY(callNames().contains(QStringLiteral("drawTrack")));
        QCOMPARE(m_page->layerObjects(), QList<int> {});

        // The selected object moves: nothing is sent (the page would make a
        // marker of it). Then the favourite moves: the layer is rebuilt.
        resetCalls();
        f.move(1, 37.70, 50);
        f.list.updateDevStates();
        QCOMPARE(m_page->layerObjects(), QList<int> {});
        f.move(2, 37.71, 20);
        f.list.updateDevStates();
        QTRY_VERIFY(callNames().contains(QStringLiteral("addDeviceLabels")));
        QCOMPARE(callNames().count(QStringLiteral("updateMarkers")), 0);
        QCOMPARE(m_page->layerObjects(), (QList<int> { 1, 2 }));
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // A large fleet's live states while the runner holds its calls back (the
    // page reloading): one update call waits, not one per change, and once
    // the page takes calls again every marker shows its object's newest
    // state.
    void liveChangesNeverPileUp()
    {
        const int count = 1500;
        CachedFleet f(CachedFleet::numbered(count));
        WebMap map(runner());
        map.setObjectsModel(f.list.treeModel());
        eval(QStringLiteral("clearDevMarkers();"));
        f.select(DevicesList::RootTag);
        QTRY_COMPARE(m_page->layerObjects().size(), count);

        const auto lonOf = [](int id, int round) { return 37.60 + id * 0.01 + round * 0.001; };
        runner()->setPageReady(false);
        for (int round = 1; round <= 5; ++round) {
            f.cache.database()->transaction();
            for (int id = 1; id <= count; ++id)
                f.move(id, lonOf(id, round), 10 + round);
            f.cache.database()->commit();
            f.list.updateDevStates();
            QCoreApplication::processEvents();
        }
        QVERIFY2(
            runner()->queuedCount() <= 1, qPrintable(QString::number(runner()->queuedCount())));
        QVERIFY(map.waitingUpdates() <= count);

        // The page takes calls again (without the rebuild that its `ready`
        // would bring).
        runner()->setPageReady(true);
        runner()->runScript(QStringLiteral("0;"));
        const auto behind = [&] {
            const QVariantMap shown
                = eval(QStringLiteral("devMarkersState(true).positions")).toMap();
            int late = 0;
            for (int id = 1; id <= count; ++id) {
                const QVariantList at = shown.value(QString::number(id)).toList();
                if (at.size() != 2
                    || qAbs(at.at(1).toDouble() - double(float(lonOf(id, 5)))) > 1e-6)
                    ++late;
            }
            return late;
        };
        QTRY_COMPARE_WITH_TIMEOUT(behind(), 0, 15000);
        QCOMPARE(map.waitingUpdates(), 0);
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // A rebuild of a large fleet composes its markers a slice at a time,
    // the program's events running between the slices, and then sends the
    // whole list in one call; an object changed meanwhile is sent as it is
    // now, either in the list or in an update after it.
    void largeRebuildIsComposedBetweenEvents()
    {
        const int count = 3000;
        CachedFleet f(CachedFleet::numbered(count));
        WebMap map(runner());
        map.setObjectsModel(f.list.treeModel());
        f.list.treeModel()->setCurrentItem(f.item(DevicesList::RootTag), false);
        resetCalls();

        map.reloadDeviceLabelsEx();
        QCOMPARE(callNames(), QStringList {});
        int composedBetween = -1;
        const double lonComposed = 38.5;
        const double lonWaiting = 38.6;
        // The program's own events while the markers are composed.
        QTimer between;
        between.setInterval(0);
        connect(&between, &QTimer::timeout, this, [&] {
            if (map.markers().isEmpty())
                return;
            between.stop();
            composedBetween = map.markers().size();
            f.item(1)->setJsonValue(QStringLiteral("lon"), lonComposed);
            f.item(1)->notifyChanged();
            f.item(count - 1)->setJsonValue(QStringLiteral("lon"), lonWaiting);
            f.item(count - 1)->notifyChanged();
        });
        between.start();
        QTRY_COMPARE(
            callNames(), (QStringList { "clearDevMarkers", "addDeviceLabels", "updateMarkers" }));
        // The favourite and object 1 went in the first slice, object
        // count - 1 in the last.
        QVERIFY2(composedBetween > 1 && composedBetween < count - 1,
            qPrintable(QString::number(composedBetween)));

        QCOMPARE(argsOf("addDeviceLabels").at(0).toString(), compact(map.markers()));
        QHash<int, double> sentLon;
        for (const QJsonValue& m : map.markers())
            sentLon.insert(m["id"].toInt(), m["lon"].toDouble());
        QCOMPARE(sentLon.size(), count);
        QCOMPARE(sentLon.value(count - 1), double(float(lonWaiting)));
        QVERIFY(sentLon.value(1) != double(float(lonComposed)));
        const QJsonArray updated
            = QJsonDocument::fromJson(argsOf("updateMarkers").at(0).toString().toUtf8()).array();
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.at(0)["id"].toInt(), 1);
        QCOMPARE(updated.at(0)["lon"].toDouble(), double(float(lonComposed)));

        QTRY_COMPARE(m_page->layerObjects().size(), count);
        const QVariantMap shown = eval(QStringLiteral("devMarkersState(true).positions")).toMap();
        QCOMPARE(shown.value(QStringLiteral("1")).toList().value(1).toDouble(),
            double(float(lonComposed)));
        QCOMPARE(shown.value(QString::number(count - 1)).toList().value(1).toDouble(),
            double(float(lonWaiting)));
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // A favourite mark taken away (as an alarm's end takes it, by program)
    // while a rebuild of a large group is composed: a favourite from outside
    // the group leaves the map, whether its marker was still waiting to be
    // composed or was composed and not yet sent; one of the group stays,
    // without its star.
    void favouriteUnmarkedDuringALargeRebuild_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("composed");
        QTest::addColumn<bool>("staysShown");
        QTest::newRow("from outside, waiting") << 1500 << false << false;
        QTest::newRow("from outside, composed") << 1500 << true << false;
        QTest::newRow("of the group, waiting") << 5 << false << true;
    }
    void favouriteUnmarkedDuringALargeRebuild()
    {
        QFETCH(int, id);
        QFETCH(bool, composed);
        QFETCH(bool, staysShown);
        // Objects 1 to 1499 in one group, the favourite 1500 in another;
        // object 5 of the large group is a favourite too.
        const int count = 1500;
        CachedFleet f(CachedFleet::numbered(count));
        QVERIFY(f.cache.exec(QStringLiteral(
            "insert into dev_groups (id_dev_group, name, id_update) values (20,'Резерв',2)")));
        QVERIFY(f.cache.exec(
            QStringLiteral("update device set id_dev_group = 20 where id_dev = %1").arg(count)));
        QVERIFY(f.cache.exec(QStringLiteral("update device set f_favorite = 1 where id_dev = 5")));
        f.list.reload();
        f.list.updateDevStates();
        QVERIFY(f.item(-10) && f.item(count) && f.item(5));
        // Chosen before the map follows the list: the rebuild below is the
        // only one under way.
        f.select(-10);
        WebMap map(runner());
        map.setObjectsModel(f.list.treeModel());
        eval(QStringLiteral("clearDevMarkers();"));
        resetCalls();

        const auto unmark = [&] { f.list.setFavoriteMark(id, false); };
        map.reloadDeviceLabelsEx();
        QTimer between;
        if (composed) {
            // Favourites go in the first slice; the list goes to the page
            // after the last.
            between.setInterval(0);
            connect(&between, &QTimer::timeout, this, [&] {
                if (map.markers().isEmpty())
                    return;
                between.stop();
                QVERIFY(map.markers().size() < count);
                unmark();
            });
            between.start();
        } else {
            QVERIFY(map.markers().isEmpty());
            unmark();
        }

        QList<int> expected;
        for (int i = 1; i < count; ++i)
            expected << i;
        if (staysShown)
            expected << count;
        const auto sentIds = [&] {
            QList<int> ids;
            for (const QJsonValue& m : map.markers())
                ids << m["id"].toInt();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sentIds(), expected, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->layerObjects(), expected, 10000);
        for (const QJsonValue& m : map.markers()) {
            if (m["id"].toInt() == id)
                QCOMPARE(m["f_favorite"].toBool(), false);
        }
        eval(QStringLiteral("clearDevMarkers();"));
    }

    // A change announced for a run of rows at once (a proxy, a bulk change)
    // moves the marker of every object in the run, and of no other.
    void rangedChangeMovesEveryMarkerInIt_data()
    {
        QTest::addColumn<int>("first"); // an object's id; 0: the group's row
        QTest::addColumn<int>("last");
        QTest::newRow("the group and all its objects") << 0 << 6;
        QTest::newRow("a run in the middle") << 2 << 5;
        QTest::newRow("a run ending at the last row") << 4 << 6;
        QTest::newRow("one row") << 3 << 3;
    }
    void rangedChangeMovesEveryMarkerInIt()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        const int count = 6;
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QStringLiteral("Объект \"%1\"").arg(i);
        CachedFleet f(names);
        WebMap map(runner());
        map.setObjectsModel(f.list.treeModel());
        map.enableGroupsCluster(false);
        eval(QStringLiteral("clearDevMarkers();"));
        f.select(DevicesList::RootTag);
        QTRY_COMPARE(m_page->layerObjects().size(), count);

        // Every object moves; the list reads the states quietly and the run
        // is then announced in one change.
        const auto movedLon = [](int id) { return 37.60 + id * 0.01 + 0.005; };
        for (int id = 1; id <= count; ++id)
            f.move(id, movedLon(id), 30);
        QmlTreeModel* model = f.list.treeModel();
        {
            const QSignalBlocker quiet(model);
            f.list.updateDevStates();
        }
        const QModelIndex firstIndex
            = model->indexOfItem(first == 0 ? f.item(1)->parent : f.item(first));
        emit model->dataChanged(firstIndex, model->indexOfItem(f.item(last)), {});

        QList<int> expected;
        for (int id = qMax(first, 1); id <= last; ++id)
            expected << id;
        const auto movedMarkers = [&] {
            const QVariantMap shown
                = eval(QStringLiteral("devMarkersState(true).positions")).toMap();
            QList<int> moved;
            for (int id = 1; id <= count; ++id) {
                const QVariantList at = shown.value(QString::number(id)).toList();
                if (at.size() == 2
                    && qAbs(at.at(1).toDouble() - double(float(movedLon(id)))) < 1e-6)
                    moved << id;
            }
            return moved;
        };
        QTRY_COMPARE(movedMarkers(), expected);
        QTRY_COMPARE(map.waitingUpdates(), 0);
        QCOMPARE(movedMarkers(), expected);
        eval(QStringLiteral("clearDevMarkers();"));
    }

    void track_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("indexStart");
        QTest::addColumn<int>("indexEnd");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<bool>("centred");
        // Points every 10 minutes from 10:00 of day one to 12:00 of day two.
        QTest::newRow("header") << "header"
                                << "#FF0000" << 0 << 13
                                << QStringList { "start_flag.png", "parking.png",
                                       "finish_flag.png" }
                                << false;
        QTest::newRow("first day")
            << "day"
            << "#0000FF" << 0 << 6 << QStringList { "start_flag.png", "parking.png" } << false;
        QTest::newRow("trip") << "trip"
                              << "#0000FF" << 0 << 3
                              << QStringList { "start_flag.png", "finish_flag.png" } << false;
        QTest::newRow("event in the parking")
            << "event"
            << "#0000FF" << 3 << 6 << QStringList { "parking.png" } << true;
    }
    void track()
    {
        QFETCH(QString, select);
        QFETCH(QString, colour);
        QFETCH(int, indexStart);
        QFETCH(int, indexEnd);
        QFETCH(QStringList, icons);
        QFETCH(bool, centred);

        const uint day1 = QDateTime(QDate(2026, 3, 10), QTime(10, 0)).toSecsSinceEpoch();
        const uint day2 = QDateTime(QDate(2026, 3, 11), QTime(10, 0)).toSecsSinceEpoch();
        auto* events = new PBEvents;
        events->set_iddev(7);
        events->set_timestart(day1);
        events->set_timeend(day2 + 7200);
        const auto point = [&](uint t, double lon, float trip) {
            PBGPSPoint* p = events->mutable_gpstrack()->add_points();
            p->set_time(t);
            p->set_lon(lon);
            p->set_lat(55.7);
            p->set_trip(trip);
        };
        // Day one: a trip 10:00-10:30 (4 points), a parking 10:30-11:00.
        for (int i = 0; i < 4; ++i)
            point(day1 + i * 600, 37.60 + i * 0.01, i);
        for (int i = 4; i < 7; ++i)
            point(day1 + i * 600, 37.63, 3);
        // Day two: a trip 10:00-11:00 (7 points), then 3 more.
        for (int i = 0; i < 7; ++i)
            point(day2 + i * 600, 37.63 + i * 0.01, 3 + i);
        const auto slice
            = [&](uint from, uint to, bool parking, double lon, float trip0, float trip1) {
                  PBGPSSlice* s = events->mutable_gpstrack()->add_slices();
                  s->mutable_startpoint()->set_time(from);
                  s->mutable_startpoint()->set_eventtype(parking ? ETPark : ETMove);
                  s->mutable_startpoint()->set_lon(lon);
                  s->mutable_startpoint()->set_lat(55.7);
                  s->mutable_startpoint()->set_trip(trip0);
                  s->mutable_endpoint()->set_time(to);
                  s->mutable_endpoint()->set_trip(trip1);
              };
        slice(day1, day1 + 1800, false, 37.60, 0, 3);
        slice(day1 + 1800, day1 + 3600, true, 37.63, 3, 3);
        slice(day2, day2 + 3600, false, 37.63, 3, 9);
        PBEventCode* code = events->mutable_eventcodes()->add_codes();
        code->set_time(day1 + 2500);
        code->set_code(5);
        PBEventType* type = events->mutable_eventtypes()->add_types();
        type->set_id(5);
        type->set_name("Вскрытие");

        EventsList list;
        WebMap map(runner());
        TrackLayer layer(runner(), &map);
        TrackFeed feed(&list, &layer);
        resetCalls();
        list.onEventsLoaded(events);
        QTRY_VERIFY(callNames().contains("drawTrack"));
        QTRY_VERIFY(!layer.jobRunning());

        QmlTreeModel* model = list.model();
        QmlTreeModelItem* chosen = model->itemAt(0);
        const auto ofType
            = [&](const QString& t, const QmlTreeModelItem* under) -> QmlTreeModelItem* {
            for (int r = 0; r < model->itemCount(); ++r) {
                QmlTreeModelItem* it = model->itemAt(r);
                if (it->jsonValue("type").toString() == t && (!under || it->parent == under))
                    return it;
            }
            return nullptr;
        };
        QmlTreeModelItem* day = ofType(EventsList::TypeDay, nullptr);
        if (select == "day")
            chosen = day;
        else if (select == "trip")
            chosen = ofType(EventsList::TypeSlice, day);
        else if (select == "event")
            chosen = ofType(EventsList::TypeEvent, nullptr);
        QVERIFY(chosen);
        if (select != "header") {
            resetCalls();
            model->setCurrentItem(chosen, true);
            QTRY_VERIFY(callNames().contains("drawTrack"));
        }
        QTRY_VERIFY(!layer.jobRunning());
        QCoreApplication::processEvents();

        const QJsonObject doc
            = QJsonDocument::fromJson(argsOf("drawTrack").at(0).toString().toUtf8()).object();
        QCOMPARE(doc.value("track")
                     .toObject()
                     .value("properties")
                     .toObject()
                     .value("style")
                     .toObject()
                     .value("color")
                     .toString(),
            colour);
        QCOMPARE(doc.value("indexStart").toInt(), indexStart);
        QCOMPARE(doc.value("indexEnd").toInt(), indexEnd);
        const QJsonArray line = doc.value("track")
                                    .toObject()
                                    .value("geometry")
                                    .toObject()
                                    .value("coordinates")
                                    .toArray();
        QCOMPARE(line.size(), indexEnd - indexStart + 1);
        QCOMPARE(doc.value("posStart").toArray(), line.first().toArray());
        QCOMPARE(doc.value("posEnd").toArray(), line.last().toArray());
        QStringList shown;
        for (const QJsonValue& e : doc.value("events").toArray())
            shown << e.toObject().value("icon").toString();
        QCOMPARE(shown, icons);
        if (icons.contains("parking.png")) {
            for (const QJsonValue& e : doc.value("events").toArray())
                if (e.toObject().value("icon") == "parking.png")
                    QCOMPARE(e.toObject().value("textB").toString(), QStringLiteral("30мин"));
        }
        const QStringList names = callNames();
        const int draw = names.indexOf("drawTrack");
        if (centred) {
            // Centred on the track point at the event's time, once drawn.
            const int centre = names.lastIndexOf("centerMapView");
            QVERIFY(centre > draw);
            const QJsonArray args
                = argsOf("centerMapView", names.mid(0, centre).count("centerMapView"));
            const QJsonObject at = QJsonDocument::fromJson(args.at(0).toString().toUtf8()).object();
            QCOMPARE(at.value("lon").toDouble(), 37.63);
            QCOMPARE(args.at(1).toInt(), 1);
        }
        QCOMPARE(m_page->count(".leaflet-overlay-pane path"), 1);

        // Clearing the list clears the page once.
        resetCalls();
        list.clear();
        QCOMPARE(callNames().count("clearTrack"), 1);
        layer.clear();
        QCOMPARE(callNames().count("clearTrack"), 1);
    }

    void centringOnChartTimes()
    {
        const uint t0 = 1773000000;
        auto* events = new PBEvents;
        events->set_timestart(t0);
        events->set_timeend(t0 + 3000);
        for (int i = 0; i < 4; ++i) {
            PBGPSPoint* p = events->mutable_gpstrack()->add_points();
            p->set_time(t0 + 600 + i * 600);
            p->set_lon(37.0 + i);
            p->set_lat(55.0);
            p->set_trip(i);
        }
        EventsList list;
        WebMap map(runner());
        TrackLayer layer(runner(), &map);
        TrackFeed feed(&list, &layer);
        list.onEventsLoaded(events);
        // On a busy machine the loading's jobs may all be over before the
        // test looks again, their ends not yet taken up on this thread.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QTRY_VERIFY(!layer.jobRunning());
        const QList<QPair<uint, double>> cases { { t0, 37.0 }, { t0 + 5000, 40.0 },
            { t0 + 1000, 38.0 }, { t0 + 1800, 39.0 } };
        for (const auto& c : cases) {
            resetCalls();
            layer.centerOnTime(c.first, false);
            const QJsonArray args = argsOf("centerMapView");
            QCOMPARE(QJsonDocument::fromJson(args.at(0).toString().toUtf8())
                         .object()
                         .value("lon")
                         .toDouble(),
                c.second);
            QCOMPARE(args.at(1).toInt(), 0);
        }
    }

    // The track cleared away (another object chosen) just as its job ends,
    // before its end is taken up here: the job's document is out of date,
    // and the map stays clear.
    void clearingAsTheJobEndsDrawsNothing()
    {
        auto* events = eastwardTrack(true);
        EventsList list;
        WebMap map(runner());
        TrackLayer layer(runner(), &map);
        TrackFeed feed(&list, &layer);
        list.onEventsLoaded(events);
        QTRY_VERIFY(!layer.jobRunning());
        QCOMPARE(m_page->count(".leaflet-overlay-pane path"), 1);
        feed.sendSelection();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        resetCalls();
        list.clear();
        QTRY_VERIFY(!layer.jobRunning());
        QCoreApplication::processEvents();
        QVERIFY(!callNames().contains("drawTrack"));
        QCOMPARE(callNames().count("clearTrack"), 1);
        QCOMPARE(m_page->count(".leaflet-overlay-pane path"), 0);
    }

    // A selection while the job waits for a pool thread neither waits for it
    // nor is lost: it is drawn once the job ends.
    void selectionDuringTheJobIsNotLost()
    {
        auto* events = eastwardTrack();
        EventsList list;
        WebMap map(runner());
        TrackLayer layer(runner(), &map);
        TrackFeed feed(&list, &layer);
        list.onEventsLoaded(events);
        QTRY_VERIFY(!layer.jobRunning());
        PoolGate pool;
        feed.sendSelection();
        QVERIFY(layer.jobRunning()); // waiting for a pool thread we hold
        resetCalls();
        // Handlers running under the lock return at once.
        feed.sendSelection();
        feed.sendSelection();
        QCOMPARE(callNames(), QStringList {});
        pool.release();
        QTRY_VERIFY(callNames().contains("drawTrack"));
        // No job left whose end could still draw.
        QTRY_VERIFY(!layer.jobRunning());
        QCOMPARE(callNames().count("drawTrack"), 1);
    }

    // Objects as the objects list holds them after the server's pushes went
    // through the cache: an object silent for an hour and one in alarm look
    // so on the page, after a rebuild and after live changes.
    void objectStatesFromTheObjectsList()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        TemporaryCache cache(QStringLiteral("webmap_states"));
        QVERIFY(cache.isValid());
        UserAccount account;
        account.idUser = 1;
        PBDeviceList devices;
        const QStringList names { QStringLiteral("Едет"), QStringLiteral("Молчит"),
            QStringLiteral("Тревога") };
        for (int i = 0; i < names.size(); ++i) {
            PBDevice* d = devices.add_device();
            d->set_iddev(i + 1);
            d->set_name(names.at(i).toStdString());
            d->set_iddevtype(1);
            d->set_idupdate(1);
        }
        DevicesListDbManager::dbUpdateDeviceList(cache.database(), &account, devices);
        PBDevStates states;
        *states.add_states() = pushedState(1, 10, now - 5, 37.60, 0);
        *states.add_states() = pushedState(2, 11, now - 3600, 37.61, 0);
        *states.add_states() = pushedState(3, 12, now - 5, 37.62, 4);
        QVERIFY(DevicesListDbManager::dbUpdateDevStates(cache.database(), states));

        DevicesList list;
        list.setDatabase(cache.database());
        list.init();
        list.reload(false);
        WebMap map(runner());
        map.setObjectsModel(list.treeModel());
        map.enableGroupsCluster(false);
        eval(QStringLiteral("clearDevMarkers(); setLayersVisible(true);"
                            "trasvioMap.setView([55.75, 37.61], 12, {animate: false});"));
        list.treeModel()->setCurrentItem(list.treeModel()->itemByTag(DevicesList::RootTag), true);
        QTRY_COMPARE(m_page->drawnObjects(), (QList<int> { 1, 2, 3 }));
        const auto marker = [this](const QString& name, const QString& what) {
            return eval(QStringLiteral("document.querySelector('.dev-marker[title=\"%1\"]').%2")
                            .arg(name, what))
                .toString();
        };
        QVERIFY(marker(names.at(0), "className").contains("dev-moving"));
        QVERIFY(marker(names.at(0), "textContent").endsWith(QStringLiteral("42км/ч")));
        QVERIFY(marker(names.at(1), "className").contains("dev-offline"));
        QVERIFY(marker(names.at(1), "textContent").endsWith(QStringLiteral("Нет связи")));
        QVERIFY(marker(names.at(2), "className").contains("dev-alarm"));

        // Live: the moving object raises its alarm, the alarmed one clears
        // it, and later the moving one falls silent.
        PBDevStates pushed;
        *pushed.add_states() = pushedState(1, 13, now, 37.60, 4);
        *pushed.add_states() = pushedState(3, 14, now, 37.62, 0);
        QVERIFY(DevicesListDbManager::dbUpdateDevStates(cache.database(), pushed));
        list.updateDevStates();
        QTRY_VERIFY(marker(names.at(0), "className").contains("dev-alarm"));
        QTRY_VERIFY(marker(names.at(2), "className").contains("dev-moving"));
        list.setClock([now] { return now + 901; });
        list.checkOfflineDevices();
        QTRY_VERIFY(marker(names.at(2), "textContent").endsWith(QStringLiteral("Нет связи")));
        QVERIFY(marker(names.at(2), "className").contains("dev-offline"));
        eval(QStringLiteral("clearDevMarkers();"));
    }

    void noticePopup()
    {
        WebMap map(runner());
        resetCalls();
        // The counts of waiting calls below hold for a runner at rest: one
        // still pacing earlier calls would hold these back too.
        QVERIFY(m_page->settle());
        const QJsonObject notice { { "title", "Вскрытие" },
            { "message", "Дверь\u2028открыта 'ночью'" },
            { "senderData", "{\"lon\":\"37.6176\",\"lat\":\"55.7558\",\"name\":\"Газель\"}" } };
        map.openNoticePopup(notice);
        // The address lookup runs alone on the page: a call after it waits.
        runner()->runScript(QStringLiteral("clearTrack();"));
        QCOMPARE(runner()->queuedCount(), 1);
        QCOMPARE(m_page->peek(QStringLiteral("__calls.map(function (c) { return c.f; }).join()"))
                     .toString(),
            QStringLiteral("openNoticePopup,resolveGeoCode"));
        const QJsonArray geo = argsOf("resolveGeoCode");
        QCOMPARE(geo.at(0).toDouble(), 37.6176);
        QCOMPARE(geo.at(1).toDouble(), 55.7558);
        QTRY_VERIFY(callNames().contains("appendAddressToNoticePopup"));
        QCOMPARE(argsOf("appendAddressToNoticePopup").at(0).toString(),
            QStringLiteral("Московская область, Химки, Ленинградское шоссе, 16"));
        QVERIFY(eval("document.getElementById('noticeAddress').textContent")
                    .toString()
                    .contains(QStringLiteral("Химки, Ленинградское шоссе, 16")));
        QVERIFY(eval("document.querySelector('.notice-popup').textContent")
                    .toString()
                    .contains(QStringLiteral("'ночью'")));

        // Coordinates as numbers are not a place to look up.
        resetCalls();
        QVERIFY(m_page->settle());
        map.openNoticePopup(
            QJsonObject { { "title", "x" }, { "senderData", "{\"lon\":37.6,\"lat\":55.7}" } });
        // A lookup would have been queued, and started, right away.
        QCOMPARE(runner()->queuedCount(), 0);
        QCOMPARE(callNames(), QStringList { "openNoticePopup" });
    }
};

QTEST_MAIN(TestWebMap)
#include "tst_webmap.moc"
