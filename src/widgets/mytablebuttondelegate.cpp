#include "mytablebuttondelegate.h"

#include <QPainter>

MyTableButtonDelegate::MyTableButtonDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void MyTableButtonDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Neither background nor selection: a cell without a button stays blank.
    if (!index.data(Qt::UserRole).toBool() || pixmap.isNull())
        return;
    const QRect& r = option.rect;
    const int width = r.right() - r.left() + 1;
    const int height = r.bottom() - r.top() + 1;
    const QPointF topLeft(r.left() + qRound((width - pixmap.width()) * 0.5),
        r.top() + qRound((height - pixmap.height()) * 0.5));
    painter->drawPixmap(topLeft, pixmap);
}
