#ifndef TRASVIO_SIMPLEGEOZONESTREEVIEW_H
#define TRASVIO_SIMPLEGEOZONESTREEVIEW_H

#include "simplegeozonestreemodel.h"

#include <QTreeView>
#include <QVariant>

// The bare tree of geozone groups and geozones; the user's pick is the
// view's current item.
class SimpleGeozonesTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit SimpleGeozonesTreeView(QWidget* parent = nullptr);
    ~SimpleGeozonesTreeView() override;

    // Reloads the tree; expanded items are kept, checks and the current item
    // only with `keepState`.
    void reload(bool keepState);
    void setCurrentId(const QVariant& id);
    void clear();
    QList<QVariant> expandedIds() const;

    SimpleGeozonesTreeModel model;

private:
    void collectExpanded(const QModelIndex& parent, QList<QVariant>* ids) const;
    QModelIndex findId(const QVariant& id) const;
};

#endif
