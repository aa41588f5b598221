#ifndef KELMORA_STANDARDTREEPROXYMODEL_H
#define KELMORA_STANDARDTREEPROXYMODEL_H

#include <QSortFilterProxyModel>

#include <functional>

class StandardTreeItem;

// Filters a StandardTreeModel: a row stays when it, or any descendant,
// matches the filter expression in any column and passes the filter
// function. A parent stays visible whenever a descendant is accepted.
class StandardTreeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using FilterFunction = std::function<bool(const StandardTreeItem*)>;

    StandardTreeProxyModel();
    ~StandardTreeProxyModel() override;

    // Replaces the function and filters every row anew.
    void setFilterFunction(FilterFunction function);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool matchesExpression(const StandardTreeItem* item) const;

    FilterFunction m_filterFunction;
};

#endif
