/*
 * Tests the SqlQuery wrapper on SQLite files in a temporary directory. It covers behaviour on a
 * closed or null connection, how a failure reaches the callback and the log, how a QDateTime is
 * bound, and locking across threads. init gives each test a new file with an empty table t, made
 * through a short-lived Connection. The anonymous namespace supplies Connection, which adds a
 * named QSqlDatabase and removes it on the same thread, a row counter, and overlapProbe, a SQL
 * function that records the most statements running at once in the process. The threaded tests use
 * these to show that statements through SqlQuery never overlap, that an open transaction holds
 * other threads off until commit, and that a SqlQuery destroyed mid-transaction rolls back and
 * frees the lock.
 */
#include "logcapture.h"
#include "sqlquery.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <thread>

namespace {

// A SQL function that notes how many statements run inside it at the same
// time, across every connection of the process. Each call waits a while for a
// partner to come in, so two unserialised statements always meet.
QAtomicInt inside;
// The highest value of inside seen so far; the threaded test resets it to 0 before each row.
QAtomicInt mostInside;

void overlapProbe(sqlite3_context* context, int, sqlite3_value**)
{
    // The second caller to enter while the first is still inside gets now = 2.
    const int now = inside.fetchAndAddOrdered(1) + 1;
    int seen = mostInside.loadAcquire();
    // A compare-and-swap loop raises mostInside to now only when now is larger, retrying when
    // another thread changed it in between.
    while (now > seen && !mostInside.testAndSetOrdered(seen, now))
        seen = mostInside.loadAcquire();
    QElapsedTimer waited;
    waited.start();
    // A caller waits until some pair has overlapped, or for at most 1.5 seconds. When the calls
    // are serialised each one waits the full time, since the maximum stays at 1.
    while (mostInside.loadAcquire() < 2 && waited.elapsed() < 1500)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    inside.fetchAndAddOrdered(-1);
    sqlite3_result_int(context, 1);
}

void registerOverlapProbe(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // The driver handle is a QVariant holding a sqlite3 pointer; checking the type name first
    // makes the cast below match what is stored.
    QVERIFY(qstrcmp(handle.typeName(), "sqlite3*") == 0);
    sqlite3* raw = *static_cast<sqlite3* const*>(handle.data());
    // A function registered this way exists only on this raw connection, so each worker registers
    // the probe on its own connection.
    QCOMPARE(sqlite3_create_function(
                 raw, "probe", 0, SQLITE_UTF8, nullptr, overlapProbe, nullptr, nullptr),
        SQLITE_OK);
}

// A connection of its own, made and removed on the thread that uses it.
class Connection
{
public:
    Connection(const QString& file, const QString& name)
        : m_name(name)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        m_db.setDatabaseName(file);
        m_db.open();
    }
    ~Connection()
    {
        m_db.close();
        // Dropping this object's reference first lets removeDatabase run without a copy of the
        // connection still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase* db() { return &m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

int rowCount(QSqlDatabase* db, const QString& table)
{
    QSqlQuery query(*db);
    // Returns -1 when the count query fails or yields no row, so a broken table does not read as
    // empty.
    if (!query.exec(QStringLiteral("select count(*) from ") + table) || !query.next())
        return -1;
    return query.value(0).toInt();
}

} // namespace

class TestSqlQuery : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Names run t1.db, t2.db and so on, one per test and data row.
        m_file = m_dir.filePath(QStringLiteral("t%1.db").arg(++m_counter));
        // The setup connection is removed again at the end of init, so the name "setup" can be
        // reused next time.
        Connection setup(m_file, QStringLiteral("setup"));
        QSqlQuery query(*setup.db());
        QVERIFY(query.exec(QStringLiteral("create table t (a, b)")));
    }

    void closedConnectionRunsNothing()
    {
        LogCapture log;
        int calls = 0;
        QSqlDatabase closed
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
        closed.setDatabaseName(m_file);
        {
            // Neither the closed connection nor a null one may call the callback or log anything,
            // even for transaction() and commit().
            SqlQuery query(&closed, QStringLiteral("tag"), [&](QString) { ++calls; });
            QVERIFY(!query.exec(QStringLiteral("insert into t values (1, 2)")));
            QVERIFY(!query.exec());
            SqlQuery nullQuery(nullptr, QStringLiteral("tag"), [&](QString) { ++calls; });
            QVERIFY(!nullQuery.exec(QStringLiteral("select 1")));
            nullQuery.transaction();
            nullQuery.commit();
        }
        // The handle is released before removeDatabase, for the same reason as in Connection's
        // destructor.
        closed = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
        QCOMPARE(calls, 0);
        QVERIFY2(log.texts().isEmpty(), qPrintable(log.texts().join('\n')));
    }

    void failureIsReportedThenLogged_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("with tag") << QStringLiteral("Writer::saveStates");
        QTest::newRow("without tag") << QString();
    }
    void failureIsReportedThenLogged()
    {
        QFETCH(QString, tag);
        Connection connection(m_file, QStringLiteral("main"));
        QStringList events;
        LogCapture log;
        {
            SqlQuery query(connection.db(), tag, [&](QString text) {
                events << QStringLiteral("callback: ") + text;
                // The callback checks that the log is still empty, which shows the callback runs
                // before anything is logged.
                QVERIFY(log.texts().isEmpty());
            });
            QVERIFY(!query.exec(QStringLiteral("insert into missing values (1)")));
        }
        const QList<LogCapture::Entry> entries = log.entries();
        QCOMPARE(events.size(), 1);
        QVERIFY(events.first().contains(QStringLiteral("no such table: missing")));

        int i = 0;
        // A debug entry naming the tag comes first, but only when the tag is not empty.
        if (!tag.isEmpty()) {
            QCOMPARE(entries.at(i).type, QtDebugMsg);
            QVERIFY(entries.at(i).text.startsWith(QStringLiteral("[SQL ERROR - TAG]")));
            QVERIFY(entries.at(i).text.contains(tag));
            ++i;
        }
        // After that come exactly two warnings: the error text with its code, then the failing
        // statement.
        QCOMPARE(entries.size(), i + 2);
        QCOMPARE(entries.at(i).type, QtWarningMsg);
        QVERIFY(entries.at(i).text.startsWith(QStringLiteral("[SQL ERROR]")));
        QVERIFY(entries.at(i).text.contains(QStringLiteral("no such table: missing")));
        QVERIFY(entries.at(i).text.contains(QStringLiteral("\"1\""))); // SQLITE_ERROR
        QCOMPARE(entries.at(i + 1).type, QtWarningMsg);
        QVERIFY(entries.at(i + 1).text.startsWith(QStringLiteral("[SQL QUERY]")));
        QVERIFY(entries.at(i + 1).text.contains(QStringLiteral("insert into missing values (1)")));
    }

    void dateTimeIsBoundAsIsoText()
    {
        Connection connection(m_file, QStringLiteral("main"));
        // A local time with no offset is expected back as ISO text without a zone, and typeof
        // shows it was stored as text rather than a number.
        const QDateTime when(QDate(2026, 12, 11), QTime(2, 15, 4), Qt::LocalTime);
        SqlQuery query(connection.db());
        QVERIFY(query.prepare(QStringLiteral("insert into t values (?, ?)")));
        query.addBindValue(when);
        query.addBindValue(42);
        QVERIFY(query.exec());
        QVERIFY(query.exec(QStringLiteral("select a, typeof(a), b, typeof(b) from t")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("2026-12-11T02:15:04"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("text"));
        QCOMPARE(query.value(2).toInt(), 42);
        QCOMPARE(query.value(3).toString(), QStringLiteral("integer"));
    }

    // Statements of two threads on two connections never run at the same time.
    // The second row bypasses the helper: there the same statements do meet,
    // which shows the probe would catch a helper that stopped locking.
    void statementsOfTwoThreadsAreSerialised_data()
    {
        QTest::addColumn<bool>("throughHelper");
        QTest::addColumn<int>("mostAtOnce");
        // Through SqlQuery at most one probe runs at a time; with plain QSqlQuery the two calls
        // meet and the maximum reaches 2.
        QTest::newRow("through the helper") << true << 1;
        QTest::newRow("probe sees overlap without the helper") << false << 2;
    }
    void statementsOfTwoThreadsAreSerialised()
    {
        QFETCH(bool, throughHelper);
        QFETCH(int, mostAtOnce);
        mostInside.storeRelease(0);
        auto worker = [this, throughHelper](const QString& name) {
            Connection connection(m_file, name);
            registerOverlapProbe(*connection.db());
            if (throughHelper) {
                // Each thread has its own connection, named "a" or "b", and the same name is
                // passed as the tag.
                SqlQuery query(connection.db(), name);
                query.exec(QStringLiteral("select probe()"));
            } else {
                QSqlQuery query(*connection.db());
                query.exec(QStringLiteral("select probe()"));
            }
        };
        // QThread::create forwards the name to the worker, so each thread builds its connection on
        // itself.
        QThread* a = QThread::create(worker, QStringLiteral("a"));
        QThread* b = QThread::create(worker, QStringLiteral("b"));
        a->start();
        b->start();
        QVERIFY(a->wait(30000));
        QVERIFY(b->wait(30000));
        delete a;
        delete b;
        QCOMPARE(mostInside.loadAcquire(), mostAtOnce);
    }

    void transactionKeepsOtherThreadsOut()
    {
        Connection connection(m_file, QStringLiteral("main"));
        QAtomicInt otherDone(0);
        QAtomicInt rowsSeenByOther(-1);
        SqlQuery writer(connection.db(), QStringLiteral("writer"));
        // The transaction is opened before the other thread starts, so the reader's statement
        // always meets the held lock.
        writer.transaction();
        QVERIFY(writer.exec(QStringLiteral("insert into t values (1, 1)")));
        QVERIFY(writer.exec(QStringLiteral("insert into t values (2, 2)")));

        QThread* other = QThread::create([&] {
            Connection own(m_file, QStringLiteral("other"));
            SqlQuery reader(own.db(), QStringLiteral("reader"));
            if (reader.exec(QStringLiteral("select count(*) from t")) && reader.next())
                rowsSeenByOther.storeRelease(reader.value(0).toInt());
            otherDone.storeRelease(1);
        });
        other->start();
        // However long it waits, the other statement cannot run before
        // commit(): a fixed time is the point here.
        QTest::qWait(300);
        // The reader is still not done after 300 ms, which means its select is waiting for the
        // writer.
        QCOMPARE(otherDone.loadAcquire(), 0);
        writer.commit();
        QVERIFY(other->wait(10000));
        delete other;
        // The reader runs only after commit and sees both committed rows.
        QCOMPARE(rowsSeenByOther.loadAcquire(), 2);
    }

    void committedTransactionKeepsItsRows()
    {
        Connection connection(m_file, QStringLiteral("main"));
        {
            SqlQuery writer(connection.db());
            writer.transaction();
            QVERIFY(writer.isInTransaction());
            QVERIFY(writer.prepare(QStringLiteral("insert into t values (?, ?)")));
            // The statement is prepared once, then bound and run five times with i from 0 to 4.
            for (int i = 0; i < 5; ++i) {
                writer.addBindValue(i);
                writer.addBindValue(QStringLiteral("row"));
                QVERIFY(writer.exec());
            }
            writer.commit();
            QVERIFY(!writer.isInTransaction());
        }
        QCOMPARE(rowCount(connection.db(), QStringLiteral("t")), 5);
    }

    // Last: when it fails, the lock stays taken for every later test.
    void forgottenCommitRollsBackAndUnlocks()
    {
        Connection connection(m_file, QStringLiteral("main"));
        LogCapture log;
        {
            SqlQuery writer(connection.db(), QStringLiteral("writer"));
            writer.transaction();
            QVERIFY(writer.exec(QStringLiteral("insert into t values (1, 1)")));
        }
        // The writer was destroyed without commit(); its destructor must log the rollback and
        // discard the insert.
        QVERIFY(log.contains(QStringLiteral("rolling back")));
        QCOMPARE(rowCount(connection.db(), QStringLiteral("t")), 0);

        // A lock left behind would block this for ever; leak the thread then.
        QAtomicInt done(0);
        QThread* later = QThread::create([&] {
            Connection own(m_file, QStringLiteral("later"));
            SqlQuery query(own.db());
            if (query.exec(QStringLiteral("insert into t values (3, 3)")))
                done.storeRelease(1);
        });
        later->start();
        QVERIFY(later->wait(10000));
        delete later;
        QCOMPARE(done.loadAcquire(), 1);
        // Only the later thread's row remains, because the first insert was rolled back.
        QCOMPARE(rowCount(connection.db(), QStringLiteral("t")), 1);
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
    int m_counter = 0;
};

QTEST_GUILESS_MAIN(TestSqlQuery)
#include "tst_sqlquery.moc"
