// The objects list's road from the server into the cache: the standing
// requests as they go on the wire, the answers as rows, and the cases where
// an answer must not cost the cache anything.
#include "objectsfixture.h"

#include "logcapture.h"

class TestDevicesListNet : public QObject
{
    Q_OBJECT

    std::unique_ptr<ObjectsFixture> f;

    // Builds an information answer for one object: a single rows block for object id carrying
    // update mark idUpdate, holding one row whose id is id * 10 and whose field is 5. For id 1
    // that gives row 10, which is why the cache later expects "10|1|5|O'Neil %1" in object_info.
    PBDevicesInfoList infoFor(int id, const QString& value, int idUpdate)
    {
        PBDevicesInfoList info;
        PBDeviceInfoRows* rows = info.add_list();
        rows->set_iddev(id);
        rows->set_idupdate(idUpdate);
        PBDeviceInfoRow* row = rows->add_rows();
        row->set_id(id * 10);
        row->set_idfield(5);
        row->set_value(value.toStdString());
        return info;
    }

private slots:
    // Each test starts from a new fixture. The cache must be valid, the login must succeed, and
    // the manager's writer must hold an open database connection, because later checks read the
    // rows that writer commits.
    void init()
    {
        f = std::make_unique<ObjectsFixture>();
        QVERIFY(f->cache.isValid());
        QVERIFY(f->logIn());
        f->makeManager();
        QVERIFY(f->manager->dbManager()->isOpen());
    }
    // Destroying the fixture takes the manager, its writer and the server with it, so no
    // subscription or uid carries into the next test function.
    void cleanup() { f.reset(); }

    // A one-off request, with subscribe false, object 5 and mark 0, must still carry all three
    // update marks (gps, misc, io). It must leave out subscribe, flags, events and sensors, and
    // must not store a standing uid, which stays 0.
    void stateRequestFields()
    {
        f->manager->getDevStates(0, false, 5);
        QVERIFY(f->server.waitForType(PTGetDevStates));
        PBGetDevStates sent;
        QVERIFY(sent.ParseFromString(f->server.lastOfType(PTGetDevStates).data()));
        QVERIFY(sent.has_idupdategps() && sent.has_idupdatemisc() && sent.has_idupdateio());
        QCOMPARE(sent.idupdategps(), 0);
        QCOMPARE(sent.iddev(), 5);
        QVERIFY(!sent.has_subscribe());
        QVERIFY(!sent.has_flags());
        QVERIFY(!sent.has_idupdateevents());
        QVERIFY(!sent.has_idupdatesensors());
        QCOMPARE(f->manager->uidDevStates(), 0);

        // The second call subscribes with mark 77, so this is the second packet of the type.
        // Object 0 drops iddev, the mark appears as idupdateio, and the manager now keeps a
        // nonzero uid for later pushes.
        f->manager->getDevStates(77, true);
        QVERIFY(f->server.waitForType(PTGetDevStates, 2));
        QVERIFY(sent.ParseFromString(f->server.lastOfType(PTGetDevStates).data()));
        QVERIFY(sent.subscribe());
        QVERIFY(!sent.has_iddev());
        QCOMPARE(sent.idupdateio(), 77);
        QVERIFY(f->manager->uidDevStates() > 0);
    }

    // Four requests go out in a row. Only the last type sent is awaited, relying on the server
    // having recorded the earlier three by then. An id argument of 0 is left off the packet, while
    // the update mark is present even when it is 0.
    void groupAndListRequestFields()
    {
        f->manager->getDevGroups(0, false, 0);
        f->manager->getDeviceList(0, true);
        f->manager->getDevicesInfoList(12, true, 0);
        f->manager->getDevStatesSensors(0, true);
        QVERIFY(f->server.waitForType(PTGetDevStatesSensors));
        PBGetDevGroups groups;
        QVERIFY(groups.ParseFromString(f->server.lastOfType(PTGetDevGroups).data()));
        QVERIFY(groups.has_idupdate());
        QVERIFY(!groups.has_iddevgroup());
        QVERIFY(!groups.has_subscribe());
        PBGetDeviceList list;
        QVERIFY(list.ParseFromString(f->server.lastOfType(PTGetDeviceList).data()));
        QVERIFY(list.has_idupdate());
        QVERIFY(list.subscribe());
        PBGetDevicesInfoList info;
        QVERIFY(info.ParseFromString(f->server.lastOfType(PTGetDevicesInfoList).data()));
        QCOMPARE(info.idupdate(), 12);
        QVERIFY(!info.has_iddev());
        PBGetDevStatesSensors sensors;
        QVERIFY(sensors.ParseFromString(f->server.lastOfType(PTGetDevStatesSensors).data()));
        QVERIFY(sensors.has_idupdate());
        QVERIFY(sensors.subscribe());
    }

