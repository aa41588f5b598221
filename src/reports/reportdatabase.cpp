/*
 * Writes report tables received as protobuf messages into the SQLite database behind m_db, in the
 * layout a separate report program reads. That layout is tables tbl_0, tbl_1 and so on, plus an
 * info table that names the report and counts its tables. build creates and fills them.
 * addressJobs finds coordinate pairs whose address column is still empty, and writeAddress writes
 * one address back by rowid. save copies the tables into a file through ATTACH, and
 * chooseReportFile picks that file's name in a directory it first clears of earlier report files.
 */
#include "reports/reportdatabase.h"
#include "applogging.h"

#include "reports.pb.h"
#include "sqlquery.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QVariant>

namespace {

// An unknown type is logged and stored as VARCHAR, so one unexpected field does not stop the
// table.
QString typeWord(int type)
{
    switch (type) {
    case RFTString:
        return QStringLiteral("TEXT");
    case RFTInt32:
    case RFTUInt32:
    case RFTUnixTime:
    case RFTInterval:
        return QStringLiteral("INTEGER");
    case RFTDouble:
        return QStringLiteral("DOUBLE PRECISION");
    case RFTBool:
        return QStringLiteral("BOOL");
    case RFTBytea:
        return QStringLiteral("VARCHAR");
    case RFTInt64:
    case RFTUInt64:
        return QStringLiteral("BIGINT");
    default:
        qCDebug(lcReports) << Q_FUNC_INFO << "Unknown type" << type;
        return QStringLiteral("VARCHAR");
    }
}

// Text that is no number becomes 0, as the report program expects numbers
// in numeric columns.
QVariant typedValue(int type, const QString& text)
{
    switch (type) {
    case RFTInt32:
    case RFTUnixTime:
    case RFTInterval:
        return text.toInt();
    case RFTUInt32:
        return text.toUInt();
    case RFTDouble:
        return text.toDouble();
    case RFTInt64:
        return text.toLongLong();
    case RFTUInt64:
        return text.toULongLong();
    // RFTString, RFTBool and RFTBytea all fall through to here and are bound as the text itself.
    default:
        return text;
    }
}

// A plain name is written as it is; anything else (blanks, quotes) is quoted,
// so a server column name can never break or extend a statement.
QString identifier(const QString& name)
{
    // Static, so the pattern is compiled once: lon_1 passes as it is, while "end time" gets
    // quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    // Embedded quotes are doubled, so a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

ReportDatabase::ReportDatabase(QSqlDatabase* db)
    : m_db(db)
{
}

QString ReportDatabase::createStatement(int number, const PBReportTable& table)
{
    // The table name comes from the table's index in the report, not from the message.
    QString sql = QStringLiteral("CREATE TABLE tbl_%1 (").arg(number);
    for (const PBReportTableField& field : table.fields())
        sql += QStringLiteral("[%1] ").arg(QString::fromStdString(field.name()))
            + typeWord(field.type()) + QLatin1Char(',');
    // Expects at least one field: with none, chop would remove the opening parenthesis instead of
    // a comma. build skips such tables before calling here.
    sql.chop(1);
    sql += QStringLiteral(");");
    return sql;
}

QString ReportDatabase::insertStatement(int number, const PBReportTable& table)
{
    // One ? per field, in field order: fields a and b give INSERT INTO tbl_0 (a,b) VALUES (?,?);
    QString sql = QStringLiteral("INSERT INTO tbl_%1 (").arg(number);
    QString marks;
    for (const PBReportTableField& field : table.fields()) {
        sql += identifier(QString::fromStdString(field.name())) + QLatin1Char(',');
        marks += QStringLiteral("?,");
    }
    sql.chop(1);
    marks.chop(1);
    return sql + QStringLiteral(") VALUES (") + marks + QStringLiteral(");");
}

QString ReportDatabase::chooseReportFile(const QString& directory)
{
    QDir dir(directory);
    // A directory that neither exists nor can be created yields an empty name.
    if (!dir.exists() && !QDir().mkpath(directory))
        return QString();
    const QStringList old = dir.entryList({ QStringLiteral("rpt*.db") }, QDir::Files);
    for (const QString& name : old)
        QFile::remove(dir.filePath(name)); // one still open elsewhere stays
    // The lowest unused number is taken, so if rpt0.db could not be removed, rpt1.db is tried
    // next.
    for (int n = 0;; ++n) {
        const QString path = dir.filePath(QStringLiteral("rpt%1.db").arg(n));
        if (!QFile::exists(path))
            return QDir::fromNativeSeparators(path);
    }
}

int ReportDatabase::build(const PBDeviceReportList& list, const ReportInfo& info)
{
    const QString tag = QString::fromLatin1(Q_FUNC_INFO);
    {
        SqlQuery query(m_db, tag);
        // SQLite settings that trade durability for fill speed; their results are not checked.
        query.exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
        query.exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
        query.exec(QStringLiteral("PRAGMA temp_store = MEMORY;"));
    }
    // The report program looks for its output name beside the database.
    QString outputName = info.reportFile;
    // The last four characters are replaced by fr3, so rep.abc becomes rep.fr3.
    outputName.chop(4);
    outputName = QDir::toNativeSeparators(outputName + QStringLiteral("fr3"));

    int count = 0;
    for (const PBDeviceReport& report : list.reports()) {
        // count is reset for each report. A table with no fields sets it to 0 and skips the rest
        // of that report's tables, yet the info row is still written. The value returned is the
        // one of the last report.
        count = report.tables_size();
        for (int number = 0; number < report.tables_size(); ++number) {
            const PBReportTable& table = report.tables(number);
            if (table.fields_size() == 0) {
                count = 0;
                break;
            }
            SqlQuery create(m_db, tag);
            create.exec(createStatement(number, table));

            SqlQuery insert(m_db, tag);
            // All rows of a table go in one transaction, which is committed after the last row.
            insert.transaction();
            insert.prepare(insertStatement(number, table));
            for (const PBReportTableRow& row : table.rows()) {
                // Cells beyond the fields are ignored; missing ones read as empty.
                for (int f = 0; f < table.fields_size(); ++f) {
                    const QString text
                        = f < row.values_size() ? QString::fromStdString(row.values(f)) : QString();
                    // One value per field is bound in field order, matching the ? marks of
                    // insertStatement.
                    insert.addBindValue(typedValue(table.fields(f).type(), text));
                }
                insert.exec();
            }
            insert.commit();
        }
        SqlQuery infoQuery(m_db, tag);
        infoQuery.exec(QStringLiteral(
            "CREATE TABLE info ([name] TEXT, [filename] TEXT, [time_start] INTEGER, [time_end] "
            "INTEGER, [tm_start] TIMESTAMP, [tm_end] TIMESTAMP, [timeZoneOffset] INTEGER, "
            "[tbl_count] INTEGER, [post_func] INTEGER)"));
        infoQuery.prepare(QStringLiteral(
            "INSERT INTO info (name, filename, time_start, time_end, tm_start, tm_end, "
            "timeZoneOffset, tbl_count, post_func) VALUES(?,?,?,?,?,?,?,?,?)"));
        infoQuery.addBindValue(info.name);
        infoQuery.addBindValue(outputName);
        // The period bounds are stored both as Unix seconds and as local-time text without a zone.
        infoQuery.addBindValue(static_cast<uint>(info.start.toSecsSinceEpoch()));
        infoQuery.addBindValue(static_cast<uint>(info.end.toSecsSinceEpoch()));
        infoQuery.addBindValue(
            info.start.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        infoQuery.addBindValue(
            info.end.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        infoQuery.addBindValue(info.timeZoneOffset);
        infoQuery.addBindValue(count);
        // post_func is written as 0 here.
        infoQuery.addBindValue(0);
        infoQuery.exec();
    }
    return count;
}

QList<AddressJob> ReportDatabase::addressJobs(int tableCount)
{
    QList<AddressJob> jobs;
    for (int i = 0; i < tableCount; ++i) {
        SqlQuery query(m_db);
        // A table that cannot be read, such as a number beyond those created, is skipped.
        if (!query.exec(QStringLiteral("select rowid, * from tbl_%1").arg(i)))
            continue;
        const QSqlRecord record = query.record();
        QList<int> pairs;
        // Column 0 is rowid, so record positions match query value positions. A lon_ column
        // directly followed by a lat_ column forms a pair, and the next column takes the address;
        // for rowid, lon_a, lat_a, addr_a the pair starts at 1. Stopping at count - 2 keeps j + 2
        // inside the record.
        for (int j = 0; j < record.count() - 2;) {
            if (record.fieldName(j).startsWith(QLatin1String("lon_"))
                && record.fieldName(j + 1).startsWith(QLatin1String("lat_"))) {
                pairs << j;
                j += 3;
            } else {
                ++j;
            }
        }
        if (pairs.isEmpty())
            continue;
        while (query.next()) {
            for (int j : qAsConst(pairs)) {
                const float lon = query.value(j).toFloat();
                const float lat = query.value(j + 1).toFloat();
                // A row with a zero coordinate or an address already filled is passed over, so a
                // later call finds only the addresses still missing.
                if (lon == 0.0f || lat == 0.0f || !query.value(j + 2).toString().isEmpty())
                    continue;
                AddressJob job;
                job.idTable = i;
                job.idRecord = query.value(0).toLongLong();
                job.lon = lon;
                job.lat = lat;
                job.fieldName = record.fieldName(j + 2);
                jobs << job;
            }
        }
    }
    return jobs;
}

bool ReportDatabase::writeAddress(const AddressJob& job, const QString& address)
{
    SqlQuery query(m_db);
    QString column = job.fieldName;
    // Quotes in the column name are doubled before the name goes inside double quotes, and the
    // values are bound as parameters.
    column.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    query.prepare(QStringLiteral("update tbl_%1 set \"%2\" = ? where rowid = ?")
                      .arg(job.idTable)
                      .arg(column));
    query.addBindValue(address);
    query.addBindValue(job.idRecord);
    return query.exec();
}

ReportDatabase::SaveResult ReportDatabase::save(const QString& file)
{
    const QString tag = QString::fromLatin1(Q_FUNC_INFO);
    int count = 0;
    {
        SqlQuery query(m_db, tag);
        // Without an info row, or when info reports 0 tables, there is nothing to save.
        if (!query.exec(QStringLiteral("select tbl_count from info")) || !query.next())
            return SaveResult::NoData;
        count = query.value(0).toInt();
    }
    if (count == 0)
        return SaveResult::NoData;
    if (file.isEmpty())
        return SaveResult::WriteFailed; // an empty name would attach a scratch database

    bool ok = false;
    {
        SqlQuery attach(m_db, tag);
        // The path is bound as a parameter, and SQLite creates the file when it does not exist.
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS fileDB"));
        attach.addBindValue(file);
        if (attach.exec()) {
            {
                SqlQuery copy(m_db, tag);
                copy.transaction();
                ok = true;
                // Tables are copied in number order and the loop stops at the first failure; info
                // is copied last.
                for (int i = 0; ok && i < count; ++i)
                    ok = copy.exec(
                        QStringLiteral("CREATE TABLE fileDB.tbl_%1 AS SELECT * FROM tbl_%1")
                            .arg(i));
                ok = ok
                    && copy.exec(QStringLiteral("CREATE TABLE fileDB.info AS SELECT * FROM info"));
                if (ok)
                    copy.commit(); // otherwise rolled back when `copy` goes
            }
            // The detach runs after the copy query's scope has closed, once its transaction has
            // been committed or rolled back.
            SqlQuery detach(m_db, tag);
            detach.exec(QStringLiteral("DETACH fileDB"));
        }
    }
    if (!ok) {
        qCWarning(lcReports) << "[ReportDatabase] cannot write the report file" << file;
        // On any failure, including a failed ATTACH, the file at that path is removed.
        QFile::remove(file);
        return SaveResult::WriteFailed;
    }
    return SaveResult::Saved;
}
