/*
 * Filters a tree model, keeping a row when any descendant is kept, or when its item passes the
 * optional predicate and the filter expression. Children are tested before the item, depth first,
 * so a parent whose own text does not match stays for a matching child. The predicate and the
 * expression read the item directly, which needs the source to be a StandardTreeModel.
 */
#include "standardtreeproxymodel.h"

#include "standardtreeitem.h"
#include "standardtreemodel.h"

#include <QRegExp>
#include <QRegularExpression>

StandardTreeProxyModel::StandardTreeProxyModel()
    : QSortFilterProxyModel(nullptr)
{
}

StandardTreeProxyModel::~StandardTreeProxyModel() = default;

void StandardTreeProxyModel::setFilterFunction(FilterFunction function)
{
    m_filterFunction = function;
    invalidateFilter();
}

bool StandardTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    const QModelIndex sourceIndex
        = source ? source->index(sourceRow, filterKeyColumn(), sourceParent) : QModelIndex();
    // Without a source or a valid index the base class decides.
    if (!sourceIndex.isValid())
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);

    const int childRows = source->rowCount(sourceIndex);
    // Each call visits the whole subtree below the row.
    for (int childRow = 0; childRow < childRows; ++childRow) {
        if (filterAcceptsRow(childRow, sourceIndex))
            return true;
    }

    // Internal pointers are items only when the source is a tree model.
    if (!qobject_cast<const StandardTreeModel*>(source))
        return false;
    const auto* item = static_cast<const StandardTreeItem*>(sourceIndex.internalPointer());
    if (!item)
        return false;
    // The predicate is checked before the expression.
    if (m_filterFunction && !m_filterFunction(item))
        return false;
    return matchesExpression(item);
}

bool StandardTreeProxyModel::matchesExpression(const StandardTreeItem* item) const
{
    // The expression is tested against every column, whichever the key
    // column. An expression set through the QRegularExpression API is
    // honoured too; an invalid expression filters nothing out.
    const QRegExp regExp = filterRegExp();
    const QRegularExpression regularExpression = filterRegularExpression();
    // A QRegExp with a pattern takes precedence; the QRegularExpression is used only when the
    // QRegExp is empty and its own pattern is not.
    const bool useRegular = regExp.isEmpty() && !regularExpression.pattern().isEmpty();
    if (useRegular ? !regularExpression.isValid() : !regExp.isValid())
        return true;
    // Only display-role text is tested; an item with no columns matches nothing and stays only for
    // a kept descendant.
    for (const auto& column : item->columns) {
        const QString text = column.value(Qt::DisplayRole).toString();
        const bool found
            = useRegular ? text.contains(regularExpression) : text.indexOf(regExp) != -1;
        if (found)
            return true;
    }
    return false;
}
