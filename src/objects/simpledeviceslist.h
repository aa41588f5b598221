#ifndef TRASVIO_SIMPLEDEVICESLIST_H
#define TRASVIO_SIMPLEDEVICESLIST_H

#include "standardtreemodel.h"

#include <QList>
#include <QTreeView>

class QSqlDatabase;

// A plain tree of the user's objects by object group, read from the local
// cache when told to, optionally with check boxes. Dialogs embed it to let
// the operator pick objects or whole groups.
//
// Rows: a group (role 256 = minus the group id, 0 for objects without a
// group; role 257 "group") holding its objects (role 256 = object id, role
// 257 "dev", text "[id] name").
class SimpleDevicesListWidget : public QTreeView
{
    Q_OBJECT
public:
    explicit SimpleDevicesListWidget(QWidget* parent = nullptr);
    ~SimpleDevicesListWidget() override;

    void setDatabase(QSqlDatabase* db) { m_database = db; }
    // Rebuilds the tree from the cache; the check marks are lost.
    void loadDevices(bool checkable);
    // With `devicesOnly` the checked objects; otherwise a fully checked
    // group as minus its id (its objects left out) and the checked objects
    // of the other groups.
    QList<int> checkedDevices(bool devicesOnly) const;
    // Checks the objects of the positive ids and the groups of the others.
    void setCheckedDevices(QList<int> ids);

    StandardTreeModel* treeModel() { return &m_model; }

public slots:
    void onPressed(const QModelIndex& index);

private:
    QSqlDatabase* m_database = nullptr;
    StandardTreeModel m_model;
};

#endif
