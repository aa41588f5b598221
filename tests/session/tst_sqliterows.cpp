// The objects list's bulk reads go straight through SQLite: each column must
// read exactly as Qt's driver hands it to the rest of the program.
#include "session/sqliterows.h"

#include "logcapture.h"
#include "temporarycache.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Each value SqliteRows reads must equal what QSqlQuery returns for the same select on the same
// database, in value and in type.
class TestSqliteRows : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQtsDriver()
    {
        TemporaryCache cache;
        QVERIFY(cache.isValid());
        // The columns have no declared type, so SQLite keeps each inserted value with its own
        // storage class.
        QVERIFY(cache.exec("create table kinds (a, b, c, d, e)"));
        // The rows mix integer, real, text, blob and null, including 2^40, which does not fit in
        // an int. They also hold numeric-looking text "12" and "12abc", an empty string, and text
        // built from raw bytes, so every conversion is compared across storage classes.
        const QVariantList rows[] = {
            { 7, 2.5, QStringLiteral("Зажигание \"%1\" <b>"), QByteArray("\x01\x02", 2),
                QVariant() },
            { qlonglong(1) << 40, -2.5, QString(), QStringLiteral("12"), 3.5 },
            { -1, 0.0, QStringLiteral("12abc"), QStringLiteral(""),
                QStringLiteral("\xf0\x9f\x9a\x9a") },
        };
        for (const QVariantList& row : rows)
            QVERIFY(cache.exec("insert into kinds values (?,?,?,?,?)", row));

        // The `sum` column is an expression, so its name and type come from the alias and from the
        // arithmetic rather than from a table column.
        const QString select = QStringLiteral("select a, b, c, d, e, a + b as sum from kinds");
        QSqlQuery expected(*cache.database());
        QVERIFY(expected.exec(select));
        SqliteRows read(cache.database(), select, QStringLiteral("kinds"));
        QVERIFY(read.isActive());
        QCOMPARE(read.columnCount(), expected.record().count());
        for (int i = 0; i < read.columnCount(); ++i)
            QCOMPARE(read.columnName(i), expected.record().fieldName(i));
        int count = 0;
        while (expected.next()) {
            QVERIFY(read.next());
            ++count;
            for (int i = 0; i < read.columnCount(); ++i) {
                const QVariant value = expected.value(i);
                QCOMPARE(read.value(i), value);
                // Equal values are not enough: the QVariant type must also match, since callers
                // may switch on it.
                QCOMPARE(read.value(i).userType(), value.userType());
                QCOMPARE(read.isNull(i), value.isNull());
                // The int, long long and string conversions are compared for each value, so 2^40
                // and the text values must truncate or convert exactly as the QVariant ones do.
                QCOMPARE(read.toLongLong(i), value.toLongLong());
                QCOMPARE(read.toInt(i), value.toInt());
                QCOMPARE(read.toString(i), value.toString());
                QCOMPARE(read.value(i), value); // reading again changes nothing
            }
        }
        QCOMPARE(count, 3);
        // Once the rows are exhausted, `next` stays false and the reader reports itself inactive.
        QVERIFY(!read.next());
        QVERIFY(!read.isActive());
    }

    void failureIsLoggedAndHasNoRows()
    {
        TemporaryCache cache;
        LogCapture log;
        // A select on a missing table fails at once; the reader is inactive, yields no rows, and
        // the failure is logged with the SQL error marker and the query text.
        SqliteRows read(cache.database(), QStringLiteral("select nothing from nowhere"),
            QStringLiteral("the tag"));
        QVERIFY(!read.isActive());
        QVERIFY(!read.next());
        QVERIFY(log.contains(QStringLiteral("[SQL ERROR]")));
        QVERIFY(log.contains(QStringLiteral("nowhere")));

        // A null database gives a reader whose `next` simply returns false.
        SqliteRows closed(nullptr, QStringLiteral("select 1"), QString());
        QVERIFY(!closed.next());
    }
};

QTEST_MAIN(TestSqliteRows)
#include "tst_sqliterows.moc"
