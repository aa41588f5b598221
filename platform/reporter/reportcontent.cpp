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

const QString kConnection = QStringLiteral("reporter");

QString formatCell(const QVariant& value, const QJsonObject& column)
{
    const QString type = column.value(QStringLiteral("type")).toString();
    if (value.isNull())
        return QString();
    if (type == QLatin1String("time")) {
        const qint64 seconds = value.toLongLong();
        return seconds == 0 ? QString()
                            : QDateTime::fromSecsSinceEpoch(seconds).toString(
                                QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    if (type == QLatin1String("interval")) {
        const qint64 seconds = value.toLongLong();
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
            .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    if (type == QLatin1String("number"))
        return QString::number(
            value.toDouble(), 'f', column.value(QStringLiteral("decimals")).toInt(1));
    return value.toString();
}

QString dateText(const QString& isoLocal)
{
    const QDateTime time = QDateTime::fromString(isoLocal, Qt::ISODate);
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : isoLocal;
}

} // namespace

QStringList reportHeading(const ReportContent& content)
{
    QStringList lines { content.title };
    // A long list of objects is cut: the heading names the first few.
    const int shown = 10;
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
    const QJsonObject report = conf.value(QStringLiteral("report")).toObject();
    const QJsonArray described = report.value(QStringLiteral("tables")).toArray();
    const QString objectField
        = report.value(QStringLiteral("objectField")).toString(QStringLiteral("name"));

    if (!QFileInfo(databasePath).isFile()) {
        m_error = QStringLiteral("Нет файла данных отчета: ") + databasePath;
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            m_error = QStringLiteral("Не удалось открыть данные отчета: ") + db.lastError().text();
        } else {
            QSqlQuery info(db);
            if (!info.exec(QStringLiteral("select name, tm_start, tm_end, tbl_count from info"))
                || !info.next()) {
                m_error = QStringLiteral("Нет данных для создания отчета.");
            } else {
                content.title = info.value(0).toString();
                content.period = dateText(info.value(1).toString()) + QStringLiteral(" – ")
                    + dateText(info.value(2).toString());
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
                    const int objectColumn = record.indexOf(objectField);
                    const QJsonObject tableConf = described.at(i).toObject();
                    QJsonArray columns = tableConf.value(QStringLiteral("columns")).toArray();
                    if (columns.isEmpty()) {
                        for (int c = 0; c < record.count(); ++c)
                            columns.append(
                                QJsonObject { { QStringLiteral("field"), record.fieldName(c) } });
                    }
                    ReportTableContent table;
                    table.title = tableConf.value(QStringLiteral("title")).toString();
                    QList<int> positions;
                    for (const QJsonValue& value : qAsConst(columns)) {
                        const QJsonObject column = value.toObject();
                        const QString field = column.value(QStringLiteral("field")).toString();
                        positions << record.indexOf(field);
                        const QString title = column.value(QStringLiteral("title")).toString();
                        table.headers << (title.isEmpty() ? field : title);
                    }
                    while (rows.next()) {
                        if (objectColumn >= 0) {
                            const QString object = rows.value(objectColumn).toString();
                            if (!object.isEmpty() && !content.objects.contains(object))
                                content.objects << object;
                        }
                        QStringList cells;
                        for (int c = 0; c < positions.size(); ++c)
                            cells << (positions.at(c) < 0 ? QString()
                                                          : formatCell(rows.value(positions.at(c)),
                                                              columns.at(c).toObject()));
                        table.rows << cells;
                    }
                    content.tables << table;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    if (content.title.isEmpty())
        content.title = conf.value(QStringLiteral("name")).toString();
    return ok;
}
