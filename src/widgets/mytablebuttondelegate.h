#ifndef TRASVIO_MYTABLEBUTTONDELEGATE_H
#define TRASVIO_MYTABLEBUTTONDELEGATE_H

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints a small picture (an edit pencil, a delete cross) centred in the cells
// of one table column, in the rows whose Qt::UserRole data is true. The view
// handles the clicks itself; the delegate only draws, and draws nothing else
// in its column (no background, no selection, no text).
class MyTableButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MyTableButtonDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;

    // Loaded by the owning view before the table is shown.
    QPixmap pixmap;
};

#endif
