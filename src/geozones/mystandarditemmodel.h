#ifndef TRASVIO_MYSTANDARDITEMMODEL_H
#define TRASVIO_MYSTANDARDITEMMODEL_H

#include <QStandardItemModel>

// A flat list whose rows can be dragged but never edited or dropped onto:
// only the root accepts drops, so a moved row lands between rows.
class MyStandardItemModel : public QStandardItemModel
{
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

#endif
