/*
 * Shows information rows in a standard model with a key column, a value column and a delete
 * column. The delete cell is drawn as a button by its delegate when its user role is true. In edit
 * mode, a trailing add row (no id, no text) lets the operator pick a new field through the key
 * delegate. Picking enables the value, opens its editor, and appends a fresh add row while the
 * catalogue still has unused fields. Every change rebuilds a name-to-value map published through
 * infoMapChanged.
 */
#include "infotableview.h"
#include "applogging.h"

#include "deviceresources.h"
#include "modalbox.h"

#include <QDebug>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QTimer>

namespace {
const QColor KeyColor(QStringLiteral("#0C457D"));
const QString DeleteTip = QStringLiteral("Удалить запись");
// Applied again whenever edit mode recreates the delete column.
constexpr int DeleteColumnWidth = 26;
} // namespace

InfoTableView::InfoTableView(QWidget* parent)
    : QTableView(parent)
{
    initDeviceResources();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setModel(&m_model);
    // The constructor starts with three columns, and setReadOnly(true) below trims them to two.
    m_model.setColumnCount(3);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    setColumnWidth(KeyColumn, 140);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    m_buttonDelegate.pixmap.load(QStringLiteral(":/img/window-close-12.png"));
    setItemDelegateForColumn(DeleteColumn, &m_buttonDelegate);
    setColumnWidth(DeleteColumn, DeleteColumnWidth);
    setItemDelegateForColumn(KeyColumn, &m_keyDelegate);
    // Starts read-only: two columns, no add row, and the itemChanged listener connected.
    setReadOnly(true);
}

InfoTableView::~InfoTableView()
{
    qCDebug(lcDevices) << Q_FUNC_INFO;
}

int InfoTableView::keyId(int row) const
{
    const QStandardItem* key = m_model.item(row, KeyColumn);
    // A row without a key item reads as id 0.
    return key ? key->data(Qt::UserRole).toInt() : 0;
}

QString InfoTableView::keyText(int row) const
{
    const QStandardItem* key = m_model.item(row, KeyColumn);
    return key ? key->text() : QString();
}

QString InfoTableView::valueText(int row) const
{
    const QStandardItem* value = m_model.item(row, ValueColumn);
    // The value is trimmed, so a value of only blanks reads as empty.
    return value ? value->text().trimmed() : QString();
}

// Only a row without a field id is the add row. A real row whose field is
// missing from the catalogue also shows an empty key, but it must survive a
// switch to read-only, or the next save would delete it on the server.
bool InfoTableView::isAddRow(int row) const
{
    return keyId(row) == 0 && keyText(row).isEmpty();
}

QStandardItem* InfoTableView::newDeleteItem(bool withButton) const
{
    auto* cell = new QStandardItem;
    // Delete cells cannot be selected or edited; clicks on them are handled in mousePressEvent.
    cell->setFlags(Qt::NoItemFlags);
    if (withButton) {
        cell->setToolTip(DeleteTip);
        // A true user role asks the button delegate to draw the button; the add row's cell is left
        // without it.
        cell->setData(true, Qt::UserRole);
    }
    return cell;
}

void InfoTableView::listen(bool on)
{
    // UniqueConnection keeps repeated listen(true) calls from doubling the slot.
    if (on)
        connect(&m_model, &QStandardItemModel::itemChanged, this, &InfoTableView::onItemChanged,
            Qt::UniqueConnection);
    else
        disconnect(&m_model, &QStandardItemModel::itemChanged, this, &InfoTableView::onItemChanged);
}

void InfoTableView::addRow(int idField, const QString& value)
{
    // Id 0 would be indistinguishable from the add row, so such rows are dropped.
    if (idField == 0)
        return;
    QString name;
    for (const auto& field : m_fields) {
        if (field.first == idField) {
            name = field.second;
            break;
        }
    }
    auto* key = new QStandardItem(name);
    key->setForeground(KeyColor);
    key->setData(idField, Qt::UserRole);
    auto* cell = new QStandardItem(value);
    QList<QStandardItem*> row { key, cell };
    // Read-only rows have two cells, matching the two columns.
    if (m_readOnly) {
        key->setEditable(false);
        cell->setEditable(false);
    } else {
        row << newDeleteItem(true);
    }
    m_model.appendRow(row);
}

void InfoTableView::appendAddRow()
{
    auto* key = new QStandardItem;
    key->setForeground(KeyColor);
    key->setEditable(true);
    auto* cell = new QStandardItem;
    // The value stays locked until a field is picked in the key cell.
    cell->setEditable(false);
    m_model.appendRow({ key, cell, newDeleteItem(false) });
}

void InfoTableView::addEmptyRow()
{
    if (m_readOnly)
        return;
    // Each row uses a distinct field, so an add row appears only while fields remain. For example,
    // 3 fields and 2 rows give a third, add row; 3 rows give none.
    if (m_model.rowCount() < m_fields.size())
        appendAddRow();
}

void InfoTableView::setInfoFields(const InfoFieldList& fields)
{
    m_fields = fields;
    m_keyDelegate.setInfoFields(fields);
}

void InfoTableView::setSearchMode(bool searchMode)
{
    m_searchMode = searchMode;
    m_keyDelegate.setSearchMode(searchMode);
}

