// What the objects list shows and how: the status filter, the quick search,
// the root's title, expansion, the favourite mark, the row payloads and the
// view state that the list tabs save and restore.
#include "deviceslist.h"

#include <QDebug>
#include <QJsonArray>

namespace {
// Keys of the view-state object. state() writes ExpandedTags, CurrentTag and ContentY, and
// applyTreeState() reads them back. Clause is only read here: a non-empty SQL member makes the
// list count as filtered.
const QString Clause = QStringLiteral("Clause");
const QString ExpandedTags = QStringLiteral("expandedTags");
const QString CurrentTag = QStringLiteral("currentTag");
const QString ContentY = QStringLiteral("contentY");
} // namespace

// Every change rebuilds all filters from scratch, so the status filter and the quick search always
// apply together.
void DevicesList::setFilter(DevicesFilter deviceFilter)
{
    m_filter = deviceFilter;
    rebuildFilters();
}

void DevicesList::setSearchText(const QString& text)
{
    m_searchText = text;
    rebuildFilters();
}

// Drops the model's filters and adds back at most two predicates, status first and then search,
// before one applyFilters pass. It then retitles the root, sets expansion and picks the current
// row.
void DevicesList::rebuildFilters()
{
    m_treeModel.clearFilters();
    // Only statuses from FilterOnline to FilterParked install a predicate. FilterNone, or any
    // value outside that range, leaves every row in.
    if (m_filter >= FilterOnline && m_filter <= FilterParked) {
        // The status is copied into the lambda, so a later change of m_filter cannot alter a
        // predicate that is already installed.
        const DevicesFilter filter = m_filter;
        m_treeModel.addFilter(
            [filter](const QmlTreeModelItem* item) { return passesFilter(filter, *item); });
    }
    const QuickSearch search(m_searchText);
    // An empty search never reports an error. searchErrorChanged is emitted only when the error
    // text differs from the last one.
    const QString error = search.isEmpty() ? QString() : search.error();
    if (error != m_searchError) {
        m_searchError = error;
        emit searchErrorChanged(error);
    }
    if (!search.isEmpty()) {
        m_treeModel.addFilter(
            [search](const QmlTreeModelItem* item) { return search.matches(*item); });
    }
    m_treeModel.applyFilters();

    // With no root row there is no title to set, so expansion and the current row are left as they
    // are.
    QmlTreeModelItem* root = m_treeModel.itemByTag(RootTag);
    if (!root)
        return;
    // Plain means no search text, no status filter and no SQL clause in the saved list state. The
    // root then gets the fixed title and everything below it closes. Otherwise the title carries
    // the count of shown devices and every visible group opens.
    const bool plain = m_searchText.isEmpty() && m_filter == FilterNone
        && m_listState.value(Clause).toObject().value(QStringLiteral("SQL")).toString().isEmpty();
    if (plain) {
        root->setName(QStringLiteral("Все объекты"));
        collapseAll();
    } else {
        root->setName(QStringLiteral("Найдено: %1").arg(countShownDevices()));
        expandAll();
    }
    // The renamed root is announced so that views redraw its title.
    m_treeModel.notifyItemChanged(root);
    m_treeModel.setCurrentItem(root, false);
    // The first tree row is always opened. When the proxy shows exactly two rows, the tree model's
    // second row is opened too.
    m_treeModel.expandRow(m_treeModel.index(0));
    if (m_proxyModel.rowCount() == 2)
        m_treeModel.expandRow(m_treeModel.index(1));
    // With a search and at least three visible rows, the third proxy row becomes current; it is
    // mapped back through the proxy to find the tree-model row.
    if (m_proxyModel.rowCount() >= 3 && !m_searchText.isEmpty()) {
        const QModelIndex third = m_proxyModel.mapToSource(m_proxyModel.index(2, 0));
        m_treeModel.setCurrentItem(m_treeModel.itemAt(third.row()), false);
    }
}

// Counts rows that are not filtered out and whose tag converts to a positive integer. Tags that
// are zero, negative or not numeric are skipped, so rows with such tags do not add to the count.
int DevicesList::countShownDevices() const
{
    int count = 0;
    for (int row = 0; row < m_treeModel.itemCount(); ++row) {
        const QmlTreeModelItem* item = m_treeModel.itemAt(row);
        if (!item->filteredOut && item->tag().toInt() > 0)
            ++count;
    }
    return count;
}

void DevicesList::collapseAll()
{
    // The rows in sight below the root close; the root keeps its own state,
    // and rows out of sight (filtered out, or below a closed row) keep
    // theirs. One announcement for the lot: a change per group would make
    // the proxy re-read the rows below each group in turn.
    QList<QmlTreeModelItem*> open;
    QList<QmlTreeModelItem*> parents;
    if (m_treeModel.itemCount() > 0)
        parents << m_treeModel.itemAt(0);
    while (!parents.isEmpty()) {
        QList<QmlTreeModelItem*> next;
        for (const QmlTreeModelItem* parent : qAsConst(parents)) {
            if (parent->collapsed)
                continue;
            for (QmlTreeModelItem* child : parent->children()) {
                // Only children whose parent pointer names this parent are taken, and only open
                // groups that are not filtered out.
                if (child->parent == parent && !child->filteredOut && child->hasChildren()
                    && !child->collapsed)
                    next << child;
            }
        }
        // Levels are appended in order, so the single collapseItems call receives the whole set
        // from the top level down.
        open += next;
        parents = next;
    }
    m_treeModel.collapseItems(open);
}

