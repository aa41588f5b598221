// Sensor-state and information-row pushes that a broken or hostile server
// damaged, on the objects list's own subscriptions: the cache takes what
// they validly say about the objects it knows, and nothing else. And marks
// that a flipped bit pushed far ahead do not stop the objects list from
// following the pushes after them.
#include "objects/deviceslist.h"
#include "objects/objectbatches.h"
#include "objectsfixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QRandomGenerator>

#include <limits>

namespace {

// Builds protobuf payloads of sensor states, information rows, live states, device lists and
// groups, and damages some of them by flipping bits or replacing them with random bytes. Each test
// pushes them through the fixture's server on the subscription uids of the objects-list manager,
// then pushes a fence for object 3 and waits for its marks. It then compares every cache row that
// names an object with a snapshot taken before the pushes. init runs before each data row and
// leaves objects 1 to 3 listed and seeded. The last test drives a real DevicesList and reads its
// tree model. Now is read once, so every time these helpers set is relative to the same instant.
const qint64 Now = QDateTime::currentSecsSinceEpoch();

// SerializePartialAsString serializes even when required fields are unset, so damaged or
// incomplete messages still become bytes. The size is narrowed to int for the QByteArray
// constructor.
QByteArray bytesOf(const google::protobuf::Message& message)
{
    const std::string s = message.SerializePartialAsString();
    return QByteArray(s.data(), int(s.size()));
}

// An entry with two sensors: id 11 with a value, a time one minute before Now, and a name and
// message holding a quote, a %1 and markup; and id 12 with only a name and type. Tests compare
// whole cached rows, so any of these texts stored differently from the pushed value shows up.
PBDevStateSensors sensors(int id, qint64 idUpdate, double value = 12.5)
{
    PBDevStateSensors entry;
    entry.set_iddev(id);
    entry.set_idupdate(idUpdate);
    PBDevStateSensor* fuel = entry.add_sensors();
    fuel->set_id(11);
    fuel->set_name("Топливо 'бак' %1");
    fuel->set_type(1);
    fuel->set_value(value);
    fuel->set_time(uint(Now - 60));
    fuel->set_message("<b>полный</b>");
    PBDevStateSensor* ignition = entry.add_sensors();
    ignition->set_id(12);
    ignition->set_name("Зажигание");
    ignition->set_type(2);
    return entry;
}

// Row ids are 100 + id and 200 + id, so each object's rows have their own ids. For example,
// info(3, m) gives rows 103 (field 5) and 203 (field 28, value "0"). idUpdate is an int here,
// unlike the qint64 that sensors takes.
PBDeviceInfoRows info(int id, int idUpdate, const QString& value = QStringLiteral("O'Neil %1"))
{
    PBDeviceInfoRows entry;
    entry.set_iddev(id);
    entry.set_idupdate(idUpdate);
    PBDeviceInfoRow* row = entry.add_rows();
    row->set_id(100 + id);
    row->set_idfield(5);
    row->set_value(value.toStdString());
    PBDeviceInfoRow* group = entry.add_rows();
    group->set_id(200 + id);
    group->set_idfield(28);
    group->set_value("0");
    return entry;
}

// Wraps the entries, in order, in one PBDevStatesSensors message. An empty list gives a message
// with no states.
QByteArray sensorsPayload(const QList<PBDevStateSensors>& entries)
{
    PBDevStatesSensors message;
    for (const PBDevStateSensors& e : entries)
        *message.add_states() = e;
    return bytesOf(message);
}

// Same as sensorsPayload, for information rows.
QByteArray infoPayload(const QList<PBDeviceInfoRows>& entries)
{
    PBDevicesInfoList message;
    for (const PBDeviceInfoRows& e : entries)
        *message.add_list() = e;
    return bytesOf(message);
}

// Each state comes from the fixture's makeState with the same mark and a time one minute before
// Now.
QByteArray statesPayload(const QList<int>& ids, qint64 idUpdate)
{
    PBDevStates message;
    for (int id : ids)
        *message.add_states() = makeState(id, idUpdate, uint(Now - 60));
    return bytesOf(message);
}

// The list is partial unless full is passed. Only a full list is expected to remove objects it
// does not name.
QByteArray listPayload(const QList<PBDevice>& devices, bool full = false)
{
    PBDeviceList message;
    message.set_isfull(full);
    for (const PBDevice& d : devices)
        *message.add_device() = d;
    return bytesOf(message);
}

// Group mark 3 unless one is given.
PBDevGroup group(int id, const std::string& name, int idUpdate = 3)
{
    PBDevGroup g;
    g.set_id(id);
    g.set_name(name);
    g.set_idupdate(idUpdate);
    return g;
}

QByteArray groupsPayload(const QList<PBDevGroup>& groups)
{
    PBDevGroups message;
    for (const PBDevGroup& g : groups)
        *message.add_groups() = g;
    return bytesOf(message);
}

// Makes 300 frames: make(i) for i from 0 to 299, each with 1 to 4 single-bit flips at random
// positions. bounded(1, 5) excludes 5. The generator is seeded, so every run pushes the same
// frames.
QList<QByteArray> flippedCopies(const std::function<QByteArray(int)>& make, quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<QByteArray> copies;
    for (int i = 0; i < 300; ++i) {
        QByteArray data = make(i);
        const int flips = int(rng.bounded(1, 5));
        for (int n = 0; n < flips; ++n)
            data.data()[rng.bounded(data.size())] ^= char(1 << rng.bounded(8));
        copies << data;
    }
    return copies;
}

// 300 frames of 1 to 299 bytes. Each byte is drawn from 0 to 255, so no uninitialized byte is
// left.
QList<QByteArray> randomBytes(quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<QByteArray> frames;
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes(int(rng.bounded(1, 300)), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        frames << bytes;
    }
    return frames;
}

} // namespace

