#ifndef TRASVIO_INFOTABLEKEYDELEGATE_H
#define TRASVIO_INFOTABLEKEYDELEGATE_H

#include <QList>
#include <QPair>
#include <QStyledItemDelegate>

// (field id, field name) pairs of the information field catalogue, in order.
using InfoFieldList = QList<QPair<int, QString>>;

// Edits the field (key) column of the information table with a combo box of
// the catalogue fields that no other row uses yet; paints the add row's
// placeholder.
class InfoTableKeyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit InfoTableKeyDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    void setInfoFields(const InfoFieldList& fields) { m_fields = fields; }
    void setSearchMode(bool searchMode) { m_searchMode = searchMode; }
    QString placeholder() const;

private:
    InfoFieldList m_fields;
    bool m_searchMode = false;
};

#endif
