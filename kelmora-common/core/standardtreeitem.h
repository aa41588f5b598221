#ifndef KELMORA_STANDARDTREEITEM_H
#define KELMORA_STANDARDTREEITEM_H

#include <QIcon>
#include <QList>
#include <QMap>
#include <QVariant>

// One node of a StandardTreeModel: any number of columns, each holding values
// by role, an icon and item flags. Owns its children.
class StandardTreeItem
{
public:
    // One column per value, holding the value as its display role.
    explicit StandardTreeItem(
        const QList<QVariant>& data = QList<QVariant>(), StandardTreeItem* parent = nullptr);
    ~StandardTreeItem();
    StandardTreeItem(const StandardTreeItem&) = delete;
    StandardTreeItem& operator=(const StandardTreeItem&) = delete;

    void appendChild(StandardTreeItem* child);
    // Removes every occurrence and deletes the child; false when it is not one.
    bool removeChild(StandardTreeItem* child);

    StandardTreeItem* child(int row) const;
    QList<StandardTreeItem*> children() const;
    int childCount() const;
    int columnCount() const;
    StandardTreeItem* parentItem() const;
    // Position among the parent's children; 0 without a parent, -1 when the
    // parent does not list it.
    int row() const;

    // Role 1 gives the icon when it is not null; role 259 whether the item
    // has children; otherwise the column's value for the role.
    QVariant data(int column, int role) const;
    void setData(int column, const QVariant& value, int role);
    // Role 10 of the column: 0 unchecked, 1 partially checked, 2 checked.
    int checkState(int column) const;

    void setFlags(Qt::ItemFlags flags);
    void setIcon(const QIcon& icon);

    QList<QMap<int, QVariant>> columns;
    QIcon icon;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

private:
    QList<StandardTreeItem*> m_children;
    StandardTreeItem* m_parent;
};

#endif