void DevicesList::expandAll()
{
    // From the root down through what is in sight: each closed row found is
    // opened and its own rows walked in turn. Rows below an open row that was
    // already open are left alone, and with the root closed nothing is in
    // sight, so nothing changes.
    QList<QmlTreeModelItem*> closed;
    QList<QmlTreeModelItem*> parents;
    // Unlike collapseAll, a closed root stops the walk before it starts.
    if (m_treeModel.itemCount() > 0 && !m_treeModel.itemAt(0)->collapsed)
        parents << m_treeModel.itemAt(0);
    while (!parents.isEmpty()) {
        QList<QmlTreeModelItem*> next;
        for (const QmlTreeModelItem* parent : qAsConst(parents)) {
            for (QmlTreeModelItem* child : parent->children()) {
                if (child->parent == parent && !child->filteredOut && child->hasChildren()
                    && child->collapsed)
                    next << child;
            }
        }
        closed += next;
        parents = next;
    }
    // All closed groups go in one call, parents listed before their children.
    m_treeModel.expandItems(closed);
}

void DevicesList::setState(const QJsonObject& state)
{
    // The state is stored before the reload. Afterwards, a non-empty SQL clause retitles the root
    // with the count of shown devices.
    m_listState = state;
    reload(false);
    QmlTreeModelItem* root = m_treeModel.itemByTag(RootTag);
    if (!root)
        return;
    if (!state.value(Clause).toObject().value(QStringLiteral("SQL")).toString().isEmpty()) {
        root->setName(QStringLiteral("Найдено: %1").arg(countShownDevices()));
        m_treeModel.notifyItemChanged(root);
    }
}

// Refreshes expansion, current row and scroll offset inside m_listState before returning it. Other
// keys the tab stored, such as Clause, pass through unchanged.
QJsonObject DevicesList::state()
{
    collectTreeState(m_listState);
    return m_listState;
}

void DevicesList::collectTreeState(QJsonObject& state) const
{
    QJsonArray expanded;
    // Only rows the proxy shows are examined. Open groups hidden by a filter, or lying under a
    // closed parent, are therefore not saved as open.
    for (int row = 0; row < m_proxyModel.rowCount(); ++row) {
        const QModelIndex index = m_proxyModel.index(row, 0);
        if (index.data(QmlTreeModel::HasChildrenRole).toBool()
            && !index.data(QmlTreeModel::CollapsedRole).toBool())
            expanded.append(index.data(QmlTreeModel::TagRole).toInt());
    }
    state.insert(ExpandedTags, expanded);
    const QmlTreeModelItem* current = m_treeModel.currentItem();
    // With no current item, the root's tag is saved.
    state.insert(CurrentTag, current ? current->tag().toInt() : RootTag);
    state.insert(ContentY, m_proxyModel.contentY());
}

void DevicesList::applyTreeState(const QJsonObject& state)
{
    // A state with a Clause but no saved expansion opens everything and selects the root, ignoring
    // CurrentTag and ContentY.
    if (state.contains(Clause) && !state.contains(ExpandedTags)) {
        expandAll();
        m_treeModel.setCurrentItemByTag(RootTag);
        return;
    }
    const QJsonArray tags = state.value(ExpandedTags).toArray();
    if (!tags.isEmpty()) {
        QSet<int> wanted;
        for (const QJsonValue& v : tags)
            wanted.insert(v.toInt());
        QList<QmlTreeModelItem*> expand;
        // Saved tags are matched against every tree-model row, visible or not. Only rows with
        // children are opened, and unknown tags are ignored.
        for (int row = 0; row < m_treeModel.itemCount(); ++row) {
            QmlTreeModelItem* item = m_treeModel.itemAt(row);
            if (item->hasChildren() && wanted.contains(item->tag().toInt()))
                expand << item;
        }
        m_treeModel.expandItems(expand);
    }
    // A missing CurrentTag reads as 0 here; either 0 or the root's tag opens the first row.
    const int currentTag = state.value(CurrentTag).toInt(0);
    if (currentTag == 0 || currentTag == RootTag)
        m_treeModel.expandRow(m_treeModel.index(0));
    // Here a missing CurrentTag looks up RootTag instead, so the root becomes current.
    if (QmlTreeModelItem* item = m_treeModel.itemByTag(state.value(CurrentTag).toInt(RootTag)))
        m_treeModel.setCurrentItem(item, false);
    // The scroll offset is restored last, after expansion has settled which rows the proxy holds.
    // A missing value means 0.
    m_proxyModel.setContentY(state.value(ContentY).toDouble(0), false);
}

void DevicesList::changeFavorite()
{
    QmlTreeModelItem* item = m_treeModel.currentItem();
    // Only a current leaf row with a positive tag can be toggled.
    if (!item || item->hasChildren() || item->tag().toInt() <= 0)
        return;
    // A set flag becomes 0 and anything else becomes 1. The row is updated and redrawn locally,
    // then favoriteChanged carries the id and the new value.
    const int value = DeviceKeys::isTrue(item->value(QStringLiteral("f_favorite"))) ? 0 : 1;
    item->setJsonValue(QStringLiteral("f_favorite"), value);
    m_treeModel.notifyItemChanged(item);
    emit favoriteChanged(item->tag().toInt(), value);
}

void DevicesList::setFavoriteMark(int idDev, bool marked)
{
    // Sets the mark on the row for idDev; ids of zero or below are ignored.
    if (idDev > 0)
        m_treeModel.setItemJsonValue(idDev, QStringLiteral("f_favorite"), marked ? 1 : 0);
}

void DevicesList::onRowPayload(const QVariant& payload)
{
    const QString text = payload.toString();
    // Only the payloads "favorite" and "info" do anything. "info" reports the tag of the current
    // item's copy.
    if (text == QLatin1String("favorite"))
        changeFavorite();
    else if (text == QLatin1String("info"))
        emit showObjectInfo(m_treeModel.currentItemCopy().tag().toInt());
}
