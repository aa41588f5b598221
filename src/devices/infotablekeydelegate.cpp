/*
 * The key column stores the field id in the user role and its name as text. Id 0 marks the add
 * row, which is drawn as an orange placeholder whose wording depends on search mode. Editing opens
 * a combo box listing the row's own field first, then every catalogue field no row uses. The combo
 * pops up by itself and commits on the first pick, writing id and names into the cell together.
 */
#include "infotablekeydelegate.h"

#include <QComboBox>
#include <QPainter>
#include <QSet>

InfoTableKeyDelegate::InfoTableKeyDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString InfoTableKeyDelegate::placeholder() const
{
    return m_searchMode ? QStringLiteral(" Поиск значения..") : QStringLiteral(" Добавить..");
}

void InfoTableKeyDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows with a field are painted normally; only the add row gets the placeholder.
    if (index.data(Qt::UserRole).toInt() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setPen(QColor(QStringLiteral("#E8702A")));
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, placeholder());
    painter->restore();
}

QWidget* InfoTableKeyDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    // Picking a field is the whole edit: commit it at once instead of
    // waiting for the editor to lose the focus.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, combo] {
        // The lambda captures a const this, but the signals can only be emitted on a non-const
        // object.
        auto* self = const_cast<InfoTableKeyDelegate*>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    return combo;
}

void InfoTableKeyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    // Rebuilt on every edit, since the set of used fields changes as rows are added or removed.
    combo->clear();
    QSet<int> used;
    const QAbstractItemModel* model = index.model();
    // Scans the same column of every row, including the edited one.
    for (int row = 0; row < model->rowCount(); ++row) {
        const int id = model->index(row, index.column()).data(Qt::UserRole).toInt();
        if (id != 0)
            used.insert(id);
    }
    const int own = index.data(Qt::UserRole).toInt();
    // The row's own field is already in the used set, so it is added here separately to stay
    // selectable.
    if (own != 0) {
        QString name;
        for (const auto& field : m_fields) {
            if (field.first == own) {
                name = field.second;
                break;
            }
        }
        combo->addItem(name, own);
    }
    for (const auto& field : m_fields) {
        if (!used.contains(field.first))
            combo->addItem(field.second, field.first);
    }
    // Nothing is preselected. Leaving without a pick writes an invalid id and empty text, which
    // the view treats as a cleared key.
    combo->setCurrentIndex(-1);
    // Queued so that the popup opens only after the view has placed and shown the editor.
    QMetaObject::invokeMethod(combo, "showPopup", Qt::QueuedConnection);
}

void InfoTableKeyDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    QMap<int, QVariant> roles;
    // The id and both text roles are written in one setItemData call.
    roles.insert(Qt::UserRole, combo->currentData());
    roles.insert(Qt::DisplayRole, combo->currentText());
    roles.insert(Qt::EditRole, combo->currentText());
    model->setItemData(index, roles);
}
