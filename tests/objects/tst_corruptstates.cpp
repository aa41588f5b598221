// Live-state pushes that a broken or hostile server damaged, on the objects
// list's own subscription: the cache takes what they validly say about the
// objects it knows, and nothing else.
#include "objectsfixture.h"

#include <QDateTime>
#include <QMap>
#include <QRandomGenerator>

#include <limits>

namespace {

// Builds live-state pushes, some sound, some damaged by content or by bytes, and sends them
// through the fixture's server on the manager's state subscription. After each set of pushes, a
// fence state of object 3 is awaited, and every device row is compared with a snapshot from
// before. init runs before each data row and leaves objects 1 to 3 listed, each with a state. Two
// more tests write states directly: one checks what repeats of one object within a push leave, the
// other how many rows unlisted ids can make in a cache with no list. Now is read once, so all
// state times are relative to the same instant.
const qint64 Now = QDateTime::currentSecsSinceEpoch();

QByteArray bytesOf(const google::protobuf::Message& message)
{
    // Partial serialization, so messages with unset required fields still become bytes.
    const std::string s = message.SerializePartialAsString();
    return QByteArray(s.data(), int(s.size()));
}

PBDevState state(int id, qint64 idUpdate, double lon = 37.61, double lat = 55.75)
{
    // Each state is timed 30 seconds before Now, at default coordinates.
    return makeState(id, idUpdate, uint(Now - 30), lon, lat);
}

QByteArray payloadOf(const QList<PBDevState>& states)
{
    PBDevStates message;
    for (const PBDevState& s : states)
        *message.add_states() = s;
    return bytesOf(message);
}

} // namespace

class TestCorruptStates : public QObject
{
    Q_OBJECT

    std::unique_ptr<ObjectsFixture> f;
    // Shared by all data rows, and grows by one per fence. Each fence mark is above the marks 10
    // to 1000 the data uses for object 3.
    qint64 m_fence = 1000;

    // One row per object, keyed by the text before the first '|'. It includes the mark, so a
    // changed mark alone counts as a change.
    QMap<int, QString> rowsById()
    {
        QMap<int, QString> rows;
        const QStringList all = f->cache.rows(QStringLiteral(
            "select id_dev, coalesce(name, ''), tm_gps, lon, lat, speed, tm_move, tm_event, power, "
            "d_inputs, a_inputs, id_update from device order by id_dev"));
        for (const QString& row : all)
            rows.insert(row.section(QLatin1Char('|'), 0, 0).toInt(), row);
        return rows;
    }

    void pushStates(const QByteArray& payload)
    {
        PBPacket p;
        // The manager's own uid, so the push is taken as an answer on its state subscription.
        p.set_uid(f->manager->uidDevStates());
        p.set_type(PTDevStates);
        p.set_data(payload.constData(), size_t(payload.size()));
        f->server.sendPacket(p);
    }

    // A valid state of object 3 after everything pushed before it: once its
    // row has it, the pushes before have been written (or dropped).
    bool fence()
    {
        // For example, 1000 becomes 1001, and the wait ends when object 3's id_update reads
        // "1001".
        ++m_fence;
        pushStates(payloadOf({ state(3, m_fence) }));
        return f->waitForValue(QStringLiteral("select id_update from device where id_dev = 3"),
            QString::number(m_fence));
    }

private slots:
    // Logged in and subscribed, objects 1 to 3 listed in full, each with a
    // first state.
    void init()
    {
        f = std::make_unique<ObjectsFixture>();
        QVERIFY(f->cache.isValid());
        QVERIFY(f->logIn());
        f->makeManager();
        f->manager->getDeviceList(0, true);
        f->manager->getDevStates(0, true);
        QVERIFY(f->server.waitForType(PTGetDevStates));
        QVERIFY(f->listObjects(3));
        // Mark 10 is below the 20 and up that sound pushes in the data use.
        pushStates(payloadOf({ state(1, 10), state(2, 10) }));
        QVERIFY(fence());
        QCOMPARE(rowsById().keys(), QList<int>({ 1, 2, 3 }));
    }
    void cleanup() { f.reset(); }

