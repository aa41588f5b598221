/*
 * Keeps the icon list, one loaded pixmap per icon id, the group filter and the chosen ids, and
 * rebuilds every cell from them in reflow(). Setters store their value and call
 * resizeEvent(nullptr), which reflows without passing a missing event to the base class. The
 * pixmaps are owned here and lent to the delegate, which paints them by the id each cell carries
 * in its user role.
 */
#include "iconviewertablewidget.h"

#include "deviceresources.h"

#include <QHeaderView>
#include <QPixmap>
#include <QResizeEvent>

#include <cmath>

IconViewerTableWidget::IconViewerTableWidget(QWidget* parent, bool multiSelect)
    : QTableWidget(parent)
    , m_multiSelect(multiSelect)
{
    // The delegate is a member, so the table and the delegate live and die together.
    setItemDelegate(&m_delegate);
}

IconViewerTableWidget::~IconViewerTableWidget()
{
    dropPixmaps();
}

void IconViewerTableWidget::dropPixmaps()
{
    // Deletes the owned images and then hands the delegate the emptied map, so the delegate never
    // keeps pointers to freed pixmaps.
    qDeleteAll(m_pixmaps);
    m_pixmaps.clear();
    m_delegate.setPixmaps(m_pixmaps);
}

void IconViewerTableWidget::setIcons(const PBDevIcons& icons)
{
    // UniqueConnection lets setIcons() run again without doubling the signal. Multi mode picks
    // through the selection instead of single clicks.
    if (!m_multiSelect)
        connect(this, &QTableWidget::cellClicked, this, &IconViewerTableWidget::onCellClicked,
            Qt::UniqueConnection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setSelectionMode(
        m_multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Both headers use fixed sections of m_cellSize, so every cell is a square of that size.
    for (QHeaderView* header : { horizontalHeader(), verticalHeader() }) {
        header->setDefaultSectionSize(m_cellSize);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    m_icons = icons;
    // Old images go before new ones are loaded, because ids may repeat between calls.
    dropPixmaps();
    for (const PBDevIcon& icon : m_icons.icons()) {
        auto* image = new QPixmap;
        // An icon whose file fails to load gets no map entry: its cell is still created with tool
        // tip and id, but paints blank.
        if (image->load(deviceIconFile(icon.id())))
            m_pixmaps.insert(icon.id(), image);
        else
            delete image;
    }
    m_delegate.setPixmaps(m_pixmaps);
}

void IconViewerTableWidget::resizeEvent(QResizeEvent* event)
{
    if (event) {
        QTableWidget::resizeEvent(event);
        // The re-flow rebuilds the cells: the icons picked in them since the
        // last re-flow are taken over first.
        if (m_multiSelect)
            syncSelection();
    }
    // Runs on real resizes and on the nullptr calls from the setters.
    reflow();
}

void IconViewerTableWidget::reflow()
{
    // Never fewer than one column, so a table not laid out yet still holds
    // its icons.
    const int columns = qMax(1, int(std::floor(double(width()) / m_cellSize)));
    // clear() deletes every item, so selection and the current cell are restored below from the
    // stored state. For example, a width of 530 gives floor(530 / 40) = 13 columns.
    clear();
    // Starts with one row and adds rows as icons overflow; an empty list leaves a single empty
    // row.
    setRowCount(1);
    setColumnCount(columns);
    int row = 0;
    int column = 0;
    for (const PBDevIcon& icon : m_icons.icons()) {
        const QString group = QString::fromStdString(icon.groupname());
        // An empty filter shows the icons of every group.
        if (!m_groupFilter.isEmpty() && group != m_groupFilter)
            continue;
        const QString name = QString::fromStdString(icon.name());
        auto* item = new QTableWidgetItem(name);
        item->setToolTip(name);
        item->setData(Qt::UserRole, icon.id());
        // With 13 columns, the 14th icon opens row 1 at column 0.
        if (column >= columns) {
            setRowCount(rowCount() + 1);
            ++row;
            column = 0;
        }
        setItem(row, column, item);
        // Selection is restored from m_selectedIds, which syncSelection() keeps up to date.
        if (m_selectedIds.contains(icon.id()))
            item->setSelected(true);
        if (!m_multiSelect && icon.id() == m_currentId)
            setCurrentItem(item);
        ++column;
    }
}

int IconViewerTableWidget::idAt(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    // Returns 0 when there is no cell at that position.
    return cell ? cell->data(Qt::UserRole).toInt() : 0;
}

void IconViewerTableWidget::setGroupFilter(const QString& group)
{
    // Picks in the current grid are saved before the new filter rebuilds it and hides them.
    syncSelection();
    m_groupFilter = group;
    resizeEvent(nullptr);
}

void IconViewerTableWidget::setSelectedIds(const QList<int>& ids)
{
    // The ids replace any earlier selection outright, without syncing the grid first.
    m_selectedIds = ids;
    resizeEvent(nullptr);
}

void IconViewerTableWidget::setCurrentId(int id)
{
    m_currentId = id;
    resizeEvent(nullptr);
}

void IconViewerTableWidget::syncSelection()
{
    // Only cells currently shown are visited. Ids hidden by the filter keep their state, which is
    // how a selection survives group changes.
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            const QTableWidgetItem* cell = item(row, column);
            if (!cell)
                continue;
            const int id = cell->data(Qt::UserRole).toInt();
            if (cell->isSelected()) {
                if (!m_selectedIds.contains(id))
                    m_selectedIds << id;
            } else {
                m_selectedIds.removeAll(id);
            }
        }
    }
}

void IconViewerTableWidget::onCellClicked(int row, int column)
{
    const QTableWidgetItem* cell = item(row, column);
    if (!cell)
        return;
    // Single mode sends a one-element list.
    emit iconsSelected({ cell->data(Qt::UserRole).toInt() });
}
