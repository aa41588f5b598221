#ifndef QUENDRIX_MYSQLMODEL_H
#define QUENDRIX_MYSQLMODEL_H

#include <QSqlQueryModel>

// The logbook rows (time, object name, comment) as the table shows them:
// times in local time, a tool tip with the full text of the other cells.
// Cells may be opened in an editor for copying; edits are never stored.
class MySqlModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    explicit MySqlModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

#endif