// Lets PacketTypes be a QTest data column.
Q_DECLARE_METATYPE(PacketTypes)

class TestCorruptPushes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ObjectsFixture> f;
    // Persists across data rows, because QTest keeps one test object, and grows by one per fence.
    // Each fence's mark is therefore newer than every mark the seeded pushes used for object 3.
    int m_fence = 1000;

    // Sends the payload as if the server had pushed it. set_data with an explicit size keeps every
    // byte, including zeros and damaged ones.
    void push(PacketTypes type, const QByteArray& payload, int uid)
    {
        PBPacket p;
        p.set_uid(uid);
        p.set_type(type);
        p.set_data(payload.constData(), size_t(payload.size()));
        f->server.sendPacket(p);
    }
    void pushSensors(const QByteArray& payload)
    {
        // Uses the manager's own uid, so the push arrives as an answer on its sensor subscription.
        push(PTDevStatesSensors, payload, f->manager->uidDevStatesSensors());
    }
    void pushInfo(const QByteArray& payload)
    {
        // Same as pushSensors, on the information-list subscription.
        push(PTDevicesInfoList, payload, f->manager->uidDevicesInfoList());
    }

    // Every row of the cache that names an object, by object: its device
    // row, its sensors and its information rows.
    QMap<int, QString> rowsById()
    {
        // Each object's text collects its device row, then its sensors, then its information rows.
        // A change in any of the three tables changes the text.
        QMap<int, QString> rows;
        const auto add = [&](const QString& sql) {
            for (const QString& row : f->cache.rows(sql))
                rows[row.section(QLatin1Char('|'), 0, 0).toInt()] += row + QLatin1Char('\n');
        };
        add(QStringLiteral("select id_dev, coalesce(name, ''), id_update_sensors, id_update_info "
                           "from device order by id_dev"));
        add(QStringLiteral(
            "select id_dev, id_sensor, name, type, f_hidden, value, id_event, color, "
            "message, order_num from sensor_events order by id_dev, order_num"));
        add(QStringLiteral(
            "select id_dev, id, id_field, value from object_info order by id_dev, id"));
        return rows;
    }

    // Valid sensors and information of object 3 after everything pushed
    // before them: once its rows have them, the pushes before have been
    // written (or dropped).
    bool fence()
    {
        // For example, 1000 becomes 1001. Sensors and information of object 3 both carry 1001, and
        // the wait ends when its device row reads "1001|1001". It returns false if the value never
        // appears.
        ++m_fence;
        pushSensors(sensorsPayload({ sensors(3, m_fence) }));
        pushInfo(infoPayload({ info(3, m_fence) }));
        const QString mark = QString::number(m_fence);
        return f->waitForValue(QStringLiteral("select id_update_sensors || '|' || id_update_info "
                                              "from device where id_dev = 3"),
            mark + QLatin1Char('|') + mark);
    }

