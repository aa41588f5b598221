// The local test server's geozone and route store, driven by the program's
// real geozones client over loopback with a real cache: what a dispatcher
// saves and deletes comes back in the next lists, and a store kept in a
// directory is there again after a restart, or starts afresh from the
// demonstration content when its file is missing or unreadable.
#include "demo_geozones.h"
#include "geozones/geozonesclient.h"
#include "logcapture.h"
#include "geozonessession.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The user id given to both the store and the session; it is also the key of the cache's logins
// row that cachedStamp reads.
constexpr int User = 5;
// Counts in the demonstration content; tests derive the ids of new items from them, such as zone
// DemoZones + 1 = 10.
constexpr int DemoGroups = 4;
constexpr int DemoZones = 9;
constexpr int DemoRoutes = 2;

// The closing point repeats the first, so the ring of four points is a closed GeoJSON polygon.
const QString Triangle = QStringLiteral(
    "{\"type\":\"Polygon\",\"coordinates\":[[[37.6,55.7],[37.7,55.7],[37.65,55.8],[37.6,55.7]]]}");

PBGeozone newZone(const QString& name, int group)
{
    // Made with no id, so the store treats it as new and gives it the next id.
    PBGeozone zone;
    zone.set_name(name.toStdString());
    zone.set_geojson(Triangle.toStdString());
    zone.set_isactive(true);
    zone.set_noticein(3);
    zone.add_links(42);
    zone.set_idgroup(group);
    return zone;
}

QJsonObject byId(const QList<QJsonObject>& list, int id)
{
    for (const QJsonObject& item : list) {
        if (item.value(QStringLiteral("id")).toInt() == id)
            return item;
    }
    // An empty object when no item has the id, which the delete checks rely on.
    return QJsonObject();
}

bool storeHasZone(const DemoGeozones& store, const QString& name)
{
    // Reads the store directly rather than through the client, so it also works on a store made
    // without a session.
    for (const PBGeozone& z : store.geozones().geozones()) {
        if (QString::fromStdString(z.name()) == name)
            return true;
    }
    return false;
}
} // namespace

class TestDemoGeozones : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_stateDir;
    std::unique_ptr<DemoGeozones> m_store;
    std::unique_ptr<GeoZonesSession> m_session;
    // Both borrowed from m_session and cleared in cleanup before the session goes.
    TemporaryCache* m_cache = nullptr;
    GeoZonesClient* m_geo = nullptr;

    // Waits for the geozone list that follows a request of the groups.
    bool waitZones(const std::function<void()>& request)
    {
        // The spy exists before the request is made; the wait gives up after five seconds.
        QSignalSpy loaded(m_geo, &GeoZonesClient::geozonesLoaded);
        request();
        return loaded.wait(5000);
    }
    bool waitRoutes(const std::function<void()>& request)
    {
        QSignalSpy loaded(m_geo, &GeoZonesClient::routesLoaded);
        request();
        return loaded.wait(5000);
    }
    bool refresh()
    {
        return waitZones([this] { m_geo->getGeoZonesGroups(true); })
            && waitRoutes([this] { m_geo->getRoutes(true); });
    }
    qint64 cachedStamp(const char* column)
    {
        // The column name goes into the query text, and the row is the one GeoZonesSession
        // inserted for User.
        return m_cache
            ->value(QStringLiteral("select %1 from logins where id_user = ?").arg(column), { User })
            .toLongLong();
    }
    // Saves through the client; the saved id, or -2 when no answer came.
    int saveZone(const PBGeozone& zone)
    {
        QSignalSpy saved(m_geo, &GeoZonesClient::geoZoneSaved);
        // Besides -2, a refused save gives -1 through the signal, as
        // refusedGeozoneSaveChangesNothing expects.
        if (!waitZones([&] { m_geo->saveGeoZone(zone); }) || saved.count() != 1)
            return -2;
        return saved.at(0).at(0).toInt();
    }

