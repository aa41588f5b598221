/*
 * Fills a tree view from the device table of the attached database, with one top-level row per
 * object group and that group's objects under it. Ids and a row kind are stored in custom roles on
 * column 0. loadDevices must follow setDatabase to show anything, and it rebuilds the model from
 * scratch. onPressed toggles check marks on checkable rows. checkedDevices and setCheckedDevices
 * find rows by those stored roles. A group's id is stored negated, so group and object ids can
 * share one integer list.
 */
#include "objects/simpledeviceslist.h"
#include "applogging.h"

#include "sqlquery.h"
#include "app/datadirectory.h"

#include <QDebug>
#include <QFile>
#include <QSqlDatabase>

namespace {

constexpr int kIdRole = 256;
constexpr int kKindRole = 257;
const QString kGroup = QStringLiteral("group");
const QString kDevice = QStringLiteral("dev");

} // namespace

SimpleDevicesListWidget::SimpleDevicesListWidget(QWidget* parent)
    : QTreeView(parent)
{
    setModel(&m_model);
    connect(this, &QTreeView::pressed, this, &SimpleDevicesListWidget::onPressed);
}

SimpleDevicesListWidget::~SimpleDevicesListWidget()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
}

void SimpleDevicesListWidget::loadDevices(bool checkable)
{
    m_model.clear();
    // The header stays even when there is nothing to list.
    m_model.setHeaderData(0, Qt::Horizontal, tr("Все объекты"));
    // With no database the model is still refreshed, so the view shows an empty tree that keeps
    // its header.
    if (!m_database) {
        m_model.refresh();
        return;
    }
    SqlQuery query(m_database);
    // Rows come sorted by group name and then group id, so each group's objects arrive together;
    // the loop relies on this to open a new group row only when the id changes.
    const bool ok = query.exec(QStringLiteral(
        "select id_dev, (select name from dev_groups where id_dev_group = d.id_dev_group) as "
        "gr_name, d.id_dev_group, name, id_icon from device as d order by gr_name, "
        "id_dev_group, name"));

    QFont groupFont = font();
    groupFont.setWeight(75);
    const QString iconDir = dataDirectoryPath() + QStringLiteral("/images/devices/");
    StandardTreeItem* group = nullptr;
    int groupId = 0;
    // A failed query leaves ok false, and the tree is left with only its header.
    while (ok && query.next()) {
        const int rowGroup = query.value(2).toInt();
        // Groups are told apart by id: two groups of one name stay two.
        if (!group || rowGroup != groupId) {
            groupId = rowGroup;
            const QString name = query.value(1).toString();
            // An empty name, including the null that an object without a group gets, shows as the
            // no-group label.
            group = new StandardTreeItem({ name.isEmpty() ? tr("Без группы") : name });
            // Negating keeps group ids apart from object ids: group 7 is stored as -7, while a
            // null group reads as 0 and is stored as 0.
            group->setData(0, -groupId, kIdRole);
            group->setData(0, kGroup, kKindRole);
            group->setData(0, groupFont, Qt::FontRole);
            group->setData(0, QColor(0x0C, 0x45, 0x7D), Qt::ForegroundRole);
            if (checkable) {
                group->setFlags(group->flags | Qt::ItemIsUserCheckable);
                group->setData(0, int(Qt::Unchecked), Qt::CheckStateRole);
            }
            m_model.rootItem()->appendChild(group);
        }
        const int id = query.value(0).toInt();
        auto* device = new StandardTreeItem(
            { QStringLiteral("[%1] %2").arg(id).arg(query.value(3).toString()) });
        device->setData(0, id, kIdRole);
        device->setData(0, kDevice, kKindRole);
        if (checkable) {
            device->setFlags(device->flags | Qt::ItemIsUserCheckable);
            device->setData(0, int(Qt::Unchecked), Qt::CheckStateRole);
        }
        // The path is built from the icon id, so id 12 gives .../images/devices/12.png; a null id
        // would read as 0, which is why the null test comes first. A missing file leaves the row
        // without an icon.
        const QString iconFile
            = iconDir + QString::number(query.value(4).toInt()) + QStringLiteral(".png");
        if (!query.value(4).isNull() && QFile::exists(iconFile))
            device->setIcon(QIcon(iconFile));
        group->appendChild(device);
    }
    m_model.refresh();
}

void SimpleDevicesListWidget::onPressed(const QModelIndex& index)
{
    // Only checkable rows react, so after loadDevices(false) pressing does nothing.
    if (!index.isValid() || !(m_model.flags(index) & Qt::ItemIsUserCheckable))
        return;
    // Checked turns to Unchecked, and any other state, a partial one included, turns to Checked.
    const int state = index.data(Qt::CheckStateRole).toInt();
    m_model.setData(
        index, state == Qt::Checked ? int(Qt::Unchecked) : int(Qt::Checked), Qt::CheckStateRole);
}

QList<int> SimpleDevicesListWidget::checkedDevices(bool devicesOnly) const
{
    QList<int> ids;
    const QModelIndexList checked = m_model.indexesByData(int(Qt::Checked), Qt::CheckStateRole);
    QModelIndex lastGroup;
    for (const QModelIndex& index : checked) {
        const int id = index.data(kIdRole).toInt();
        if (devicesOnly) {
            // Groups, whose ids are zero or below, are dropped in this mode.
            if (id > 0)
                ids << id;
            continue;
        }
        // A checked group is reported as its negated id and remembered, so its checked objects
        // that follow are skipped, while a reported object clears the memory. For example, group 7
        // checked together with its objects 3 and 4 yields only -7.
        if (lastGroup.isValid() && index.parent() == lastGroup)
            continue;
        ids << id;
        lastGroup = id <= 0 ? index : QModelIndex();
    }
    return ids;
}

void SimpleDevicesListWidget::setCheckedDevices(QList<int> ids)
{
    // Objects are matched first, and each matched id is removed from the list; what remains
    // afterwards is group ids and ids that match no row, and both loops stop once the list is
    // empty.
    const QModelIndexList devices = m_model.indexesByData(kDevice, kKindRole);
    for (const QModelIndex& index : devices) {
        if (ids.isEmpty())
            return;
        if (ids.removeOne(index.data(kIdRole).toInt()))
            m_model.setCheckState(index, Qt::Checked);
    }
    const QModelIndexList groups = m_model.indexesByData(kGroup, kKindRole);
    for (const QModelIndex& index : groups) {
        if (ids.isEmpty())
            return;
        const int id = index.data(kIdRole).toInt();
        // Only ids of zero or below can name a group; a leftover positive id matches no row and is
        // dropped.
        if (id <= 0 && ids.removeOne(id))
            m_model.setCheckState(index, Qt::Checked);
    }
}
