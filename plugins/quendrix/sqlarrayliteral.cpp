/*
 * Builds the server's array text by joining each element's text with commas; [3, "", 7] gives
 * {3,NULL,7}.
 */
#include "sqlarrayliteral.h"

#include <QStringList>

QString toSqlArrayLiteral(const QVariantList& list)
{
    if (list.isEmpty())
        return QStringLiteral("{NULL}");
    QStringList parts;
    parts.reserve(list.size());
    for (const QVariant& value : list) {
        const QString text = value.toString();
        parts.append(text.isEmpty() ? QStringLiteral("NULL") : text);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}