    void corruptedPushChangesOnlyTheRowsItValidlyNames_data()
    {
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QList<int>>("mustChange");
        QTest::addColumn<QList<int>>("mayChange");

        QTest::newRow("sound push") << QList<QByteArray> { payloadOf({ state(1, 20, 37.7) }) }
                                    << QList<int> { 1 } << QList<int> { 1 };
        QTest::newRow("an unknown object beside a known one")
            << QList<QByteArray> { payloadOf({ state(99, 20), state(1, 20, 37.7) }) }
            << QList<int> { 1 } << QList<int> { 1 };
        QList<QByteArray> phantoms;
        for (int i = 0; i < 2000; ++i)
            phantoms << payloadOf({ state(100000 + 2 * i, 20), state(100001 + 2 * i, 20) });
        QTest::newRow("a stream of unknown objects") << phantoms << QList<int> {} << QList<int> {};
        QTest::newRow("ids of zero and below")
            << QList<QByteArray> { payloadOf({ state(0, 20), state(-2, 20) }) } << QList<int> {}
            << QList<int> {};
        // Longitude 200 on object 1, latitude -91 on object 2. Neither may change.
        QTest::newRow("coordinates off the globe")
            << QList<QByteArray> { payloadOf({ state(1, 20, 200.0), state(2, 20, 37.6, -91.0) }) }
            << QList<int> {} << QList<int> {};

        PBDevState nanSpeed = state(1, 20);
        nanSpeed.mutable_gps()->set_speed(std::numeric_limits<float>::quiet_NaN());
        PBDevState infiniteLon = state(2, 20, std::numeric_limits<double>::infinity());
        // An analog input of infinity under key 0, with the input block's own mark 21. This push
        // is separate from the one that carries NaN speed and infinite longitude.
        PBDevState nanInput = state(1, 21);
        PBMapField* input = nanInput.mutable_io()->add_ainput();
        input->set_key(0);
        input->set_value(std::numeric_limits<float>::infinity());
        nanInput.mutable_io()->set_idupdate(21);
        QTest::newRow("readings that are not numbers")
            << QList<QByteArray> { payloadOf({ nanSpeed, infiniteLon }), payloadOf({ nanInput }) }
            << QList<int> {} << QList<int> {};

        PBDevState future = state(1, 20);
        // 5 * 366 * 86400 is 158,112,000 seconds past Now, once on the position time and once on
        // the event time.
        future.mutable_gps()->set_time(uint(Now + 5 * 366 * 86400));
        PBDevState futureEvent = state(2, 20);
        futureEvent.mutable_misc()->set_time(uint(Now + 5 * 366 * 86400));
        QTest::newRow("times years ahead")
            << QList<QByteArray> { payloadOf({ future, futureEvent }) } << QList<int> {}
            << QList<int> {};

        PBDevState negativeMark = state(1, -1);
        PBDevState hugeMark = state(2, qint64(1) << 60);
        QTest::newRow("marks no counter reaches")
            << QList<QByteArray> { payloadOf({ negativeMark, hugeMark }) } << QList<int> {}
            << QList<int> {};

        const QByteArray sound = payloadOf({ state(1, 20, 37.7), state(2, 20, 37.7) });
        QTest::newRow("cut short")
            << QList<QByteArray> { sound.left(sound.size() - 5) } << QList<int> {} << QList<int> {};
        QTest::newRow("a length far beyond the push")
            << QList<QByteArray> { QByteArray("\x0a\xff\xff\xff\xff\x07", 6) + sound }
            << QList<int> {} << QList<int> {};

        // One generator serves both lists, with draws interleaved. Each frame depends on every
        // draw before it, so changing either list's loop shifts the other list's frames. Random
        // frames here, unlike in the sensor tests, may change objects 1 and 2.
        QRandomGenerator rng(31);
        QList<QByteArray> flipped;
        QList<QByteArray> random;
        for (int i = 0; i < 300; ++i) {
            QByteArray data = payloadOf({ state(1, 30 + i, 37.5 + i * 0.001), state(2, 30 + i),
                state(int(rng.bounded(4, 200)), 30 + i) });
            const int flips = int(rng.bounded(1, 5));
            for (int n = 0; n < flips; ++n)
                data.data()[rng.bounded(data.size())] ^= char(1 << rng.bounded(8));
            flipped << data;
            QByteArray bytes(int(rng.bounded(1, 300)), Qt::Uninitialized);
            for (char& c : bytes)
                c = char(rng.bounded(256));
            random << bytes;
        }
        QTest::newRow("a few bits flipped") << flipped << QList<int> {} << QList<int> { 1, 2 };
        QTest::newRow("random bytes") << random << QList<int> {} << QList<int> { 1, 2 };

        // One large push: objects 1 and 2 over and over, among ids nobody has.
        QList<PBDevState> large;
        // Entries with i % 3 == 2 name unlisted ids 500000 + i. For example, i = 0 gives object 1
        // with mark 40, i = 1 object 2 with mark 41, and i = 2 id 500002.
        for (int i = 0; i < 100000; ++i)
            large << (i % 3 == 2 ? state(500000 + i, 40 + i)
                                 : state(1 + i % 3, 40 + i, 37.5 + (i % 1000) * 0.0001));
        QTest::newRow("one push of 100,000 states")
            << QList<QByteArray> { payloadOf(large) } << QList<int> { 1, 2 } << QList<int> { 1, 2 };
    }

