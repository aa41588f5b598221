// The objects list model on a seeded cache: the tree and its keys, live
// states and the offline marking on an injected clock, the status filters,
// the quick search, search clauses and the view state.
#include "objects/deviceslist.h"
#include "objects/searchclause.h"
#include "session/sqlfunctions.h"
#include "objectsfixture.h"

#include "logcapture.h"
#include "sqlquery.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

namespace {
// Fixed epoch second that the seeded states are stamped against and the injected clock starts
// from, so every age in these tests is exact.
const qint64 Now = 1700000000;
}

class TestDevicesList : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<DevicesList> list;
    std::unique_ptr<QAbstractItemModelTester> treeTester;
    std::unique_ptr<QAbstractItemModelTester> proxyTester;
    // Read by the list through setClock on every check; tests move it to age the seeded states
    // without waiting.
    qint64 clock = Now;

    // Both helpers look items up by tag; key dereferences without a null check, so it is only used
    // for tags the tree holds.
    QmlTreeModelItem* item(int tag) { return list->treeModel()->itemByTag(tag); }
    QJsonValue key(int tag, const QString& name) { return item(tag)->jsonObject().value(name); }

    // Two device types, groups 10 and 20, and five objects: 4 has group 0, the no-group case, and
    // 5 names group 30, which has no dev_groups row, so the tree shows a placeholder for it.
    void seed()
    {
        cache->exec("insert into dev_types values (1,'Teltonika FMB'),(2,'Галилео')");
        cache->exec("insert into dev_groups (id_dev_group, name, id_update) values "
                    "(10,'Север',3),(20,'Юг',4)");
        cache->exec(
            "insert into device (id_dev, name, id_dev_group, id_dev_type, sim1, f_block, f_repair, "
            "id_update_base, id_update_info) values "
            "(1,'КамАЗ 101',10,1,'79001112233',0,1,1,5),"
            "(2,'ГАЗель 7',10,2,'79004445566',1,0,1,6),"
            "(3,'Volvo''s truck',20,1,'79007778899',0,0,1,7),"
            "(4,'Трактор',0,2,'',0,0,1,2),"
            "(5,'Lost',30,1,'',0,0,1,1)");
        // Live states: 1 moving now, 2 silent 900 s, 3 parked 899 s, 4 a day ago, 5 none.
        const auto state = [&](int id, qint64 ago, int sat, int din, int dout, const char* moving,
                               qint64 upd) {
            // Every state shares one position and a speed of 41.6; tm_event is Now minus the age,
            // and the id_update marks run from 100 to 103, so a rebuild's last state mark is 103.
            cache->exec(
                "update device set tm_event=?, lon=37.6, lat=55.7, speed=41.6, sat=?, d_inputs=?, "
                "d_outputs=?, is_moving=?, id_update=? where id_dev=?",
                { Now - ago, sat, din, dout, moving, upd, id });
        };
        state(1, 10, 9, 3, 1, "true", 100);
        state(2, 900, 2, 0, 0, "false", 101);
        state(3, 899, 7, 4, 0, "false", 102);
        state(4, 86400, 5, 0, 0, "false", 103);
        // Object 1 gets an ignition sensor reading 1 and a fuel sensor with a NULL value; object 3
        // gets two ignition sensors, the first reading 0, which keeps 3 out of the ignition
        // filter.
        cache->exec("insert into sensor_events (id_dev,id_sensor,name,type,value,order_num) values "
                    "(1,1,'Зажигание',2,1,0),(1,2,'Fuel',1,NULL,1),(3,3,'Зажигание',2,0,0),(3,4,'"
                    "Зажигание 2',2,1,1)");
        // Sensor mark 900 on both objects, which lastSensorsMark must report after a rebuild.
        cache->exec("update device set id_update_sensors = 900 where id_dev in (1,3)");
    }

    // The clock is injected before init so no offline check sees real time; the two testers check
    // both models' invariants on every change and fail the running test on a violation.
    void makeList()
    {
        list = std::make_unique<DevicesList>();
        list->setClock([this] { return clock; });
        list->setDatabase(cache->database());
        list->init();
        treeTester = std::make_unique<QAbstractItemModelTester>(
            list->treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxyTester = std::make_unique<QAbstractItemModelTester>(
            list->proxyModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Tags of the rows the proxy currently shows, in display order, read through TagRole.
    QList<int> shownTags()
    {
        QList<int> tags;
        for (int row = 0; row < list->proxyModel()->rowCount(); ++row)
            tags << list->proxyModel()->index(row, 0).data(QmlTreeModel::TagRole).toInt();
        return tags;
    }

    // Objects have positive tags, while groups, the no-group row and the root do not, so this
    // collects the objects a filter or search leaves in, sorted for comparison.
    QList<int> passingObjects()
    {
        QList<int> ids;
        for (int row = 0; row < list->treeModel()->itemCount(); ++row) {
            const QmlTreeModelItem* i = list->treeModel()->itemAt(row);
            if (i->tag().toInt() > 0 && !i->filteredOut)
                ids << i->tag().toInt();
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

private slots:
    // Each test starts from a fresh seeded cache and a new list, with the clock back at Now.
    void init()
    {
        clock = Now;
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        seed();
        makeList();
    }
    void cleanup()
    {
        // Torn down in reverse: the testers watch models the list owns, and the list reads through
        // the cache's database.
        proxyTester.reset();
        treeTester.reset();
        list.reset();
        cache.reset();
    }

    void emptyCacheHoldsOnlyTheRoot()
    {
        // With no objects the group rows go as well; only the root remains, with zero totals.
        cache->exec("delete from device");
        list->reload();
        QCOMPARE(list->treeModel()->itemCount(), 1);
        QCOMPARE(item(DevicesList::RootTag)->name(), QStringLiteral("Все объекты"));
        QCOMPARE(key(DevicesList::RootTag, "totalDevices").toInt(), 0);
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 0);
    }

    void treeShapeNamesAndCounts()
    {
        QSignalSpy reloaded(list.get(), &DevicesList::reloaded);
        list->reload();
        QCOMPARE(reloaded.count(), 1);
        // The signal's first argument is true for this rebuild.
        QVERIFY(reloaded.first().first().toBool());
        QmlTreeModel* m = list->treeModel();
        QStringList rows;
        for (int row = 0; row < m->itemCount(); ++row)
            rows << m->itemAt(row)->tag().toString() + ":" + m->itemAt(row)->name();
        // Ordered by group name (NULL first), then group id, then name.
        QCOMPARE(rows,
            (QStringList { "-1234567890:Все объекты", "0:Без группы", "4:Трактор",
                "-30:Запрос названия группы...", "5:Lost", "-10:Север", "2:ГАЗель 7", "1:КамАЗ 101",
                "-20:Юг", "3:Volvo's truck" }));
        // A group row's tag is the negated group id (-10 for group 10), while its id_dev_group key
        // keeps the positive id; the no-group row keeps tag 0.
        QCOMPARE(key(-10, "totalDevices").toInt(), 2);
        QCOMPARE(key(0, "totalDevices").toInt(), 1);
        QCOMPARE(key(DevicesList::RootTag, "totalDevices").toInt(), 5);
        QCOMPARE(key(-10, "id_dev_group").toInt(), 10);
        // Online within a day: 1, 2 and 3 (4 is exactly a day old).
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 3);
        // Group 10 holds objects 1 and 2, both less than a day old; the no-group row holds only 4,
        // which is exactly a day old.
        QCOMPARE(key(-10, "onlineDevices").toInt(), 2);
        QCOMPARE(key(0, "onlineDevices").toInt(), 0);
        QCOMPARE(key(1, "dev_type_name").toString(), QStringLiteral("Teltonika FMB"));
        QCOMPARE(key(1, "gr_name").toString(), QStringLiteral("Север"));
        QCOMPARE(key(1, "f_repair").toInt(), 1);
        QCOMPARE(key(1, "sim1").toString(), QStringLiteral("79001112233"));
        // The stored 41.6 arrives as 42.0.
        QCOMPARE(key(1, "speed").toDouble(), 42.0);
        QCOMPARE(key(1, "tm_event").toDouble(), double(Now - 10));
        QCOMPARE(key(1, "id_update").toDouble(), 100.0);
        // Flags are the numbers 0 and 1 on every path (the map reads them
        // as integers).
        QCOMPARE(key(1, "f_ignition"), QJsonValue(1));
        QCOMPARE(key(1, "f_guard"), QJsonValue(1));
        QCOMPARE(key(1, "f_alarm"), QJsonValue(0));
        QCOMPARE(key(1, "f_engine_lock"), QJsonValue(1));
        QCOMPARE(key(3, "f_alarm"), QJsonValue(1));
        // Object 1 is 10 s old and not offline; object 5 has no state at all, and a rebuild does
        // not mark it either.
        QCOMPARE(key(1, "f_offline"), QJsonValue(0));
        QCOMPARE(key(5, "f_offline"), QJsonValue(0));
        // Object 5's JSON has no lon key (see the "no state" row below), so the undefined value
        // reads as an empty string.
        QCOMPARE(key(5, "lon").toString(), QString()); // NULL state column
        // Sensors in order; a NULL value leaves "value" out.
        const QJsonArray sensors = key(1, "sensors").toArray();
        QCOMPARE(sensors.size(), 2);
        QCOMPARE(sensors.at(0).toObject().value("value").toDouble(), 1.0);
        QVERIFY(!sensors.at(1).toObject().contains("value"));
        QCOMPARE(sensors.at(1).toObject().value("name").toString(), QStringLiteral("Fuel"));
        // The highest seeded id_update, which comes from object 4.
        QCOMPARE(list->lastStateMark(), 103);
        QCOMPARE(list->lastSensorsMark(), 900);
    }

    // Every reader sees one item the same way: the JSON role the views
    // read, the item's JSON object, single keys (the map, the filters, the
    // alarms), a copy (the dashboard, the map's current item); with every
    // key the list publishes, and a copy stays as it was when the object
    // changes.
    void everyReaderSeesTheSameKeys_data()
    {
        // Keys that every object carries.
        const QStringList tree { "tag", "name", "dev_type_name", "f_offline", "id_dev_group",
            "gr_name", "id_icon", "f_block", "id_dev_type", "sim1", "sim2", "f_repair",
            "f_downtime", "f_favorite" };
        // Keys added only for an object with a stored state; "sensors" is added only for one with
        // sensor rows, which is why object 2 lacks it.
        const QStringList state { "tm_event", "lon", "lat", "speed", "a_inputs", "a_inputs_raw",
            "d_inputs", "d_outputs", "sat", "power", "battery", "gsm", "curs", "status",
            "f_ignition", "f_guard", "f_alarm", "f_engine_lock", "tm_move", "is_moving", "odometer",
            "motometer", "id_update" };
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("state and sensors") << 1 << tree + state + QStringList { "sensors" };
        QTest::newRow("state") << 2 << tree + state;
        QTest::newRow("no state") << 5 << tree;
    }
    void everyReaderSeesTheSameKeys()
    {
        QFETCH(int, id);
        QFETCH(QStringList, keys);
        list->reload();
        QmlTreeModelItem* object = item(id);
        const QJsonObject json = object->jsonObject();
        QStringList sortedKeys = keys;
        sortedKeys.sort();
        // QJsonObject lists its keys sorted, so this checks the exact key set, with nothing extra
        // and nothing missing.
        QCOMPARE(json.keys(), sortedKeys);
        const QModelIndex index = list->treeModel()->indexOfItem(object);
        QCOMPARE(index.data(QmlTreeModel::JsonObjectRole).toJsonObject(), json);
        for (const QString& key : keys) {
            // value gives a QJsonValue and jsonValue a QVariant; for every published key both must
            // agree with the item's JSON object.
            QCOMPARE(object->value(key), json.value(key));
            QCOMPARE(object->jsonValue(key), json.value(key).toVariant());
        }
        QVERIFY(object->value("no such key").isUndefined());
        QVERIFY(!object->jsonValue("no such key").isValid());
        QCOMPARE(json.value("tag").toString(), QString::number(id));
        QCOMPARE(json.value("name").toString(), object->name());

        // A copy taken before the changes below; it must not follow the live item.
        const QmlTreeModelItem copy = list->treeModel()->itemCopyByTag(id);
        QCOMPARE(copy.jsonObject(), json);
        // A new state and a favorite set directly on the model: both must reach the live item,
        // while the copy keeps the old JSON.
        cache->exec("update device set lon = 40.5, sat = 11, d_inputs = 4, id_update = 300 where "
                    "id_dev = ?",
            { id });
        list->updateDevStates();
        list->treeModel()->setItemJsonValue(id, "f_favorite", 1);
        QCOMPARE(object->value("lon").toDouble(), 40.5);
        // d_inputs 4 raises the alarm flag, as it does for object 3 in the seed.
        QCOMPARE(object->value("f_alarm"), QJsonValue(1));
        QCOMPARE(object->jsonObject().value("f_favorite"), QJsonValue(1));
        QCOMPARE(copy.jsonObject(), json);
        QCOMPARE(copy.value("lon"), json.value("lon"));
    }

    // The list orders the objects and their sensors itself; the order is the
    // one SQLite gives the cache's texts (by code point, NULL first), also
    // for texts beyond the basic plane, equal names and empty or NULL ones.
    void ordersAsTheCacheOrders_data()
    {
        QTest::addColumn<bool>("showGroups");
        QTest::addColumn<QString>("order");
        // The expected order comes from SQLite itself: group name through a subquery, then group
        // id, then name.
        QTest::newRow("grouped") << true
                                 << "(select name from dev_groups g where g.id_dev_group = "
                                    "d.id_dev_group), id_dev_group, name";
        QTest::newRow("flat") << false << "name";
    }
    void ordersAsTheCacheOrders()
    {
        QFETCH(bool, showGroups);
        QFETCH(QString, order);
        // Group 40 repeats group 20's name, so ties fall to the group id; 50 has a NULL name, 80
        // an empty one, and 60 and 70 take the two escaped texts as names.
        cache->exec("insert into dev_groups (id_dev_group, name) values (40,'Юг'),(50,NULL),"
                    "(60,?),(70,?),(80,'')",
            { QString::fromUtf8("\xef\xbc\xa1"), QString::fromUtf8("\xf0\x9f\x9a\x9a") });
        // The names include the escaped texts, case pairs, an empty name and an apostrophe; each
        // goes into all seven groups, group 0 and the seeded group 20 among them.
        const QStringList names { QString::fromUtf8("\xf0\x9f\x9a\x9a truck"),
            QString::fromUtf8("\xef\xbc\xa1 wide"), "b", "B", "", "Юг", "юг", "Volvo's truck" };
        // Ids from 100 stay clear of the seeded 1 to 5.
        int id = 100;
        const QList<int> groups { 40, 50, 60, 70, 80, 20, 0 };
        for (const QString& name : names) {
            for (int group : groups)
                cache->exec("insert into device (id_dev, name, id_dev_group) values (?,?,?)",
                    { id++, name, group });
        }
        // Two objects with NULL names, one in group 60 and one without a group.
        cache->exec("insert into device (id_dev, name, id_dev_group) values (?,NULL,?),(?,NULL,?)",
            { id, 60, id + 1, 0 });
        // Object 2's sensors share order_num 1 four times, plus one NULL and one 0, so names
        // decide among equal order numbers and the NULL comes first.
        cache->exec("insert into sensor_events (id_dev,name,type,order_num) values "
                    "(2,'b',1,1),(2,?,1,1),(2,'B',1,1),(2,?,1,1),(2,'z',1,NULL),(2,'a',1,0)",
            { names.at(0), names.at(1) });
        // A new sensor mark shows that the rebuild read these rows.
        cache->exec("update device set id_update_sensors = 901 where id_dev = 2");

        // An empty SQL clause rebuilds the whole tree, grouped or flat as the data row asks.
        list->setState(QJsonObject {
            { "Clause", QJsonObject { { "SQL", "" }, { "showGroups", showGroups } } } });
        QStringList shown;
        for (int row = 0; row < list->treeModel()->itemCount(); ++row) {
            const QmlTreeModelItem* i = list->treeModel()->itemAt(row);
            if (i->tag().toInt() > 0)
                shown << i->tag().toString();
        }
        // cache->rows gives each id as text, so the tags are compared as strings.
        QCOMPARE(shown, cache->rows("select id_dev from device d order by " + order));
        QStringList sensorNames;
        for (const QJsonValue& sensor : key(2, "sensors").toArray())
            sensorNames << sensor.toObject().value("name").toString();
        QCOMPARE(sensorNames,
            cache->rows(
                "select name from sensor_events where id_dev = 2 order by order_num, name"));
        QCOMPARE(list->lastSensorsMark(), 901);
    }

    void flatListHasNoGroups()
    {
        // Empty SQL with showGroups false gives the flat tree.
        QJsonObject clause { { "SQL", "" }, { "showGroups", false } };
        list->setState(QJsonObject { { "Clause", clause } });
        QmlTreeModel* m = list->treeModel();
        // The root plus the five seeded objects, with no group rows.
        QCOMPARE(m->itemCount(), 6);
        for (int row = 1; row < m->itemCount(); ++row) {
            QCOMPARE(m->itemAt(row)->parent, m->itemAt(0));
            // Each object hangs from the root, and its id_dev_group reads as RootTag instead of
            // its real group.
            QCOMPARE(
                m->itemAt(row)->jsonObject().value("id_dev_group").toInt(), DevicesList::RootTag);
        }
        // Ordered by name alone: Latin comes before Cyrillic by code point, and Lost before
        // Volvo's truck.
        QCOMPARE(m->itemAt(1)->name(), QStringLiteral("Lost"));
    }

    void offlineBoundaries()
    {
        list->reload();
        // The boundary is inclusive: 900 s is offline, 899 s is not.
        QCOMPARE(key(2, "f_offline"), QJsonValue(1)); // 900 s
        QCOMPARE(key(3, "f_offline"), QJsonValue(0)); // 899 s
        // One second later object 3 is 900 s old, but only a check marks it.
        clock = Now + 1;
        list->checkOfflineDevices();
        QCOMPARE(key(3, "f_offline"), QJsonValue(1));
        // Back online only through a new state.
        cache->exec("update device set tm_event = ?, id_update = 200 where id_dev = 3", { clock });
        list->updateDevStates();
        QCOMPARE(key(3, "f_offline"), QJsonValue(0));
        QCOMPARE(list->lastStateMark(), 200);
    }

    // States are counted per object as they arrive; an object whose last
    // state leaves the day's window without a new one is taken off the
    // online counts by the offline check, even when it marks nobody.
    void offlineCheckFollowsTheDaysWindow()
    {
        list->reload();
        // At Now + 900, object 1 is 910 s old and 3 is 1799 s old; both still count online, since
        // only age past a day leaves the counts: 1 and 2 in group 10, and 1, 2 and 3 at the root.
        clock = Now + 900;
        list->checkOfflineDevices(); // 1, 3 and 5 go offline
        QCOMPARE(key(-10, "onlineDevices").toInt(), 2);
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 3);
        // Object 2's state is Now - 900, so at Now + 85500 it is exactly 86400 s old and leaves
        // the window; group 10 drops to 1 and the root to 2.
        clock = Now + 85500; // 2's state is a day old, nobody goes offline now
        list->checkOfflineDevices();
        QCOMPARE(key(-10, "onlineDevices").toInt(), 1);
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 2);
    }

    // Over hours of states and checks (the clock also put back once), the
    // offline marks and the online counts are what their definitions give
    // at every check: marked by a check when the last event is 900 s or
    // more from the clock either way, set by each state read; counted while
    // the last event is less than a day old. Steps: "t S" puts the clock at
    // Now + S, "r ID A" reads a state of ID stamped A seconds before the
    // clock (negative: ahead of it), "c" checks and compares.
    void offlineMarksAndCountsFollowTheClock_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Checks come between the states: each finds the object's last
        // queued moment past and its newer state not yet due.
        QStringList reporting;
        // Each round reads object 1 stamped 5 s before the clock and checks 400 s later, when it
        // is 405 s old and stays online; the 31 rounds cover 0 to 18000 s.
        for (int k = 0; k <= 30; ++k)
            reporting << QStringLiteral("t %1").arg(k * 600) << QStringLiteral("r 1 5")
                      << QStringLiteral("t %1").arg(k * 600 + 400) << QStringLiteral("c");
        // After the last read at 18600 the object is 405 s old at 19000, 1405 s (offline) at
        // 20000, 85405 s (offline, still counted) at 104000 and 86405 s (no longer counted) at
        // 105000.
        reporting << QStringLiteral("t 18600") << QStringLiteral("r 1 5")
                  << QStringLiteral("t 19000") << QStringLiteral("c") << QStringLiteral("t 20000")
                  << QStringLiteral("c") << QStringLiteral("t 104000") << QStringLiteral("c")
                  << QStringLiteral("t 105000") << QStringLiteral("c");
        QTest::newRow("an object that keeps reporting, then falls silent") << reporting;
        // Stamped 2000 s ahead: a read leaves it unmarked because clock minus event is negative, a
        // check marks it because the distance either way is 2000 s, and it stays counted since its
        // age is below a day.
        QTest::newRow("a state stamped ahead of the clock") << QStringList { "c", "r 3 -2000", "c",
            "t 1200", "r 3 -500", "c", "t 2100", "c", "t 2700", "c", "r 3 -950", "c" };
        // At Now - 5000, object 1's event is 4990 s ahead of the clock, so the check marks it; the
        // reads of object 2 are then judged from the moved clock.
        QTest::newRow("the clock put back") << QStringList { "t 1000", "c", "t -5000", "c",
            "r 2 10", "t -4000", "c", "t 2000", "c", "r 2 0", "t 2500", "c" };
        // Object 2, read 86395 s old, is counted at 87000 but marked offline; at 88000 it is 87395
        // s old and leaves the counts. Object 1, read 100000 s old, stays out of the window until
        // the read that is 10 s old.
        QTest::newRow("leaving the day's window and coming back")
            << QStringList { "t 86000", "c", "t 87000", "c", "r 4 0", "r 2 86395", "c", "t 88000",
                   "c", "t 175000", "c", "r 1 100000", "c", "r 1 10", "c" };
    }
    void offlineMarksAndCountsFollowTheClock()
    {
        QFETCH(QStringList, steps);
        // The expected model below mirrors the list: event holds each object's last tm_event,
        // offline the expected mark, and groups the objects under each row tag.
        list->reload();
        // The seeded states (5 has none), and the marks the rebuild gives.
        QMap<int, qint64> event { { 1, Now - 10 }, { 2, Now - 900 }, { 3, Now - 899 },
            { 4, Now - 86400 } };
        // The rebuild marks 2 (900 s) and 4 (a day), not 3 (899 s) nor 5, which has no state.
        QMap<int, int> offline { { 1, 0 }, { 2, 1 }, { 3, 0 }, { 4, 1 }, { 5, 0 } };
        const QMap<int, QList<int>> groups { { -10, { 1, 2 } }, { -20, { 3 } }, { 0, { 4 } },
            { -30, { 5 } }, { DevicesList::RootTag, { 1, 2, 3, 4, 5 } } };
        // Marks for the reads start at 1001, above every seeded id_update, and grow with each
        // read, so each row is newer than the last.
        qint64 update = 1000;
        for (const QString& step : steps) {
            const QStringList part = step.split(QLatin1Char(' '));
            if (part.at(0) == QLatin1String("t")) {
                clock = Now + part.at(1).toLongLong();
            } else if (part.at(0) == QLatin1String("r")) {
                const int id = part.at(1).toInt();
                event[id] = clock - part.at(2).toLongLong();
                // A read sets the mark from clock minus event alone, so a stamp ahead of the clock
                // reads as online.
                offline[id] = clock - event[id] >= 900 ? 1 : 0;
                cache->exec("update device set tm_event = ?, id_update = ? where id_dev = ?",
                    { event[id], ++update, id });
                list->updateDevStates();
            } else {
                list->checkOfflineDevices();
                for (int id = 1; id <= 5; ++id) {
                    // A check only raises marks, by the distance either way; object 5 has no
                    // event, so value 0 puts it far from any clock and every check marks it.
                    if (qAbs(clock - event.value(id, 0)) >= 900)
                        offline[id] = 1;
                    QVERIFY2(key(id, "f_offline").toInt() == offline.value(id),
                        qPrintable(QStringLiteral("%1: object %2").arg(step).arg(id)));
                }
                for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
                    int online = 0;
                    for (int id : g.value())
                        online += event.contains(id) && clock - event.value(id) < 86400;
                    QVERIFY2(key(g.key(), "onlineDevices").toInt() == online,
                        qPrintable(QStringLiteral("%1: group %2 counts %3, not %4")
                                       .arg(step)
                                       .arg(g.key())
                                       .arg(key(g.key(), "onlineDevices").toInt())
                                       .arg(online)));
                }
            }
        }
    }

    void offlineTimerRuns()
    {
        list->reload();
        // A small interval so the timer fires within QTRY's wait; at Now + 100 object 3 is 999 s
        // old.
        list->setOfflineCheckInterval(20);
        clock = Now + 100;
        QTRY_COMPARE(key(3, "f_offline"), QJsonValue(1));
    }

    void statusFilters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QList<int>>("objects");
        // Filter numbers are cast to DevicesFilter below; online and offline split the objects by
        // the rebuild's marks, with 2 at 900 s and 4 at a day.
        QTest::newRow("none") << 0 << QList<int> { 1, 2, 3, 4, 5 };
        QTest::newRow("online") << 1 << QList<int> { 1, 3, 5 };
        QTest::newRow("offline") << 2 << QList<int> { 2, 4 };
        QTest::newRow("no coordinates") << 3 << QList<int> { 2, 5 };
        QTest::newRow("guard") << 4 << QList<int> { 1 };
        QTest::newRow("engine lock") << 5 << QList<int> { 1 };
        QTest::newRow("blocked") << 6 << QList<int> { 2 };
        QTest::newRow("ignition") << 7 << QList<int> { 1 }; // 3's first ignition sensor reads 0
        // Object 4 is made a favorite by the test itself before the rebuild.
        QTest::newRow("favorite") << 8 << QList<int> { 4 };
        QTest::newRow("repair") << 9 << QList<int> { 1 };
        // No seeded object has a downtime, so only the root stays in sight.
        QTest::newRow("downtime") << 10 << QList<int> {};
        QTest::newRow("moving") << 11 << QList<int> { 1 };
        QTest::newRow("parked") << 12 << QList<int> { 2, 3, 4, 5 };
    }
    void statusFilters()
    {
        QFETCH(int, filter);
        QFETCH(QList<int>, objects);
        cache->exec("update device set f_favorite = 1 where id_dev = 4");
        list->reload();
        list->setFilter(static_cast<DevicesFilter>(filter));
        QCOMPARE(passingObjects(), objects);
        const QString title = item(DevicesList::RootTag)->name();
        // Any filter other than none turns the root's title into a count of the objects that pass.
        QCOMPARE(title,
            filter == 0 ? QStringLiteral("Все объекты")
                        : QStringLiteral("Найдено: %1").arg(objects.size()));
        // The root stays even when nothing passes; empty groups go.
        QVERIFY(shownTags().contains(DevicesList::RootTag));
        if (filter == 10)
            QCOMPARE(shownTags(), QList<int> { DevicesList::RootTag });
    }

    void quickSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("objects");
        // The search ignores case for Cyrillic and Latin alike.
        QTest::newRow("lower-case Cyrillic") << "камаз" << QList<int> { 1 };
        QTest::newRow("upper-case Latin") << "VOLVO" << QList<int> { 3 };
        QTest::newRow("apostrophe") << "o's" << QList<int> { 3 };
        // Only object 4 passes ^4$; no seeded name is a bare 4, so the match is on the id.
        QTest::newRow("by id") << "^4$" << QList<int> { 4 };
        // The #t: prefix searches type names, and objects 2 and 4 have type 2; #p: searches phone
        // numbers, matching object 2's sim1.
        QTest::newRow("type") << "#t:галил" << QList<int> { 2, 4 };
        QTest::newRow("phone") << "#p:4445" << QList<int> { 2 };
        QTest::newRow("regexp") << "^(ГАЗ|LOST)" << QList<int> { 2, 5 };
        // An unbalanced pattern passes nothing and reports a search error.
        QTest::newRow("invalid pattern") << "(abc" << QList<int> {};
    }
    void quickSearch()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, objects);
        list->reload();
        QSignalSpy error(list.get(), &DevicesList::searchErrorChanged);
        list->setSearchText(text);
        QCOMPARE(passingObjects(), objects);
        QCOMPARE(list->searchError().isEmpty(), text != "(abc");
        // The error signal fires once for the bad pattern and never for the others.
        QCOMPARE(error.count(), text == "(abc" ? 1 : 0);
        if (objects.size() == 1) {
            // Root, its group, the object: the object found is current.
            QCOMPARE(shownTags().size(), 3);
            // The one object found becomes the current item.
            QCOMPARE(list->treeModel()->currentItem()->tag().toInt(), objects.first());
        }
    }

    void searchClauseRestrictsTheTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("objects");
        QTest::newRow("Cyrillic, other case") << "газель" << QList<int> { 2 };
        QTest::newRow("apostrophe") << "volvo's" << QList<int> { 3 };
        // Percent and underscore are escaped in the LIKE pattern, so they match only themselves,
        // and no seeded name contains them.
        QTest::newRow("percent is literal") << "%" << QList<int> {};
        QTest::newRow("underscore is literal") << "_" << QList<int> {};
    }
    void searchClauseRestrictsTheTree()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, objects);
        QJsonObject clause { { "devName", name } };
        clause.insert("SQL", clauseToSql(clause));
        clause.insert("showGroups", true);
        // Captures the log so that a clause failing in SQL, logged as an SQL error, fails the
        // test.
        LogCapture log;
        list->setState(QJsonObject { { "Clause", clause } });
        QVERIFY(!log.contains("SQL ERROR"));
        QCOMPARE(passingObjects(), objects);
        QCOMPARE(
            item(DevicesList::RootTag)->name(), QStringLiteral("Найдено: %1").arg(objects.size()));
        // A search clause puts the current item back on the root.
        QCOMPARE(list->treeModel()->currentItem()->tag().toInt(), DevicesList::RootTag);
        const QJsonObject state = list->state();
        // The state carries the clause together with the view's expanded tags, current tag and
        // scroll position.
        QVERIFY(state.contains("Clause") && state.contains("expandedTags")
            && state.contains("currentTag") && state.contains("contentY"));
    }

    void clauseToSqlText_data()
    {
        QTest::addColumn<QJsonObject>("clause");
        QTest::addColumn<QString>("sql");
        QTest::newRow("empty") << QJsonObject {} << QString();
        // Clauses join with and; the name is upper-cased through qupper and wrapped in % with a
        // backslash as the LIKE escape.
        QTest::newRow("example") << QJsonObject {
            { "idDevs", QJsonArray { 12, 15 } }, { "devTypes", QJsonArray { 3 } },
            { "devName", "abc" }
        } << "id_dev in (12,15) and id_dev_type in (3) and qupper(name) like '%ABC%' escape '\\'";
        QTest::newRow("no group") << QJsonObject { { "idDevGroups", QJsonArray { 0 } } }
                                  << "id_dev_group in (0)";
        // Groups and objects join with or inside parentheses, so an object listed outside the
        // chosen groups still passes.
        QTest::newRow("groups and objects") << QJsonObject { { "idDevGroups", QJsonArray { 1 } },
            { "idDevs", QJsonArray { 2 } } } << "(id_dev_group in (1) or id_dev in (2))";
        // Each information row matches a field id and a value; the quote is doubled, and _ and %
        // are escaped with backslashes.
        QTest::newRow("info rows")
            << QJsonObject { { "infoRows",
                   QJsonArray { QJsonObject { { "idField", 5 }, { "value", "x" } },
                       QJsonObject { { "idField", 7 }, { "value", "O'_%" } } } } }
            << "id_dev in (select distinct(id_dev) id_dev from object_info where (id_field = 5 and "
               "value like "
               "'%x%' escape '\\') or(id_field = 7 and value like '%O''\\_\\%%' escape '\\'))";
        // Either SIM number may match.
        QTest::newRow("sim") << QJsonObject {
            { "sim", "7a" }
        } << "(qupper(sim1) like '%7A%' escape '\\' or qupper(sim2) like '%7A%' escape '\\')";
        // An id that is not a number becomes 0, so its text never reaches the SQL.
        QTest::newRow("ids are numbers")
            << QJsonObject { { "idIcons", QJsonArray { "1) or (1=1" } } } << "id_icon in (0)";
    }
    void clauseToSqlText()
    {
        QFETCH(QJsonObject, clause);
        QFETCH(QString, sql);
        QCOMPARE(clauseToSql(clause), sql);
    }

    void qupperEqualsToUpper()
    {
        // registerQupper installs qupper on the connection; its result must equal QString::toUpper
        // for the mixed text below, and NULL must stay NULL.
        QVERIFY(registerQupper(*cache->database()));
        const QString text = QStringLiteral("ёжик straße ǆ Ωμέγα");
        QCOMPARE(cache->value("select qupper(?)", { text }).toString(), text.toUpper());
        QVERIFY(cache->value("select qupper(NULL)").isNull());
        // Registered again after the cache is reopened.
        QVERIFY(cache->reopen());
        // A name clause uses qupper, so it runs without an SQL error only if the reopened
        // connection has the function.
        QJsonObject clause { { "devName", "ёж" } };
        clause.insert("SQL", clauseToSql(clause));
        LogCapture log;
        list->setState(QJsonObject { { "Clause", clause } });
        QVERIFY(!log.contains("SQL ERROR"));
    }

    // Expanding and collapsing all walk the rows in sight from the root:
    // rows a search hides keep their state, and with the root closed a
    // filter opens the root only.
    void expandAllWalksTheRowsInSight()
    {
        list->reload();
        // The root starts open and the groups closed.
        QVERIFY(!item(DevicesList::RootTag)->collapsed);
        // A search opens only the groups on the path to a match: group 20 holds Volvo's truck.
        list->setSearchText(QStringLiteral("VOLVO"));
        QVERIFY(!item(-20)->collapsed);
        QVERIFY(item(-10)->collapsed);
        QVERIFY(item(0)->collapsed);
        // Clearing the search closes the group it opened; the root stays open.
        list->setSearchText(QString());
        QVERIFY(item(-20)->collapsed);
        QVERIFY(!item(DevicesList::RootTag)->collapsed);

        // With the root closed, a filter opens the root only; group 0 leaves the view because its
        // only object, 4, is offline.
        list->treeModel()->collapseRow(list->treeModel()->index(0));
        list->setFilter(FilterOnline);
        QVERIFY(!item(DevicesList::RootTag)->collapsed);
        QVERIFY(item(-10)->collapsed);
        QVERIFY(item(-20)->collapsed);
        // -30 comes before -10 because the placeholder group has no name and NULL sorts first.
        QCOMPARE(shownTags(), (QList<int> { DevicesList::RootTag, -30, -10, -20 }));
    }

    void stateRoundTrip()
    {
        list->reload();
        // Opens the root and group 10, makes object 2 current and sets the scroll position, all of
        // which the saved state must carry.
        list->treeModel()->expandRow(list->treeModel()->index(0));
        list->treeModel()->expandRow(list->treeModel()->indexOfItem(item(-10)));
        list->treeModel()->setCurrentItem(item(2), false);
        list->proxyModel()->setContentY(35.5, false);
        const QJsonObject saved = list->state();
        QCOMPARE(saved.value("expandedTags").toArray(), (QJsonArray { DevicesList::RootTag, -10 }));
        QCOMPARE(saved.value("currentTag").toInt(), 2);

        // An empty state resets the view: group 10 closes.
        list->setState(QJsonObject {});
        QVERIFY(item(-10)->collapsed);
        list->setState(saved);
        QVERIFY(!item(-10)->collapsed);
        QVERIFY(item(-20)->collapsed);
        QCOMPARE(list->treeModel()->currentItem()->tag().toInt(), 2);
        QCOMPARE(list->proxyModel()->contentY(), 35.5);
        // A rebuild from the server keeps the view.
        list->reload(true);
        QVERIFY(!item(-10)->collapsed);
        QCOMPARE(list->treeModel()->currentItem()->tag().toInt(), 2);
    }

    void favoriteAndInfoPayloads()
    {
        list->reload();
        QSignalSpy favorite(list.get(), &DevicesList::favoriteChanged);
        QSignalSpy info(list.get(), &DevicesList::showObjectInfo);
        // Row 0 is the root: the favorite action on it emits nothing, while the info action
        // reports the root's tag.
        list->proxyModel()->onRowClicked(0, 0, QVariant("favorite")); // the root: nothing
        QCOMPARE(favorite.count(), 0);
        list->proxyModel()->onRowClicked(0, 0, QVariant("info"));
        QCOMPARE(info.last().first().toInt(), DevicesList::RootTag);
        list->treeModel()->setCurrentItem(item(3), false);
        // Two toggles on object 3: the signal carries the id and the new mark, 1 and then 0.
        list->changeFavorite();
        list->changeFavorite();
        QCOMPARE(favorite.count(), 2);
        QCOMPARE(favorite.at(0), (QList<QVariant> { 3, 1 }));
        QCOMPARE(favorite.at(1), (QList<QVariant> { 3, 0 }));
    }

    // A mark set for an alarm shows in the list only: the operator's own mark
    // in the cache stays as it is, and no change of it is announced.
    void favoriteMarkStaysInTheList()
    {
        list->reload();
        QSignalSpy favorite(list.get(), &DevicesList::favoriteChanged);
        QSignalSpy changed(list->treeModel(), &QAbstractItemModel::dataChanged);
        list->setFavoriteMark(3, true);
        QCOMPARE(item(3)->jsonValue("f_favorite").toInt(), 1);
        // One dataChanged per mark.
        QCOMPARE(changed.count(), 1);
        list->setFavoriteMark(3, false);
        QCOMPARE(item(3)->jsonValue("f_favorite").toInt(), 0);
        // An unknown id is ignored.
        list->setFavoriteMark(999, true);
        QCOMPARE(favorite.count(), 0);
        // The cache still holds 0, and favoriteChanged never fired.
        QCOMPARE(cache->value("select f_favorite from device where id_dev = 3").toInt(), 0);
    }

    void changedDevicesAskOnlyForAdded()
    {
        ObjectsFixture f;
        QVERIFY(f.logIn());
        DevicesList l;
        l.setDatabase(f.cache.database());
        l.setClient(f.client.get());
        l.setAccount(&f.account);
        l.init();
        // Removed, updated and info-replaced objects ask for no states.
        l.onChangedDevices(
            { { 1, DeviceRemoved }, { 2, DeviceUpdated }, { 3, DeviceInfoReplaced } });
        // Only an added object asks for its states, for that id alone and without subscribing.
        l.onChangedDevices({ { 7, DeviceAdded } });
        QVERIFY(f.server.waitForType(PTGetDevStates));
        // One information-list request in all, across both calls.
        QCOMPARE(f.server.countOfType(PTGetDevicesInfoList), 1);
        PBGetDevStates states;
        states.ParseFromString(f.server.lastOfType(PTGetDevStates).data());
        QCOMPARE(states.iddev(), 7);
        QVERIFY(!states.subscribe());
    }

    // Start subscribes from the cached marks; after a restart it asks only
    // for what is newer than the cache.
    void startSubscribesFromTheMarks()
    {
        ObjectsFixture f;
        QVERIFY(f.logIn());
        f.cache.exec("insert into dev_groups (id_dev_group, name, id_update) values (10,'a',33)");
        f.cache.exec("insert into device (id_dev, name, id_dev_group, id_update_info, id_update, "
                     "id_update_sensors) "
                     "values (1,'a',10,12,7000000001,5)");
        QVERIFY(f.cache.reopen());
        DevicesList l;
        l.setDatabase(f.cache.database());
        l.setClient(f.client.get());
        l.setAccount(&f.account);
        l.init();
        l.start();
        LogCapture log;
        // A second start while the first runs only logs; the counts below show that it sent
        // nothing more.
        l.start();
        QVERIFY(log.contains("Device list update already running"));
        QVERIFY(f.server.waitForType(PTGetDevStatesSensors));
        PBGetDevGroups groups;
        groups.ParseFromString(f.server.lastOfType(PTGetDevGroups).data());
        // Each request starts from the cache's own mark: the group's id_update 33, the object's
        // id_update_info 12, a state mark beyond 32 bits and the sensor mark 5; the device list
        // asks from 0, since id_update_base was left unset.
        QCOMPARE(groups.idupdate(), 33);
        PBGetDeviceList devices;
        devices.ParseFromString(f.server.lastOfType(PTGetDeviceList).data());
        QCOMPARE(devices.idupdate(), 0);
        PBGetDevicesInfoList info;
        info.ParseFromString(f.server.lastOfType(PTGetDevicesInfoList).data());
        QCOMPARE(info.idupdate(), 12);
        PBGetDevStates states;
        states.ParseFromString(f.server.lastOfType(PTGetDevStates).data());
        QCOMPARE(states.idupdategps(), 7000000001LL);
        PBGetDevStatesSensors sensors;
        sensors.ParseFromString(f.server.lastOfType(PTGetDevStatesSensors).data());
        QCOMPARE(sensors.idupdate(), 5);
        QCOMPARE(f.server.countOfType(PTGetMonitoringConfig), 1);
        QCOMPARE(f.server.procedureCalls("server.get_gprs_commands").size(), 1);
        for (PacketTypes t :
            { PTGetDevGroups, PTGetDeviceList, PTGetDevicesInfoList, PTGetDevStates })
            QCOMPARE(f.server.countOfType(t), 1);
        // Stopping empties the tree and resets the state mark to -1.
        l.stop();
        QCOMPARE(l.treeModel()->itemCount(), 0);
        QCOMPARE(l.lastStateMark(), -1);
    }

    // The cache writers hold the process's SQL lock for a whole transaction;
    // the list's reads (live states, sensors, a rebuild) must not wait for
    // it, or the window stops answering the server for as long as a writer
    // writes. A writer on a connection of its own (as the real ones) holds
    // its transaction open while the list reads; the list sees what was
    // committed before, and the rest at its next read.
    void readsDoNotWaitForTheWriters()
    {
        // WAL lets readers see the last commit while another connection holds a write transaction.
        cache->exec("PRAGMA journal_mode = WAL");
        list->reload();
        QCOMPARE(key(1, "lon").toDouble(), 37.6);
        // Committed before the writer starts, so the list must see 38.1 while the writer holds
        // 39.9 uncommitted.
        cache->exec("update device set lon = 38.1, id_update = 300 where id_dev = 1");

        QAtomicInt holding;
        QSemaphore release;
        const QString file = cache->filePath();
        std::unique_ptr<QThread> writer(QThread::create([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "held_writer");
                db.setDatabaseName(file);
                db.open();
                SqlQuery tx(&db, "held writer");
                tx.transaction();
                tx.exec("update device set lon = 39.9, id_update = 400 where id_dev = 1");
                holding = 1;
                // Bounded, so that a list that waits for the lock fails the
                // test instead of hanging it.
                release.tryAcquire(1, 10000);
                holding = 0;
                tx.commit();
            }
            QSqlDatabase::removeDatabase("held_writer");
        }));
        writer->start();
        // Releases and joins the writer even when a check below returns early.
        const auto joinWriter = qScopeGuard([&] {
            release.release();
            writer->wait();
        });
        // Waits until the writer is inside its transaction.
        QTRY_VERIFY(holding.loadAcquire() == 1);

        list->updateDevStates();
        list->updateDevStatesSensors();
        // A value still at 1 means the reads returned while the writer held its transaction.
        QVERIFY2(holding.loadAcquire() == 1, "the live read waited for the writer's transaction");
        QCOMPARE(key(1, "lon").toDouble(), 38.1);
        list->reload(true);
        QVERIFY2(holding.loadAcquire() == 1, "the rebuild waited for the writer's transaction");
        QCOMPARE(key(1, "lon").toDouble(), 38.1);

        // Once the writer commits, the next read shows its value and its mark.
        release.release();
        QVERIFY(writer->wait(10000));
        list->updateDevStates();
        QCOMPARE(key(1, "lon").toDouble(), 39.9);
        QCOMPARE(list->lastStateMark(), 400);
    }

    // Every finished writer job asks for a read; a burst of them is read
    // once, after the burst, and still shows the last state of each object.
    void aBurstOfWriterJobsIsReadOnce()
    {
        list->reload();
        const QModelIndex row1 = list->treeModel()->indexOfItem(item(1));
        int row1Changes = 0;
        // Counts the dataChanged signals whose range covers object 1's row.
        connect(list->treeModel(), &QAbstractItemModel::dataChanged, list.get(),
            [&](const QModelIndex& first, const QModelIndex& last) {
                if (first.row() <= row1.row() && row1.row() <= last.row())
                    ++row1Changes;
            });
        QSignalSpy reloaded(list.get(), &DevicesList::reloaded);
        // Thirty jobs each commit a state and ask for a read; the last puts lon at 30 + 30 = 60
        // and the mark at 1030, and object 1's row changes only once.
        for (int job = 1; job <= 30; ++job) {
            cache->exec("update device set lon = ?, id_update = ? where id_dev = 1",
                { 30.0 + job, 1000 + job });
            emit list->netManager()->devStatesUpdated();
        }
        QTRY_COMPARE(key(1, "lon").toDouble(), 60.0);
        QCOMPARE(row1Changes, 1);
        QCOMPARE(list->lastStateMark(), 1030);

        // Twenty jobs rename object 2 and ask for a rebuild; one reload follows, with the last
        // name and object 1's state kept.
        for (int job = 1; job <= 20; ++job) {
            cache->exec("update device set name = ? where id_dev = 2",
                { QStringLiteral("ГАЗель %1").arg(job) });
            emit list->netManager()->commonDataUpdated();
        }
        QTRY_COMPARE(reloaded.count(), 1);
        QCOMPARE(item(2)->name(), QStringLiteral("ГАЗель 20"));
        QCOMPARE(key(1, "lon").toDouble(), 60.0);
    }

    // One read that moves several objects in and out of the day's window:
    // the counts are right, and each group (and the root) whose count
    // changed is announced once, not once per object; a count that did not
    // change in sum is not announced at all.
    void onlineCountsChangeOncePerRead()
    {
        list->reload();
        QCOMPARE(key(-10, "onlineDevices").toInt(), 2);
        QCOMPARE(key(0, "onlineDevices").toInt(), 0);
        QCOMPARE(key(-30, "onlineDevices").toInt(), 0);
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 3);
        QHash<int, int> announced;
        // Counts how often each row appears across the dataChanged ranges.
        connect(list->treeModel(), &QAbstractItemModel::dataChanged, list.get(),
            [&](const QModelIndex& first, const QModelIndex& last) {
                for (int row = first.row(); row <= last.row(); ++row)
                    ++announced[list->treeModel()->itemAt(row)->tag().toInt()];
            });
        // 1 and 2 leave the day's window, 4 and 5 enter it.
        cache->exec(
            "update device set tm_event = ?, id_update = 500 + id_dev where id_dev in (1, 2)",
            { Now - 90000 });
        cache->exec(
            "update device set tm_event = ?, id_update = 500 + id_dev where id_dev in (4, 5)",
            { Now - 5 });
        // Group 10 loses 1 and 2, group 0 gains 4 and group 30's placeholder gains 5; the root
        // loses two and gains two, so its count stays 3 and it is never announced.
        list->updateDevStates();
        QCOMPARE(key(-10, "onlineDevices").toInt(), 0);
        QCOMPARE(key(0, "onlineDevices").toInt(), 1);
        QCOMPARE(key(-30, "onlineDevices").toInt(), 1);
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 3);
        QCOMPARE(announced.value(-10), 1);
        QCOMPARE(announced.value(0), 1);
        QCOMPARE(announced.value(-30), 1);
        QCOMPARE(announced.value(DevicesList::RootTag), 0);
        for (int id : { 1, 2, 4, 5 })
            QCOMPARE(announced.value(id), 1);
        // The periodic recount agrees with what the reads kept.
        list->checkOfflineDevices();
        QCOMPARE(key(-10, "onlineDevices").toInt(), 0);
        QCOMPARE(key(DevicesList::RootTag, "onlineDevices").toInt(), 3);
    }

    // A group the objects name but the server never names: the list asks
    // for it once, however often it rebuilds, and again only when something
    // about that group changes (an object comes into it, one of its objects
    // changes).
    void anUnnamedGroupIsAskedForOnce()
    {
        ObjectsFixture f;
        QVERIFY(f.logIn());
        PBDevGroups groups;
        PBDevGroup* north = groups.add_groups();
        north->set_id(10);
        north->set_name("Север <b>\"%1\"</b>");
        north->set_idupdate(1);
        f.server.answer(PTGetDevGroups, PTDevGroups, groups);
        PBDeviceList devices;
        devices.set_isfull(true);
        *devices.add_device() = makeDevice(1, "КамАЗ \"101\"", 10, 1);
        *devices.add_device() = makeDevice(2, "ГАЗель 7", 77, 2);
        *devices.add_device() = makeDevice(3, "Volvo's truck", 10, 3);
        f.server.answer(PTGetDeviceList, PTDeviceList, devices);
        // Asked for one group, the server answers with none.
        f.server.on(PTGetDevGroups, [&](QWebSocket* peer, const PBPacket& request) {
            PBGetDevGroups asked;
            asked.ParseFromString(request.data());
            f.server.reply(peer, request, PTDevGroups, asked.has_iddevgroup() ? nullptr : &groups);
        });
        // Counts the group requests that asked for this one group.
        const auto askedFor = [&](int group) {
            int count = 0;
            for (const PBPacket& packet : f.server.receivedOfType(PTGetDevGroups)) {
                PBGetDevGroups asked;
                asked.ParseFromString(packet.data());
                count += asked.has_iddevgroup() && asked.iddevgroup() == group ? 1 : 0;
            }
            return count;
        };
        DevicesList l;
        l.setDatabase(f.cache.database());
        l.setClient(f.client.get());
        l.setAccount(&f.account);
        l.init();
        QSignalSpy reloaded(&l, &DevicesList::reloaded);
        l.start();
        // Object 2 names group 77, which the server never lists, so the tree shows a placeholder
        // row for it.
        QTRY_VERIFY(l.treeModel()->itemByTag(-77));
        QCOMPARE(
            l.treeModel()->itemByTag(-77)->name(), QStringLiteral("Запрос названия группы..."));
        QVERIFY(f.server.waitForType(PTGetDevStatesSensors));
        // Asked for once, after the state and sensor requests.
        QTRY_COMPARE(askedFor(77), 1);

        // Rebuilds of every kind: the view's, a search clause's, the
        // server's information rows.
        l.reload(true);
        l.setState(QJsonObject { { "Clause", QJsonObject { { "SQL", "id_dev_group = 10" } } } });
        l.setState(QJsonObject {});
        PBDevicesInfoList info;
        PBDeviceInfoRows* rows = info.add_list();
        rows->set_iddev(1);
        rows->set_idupdate(5);
        PBDeviceInfoRow* row = rows->add_rows();
        row->set_id(1);
        row->set_idfield(3);
        row->set_value("<i>'x'</i>");
        // An information-row push for object 1 triggers one more rebuild.
        const int before = reloaded.count();
        f.server.push(PTDevicesInfoList, info, l.netManager()->uidDevicesInfoList());
        QTRY_VERIFY(reloaded.count() > before);
        // A round trip to the server lets any request from the rebuilds arrive before the count.
        QVERIFY(f.server.roundTrip());
        QCOMPARE(askedFor(77), 1);
        QCOMPARE(
            l.treeModel()->itemByTag(-77)->name(), QStringLiteral("Запрос названия группы..."));

        // An object comes into the group: asked again, once.
        PBDeviceList moved;
        *moved.add_device() = makeDevice(3, "Volvo's truck", 77, 4);
        // Object 3 moves into group 77, which now holds two objects and is asked for again.
        f.server.push(PTDeviceList, moved, l.netManager()->uidDeviceList());
        QTRY_COMPARE(askedFor(77), 2);
        QTRY_COMPARE(l.treeModel()->itemByTag(-77)->children().size(), 2);
        l.reload(true);
        QVERIFY(f.server.roundTrip());
        QCOMPARE(askedFor(77), 2);
        // One of its objects changes on the server: again, once.
        PBDeviceList renamed;
        *renamed.add_device() = makeDevice(2, "ГАЗель 8", 77, 5);
        // A change to one of group 77's objects asks once more; the rebuild after it does not.
        f.server.push(PTDeviceList, renamed, l.netManager()->uidDeviceList());
        QTRY_COMPARE(askedFor(77), 3);
        l.reload(true);
        QVERIFY(f.server.roundTrip());
        QCOMPARE(askedFor(77), 3);
        // The named group was never asked for.
        QCOMPARE(askedFor(10), 0);
        l.stop();
    }

    // The whole road: server answers -> cache -> tree, then a live push.
    void followsTheServer()
    {
        ObjectsFixture f;
        QVERIFY(f.logIn());
        PBDevGroups groups;
        PBDevGroup* g = groups.add_groups();
        g->set_id(10);
        g->set_name("Север");
        g->set_idupdate(1);
        f.server.answer(PTGetDevGroups, PTDevGroups, groups);
        PBDeviceList devices;
        *devices.add_device() = makeDevice(1, "A", 10);
        *devices.add_device() = makeDevice(2, "B", 10);
        f.server.answer(PTGetDeviceList, PTDeviceList, devices);
        DevicesList l;
        QAbstractItemModelTester tester(
            l.proxyModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A state stamped with the current time is neither offline nor out of the day's window, so
        // it counts online at the root.
        const qint64 t = QDateTime::currentSecsSinceEpoch();
        l.setDatabase(f.cache.database());
        l.setClient(f.client.get());
        l.setAccount(&f.account);
        l.init();
        l.start();
        QTRY_VERIFY(l.treeModel()->itemByTag(2));
        QCOMPARE(l.treeModel()->itemByTag(-10)->name(), QStringLiteral("Север"));
        QVERIFY(f.server.waitForType(PTGetDevStates));
        PBDevStates states;
        *states.add_states() = makeState(2, 500, static_cast<uint>(t), 38.5);
        // Mark 500 and longitude 38.5 for object 2, pushed as a live update under the list's
        // states uid.
        f.server.push(PTDevStates, states, l.netManager()->uidDevStates());
        QTRY_COMPARE(l.treeModel()->itemByTag(2)->jsonObject().value("lon").toDouble(), 38.5);
        QCOMPARE(l.treeModel()->itemByTag(2)->jsonObject().value("f_offline"), QJsonValue(0));
        QCOMPARE(l.lastStateMark(), 500);
        QCOMPARE(l.treeModel()
                     ->itemByTag(DevicesList::RootTag)
                     ->jsonObject()
                     .value("onlineDevices")
                     .toInt(),
            1);
        l.stop();
    }
};

QTEST_MAIN(TestDevicesList)
#include "tst_deviceslist.moc"
