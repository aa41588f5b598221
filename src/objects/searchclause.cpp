/*
 * Builds the SQL condition for a search clause. Each criterion that is present appends its own
 * condition followed by " and ", and the final chop removes the last one. Id lists are joined as
 * numbers by idList(), and every typed text passes through likeAnywhere(), which doubles
 * apostrophes and escapes the LIKE wildcards.
 */
#include "searchclause.h"

#include <QJsonArray>
#include <QStringList>

namespace {

const QLatin1Char EscapeChar('\\');

QString idList(const QJsonValue& value)
{
    QStringList ids;
    // toInt() turns anything that is not a number into 0, so [3, "x"] gives "3,0".
    for (const QJsonValue& v : value.toArray())
        ids << QString::number(v.toInt());
    return ids.join(QLatin1Char(','));
}

bool present(const QJsonObject& clause, const QString& key)
{
    // A missing key, a value that is not an array and an empty array all count as absent.
    return !clause.value(key).toArray().isEmpty();
}

} // namespace

QString likeAnywhere(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        // A backslash goes before %, _ and itself, and an apostrophe is doubled: for a%b'c the
        // result is '%a\%b''c%' escape '\'.
        if (c == EscapeChar || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += EscapeChar;
        if (c == QLatin1Char('\''))
            escaped += QLatin1Char('\'');
        escaped += c;
    }
    return QStringLiteral("'%") + escaped + QStringLiteral("%' escape '\\'");
}

QString clauseToSql(const QJsonObject& clause)
{
    QString sql;
    const bool groups = present(clause, QStringLiteral("idDevGroups"));
    const bool devs = present(clause, QStringLiteral("idDevs"));
    // Groups and objects given together widen the search: an object matches when it is in a listed
    // group or is listed itself.
    if (groups && devs)
        sql += QStringLiteral("(id_dev_group in (%1) or id_dev in (%2)) and ")
                   .arg(idList(clause.value(QStringLiteral("idDevGroups"))),
                       idList(clause.value(QStringLiteral("idDevs"))));
    else if (groups)
        sql += QStringLiteral("id_dev_group in (")
            + idList(clause.value(QStringLiteral("idDevGroups"))) + QStringLiteral(") and ");
    else if (devs)
        sql += QStringLiteral("id_dev in (") + idList(clause.value(QStringLiteral("idDevs")))
            + QStringLiteral(") and ");
    if (present(clause, QStringLiteral("devTypes")))
        sql += QStringLiteral("id_dev_type in (") + idList(clause.value(QStringLiteral("devTypes")))
            + QStringLiteral(") and ");
    if (present(clause, QStringLiteral("idIcons")))
        sql += QStringLiteral("id_icon in (") + idList(clause.value(QStringLiteral("idIcons")))
            + QStringLiteral(") and ");
    if (present(clause, QStringLiteral("infoRows"))) {
        QString rows;
        for (const QJsonValue& v : clause.value(QStringLiteral("infoRows")).toArray()) {
            const QJsonObject row = v.toObject();
            rows += QStringLiteral("(id_field = %1 and value like %2) or")
                        .arg(row.value(QStringLiteral("idField")).toInt())
                        .arg(likeAnywhere(row.value(QStringLiteral("value")).toString()));
        }
        // Drops the trailing " or" of the last row condition; a match on any one listed row is
        // enough for the object.
        rows.chop(3);
        sql += QStringLiteral("id_dev in (select distinct(id_dev) id_dev from object_info where ")
            + rows + QStringLiteral(") and ");
    }
    // The key's presence, not its content, decides: an empty name gives the pattern '%%', which
    // matches any non-null name.
    if (clause.contains(QStringLiteral("devName")))
        sql += QStringLiteral("qupper(name) like ")
            + likeAnywhere(clause.value(QStringLiteral("devName")).toString().toUpper())
            + QStringLiteral(" and ");
    if (clause.contains(QStringLiteral("serial")))
        sql += QStringLiteral("qupper(serial) like ")
            + likeAnywhere(clause.value(QStringLiteral("serial")).toString().toUpper())
            + QStringLiteral(" and ");
    if (clause.contains(QStringLiteral("sim"))) {
        const QString pattern
            = likeAnywhere(clause.value(QStringLiteral("sim")).toString().toUpper());
        sql += QStringLiteral("(qupper(sim1) like %1 or qupper(sim2) like %1) and ").arg(pattern);
    }
    // Removes the last " and "; with no criterion, sql is empty and stays empty.
    sql.chop(5);
    return sql;
}