    // Every kind's answer lands in its rows, texts intact.
    void answersBecomeRows()
    {
        // Answers are registered before the requests go out, so each request gets its canned
        // reply. Names mix non-ASCII letters, quotes and %N placeholders to prove that texts reach
        // the rows unchanged.
        PBDevGroups groups;
        PBDevGroup* g = groups.add_groups();
        g->set_id(3);
        g->set_name("Юг's %4");
        g->set_idupdate(9);
        f->server.answer(PTGetDevGroups, PTDevGroups, groups);
        PBDeviceList list;
        *list.add_device() = makeDevice(1, QStringLiteral("КамАЗ 'один'"), 3);
        *list.add_device() = makeDevice(2, QStringLiteral("Газель"), 0);
        f->server.answer(PTGetDeviceList, PTDeviceList, list);
        f->server.answer(
            PTGetDevicesInfoList, PTDevicesInfoList, infoFor(1, QStringLiteral("O'Neil %1"), 5));
        PBDevStates states;
        *states.add_states() = makeState(1, 100, 1700000000);
        // This state has only its misc part, so the object's GPS columns must stay NULL, and its
        // update mark, 55, comes from misc.
        PBDevState onlyMisc;
        onlyMisc.set_iddev(2);
        onlyMisc.mutable_misc()->set_idupdate(55);
        onlyMisc.mutable_misc()->set_time(1700000100);
        onlyMisc.mutable_misc()->set_gsm(3);
        *states.add_states() = onlyMisc;
        f->server.answer(PTGetDevStates, PTDevStates, states);
        PBDevStatesSensors sensors;
        PBDevStateSensors* entry = sensors.add_states();
        entry->set_iddev(1);
        // This value is above the 32-bit range, so reading it back with toLongLong checks that
        // id_update_sensors keeps the full 64-bit number.
        entry->set_idupdate(7000000000LL);
        PBDevStateSensor* s1 = entry->add_sensors();
        s1->set_id(11);
        s1->set_name("Fuel 'left' %4");
        s1->set_type(1);
        s1->set_value(12.5);
        s1->set_message("it's full");
        // The second sensor has no value and no message, so those columns must be NULL. order_num
        // follows the answer's order, giving 0 then 1.
        PBDevStateSensor* s2 = entry->add_sensors();
        s2->set_id(12);
        s2->set_name("Ignition");
        s2->set_type(2);
        f->server.answer(PTGetDevStatesSensors, PTDevStatesSensors, sensors);

        // The spies exist before any request is sent, so no early signal is missed.
        QSignalSpy common(f->manager.get(), &DevicesListNetManager::commonDataUpdated);
        QSignalSpy statesDone(f->manager.get(), &DevicesListNetManager::devStatesUpdated);
        QSignalSpy sensorsDone(f->manager.get(), &DevicesListNetManager::devStatesSensorsUpdated);
        f->manager->getDevGroups(0, true, 0);
        f->manager->getDeviceList(0, true);
        f->manager->getDevicesInfoList(0, true, 0);
        f->manager->getDevStates(0, true, 0);
        f->manager->getDevStatesSensors(0, true);
        // Groups, list and information each announce commonDataUpdated once, which gives 3. States
        // and sensors each report through their own signal.
        QTRY_COMPARE(sensorsDone.count(), 1);
        QTRY_COMPARE(statesDone.count(), 1);
        QTRY_COMPARE(common.count(), 3);

        TemporaryCache& c = f->cache;
        QCOMPARE(c.rows(QStringLiteral("select id_dev_group, name, id_update from dev_groups")),
            QStringList { QStringLiteral("3|Юг's %4|9") });
        QCOMPARE(c.rows(QStringLiteral(
                     "select id_dev, name, id_dev_group, sim1 from device order by id_dev")),
            (QStringList {
                QStringLiteral("1|КамАЗ 'один'|3|79001"), QStringLiteral("2|Газель|0|79002") }));
        QCOMPARE(c.rows(QStringLiteral("select id, id_dev, id_field, value from object_info")),
            QStringList { QStringLiteral("10|1|5|O'Neil %1") });
        QCOMPARE(
            c.value(QStringLiteral("select id_update_info from device where id_dev = 1")).toInt(),
            5);
        // The expected numbers for object 1 are those its makeState entry carries. The mark 100 is
        // the state's own update id.
        QCOMPARE(c.rows(QStringLiteral(
                     "select tm_gps, lon, lat, speed, sat, is_moving, tm_event, power, "
                     "id_update from device where id_dev = 1")),
            QStringList { QStringLiteral("1700000000|37.6|55.7|42|9|true|1700000000|12.5|100") });
        // Only the misc part: the GPS columns stay empty, the mark is misc's.
        QCOMPARE(
            c.rows(QStringLiteral(
                "select tm_gps, tm_event, tm_misc, gsm, id_update from device where id_dev = 2")),
            QStringList { QStringLiteral("NULL|1700000100|1700000100|3|55") });
        QCOMPARE(c.rows(QStringLiteral(
                     "select id_sensor, name, type, value, message, id_event, color, order_num "
                     "from sensor_events order by order_num")),
            (QStringList { QStringLiteral("11|Fuel 'left' %4|1|12.5|it's full|NULL|NULL|0"),
                QStringLiteral("12|Ignition|2|NULL|NULL|NULL|NULL|1") }));
        QCOMPARE(c.value(QStringLiteral("select id_update_sensors from device where id_dev = 1"))
                     .toLongLong(),
            7000000000LL);
        // After every kind has been written, SQLite's integrity check must still pass.
        QCOMPARE(c.integrityCheck(), QStringLiteral("ok"));
    }