private slots:
    void init()
    {
        m_stateDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_stateDir->isValid());
        // A fresh directory for each test, so no state file is left from an earlier test.
        m_store = std::make_unique<DemoGeozones>(m_stateDir->path(), User);
        m_session = std::make_unique<GeoZonesSession>(User);
        QVERIFY(m_session->ready);
        // Installed on the logged-in session's server before the first request, so the refresh
        // gets the demonstration lists.
        m_store->install(m_session->server());
        m_cache = &m_session->cache;
        m_geo = m_session->geo.get();
        QVERIFY(refresh());
    }
    void cleanup()
    {
        m_geo = nullptr;
        m_cache = nullptr;
        // The session and its client go before the store, and the directory holding the state file
        // goes last.
        m_session.reset();
        m_store.reset();
        m_stateDir.reset();
    }

    void startsWithTheDemoContentAndKeepsAnUpToDateCache()
    {
        QCOMPARE(m_geo->groups().size(), DemoGroups);
        QCOMPARE(m_geo->geozones().size(), DemoZones);
        QCOMPARE(m_geo->routes().size(), DemoRoutes);
        // After the first refresh, every stamp in the cache equals the store's.
        QCOMPARE(cachedStamp("geozones_upd"), static_cast<qint64>(m_store->geozones().idupdate()));
        QCOMPARE(
            cachedStamp("geozones_groups_upd"), static_cast<qint64>(m_store->groups().idupdate()));
        QCOMPARE(cachedStamp("routes_upd"), static_cast<qint64>(m_store->routesStamp()));

        // A client that holds the current stamps is told nothing new, which
        // must never read as "the lists are empty now".
        QVERIFY(refresh());
        QCOMPARE(m_geo->groups().size(), DemoGroups);
        QCOMPARE(m_geo->geozones().size(), DemoZones);
        QCOMPARE(m_geo->routes().size(), DemoRoutes);
        QCOMPARE(
            m_cache->value(QStringLiteral("select count(*) from geozones")).toInt(), DemoZones);
        QCOMPARE(m_cache->value(QStringLiteral("select count(*) from routes")).toInt(), DemoRoutes);
    }

    void geozoneSavedEditedAndDeleted()
    {
        const qint64 before = cachedStamp("geozones_upd");
        const int id = saveZone(newZone(QStringLiteral("Новая площадка"), 2));
        // The first new zone gets 9 + 1 = 10.
        QCOMPARE(id, DemoZones + 1);
        QCOMPARE(m_geo->geozones().size(), DemoZones + 1);
        QJsonObject json = m_geo->geoZoneJson(id);
        QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Новая площадка"));
        QCOMPARE(json.value(QStringLiteral("idGroup")).toInt(), 2);
        QCOMPARE(json.value(QStringLiteral("geozone")).toObject().value("type").toString(),
            QStringLiteral("Polygon"));
        QVERIFY(cachedStamp("geozones_upd") > before);

        // Edited as the editing page does: from the cache, changed, saved.
        PBGeozone edited;
        // Read back from the cache and changed as the editing page does.
        m_geo->getGeoZone(id, &edited);
        QCOMPARE(edited.links_size(), 1);
        edited.set_name("Площадка у склада");
        edited.set_radius(0);
        // Clearing the group leaves the zone with group 0 in the client's list.
        edited.clear_idgroup();
        QCOMPARE(saveZone(edited), id);
        QCOMPARE(m_geo->geozones().size(), DemoZones + 1);
        json = m_geo->geoZoneJson(id);
        QCOMPARE(
            json.value(QStringLiteral("name")).toString(), QStringLiteral("Площадка у склада"));
        QCOMPARE(json.value(QStringLiteral("idGroup")).toInt(), 0);
        // The cached row records the user who saved it.
        QCOMPARE(m_cache->value(QStringLiteral("select id_user from geozones where id = ?"), { id })
                     .toInt(),
            User);

        QVERIFY(waitZones([&] { m_geo->deleteGeoZone(id); }));
        QCOMPARE(m_geo->geozones().size(), DemoZones);
        QVERIFY(m_geo->geoZoneJson(id).isEmpty());

        // A deleted geozone's id is never given to a new one.
        QCOMPARE(saveZone(newZone(QStringLiteral("Ещё одна"), 0)), id + 1);
    }

    void refusedGeozoneSaveChangesNothing_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("geometry");
        // Id 77 is not in the store; in the other rows id 0 asks for a new zone.
        QTest::newRow("unknown geozone") << 77 << Triangle;
        QTest::newRow("no geometry") << 0 << QString();
        QTest::newRow("geometry not JSON") << 0 << QStringLiteral("POLYGON((1 2, 3 4))");
    }
    void refusedGeozoneSaveChangesNothing()
    {
        QFETCH(int, id);
        QFETCH(QString, geometry);
        PBGeozone zone = newZone(QStringLiteral("Отказ"), 0);
        zone.set_id(id);
        if (geometry.isEmpty())
            zone.clear_geojson();
        else
            zone.set_geojson(geometry.toStdString());
        const qint64 stamp = m_store->geozones().idupdate();
        QCOMPARE(saveZone(zone), -1);
        QCOMPARE(m_geo->geozones().size(), DemoZones);
        // The refused save leaves the stamp unchanged and writes no state file.
        QCOMPARE(static_cast<qint64>(m_store->geozones().idupdate()), stamp);
        QVERIFY(!QFile::exists(m_store->stateFile()));
    }

    void groupSavedRenamedAndDeleted()
    {
        // New, inside "Базы и терминалы" (3), beside "АЗС" (4).
        PBGeoGroup group;
        group.set_name("Стоянки");
        group.set_idparent(3);
        QVERIFY(waitZones([&] { m_geo->saveGroup(group); }));
        QCOMPARE(m_geo->groups().size(), DemoGroups + 1);
        // The new group gets 4 + 1 = 5; inside the top-level group 3 its level is 1.
        const int id = DemoGroups + 1;
        QJsonObject json = byId(m_geo->groups(), id);
        QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Стоянки"));
        QCOMPARE(json.value(QStringLiteral("level")).toInt(), 1);

        group.set_id(id);
        group.set_name("Ночные стоянки");
        // Without a parent the group moves to the top level, 0.
        group.clear_idparent();
        QVERIFY(waitZones([&] { m_geo->saveGroup(group); }));
        json = byId(m_geo->groups(), id);
        QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Ночные стоянки"));
        QCOMPARE(json.value(QStringLiteral("level")).toInt(), 0);

        QVERIFY(waitZones([&] { m_geo->deleteGroup(id); }));
        QCOMPARE(m_geo->groups().size(), DemoGroups);
        QVERIFY(byId(m_geo->groups(), id).isEmpty());
    }

    void deletedGroupHandsItsContentToItsParent()
    {
        // "Базы и терминалы" (3, top level) holds "АЗС" (4) and geozones 4
        // and 8: they must stay in the tree rather than vanish with it.
        QVERIFY(waitZones([&] { m_geo->deleteGroup(3); }));
        QCOMPARE(m_geo->groups().size(), DemoGroups - 1);
        const QJsonObject stations = byId(m_geo->groups(), 4);
        // Group 4 moves to the top level, and zones 4 and 8 lose their group, while zone 5 stays
        // in group 4.
        QCOMPARE(stations.value(QStringLiteral("idParent")).toInt(), 0);
        QCOMPARE(stations.value(QStringLiteral("level")).toInt(), 0);
        QCOMPARE(m_geo->geozones().size(), DemoZones);
        QCOMPARE(m_geo->geoZoneJson(4).value(QStringLiteral("idGroup")).toInt(), 0);
        QCOMPARE(m_geo->geoZoneJson(8).value(QStringLiteral("idGroup")).toInt(), 0);
        QCOMPARE(m_geo->geoZoneJson(5).value(QStringLiteral("idGroup")).toInt(), 4);
    }

    void refusedGroupSaveChangesNothing_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("parent");
        // A parent of -1 means no parent is set; in the last row group 4 is a child of group 3.
        QTest::newRow("unknown group") << 40 << -1;
        QTest::newRow("unknown parent") << 0 << 40;
        QTest::newRow("inside itself") << 3 << 3;
        QTest::newRow("inside its own child") << 3 << 4;
    }
    void refusedGroupSaveChangesNothing()
    {
        QFETCH(int, id);
        QFETCH(int, parent);
        PBGeoGroup group;
        if (id)
            group.set_id(id);
        group.set_name("Петля");
        if (parent >= 0)
            group.set_idparent(parent);
        const int stamp = m_store->groups().idupdate();
        // The client still gets a list after a refused save, so the wait succeeds, while the
        // stamp, the count and the group's name must not change.
        QVERIFY(waitZones([&] { m_geo->saveGroup(group); }));
        QCOMPARE(m_store->groups().idupdate(), stamp);
        QCOMPARE(m_geo->groups().size(), DemoGroups);
        QCOMPARE(byId(m_geo->groups(), 3).value(QStringLiteral("name")).toString(),
            QStringLiteral("Базы и терминалы"));
    }

    void routeSavedEditedAndDeleted()
    {
        QVERIFY(waitRoutes([&] {
            // Id 0 asks for a new route; the three numbers come back as max_duration, max_length
            // and control_geozone.
            m_geo->saveRoute(
                0, QStringLiteral("Ночной развоз"), QStringLiteral("1,-7,2"), 5400, 45, 0);
        }));
        QCOMPARE(m_geo->routes().size(), DemoRoutes + 1);
        // The new route gets 2 + 1 = 3.
        const int id = DemoRoutes + 1;
        QJsonObject route = byId(m_geo->routes(), id);
        QCOMPARE(route.value(QStringLiteral("name")).toString(), QStringLiteral("Ночной развоз"));
        QCOMPARE(route.value(QStringLiteral("geozones_list")).toString(), QStringLiteral("1,-7,2"));
        QCOMPARE(route.value(QStringLiteral("max_duration")).toInt(), 5400);
        QCOMPARE(route.value(QStringLiteral("max_length")).toInt(), 45);
        QCOMPARE(route.value(QStringLiteral("control_geozone")).toInt(), 0);
        QCOMPARE(cachedStamp("routes_upd"), static_cast<qint64>(m_store->routesStamp()));

        QVERIFY(waitRoutes([&] {
            m_geo->saveRoute(
                id, QStringLiteral("Ночной развоз"), QStringLiteral("2,1"), 7200, 50, 3);
        }));
        QCOMPARE(m_geo->routes().size(), DemoRoutes + 1);
        route = byId(m_geo->routes(), id);
        QCOMPARE(route.value(QStringLiteral("geozones_list")).toString(), QStringLiteral("2,1"));
        QCOMPARE(route.value(QStringLiteral("max_duration")).toInt(), 7200);
        QCOMPARE(route.value(QStringLiteral("max_length")).toInt(), 50);
        QCOMPARE(route.value(QStringLiteral("control_geozone")).toInt(), 3);

        QVERIFY(waitRoutes([&] { m_geo->deleteRoute(id); }));
        QCOMPARE(m_geo->routes().size(), DemoRoutes);
        QVERIFY(byId(m_geo->routes(), id).isEmpty());
    }

    void lastRouteDeletedEmptiesTheList()
    {
        QVERIFY(waitRoutes([&] { m_geo->deleteRoute(1); }));
        QVERIFY(waitRoutes([&] { m_geo->deleteRoute(2); }));
        QVERIFY(m_geo->routes().isEmpty());
        QCOMPARE(m_cache->value(QStringLiteral("select count(*) from routes")).toInt(), 0);
        // And stays empty: the next answer is the closing row again.
        QVERIFY(waitRoutes([&] { m_geo->getRoutes(true); }));
        QVERIFY(m_geo->routes().isEmpty());
        QVERIFY(waitRoutes(
            [&] { m_geo->saveRoute(0, QStringLiteral("Снова"), QStringLiteral("3"), 60, 1, 0); }));
        QCOMPARE(m_geo->routes().size(), 1);
        // With routes 1 and 2 deleted, the new route still gets 3, not 1.
        QCOMPARE(m_geo->routes().first().value(QStringLiteral("id")).toInt(), 3);
    }

    void storeOutlivesARestart()
    {
        const int id = saveZone(newZone(QStringLiteral("Сохранённая"), 1));
        QVERIFY(id > 0);
        PBGeoGroup group;
        group.set_name("Новая группа");
        QVERIFY(waitZones([&] { m_geo->saveGroup(group); }));
        QVERIFY(waitRoutes([&] {
            m_geo->saveRoute(0, QStringLiteral("Маршрут"), QStringLiteral("1,2"), 60, 1, 0);
        }));
        QVERIFY(waitRoutes([&] { m_geo->deleteRoute(1); }));
        // The state file exists only after accepted changes.
        QVERIFY(QFile::exists(m_store->stateFile()));

        const DemoGeozones restarted(m_stateDir->path(), User);
        QVERIFY(storeHasZone(restarted, QStringLiteral("Сохранённая")));
        // Read by a second store on the same directory: one zone and one group more, and two
        // routes, since one was added and one deleted.
        QCOMPARE(restarted.geozones().geozones_size(), DemoZones + 1);
        QCOMPARE(restarted.geozones().idupdate(), m_store->geozones().idupdate());
        QCOMPARE(restarted.groups().groups_size(), DemoGroups + 1);
        QCOMPARE(restarted.groups().idupdate(), m_store->groups().idupdate());
        QCOMPARE(restarted.routes().rows_size(), DemoRoutes);
        QCOMPARE(restarted.routesStamp(), m_store->routesStamp());

        // The restarted store goes on with ids after the ones given out.
        DemoGeozones next(m_stateDir->path(), User);
        PBGeozone zone = newZone(QStringLiteral("После перезапуска"), 0);
        QString error;
        QVERIFY(next.saveGeozone(&zone, &error));
        QCOMPARE(zone.id(), id + 1);
    }

    void unreadableStateStartsFromTheDemoContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("warning");
        const QString unreadable = QStringLiteral("cannot read the saved store");
        // A null array without truncation removes the file; a non-null empty array with truncation
        // cuts it to nothing.
        QTest::newRow("missing") << QByteArray() << false << QStringLiteral("no saved store at");
        QTest::newRow("empty") << QByteArray("") << true << unreadable;
        QTest::newRow("garbage") << QByteArray("not a store at all, just some text") << false
                                 << unreadable;
        // A null array with truncation cuts the file to half its size.
        QTest::newRow("truncated") << QByteArray() << true << unreadable;
    }
    void unreadableStateStartsFromTheDemoContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, truncate);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QString path;
        {
            // A sound file of a changed store to start from.
            DemoGeozones changed(dir.path(), User);
            PBGeozone zone = newZone(QStringLiteral("Лишняя"), 0);
            QString error;
            QVERIFY(changed.saveGeozone(&zone, &error));
            path = changed.stateFile();
        }
        QFile file(path);
        if (content.isNull() && !truncate) {
            QVERIFY(file.remove());
        } else if (truncate) {
            QVERIFY(file.resize(content.isNull() ? file.size() / 2 : 0));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
            file.close();
        }

        // Captured before the store is made, so its warning on reading the file is caught.
        LogCapture log;
        const DemoGeozones store(dir.path(), User);
        const int line = log.indexOf(warning);
        QVERIFY(line >= 0);
        // The warning must name the file and say the store starts from the demonstration content.
        QVERIFY(log.texts().at(line).contains(path));
        QVERIFY(log.texts().at(line).contains(
            QStringLiteral("starting from the demonstration content")));
        // The extra zone saved before is gone, and every list is back at its demonstration count.
        QCOMPARE(store.geozones().geozones_size(), DemoZones);
        QVERIFY(!storeHasZone(store, QStringLiteral("Лишняя")));
        QCOMPARE(store.groups().groups_size(), DemoGroups);
        QCOMPARE(store.routes().rows_size(), DemoRoutes);
    }
};

QTEST_MAIN(TestDemoGeozones)
#include "tst_demogeozones.moc"
