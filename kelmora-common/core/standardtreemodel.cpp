/*
 * Adapts a tree of StandardTreeItem nodes to Qt's item-model interface: each index carries its
 * item as the internal pointer, and an invalid index stands for the root. The root is created with
 * the model, replaced by clear() and deleted with the model; its columns hold the header texts.
 * Changes made through items or setData reach views only through refresh() or the dataChanged
 * signals of setCheckState and setDataRecursive. setCheckState pushes a state down the subtree,
 * then recomputes each ancestor from its own children.
 */
#include "standardtreemodel.h"

StandardTreeModel::StandardTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(new StandardTreeItem())
{
}

StandardTreeModel::~StandardTreeModel()
{
    delete m_root;
}

StandardTreeItem* StandardTreeModel::rootItem() const
{
    return m_root;
}

StandardTreeItem* StandardTreeModel::itemOf(const QModelIndex& index) const
{
    // The static cast holds only for indexes created by this model; mapping the invalid index to
    // the root lets every parent-based query treat the top level like any other level.
    return index.isValid() ? static_cast<StandardTreeItem*>(index.internalPointer()) : m_root;
}

QModelIndex StandardTreeModel::indexOfItem(StandardTreeItem* item) const
{
    if (!item || item == m_root)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

QModelIndex StandardTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    StandardTreeItem* child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex StandardTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    StandardTreeItem* parentItem = itemOf(index)->parentItem();
    // Top-level items have the root as parent, which must appear as the invalid index, never as a
    // row.
    if (!parentItem || parentItem == m_root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int StandardTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return itemOf(parent)->childCount();
}

int StandardTreeModel::columnCount(const QModelIndex& parent) const
{
    // The count comes from the item asked, so rows may differ in width; at the top level it is the
    // root's, that is the header's.
    return itemOf(parent)->columnCount();
}

QVariant StandardTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return itemOf(index)->data(index.column(), role);
}

Qt::ItemFlags StandardTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return itemOf(index)->flags;
}

bool StandardTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::CheckStateRole) {
        // Goes through setCheckState so the subtree and ancestors follow; the value is read as an
        // int, 2 for checked.
        setCheckState(index, value.toInt());
        return true;
    }
    // Stored without emitting dataChanged.
    itemOf(index)->setData(index.column(), value, role);
    return true;
}

QVariant StandardTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // A section past the root's columns gives an empty value.
    return m_root->data(section, Qt::DisplayRole);
}

bool StandardTreeModel::setHeaderData(
    int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Writes into the root's column, growing it when needed, without emitting headerDataChanged.
    Q_UNUSED(orientation)
    Q_UNUSED(role)
    m_root->setData(section, value, Qt::DisplayRole);
    return true;
}

void StandardTreeModel::clear()
{
    beginResetModel();
    // The old tree is deleted between begin and end, after views have been told to drop indexes
    // that point into it.
    delete m_root;
    m_root = new StandardTreeItem();
    endResetModel();
}

void StandardTreeModel::refresh()
{
    beginResetModel();
    endResetModel();
}

QModelIndexList StandardTreeModel::indexesByData(const QVariant& value, int role) const
{
    QModelIndexList result;
    // Starting at the root covers the whole tree while findItems skips the root itself.
    const QList<StandardTreeItem*> items = findItems(m_root, value, role);
    for (StandardTreeItem* item : items)
        result.append(createIndex(item->row(), 0, item));
    return result;
}

QList<StandardTreeItem*> StandardTreeModel::findItems(
    StandardTreeItem* item, const QVariant& value, int role) const
{
    QList<StandardTreeItem*> result;
    if (!item)
        return result;
    // The root holds the header, not a row: it must never be found.
    if (item != m_root && item->data(0, role) == value)
        result.append(item);
    const QList<StandardTreeItem*> children = item->children();
    for (StandardTreeItem* child : children)
        result.append(findItems(child, value, role));
    return result;
}

void StandardTreeModel::setCheckState(const QModelIndex& index, int state)
{
    if (!index.isValid())
        return;
    // The item and every descendant get the state first, so the ancestors below read the new
    // values.
    setDataRecursive(index, state, Qt::CheckStateRole, false);
    // Each ancestor shows the states of its own children; copying one
    // parent's state upwards would be wrong from the third level on.
    for (QModelIndex ancestor = parent(index); ancestor.isValid(); ancestor = parent(ancestor)) {
        const QList<StandardTreeItem*> children = itemOf(ancestor)->children();
        if (children.isEmpty())
            break;
        // Starts from the first child's state and turns partial on the first difference: children
        // 2 and 0 give 1; children all 2 give 2; children all 1 give 1.
        int aggregate = children.first()->checkState(0);
        for (StandardTreeItem* child : children) {
            if (child->checkState(0) != aggregate) {
                aggregate = Qt::PartiallyChecked;
                break;
            }
        }
        // parent() always gives column 0, which is the column checkState reads.
        itemOf(ancestor)->setData(ancestor.column(), aggregate, Qt::CheckStateRole);
        emit dataChanged(ancestor, ancestor, QVector<int>());
    }
}

void StandardTreeModel::setDataRecursive(
    const QModelIndex& index, const QVariant& value, int role, bool upwards)
{
    // Stops at the invalid index above a top-level item, so the upward pass never writes into the
    // root.
    if (!index.isValid() || !index.internalPointer())
        return;
    StandardTreeItem* item = itemOf(index);
    item->setData(index.column(), value, role);
    if (upwards) {
        setDataRecursive(parent(index), value, role, true);
    } else {
        const QList<StandardTreeItem*> children = item->children();
        for (int row = 0; row < children.size(); ++row)
            setDataRecursive(createIndex(row, 0, children.at(row)), value, role, false);
    }
    // Emitted after the recursion: descendants or ancestors are announced before this item.
    emit dataChanged(index, index, QVector<int>());
}
