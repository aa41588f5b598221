/*
 * Tests the shared state objects CommonData, UserAccount and NoticesInterface: their starting
 * values, which setters emit change signals and when, and the atomic traffic counter under
 * concurrent use. SignalLog subscribes to three CommonData signals and appends a short name for
 * each emission, so a test can compare the exact order with an expected list. The selection rows
 * show that setIdDev and setIdDevType signal only when the value changes. The time setters and the
 * notices channel setter signal on every call, even with an equal value.
 */
#include "commondata.h"
#include "noticesinterface.h"
#include "useraccount.h"

#include <QSignalSpy>
#include <QtTest>

// Records the change signals of a CommonData in the order they come.
class SignalLog : public QObject
{
public:
    explicit SignalLog(CommonData* data)
    {
        // Each lambda uses the log as its context object, so the connections are dropped when the
        // log is destroyed.
        connect(data, &CommonData::idDevChanged, this, [this] { names << QStringLiteral("dev"); });
        connect(
            data, &CommonData::idDevTypeChanged, this, [this] { names << QStringLiteral("type"); });
        connect(
            data, &CommonData::timeRangeChanged, this, [this] { names << QStringLiteral("time"); });
    }
    QStringList names;
};

class TestSharedData : public QObject
{
    Q_OBJECT
private slots:
    // The objects tab sets dev, group and type in this order on every change
    // of the current item, or 0, 0, 0 when there is none.
    void selection_data()
    {
        QTest::addColumn<int>("fromDev");
        QTest::addColumn<int>("fromType");
        QTest::addColumn<int>("toDev");
        QTest::addColumn<int>("toGroup");
        QTest::addColumn<int>("toType");
        QTest::addColumn<QStringList>("emitted");
        // Dev 5 to 5 and type 2 to 2 give no logged signal; the group change from 7 to 3 is not
        // logged because nothing here listens for it.
        QTest::newRow("same object again") << 5 << 2 << 5 << 3 << 2 << QStringList();
        QTest::newRow("object of another type")
            << 5 << 2 << 6 << 3 << 4 << QStringList { "dev", "type" };
        QTest::newRow("object of the same type") << 5 << 2 << 6 << 0 << 2 << QStringList { "dev" };
        // Clearing from a typed object emits type as well, since the type goes from 2 to 0; in the
        // untyped row it stays 0 and only dev fires.
        QTest::newRow("cleared, typed object")
            << 5 << 2 << 0 << 0 << 0 << QStringList { "dev", "type" };
        QTest::newRow("cleared, untyped object") << 5 << 0 << 0 << 0 << 0 << QStringList { "dev" };
    }
    void selection()
    {
        QFETCH(int, fromDev);
        QFETCH(int, fromType);
        QFETCH(int, toDev);
        QFETCH(int, toGroup);
        QFETCH(int, toType);
        QFETCH(QStringList, emitted);
        CommonData data;
        // The starting state is set before the log exists, so these calls are not recorded.
        data.setIdDev(fromDev);
        data.setIdDevGroup(7);
        data.setIdDevType(fromType);
        SignalLog log(&data);
        data.setIdDev(toDev);
        data.setIdDevGroup(toGroup);
        data.setIdDevType(toType);
        QCOMPARE(log.names, emitted);
        QCOMPARE(data.idDev, toDev);
        QCOMPARE(data.idDevGroup, toGroup);
        QCOMPARE(data.idDevType, toType);
    }

    void timeRangeSignalsEveryTime()
    {
        CommonData data;
        SignalLog log(&data);
        const QDateTime from(QDate(2026, 12, 1), QTime(0, 0));
        const QDateTime to(QDate(2026, 12, 2), QTime(0, 0));
        data.setTimeFrom(from);
        data.setTimeTo(to);
        // The third call repeats the same value and still emits, giving three "time" entries in
        // all.
        data.setTimeTo(to);
        QCOMPARE(log.names, (QStringList { "time", "time", "time" }));
        QCOMPARE(data.timeFrom, from);
        QCOMPARE(data.timeTo, to);
    }

    void freshState()
    {
        CommonData data;
        QVERIFY(data.parent() == nullptr);
        QVERIFY(data.timeFrom.isNull() && data.timeTo.isNull());
        QVERIFY(!data.debug && !data.guardMode && !data.demo && !data.closing);
        QCOMPARE(data.idDev, 0);
        QCOMPARE(data.trafficBytes.loadAcquire(), qint64(0));
        UserAccount account;
        // idUser starts at -1 rather than 0, unlike the other ids.
        QCOMPARE(account.idUser, -1);
        QCOMPARE(account.idOrg, 0);
        QCOMPARE(account.idGroup, 0);
        QVERIFY(
            account.login.isEmpty() && account.password.isEmpty() && account.database.isEmpty());
    }

    void trafficCounterAddsFromManyThreads()
    {
        CommonData data;
        QVector<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // Four threads each add 3 ten thousand times. Relaxed ordering is enough for a sum
            // read only after every thread has been joined; the expected total is 4 * 10000 * 3 =
            // 120000.
            threads << QThread::create([&data] {
                for (int i = 0; i < 10000; ++i)
                    data.trafficBytes.fetchAndAddRelaxed(3);
            });
            threads.last()->start();
        }
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(10000));
            delete thread;
        }
        QCOMPARE(data.trafficBytes.loadAcquire(), qint64(4 * 10000 * 3));
    }

    void noticeChannels()
    {
        NoticesInterface notices;
        QVERIFY(notices.listenChannels().isEmpty());
        QSignalSpy spy(&notices, &NoticesInterface::listenChannelsChanged);
        const QStringList channels { "ulvex.*", "geozones.*", "offline.*" };
        notices.setListenChannels(channels);
        // Setting an equal list a second time still emits, so the count is 2, not 1.
        notices.setListenChannels(channels);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(notices.listenChannels(), channels);
        // The property is what the plug-ins and the notices manager bind to.
        QVERIFY(notices.setProperty("listenChannels", QStringList { "a.*" }));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(notices.property("listenChannels").toStringList(), QStringList { "a.*" });
        // Passing the object's own list back still signals.
        const QStringList& own = notices.listenChannels();
        notices.setListenChannels(own);
        QCOMPARE(spy.count(), 4);
    }
};

QTEST_GUILESS_MAIN(TestSharedData)
#include "tst_shareddata.moc"
