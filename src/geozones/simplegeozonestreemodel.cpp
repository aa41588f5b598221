/*
 * Builds the source tree of geozone groups and geozones that this proxy shows, reading either a
 * database or the two JSON lists; choosing one source drops the other. loadGroups clears the tree
 * and nests the groups under the top item by each row's level. loadGeozones only appends each
 * geozone under the group whose negated id matches its group id, so it must run after loadGroups.
 * Check states live in the source tree: checkedIds reads them back as ids, and setCheckedIds sets
 * them from ids, matching only items the proxy currently shows.
 */
#include "simplegeozonestreemodel.h"

#include "sqlquery.h"

#include <QColor>

namespace {
const char AllGeozones[] = "Все геозоны";
}

// The proxy always shows the member tree; the JSON list pointers start null, so `db` alone decides
// the first source.
SimpleGeozonesTreeModel::SimpleGeozonesTreeModel(QSqlDatabase* db)
    : m_db(db)
{
    setSourceModel(&m_source);
}

SimpleGeozonesTreeModel::~SimpleGeozonesTreeModel()
{
    // Members are destroyed before the base proxy, so the proxy is pointed away from `m_source`
    // before that tree goes.
    setSourceModel(nullptr);
}

// With a null `db` no source is left, and both loads return without touching the tree.
void SimpleGeozonesTreeModel::setDatabase(QSqlDatabase* db)
{
    m_db = db;
    m_groups = nullptr;
    m_geozones = nullptr;
}

// The lists are read, not copied, at each load, so they must outlive the loads; the group list
// alone lets loadGroups run but not loadGeozones.
void SimpleGeozonesTreeModel::setGroupsJson(const QList<QJsonObject>* groups)
{
    m_groups = groups;
    m_db = nullptr;
}

void SimpleGeozonesTreeModel::setGeozonesJson(const QList<QJsonObject>* geozones)
{
    m_geozones = geozones;
    m_db = nullptr;
}

// Groups, the top item included, are drawn dark blue; in a checkable tree every item starts
// unchecked (state 0).
StandardTreeItem* SimpleGeozonesTreeModel::newItem(
    const QString& name, int id, const char* kind) const
{
    auto* item = new StandardTreeItem({ name });
    item->setData(0, id, IdRole);
    item->setData(0, QString::fromLatin1(kind), KindRole);
    if (qstrcmp(kind, "group") == 0)
        item->setData(0, QColor(QStringLiteral("darkblue")), Qt::ForegroundRole);
    if (m_checkable) {
        item->setFlags(item->flags | Qt::ItemIsUserCheckable);
        item->setData(0, 0, Qt::CheckStateRole);
    }
    return item;
}

// loadGroups needs the rows in nesting order: each group after its parent, at a level one more
// than the parent's. The database query walks down from the groups that have no parent; the JSON
// list is taken in its own order, with its own `level` values.
QList<SimpleGeozonesTreeModel::Row> SimpleGeozonesTreeModel::groupRows() const
{
    QList<Row> rows;
    if (m_db) {
        SqlQuery query(m_db);
        query.exec(QStringLiteral(
            "WITH RECURSIVE tree(id, name, id_parent, level) AS (  SELECT id, name, id_parent, 0 "
            "FROM geozones_groups WHERE id_parent IS NULL  UNION ALL  SELECT a.id, a.name, "
            "a.id_parent, tree.level + 1 as level FROM geozones_groups a JOIN tree ON a.id_parent "
            "= tree.id  ORDER BY level DESC, name) SELECT * FROM tree;"));
        while (query.next()) {
            rows.append({ query.value(QStringLiteral("id")).toInt(),
                query.value(QStringLiteral("name")).toString(),
                query.value(QStringLiteral("level")).toInt() });
        }
    } else if (m_groups) {
        for (const QJsonObject& g : *m_groups) {
            rows.append(
                { g.value(QStringLiteral("id")).toInt(), g.value(QStringLiteral("name")).toString(),
                    g.value(QStringLiteral("level")).toInt() });
        }
    }
    return rows;
}

// Each row's `level` carries the geozone's group id; a missing or null group reads as 0, which
// puts the geozone under the top item.
QList<SimpleGeozonesTreeModel::Row> SimpleGeozonesTreeModel::geozoneRows() const
{
    QList<Row> rows;
    if (m_db) {
        SqlQuery query(m_db);
        query.exec(QStringLiteral("select id, name, id_group from geozones order by name;"));
        while (query.next()) {
            rows.append({ query.value(QStringLiteral("id")).toInt(),
                query.value(QStringLiteral("name")).toString(),
                query.value(QStringLiteral("id_group")).toInt() });
        }
    } else if (m_geozones) {
        for (const QJsonObject& g : *m_geozones) {
            rows.append(
                { g.value(QStringLiteral("id")).toInt(), g.value(QStringLiteral("name")).toString(),
                    g.value(QStringLiteral("idGroup")).toInt() });
        }
    }
    return rows;
}

