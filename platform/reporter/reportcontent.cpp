/*
 * Turns the report database and its JSON template into a ReportContent. read first parses the
 * template, then opens the SQLite file read-only under a named connection, takes the title, period
 * and table count from `info`, and converts each tbl_N into headers, number formats and rows of
 * ReportCell. Columns come from the template entry at the same index, or from the table's own
 * fields, marked undescribed, when that entry lists none. For one column, makeCell converts each
 * value and numberFormat gives the matching workbook format. reportHeading builds the lines that
 * every renderer puts first.
 */
#include "reportcontent.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// One named connection is added and removed within each read, so repeated reads in one process
// reuse the same name.
const QString kConnection = QStringLiteral("reporter");

// A column as the template describes it, or as the database has it when the
// template does not.
struct Column
{
    QString field;
    QString title;
    QString type;
    int decimals = 1;
    // False for columns taken from the database because the template lists none; such cells keep
    // the database's own types.
    bool described = true;
};

// Spreadsheets count days from 30 December 1899, in local time.
double spreadsheetTime(const QDateTime& local)
{
    // Example: noon on 1 January 1900 gives 2 days plus 43200000/86400000, which is 2.5.
    return double(QDate(1899, 12, 30).daysTo(local.date()))
        + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QString numberFormat(const Column& column)
{
    // Undescribed columns get no format, so the workbook shows their numbers as they are.
    if (!column.described)
        return QString();
    if (column.type == QLatin1String("time"))
        return QStringLiteral("dd.mm.yyyy hh:mm:ss");
    if (column.type == QLatin1String("interval"))
        return QStringLiteral("[hh]:mm:ss");
    if (column.type == QLatin1String("number"))
        return column.decimals > 0
            ? QStringLiteral("0.") + QString(column.decimals, QLatin1Char('0'))
            : QStringLiteral("0");
    return QString();
}

ReportCell makeCell(const QVariant& value, const Column& column)
{
    ReportCell cell;
    // A null value leaves the cell empty and not a number, so the workbook writes nothing there.
    if (value.isNull())
        return cell;
    if (!column.described) {
        cell.text = value.toString();
        // Only integer and double values count as numbers; text that happens to hold digits stays
        // text.
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            cell.isNumber = true;
            cell.number = value.toDouble();
            break;
        default:
            break;
        }
        return cell;
    }
    if (column.type == QLatin1String("time")) {
        const qint64 seconds = value.toLongLong();
        // A time of 0 seconds counts as no time and leaves the cell empty.
        if (seconds == 0)
            return cell;
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
        cell.text = local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        cell.isNumber = true;
        cell.number = spreadsheetTime(local);
        return cell;
    }
    if (column.type == QLatin1String("interval")) {
        const qint64 seconds = value.toLongLong();
        // Hours do not wrap at 24, which matches the "[hh]" format: 3725 seconds gives "01:02:05"
        // and 90000 gives "25:00:00". The number is seconds divided by 86400, as days.
        cell.text = QStringLiteral("%1:%2:%3")
                        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        cell.isNumber = true;
        cell.number = seconds / 86400.0;
        return cell;
    }
    if (column.type == QLatin1String("number")) {
        cell.number = value.toDouble();
        cell.text = QString::number(cell.number, 'f', column.decimals);
        cell.isNumber = true;
        return cell;
    }
    cell.text = value.toString();
    return cell;
}

QString dateText(const QString& isoLocal)
{
    // A value that does not parse as an ISO date and time is shown exactly as stored.
    const QDateTime time = QDateTime::fromString(isoLocal, Qt::ISODate);
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : isoLocal;
}

} // namespace

QStringList reportHeading(const ReportContent& content)
{
    QStringList lines { content.title };
    // A long list of objects is cut: the heading names the first few.
    const int shown = 10;
    // Example: with 12 objects, the line reads "Объекты (12): " followed by the first 10 names and
    // " и ещё 2".
    if (content.objects.size() == 1) {
        lines << QStringLiteral("Объект: ") + content.objects.first();
    } else if (!content.objects.isEmpty()) {
        QString names = QStringList(content.objects.mid(0, shown)).join(QStringLiteral(", "));
        if (content.objects.size() > shown)
            names += QStringLiteral(" и ещё %1").arg(content.objects.size() - shown);
        lines << QStringLiteral("Объекты (%1): ").arg(content.objects.size()) + names;
    }
    lines << QStringLiteral("Период: ") + content.period;
    return lines;
}

