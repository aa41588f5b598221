#include "qmltreeproxymodel.h"
#include "corelogging.h"

#include "qmltreemodel.h"

#include <QDebug>

namespace {
// QSortFilterProxyModel spends a pass over all its rows on every interval of
// rows that appear or vanish. Past this many intervals in one change a
// rebuild of the mapping (one pass, views see a layout change) is cheaper.
const int MaxIncrementalIntervals = 16;
} // namespace

QmlTreeProxyModel::QmlTreeProxyModel()
    : QSortFilterProxyModel(nullptr)
{
    // Rows that move keep the view's current row on the current item.
    connect(this, &QAbstractItemModel::rowsInserted, this, &QmlTreeProxyModel::followCurrentRow);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &QmlTreeProxyModel::followCurrentRow);
    connect(this, &QAbstractItemModel::layoutChanged, this, &QmlTreeProxyModel::followCurrentRow);
}

QmlTreeProxyModel::~QmlTreeProxyModel()
{
    qCDebug(lcModels) << Q_FUNC_INFO;
    if (m_ownsSource) {
        // Detach first so that the base class does not watch a dying model.
        QmlTreeModel* own = m_source;
        QSortFilterProxyModel::setSourceModel(nullptr);
        delete own;
    }
}

void QmlTreeProxyModel::setSourceModel(QmlTreeModel* model)
{
    QmlTreeModel* previous = m_source;
    const bool ownedPrevious = m_ownsSource;
    if (previous)
        disconnect(previous, nullptr, this, nullptr);
    if (model) {
        m_ownsSource = false;
    } else {
        model = new QmlTreeModel(nullptr);
        m_ownsSource = true;
    }
    m_source = model;
    // Connected before the base class connects its own handler, so that a
    // scattered change is seen first.
    connect(model, &QAbstractItemModel::dataChanged, this,
        &QmlTreeProxyModel::onSourceDataChangedEarly);
    QSortFilterProxyModel::setSourceModel(model);
    if (ownedPrevious && previous != model)
        delete previous;
    connect(model, &QmlTreeModel::currentItemChanged, this,
        &QmlTreeProxyModel::onSourceModelCurrentItemChanged);
    connect(model, &QmlTreeModel::currentItemChangedQML, this,
        &QmlTreeProxyModel::onSourceModelCurrentItemChosenAsInQml);
    connect(model, &QAbstractItemModel::modelReset, this, &QmlTreeProxyModel::onSourceModelReset);
}

int QmlTreeProxyModel::rowIndex() const
{
    return m_index;
}

double QmlTreeProxyModel::contentY() const
{
    return m_contentY;
}

void QmlTreeProxyModel::setContentY(double y, bool silent)
{
    m_contentY = y;
    if (!silent)
        emit contentYChanged();
}

void QmlTreeProxyModel::writeContentY(double y)
{
    setContentY(y, true);
}

bool QmlTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Reads the shown (262) and filtered-out (263) flags straight from the
    // item: the same values as through data(), without two QVariants a row.
    if (!m_source || sourceParent.isValid())
        return false;
    const QmlTreeModelItem* item = m_source->itemAt(sourceRow);
    return item && item->shown && !item->filteredOut;
}

QmlTreeModelItem* QmlTreeProxyModel::itemAtProxyRow(int row) const
{
    if (!m_source || row < 0 || row >= rowCount())
        return nullptr;
    const QModelIndex sourceIndex = mapToSource(index(row, 0));
    if (!sourceIndex.isValid())
        return nullptr;
    return m_source->itemAt(sourceIndex.row());
}

int QmlTreeProxyModel::proxyRowOfItem(QmlTreeModelItem* item) const
{
    if (!m_source || !item)
        return -1;
    const QModelIndex proxyIndex = mapFromSource(m_source->indexOfItem(item));
    return proxyIndex.isValid() ? proxyIndex.row() : -1;
}

void QmlTreeProxyModel::onSourceDataChangedEarly(
    const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (topLeft.isValid() && bottomRight.isValid() && !topLeft.parent().isValid())
        rebuildIfScattered(topLeft.row(), bottomRight.row());
}

bool QmlTreeProxyModel::rebuildIfScattered(int firstSourceRow, int lastSourceRow)
{
    if (!m_source || lastSourceRow - firstSourceRow + 1 <= MaxIncrementalIntervals)
        return false;
    int intervals = 0;
    bool inInterval = false;
    for (int row = firstSourceRow; row <= lastSourceRow; ++row) {
        const bool accepted = filterAcceptsRow(row, QModelIndex());
        const bool mapped = mapFromSource(m_source->index(row, 0)).isValid();
        if (accepted == mapped) {
            inInterval = false;
        } else if (!inInterval) {
            inInterval = true;
            if (++intervals > MaxIncrementalIntervals) {
                invalidate();
                return true;
            }
        }
    }
    return false;
}

