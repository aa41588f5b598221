#include "qmltreemodel.h"
#include "corelogging.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

QmlTreeModel::QmlTreeModel(QObject* parent)
    : QAbstractListModel(nullptr)
    , m_root(new QmlTreeModelItem(QVariant(), QString()))
{
    Q_UNUSED(parent)
    m_roleNames.insert(TagRole, "tag");
    m_roleNames.insert(ParentRole, "parent");
    m_roleNames.insert(CollapsedRole, "collapsed");
    m_roleNames.insert(HasChildrenRole, "hasChildren");
    m_roleNames.insert(MultiselectedRole, "multiselected");
    m_roleNames.insert(JsonObjectRole, "jsonObject");
}

QmlTreeModel::~QmlTreeModel()
{
    qCDebug(lcModels) << Q_FUNC_INFO;
    qDeleteAll(m_rows);
    delete m_root;
}

int QmlTreeModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children. Counting the rows again under a
    // valid parent would make proxies and views see every row as a parent.
    if (parent.isValid())
        return 0;
    return m_announcedRows;
}

int QmlTreeModel::itemCount() const
{
    return m_rows.size();
}

QVariant QmlTreeModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= m_rows.size())
        return QVariant();
    const QmlTreeModelItem* item = m_rows.at(index.row());
    switch (role) {
    case TagRole:
        return item->m_tag.toString();
    case ParentRole:
        return qlonglong(reinterpret_cast<quintptr>(item->parent));
    case ItemRole:
        return qlonglong(reinterpret_cast<quintptr>(item->selfPointer));
    case HasChildrenRole:
        return !item->m_children.isEmpty();
    case CollapsedRole:
        return item->collapsed;
    case ShownRole:
        return item->shown;
    case FilteredOutRole:
        return item->filteredOut;
    case MultiselectedRole:
        return item->multiselected;
    case JsonObjectRole:
        return item->jsonObject();
    case Qt::DisplayRole:
        return item->m_name;
    default:
        return QVariant();
    }
}

bool QmlTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Views do not edit this model; items change through the model's API.
    Q_UNUSED(index)
    Q_UNUSED(value)
    Q_UNUSED(role)
    return true;
}

QHash<int, QByteArray> QmlTreeModel::roleNames() const
{
    return m_roleNames;
}

QModelIndexList QmlTreeModel::match(
    const QModelIndex& start, int role, const QVariant& value, int hits, Qt::MatchFlags flags) const
{
    if (role != JsonObjectRole)
        return QAbstractListModel::match(start, role, value, hits, flags);
    const QVariantMap wanted = value.toMap();
    QModelIndexList result;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const QmlTreeModelItem* item = m_rows.at(row);
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            if (item->jsonValue(it.key()) == it.value()) {
                result.append(index(row, 0));
                break;
            }
        }
    }
    return result;
}

bool QmlTreeModel::appendItem(QmlTreeModelItem* item, QmlTreeModelItem* parent, bool notify)
{
    if (!item || item == parent)
        return false;
    // Only adding an item to a model sets its self pointer: an item that has
    // one is a row already, and a second row would be deleted twice.
    if (item->selfPointer == item)
        return false;
    QMutexLocker lock(&m_mutex);
    item->model = this;
    int row;
    if (parent) {
        row = lastDescendantRow(parent) + 1;
        // A child is listed only with its parent pointer set to the parent,
        // so the list need not be searched for any other item.
        if (item->parent == parent)
            parent->appendChild(item);
        else
            parent->m_children.append(item);
        item->parent = parent;
        item->model = this;
        item->shown = !parent->collapsed;
    } else {
        row = m_rows.size();
    }
    insertRowLocked(row, item, notify);
    return true;
}

bool QmlTreeModel::insertItem(QmlTreeModelItem* item, int row, bool notify)
{
    if (!item)
        return false;
    if (item->selfPointer == item)
        return false;
    QMutexLocker lock(&m_mutex);
    row = qBound(0, row, m_rows.size());
    item->model = this;
    insertRowLocked(row, item, notify);
    return true;
}