    // A first list into an empty cache is reported so the list gets built,
    // without asking for every object one by one (no "added" entries).
    void firstListIsReportedAsWritten()
    {
        // The cache is empty here, so both objects come back as DeviceUpdated rather than
        // DeviceAdded, and the list is announced once through commonDataUpdated.
        PBDeviceList list;
        *list.add_device() = makeDevice(1, QStringLiteral("A"));
        *list.add_device() = makeDevice(2, QStringLiteral("B"));
        f->server.answer(PTGetDeviceList, PTDeviceList, list);
        QSignalSpy changed(f->manager.get(), &DevicesListNetManager::changedDevices);
        QSignalSpy common(f->manager.get(), &DevicesListNetManager::commonDataUpdated);
        f->manager->getDeviceList(0, true);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(common.count(), 1);
        const auto changes = changed.first().first().value<ChangedDevices>();
        QCOMPARE(changes, (ChangedDevices { { 1, DeviceUpdated }, { 2, DeviceUpdated } }));

        // The next list adds one object to a cache that holds objects.
        *list.add_device() = makeDevice(3, QStringLiteral("C"));
        // A push on the standing uid behaves like a server-side update. The list now holds 1, 2
        // and 3, but only object 3 is new to a filled cache, so it is the one expected as
        // DeviceAdded.
        f->server.push(PTDeviceList, list, f->manager->uidDeviceList());
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().value<ChangedDevices>().value(3), int(DeviceAdded));
    }

    // Three cached objects, two of them in groups 7 and 8. The subscription's uid is captured once
    // so that every later push targets the same standing request.
    void deletionsByIsFullAndByMissingName()
    {
        f->cache.exec(QStringLiteral("insert into device (id_dev, name, id_dev_group) values "
                                     "(1,'a',7),(2,'b',0),(3,'c',8)"));
        f->cache.exec(QStringLiteral(
            "insert into dev_groups (id_dev_group, name) values (7,'seven'),(8,'eight')"));
        QSignalSpy changed(f->manager.get(), &DevicesListNetManager::changedDevices);
        f->manager->getDeviceList(0, true);
        QVERIFY(f->server.waitForType(PTGetDeviceList));
        const int uid = f->manager->uidDeviceList();

        // An entry with only an id and no name means the object is gone: object 2 is removed and
        // reported as DeviceRemoved, while 1 and 3 stay.
        PBDeviceList nameless;
        PBDevice* gone = nameless.add_device();
        gone->set_iddev(2);
        f->server.push(PTDeviceList, nameless, uid);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().value<ChangedDevices>(),
            (ChangedDevices { { 2, DeviceRemoved } }));
        QCOMPARE(f->cache.column(QStringLiteral("select id_dev from device order by id_dev")),
            (QVariantList { 1, 3 }));

        // A full list replaces the set. Object 1 is missing from it, so it is removed; object 3 is
        // listed, so it is updated. Group 8 keeps its row because object 3 is still in it.
        PBDeviceList full;
        full.set_isfull(true);
        *full.add_device() = makeDevice(3, QStringLiteral("c"), 8);
        f->server.push(PTDeviceList, full, uid);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().value<ChangedDevices>(),
            (ChangedDevices { { 1, DeviceRemoved }, { 3, DeviceUpdated } }));
        // Group 7 lost its only object and is pruned.
        QCOMPARE(f->cache.column(QStringLiteral("select id_dev_group from dev_groups")),
            QVariantList { 8 });

        // An empty full list removes every remaining object. It still produces a third change
        // report.
        PBDeviceList empty;
        empty.set_isfull(true);
        f->server.push(PTDeviceList, empty, uid);
        QTRY_COMPARE(changed.count(), 3);
        QCOMPARE(f->cache.value(QStringLiteral("select count(*) from device")).toInt(), 0);
    }

    // Objects without a group must not keep groups alive or stop pruning.
    void groupPruningWithUngroupedObjects()
    {
        // Object 1 keeps group 7 alive. Object 2 has no group at all, and group 8 has no objects,
        // so only 8 should be pruned despite the ungrouped row.
        f->cache.exec(QStringLiteral(
            "insert into dev_groups (id_dev_group, name) values (7,'seven'),(8,'eight')"));
        f->cache.exec(
            QStringLiteral("insert into device (id_dev, name, id_dev_group) values (1,'a',7)"));
        f->cache.exec(QStringLiteral("insert into device (id_dev) values (2)"));
        PBDeviceList list;
        *list.add_device() = makeDevice(1, QStringLiteral("a"), 7);
        // The writer's static function runs here synchronously on the test's connection, without
        // the network. Its change map must not be empty.
        QVERIFY(!DevicesListDbManager::dbUpdateDeviceList(f->cache.database(), &f->account, list)
                     .isEmpty());
        QCOMPARE(f->cache.column(QStringLiteral("select id_dev_group from dev_groups")),
            QVariantList { 7 });
    }

    // An object listed twice in one list: one row, with the last entry's
    // values; an object new to a filled cache is still reported as added.
    void duplicateIdsKeepTheLastValue_data()
    {
        // kind holds the expected change value stored as an int, so that it compares directly with
        // the map's entries.
        QTest::addColumn<bool>("cachedBefore");
        QTest::addColumn<int>("kind");
        QTest::newRow("new object") << false << int(DeviceAdded);
        QTest::newRow("cached object") << true << int(DeviceUpdated);
    }
    void duplicateIdsKeepTheLastValue()
    {
        QFETCH(bool, cachedBefore);
        QFETCH(int, kind);
        // Object 9 keeps the cache from being empty. Otherwise the first-list rule would report
        // object 1 as DeviceUpdated even in the "new object" row.
        f->cache.exec(QStringLiteral("insert into device (id_dev, name) values (9, 'other')"));
        if (cachedBefore)
            f->cache.exec(QStringLiteral("insert into device (id_dev, name) values (1, 'old')"));
        PBDeviceList list;
        *list.add_device() = makeDevice(1, QStringLiteral("first"));
        *list.add_device() = makeDevice(1, QStringLiteral("second"));
        // Both entries name object 1. The result must be a single row carrying the second entry's
        // name, and a single map entry.
        const ChangedDevices changes
            = DevicesListDbManager::dbUpdateDeviceList(f->cache.database(), &f->account, list);
        QCOMPARE(f->cache.rows(QStringLiteral("select id_dev, name from device where id_dev = 1")),
            QStringList { "1|second" });
        QCOMPARE(changes.value(1), kind);
    }

    // A state before the object's list entry keeps its row; the list names it.
    void stateBeforeListEntry()
    {
        // The state for object 9 is written before any list names it. The later list must fill in
        // the name without losing the state's update mark of 50.
        PBDevStates states;
        *states.add_states() = makeState(9, 50, 1700000000);
        QVERIFY(DevicesListDbManager::dbUpdateDevStates(f->cache.database(), states));
        PBDeviceList list;
        *list.add_device() = makeDevice(9, QStringLiteral("late"));
        DevicesListDbManager::dbUpdateDeviceList(f->cache.database(), &f->account, list);
        QCOMPARE(
            f->cache.rows(QStringLiteral("select name, id_update from device where id_dev = 9")),
            QStringList { "late|50" });
    }

    // Writer jobs started directly with empty messages still complete, in start order, with their
    // job kinds. They do not announce common data, because nothing was written.
    void emptyAnswersWriteNothing()
    {
        QSignalSpy common(f->manager.get(), &DevicesListNetManager::commonDataUpdated);
        QSignalSpy done(f->manager->dbManager(), &DevicesListDbManager::jobComplited);
        f->manager->dbManager()->startDevGroups(PBDevGroups());
        f->manager->dbManager()->startDevStates(PBDevStates());
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(done.at(0).first().value<DevicesListJobs>(), JobCommonData);
        QCOMPARE(done.at(1).first().value<DevicesListJobs>(), JobDevStates);
        QCOMPARE(common.count(), 0);
    }

    // A push that fails the checked parse, or an error answer, never
    // reaches the cache.
    void malformedPushIsSkipped()
    {
        // The cached row must survive both a push that fails the checked parse and an answer that
        // carries only an error code.
        f->cache.exec(QStringLiteral("insert into device (id_dev, name) values (1,'kept')"));
        f->manager->getDeviceList(0, true);
        QVERIFY(f->server.waitForType(PTGetDeviceList));
        PBPacket bad;
        bad.set_type(PTDeviceList);
        bad.set_uid(f->manager->uidDeviceList());
        bad.set_data(std::string("\x0a\x05\x10\x01", 4)); // a device without its required id
        // The capture is installed before the packets are sent, so the "malformed" message written
        // while handling the first one is caught.
        LogCapture log;
        f->server.sendPacket(bad);
        PBPacket failed;
        failed.set_type(PTDeviceList);
        failed.set_uid(f->manager->uidDeviceList());
        failed.set_errorcode(5);
        f->server.sendPacket(failed);
        QTRY_VERIFY(log.contains(QStringLiteral("malformed")));
        // The round trip makes sure the error packet, sent second, has been handled as well.
        // settle lets the writer finish anything that might have been queued.
        QVERIFY(f->server.roundTrip());
        f->settle();
        QCOMPARE(f->cache.rows(QStringLiteral("select id_dev, name from device")),
            QStringList { "1|kept" });
        QCOMPARE(f->cache.integrityCheck(), QStringLiteral("ok"));
    }

    // Resubscribing drops the old standing request: its pushes are ignored.
    void resubscriptionDropsTheOldUid()
    {
        // Subscribing twice must give two distinct uids; the second waitForType waits for the
        // second request.
        f->manager->getDeviceList(0, true);
        QVERIFY(f->server.waitForType(PTGetDeviceList));
        const int oldUid = f->manager->uidDeviceList();
        f->manager->getDeviceList(0, true);
        QVERIFY(f->server.waitForType(PTGetDeviceList, 2));
        const int newUid = f->manager->uidDeviceList();
        QVERIFY(newUid != oldUid);

        QSignalSpy changed(f->manager.get(), &DevicesListNetManager::changedDevices);
        PBDeviceList list;
        *list.add_device() = makeDevice(1, QStringLiteral("old"));
        // A push on the old uid is sent first and one on the new uid second. Only one change
        // report may ever arrive.
        f->server.push(PTDeviceList, list, oldUid);
        PBDeviceList list2;
        *list2.add_device() = makeDevice(2, QStringLiteral("new"));
        f->server.push(PTDeviceList, list2, newUid);
        QTRY_COMPARE(changed.count(), 1);
        // After a full round trip and a settle, the count is still 1. This shows that the old
        // uid's push was ignored, not merely delayed.
        QVERIFY(f->server.roundTrip());
        f->settle();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(
            f->cache.column(QStringLiteral("select name from device")), QVariantList { "new" });
    }

    // Many pushes of every kind, back to back: each job's changes are
    // reported once, in order, and the last state of each object wins.
    void stormOfInterleavedJobs()
    {
        // All five standing requests are opened. Waiting for the sensors request, the last one
        // sent, means every uid is set before the pushes start.
        f->manager->getDevGroups(0, true, 0);
        f->manager->getDeviceList(0, true);
        f->manager->getDevicesInfoList(0, true, 0);
        f->manager->getDevStates(0, true, 0);
        f->manager->getDevStatesSensors(0, true);
        QVERIFY(f->server.waitForType(PTGetDevStatesSensors));
        QSignalSpy changed(f->manager.get(), &DevicesListNetManager::changedDevices);
        QSignalSpy statesDone(f->manager.get(), &DevicesListNetManager::devStatesUpdated);
        QSignalSpy sensorsDone(f->manager.get(), &DevicesListNetManager::devStatesSensorsUpdated);

        // Each round pushes all five kinds. Groups cycle through ids i % 3 + 1, so i = 1 gives
        // group 2. Lists and information name a new object i. States and sensors always target
        // object 1 with mark i, so object 1's last values must be round 40's.
        const int rounds = 40;
        for (int i = 1; i <= rounds; ++i) {
            PBDevGroups groups;
            PBDevGroup* g = groups.add_groups();
            g->set_id(i % 3 + 1);
            g->set_name(QStringLiteral("g%1").arg(i).toStdString());
            g->set_idupdate(i);
            f->server.push(PTDevGroups, groups, f->manager->uidDevGroups());
            PBDeviceList list;
            *list.add_device() = makeDevice(i, QStringLiteral("obj %1").arg(i), i % 3 + 1, i);
            f->server.push(PTDeviceList, list, f->manager->uidDeviceList());
            f->server.push(PTDevicesInfoList, infoFor(i, QStringLiteral("v%1").arg(i), i),
                f->manager->uidDevicesInfoList());
            PBDevStates states;
            *states.add_states() = makeState(1, i, 1700000000 + i, 37.0 + i / 100.0);
            f->server.push(PTDevStates, states, f->manager->uidDevStates());
            PBDevStatesSensors sensors;
            PBDevStateSensors* e = sensors.add_states();
            e->set_iddev(1);
            e->set_idupdate(i);
            e->add_sensors()->set_value(i);
            f->server.push(PTDevStatesSensors, sensors, f->manager->uidDevStatesSensors());
        }
        // Lists and information: every job reported once. States that
        // arrive while their job waits are written together.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2 * rounds, 20000);
        // States and sensors finish on their own schedule, so these checks retry until round 40's
        // values appear.
        QTRY_COMPARE(
            f->cache.value(QStringLiteral("select id_update from device where id_dev = 1")).toInt(),
            rounds);
        QTRY_COMPARE(
            f->cache.value(QStringLiteral("select value from sensor_events where id_dev = 1"))
                .toInt(),
            rounds);
        // States or sensors that queue up while their job waits are merged into one write. Their
        // signal count can therefore be anywhere from 1 to rounds.
        QVERIFY(statesDone.count() >= 1 && statesDone.count() <= rounds);
        QVERIFY(sensorsDone.count() >= 1 && sensorsDone.count() <= rounds);
        QSet<int> listed, informed;
        // Every report holds one object. DeviceInfoReplaced marks an information job and anything
        // else marks a list job, so each set must end with all 40 ids.
        for (const QList<QVariant>& args : changed) {
            const auto map = args.first().value<ChangedDevices>();
            QCOMPARE(map.size(), 1);
            (map.first() == DeviceInfoReplaced ? informed : listed).insert(map.firstKey());
        }
        QCOMPARE(listed.size(), rounds);
        QCOMPARE(informed.size(), rounds);
        QCOMPARE(f->cache.value(QStringLiteral("select count(*) from device")).toInt(), rounds);
        QCOMPARE(f->cache.rows(
                     QStringLiteral("select id_update, tm_event from device where id_dev = 1")),
            QStringList { QStringLiteral("%1|%2").arg(rounds).arg(1700000000 + rounds) });
        QCOMPARE(f->cache.value(QStringLiteral("select value from sensor_events where id_dev = 1"))
                     .toInt(),
            rounds);
        QCOMPARE(f->cache.integrityCheck(), QStringLiteral("ok"));
    }

    void configurationReplacesOnlyListedTables()
    {
        // Rows already in the other tables must survive a configuration answer whose lists for
        // those tables are empty. The old dev_types row 99 must be replaced.
        f->cache.exec(QStringLiteral("insert into object_info_fields values (1,'kept',1)"));
        f->cache.exec(QStringLiteral("insert into profile_parking (id, name) values (1,'kept')"));
        f->cache.exec(QStringLiteral("insert into dev_types values (99,'old')"));
        PBMonitoringConfig config;
        PBDevType* t = config.add_devtypes();
        t->set_id(1);
        t->set_name("Teltonika's");
        f->server.answer(PTGetMonitoringConfig, PTMonitoringConfig, config);
        QSignalSpy updated(f->manager.get(), &DevicesListNetManager::monitoringConstsUpdated);
        // The second call comes while the first is still pending. It sends nothing, so only one
        // request reaches the server and only one update is announced.
        f->manager->getMonitoringConsts();
        f->manager->getMonitoringConsts();
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(f->server.countOfType(PTGetMonitoringConfig), 1);
        QVERIFY(f->manager->pendingJobs().isEmpty());
        QCOMPARE(f->cache.rows(QStringLiteral("select * from dev_types")),
            QStringList { "1|Teltonika's" });
        QCOMPARE(f->cache.column(QStringLiteral("select name from object_info_fields")),
            QVariantList { "kept" });
        QCOMPARE(f->cache.column(QStringLiteral("select name from profile_parking")),
            QVariantList { "kept" });
        // The tm_updates row expected after the write is checked literally.
        QCOMPARE(f->cache.rows(QStringLiteral("select * from tm_updates")),
            QStringList { "4|1970-01-01T00:00:00Z" });

        // All three lists empty: nothing changes, nothing is announced.
        f->server.answer(PTGetMonitoringConfig, PTMonitoringConfig, PBMonitoringConfig());
        // The answer holds three empty lists. The job still ends, which clears the pending set,
        // but it changes no table and emits no signal; dev_types keeps its single row.
        f->manager->getMonitoringConsts();
        QTRY_VERIFY(f->manager->pendingJobs().isEmpty());
        QCOMPARE(updated.count(), 1);
        QCOMPARE(f->cache.value(QStringLiteral("select count(*) from dev_types")).toInt(), 1);
    }

    // An answer that cannot be read ends the request, so a later start asks again.
    void unreadableConfigurationClearsTheMarker()
    {
        // This handler answers with an unreadable payload. It echoes the request's uid so that the
        // manager matches the answer to its request.
        f->server.on(PTGetMonitoringConfig, [this](QWebSocket* peer, const PBPacket& request) {
            PBPacket answer;
            answer.set_type(PTMonitoringConfig);
            answer.set_uid(request.uid());
            answer.set_data(std::string("\x0a\x02\x18\x01", 4)); // a type without id and name
            Q_UNUSED(peer);
            f->server.sendPacket(answer);
        });
        LogCapture log;
        // The pending set must empty even though the answer could not be read. The second call is
        // then sent, unlike the duplicate call in the previous test.
        f->manager->getMonitoringConsts();
        QTRY_VERIFY(f->manager->pendingJobs().isEmpty());
        f->manager->getMonitoringConsts();
        QVERIFY(f->server.waitForType(PTGetMonitoringConfig, 2));
    }

    void gprsTablesFollowTheAnswers()
    {
        // The commands row carries a quote and a placeholder. The device-types row carries a text
        // where an integer is expected, and the cache is expected to store 0 for it ("1|1|0").
        PBTable commands;
        PBTableRow* row = commands.add_rows();
        row->add_values()->set_vint(1);
        row->add_values()->set_vstring("Stop 'engine'");
        row->add_values()->set_vstring("stop");
        row->add_values()->set_vstring("%1");
        row->add_values()->set_vint(2);
        f->server.answerProcedure(QStringLiteral("server.get_gprs_commands"), commands);
        PBTable types;
        PBTableRow* r = types.add_rows();
        r->add_values()->set_vint(1);
        r->add_values()->set_vint(1);
        r->add_values()->set_vstring("not an int");
        f->server.answerProcedure(QStringLiteral("server.get_gprs_devtypes"), types);
        f->manager->getGprsCommands();
        // Device types are fetched after commands, so waiting for their row also means the
        // commands table has already been written.
        QTRY_COMPARE(
            f->cache.value(QStringLiteral("select count(*) from gprs_devtypes")).toInt(), 1);
        QCOMPARE(f->cache.rows(QStringLiteral("select * from gprs_commands")),
            QStringList { "1|Stop 'engine'|stop|%1|2" });
        QCOMPARE(
            f->cache.rows(QStringLiteral("select * from gprs_devtypes")), QStringList { "1|1|0" });
        // The commands procedure gets a single parameter, a defined-value cell of DFIdUser rather
        // than a literal.
        const PBGetTable call
            = f->server.procedureCalls(QStringLiteral("server.get_gprs_commands")).first();
        QCOMPARE(call.values_size(), 1);
        QCOMPARE(call.values(0).vdefined(), DFIdUser);

        // A table with no rows empties the table.
        f->server.answerProcedure(QStringLiteral("server.get_gprs_devtypes"), PBTable());
        f->manager->getGprsCommands();
        QTRY_COMPARE(
            f->cache.value(QStringLiteral("select count(*) from gprs_devtypes")).toInt(), 0);
        QCOMPARE(f->cache.value(QStringLiteral("select count(*) from gprs_commands")).toInt(), 1);
    }

    // A failed request (server error or a dropped connection) keeps both tables.
    void gprsTablesSurviveFailures()
    {
        // Both tables start with one row, and neither the server error nor the later disconnected
        // attempt may empty them.
        f->cache.exec(QStringLiteral("insert into gprs_commands values (1,'a','b','c',0)"));
        f->cache.exec(QStringLiteral("insert into gprs_devtypes values (1,1,1)"));
        f->server.onProcedure(QStringLiteral("server.get_gprs_commands"),
            [this](QWebSocket* peer, const PBPacket& request, const PBGetTable&) {
                f->server.reply(peer, request, PTTable, nullptr, 3, QStringLiteral("denied"));
            });
        f->manager->getGprsCommands();
        QVERIFY(f->server.waitForType(PTGetTable, 2)); // the device types follow anyway
        // After the connection drops, the next fetch runs while disconnected. settle gives it time
        // to act before the counts are checked.
        f->server.dropConnections();
        QTRY_VERIFY(!f->client->isConnected());
        f->manager->getGprsCommands();
        f->settle();
        QCOMPARE(f->cache.value(QStringLiteral("select count(*) from gprs_commands")).toInt(), 1);
        QCOMPARE(f->cache.value(QStringLiteral("select count(*) from gprs_devtypes")).toInt(), 1);
    }

    void newGroupMovesTheObject_data()
    {
        // cellKind 2 answers with an integer cell, 4 with a text cell, and 0 with no rows at all.
        // Only a nonzero integer group id should move the object.
        QTest::addColumn<int>("cellKind");
        QTest::addColumn<int>("groupId");
        QTest::addColumn<bool>("moved");
        QTest::newRow("new group id") << 2 << 31 << true;
        QTest::newRow("zero id") << 2 << 0 << false;
        QTest::newRow("text cell") << 4 << 31 << false;
        QTest::newRow("no rows") << 0 << 0 << false;
    }
    void newGroupMovesTheObject()
    {
        QFETCH(int, cellKind);
        QFETCH(int, groupId);
        QFETCH(bool, moved);
        PBTable answer;
        if (cellKind == 2)
            answer.add_rows()->add_values()->set_vint(groupId);
        else if (cellKind == 4)
            answer.add_rows()->add_values()->set_vstring("31");
        f->server.answerProcedure(QStringLiteral("client.pr_new_dev_group"), answer);
        // Object 5 is moved into a new group named "Север". The procedure must receive 42 first
        // and the name second.
        f->manager->newDevGroup(5, QStringLiteral("Север"));
        QVERIFY(f->server.waitForType(PTGetTable));
        const PBGetTable call
            = f->server.procedureCalls(QStringLiteral("client.pr_new_dev_group")).first();
        QCOMPARE(call.values(0).vint(), 42);
        QCOMPARE(QString::fromStdString(call.values(1).vstring()), QStringLiteral("Север"));
        // The round trip ensures that any SetDeviceInfoRows the manager might send would already
        // have reached the server, so a count of 0 is meaningful.
        if (!moved) {
            QVERIFY(f->server.roundTrip());
            QCOMPARE(f->server.countOfType(PTSetDeviceInfoRows), 0);
            return;
        }
        // The move is a rows write for object 5: one row, field 28, holding the new group id as
        // text and no row id.
        QVERIFY(f->server.waitForType(PTSetDeviceInfoRows));
        PBDeviceInfoRows rows;
        QVERIFY(rows.ParseFromString(f->server.lastOfType(PTSetDeviceInfoRows).data()));
        QCOMPARE(rows.iddev(), 5);
        QCOMPARE(rows.rows_size(), 1);
        QCOMPARE(rows.rows(0).idfield(), 28);
        QCOMPARE(rows.rows(0).value(), std::string("31"));
        QVERIFY(!rows.rows(0).has_id());
    }

    void commandCells()
    {
        // Empty texts are passed on purpose. The checks below fix how many cells each procedure
        // receives in that case, and waiting for four table requests means all four calls arrived.
        f->manager->renameDevGroup(4, QString());
        f->manager->changeDowntime(5, QString());
        f->manager->changeRepair(5, QStringLiteral("насос"));
        f->manager->deleteDevice(6);
        QVERIFY(f->server.waitForType(PTGetTable, 4));
        QCOMPARE(f->server.procedureCalls(QStringLiteral("client.pr_rename_dev_group"))
                     .first()
                     .values_size(),
            3);
        QCOMPARE(f->server.procedureCalls(QStringLiteral("client.m_change_downtime"))
                     .first()
                     .values_size(),
            2);
        const PBGetTable repair
            = f->server.procedureCalls(QStringLiteral("client.m_change_repair")).first();
        QCOMPARE(repair.values_size(), 3);
        QCOMPARE(repair.values(1).vint(), 5);
        // The delete call carries the object first and then 42.
        const PBGetTable del
            = f->server.procedureCalls(QStringLiteral("client.pr_delete_device")).first();
        QCOMPARE(del.values(0).vint(), 6);
        QCOMPARE(del.values(1).vint(), 42);
    }

    // Stopping closes the background connection even when nothing is subscribed.
    // The writer's results come back in the order its jobs ran, however
    // small and many the pushes; those still on their way to this thread
    // when the manager goes are dropped with it.
    void jobResultsInOrderAndDroppedWithTheManager()
    {
        // Only lists and information are subscribed. The information request is sent last, so
        // waiting for it means both uids are set.
        f->manager->getDeviceList(0, true);
        f->manager->getDevicesInfoList(0, true, 0);
        QVERIFY(f->server.waitForType(PTGetDevicesInfoList));
        QSignalSpy changed(f->manager.get(), &DevicesListNetManager::changedDevices);
        const int rounds = 300;
        const auto pushRound = [this](int i) {
            PBDeviceList list;
            *list.add_device() = makeDevice(i, QStringLiteral("obj %1").arg(i), 0, i);
            f->server.push(PTDeviceList, list, f->manager->uidDeviceList());
            f->server.push(PTDevicesInfoList, infoFor(i, QStringLiteral("v%1").arg(i), i),
                f->manager->uidDevicesInfoList());
        };
        for (int i = 1; i <= rounds; ++i)
            pushRound(i);
        // Reports must follow push order exactly. Index k belongs to object k / 2 + 1, and odd k
        // is the information job; for example, k = 5 is object 3's information.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2 * rounds, 20000);
        for (int k = 0; k < changed.count(); ++k) {
            const auto map = changed.at(k).first().value<ChangedDevices>();
            QCOMPARE(map.keys(), QList<int> { k / 2 + 1 });
            QCOMPARE(map.first() == DeviceInfoReplaced, k % 2 == 1);
        }

        // More jobs end on the writer's thread, started without this
        // thread's event loop running; the manager goes before this thread
        // takes their results.
        DevicesListDbManager* writer = f->manager->dbManager();
        QSignalSpy done(writer, &DevicesListDbManager::jobComplited);
        // These jobs go straight to the writer, with no network involved. waitForJobs blocks
        // without running this thread's event loop, so the rows are committed (320 objects) while
        // the queued completion signals stay undelivered.
        for (int i = rounds + 1; i <= rounds + 20; ++i) {
            PBDeviceList list;
            *list.add_device() = makeDevice(i, QStringLiteral("obj %1").arg(i), 0, i);
            writer->startDeviceList(list);
            writer->startDevicesInfoList(infoFor(i, QStringLiteral("v%1").arg(i), i));
        }
        writer->waitForJobs();
        QCOMPARE(
            f->cache.value(QStringLiteral("select count(*) from device")).toInt(), rounds + 20);
        QCOMPARE(done.count(), 0);
        // The manager and its writer are destroyed, and the event loop then runs for 50 ms. The
        // count must stay 0, showing that the queued results were dropped along with them.
        f->manager.reset();
        QTest::qWait(50);
        QCOMPARE(done.count(), 0);
    }

    void unsubscribeAllClosesTheConnection()
    {
        // With no subscription open, unsubscribeAll must still close the writer's connection,
        // remove it from QSqlDatabase's registry and reset the states uid to 0.
        f->manager->unsubscribeAll();
        QVERIFY(!f->manager->dbManager()->isOpen());
        QCOMPARE(f->manager->uidDevStates(), 0);
        QVERIFY(!QSqlDatabase::contains(f->manager->dbManager()->connectionName()));
    }
};

// The tests run under a core application, with no widgets.
QTEST_GUILESS_MAIN(TestDevicesListNet)
#include "tst_deviceslistnet.moc"
