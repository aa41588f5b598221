// The geozones client against the scriptable server and a real cache: the
// rows, stamps and JSON lists an answer produces, and that failed, malformed
// or unwritable answers never cost the cached lists.
#include "geozonejson.h"
#include "geozones/geozonesclient.h"
#include "logcapture.h"
#include "packettestserver.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "websocketclient.h"

#include "configs.pb.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The user id for the login row, the account, the zone rows and the route rows; with it stamp()
// finds the one logins row that init() inserts.
constexpr int User = 1;
// Organisation 20 goes to the login, the account and the logins row; every stored geozone row must
// carry it, whatever organisation the message names.
constexpr int Org = 20;

// Builds a complete geozone whose values follow from the id: radius is id * 10.5, so 10 gives 105
// and 11 gives 115.5, and only even ids are borders. A group of -1 leaves idgroup unset, so the
// row holds NULL; an explicit 0 is stored as 0.
PBGeozone zone(int id, const QString& name, const QString& geoJson, int group = -1)
{
    PBGeozone g;
    g.set_id(id);
    g.set_iduser(User);
    g.set_name(name.toStdString());
    g.set_geojson(geoJson.toStdString());
    g.set_radius(id * 10.5f);
    g.set_type(2);
    g.set_minduration(60);
    g.add_links(11);
    g.add_links(12);
    g.set_noticein(1);
    g.set_noticeout(3);
    g.set_z(4);
    g.set_isactive(true);
    g.set_isborder(id % 2 == 0);
    g.set_isaddress(false);
    g.set_idorg(999); // never stored: rows take the account's organisation
    if (group >= 0)
        g.set_idgroup(group);
    return g;
}

// A closed ring: four points with the last equal to the first, so every zone built with it has
// valid GeoJSON and is listed.
const QString Square = QStringLiteral(
    "{\"type\":\"Polygon\",\"coordinates\":[[[37.6,55.7],[37.7,55.7],[37.7,55.8],[37.6,55.7]]]}");

// Appends one route row of eight cells. The JSON keys checked later show that cell 4 becomes
// geozones_list, cell 5 max_duration and cell 7 control_geozone, and the last cell is the row's
// stamp.
void addRouteRow(PBTable* table, int id, const QString& name, int stamp)
{
    PBTableRow* row = table->add_rows();
    row->add_values()->set_vint(id);
    row->add_values()->set_vint(User);
    row->add_values()->set_vstring(name.toStdString());
    row->add_values()->set_vstring("1,-2,3");
    row->add_values()->set_vint(3600);
    row->add_values()->set_vdouble(12.7);
    row->add_values()->set_vint(3);
    row->add_values()->set_vint(stamp);
}
} // namespace

class TestGeoZonesClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<PacketTestServer> m_server;
    std::unique_ptr<WebSocketClient> m_client;
    std::unique_ptr<TemporaryCache> m_cache;
    UserAccount m_account;
    std::unique_ptr<GeoZonesClient> m_geo;

    // The answer stays in place for later requests of that type. The full test's second refresh
    // relies on this, and a later answer or answerError replaces it.
    void answerGroups(const PBGeoGroupsList& groups)
    {
        m_server->answer(PTGetGeoGroupsList, PTGetGeoGroupsList, groups);
    }
    void answerZones(const PBGeozoneList& zones)
    {
        m_server->answer(PTGetGeozoneList, PTGetGeozoneList, zones);
    }
    // Runs the refresh chain and waits for the geozone list to be reloaded.
    bool refresh(bool forced)
    {
        // The spy is made before the call so that a signal emitted during the call is still
        // counted.
        QSignalSpy loaded(m_geo.get(), &GeoZonesClient::geozonesLoaded);
        m_geo->getGeoZonesGroups(forced);
        // This is false if the list is not reloaded within five seconds, so every caller wraps it
        // in QVERIFY.
        return loaded.wait(5000);
    }
    // The column name is pasted into the SQL text and only the user id is bound, so callers pass
    // fixed column names only.
    QVariant stamp(const char* column)
    {
        return m_cache->value(
            QStringLiteral("select %1 from logins where id_user = ?").arg(column), { User });
    }
    // A full list in the cache: two groups, three geozones, stamps 5 and 50.
    bool seed()
    {
        PBGeoGroupsList groups;
        groups.set_idupdate(5);
        addGroup(&groups, 1, "Склады");
        addGroup(&groups, 2, "Север", 1);
        PBGeozoneList zones;
        zones.set_idupdate(50);
        *zones.add_geozones() = zone(10, "Б", Square, 1);
        *zones.add_geozones() = zone(11, "А", Square);
        *zones.add_geozones() = zone(12, "В", Square, 2);
        answerGroups(groups);
        answerZones(zones);
        // Three listed zones means each of the three was stored and its Square geometry parsed.
        return refresh(false) && m_geo->geozones().size() == 3;
    }

