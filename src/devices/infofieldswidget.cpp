/*
 * Wraps an InfoTableView and converts between its rows and the protobuf messages. The field
 * catalogue becomes (id, name) pairs, loaded rows are added one at a time, and infoRows() or
 * compareInfoRowsChanges() read the table back. Rows with field id 0 or a blank value are never
 * read back, which excludes the add row and rows still without a value.
 */
#include "infofieldswidget.h"
#include "applogging.h"

#include "infotableview.h"

#include <QDebug>
#include <QSet>
#include <QVBoxLayout>

InfoFieldsWidget::InfoFieldsWidget(QWidget* parent)
    : QWidget(parent)
    , m_table(new InfoTableView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table);
}

InfoFieldsWidget::~InfoFieldsWidget()
{
    qCDebug(lcDevices) << Q_FUNC_INFO;
}

void InfoFieldsWidget::setInfoFields(const PBInfoFields& fields)
{
    InfoFieldList list;
    for (const PBInfoField& field : fields.fields())
        list << qMakePair(field.id(), QString::fromStdString(field.name()));
    m_table->setInfoFields(list);
}

void InfoFieldsWidget::addInfoRow(const PBDeviceInfoRow& row)
{
    m_table->addRow(row.idfield(), QString::fromStdString(row.value()));
}

void InfoFieldsWidget::addEmptyRow()
{
    m_table->addEmptyRow();
}

void InfoFieldsWidget::clear()
{
    m_table->removeAllRows();
}

void InfoFieldsWidget::setReadOnly(bool readOnly)
{
    m_table->setReadOnly(readOnly);
}

void InfoFieldsWidget::setSearchMode(bool searchMode)
{
    m_table->setSearchMode(searchMode);
}

PBDeviceInfoRows InfoFieldsWidget::infoRows() const
{
    PBDeviceInfoRows rows;
    for (int row = 0; row < m_table->infoModel()->rowCount(); ++row) {
        const int id = m_table->keyId(row);
        const QString value = m_table->valueText(row);
        // Skips the add row (id 0) and rows whose value is empty after trimming.
        if (id == 0 || value.isEmpty())
            continue;
        PBDeviceInfoRow* out = rows.add_rows();
        out->set_idfield(id);
        out->set_value(value.toStdString());
    }
    return rows;
}

bool InfoFieldsWidget::compareInfoRowsChanges(
    const PBDeviceInfoRows& old, PBDeviceInfoRows& changes) const
{
    // The change set carries the object id of the old rows.
    changes.set_iddev(old.iddev());
    QSet<int> tableFields;
    for (int row = 0; row < m_table->infoModel()->rowCount(); ++row) {
        const int id = m_table->keyId(row);
        // Recorded before the skip below, so every field present in the table counts as kept in
        // the removal pass.
        tableFields.insert(id);
        const QString value = m_table->valueText(row);
        if (id == 0 || value.isEmpty())
            continue;
        const PBDeviceInfoRow* previous = nullptr;
        // A linear search for the old row with the same field.
        for (const PBDeviceInfoRow& candidate : old.rows()) {
            if (candidate.idfield() == id) {
                previous = &candidate;
                break;
            }
        }
        if (previous) {
            // Both sides are trimmed, so a difference only in surrounding blanks is not a change.
            const QString oldValue = QString::fromStdString(previous->value()).trimmed();
            if (oldValue == value)
                continue;
            qCDebug(lcDevices) << "CHANGED" << value << oldValue;
            PBDeviceInfoRow* out = changes.add_rows();
            // A changed row keeps its server id; an added row below goes without one.
            out->set_id(previous->id());
            out->set_idfield(id);
            out->set_value(value.toStdString());
        } else {
            PBDeviceInfoRow* out = changes.add_rows();
            out->set_idfield(id);
            out->set_value(value.toStdString());
        }
    }
    // Old fields that no row shows any more are sent with only the field id. For example, old
    // {5:"a", 7:"b"} and table {5:"a", 9:"c"} yield an added row for 9 and a bare 7.
    for (const PBDeviceInfoRow& previous : old.rows()) {
        if (!tableFields.contains(previous.idfield()))
            changes.add_rows()->set_idfield(previous.idfield());
    }
    // Counts every row in changes, including any the caller placed there before.
    return changes.rows_size() > 0;
}