void QmlTreeProxyModel::followCurrentRow()
{
    QmlTreeModelItem* current = m_source ? m_source->currentItem() : nullptr;
    if (!current)
        return;
    const int row = proxyRowOfItem(current);
    if (row != m_index) {
        m_index = row;
        emit rowIndexChanged();
    }
}

void QmlTreeProxyModel::refresh()
{
    if (!m_source || !rebuildIfScattered(0, m_source->rowCount() - 1))
        invalidateFilter();
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0), QVector<int>());
}

void QmlTreeProxyModel::onExpandButtonClicked()
{
    QmlTreeModelItem* item = itemAtProxyRow(m_index);
    if (!item || item->children().isEmpty())
        return;
    if (item->collapsed)
        m_source->expandRow(m_source->indexOfItem(item));
    else
        m_source->collapseRow(m_source->indexOfItem(item));
}

void QmlTreeProxyModel::expand()
{
    QmlTreeModelItem* item = itemAtProxyRow(m_index);
    if (item && !item->children().isEmpty() && item->collapsed)
        m_source->expandRow(m_source->indexOfItem(item));
}

void QmlTreeProxyModel::collapse()
{
    // On an object the group around it closes and becomes current; on an
    // open group the group closes; on a closed group its parent closes and
    // becomes current.
    QmlTreeModelItem* item = itemAtProxyRow(m_index);
    if (!item)
        return;
    if (item->children().isEmpty() || item->collapsed) {
        if (!item->parent)
            return;
        item = item->parent;
        m_source->setCurrentItem(item, false);
    }
    m_source->collapseRow(m_source->indexOfItem(item));
}

void QmlTreeProxyModel::onRowClicked(int rowIndex, int modifiers, QVariant tag)
{
    QmlTreeModelItem* item = itemAtProxyRow(rowIndex);
    if (!item)
        return;
    m_index = rowIndex;
    m_source->setCurrentItem(item, true);
    if (modifiers & Qt::ControlModifier)
        m_source->toggleMultiselected(item);
    else
        m_source->clearMultiselection();
    emit qmlLeftClicked(tag);
}

void QmlTreeProxyModel::onRowClicked(int rowIndex, int modifiers)
{
    onRowClicked(rowIndex, modifiers, QVariant());
}

void QmlTreeProxyModel::onRowRightClicked(int rowIndex, int modifiers)
{
    Q_UNUSED(modifiers)
    QmlTreeModelItem* item = itemAtProxyRow(rowIndex);
    if (!item)
        return;
    // The index first, as for a left click: the source's announcement then
    // finds the row already taken and stays silent.
    m_index = rowIndex;
    m_source->setCurrentItem(item, true);
    emit qmlRightClicked();
}

void QmlTreeProxyModel::onRowDoubleClicked(int rowIndex, int modifiers)
{
    Q_UNUSED(rowIndex)
    Q_UNUSED(modifiers)
    emit qmlDoubleClicked();
}

void QmlTreeProxyModel::expandItem(QModelIndex index)
{
    const QModelIndex sourceIndex = mapToSource(index);
    if (m_source && sourceIndex.isValid())
        m_source->expandRow(sourceIndex);
}

void QmlTreeProxyModel::collapseItem(QModelIndex index)
{
    const QModelIndex sourceIndex = mapToSource(index);
    if (m_source && sourceIndex.isValid())
        m_source->collapseRow(sourceIndex);
}

void QmlTreeProxyModel::leftClick(int rowIndex, QVariant payload)
{
    emit qmlLeftClicked(rowIndex, payload);
}

void QmlTreeProxyModel::leftClick(int rowIndex)
{
    leftClick(rowIndex, QVariant());
}

void QmlTreeProxyModel::onSourceModelCurrentItemChanged()
{
    QmlTreeModelItem* current = m_source ? m_source->currentItem() : nullptr;
    int row = proxyRowOfItem(current);
    if (row < 0 && current && current->parent) {
        // Open the visible collapsed groups on the way up, so that the view
        // can show the item. The top-level ancestor is not examined.
        for (QmlTreeModelItem* walk = current; walk->parent; walk = walk->parent) {
            if (walk->collapsed && proxyRowOfItem(walk) >= 0)
                m_source->expandRow(m_source->indexOfItem(walk));
        }
        row = proxyRowOfItem(current);
    }
    if (!current || row < -1 || row >= rowCount())
        row = -1;
    m_index = row;
    emit rowIndexChanged();
}

void QmlTreeProxyModel::onSourceModelCurrentItemChosenAsInQml()
{
    // A click has set the index to the clicked row already, and the view
    // draws its own highlight: nothing to say. But owners also choose a row
    // "as if clicked" (the events list's first row when its page is entered,
    // the alarm in place of one that ended); the view did not draw that, so
    // it is told.
    const int row = proxyRowOfItem(m_source ? m_source->currentItem() : nullptr);
    if (row == m_index)
        return;
    m_index = row;
    emit rowIndexChanged();
}

void QmlTreeProxyModel::onSourceModelReset()
{
    m_index = -1;
    emit rowIndexChanged();
}