private slots:
    // Order matters: the server must accept the login before the client is activated, and the
    // client must be authorised and the cache valid before GeoZonesClient is built from both.
    void init()
    {
        m_server = std::make_unique<PacketTestServer>();
        m_server->acceptAnyLogin(User, QStringLiteral("key"), 10, Org);
        m_client = std::make_unique<WebSocketClient>(m_server->url(), QStringLiteral("u"),
            QStringLiteral("p"), QStringLiteral("s0"), QString());
        QSignalSpy auth(m_client.get(), &WebSocketClient::authChanged);
        m_client->setIsActive(true);
        QVERIFY(auth.wait(5000) && m_client->isAuth());
        m_cache = std::make_unique<TemporaryCache>();
        QVERIFY(m_cache->isValid());
        // The stamps live in this logins row; without it stamp() reads nothing and no request can
        // carry a stored stamp.
        QVERIFY(m_cache->exec(
            QStringLiteral("insert into logins (id_user, login, id_org) values (?, 'u', ?)"),
            { User, Org }));
        m_account.idUser = User;
        m_account.idOrg = Org;
        m_geo = std::make_unique<GeoZonesClient>(m_client.get(), m_cache->database(), &m_account);
    }
    // Torn down in reverse of need: the geozones client uses the socket client and the database,
    // so it goes first, and the server goes last.
    void cleanup()
    {
        m_geo.reset();
        m_client.reset();
        m_cache.reset();
        m_server.reset();
    }

    void fullAnswerGivesExactRowsStampsAndLists()
    {
        LogCapture log;
        PBGeoGroupsList groups;
        groups.set_idupdate(5);
        // A parent of 0 means no parent and is left unset. Group 5 points at 77, which is not in
        // the list.
        const struct
        {
            int id;
            const char* name;
            int parent;
        } defs[] = { { 1, "Склады", 0 }, { 2, "Юг", 1 }, { 3, "Север", 1 }, { 4, "Базы", 0 },
            { 5, "Сирота", 77 } };
        for (const auto& d : defs) {
            auto* g = groups.add_groups();
            g->set_id(d.id);
            g->set_name(d.name);
            // With idparent unset the row shows NULL, as for groups 1 and 4 below.
            if (d.parent)
                g->set_idparent(d.parent);
        }
        PBGeozoneList zones;
        // Five billion does not fit a 32-bit int, so this checks that the stamp survives the cache
        // and the next request as a 64-bit value.
        zones.set_idupdate(5000000000LL);
        *zones.add_geozones() = zone(10, "Склад \"Юг\" d'Or", Square, 2);
        *zones.add_geozones() = zone(11, "Без группы", Square);
        // Group 0 is given explicitly, so this row stores id_group 0, while zone 11 with no group
        // stores NULL.
        PBGeozone wkb = zone(12, "Двоичная", QString(), 0);
        // Binary geometry only, with an empty geozone text; its row's "geozone = ''" column reads
        // 1.
        wkb.set_geowkb("\x01\x02");
        *zones.add_geozones() = wkb;
        answerGroups(groups);
        answerZones(zones);
        QSignalSpy groupsLoaded(m_geo.get(), &GeoZonesClient::geozonesGroupsLoaded);
        QVERIFY(refresh(false));
        QCOMPARE(groupsLoaded.size(), 1);

        QCOMPARE(m_cache->rows(
                     QStringLiteral("select id, name, id_parent from geozones_groups order by id")),
            (QStringList { "1|Склады|NULL", "2|Юг|1", "3|Север|1", "4|Базы|NULL", "5|Сирота|77" }));
        // The expected rows show radius 105, 115.5 and 126 from id * 10.5, is_border 1 only for
        // even ids, links joined as 11,12, and id_org 20 in place of the message's 999.
        QCOMPARE(m_cache->rows(QStringLiteral("select id, id_user, name, type, radius, "
                                              "min_duration, links, notice_in, notice_out, "
                                              "z, is_active, is_border, is_address, id_group, "
                                              "id_org, geozone = '' from geozones order by id")),
            (QStringList { "10|1|Склад \"Юг\" d'Or|2|105|60|11,12|1|3|4|1|1|0|2|20|0",
                "11|1|Без группы|2|115.5|60|11,12|1|3|4|1|0|0|NULL|20|0",
                "12|1|Двоичная|2|126|60|11,12|1|3|4|1|1|0|0|20|1" }));
        QCOMPARE(stamp("geozones_groups_upd").toLongLong(), 5LL);
        QCOMPARE(stamp("geozones_upd").toLongLong(), 5000000000LL);

        // Groups depth first, siblings by name; an orphan is not listed.
        QStringList listed;
        for (const QJsonObject& g : m_geo->groups())
            listed << QStringLiteral("%1:%2:%3")
                          .arg(g["id"].toInt())
                          .arg(g["idParent"].toInt())
                          .arg(g["level"].toInt());
        // Worked order: among roots, Базы (4) sorts before Склады (1). Under 1, Север (3) comes
        // before Юг (2), at level 1. Group 5 is missing.
        QCOMPARE(listed, (QStringList { "4:0:0", "1:0:0", "3:1:1", "2:1:1" }));
        // Geozones by name; quotes made harmless; a geometry that is not
        // GeoJSON is left out with a log line.
        QCOMPARE(m_geo->geozones().size(), 2);
        const QJsonObject first = m_geo->geozones().at(0);
        QCOMPARE(first["name"].toString(), QStringLiteral("Без группы"));
        QCOMPARE(first["idGroup"].toInt(), 0);
        QCOMPARE(first["geozone"].toObject()["type"].toString(), QStringLiteral("Polygon"));
        // Both the double quotes and the apostrophe come back as dots.
        QCOMPARE(m_geo->geozones().at(1)["name"].toString(), QStringLiteral("Склад .Юг. d.Or"));
        QCOMPARE(m_geo->geozones().at(1)["isBorder"].toBool(), true);
        QCOMPARE(m_geo->geozones().at(1)["radius"].toDouble(), 105.0);
        QVERIFY(log.contains(QStringLiteral("parse json error")));
        QCOMPARE(m_geo->geoZoneJson(10)["id"].toInt(), 10);
        // An id that is not in the list gives an empty object, not one with id 0.
        QVERIFY(m_geo->geoZoneJson(99).isEmpty());

        // The next requests carry the stored stamps.
        m_server->clearReceived();
        QVERIFY(refresh(false));
        PBReqParams sent;
        sent.ParseFromString(m_server->lastOfType(PTGetGeoGroupsList).data());
        // The groups request carries the groups stamp 5 and the zones request the zones stamp,
        // each from its own logins column.
        QCOMPARE(sent.idupdate(), 5ULL);
        sent.ParseFromString(m_server->lastOfType(PTGetGeozoneList).data());
        QCOMPARE(sent.idupdate(), 5000000000ULL);
    }

    // Each row makes both list requests fail the same way: an error packet, a payload that cannot
    // be parsed, or a parsed list without idupdate.
    void failedAnswersKeepTheCache_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("error answer") << "error";
        QTest::newRow("malformed payload") << "malformed";
        QTest::newRow("answer without stamp") << "nostamp";
    }
    void failedAnswersKeepTheCache()
    {
        QFETCH(QString, kind);
        QVERIFY(seed());
        const QStringList before
            = m_cache->rows(QStringLiteral("select * from geozones order by id"));
        const QStringList groupsBefore
            = m_cache->rows(QStringLiteral("select * from geozones_groups"));
        for (PacketTypes type : { PTGetGeoGroupsList, PTGetGeozoneList }) {
            if (kind == QLatin1String("error")) {
                m_server->answerError(type, 5, QStringLiteral("server failure"));
            } else if (kind == QLatin1String("malformed")) {
                // Answers with the request's uid, so the client matches the broken payload to its
                // pending request.
                m_server->on(type, [this, type](QWebSocket*, const PBPacket& request) {
                    PBPacket p;
                    p.set_uid(request.uid());
                    p.set_type(type);
                    // A truncated list whose stamp would parse before the cut.
                    p.set_data(std::string("\x10\x07\x0a\xff\x01\x08", 6));
                    m_server->sendPacket(p);
                });
            } else {
                // An empty geozone list is sent for the groups request too; it carries no idupdate
                // and no entries.
                m_server->answer(type, type, PBGeozoneList());
            }
        }
        // The reload still completes, with geozonesLoaded emitted, even though both answers are
        // rejected.
        QVERIFY(refresh(true));
        QCOMPARE(m_cache->rows(QStringLiteral("select * from geozones order by id")), before);
        QCOMPARE(m_cache->rows(QStringLiteral("select * from geozones_groups")), groupsBefore);
        // Stamps 5 and 50 from seed() are untouched, so the next request asks from the same point.
        QCOMPARE(stamp("geozones_groups_upd").toInt(), 5);
        QCOMPARE(stamp("geozones_upd").toInt(), 50);
        QCOMPARE(m_geo->geozones().size(), 3);
    }

    // The two zones share id 20, so the second insert fails and the whole new list must be
    // dropped, leaving 10, 11 and 12 in place.
    void unwritableListKeepsTheOldRows()
    {
        QVERIFY(seed());
        PBGeozoneList zones;
        zones.set_idupdate(60);
        *zones.add_geozones() = zone(20, "Новая", Square);
        *zones.add_geozones() = zone(20, "Дубликат", Square); // the second insert fails
        answerZones(zones);
        QVERIFY(refresh(true));
        QCOMPARE(m_cache->column(QStringLiteral("select id from geozones order by id")),
            (QVariantList { 10, 11, 12 }));
        // The stamp did not advance: the next request asks for everything.
        QCOMPARE(stamp("geozones_upd").toInt(), 0);
        // The in-memory list keeps the three seeded zones as well as the cache.
        QCOMPARE(m_geo->geozones().size(), 3);
    }

    // A save answered with id 33 reports that id, emits requestDone once and then asks for the
    // geozone list again; an error answer reports -1.
    void saveAnswersAndRefreshes()
    {
        QVERIFY(seed());
        PBGeozoneList saved;
        saved.add_geozones()->set_id(33);
        m_server->answer(PTSetGeozone, PTSetGeozone, saved);
        QSignalSpy savedSpy(m_geo.get(), &GeoZonesClient::geoZoneSaved);
        QSignalSpy done(m_geo.get(), &GeoZonesClient::requestDone);
        m_server->clearReceived();
        // Id 0 marks a new geozone; the id reported back comes from the server's answer, not from
        // this message.
        m_geo->saveGeoZone(zone(0, "Новая", Square));
        QVERIFY(savedSpy.wait(5000));
        QCOMPARE(savedSpy.first().first().toInt(), 33);
        QCOMPARE(done.size(), 1);
        QVERIFY(m_server->waitForType(PTGetGeozoneList));

        // This replaces the earlier success answer for PTSetGeozone, so the second save meets an
        // error with code 3.
        m_server->answerError(PTSetGeozone, 3, QStringLiteral("no"));
        savedSpy.clear();
        m_geo->saveGeoZone(zone(0, "Новая", Square));
        QVERIFY(savedSpy.wait(5000));
        QCOMPARE(savedSpy.first().first().toInt(), -1);
    }

    // A server may mark its successful answers with errorCode 0 rather than
    // leave the field out; both read as success.
    void successWithOrWithoutErrorCodeZero_data()
    {
        QTest::addColumn<bool>("markSuccess");
        QTest::newRow("errorCode absent") << false;
        QTest::newRow("errorCode 0") << true;
    }
    // Both ways of marking success must give the same cached lists, stamps, routes and saved id.
    void successWithOrWithoutErrorCodeZero()
    {
        QFETCH(bool, markSuccess);
        m_server->setMarkSuccess(markSuccess);
        QVERIFY(seed());
        QCOMPARE(m_cache->column(QStringLiteral("select id from geozones order by id")),
            (QVariantList { 10, 11, 12 }));
        QCOMPARE(m_cache->column(QStringLiteral("select id from geozones_groups order by id")),
            (QVariantList { 1, 2 }));
        QCOMPARE(stamp("geozones_upd").toInt(), 50);

        PBTable routes;
        addRouteRow(&routes, 100, QStringLiteral("Маршрут"), 1000);
        // This row has id 0 and is also the last row; only route 100 is stored from this answer.
        addRouteRow(&routes, 0, QString(), 1001);
        m_server->answerProcedure(QStringLiteral("geozones.cl_routes_get"), routes);
        QSignalSpy routesLoaded(m_geo.get(), &GeoZonesClient::routesLoaded);
        m_geo->getRoutes(false);
        QVERIFY(routesLoaded.wait(5000));
        QCOMPARE(m_cache->rows(QStringLiteral("select id, name from routes")),
            QStringList { "100|Маршрут" });

        PBGeozoneList saved;
        saved.add_geozones()->set_id(33);
        m_server->answer(PTSetGeozone, PTSetGeozone, saved);
        QSignalSpy savedSpy(m_geo.get(), &GeoZonesClient::geoZoneSaved);
        m_geo->saveGeoZone(zone(0, "Новая", Square));
        QVERIFY(savedSpy.wait(5000));
        QCOMPARE(savedSpy.first().first().toInt(), 33);
    }

    // getGeoZone fills the message from the cached row, so idorg is the account's 20 and radius is
    // 105 for zone 10.
    void editMessageFromTheCache()
    {
        QVERIFY(seed());
        PBGeozone g;
        m_geo->getGeoZone(10, &g);
        QCOMPARE(g.id(), 10);
        QCOMPARE(g.idorg(), Org);
        QCOMPARE(QString::fromStdString(g.name()), QStringLiteral("Б"));
        QCOMPARE(g.links_size(), 2);
        QCOMPARE(g.idgroup(), 1);
        QCOMPARE(g.radius(), 105.0f);
        m_geo->getGeoZone(11, &g);
        // Zone 11 was stored with NULL id_group, so the field stays unset rather than being set to
        // 0.
        QVERIFY(!g.has_idgroup());
        // For an unknown id the message comes back with id 0 and defaults: active, address and not
        // border.
        m_geo->getGeoZone(999, &g);
        QCOMPARE(g.id(), 0);
        QVERIFY(g.isactive() && g.isaddress() && !g.isborder());
    }

    // Each row gives the answer's row count, whether the load is forced, the routes expected in
    // the cache, the routes_upd stamp afterwards and the expected number of routesLoaded signals.
    void routeAnswers_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("stampAfter");
        QTest::addColumn<int>("loadedSignals");
        const QStringList old { "1|Старый" };
        // With no rows the old route and stamp 9 stay; only a forced load still emits
        // routesLoaded.
        QTest::newRow("no rows") << 0 << false << old << 9 << 0;
        QTest::newRow("no rows, forced") << 0 << true << old << 9 << 1;
        // The last row of an answer is not stored as a route. A closing row alone wipes the old
        // route and resets the stamp to 0.
        QTest::newRow("closing row only") << 1 << false << QStringList() << 0 << 1;
        // Rows 100, 101 and 102 have stamps 1000 to 1002; 102 is the closing row, so 100 and 101
        // are stored and the stamp becomes 1001.
        QTest::newRow("two routes and the closing row")
            << 3 << false << QStringList { "100|Маршрут 100", "101|Маршрут 101" } << 1001 << 1;
    }
    void routeAnswers()
    {
        QFETCH(int, rows);
        QFETCH(bool, forced);
        QFETCH(QStringList, stored);
        QFETCH(int, stampAfter);
        QFETCH(int, loadedSignals);
        QVERIFY(m_cache->exec(
            QStringLiteral("insert into routes (id, name, id_org) values (1, 'Старый', ?)"),
            { Org }));
        // Stamp 9 is what every request below must carry, forced or not.
        QVERIFY(m_cache->exec(QStringLiteral("update logins set routes_upd = 9")));
        PBTable table;
        for (int i = 0; i < rows; ++i)
            addRouteRow(&table, 100 + i, QStringLiteral("Маршрут %1").arg(100 + i), 1000 + i);
        m_server->answerProcedure(QStringLiteral("geozones.cl_routes_get"), table);
        QSignalSpy loaded(m_geo.get(), &GeoZonesClient::routesLoaded);
        m_geo->getRoutes(forced);
        QVERIFY(m_server->waitForType(PTGetTable));
        // Waiting for the request spins the event loop, so the answer may
        // already have been handled: count the signals rather than wait for one.
        if (loadedSignals)
            QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= loadedSignals, 5000);
        else
            QVERIFY(m_server->roundTrip());
        QCOMPARE(loaded.size(), loadedSignals);
        QCOMPARE(m_cache->rows(QStringLiteral("select id, name from routes order by id")), stored);
        QCOMPARE(stamp("routes_upd").toInt(), stampAfter);
        const PBGetTable call
            = m_server->procedureCalls(QStringLiteral("geozones.cl_routes_get")).last();
        // The first cell names the user through DFIdUser rather than a number, and the second
        // carries the stored stamp 9.
        QCOMPARE(call.values(0).vdefined(), DFIdUser);
        QCOMPARE(call.values(1).vint(), 9);
        if (rows == 3) {
            QCOMPARE(m_geo->routes().size(), 2);
            const QJsonObject r = m_geo->routes().first();
            QCOMPARE(r["geozones_list"].toString(), QStringLiteral("1,-2,3"));
            QCOMPARE(r["max_duration"].toInt(), 3600);
            QCOMPARE(r["control_geozone"].toInt(), 3);
        }
    }

    // Even an error answer emits routesLoaded, and the cached route 1 is still listed.
    void failedRouteAnswerKeepsTheRoutes()
    {
        QVERIFY(m_cache->exec(
            QStringLiteral("insert into routes (id, name, id_org) values (1, 'Старый', ?)"),
            { Org }));
        m_server->answerError(PTGetTable, 5, QStringLiteral("failure"));
        QSignalSpy loaded(m_geo.get(), &GeoZonesClient::routesLoaded);
        m_geo->getRoutes(true);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(m_geo->routes().size(), 1);
    }

    // The save call has six cells, and a seventh holding the control geozone is added only when
    // that id is nonzero.
    void saveRouteSendsSixOrSevenCells_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("cells");
        QTest::newRow("without control geozone") << 0 << 6;
        QTest::newRow("with control geozone") << 42 << 7;
    }
    void saveRouteSendsSixOrSevenCells()
    {
        QFETCH(int, control);
        QFETCH(int, cells);
        m_server->answerProcedure(QStringLiteral("geozones.cl_routes_save"), PBTable());
        QSignalSpy done(m_geo.get(), &GeoZonesClient::requestDone);
        m_geo->saveRoute(5, QStringLiteral("Маршрут"), QStringLiteral("1,2"), 600, 15, control);
        QVERIFY(done.wait(5000));
        const PBGetTable call
            = m_server->procedureCalls(QStringLiteral("geozones.cl_routes_save")).last();
        QCOMPARE(call.values_size(), cells);
        // The sixth cell carries 15, the fifth argument of saveRoute.
        QCOMPARE(call.values(5).vint(), 15);
        if (control)
            QCOMPARE(call.values(6).vint(), control);
        // A second table request follows the save call: the routes are loaded again.
        QVERIFY(m_server->waitForType(PTGetTable, 2));
    }
};

QTEST_MAIN(TestGeoZonesClient)
#include "tst_geozonesclient.moc"
