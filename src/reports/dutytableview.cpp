/*
 * Shows the shifts in a three-column item model. Column 0 holds the text and carries start and
 * duration in custom roles, the next two columns are edit and remove buttons drawn by two
 * delegates, and a final add row is marked by a start of -1. dutyItems holds the data, and
 * setDutyList rebuilds the whole model from it. Edits, removals and drags change both the model
 * and dutyItems, so a shift's row equals its list index. Clicks, double clicks, Return and Delete
 * lead to editDuty or removeDuty, and the dialog's accept handler writes the result back.
 */
#include "reports/dutytableview.h"
#include "modalbox.h"
#include "applogging.h"

#include "reports/dutyeditorwidget.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The button columns reuse Qt::UserRole as a separate flag that marks real shift rows, because
// those roles are read per item.
constexpr int kStartRole = Qt::UserRole;
constexpr int kDurationRole = Qt::UserRole + 1;
// Starts are never negative, so -1 cannot be taken for a real shift.
constexpr int kAddRowMark = -1;

} // namespace

DutyTableView::DutyTableView(QWidget* parent)
    : QTableView(parent)
{
    m_editDelegate.pixmap.load(QStringLiteral(":/img/edit-12.png"));
    m_removeDelegate.pixmap.load(QStringLiteral(":/img/x-mark-10.png"));
    setModel(&m_model);
    setItemDelegateForColumn(1, &m_editDelegate);
    setItemDelegateForColumn(2, &m_removeDelegate);

    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    horizontalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(23);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
}

void DutyTableView::setDutyList(const QList<DutyItem>& list)
{
    // The guard lets callers pass dutyItems itself, as onDutyAccepted and dropEvent do, without
    // copying it onto itself.
    if (&list != &dutyItems)
        dutyItems = list;
    m_model.clear();
    m_model.setColumnCount(3);
    for (const DutyItem& duty : qAsConst(dutyItems))
        appendRow(duty);
    // The add row is built last, after every shift.
    appendAddRow();
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    setColumnWidth(2, 23);
}

void DutyTableView::appendRow(const DutyItem& duty)
{
    auto* text = new QStandardItem(dutyRowText(duty.start, duty.duration));
    text->setFlags(text->flags() & ~Qt::ItemIsEditable);
    text->setData(duty.start, kStartRole);
    text->setData(duty.duration, kDurationRole);
    auto* edit = new QStandardItem;
    edit->setFlags(Qt::NoItemFlags);
    edit->setToolTip(tr("Редактировать смену"));
    // This flag is true on shift rows and false on the add row; isDutyRow and the edit-column
    // click test read it.
    edit->setData(true, Qt::UserRole);
    auto* remove = new QStandardItem;
    remove->setFlags(Qt::NoItemFlags);
    remove->setToolTip(tr("Удалить смену"));
    remove->setData(true, Qt::UserRole);
    m_model.appendRow({ text, edit, remove });
}

void DutyTableView::appendAddRow()
{
    auto* text = new QStandardItem(tr(" Добавить.."));
    text->setFlags(text->flags() & ~Qt::ItemIsEditable);
    text->setData(kAddRowMark, kStartRole);
    text->setForeground(QColor(0xE8, 0x70, 0x2A));
    auto* edit = new QStandardItem;
    edit->setFlags(Qt::NoItemFlags);
    edit->setData(false, Qt::UserRole);
    auto* remove = new QStandardItem;
    remove->setFlags(Qt::NoItemFlags);
    remove->setData(false, Qt::UserRole);
    m_model.appendRow({ text, edit, remove });
}

bool DutyTableView::isDutyRow(int row) const
{
    const QStandardItem* remove = m_model.item(row, 2);
    // A row out of range has no item, so it reads as not being a shift row.
    return remove && remove->data(Qt::UserRole).toBool();
}

