/*
 * Builds report databases in in-memory SQLite from protobuf report lists and checks the
 * statements, column types, stored values, the `info` table, address jobs and the copy to a file.
 * init opens a fresh connection under a new name for each test, and cleanup closes and removes it,
 * so each test starts from an empty database. Helpers assemble PBDeviceReport tables field by
 * field and row by row. rows() reads any query back as lists of variants and returns nothing if
 * the query fails. ReportDatabase wraps the open connection: build fills it, addressJobs and
 * writeAddress fill address cells, and save copies it to a file.
 */
#include "reports.pb.h"
#include "reports/reportdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// The report database shared with the report program: tables, `info`,
// address columns and the copy into the report file.
class TestReportDatabase : public QObject
{
    Q_OBJECT

    QSqlDatabase db;
    // Increments on every init, so each test registers its connection under a name not used
    // before.
    int connection = 0;

    static PBReportTable* addTable(
        PBDeviceReport* report, const QList<QPair<QString, ReportFieldType>>& fields)
    {
        // Each field gets a name and a type, and rows come separately from addRow as string
        // values.
        PBReportTable* table = report->add_tables();
        for (const auto& f : fields) {
            PBReportTableField* field = table->add_fields();
            field->set_name(f.first.toStdString());
            field->set_type(f.second);
        }
        return table;
    }
    static void addRow(PBReportTable* table, const QStringList& values)
    {
        PBReportTableRow* row = table->add_rows();
        for (const QString& v : values)
            row->add_values(v.toStdString());
    }
    static ReportInfo info(const QString& file = QStringLiteral("/data/tmp/rpt0.db"))
    {
        ReportInfo i;
        i.name = QStringLiteral("Поездки");
        i.reportFile = file;
        i.start = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        i.end = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59));
        i.timeZoneOffset = 10800;
        return i;
    }
    QList<QVariantList> rows(const QString& sql)
    {
        QList<QVariantList> result;
        QSqlQuery q(db);
        if (!q.exec(sql))
            return result;
        while (q.next()) {
            QVariantList row;
            // Copies every column of the current record, so the row length follows the query.
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c);
            result << row;
        }
        return result;
    }

