#ifndef TRASVIO_SIMPLEGEOZONESTREEMODEL_H
#define TRASVIO_SIMPLEGEOZONESTREEMODEL_H

#include "standardtreemodel.h"
#include "standardtreeproxymodel.h"

#include <QJsonObject>
#include <QList>

class QSqlDatabase;

// The tree of geozone groups and geozones under "Все геозоны", optionally
// with check boxes, filled from the cache or from the geozones client's
// lists. Role 256 holds the id (a geozone's id, minus a group's id, 0 for
// the top item), role 257 the kind ("geo" or "group").
class SimpleGeozonesTreeModel : public StandardTreeProxyModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = 256, KindRole = 257 };

    explicit SimpleGeozonesTreeModel(QSqlDatabase* db = nullptr);
    ~SimpleGeozonesTreeModel() override;

    void setDatabase(QSqlDatabase* db);
    void setGroupsJson(const QList<QJsonObject>* groups);
    void setGeozonesJson(const QList<QJsonObject>* geozones);
    void setCheckable(bool checkable) { m_checkable = checkable; }
    bool isCheckable() const { return m_checkable; }

    void loadGroups();
    void loadGeozones();

    QList<int> checkedIds(bool onlyGeozones) const;
    void setCheckedIds(QList<int> ids);

    StandardTreeModel* sourceTree() { return &m_source; }

private:
    struct Row
    {
        int id;
        QString name;
        int level; // groups: depth; geozones: the group id
    };
    QList<Row> groupRows() const;
    QList<Row> geozoneRows() const;
    StandardTreeItem* newItem(const QString& name, int id, const char* kind) const;

    StandardTreeModel m_source;
    QSqlDatabase* m_db;
    bool m_checkable = false;
    const QList<QJsonObject>* m_groups = nullptr;
    const QList<QJsonObject>* m_geozones = nullptr;
};

#endif