void DutyTableView::removeDuty(const int& row)
{
    if (!isDutyRow(row))
        return;
    if (ModalBox::question(
            this, tr("Удаление"), tr("Удалить смену?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_model.removeRow(row);
    // For shift rows the model row equals the list index, so the same index is removed from
    // dutyItems.
    if (row >= 0 && row < dutyItems.size())
        dutyItems.removeAt(row);
}

void DutyTableView::editDuty(QStandardItem* item)
{
    if (!item)
        return;
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(tr("Редактор смены"));
    dialog->setModal(true);
    // The dialog is parented to the view and deletes itself once it finishes, whichever button
    // closed it.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(4);

    auto* editor = new DutyEditorWidget(dialog);
    const int row = item->row();
    // The add row proposes a shift that starts where the one above ends: above 08:00 for 12 hours
    // gives 72000 % 86400, so 20:00 for 12 hours. The modulo turns an end of exactly 86400 into 0.
    if (item->data(kStartRole).toInt() == kAddRowMark) {
        if (row > 0 && isDutyRow(row - 1)) {
            const QStandardItem* above = m_model.item(row - 1, 0);
            const int start = above->data(kStartRole).toInt();
            const int length = above->data(kDurationRole).toInt();
            editor->setDuty(dutyEnd(start, length) % 86400, length);
        } else {
            // With no shift above, the proposal is 08:00 for 12 hours.
            editor->setDuty(28800, 43200);
        }
    } else {
        editor->setDuty(item->data(kStartRole).toInt(), item->data(kDurationRole).toInt());
    }
    // The row may be rebuilt while the dialog is open; a vanished row is
    // then left alone instead of being written through a dead item.
    const QPersistentModelIndex index(item->index());
    // The editor is still alive here: deleteLater defers deleting the dialog and its children
    // until after the accepted signal.
    connect(dialog, &QDialog::accepted, this, [this, index, editor] {
        if (index.isValid())
            onDutyAccepted(m_model.itemFromIndex(index), editor);
    });

    layout->addWidget(editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setFixedWidth(240);
    // show returns at once, and the result arrives only through the accepted connection.
    dialog->show();
}

void DutyTableView::onDutyAccepted(QStandardItem* item, DutyEditorWidget* editor)
{
    const int start = editor->tmStart;
    const int length = editor->duration;
    if (item->data(kStartRole).toInt() == kAddRowMark) {
        // A zero-length result from the add row adds nothing; otherwise the shift is appended and
        // the model rebuilt, so the add row stays last.
        if (length != 0) {
            DutyItem duty;
            duty.start = start;
            duty.duration = length;
            dutyItems.append(duty);
            setDutyList(dutyItems);
        }
        return;
    }
    const int row = item->row();
    // Accepting an existing shift with zero length deletes it without asking.
    if (length == 0) {
        m_model.removeRow(row);
        if (row >= 0 && row < dutyItems.size())
            dutyItems.removeAt(row);
        return;
    }
    // The row is updated in place and keeps its position; the DutyItem's id and text are left as
    // they were.
    item->setData(start, kStartRole);
    item->setData(length, kDurationRole);
    item->setText(dutyRowText(start, length));
    if (row >= 0 && row < dutyItems.size()) {
        dutyItems[row].start = start;
        dutyItems[row].duration = length;
    }
}

void DutyTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // Column 0 opens the editor on a single press only for the add row; other shift text needs
        // a double click or Return.
        if (index.column() == 0
            && m_model.item(index.row(), 0)->data(kStartRole).toInt() == kAddRowMark)
            editDuty(m_model.item(index.row(), 0));
        else if (index.column() == 1 && index.data(Qt::UserRole).toBool())
            editDuty(m_model.item(index.row(), 0));
        else if (index.column() == 2)
            removeDuty(index.row());
    }
    // The base handler still runs, so selection and starting a drag behave as usual.
    QTableView::mousePressEvent(event);
}

void DutyTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // Any column-0 cell opens the editor, the add row included; the base handler is not called
    // here.
    if (index.isValid() && index.column() == 0)
        editDuty(m_model.item(index.row(), 0));
}

void DutyTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Return && current.isValid() && current.column() == 0)
        editDuty(m_model.item(current.row(), 0));
    else if (event->key() == Qt::Key_Delete && current.isValid())
        removeDuty(current.row());
    QTableView::keyPressEvent(event);
}

void DutyTableView::dropEvent(QDropEvent* event)
{
    const QModelIndex target = indexAt(event->pos());
    // The source row is read from the current index rather than from the drag data.
    const int from = currentIndex().isValid() ? currentIndex().row() : -1;
    qCDebug(lcReports) << Q_FUNC_INFO << from << target.row();
    // The base drop handling is skipped. IgnoreAction tells the drag source that nothing moved, so
    // it removes no row; the list is reordered and the model rebuilt below.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (from < 0 || !isDutyRow(from) || from >= dutyItems.size())
        return;
    const DutyItem moved = dutyItems.takeAt(from);
    // A drop on the add row or on empty space moves the shift to the end. Otherwise it takes the
    // target's index: row 3 dropped on row 1 becomes index 1, and the old rows 1 and 2 move down.
    if (!target.isValid() || !isDutyRow(target.row()))
        dutyItems.append(moved);
    else
        dutyItems.insert(qMin(target.row(), dutyItems.size()), moved);
    setDutyList(dutyItems);
}
