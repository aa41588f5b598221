// The local test server's demonstration fleet, fed through the real client
// into the objects list: every object arrives, and live states keep coming.
#include "demofleet.h"
#include "objects/deviceslist.h"
#include "objectsfixture.h"

class TestDemoFleet : public QObject
{
    Q_OBJECT

    static void startList(DevicesList* list, ObjectsFixture* f)
    {
        // Wires the list to the fixture's cache, client and account before init, then starts it;
        // every test in this class uses this order, and start is what sends the list's requests to
        // the local server.
        list->setDatabase(f->cache.database());
        list->setClient(f->client.get());
        list->setAccount(&f->account);
        list->init();
        list->start();
    }

private slots:
    void fillsTheListAndKeepsMoving()
    {
        ObjectsFixture f;
        // The fleet's afternoon, whatever the time of the run: objects drive
        // by day only.
        QElapsedTimer elapsed;
        // The fleet's clock is the fixed afternoon moment plus whole seconds of real time since
        // this timer started, so its journeys move on while the test waits.
        elapsed.start();
        const qint64 afternoon = QDateTime(QDate(2026, 3, 10), QTime(15, 10)).toSecsSinceEpoch();
        // The checks below expect 36 objects, 6 groups, 36 × 3 information rows and 3 device types
        // in the cache once the list has loaded.
        DemoFleet fleet(36, 6, 3, [&] { return afternoon + elapsed.elapsed() / 1000; });
        fleet.attach(&f.server, 100);
        QVERIFY(f.logIn());
        DevicesList list;
        startList(&list, &f);
        // Returns -1 until the root row exists, so the wait below keeps polling instead of reading
        // a missing item.
        const auto total = [&] {
            const QmlTreeModelItem* root = list.treeModel()->itemByTag(DevicesList::RootTag);
            return root ? root->jsonObject().value("totalDevices").toInt() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(total(), 36, 10000);
        QCOMPARE(f.cache.value("select count(*) from dev_groups").toInt(), 6);
        QCOMPARE(f.cache.value("select count(*) from object_info").toInt(), 36 * 3);
        // Polled with QTRY rather than read once like its neighbours, so this table is given time
        // to reach 9 rows.
        QTRY_VERIFY(f.cache.value("select count(*) from gprs_devtypes").toInt() == 9);
        QCOMPARE(f.cache.value("select count(*) from dev_types").toInt(), 3);
        // Picks the first object that is not silent and is moving both at the afternoon moment and
        // a minute later; the !id test keeps that first match, so its longitude should change
        // within seconds of the run.
        int id = 0;
        for (int candidate : fleet.objectIds()) {
            const DemoFleet::Object* o = fleet.object(candidate);
            if (!id && !o->silentSince && o->journey.at(afternoon).moving
                && o->journey.at(afternoon + 60).moving)
                id = candidate;
        }
        QVERIFY(id);
        // Waits for the object's sensors to arrive before sampling the longitude, so the sample
        // comes from a state the list has already read.
        QTRY_VERIFY(list.treeModel()->itemByTag(id)->jsonObject().contains("sensors"));
        const double lon = list.treeModel()->itemByTag(id)->jsonObject().value("lon").toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(
            list.treeModel()->itemByTag(id)->jsonObject().value("lon").toDouble() != lon, 5000);
        // SQLite's integrity check returns the single word ok on a sound file; run after many live
        // writes.
        QCOMPARE(f.cache.integrityCheck(), QStringLiteral("ok"));

        // A restart asks for what is newer than the cache only.
        list.stop();
        // The highest state mark in the cache before the restart; the restarted list's state
        // request must start from it or later.
        const qint64 mark = f.cache.value("select max(id_update) from device").toLongLong();
        // Cleared so that lastOfType below sees the request sent by this start and not by the
        // first one.
        f.server.clearReceived();
        list.start();
        QVERIFY(f.server.waitForType(PTGetDevStates));
        PBGetDevStates sent;
        sent.ParseFromString(f.server.lastOfType(PTGetDevStates).data());
        // At least the mark, so nothing the cache already holds is asked for again.
        QVERIFY(sent.idupdategps() >= mark);
        list.stop();
    }

    // What the program saves comes back through the list, as from the real
    // server: an edited name, and a new object.
    void savedObjectsReachTheList()
    {
        ObjectsFixture f;
        DemoFleet fleet(6, 2, 1);
        fleet.attach(&f.server, 100000);
        QVERIFY(f.logIn());
        DevicesList list;
        startList(&list, &f);
        // Returns an empty name while the item is missing, so the first wait also waits for the
        // list to load.
        const auto name = [&](int id) {
            const QmlTreeModelItem* item = list.treeModel()->itemByTag(id);
            return item ? item->jsonObject().value("name").toString() : QString();
        };
        const int id = fleet.objectIds().first();
        QTRY_VERIFY_WITH_TIMEOUT(!name(id).isEmpty(), 10000);

        PBDevice edited;
        // The edit keeps the object's group from the fleet, so only the name changes on its way
        // back.
        edited.set_iddev(id);
        edited.set_name("Тягач 'Север'");
        edited.set_iddevgroup(fleet.object(id)->group);
        fleet.saveDevice(edited);
        QTRY_COMPARE_WITH_TIMEOUT(name(id), QStringLiteral("Тягач 'Север'"), 10000);

        PBDevice added;
        // An id the fleet does not hold, so saving it adds an object; its serial is checked in the
        // cache as well as the name in the tree.
        added.set_iddev(9001);
        added.set_name("Новый");
        added.set_serial("123456");
        fleet.saveDevice(added);
        QTRY_COMPARE_WITH_TIMEOUT(name(9001), QStringLiteral("Новый"), 10000);
        QCOMPARE(f.cache.value("select serial from device where id_dev = 9001").toString(),
            QStringLiteral("123456"));
    }

    // Every object command the program sends is answered as the server
    // does: the change comes back through the list.
    void commandsComeBackInTheList()
    {
        ObjectsFixture f;
        DemoFleet fleet(6, 2, 1);
        fleet.attach(&f.server, 100000);
        QVERIFY(f.logIn());
        DevicesList list;
        startList(&list, &f);
        // Returns "gone" when the item is missing, which the deletion check at the end relies on.
        const auto value = [&](int id, const char* key) {
            const QmlTreeModelItem* item = list.treeModel()->itemByTag(id);
            return item ? item->jsonObject().value(QLatin1String(key)).toVariant().toString()
                        : QStringLiteral("gone");
        };
        // Flags read as numbers or as booleans, as the list keeps them.
        const auto flag = [&](int id, const char* key) {
            const QmlTreeModelItem* item = list.treeModel()->itemByTag(id);
            return item && item->jsonObject().value(QLatin1String(key)).toVariant().toBool();
        };
        const int id = fleet.objectIds().first();
        QTRY_COMPARE_WITH_TIMEOUT(value(id, "name"), fleet.name(id), 10000);
        DevicesListNetManager* net = list.netManager();

        QVERIFY(!flag(id, "f_repair"));
        // A non-empty reason sets the repair flag and an empty one clears it; downtime then sets
        // its own flag while repair stays off.
        QVERIFY(net->changeRepair(id, QStringLiteral("Замена сцепления")));
        QTRY_VERIFY(flag(id, "f_repair"));
        QVERIFY(net->changeRepair(id, QString()));
        QTRY_VERIFY(!flag(id, "f_repair"));
        QVERIFY(!flag(id, "f_downtime"));
        QVERIFY(net->changeDowntime(id, QStringLiteral("Нет водителя")));
        QTRY_VERIFY(flag(id, "f_downtime"));
        QVERIFY(!flag(id, "f_repair"));

        // Blocking raises both f_block and f_engine_lock; unblocking is checked only through
        // f_block.
        QVERIFY(net->runMotorBlock(id, true));
        QTRY_VERIFY(flag(id, "f_block"));
        QTRY_VERIFY(flag(id, "f_engine_lock"));
        QVERIFY(net->runMotorBlock(id, false));
        QTRY_VERIFY(!flag(id, "f_block"));

        // The name carries quotes and a %1 to show it arrives verbatim, with no escaping or
        // argument substitution on the way.
        QVERIFY(net->newDevGroup(id, QStringLiteral("Новая \"группа\" %1")));
        QTRY_COMPARE(value(id, "gr_name"), QStringLiteral("Новая \"группа\" %1"));
        const int group = value(id, "id_dev_group").toInt();
        // The new group's id equals the fleet's group count read after the creation.
        QCOMPARE(group, fleet.groupCount());
        QVERIFY(net->renameDevGroup(group, QStringLiteral("Север")));
        QTRY_COMPARE(value(id, "gr_name"), QStringLiteral("Север"));
        QVERIFY(net->moveToGroup(id, 1));
        // Compared with the string "1" because value() turns every key into text.
        QTRY_COMPARE(value(id, "id_dev_group"), QStringLiteral("1"));

        const int other = fleet.objectIds().last();
        QVERIFY(net->deleteDevice(other));
        QTRY_COMPARE(value(other, "name"), QStringLiteral("gone"));
        // The fleet itself no longer holds the deleted object, so the list's removal followed the
        // server side.
        QVERIFY(!fleet.object(other));
        list.stop();
    }
};

QTEST_GUILESS_MAIN(TestDemoFleet)
#include "tst_demofleet.moc"
