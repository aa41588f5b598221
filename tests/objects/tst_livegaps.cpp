// Live data on its way from the server through the cache writers to the
// objects list, where the writers' speed-ups open gaps: a large answer
// committed in several transactions while the list reads beside them, and
// pushes that join a job waiting in the writers' queue. The real client, the
// real writers on their own thread and the real list, against the test
// server on loopback.
#include "objects/deviceslist.h"
#include "objectsfixture.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSemaphore>

namespace {

// Names as operators give them: quotes, HTML and a "%1" of their own.
QString fleetName(int id)
{
    return QStringLiteral("Фура \"%1\" <b>№") + QString::number(id) + QStringLiteral("</b>");
}

double lonOf(int id, int round)
{
    return 30.0 + id * 0.0005 + round;
}

} // namespace

class TestLiveGaps : public QObject
{
    Q_OBJECT

    static constexpr int Objects = 6000;

    std::unique_ptr<ObjectsFixture> f;
    std::unique_ptr<DevicesList> list;
    qint64 now = 0;

    DevicesListDbManager* writers() { return list->netManager()->dbManager(); }
    QJsonValue key(int id, const QString& name)
    {
        const QmlTreeModelItem* item = list->treeModel()->itemByTag(id);
        return item ? item->jsonObject().value(name) : QJsonValue();
    }

    // Every queued cache job has run and the list has taken up its signals.
    void settle()
    {
        writers()->waitForJobs();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    PBDevStates statesOf(int first, int last, int round, qint64 mark)
    {
        PBDevStates states;
        for (int id = first; id <= last; ++id)
            *states.add_states() = makeState(id, mark, uint(now), lonOf(id, round), 55.7);
        return states;
    }

    // A hold on the writers' thread after the first commit of a write of
    // live states spread over several transactions.
    struct HeldCommit
    {
        QAtomicInt held;
        QSemaphore release;
    };
    void holdBetweenStateCommits(HeldCommit* hold)
    {
        writers()->setBetweenStateCommits([hold] {
            if (hold->held.fetchAndStoreOrdered(1) != 0)
                return;
            // Bounded, so that a fault fails the test instead of hanging it.
            hold->release.tryAcquire(1, 20000);
        });
    }

private slots:
    void init()
    {
        // What an earlier init that failed left (no cleanup follows it).
        cleanup();
        now = QDateTime::currentSecsSinceEpoch();
        f = std::make_unique<ObjectsFixture>();
        QVERIFY(f->cache.isValid());
        QVERIFY(f->logIn());
        PBDevGroups groups;
        PBDevGroup* group = groups.add_groups();
        group->set_id(10);
        group->set_name("Север \"1\"");
        group->set_idupdate(1);
        f->server.answer(PTGetDevGroups, PTDevGroups, groups);
        PBDeviceList devices;
        devices.set_isfull(true);
        for (int id = 1; id <= Objects; ++id)
            *devices.add_device() = makeDevice(id, fleetName(id), 10, id);
        f->server.answer(PTGetDeviceList, PTDeviceList, devices);

        list = std::make_unique<DevicesList>();
        list->setDatabase(f->cache.database());
        list->setClient(f->client.get());
        list->setAccount(&f->account);
        list->init();
        list->start();
        QTRY_VERIFY_WITH_TIMEOUT(list->treeModel()->itemByTag(Objects), 20000);
        QVERIFY(f->server.waitForType(PTGetDevStatesSensors));
        settle();
        // Whatever rebuild the jobs made due is done now; from here on only
        // the pushes below make the list read.
        list->reload(true);
    }
    void cleanup()
    {
        if (list && list->netManager() && writers())
            writers()->setBetweenStateCommits(nullptr);
        list.reset();
        f.reset();
    }

    // The answer to the live-state subscription at log-in, one state per
    // object, the server's marks falling as the ids rise. The list reads
    // (its live read, or a whole rebuild) after the first of the answer's
    // commits and before the next; every state still reaches it.
    void aReadBetweenTheCommitsOfAnAnswerLosesNoState_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("live read") << false;
        QTest::newRow("rebuild") << true;
    }
    void aReadBetweenTheCommitsOfAnAnswerLosesNoState()
    {
        QFETCH(bool, rebuild);
        QVERIFY(Objects > DevicesListDbManager::kStatesPerTransaction);
        HeldCommit hold;
        holdBetweenStateCommits(&hold);
        const auto releaseWriter = qScopeGuard([&] { hold.release.release(); });
        QSignalSpy reloaded(list.get(), &DevicesList::reloaded);

        PBDevStates states;
        for (int id = 1; id <= Objects; ++id)
            *states.add_states() = makeState(id, 1000000 - id, uint(now), lonOf(id, 1), 55.7);
        f->server.push(PTDevStates, states, list->netManager()->uidDevStates());
        QTRY_VERIFY_WITH_TIMEOUT(hold.held.loadAcquire() == 1, 20000);

        if (rebuild)
            list->reload(true);
        else
            list->updateDevStates();
        // The read did fall between the commits: it saw the first one only.
        QCOMPARE(key(1, "lon").toDouble(), lonOf(1, 1));
        QVERIFY(key(Objects, "lon").toDouble() != lonOf(Objects, 1));

        hold.release.release();
        settle();
        QTRY_COMPARE_WITH_TIMEOUT(key(Objects, "lon").toDouble(), lonOf(Objects, 1), 10000);
        for (int id = 1; id <= Objects; ++id) {
            QVERIFY2(
                qAbs(key(id, "lon").toDouble() - lonOf(id, 1)) < 1e-5, qPrintable(fleetName(id)));
            QVERIFY2(key(id, "f_offline") == QJsonValue(0), qPrintable(fleetName(id)));
        }
        QCOMPARE(list->lastStateMark(), 1000000 - 1);
        // No rebuild but the test's own read it (that would read everything).
        QCOMPARE(reloaded.count(), rebuild ? 1 : 0);

        // The next push is read as usual.
        f->server.push(PTDevStates, statesOf(Objects, Objects, 2, 1000001),
            list->netManager()->uidDevStates());
        QTRY_COMPARE(key(Objects, "lon").toDouble(), lonOf(Objects, 2));
        QCOMPARE(list->lastStateMark(), 1000001);
    }

