#ifndef TRASVIO_MYTABLEBUTTONDELEGATE_H
#define TRASVIO_MYTABLEBUTTONDELEGATE_H

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints `pixmap` centred in the cells of one column, only in the rows whose
// Qt::UserRole data is true; nothing else is drawn there. The owning view
// loads the picture and handles the clicks itself.
class MyTableButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MyTableButtonDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;

    QPixmap pixmap;
};

#endif