bool ReportContentReader::read(
    const QString& databasePath, const QString& templatePath, ReportContent& content)
{
    // The template is read before the database is checked, so a broken template is reported even
    // when the database is also missing.
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Не удалось открыть шаблон: ") + templatePath;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(templateFile.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        m_error = QStringLiteral("Шаблон отчета не корректен: ") + templatePath;
        return false;
    }
    const QJsonObject conf = doc.object();
    // Without a "report" object, no tables are described and the object column defaults to "name".
    const QJsonObject report = conf.value(QStringLiteral("report")).toObject();
    const QJsonArray described = report.value(QStringLiteral("tables")).toArray();
    const QString objectField
        = report.value(QStringLiteral("objectField")).toString(QStringLiteral("name"));

    // Checked before opening so that a missing file gets its own message rather than the driver's
    // open error.
    if (!QFileInfo(databasePath).isFile()) {
        m_error = QStringLiteral("Нет файла данных отчета: ") + databasePath;
        return false;
    }
    bool ok = false;
    {
        // The connection lives in an inner block so that this handle is gone before removeDatabase
        // runs after the block.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            m_error = QStringLiteral("Не удалось открыть данные отчета: ") + db.lastError().text();
        } else {
            QSqlQuery info(db);
            // Only the first row of `info` is read; with no row, the report has no data.
            if (!info.exec(QStringLiteral("select name, tm_start, tm_end, tbl_count from info"))
                || !info.next()) {
                m_error = QStringLiteral("Нет данных для создания отчета.");
            } else {
                content.title = info.value(0).toString();
                content.period = dateText(info.value(1).toString()) + QStringLiteral(" – ")
                    + dateText(info.value(2).toString());
                // The count names the tables tbl_0 through tbl_{count-1}, read in that order.
                const int count = info.value(3).toInt();
                ok = true;
                for (int i = 0; ok && i < count; ++i) {
                    QSqlQuery rows(db);
                    if (!rows.exec(QStringLiteral("select * from tbl_%1").arg(i))) {
                        m_error = rows.lastError().text();
                        ok = false;
                        break;
                    }
                    const QSqlRecord record = rows.record();
                    // This is -1 when the table lacks the object column, and then that table adds
                    // no objects.
                    const int objectColumn = record.indexOf(objectField);
                    // Tables are matched to template entries by position. An index past the end of
                    // "tables" yields an empty object: no title and no listed columns.
                    const QJsonObject tableConf = described.at(i).toObject();
                    QList<Column> columns;
                    for (const QJsonValue& value :
                        tableConf.value(QStringLiteral("columns")).toArray()) {
                        const QJsonObject conf = value.toObject();
                        Column column;
                        column.field = conf.value(QStringLiteral("field")).toString();
                        column.title = conf.value(QStringLiteral("title")).toString();
                        column.type = conf.value(QStringLiteral("type")).toString();
                        // Defaults to 1 when the template gives no "decimals", the same as the
                        // field's default.
                        column.decimals = conf.value(QStringLiteral("decimals")).toInt(1);
                        columns << column;
                    }
                    if (columns.isEmpty()) {
                        for (int c = 0; c < record.count(); ++c) {
                            Column column;
                            column.field = record.fieldName(c);
                            column.described = false;
                            columns << column;
                        }
                    }
                    ReportTableContent table;
                    table.title = tableConf.value(QStringLiteral("title")).toString();
                    QList<int> positions;
                    for (const Column& column : qAsConst(columns)) {
                        // A listed field that the table lacks gets position -1; its column keeps
                        // its header, but every cell in it stays empty.
                        positions << record.indexOf(column.field);
                        table.headers << (column.title.isEmpty() ? column.field : column.title);
                        table.numberFormats << numberFormat(column);
                    }
                    while (rows.next()) {
                        if (objectColumn >= 0) {
                            const QString object = rows.value(objectColumn).toString();
                            // Objects are kept distinct, in first-seen order across all tables,
                            // whether or not their column is shown.
                            if (!object.isEmpty() && !content.objects.contains(object))
                                content.objects << object;
                        }
                        QList<ReportCell> cells;
                        // Every row gets exactly one cell per column, so rows stay aligned with
                        // headers and number formats.
                        for (int c = 0; c < positions.size(); ++c)
                            cells << (positions.at(c) < 0
                                    ? ReportCell()
                                    : makeCell(rows.value(positions.at(c)), columns.at(c)));
                        table.rows << cells;
                    }
                    content.tables << table;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    // The template's top-level "name" is the fallback title, used also when reading failed.
    if (content.title.isEmpty())
        content.title = conf.value(QStringLiteral("name")).toString();
    // On false, `content` may already hold part of what was read.
    return ok;
}