    // A new object: its state and sensors are pushed right after the device
    // list that names it, while live-state and sensor jobs wait in the
    // writers' queue ahead of that list (the writers are busy with a large
    // answer). The object's first state and sensors are kept, and reach the
    // list; the server is not asked for them again (it answers no one-shot
    // request here).
    void pushesForANewObjectAreNotWrittenBeforeItsList()
    {
        HeldCommit hold;
        holdBetweenStateCommits(&hold);
        const auto releaseWriter = qScopeGuard([&] { hold.release.release(); });
        const int uidStates = list->netManager()->uidDevStates();
        const int uidSensors = list->netManager()->uidDevStatesSensors();
        const int fresh = Objects + 1;

        f->server.push(PTDevStates, statesOf(1, Objects, 1, 2000), uidStates);
        QTRY_VERIFY_WITH_TIMEOUT(hold.held.loadAcquire() == 1, 20000);

        // Jobs of both kinds wait behind the running one, then the list.
        f->server.push(PTDevStates, statesOf(1, 1, 2, 3001), uidStates);
        PBDevStatesSensors sensors;
        PBDevStateSensors* known = sensors.add_states();
        known->set_iddev(1);
        known->set_idupdate(3001);
        PBDevStateSensor* fuel = known->add_sensors();
        fuel->set_id(1);
        fuel->set_name("Топливо \"ДУТ\" <1>");
        fuel->set_type(1);
        fuel->set_value(41.5);
        f->server.push(PTDevStatesSensors, sensors, uidSensors);
        PBDeviceList named;
        *named.add_device() = makeDevice(fresh, fleetName(fresh), 10, 3002);
        f->server.push(PTDeviceList, named, list->netManager()->uidDeviceList());
        // The new object's first state and sensors, right behind it.
        f->server.push(PTDevStates, statesOf(fresh, fresh, 3, 3003), uidStates);
        PBDevStatesSensors freshSensors;
        PBDevStateSensors* first = freshSensors.add_states();
        first->set_iddev(fresh);
        first->set_idupdate(3003);
        PBDevStateSensor* ignition = first->add_sensors();
        ignition->set_id(7);
        ignition->set_name("Зажигание %1");
        ignition->set_type(2);
        ignition->set_value(1);
        ignition->set_message("Ключ 'вкл'");
        f->server.push(PTDevStatesSensors, freshSensors, uidSensors);
        // The client has handed every push to the writers.
        QVERIFY(f->server.roundTrip());
        QCOMPARE(hold.held.loadAcquire(), 1);

        hold.release.release();
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(list->treeModel()->itemByTag(fresh), 10000);
        QTRY_COMPARE(key(fresh, "lon").toDouble(), lonOf(fresh, 3));
        QTRY_COMPARE(key(fresh, "sensors").toArray().size(), 1);
        const QJsonObject sensor = key(fresh, "sensors").toArray().at(0).toObject();
        QCOMPARE(sensor.value("name").toString(), QStringLiteral("Зажигание %1"));
        QCOMPARE(sensor.value("message").toString(), QStringLiteral("Ключ 'вкл'"));
        QCOMPARE(sensor.value("value").toDouble(), 1.0);
        QCOMPARE(list->treeModel()->itemByTag(fresh)->name(), fleetName(fresh));
        QCOMPARE(f->cache.value("select lon from device where id_dev = ?", { fresh }).toDouble(),
            lonOf(fresh, 3));
        QCOMPARE(f->cache.value("select count(*) from sensor_events where id_dev = ?", { fresh })
                     .toInt(),
            1);
        // The pushes for known objects that waited are kept too.
        QCOMPARE(key(1, "lon").toDouble(), lonOf(1, 2));
        QCOMPARE(key(1, "sensors").toArray().at(0).toObject().value("value").toDouble(), 41.5);
    }
};

QTEST_MAIN(TestLiveGaps)
#include "tst_livegaps.moc"