void InfoTableView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Listening stops while items are rewritten, so onItemChanged does not react to this method's
    // own changes.
    listen(false);
    if (readOnly) {
        // Dropping the third column deletes the delete cells. Going back to edit mode recreates
        // them, which is why the delegate and the width are set again.
        m_model.setColumnCount(2);
    } else {
        m_model.setColumnCount(3);
        setItemDelegateForColumn(DeleteColumn, &m_buttonDelegate);
        setColumnWidth(DeleteColumn, DeleteColumnWidth);
    }
    int addRow = -1;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        // Only the first add row is remembered for removal.
        if (addRow < 0 && isAddRow(row))
            addRow = row;
        QStandardItem* key = m_model.item(row, KeyColumn);
        QStandardItem* value = m_model.item(row, ValueColumn);
        // Fills in missing cells so that the flags below can be set on every row.
        if (!key) {
            key = new QStandardItem;
            m_model.setItem(row, KeyColumn, key);
        }
        if (!value) {
            value = new QStandardItem;
            m_model.setItem(row, ValueColumn, value);
        }
        // Judged by text: a row whose field is missing from the catalogue keeps its value locked
        // and its delete cell without a button.
        const bool hasKey = !key->text().isEmpty();
        if (readOnly) {
            key->setEditable(false);
            value->setEditable(false);
        } else {
            key->setEditable(true);
            value->setEditable(hasKey);
            m_model.setItem(row, DeleteColumn, newDeleteItem(hasKey));
        }
    }
    // Read-only mode drops the add row. Edit mode adds one if none exists, still subject to the
    // field count.
    if (readOnly) {
        if (addRow >= 0)
            m_model.removeRow(addRow);
    } else if (addRow < 0) {
        addEmptyRow();
    }
    setSelectionBehavior(readOnly ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    listen(true);
}

void InfoTableView::setInfoMap(const QVariantMap& map)
{
    m_infoMap = map;
    emit infoMapChanged();
}

void InfoTableView::removeAllRows()
{
    m_model.removeRows(0, m_model.rowCount());
}

void InfoTableView::onItemChanged(QStandardItem* item)
{
    // Only key edits in edit mode change the row structure; every other change just rebuilds the
    // map.
    if (!m_readOnly && item && item->column() == KeyColumn) {
        const int row = item->row();
        QStandardItem* value = m_model.item(row, ValueColumn);
        // A field was picked in this row.
        if (!item->text().isEmpty()) {
            if (value)
                value->setFlags(item->flags() | Qt::ItemIsEditable);
            // Blocks mousePressEvent from starting another edit until the delayed value edit has
            // run.
            m_editPending = true;
            // A persistent index keeps pointing at the right row if rows are added or removed
            // before the timer fires.
            const QPersistentModelIndex valueIndex = m_model.index(row, ValueColumn);
            // The delay lets the key editor finish closing before the value editor opens.
            QTimer::singleShot(50, this, [this, valueIndex] {
                if (valueIndex.isValid()) {
                    setCurrentIndex(valueIndex);
                    edit(valueIndex);
                }
                m_editPending = false;
            });
            if (QStandardItem* del = m_model.item(row, DeleteColumn))
                del->setData(true, Qt::UserRole);
            // The picked row was the add row, so a new one is appended while fields remain. For
            // example, with 5 fields and 3 rows, a 4th row is added.
            if (row == m_model.rowCount() - 1 && m_model.rowCount() < m_fields.size())
                appendAddRow();
        } else {
            if (value)
                value->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The last row is the add row itself and is kept even with an empty key.
            if (row != m_model.rowCount() - 1) {
                // The delegate is still inside its commit: drop the row once
                // control has returned to the event loop.
                const QPersistentModelIndex keyIndex = m_model.index(row, KeyColumn);
                QTimer::singleShot(0, this, [this, keyIndex] {
                    // Checked again because the key may have been filled in before the timer ran.
                    if (keyIndex.isValid() && keyText(keyIndex.row()).isEmpty())
                        m_model.removeRow(keyIndex.row());
                    rebuildInfoMap();
                });
            }
        }
    }
    // Runs for value edits and for changes in read-only mode as well.
    rebuildInfoMap();
}

void InfoTableView::rebuildInfoMap()
{
    QVariantMap map;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QString key = keyText(row);
        const QStandardItem* value = m_model.item(row, ValueColumn);
        // Rows without a name or value are left out; rows with the same name keep the later value.
        if (!key.isEmpty() && value && !value->text().isEmpty())
            map.insert(key, value->text());
    }
    setInfoMap(map);
}

void InfoTableView::mousePressEvent(QMouseEvent* event)
{
    // Only left clicks in edit mode are intercepted; everything else goes straight to the base
    // class.
    if (event->button() == Qt::LeftButton && !m_readOnly) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            if (index.column() == DeleteColumn) {
                const int row = index.row();
                // Clicks on the delete cell of a row with an empty key, such as the add row,
                // remove nothing.
                if (!keyText(row).trimmed().isEmpty()) {
                    // Search mode removes the condition without asking.
                    const bool remove = m_searchMode
                        || ModalBox::question(this, QStringLiteral("Удаление"),
                               QStringLiteral("Удалить запись?"),
                               QMessageBox::Yes | QMessageBox::No)
                            == QMessageBox::Yes;
                    if (remove) {
                        m_model.removeRow(row);
                        rebuildInfoMap();
                    }
                }
                // After any delete click, the last row must be an add row. Unlike addEmptyRow,
                // this check does not compare the count against the catalogue size.
                const int count = m_model.rowCount();
                if (count == 0 || !isAddRow(count - 1))
                    appendAddRow();
            } else {
                QStandardItem* item = m_model.itemFromIndex(index);
                // Editable cells open their editor on a single press, but not while a delayed
                // value edit is pending.
                if (item && item->isEditable() && !m_editPending)
                    edit(index);
            }
        }
    }
    // The base handler still runs, so selection and focus follow the click.
    QTableView::mousePressEvent(event);
}
