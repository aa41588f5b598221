#ifndef KELMORA_QMLTREEPROXYMODEL_H
#define KELMORA_QMLTREEPROXYMODEL_H

#include <QSortFilterProxyModel>

class QmlTreeModel;
class QmlTreeModelItem;

// What a QML list view shows of a QmlTreeModel: the rows whose item is shown
// and not filtered out. Keeps the view's current row (index) and scroll
// position (contentY) and turns the view's clicks into changes of the source
// (current item, multiple selection, expand and collapse) and signals.
class QmlTreeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int index READ rowIndex NOTIFY rowIndexChanged)
    Q_PROPERTY(double contentY READ contentY WRITE writeContentY NOTIFY contentYChanged)
public:
    QmlTreeProxyModel();
    ~QmlTreeProxyModel() override;

    // With null the proxy makes a model of its own and deletes it later.
    void setSourceModel(QmlTreeModel* model);

    // Proxy row of the current item, -1 when none.
    int rowIndex() const;
    double contentY() const;
    // Program code restoring a scroll position passes silent false so the
    // view follows; writes from the view itself are silent.
    void setContentY(double y, bool silent);

public slots:
    // Re-evaluates the filter and tells the view to re-read every row.
    void refresh();
    void onExpandButtonClicked();
    void expand();
    void collapse();
    void onRowClicked(int rowIndex, int modifiers, QVariant tag);
    void onRowClicked(int rowIndex, int modifiers);
    void onRowRightClicked(int rowIndex, int modifiers);
    void onRowDoubleClicked(int rowIndex, int modifiers);
    void expandItem(QModelIndex index);
    void collapseItem(QModelIndex index);
    void leftClick(int rowIndex, QVariant payload);
    void leftClick(int rowIndex);

signals:
    void rowIndexChanged();
    void contentYChanged();
    void qmlLeftClicked(int rowIndex, QVariant payload);
    void qmlLeftClicked(QVariant tag);
    void qmlRightClicked();
    void qmlDoubleClicked();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private slots:
    void onSourceModelCurrentItemChanged();
    void onSourceModelCurrentItemChosenAsInQml();
    void onSourceModelReset();
    void onSourceDataChangedEarly(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void followCurrentRow();

private:
    QmlTreeModelItem* itemAtProxyRow(int row) const;
    int proxyRowOfItem(QmlTreeModelItem* item) const;
    bool rebuildIfScattered(int firstSourceRow, int lastSourceRow);
    void writeContentY(double y);

    QmlTreeModel* m_source = nullptr;
    int m_index = -1;
    double m_contentY = 0.0;
    bool m_ownsSource = false;
};

#endif
