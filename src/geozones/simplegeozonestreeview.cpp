/*
 * Shows the geozone tree model it owns and keeps the user's view of it across reloads. reload
 * records the expanded ids, the checked geozone ids and the current id, rebuilds the model, then
 * finds those ids again through findId. The user's pick is the current item, not a selection.
 */
#include "simplegeozonestreeview.h"
#include "applogging.h"

#include <QDebug>

SimpleGeozonesTreeView::SimpleGeozonesTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setModel(&model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::NoSelection);
    setAnimated(true);
    setHeaderHidden(true);
}

SimpleGeozonesTreeView::~SimpleGeozonesTreeView()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    // The model is a member and goes first: detach it from the view.
    setModel(nullptr);
}

// Walks every row of the proxy depth first and descends into collapsed items too, so an expanded
// group inside a collapsed one is still recorded.
void SimpleGeozonesTreeView::collectExpanded(const QModelIndex& parent, QList<QVariant>* ids) const
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (isExpanded(index))
            ids->append(index.data(SimpleGeozonesTreeModel::IdRole));
        collectExpanded(index, ids);
    }
}

QList<QVariant> SimpleGeozonesTreeView::expandedIds() const
{
    QList<QVariant> ids;
    collectExpanded(QModelIndex(), &ids);
    return ids;
}

// Ids are unique across the tree because group ids are negated and the top item is 0, so the first
// recursive hit is the item.
QModelIndex SimpleGeozonesTreeView::findId(const QVariant& id) const
{
    if (model.rowCount() == 0)
        return QModelIndex();
    const QModelIndexList hits = model.match(model.index(0, 0), SimpleGeozonesTreeModel::IdRole, id,
        1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void SimpleGeozonesTreeView::reload(bool keepState)
{
    // All three are read before the load, which clears the tree. Only geozone checks are kept, so
    // checked groups come back unchecked.
    const QList<QVariant> expanded = expandedIds();
    const QList<int> checked = model.checkedIds(true);
    const QVariant current
        = keepState ? currentIndex().data(SimpleGeozonesTreeModel::IdRole) : QVariant();
    model.loadGroups();
    model.loadGeozones();
    for (const QVariant& id : expanded) {
        const QModelIndex index = findId(id);
        if (index.isValid())
            expand(index);
    }
    if (keepState) {
        model.setCheckedIds(checked);
        setCurrentId(current);
    }
}

void SimpleGeozonesTreeView::setCurrentId(const QVariant& id)
{
    const QModelIndex index = findId(id);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Current);
        scrollTo(index, QAbstractItemView::EnsureVisible);
    } else if (model.rowCount() > 0) {
        selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::Current);
    }
}

void SimpleGeozonesTreeView::clear()
{
    // Rebuilds the proxy's row mapping; the tree and its checks stay.
    model.invalidate();
}