    void corruptedPushChangesOnlyTheRowsItValidlyNames()
    {
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QList<int>, mustChange);
        QFETCH(QList<int>, mayChange);
        const QMap<int, QString> before = rowsById();
        for (const QByteArray& payload : qAsConst(payloads))
            pushStates(payload);
        QVERIFY(fence());
        // Object 3 carries the fence.
        verifyChangedRows(before, rowsById(), 3, mustChange, mayChange);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f->cache.integrityCheck(), QStringLiteral("ok"));
    }

    // Repeats of one object in a push leave what writing them one after
    // another would: the last of each part, the last state's mark.
    void repeatsLeaveTheLastOfEachPart()
    {
        // The push holds 1000 copies of a position-only state with mark 50 and longitude 37.1,
        // then an event-only state with mark 51 and power 11.5, then a position-only state with
        // mark 49 and longitude 37.2. Writing them in order leaves longitude 37.2, power 11.5 and
        // mark 49. The last mark wins, even though it is below 51.
        PBDevState gpsOnly = state(1, 50, 37.1);
        gpsOnly.clear_misc();
        PBDevState miscOnly = state(1, 51);
        miscOnly.clear_gps();
        miscOnly.mutable_misc()->set_power(11.5f);
        PBDevState lastGps = state(1, 49, 37.2);
        lastGps.clear_misc();
        QList<PBDevState> states;
        for (int i = 0; i < 1000; ++i)
            states << gpsOnly;
        states << miscOnly << lastGps;
        pushStates(payloadOf(states));
        QVERIFY(fence());
        QCOMPARE(f->cache.rows(
                     QStringLiteral("select lon, power, id_update from device where id_dev = 1")),
            QStringList { "37.2|11.5|49" });
    }

    // Before the full list has come, a state may make its object's row, so
    // that no state is lost; a stream of made-up ids cannot make more than
    // a bounded number of them.
    void rowsMadeBeforeTheListAreBounded()
    {
        TemporaryCache cache(QStringLiteral("bounded_cache"));
        QVERIFY(cache.isValid());
        PBDevStates states;
        // 500 more unlisted ids than the bound, from 1000 upward, all with mark 5.
        const int count = DevicesListDbManager::kMaxNamelessRows + 500;
        for (int i = 0; i < count; ++i)
            *states.add_states() = state(1000 + i, 5);
        QVERIFY(DevicesListDbManager::dbUpdateDevStates(cache.database(), states));
        // Only kMaxNamelessRows rows are made, and each has no name, since no list has come.
        QCOMPARE(
            cache.value(QStringLiteral("select count(*) from device where name is null")).toInt(),
            DevicesListDbManager::kMaxNamelessRows);
        // The same states a second time must neither add rows nor duplicate them. The return value
        // is not checked here.
        DevicesListDbManager::dbUpdateDevStates(cache.database(), states);
        QCOMPARE(cache.value(QStringLiteral("select count(*) from device")).toInt(),
            DevicesListDbManager::kMaxNamelessRows);
        QCOMPARE(cache.integrityCheck(), QStringLiteral("ok"));
    }
};

QTEST_MAIN(TestCorruptStates)
#include "tst_corruptstates.moc"
