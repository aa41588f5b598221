/*
 * Keeps a tree node as one role-to-value map per column, a list of owned child pointers and a
 * pointer back to its parent. Children are reached by position, and row() finds an item's position
 * by searching its parent's list. Deleting an item deletes its children, each of which deletes its
 * own, so a whole subtree goes with its root.
 */
#include "standardtreeitem.h"

namespace {
// This role is answered from the child list, not from stored column data, so it holds for any
// column, even one past the last.
const int HasChildrenRole = 259;
}

StandardTreeItem::StandardTreeItem(const QList<QVariant>& data, StandardTreeItem* parent)
    : m_parent(parent)
{
    // Each value becomes its own column; three values give columnCount() 3, with only the display
    // role set in each.
    for (const QVariant& value : data) {
        QMap<int, QVariant> column;
        column.insert(Qt::DisplayRole, value);
        columns.append(column);
    }
}

StandardTreeItem::~StandardTreeItem()
{
    qDeleteAll(m_children);
}

void StandardTreeItem::appendChild(StandardTreeItem* child)
{
    if (!child)
        return;
    // The child is re-parented but not taken out of an earlier parent's list; appending the same
    // pointer twice lists it twice.
    child->m_parent = this;
    m_children.append(child);
}

bool StandardTreeItem::removeChild(StandardTreeItem* child)
{
    // removeAll drops every occurrence; when none is found the child is neither deleted nor
    // touched.
    if (!child || m_children.removeAll(child) == 0)
        return false;
    delete child;
    return true;
}

StandardTreeItem* StandardTreeItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

QList<StandardTreeItem*> StandardTreeItem::children() const
{
    return m_children;
}

int StandardTreeItem::childCount() const
{
    return m_children.size();
}

int StandardTreeItem::columnCount() const
{
    return columns.size();
}

StandardTreeItem* StandardTreeItem::parentItem() const
{
    return m_parent;
}

int StandardTreeItem::row() const
{
    if (!m_parent)
        return 0;
    // A linear search; indexOf gives -1 when the parent does not list this item. The const_cast is
    // needed only because the list holds non-const pointers.
    return m_parent->m_children.indexOf(const_cast<StandardTreeItem*>(this));
}

QVariant StandardTreeItem::data(int column, int role) const
{
    // A non-null icon wins over any decoration value stored in the column, for every column asked.
    if (role == Qt::DecorationRole && !icon.isNull())
        return icon;
    if (role == HasChildrenRole)
        return !m_children.isEmpty();
    if (column < 0 || column >= columns.size())
        return QVariant();
    return columns.at(column).value(role);
}

void StandardTreeItem::setData(int column, const QVariant& value, int role)
{
    if (column < 0)
        return;
    // Grows the column list with empty maps as needed: setting column 2 on an item with no columns
    // leaves three columns, the first two empty.
    while (columns.size() <= column)
        columns.append(QMap<int, QVariant>());
    columns[column].insert(role, value);
}

int StandardTreeItem::checkState(int column) const
{
    if (column < 0 || column >= columns.size())
        return Qt::Unchecked;
    // A column without a stored check state reads as unchecked (0).
    return columns.at(column).value(Qt::CheckStateRole, int(Qt::Unchecked)).toInt();
}

void StandardTreeItem::setFlags(Qt::ItemFlags flags)
{
    this->flags = flags;
}

void StandardTreeItem::setIcon(const QIcon& icon)
{
    this->icon = icon;
}