private slots:
    // Logged in and subscribed, objects 1 to 3 listed in full, each with
    // first sensors and information.
    void init()
    {
        // Each data row gets a new fixture and cache; cleanup drops the previous one.
        f = std::make_unique<ObjectsFixture>();
        QVERIFY(f->cache.isValid());
        QVERIFY(f->logIn());
        f->makeManager();
        f->manager->getDeviceList(0, true);
        f->manager->getDevStatesSensors(0, true);
        f->manager->getDevicesInfoList(0, true);
        // Waits for the information request, which is asked for last, before the objects are
        // listed.
        QVERIFY(f->server.waitForType(PTGetDevicesInfoList));
        QVERIFY(f->listObjects(3));
        // Objects 1 and 2 get mark 10, which every later sound push in the data is above.
        pushSensors(sensorsPayload({ sensors(1, 10), sensors(2, 10) }));
        pushInfo(infoPayload({ info(1, 10), info(2, 10) }));
        QVERIFY(fence());
        // Only the three listed objects may have rows, so anything a push adds under another id
        // fails later comparisons.
        QCOMPARE(rowsById().keys(), QList<int>({ 1, 2, 3 }));
    }
    void cleanup() { f.reset(); }

    // Each row gives the packet kind, the payloads pushed in order, and the objects whose rows
    // must and may differ after the fence. Object 3 is left out of both lists because it carries
    // the fence.
    void corruptedPushChangesOnlyTheRowsItValidlyNames_data()
    {
        QTest::addColumn<PacketTypes>("kind");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QList<int>>("mustChange");
        QTest::addColumn<QList<int>>("mayChange");
        const PacketTypes S = PTDevStatesSensors;
        const PacketTypes I = PTDevicesInfoList;
        using Payloads = QList<QByteArray>;
        using Ids = QList<int>;

        // Mark 20 is above the seeded 10, and value 40 differs from 12.5, so object 1's rows must
        // change.
        QTest::newRow("sensors: sound push")
            << S << Payloads { sensorsPayload({ sensors(1, 20, 40) }) } << Ids { 1 } << Ids { 1 };
        QTest::newRow("info: sound push")
            << I << Payloads { infoPayload({ info(1, 20, QStringLiteral("новое")) }) } << Ids { 1 }
            << Ids { 1 };
        // Object 99 is not listed, so only object 1 must change.
        QTest::newRow("sensors: an unknown object beside a known one")
            << S << Payloads { sensorsPayload({ sensors(99, 20), sensors(1, 20, 40) }) }
            << Ids { 1 } << Ids { 1 };
        QTest::newRow("info: an unknown object beside a known one")
            << I << Payloads { infoPayload({ info(99, 20), info(1, 20, QStringLiteral("новое")) }) }
            << Ids { 1 } << Ids { 1 };
        Payloads unknownSensors;
        Payloads unknownInfo;
        // 2000 pushes naming 4000 distinct unlisted ids from 100000 upward. No row may appear or
        // change.
        for (int i = 0; i < 2000; ++i) {
            unknownSensors << sensorsPayload(
                { sensors(100000 + 2 * i, 20), sensors(100001 + 2 * i, 20) });
            unknownInfo << infoPayload({ info(100000 + 2 * i, 20), info(100001 + 2 * i, 20) });
        }
        QTest::newRow("sensors: a stream of unknown objects")
            << S << unknownSensors << Ids {} << Ids {};
        QTest::newRow("info: a stream of unknown objects") << I << unknownInfo << Ids {} << Ids {};
        QTest::newRow("sensors: ids of zero and below")
            << S << Payloads { sensorsPayload({ sensors(0, 20), sensors(-2, 20) }) } << Ids {}
            << Ids {};
        QTest::newRow("info: ids of zero and below")
            << I << Payloads { infoPayload({ info(0, 20), info(-2, 20) }) } << Ids {} << Ids {};

        // Mark -1, and 2^60 as a mark.
        QTest::newRow("sensors: marks no counter reaches")
            << S << Payloads { sensorsPayload({ sensors(1, -1), sensors(2, qint64(1) << 60) }) }
            << Ids {} << Ids {};
        QTest::newRow("info: a mark below zero")
            << I << Payloads { infoPayload({ info(1, -5) }) } << Ids {} << Ids {};

        // The fuel sensor of object 1 gets NaN, that of object 2 infinity. Neither object may
        // change.
        PBDevStateSensors nan = sensors(1, 20, std::numeric_limits<double>::quiet_NaN());
        PBDevStateSensors inf = sensors(2, 20, std::numeric_limits<double>::infinity());
        QTest::newRow("sensors: values that are not numbers")
            << S << Payloads { sensorsPayload({ nan, inf }) } << Ids {} << Ids {};
        PBDevStateSensors future = sensors(1, 20);
        // 5 * 366 * 86400 is 158,112,000 seconds past Now.
        future.mutable_sensors(0)->set_time(uint(Now + 5 * 366 * 86400));
        QTest::newRow("sensors: a time years ahead")
            << S << Payloads { sensorsPayload({ future }) } << Ids {} << Ids {};
        PBDevStateSensors many = sensors(1, 20);
        // On top of the two sensors sensors() builds, this gives kMaxSensors + 2 sensors. The
        // longName entry exceeds kMaxText by one character. The data expects both entries to be
        // refused whole, not trimmed.
        for (int i = 0; i < SensorStatesBatch::kMaxSensors; ++i)
            many.add_sensors()->set_id(1000 + i);
        PBDevStateSensors longName = sensors(2, 20);
        longName.mutable_sensors(0)->set_name(std::string(SensorStatesBatch::kMaxText + 1, 'x'));
        QTest::newRow("sensors: more sensors or longer texts than a device has")
            << S << Payloads { sensorsPayload({ many, longName }) } << Ids {} << Ids {};

        PBDeviceInfoRows manyRows = info(1, 20);
        // manyRows has kMaxRows + 2 rows. noField sets field 0 on its first row. hugeValue, with
        // mark 21, carries kMaxValue + 1 characters in its second row. All three are pushed
        // separately, and none may change anything.
        for (int i = 0; i < InfoRowsBatch::kMaxRows; ++i) {
            PBDeviceInfoRow* row = manyRows.add_rows();
            row->set_idfield(7);
            row->set_value("x");
        }
        PBDeviceInfoRows noField = info(2, 20);
        noField.mutable_rows(0)->set_idfield(0);
        PBDeviceInfoRows hugeValue = info(2, 21);
        hugeValue.mutable_rows(1)->set_value(std::string(InfoRowsBatch::kMaxValue + 1, 'x'));
        QTest::newRow("info: more rows than fields, no field, a value past any card")
            << I
            << Payloads { infoPayload({ manyRows }), infoPayload({ noField }),
                   infoPayload({ hugeValue }) }
            << Ids {} << Ids {};

        const QByteArray soundSensors = sensorsPayload({ sensors(1, 20, 40), sensors(2, 20, 40) });
        const QByteArray soundInfo
            = infoPayload({ info(1, 20, QStringLiteral("a")), info(2, 20, QStringLiteral("b")) });
        // Dropping the last bytes leaves the final field incomplete, so the whole push fails to
        // parse. No object changes, not even the ones encoded first.
        QTest::newRow("sensors: cut short")
            << S << Payloads { soundSensors.left(soundSensors.size() - 5) } << Ids {} << Ids {};
        QTest::newRow("info: cut short")
            << I << Payloads { soundInfo.left(soundInfo.size() - 3) } << Ids {} << Ids {};
        QTest::newRow("sensors: a length far beyond the push")
            << S << Payloads { QByteArray("\x0a\xff\xff\xff\xff\x07", 6) + soundSensors } << Ids {}
            << Ids {};
        QTest::newRow("info: a length far beyond the push")
            << I << Payloads { QByteArray("\x0a\xff\xff\xff\xff\x07", 6) + soundInfo } << Ids {}
            << Ids {};

        // Marks 30 + i rise from frame to frame. The third entry names an unlisted object from 4
        // to 203. A flip may leave objects 1 and 2 valid, so they may change but need not.
        QTest::newRow("sensors: a few bits flipped")
            << S
            << flippedCopies(
                   [](int i) {
                       return sensorsPayload({ sensors(1, 30 + i, i), sensors(2, 30 + i),
                           sensors(4 + i % 200, 30 + i) });
                   },
                   31)
            << Ids {} << Ids { 1, 2 };
        QTest::newRow("info: a few bits flipped")
            << I
            << flippedCopies(
                   [](int i) {
                       return infoPayload({ info(1, 30 + i, QString::number(i)), info(2, 30 + i),
                           info(4 + i % 200, 30 + i) });
                   },
                   37)
            << Ids {} << Ids { 1, 2 };
        // Random frames are expected to change no object at all.
        QTest::newRow("sensors: random bytes") << S << randomBytes(41) << Ids {} << Ids {};
        QTest::newRow("info: random bytes") << I << randomBytes(43) << Ids {} << Ids {};

        // One large push: objects 1 and 2 over and over, among ids nobody has.
        QList<PBDevStateSensors> largeSensors;
        QList<PBDeviceInfoRows> largeInfo;
        // Entries with i % 3 == 2 name unlisted ids 500000 + i; the others alternate objects 1 and
        // 2. For example, i = 0 gives object 1 with mark 40, i = 1 object 2 with mark 41, and i =
        // 2 id 500002. The marks rise, so objects 1 and 2 must change.
        for (int i = 0; i < 100000; ++i) {
            const int id = i % 3 == 2 ? 500000 + i : 1 + i % 3;
            largeSensors << sensors(id, 40 + i, i);
            largeInfo << info(id, 40 + i, QString::number(i));
        }
        QTest::newRow("sensors: one push of 100,000 entries")
            << S << Payloads { sensorsPayload(largeSensors) } << Ids { 1, 2 } << Ids { 1, 2 };
        QTest::newRow("info: one push of 100,000 entries")
            << I << Payloads { infoPayload(largeInfo) } << Ids { 1, 2 } << Ids { 1, 2 };
    }

    void corruptedPushChangesOnlyTheRowsItValidlyNames()
    {
        QFETCH(PacketTypes, kind);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QList<int>, mustChange);
        QFETCH(QList<int>, mayChange);
        // The snapshot is taken after init's fence, so it already holds the seeded rows.
        const QMap<int, QString> before = rowsById();
        for (const QByteArray& payload : qAsConst(payloads)) {
            if (kind == PTDevStatesSensors)
                pushSensors(payload);
            else
                pushInfo(payload);
        }
        // If the fence fails, the comparison is skipped.
        QVERIFY(fence());
        // Object 3 carries the fence.
        verifyChangedRows(before, rowsById(), 3, mustChange, mayChange);
        // verifyChangedRows reports through QTest, so the failure state is checked before the
        // integrity check runs.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f->cache.integrityCheck(), QStringLiteral("ok"));
    }

    // Before the full list, sensors and information of an object the cache
    // does not know yet are kept for it (within bounds); the full list then
    // takes away what belongs to no listed object.
    void keptBeforeTheListGoWithUnlistedObjects()
    {
        // A separate cache, with writers that are not attached to any subscription. It starts with
        // no device list, so no object is known yet.
        TemporaryCache cache(QStringLiteral("before_list"));
        QVERIFY(cache.isValid());
        DevicesListDbManager writers(&f->account);
        writers.setDatabase(cache.database());
        writers.startDevStatesSensors([] {
            PBDevStatesSensors m;
            *m.add_states() = sensors(7, 5);
            *m.add_states() = sensors(8, 5);
            return m;
        }());
        writers.startDevicesInfoList([] {
            PBDevicesInfoList m;
            *m.add_list() = info(8, 5);
            *m.add_list() = info(9, 5);
            return m;
        }());
        // Sensors name objects 7 and 8, information names 8 and 9. Each table keeps two objects,
        // though the cache lists none yet.
        writers.waitForJobs();
        QCOMPARE(
            cache.value(QStringLiteral("select count(distinct id_dev) from sensor_events")).toInt(),
            2);
        QCOMPARE(
            cache.value(QStringLiteral("select count(distinct id_dev) from object_info")).toInt(),
            2);
        // The full list names only object 8.
        PBDeviceList list;
        list.set_isfull(true);
        *list.add_device() = makeDevice(8, QStringLiteral("Восьмой"));
        writers.startDeviceList(list);
        // Started after the list, so object 7 is no longer listed when this job runs.
        writers.startDevStatesSensors([] {
            PBDevStatesSensors m;
            *m.add_states() = sensors(7, 6);
            return m;
        }());
        writers.waitForJobs();
        // After the list, object 8 is all that remains in every table. Sensors of 7 and
        // information of 9 are gone, and the later sensors of 7 were not kept either.
        QCOMPARE(cache.rows(QStringLiteral("select distinct id_dev from sensor_events")),
            QStringList { "8" });
        QCOMPARE(cache.rows(QStringLiteral("select distinct id_dev from object_info")),
            QStringList { "8" });
        QCOMPARE(cache.rows(QStringLiteral("select id_dev from device")), QStringList { "8" });
        QCOMPARE(cache.integrityCheck(), QStringLiteral("ok"));
    }

    // Device and group lists that no server sends: damaged ones, and pushes
    // of the other kinds on the lists' subscriptions (the client matches
    // answers by uid alone, and the state, sensor and information lists
    // share the lists' wire layout, so they parse as lists whose names are
    // the bytes of nested messages). No object or group is renamed, added
    // or removed by them.
    void listThatCannotBeRealChangesNothing_data()
    {
        // Each row gives the kind, the payloads pushed on that kind's uid, the objects that must
        // change, and whether the group rows must differ.
        QTest::addColumn<PacketTypes>("kind");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QList<int>>("mustChange");
        QTest::addColumn<bool>("groupsChange");
        const PacketTypes D = PTDeviceList;
        const PacketTypes G = PTDevGroups;
        using Payloads = QList<QByteArray>;
        using Ids = QList<int>;
        // Sensors, information and live states, each naming objects 1 and 2 and an id the list
        // does not have, pushed here as if they were lists.
        const Payloads otherKinds {
            sensorsPayload({ sensors(1, 50), sensors(2, 50), sensors(600, 50) }),
            infoPayload({ info(1, 50), info(2, 50), info(700, 50) }),
            statesPayload({ 1, 2, 800 }, 50),
        };
        // 900 damaged frames, 300 from each kind, with fixed seeds. Each names an object already
        // listed and one from 4 to 203.
        Payloads flippedOthers = flippedCopies(
            [](int i) {
                return sensorsPayload({ sensors(1, 60 + i, i), sensors(4 + i % 200, 60 + i) });
            },
            53);
        flippedOthers += flippedCopies(
            [](int i) {
                return infoPayload({ info(2, 60 + i), info(4 + i % 200, 60 + i) });
            },
            59);
        flippedOthers += flippedCopies(
            [](int i) {
                return statesPayload({ 1, 4 + i % 200 }, 60 + i);
            },
            61);

        // Object 2 gets a new name holding quotes, so its row must change and the group rows must
        // not.
        QTest::newRow("devices: a sound list")
            << D
            << Payloads { listPayload({ makeDevice(2, QStringLiteral("Второй \"новый\""), 7) }) }
            << Ids { 2 } << false;
        QTest::newRow("devices: pushes of other kinds") << D << otherKinds << Ids {} << false;
        QTest::newRow("devices: flipped pushes of other kinds")
            << D << flippedOthers << Ids {} << false;
        PBDevice notText = makeDevice(1, QString(), 7);
        notText.set_name("\xd0\x9e\xff\xfe");
        PBDevice control = makeDevice(1, QString(), 7);
        control.set_name("Объект\x08\x12");
        PBDevice badSim = makeDevice(1, QStringLiteral("Объект один"), 7);
        badSim.set_sim1("\x10\x02");
        QTest::newRow("devices: names and numbers that are not text")
            << D
            << Payloads { listPayload({ notText, makeDevice(2, QStringLiteral("Новое"), 7) }),
                   listPayload({ control }), listPayload({ badSim }) }
            << Ids {} << false;
        // Ids 0 and -4, and a negative value in object 2's third and fourth argument to
        // makeDevice. None may change a row.
        QTest::newRow("devices: ids, groups and marks below zero")
            << D
            << Payloads { listPayload({ makeDevice(0, QStringLiteral("Ноль")) }),
                   listPayload({ makeDevice(-4, QStringLiteral("Минус")) }),
                   listPayload({ makeDevice(2, QStringLiteral("Группа"), -7) }),
                   listPayload({ makeDevice(2, QStringLiteral("Метка"), 7, -1) }) }
            << Ids {} << false;
        PBDevice longName = makeDevice(2, QString(), 7);
        // One character past kMaxListText.
        longName.set_name(std::string(pushcheck::kMaxListText + 1, 'x'));
        QTest::newRow("devices: a name past any")
            << D << Payloads { listPayload({ longName }) } << Ids {} << false;
        PBDevice damaged = makeDevice(4, QString(), 7);
        damaged.set_name("\x08\x01\x12\x05");
        // The list is full, so a sound one would remove objects 2 and 3. The data expects the
        // whole list refused: objects 2 and 3 keep their rows, and object 1 keeps its name.
        QTest::newRow("devices: a full list with one entry that cannot be real")
            << D
            << Payloads { listPayload(
                   { makeDevice(1, QStringLiteral("Объект 1"), 7), damaged }, true) }
            << Ids {} << false;

        // Renaming group 7 to a text with quotes, %1 and markup must change the group rows and
        // leave the object rows alone.
        QTest::newRow("groups: a sound list")
            << G << Payloads { groupsPayload({ group(7, "Север 'А' %1 <b>") }) } << Ids {} << true;
        QTest::newRow("groups: pushes of other kinds") << G << otherKinds << Ids {} << false;
        QTest::newRow("groups: flipped pushes of other kinds")
            << G << flippedOthers << Ids {} << false;
        // Group 7 is renamed in a push that also carries a bad group 8, and no group row may
        // change. So one bad group is expected to make the whole push refused.
        QTest::newRow("groups: ids of zero and below, names that are not text, marks below zero")
            << G
            << Payloads { groupsPayload({ group(0, "Ноль") }),
                   groupsPayload({ group(-7, "Минус") }),
                   groupsPayload({ group(8, "\x01\x02"), group(7, "Новое") }),
                   groupsPayload({ group(8, "Юг", -1) }) }
            << Ids {} << false;
    }

    void listThatCannotBeRealChangesNothing()
    {
        QFETCH(PacketTypes, kind);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QList<int>, mustChange);
        QFETCH(bool, groupsChange);
        // Groups are subscribed here because init does not do it. The waits and pushes below give
        // the cache two groups and a full list of objects 1 to 3 before the snapshot.
        f->manager->getDevGroups(0, true, 0);
        QVERIFY(f->server.waitForType(PTGetDevGroups));
        push(PTDevGroups, groupsPayload({ group(7, "Север"), group(8, "Юг") }),
            f->manager->uidDevGroups());
        push(PTDeviceList,
            listPayload({ makeDevice(1, QStringLiteral("Объект 1"), 7),
                            makeDevice(2, QStringLiteral("Объект 2"), 7),
                            makeDevice(3, QStringLiteral("Объект 3"), 8) },
                true),
            f->manager->uidDeviceList());
        QVERIFY(fence());
        const QString groupsSql
            = QStringLiteral("select id_dev_group, name, id_update from dev_groups order by 1");
        // The group rows must be exactly the two just pushed, or the groupsChange comparison would
        // mean nothing.
        const QStringList groupsBefore = f->cache.rows(groupsSql);
        QCOMPARE(groupsBefore.size(), 2);
        const QMap<int, QString> before = rowsById();

        const int uid
            = kind == PTDeviceList ? f->manager->uidDeviceList() : f->manager->uidDevGroups();
        for (const QByteArray& payload : qAsConst(payloads))
            push(kind, payload, uid);
        QVERIFY(fence());
        // mustChange is passed as both lists, so exactly those objects may change.
        verifyChangedRows(before, rowsById(), 3, mustChange, mustChange);
        if (QTest::currentTestFailed())
            return;
        // The group rows are compared as a whole, so any rename, addition or removal counts as a
        // change.
        QCOMPARE(f->cache.rows(groupsSql) != groupsBefore, groupsChange);
        QCOMPARE(f->cache.integrityCheck(), QStringLiteral("ok"));
    }

    // The real objects list, after pushes whose marks a flipped high bit put
    // far ahead: the valid pushes that follow still reach its items.
    void farMarksDoNotStallTheList_data()
    {
        // Each row gives the kind of the damaged push, the marks of its entries (entry i names
        // object 2 + i), and whether object 1 is seeded first.
        QTest::addColumn<PacketTypes>("kind");
        QTest::addColumn<QList<qint64>>("marks");
        // The damaged push is the first live state the empty cache gets.
        QTest::addColumn<bool>("first");
        const PacketTypes St = PTDevStates;
        const PacketTypes Se = PTDevStatesSensors;
        // Above the marks the fixture's pushes left (the list reads above them).
        const qint64 honest = 2000;
        QTest::newRow("state: bit 32")
            << St << QList<qint64> { honest + (qint64(1) << 32) } << false;
        QTest::newRow("state: bit 40")
            << St << QList<qint64> { honest + (qint64(1) << 40) } << false;
        // 2^53 - 1 is 9,007,199,254,740,991. Above 2^53 a double no longer holds every integer.
        QTest::newRow("state: just under 2^53")
            << St << QList<qint64> { (qint64(1) << 53) - 1 } << false;
        // Nine sound marks on objects 2 to 10, and a mark 2^45 ahead on object 11.
        QTest::newRow("state: one of ten in a push")
            << St
            << QList<qint64> { 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009,
                   honest + (qint64(1) << 45) }
            << false;
        // Three pushes in one message, on objects 2, 3 and 4, each far ahead by a different bit.
        QTest::newRow("state: one after another")
            << St
            << QList<qint64> { honest + (qint64(1) << 33), honest + (qint64(1) << 50),
                   honest + (qint64(1) << 36) }
            << false;
        QTest::newRow("sensors: bit 32")
            << Se << QList<qint64> { honest + (qint64(1) << 32) } << false;
        QTest::newRow("sensors: bit 47")
            << Se << QList<qint64> { honest + (qint64(1) << 47) } << false;
        QTest::newRow("sensors: just under 2^53")
            << Se << QList<qint64> { (qint64(1) << 53) - 1 } << false;
        // first skips the seed of object 1, so the damaged push reaches a cache holding no state
        // yet.
        QTest::newRow("state: one of three, first into an empty cache")
            << St << QList<qint64> { 2001, 2002, honest + (qint64(1) << 40) } << true;
        QTest::newRow("state: one of two, first into an empty cache")
            << St << QList<qint64> { honest + (qint64(1) << 33), 2001 } << true;
    }

    void farMarksDoNotStallTheList()
    {
        QFETCH(PacketTypes, kind);
        QFETCH(QList<qint64>, marks);
        QFETCH(bool, first);
        // A real objects list on the fixture's cache, client and account. Its own net manager
        // holds the subscriptions, not the fixture's manager.
        DevicesList list;
        list.setDatabase(f->cache.database());
        list.setClient(f->client.get());
        list.setAccount(&f->account);
        list.init();
        list.start();
        QVERIFY(f->server.waitForType(PTGetDevStatesSensors, 2));
        DevicesListNetManager* net = list.netManager();
        PBDeviceList devices;
        devices.set_isfull(true);
        for (int id = 1; id <= 12; ++id)
            *devices.add_device() = makeDevice(id, QStringLiteral("Объект \"%1\" <b>").arg(id));
        // Twelve objects, so every object the damaged pushes name (2 up to 11) is listed. The wait
        // for object 12 ensures the whole list has reached the model.
        f->server.push(PTDeviceList, devices, net->uidDeviceList());
        QTRY_VERIFY(list.treeModel()->itemByTag(12));
        // An object that is missing yields an empty JSON object, so the lookups below read
        // undefined values instead of dereferencing null.
        const auto item = [&](int id) {
            const QmlTreeModelItem* found = list.treeModel()->itemByTag(id);
            return found ? found->jsonObject() : QJsonObject();
        };
        // Reads the first sensor of the item, the one with id 11 in sensors(). A missing item or
        // sensor gives an undefined value, which reads as 0.
        const auto sensorValue = [&](int id) {
            return item(id)
                .value(QStringLiteral("sensors"))
                .toArray()
                .at(0)
                .toObject()
                .value(QStringLiteral("value"));
        };
        const auto pushState = [&](int id, qint64 mark, double lon) {
            PBDevStates m;
            *m.add_states() = makeState(id, mark, uint(Now - 30), lon);
            f->server.push(PTDevStates, m, net->uidDevStates());
        };
        const auto pushSensor = [&](int id, qint64 mark, double value) {
            PBDevStatesSensors m;
            *m.add_states() = sensors(id, mark, value);
            f->server.push(PTDevStatesSensors, m, net->uidDevStatesSensors());
        };
        // Object 1 first gets mark 2000, and the model is waited on for both its longitude and its
        // sensor. The damaged push then comes after a cached honest mark.
        if (!first) {
            pushState(1, 2000, 37.1);
            pushSensor(1, 2000, 1);
            QTRY_COMPARE(item(1).value(QStringLiteral("lon")).toDouble(), 37.1);
            QTRY_COMPARE(sensorValue(1).toDouble(), 1.0);
        }

        // Every entry of the damaged push carries longitude 38 or sensor value 99. So object 2
        // shows whether the list applied it.
        if (kind == PTDevStates) {
            PBDevStates corrupted;
            for (int i = 0; i < marks.size(); ++i)
                *corrupted.add_states() = makeState(2 + i, marks.at(i), uint(Now - 20), 38.0);
            f->server.push(PTDevStates, corrupted, net->uidDevStates());
        } else {
            PBDevStatesSensors corrupted;
            for (int i = 0; i < marks.size(); ++i)
                *corrupted.add_states() = sensors(2 + i, marks.at(i), 99);
            f->server.push(PTDevStatesSensors, corrupted, net->uidDevStatesSensors());
        }
        // The objects the damaged pushes name still show what they said.
        QTRY_VERIFY(kind == PTDevStates ? item(2).value(QStringLiteral("lon")).toDouble() == 38.0
                                        : sensorValue(2).toDouble() == 99.0);

        // The next honest pushes, of another object and of the first one.
        for (int round = 0; round < 3; ++round) {
            const qint64 mark = 2100 + round;
            pushState(1, mark, 37.2 + round);
            pushSensor(1, mark, 2 + round);
            QTRY_COMPARE(item(1).value(QStringLiteral("lon")).toDouble(), 37.2 + round);
            QTRY_COMPARE(sensorValue(1).toDouble(), 2.0 + round);
        }
        // The cache keeps no far mark: the next start asks the server for
        // what is newer than the honest marks, not for nothing.
        QVERIFY(f->cache.value(QStringLiteral("select max(id_update) from device")).toLongLong()
            < MarkGuard::kMaxStep);
        QVERIFY(
            f->cache.value(QStringLiteral("select max(id_update_sensors) from device")).toLongLong()
            < MarkGuard::kMaxStep);
        QCOMPARE(f->cache.integrityCheck(), QStringLiteral("ok"));
        list.stop();
    }
};

QTEST_MAIN(TestCorruptPushes)
#include "tst_corruptpushes.moc"