void SimpleGeozonesTreeModel::loadGroups()
{
    if (!m_db && !m_groups)
        return;
    m_source.clear();
    m_source.setHeaderData(0, Qt::Horizontal, QStringLiteral("Геозона"), Qt::EditRole);
    StandardTreeItem* top = newItem(QString::fromUtf8(AllGeozones), 0, "group");
    m_source.rootItem()->appendChild(top);

    // `level` is the depth at which `parent` is taken, and `last` is the latest group. Going
    // deeper makes the latest group the parent; going up climbs one parent per level. For levels
    // 0, 1, 2, 1: A goes under the top item, B under A, C under B, and for D the climb sets `last`
    // to B and `parent` to A, so D lands beside B.
    int level = 0;
    StandardTreeItem* last = nullptr;
    StandardTreeItem* parent = top;
    for (const Row& row : groupRows()) {
        if (row.level > level) {
            if (last)
                parent = last;
            level = row.level;
        }
        while (row.level < level) {
            if (!last || !last->parentItem()) {
                level = row.level;
                break;
            }
            last = last->parentItem();
            parent = last->parentItem() ? last->parentItem() : top;
            --level;
        }
        // Group ids are stored negated so they never collide with geozone ids, and 0 stays free
        // for the top item.
        StandardTreeItem* item = newItem(row.name, -row.id, "group");
        parent->appendChild(item);
        last = item;
    }
    m_source.refresh();
}

void SimpleGeozonesTreeModel::loadGeozones()
{
    if (!m_db && !m_groups && !m_geozones)
        return;
    if (!m_db && !m_geozones)
        return;
    // The top item is the one with id 0; without loaded groups, the geozones hang straight off the
    // root.
    const QModelIndexList tops = m_source.indexesByData(0, IdRole);
    StandardTreeItem* defaultParent = tops.isEmpty()
        ? m_source.rootItem()
        : static_cast<StandardTreeItem*>(tops.first().internalPointer());
    StandardTreeItem* parent = defaultParent;
    int rememberedGroup = -1;
    for (const Row& row : geozoneRows()) {
        const int group = row.level;
        // Consecutive geozones of one group reuse the parent found last, which spares a search of
        // the whole tree for each row.
        if (group != rememberedGroup) {
            const QList<StandardTreeItem*> found = group == 0
                ? QList<StandardTreeItem*>()
                : m_source.findItems(m_source.rootItem(), -group, IdRole);
            // A group missing from the tree is remembered too: otherwise
            // the next geozone of the last group found would follow the
            // missing group's geozones under the default parent.
            parent = found.isEmpty() ? defaultParent : found.first();
            rememberedGroup = group;
        }
        // Nothing is cleared here: geozones are appended to the tree that loadGroups built.
        parent->appendChild(newItem(row.name, row.id, "geo"));
    }
    m_source.refresh();
}

QList<int> SimpleGeozonesTreeModel::checkedIds(bool onlyGeozones) const
{
    QList<int> ids;
    QModelIndex omitUnder;
    // Only fully checked items count (state 2); with `onlyGeozones`, just the positive ids are
    // kept.
    for (const QModelIndex& index : m_source.indexesByData(2, Qt::CheckStateRole)) {
        const int id = index.data(IdRole).toInt();
        if (onlyGeozones) {
            if (id > 0)
                ids.append(id);
            continue;
        }
        // A checked group stands for the items directly under it.
        if (omitUnder.isValid() && index.parent() == omitUnder)
            continue;
        // Any index outside the remembered group ends the skipping, so this relies on a group's
        // children following it in the list. With group -3 checked over checked geozones 7 and 8,
        // and geozone 9 checked under the top item, the result is -3, 9.
        omitUnder = QModelIndex();
        ids.append(id);
        if (id <= 0)
            omitUnder = index;
    }
    return ids;
}

void SimpleGeozonesTreeModel::setCheckedIds(QList<int> ids)
{
    if (!m_checkable)
        return;
    // Only the rows at the top of the source tree are reset to unchecked here; deeper items keep
    // their state unless they are matched below.
    for (int row = 0; row < m_source.rowCount(); ++row)
        m_source.setData(m_source.index(row, 0), 0, Qt::CheckStateRole);
    // Each matched id is removed, so it checks one item, and the pass stops once no ids are left.
    // Items the proxy hides are skipped, and their ids stay for later items.
    const auto checkKind = [&](const QString& kind, bool groupsOnly) {
        for (const QModelIndex& index : m_source.indexesByData(kind, KindRole)) {
            if (ids.isEmpty())
                return;
            if (!mapFromSource(index).isValid())
                continue;
            const int id = index.data(IdRole).toInt();
            for (int i = 0; i < ids.size(); ++i) {
                if (groupsOnly && ids.at(i) > 0)
                    continue;
                if (ids.at(i) == id) {
                    m_source.setData(index, 2, Qt::CheckStateRole);
                    ids.removeAt(i);
                    break;
                }
            }
        }
    };
    // Geozones are matched first, against every id; groups and the top item then take only ids of
    // 0 or below. For ids 5, -2, 0, geozone 5 is checked, then the group stored as -2, then the
    // top item.
    checkKind(QStringLiteral("geo"), false);
    checkKind(QStringLiteral("group"), true);
}