void QmlTreeModel::notifyRowsInserted(int first, int last)
{
    if (last == -1)
        last = m_rows.size() - 1;
    if (first < 0 || last < first)
        return;
    // Only rows not yet announced can be announced; anything else would give
    // views a row count that disagrees with the model's.
    first = qMin(first, m_announcedRows);
    const int count = qMin(last - first + 1, m_rows.size() - m_announcedRows);
    if (count <= 0)
        return;
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_announcedRows += count;
    endInsertRows();
}

void QmlTreeModel::removeItemAt(int row)
{
    QmlTreeModelItem* item = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (row < 0 || row >= m_rows.size())
            return;
        const bool announce = row < m_announcedRows;
        if (announce)
            beginRemoveRows(QModelIndex(), row, row);
        item = takeRowLocked(row);
        if (item->parent)
            item->parent->removeChild(item);
        // Children left among the rows must not point at a deleted parent.
        for (QmlTreeModelItem* child : qAsConst(item->m_children)) {
            if (child->parent == item)
                child->parent = nullptr;
        }
        m_multiselectedItems.removeAll(item);
        if (item == m_currentItem)
            m_currentItem = nullptr;
        if (announce) {
            --m_announcedRows;
            endRemoveRows();
        }
    }
    delete item;
}

bool QmlTreeModel::removeItem(QmlTreeModelItem* item)
{
    const int row = rowOfItem(item);
    if (row < 0)
        return false;
    removeItemAt(row);
    return true;
}

void QmlTreeModel::clear()
{
    qDeleteAll(takeItems());
}

QList<QmlTreeModelItem*> QmlTreeModel::takeItems()
{
    beginResetModel();
    setCurrentItem(nullptr, false);
    m_multiselectedItems.clear();
    {
        QMutexLocker indexLock(&m_indexMutex);
        m_rowIndex.clear();
    }
    QList<QmlTreeModelItem*> items;
    items.swap(m_rows);
    m_announcedRows = 0;
    endResetModel();
    return items;
}

void QmlTreeModel::expandRow(const QModelIndex& index)
{
    const int row = index.row();
    if (!index.isValid() || row >= m_rows.size())
        return;
    if (expandItemFlags(m_rows.at(row)))
        announceRowsChanged(row, m_rows.size() - 1);
}

void QmlTreeModel::collapseRow(const QModelIndex& index)
{
    const int row = index.row();
    if (!index.isValid() || row >= m_rows.size())
        return;
    if (collapseItemFlags(m_rows.at(row), true))
        announceRowsChanged(row, m_rows.size() - 1);
}

void QmlTreeModel::expandItems(const QList<QmlTreeModelItem*>& items)
{
    int first = m_rows.size();
    for (QmlTreeModelItem* item : items) {
        const int row = rowOfItem(item);
        if (row >= 0 && expandItemFlags(item))
            first = qMin(first, row);
    }
    announceRowsChanged(first, m_rows.size() - 1);
}

void QmlTreeModel::collapseItems(const QList<QmlTreeModelItem*>& items)
{
    int first = m_rows.size();
    for (QmlTreeModelItem* item : items) {
        const int row = rowOfItem(item);
        if (row >= 0 && collapseItemFlags(item, false))
            first = qMin(first, row);
    }
    announceRowsChanged(first, m_rows.size() - 1);
}

bool QmlTreeModel::expandItemFlags(QmlTreeModelItem* item)
{
    if (!item->collapsed)
        return false;
    item->collapsed = false;
    // Direct children only: child groups keep their own collapsed flag. The
    // children list holds exactly the rows that name the item as parent, so
    // the rest of the rows need not be walked.
    for (QmlTreeModelItem* child : qAsConst(item->m_children)) {
        if (child->parent == item)
            child->shown = true;
    }
    return true;
}

bool QmlTreeModel::collapseItemFlags(QmlTreeModelItem* item, bool announceNested)
{
    if (item->collapsed)
        return false;
    item->collapsed = true;
    // Child groups close too, so that expanding again shows one level only.
    for (QmlTreeModelItem* child : qAsConst(item->m_children)) {
        if (child->parent != item)
            continue;
        if (!child->m_children.isEmpty() && collapseItemFlags(child, announceNested)
            && announceNested)
            announceRowsChanged(rowOfItem(child), m_rows.size() - 1);
        child->shown = false;
    }
    return true;
}

