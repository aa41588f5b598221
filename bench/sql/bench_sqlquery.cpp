// 100,000 inserts of a 10-column row in one transaction, through SqlQuery and
// through a bare prepared QSqlQuery, in the same run. The helper should cost
// no more than 1.2 times the bare query.
#include "sqlquery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 3;

// Ten placeholders, one per column of table t.
const QString Insert = QStringLiteral("insert into t values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

QVariantList rowValues(int i)
{
    // For i = 7: 7, 14, 1.0, name 7, a text with 7, 1, 7000021, the date plus 7 seconds, 16 bytes
    // of value 7, and 7.
    return { i, i * 2, double(i) / 7, QStringLiteral("name %1").arg(i),
        QStringLiteral("Объект №%1").arg(i % 100), i % 2, qint64(i) * 1000003,
        QDateTime(QDate(2026, 12, 11), QTime(2, 15, 4)).addSecs(i), QByteArray(16, char(i)),
        i % 13 };
}

bool createTable(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // Dropping first gives each timed pass an empty table; && stops at the first failed statement.
    return query.exec(QStringLiteral("drop table if exists t"))
        && query.exec(
            QStringLiteral("create table t (a integer, b integer, c real, d text, e text, "
                           "f integer, g integer, h text, i blob, j integer)"));
}

qint64 viaHelper(QSqlDatabase& db, const QVector<QVariantList>& rows)
{
    // The table is recreated before the timer starts; the timed part includes constructing
    // SqlQuery.
    createTable(db);
    QElapsedTimer timer;
    timer.start();
    SqlQuery query(&db, QStringLiteral("bench"));
    query.transaction();
    query.prepare(Insert);
    for (const QVariantList& row : rows) {
        for (const QVariant& value : row)
            query.addBindValue(value);
        // Stops at the first failed insert, but still commits and returns the time.
        if (!query.exec()) {
            fprintf(stderr, "helper insert failed\n");
            break;
        }
    }
    query.commit();
    return timer.nsecsElapsed();
}

// The same work as viaHelper, through QSqlQuery alone, as the baseline.
qint64 viaBareQuery(QSqlDatabase& db, const QVector<QVariantList>& rows)
{
    createTable(db);
    QElapsedTimer timer;
    timer.start();
    db.transaction();
    QSqlQuery query(db);
    query.prepare(Insert);
    for (const QVariantList& row : rows) {
        for (const QVariant& value : row)
            query.addBindValue(value);
        if (!query.exec()) {
            fprintf(stderr, "bare insert failed: %s\n", qPrintable(query.lastError().text()));
            break;
        }
    }
    db.commit();
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
    if (!db.open()) {
        fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    // Both journal settings apply to both paths, since they share the connection.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));

    QVector<QVariantList> rows;
    // The rows are built once, outside any timing, so both paths insert identical values.
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        rows << rowValues(i);

    // Alternate the two and keep the best round of each, so that a warm-up
    // or a busy moment of the machine does not decide the ratio.
    qint64 bestHelper = -1;
    // -1 means no round yet, so the first round always sets the best.
    qint64 bestBare = -1;
    for (int round = 0; round < Rounds; ++round) {
        const qint64 bare = viaBareQuery(db, rows);
        const qint64 helper = viaHelper(db, rows);
        if (bestBare < 0 || bare < bestBare)
            bestBare = bare;
        if (bestHelper < 0 || helper < bestHelper)
            bestHelper = helper;
    }
    // Above 1 means the helper is slower: 1,150 ms against 1,000 ms gives 1.150, within the
    // target.
    const double ratio = double(bestHelper) / double(bestBare);
    printf("rows: %d, 10 columns, one transaction, best of %d rounds\n", Rows, Rounds);
    printf("bare QSqlQuery: %8.1f ms\n", bestBare / 1e6);
    printf("SqlQuery:       %8.1f ms\n", bestHelper / 1e6);
    printf("ratio:          %8.3f (target <= 1.2): %s\n", ratio, ratio <= 1.2 ? "met" : "MISSED");
    return 0;
}
