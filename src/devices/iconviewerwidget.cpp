/*
 * Builds the picker layout by hand and loads every icon row from the database into a protobuf
 * list. It hands that list to the grid and fills the group list with the distinct non-empty group
 * names. Choosing a group sets the grid's filter through currentTextChanged. In single mode a
 * click is forwarded at once as selected; in multi mode ids go out only through the apply button,
 * which also closes the hosting window.
 */
#include "iconviewerwidget.h"

#include "deviceresources.h"
#include "iconviewertablewidget.h"
#include "sqlquery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>

IconViewerWidget::IconViewerWidget(QSqlDatabase* db, QWidget* parent, bool multiSelect)
    : QWidget(parent)
    , m_db(db)
    , m_multiSelect(multiSelect)
{
    initDeviceResources();
    resize(535, 300);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setMaximumWidth(120);
    grid->addWidget(m_list, 0, 0);
    auto* layoutTable = new QHBoxLayout;
    layoutTable->setObjectName(QStringLiteral("layoutTable"));
    layoutTable->setSpacing(0);
    grid->addLayout(layoutTable, 0, 1);
    m_boxButtons = new QWidget(this);
    m_boxButtons->setObjectName(QStringLiteral("boxButtons"));
    auto* buttons = new QHBoxLayout(m_boxButtons);
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addItem(new QSpacerItem(80, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnClear = new QPushButton(QIcon(QStringLiteral(":/src_res/x-mark-4-16.png")),
        QStringLiteral(" Очистить"), m_boxButtons);
    m_btnClear->setObjectName(QStringLiteral("btnClear"));
    buttons->addWidget(m_btnClear);
    m_btnOk = new QPushButton(QStringLiteral("Применить"), m_boxButtons);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setMinimumHeight(24);
    buttons->addWidget(m_btnOk);
    grid->addWidget(m_boxButtons, 1, 1);

    m_table = new IconViewerTableWidget(this, multiSelect);
    layoutTable->addWidget(m_table);
    // The button row exists in both modes but is visible only in multi mode.
    m_boxButtons->setVisible(multiSelect);
    // Signal-to-signal forwarding: a click in the single-mode grid reaches the caller directly.
    connect(m_table, &IconViewerTableWidget::iconsSelected, this, &IconViewerWidget::selected);
    // The list has no entry for all groups. Until a row is picked, the filter stays empty and
    // every icon is shown.
    connect(m_list, &QListWidget::currentTextChanged, m_table,
        &IconViewerTableWidget::setGroupFilter);
    connect(m_btnOk, &QPushButton::clicked, this, &IconViewerWidget::apply);
    connect(m_btnClear, &QPushButton::clicked, this, &IconViewerWidget::clearSelection);
}

void IconViewerWidget::loadIcons()
{
    // The list is reset, so a failed query below leaves it empty rather than stale.
    m_icons.Clear();
    SqlQuery query(m_db);
    // Ordering by name, then id, fixes the grid order. If exec fails, the grid still receives the
    // empty list.
    if (query.exec(QStringLiteral("select id, name, source, group_name from icons order by name, id"))) {
        while (query.next()) {
            PBDevIcon* icon = m_icons.add_icons();
            icon->set_id(query.value(QStringLiteral("id")).toInt());
            icon->set_name(query.value(QStringLiteral("name")).toString().toStdString());
            icon->set_groupname(query.value(QStringLiteral("group_name")).toString().toStdString());
            icon->set_source(query.value(QStringLiteral("source")).toString().toStdString());
        }
    }
    // The grid receives the icons before the groups are listed. Selecting a group later only needs
    // a reflow.
    m_table->setIcons(m_icons);
    QStringList groups;
    for (const PBDevIcon& icon : m_icons.icons()) {
        const QString group = QString::fromStdString(icon.groupname());
        // Icons without a group name are never listed, so they can be seen only while no group is
        // chosen.
        if (!group.isEmpty() && !groups.contains(group))
            groups << group;
    }
    // Sorted by group name, independent of the query's name order.
    std::sort(groups.begin(), groups.end());
    // addItems appends to whatever the list already holds.
    m_list->addItems(groups);
}

PBDevIcon IconViewerWidget::iconById(int id) const
{
    for (const PBDevIcon& icon : m_icons.icons()) {
        if (icon.id() == id)
            return icon;
    }
    // A default message, whose has_id() is false; callers test that instead of comparing the id.
    return PBDevIcon();
}

void IconViewerWidget::setCurrentIcon(const int& id)
{
    const PBDevIcon icon = iconById(id);
    // Unknown ids are ignored, leaving group and grid untouched.
    if (!icon.has_id())
        return;
    const QString group = QString::fromStdString(icon.groupname());
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->text() == group) {
            // Setting the row emits currentTextChanged, so the grid is filtered to the icon's
            // group before the icon is made current.
            m_list->setCurrentRow(row);
            break;
        }
    }
    // The current id is stored in the grid, so every later reflow, including the one when the
    // dialog gets its size, makes the icon current again.
    m_table->setCurrentId(id);
}

void IconViewerWidget::setSelectedIds(const QList<int>& ids)
{
    m_table->setSelectedIds(ids);
}

void IconViewerWidget::apply()
{
    if (m_multiSelect) {
        // Takes over picks made since the last reflow before reading the stored ids.
        m_table->syncSelection();
        emit selected(m_table->selectedIds());
    }
    // window() is the dialog hosting this widget, and it is closed in both modes.
    window()->close();
}

void IconViewerWidget::clearSelection()
{
    // Single mode has no selection to clear.
    if (!m_multiSelect)
        return;
    // Empties the stored ids and rebuilds the grid without them; the view's own selection is then
    // cleared as well.
    m_table->setSelectedIds({});
    m_table->clearSelection();
}