void QmlTreeModel::addFilter(Filter filter)
{
    QMutexLocker lock(&m_mutex);
    m_filters.append(filter);
}

void QmlTreeModel::clearFilters()
{
    QMutexLocker lock(&m_mutex);
    m_filters.clear();
}

void QmlTreeModel::applyFilters()
{
    {
        QMutexLocker lock(&m_mutex);
        for (QmlTreeModelItem* item : qAsConst(m_rows)) {
            if (item->m_children.isEmpty())
                item->filteredOut = false;
        }
        // A leaf rejected by one filter is not shown to the later ones.
        for (const Filter& filter : qAsConst(m_filters)) {
            if (!filter)
                continue;
            for (QmlTreeModelItem* item : qAsConst(m_rows)) {
                if (item->m_children.isEmpty() && !item->filteredOut && !filter(item))
                    item->filteredOut = true;
            }
        }
    }
    if (filterEmptyParents)
        applyParentFilter();
    announceRowsChanged(0, m_rows.size() - 1);
}

void QmlTreeModel::applyParentFilter()
{
    QMutexLocker lock(&m_mutex);
    // Bottom-up, so a nested group is settled before its parent is judged.
    // Row 0 (the top item of a list) is never changed.
    QSet<const QmlTreeModelItem*> parentsWithVisibleChild;
    for (int row = m_rows.size() - 1; row >= 1; --row) {
        QmlTreeModelItem* item = m_rows.at(row);
        if (!item->m_children.isEmpty())
            item->filteredOut = !parentsWithVisibleChild.contains(item);
        if (!item->filteredOut && item->parent)
            parentsWithVisibleChild.insert(item->parent);
    }
}

void QmlTreeModel::setCurrentItem(QmlTreeModelItem* item, bool fromQml)
{
    if (item == m_currentItem && !fromQml)
        return;
    const int row = rowOfItem(item);
    if (item && row < 0) {
        qCWarning(lcModels) << Q_FUNC_INFO << "Item not found" << item->tag();
        m_currentItem = nullptr;
        m_currentIndex = QModelIndex();
    } else {
        m_currentItem = item;
        m_currentIndex = item ? createIndex(row, 0) : QModelIndex();
    }
    if (fromQml)
        emit currentItemChangedQML();
    else
        emit currentItemChanged();
}

void QmlTreeModel::setCurrentItemByTag(QVariant tag)
{
    const int row = rowOfTag(tag);
    if (row < 0)
        return;
    QmlTreeModelItem* item = m_rows.at(row);
    if (item->filteredOut)
        return;
    // Open the way to the item before announcing it, so that a proxy that
    // follows the current item finds its row whatever the depth.
    for (QmlTreeModelItem* walk = item; !walk->shown && walk->parent; walk = walk->parent)
        expandRow(indexOfItem(walk->parent));
    setCurrentItem(item, false);
}

QmlTreeModelItem* QmlTreeModel::currentItem() const
{
    return m_currentItem;
}

QmlTreeModelItem QmlTreeModel::currentItemCopy() const
{
    return m_currentItem ? *m_currentItem : *m_root;
}

QModelIndex QmlTreeModel::currentIndex() const
{
    return m_currentIndex;
}

QmlTreeModelItem* QmlTreeModel::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_rows.at(row);
}

QmlTreeModelItem* QmlTreeModel::itemByTag(const QVariant& tag) const
{
    return itemAt(rowOfTag(tag));
}

QmlTreeModelItem QmlTreeModel::itemCopy(int row) const
{
    const QmlTreeModelItem* item = itemAt(row);
    return item ? *item : *m_root;
}

QmlTreeModelItem QmlTreeModel::itemCopyByTag(const QVariant& tag) const
{
    const QmlTreeModelItem* item = itemByTag(tag);
    return item ? *item : *m_root;
}

QmlTreeModelItem* QmlTreeModel::lastItem() const
{
    return m_rows.isEmpty() ? nullptr : m_rows.last();
}

QModelIndex QmlTreeModel::indexOfItem(QmlTreeModelItem* item) const
{
    const int row = rowOfItem(item);
    return row < 0 ? QModelIndex() : createIndex(row, 0);
}

