#ifndef KELMORA_STANDARDTREEMODEL_H
#define KELMORA_STANDARDTREEMODEL_H

#include "standardtreeitem.h"

#include <QAbstractItemModel>

// A generic item tree for tree-view widgets. The root item is never a row:
// its columns are the horizontal header and its children the top-level rows.
// Check boxes use role 10 and are tri-state: a new state spreads down to the
// whole subtree, and every ancestor then shows the states of its own children
// (all checked, all unchecked, otherwise partially checked).
class StandardTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit StandardTreeModel(QObject* parent = nullptr);
    ~StandardTreeModel() override;

    StandardTreeItem* rootItem() const;

    QModelIndex index(
        int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Role 10 sets the check state (and announces it); any other role only
    // stores the value: call refresh() for the views to follow.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Always sets the horizontal header text, whatever the orientation and
    // role.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
        int role = Qt::EditRole) override;

    // Removes the tree and the header texts.
    void clear();
    // Makes the views re-read a tree changed through the items.
    void refresh();

    // Column-0 indexes of every item whose column-0 value for the role equals
    // the value, in pre-order.
    QModelIndexList indexesByData(const QVariant& value, int role) const;
    // The items under `item` (itself included, the root never) whose column-0
    // value for the role equals the value, in pre-order.
    QList<StandardTreeItem*> findItems(
        StandardTreeItem* item, const QVariant& value, int role) const;

    void setCheckState(const QModelIndex& index, int state);
    // Sets the value on the item and then on every ancestor (upwards) or on
    // the whole subtree (downwards), announcing each item once.
    void setDataRecursive(const QModelIndex& index, const QVariant& value, int role, bool upwards);

signals:
    // Declared for dropping items onto an item; nothing emits it yet.
    void tagsDropped(QVariantList tags, QVariant target);

private:
    StandardTreeItem* itemOf(const QModelIndex& index) const;
    QModelIndex indexOfItem(StandardTreeItem* item) const;

    StandardTreeItem* m_root;
};

#endif
