#include "widgets/mytablebuttondelegate.h"

#include <QPainter>

MyTableButtonDelegate::MyTableButtonDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void MyTableButtonDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(Qt::UserRole).toBool() || pixmap.isNull())
        return;
    const QRect& r = option.rect;
    // A picture larger than the cell is centred too: the offsets go negative.
    const qreal x = r.left() + qRound((r.width() - pixmap.width()) * 0.5);
    const qreal y = r.top() + qRound((r.height() - pixmap.height()) * 0.5);
    painter->drawPixmap(QPointF(x, y), pixmap);
}