QList<QmlTreeModelItem*> QmlTreeModel::collectSubtree(QmlTreeModelItem* item)
{
    QList<QmlTreeModelItem*> result;
    if (!item)
        return result;
    result.append(item);
    for (QmlTreeModelItem* child : qAsConst(item->m_children)) {
        if (!child->m_children.isEmpty())
            result.append(collectSubtree(child));
        else if (!child->filteredOut)
            result.append(child);
    }
    return result;
}

void QmlTreeModel::setItemJsonValue(const QVariant& tag, const QString& key, const QVariant& value)
{
    int row;
    {
        QMutexLocker lock(&m_mutex);
        row = rowOfTag(tag);
        if (row < 0)
            return;
        m_rows.at(row)->setJsonValue(key, value);
    }
    announceRowsChanged(row, row);
}

void QmlTreeModel::notifyItemChanged(QmlTreeModelItem* item)
{
    const int row = rowOfItem(item);
    if (row >= 0)
        announceRowsChanged(row, row);
}

void QmlTreeModel::toggleMultiselected(QmlTreeModelItem* item)
{
    if (!item)
        return;
    if (item->multiselected) {
        item->multiselected = false;
        m_multiselectedItems.removeAll(item);
    } else {
        item->multiselected = true;
        m_multiselectedItems.append(item);
    }
    notifyItemChanged(item);
}

void QmlTreeModel::clearMultiselection()
{
    const QList<QmlTreeModelItem*> selected = m_multiselectedItems;
    for (QmlTreeModelItem* item : selected) {
        if (!item->multiselected)
            continue;
        item->multiselected = false;
        m_multiselectedItems.removeAll(item);
        notifyItemChanged(item);
    }
}

QList<QmlTreeModelItem*> QmlTreeModel::multiselectedItems() const
{
    return m_multiselectedItems;
}

int QmlTreeModel::lastDescendantRow(const QmlTreeModelItem* item) const
{
    // A new child goes after the parent's whole subtree: the subtree's last
    // direct child, or its own last descendant when it is a group. Rows before
    // the parent cannot be its children, so the walk stops there.
    for (int row = m_rows.size() - 1; row >= 0; --row) {
        const QmlTreeModelItem* candidate = m_rows.at(row);
        if (candidate->parent == item)
            return candidate->m_children.isEmpty() ? row : lastDescendantRow(candidate);
        if (candidate == item)
            return row;
    }
    return m_rows.size() - 1;
}

int QmlTreeModel::rowOfItem(const QmlTreeModelItem* item) const
{
    if (!item)
        return -1;
    QMutexLocker lock(&m_indexMutex);
    return m_rowIndex.rowOfItem(m_rows, item);
}

int QmlTreeModel::rowOfTag(const QVariant& tag) const
{
    {
        QMutexLocker lock(&m_indexMutex);
        int row;
        if (m_rowIndex.rowOfTag(m_rows, tag, &row))
            return row;
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row)->m_tag == tag)
            return row;
    }
    return -1;
}

void QmlTreeModel::insertRowLocked(int row, QmlTreeModelItem* item, bool notify)
{
    const bool announce = notify && row <= m_announcedRows;
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    item->selfPointer = item;
    m_rows.insert(row, item);
    {
        QMutexLocker lock(&m_indexMutex);
        m_rowIndex.countTag(item->m_tag, 1);
        if (row == m_rows.size() - 1)
            m_rowIndex.appended(m_rows, row);
        else
            m_rowIndex.invalidate();
    }
    if (announce) {
        ++m_announcedRows;
        endInsertRows();
    }
}

QmlTreeModelItem* QmlTreeModel::takeRowLocked(int row)
{
    QmlTreeModelItem* item = m_rows.takeAt(row);
    QMutexLocker lock(&m_indexMutex);
    m_rowIndex.countTag(item->m_tag, -1);
    m_rowIndex.invalidate();
    return item;
}

void QmlTreeModel::announceRowsChanged(int first, int last)
{
    // Rows not yet announced are unknown to the views; a change signal
    // naming them would send proxies past the end of their mappings.
    last = qMin(last, m_announcedRows - 1);
    if (first < 0 || first > last)
        return;
    emit dataChanged(createIndex(first, 0), createIndex(last, 0), QVector<int>());
}