private slots:
    void init()
    {
        db = QSqlDatabase::addDatabase(
            QStringLiteral("QSQLITE"), QStringLiteral("rdb%1").arg(++connection));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
    }
    void cleanup()
    {
        const QString name = db.connectionName();
        db.close();
        // Drops this handle first, because removeDatabase expects no QSqlDatabase objects to still
        // use the connection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    void statements()
    {
        PBDeviceReport report;
        PBReportTable* table
            = addTable(&report, { { "time", RFTUnixTime }, { "speed", RFTDouble } });
        // The table at index N becomes tbl_N, and CREATE puts each name in brackets. RFTUnixTime
        // maps to INTEGER and RFTDouble to DOUBLE PRECISION.
        QCOMPARE(ReportDatabase::createStatement(0, *table),
            QStringLiteral("CREATE TABLE tbl_0 ([time] INTEGER,[speed] DOUBLE PRECISION);"));
        QCOMPARE(ReportDatabase::insertStatement(0, *table),
            QStringLiteral("INSERT INTO tbl_0 (time,speed) VALUES (?,?);"));
        // A name that is no plain identifier is quoted, never pasted.
        PBReportTable* odd = addTable(&report, { { "a\"b c", RFTString } });
        // The name is wrapped in double quotes, its inner quote is doubled, and the space is kept.
        QCOMPARE(ReportDatabase::insertStatement(1, *odd),
            QStringLiteral("INSERT INTO tbl_1 (\"a\"\"b c\") VALUES (?);"));
    }

    void typesAndValues()
    {
        PBDeviceReportList list;
        PBDeviceReport* report = list.add_reports();
        PBReportTable* table = addTable(report,
            { { "s", RFTString }, { "i", RFTInt32 }, { "u", RFTUInt32 }, { "d", RFTDouble },
                { "b", RFTBool }, { "t", RFTUnixTime }, { "iv", RFTInterval }, { "by", RFTBytea },
                { "l", RFTInt64 }, { "ul", RFTUInt64 },
                { "x", static_cast<ReportFieldType>(42) } });
        addRow(table,
            { "текст", "abc", "4000000000", "2.5", "true", "1772312400", "90", "ff", "9000000000",
                "18000000000000000000", "?" });
        // More cells than fields: the extra cells are ignored.
        addRow(table, { "", "-7", "1", "x", "1", "0", "0", "", "0", "0", "", "extra", "cells" });
        QCOMPARE(ReportDatabase(&db).build(list, info()), 1);

        const QStringList declared = { "TEXT", "INTEGER", "INTEGER", "DOUBLE PRECISION", "BOOL",
            "INTEGER", "INTEGER", "VARCHAR", "BIGINT", "BIGINT", "VARCHAR" };
        const QList<QVariantList> columns = rows(QStringLiteral("PRAGMA table_info(tbl_0)"));
        QCOMPARE(columns.size(), declared.size());
        for (int c = 0; c < declared.size(); ++c)
            QCOMPARE(columns.at(c).at(2).toString(), declared.at(c));

        const QList<QVariantList> data = rows(QStringLiteral("select * from tbl_0"));
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0).at(0).toString(), QStringLiteral("текст"));
        QCOMPARE(data.at(0).at(1).toInt(), 0); // "abc" is no number
        // 4000000000 does not fit in 32 bits, yet the UInt32 value is kept whole.
        QCOMPARE(data.at(0).at(2).toLongLong(), 4000000000LL);
        QCOMPARE(data.at(0).at(3).toDouble(), 2.5);
        // The bool cells keep the text they were given: "true" in row 0 and "1" in row 1.
        QCOMPARE(data.at(0).at(4).toString(), QStringLiteral("true"));
        QCOMPARE(data.at(1).at(4).toString(), QStringLiteral("1"));
        QCOMPARE(data.at(0).at(5).toLongLong(), 1772312400LL);
        QCOMPARE(data.at(0).at(8).toLongLong(), 9000000000LL);
        QCOMPARE(data.at(1).at(1).toInt(), -7);
        // "x" in a double column is stored as 0.0.
        QCOMPARE(data.at(1).at(3).toDouble(), 0.0);

        const QList<QVariantList> infoRows = rows(QStringLiteral("select * from info"));
        QCOMPARE(infoRows.size(), 1);
        const QVariantList& i = infoRows.first();
        QCOMPARE(i.at(0).toString(), QStringLiteral("Поездки"));
        QVERIFY(i.at(1).toString().endsWith(QStringLiteral("rptfr3")));
        // The start and end are stored both as epoch seconds and as ISO text without a zone.
        QCOMPARE(i.at(2).toLongLong(), info().start.toSecsSinceEpoch());
        QCOMPARE(i.at(3).toLongLong(), info().end.toSecsSinceEpoch());
        QCOMPARE(i.at(4).toString(), QStringLiteral("2026-03-01T00:00:00"));
        QCOMPARE(i.at(5).toString(), QStringLiteral("2026-03-01T23:59:59"));
        QCOMPARE(i.at(6).toInt(), 10800);
        // Column 7 equals the value build returned, 1.
        QCOMPARE(i.at(7).toInt(), 1);
        QCOMPARE(i.at(8).toInt(), 0);
    }

    void tableWithoutFieldsEndsTheList()
    {
        PBDeviceReportList list;
        PBDeviceReport* report = list.add_reports();
        addRow(addTable(report, { { "a", RFTString } }), { "1" });
        addTable(report, {});
        addRow(addTable(report, { { "c", RFTString } }), { "3" });
        // The table without fields stops the run: tbl_0 exists but tbl_2 does not, and both build
        // and tbl_count give 0.
        QCOMPARE(ReportDatabase(&db).build(list, info()), 0);
        QCOMPARE(
            rows(QStringLiteral("select name from sqlite_master where type='table' order by name")),
            (QList<QVariantList> { { "info" }, { "tbl_0" } }));
        QCOMPARE(
            rows(QStringLiteral("select tbl_count from info")), (QList<QVariantList> { { 0 } }));

        QTemporaryDir dir;
        QCOMPARE(
            ReportDatabase(&db).save(dir.filePath("rpt0.db")), ReportDatabase::SaveResult::NoData);
        QVERIFY(!QFile::exists(dir.filePath("rpt0.db")));
    }

    void secondReportJoinsTheTables()
    {
        PBDeviceReportList list;
        for (int r = 0; r < 2; ++r) {
            PBDeviceReport* report = list.add_reports();
            addRow(addTable(report, { { "a", RFTInt32 } }), { QString::number(r) });
            addRow(addTable(report, { { "b", RFTString } }), { QStringLiteral("r%1").arg(r) });
        }
        // Tables at the same position in both reports share tbl_0 and tbl_1, so their rows join in
        // one table, and `info` gets one row per report.
        QCOMPARE(ReportDatabase(&db).build(list, info()), 2);
        QCOMPARE(
            rows(QStringLiteral("select a from tbl_0")), (QList<QVariantList> { { 0 }, { 1 } }));
        QCOMPARE(
            rows(QStringLiteral("select count(*) from info")), (QList<QVariantList> { { 2 } }));

        QTemporaryDir dir;
        const QString file = dir.filePath("rpt0.db");
        QCOMPARE(ReportDatabase(&db).save(file), ReportDatabase::SaveResult::Saved);
        QSqlDatabase copy
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        copy.setDatabaseName(file);
        QVERIFY(copy.open());
        QSqlQuery q(copy);
        QVERIFY(q.exec(QStringLiteral("select rowid, b from tbl_1")));
        QVERIFY(q.next());
        // In the copy, rowids start at 1, and the row of report 0 comes first.
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("r0"));
        QVERIFY(q.next());
        QVERIFY(q.exec(QStringLiteral("select count(*) from info")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        q.clear();
        copy.close();
        copy = QSqlDatabase();
        // The query and the handle are released before removeDatabase, as in cleanup.
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }

    void addressJobs()
    {
        PBDeviceReportList list;
        PBDeviceReport* report = list.add_reports();
        // lon_1 followed by lat_1 forms a position pair, and addr is the column to fill.
        PBReportTable* t0 = addTable(report,
            { { "name", RFTString }, { "lon_1", RFTDouble }, { "lat_1", RFTDouble },
                { "addr", RFTString } });
        addRow(t0, { "a", "37.5", "55.7", "" }); // wants an address
        addRow(t0, { "b", "37.5", "55.7", "Москва" }); // has one
        addRow(t0, { "c", "0", "55.7", "" }); // no position
        addRow(t0, { "d", "30.25", "59.9", "" });
        PBReportTable* t1 = addTable(report,
            { { "lat_1", RFTDouble }, { "lon_1", RFTDouble }, { "addr", RFTString },
                { "x", RFTString } });
        addRow(t1, { "55.7", "37.5", "", "" }); // lat before lon is no pair
        ReportDatabase rdb(&db);
        QCOMPARE(rdb.build(list, info()), 2);
        // Only rows a and d qualify: b already has an address, c has a longitude of 0, and table 1
        // lists lat before lon. idRecord counts rows from 1.
        const QList<AddressJob> jobs = rdb.addressJobs(2);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).idTable, 0);
        QCOMPARE(jobs.at(0).idRecord, 1);
        QCOMPARE(jobs.at(0).fieldName, QStringLiteral("addr"));
        // Compared as float, so double rounding in storage does not matter.
        QCOMPARE(float(jobs.at(0).lon), 37.5f);
        QCOMPARE(float(jobs.at(0).lat), 55.7f);
        QCOMPARE(jobs.at(1).idRecord, 4);

        // An apostrophe in the address is kept, not pasted into the statement.
        QVERIFY(rdb.writeAddress(jobs.at(0), QStringLiteral("ул. Д'Артаньяна, 1")));
        // Text with a quote and an SQL comment is stored exactly as given.
        QVERIFY(rdb.writeAddress(jobs.at(1), QStringLiteral("x' where 1=1; --")));
        QCOMPARE(rows(QStringLiteral("select addr from tbl_0 order by rowid")),
            (QList<QVariantList> {
                { "ул. Д'Артаньяна, 1" }, { "Москва" }, { "" }, { "x' where 1=1; --" } }));
    }

    void saveToApostrophePathAndFailures()
    {
        PBDeviceReportList list;
        addRow(addTable(list.add_reports(), { { "a", RFTString } }), { "1" });
        ReportDatabase rdb(&db);
        rdb.build(list, info());

        QTemporaryDir dir;
        // The directory name holds an apostrophe.
        const QString quoted = dir.filePath("O'Brien/tmp");
        QVERIFY(QDir().mkpath(quoted));
        QCOMPARE(rdb.save(quoted + "/rpt0.db"), ReportDatabase::SaveResult::Saved);
        QVERIFY(QFileInfo(quoted + "/rpt0.db").size() > 0);

        // A second copy into the same file finds the tables there: nothing half-written stays.
        QCOMPARE(rdb.save(quoted + "/rpt0.db"), ReportDatabase::SaveResult::WriteFailed);
        // The failed copy removes the file it started.
        QVERIFY(!QFile::exists(quoted + "/rpt0.db"));

        QCOMPARE(
            rdb.save(dir.filePath("missing/dir/rpt0.db")), ReportDatabase::SaveResult::WriteFailed);
    }

    void chooseFile()
    {
        QTemporaryDir dir;
        const QString tmp = dir.filePath("tmp");
        // The directory is created, and rpt0.db is chosen while it is free.
        QCOMPARE(ReportDatabase::chooseReportFile(tmp), tmp + "/rpt0.db");
        QVERIFY(QFileInfo(tmp).isDir());
        QFile old(tmp + "/rpt0.db");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QFile other(tmp + "/keep.txt");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // Files of the previous run go; other files stay.
        QCOMPARE(ReportDatabase::chooseReportFile(tmp), tmp + "/rpt0.db");
        QVERIFY(!QFile::exists(tmp + "/rpt0.db"));
        QVERIFY(QFile::exists(tmp + "/keep.txt"));
        // A file that cannot be deleted keeps its number.
        QVERIFY(QDir().mkpath(tmp + "/rpt0.db"));
        // A directory named rpt0.db cannot be removed as a file, so the next number, 1, is used.
        QCOMPARE(ReportDatabase::chooseReportFile(tmp), tmp + "/rpt1.db");
    }
};

QTEST_MAIN(TestReportDatabase)
#include "tst_reportdatabase.moc"
