/*
 * Formats the logbook query's cells for display. Column 0 holds stored ISO times, shown in local
 * time and in a fixed colour. The other columns get an HTML-escaped tool tip.
 */
#include "mysqlmodel.h"

#include "general.h"

#include <QColor>
#include <QDateTime>

MySqlModel::MySqlModel(QObject* parent)
    : QSqlQueryModel(parent)
{
}

QVariant MySqlModel::data(const QModelIndex& index, int role) const
{
    const QVariant value = QSqlQueryModel::data(index, role);
    if (index.column() == 0) {
        if (role == Qt::DisplayRole && value.isValid()) {
            // The cached time text is parsed as ISO 8601, and toLocalTime converts it from its
            // stored zone before formatting.
            const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
            return russianDateTimeText(time.toLocalTime(), QStringLiteral("dd MMM yyyy hh:mm"));
        }
        if (role == Qt::ForegroundRole)
            return QColor(QStringLiteral("#0085C2"));
        return value;
    }
    if (role == Qt::ToolTipRole) {
        // Tool tips render rich text; a comment is the operator's plain text
        // and must read exactly as typed.
        const QString text = QSqlQueryModel::data(index, Qt::DisplayRole).toString();
        if (text.isEmpty())
            return QString();
        return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
    }
    return value;
}

// Every valid cell of this model is selectable, enabled and editable; an index of another model or
// out of range gets no flags.
Qt::ItemFlags MySqlModel::flags(const QModelIndex& index) const
{
    if (index.model() == this && index.row() >= 0 && index.row() < rowCount()
        && index.column() >= 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}
