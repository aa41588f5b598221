/*
 * Paints only the image and never calls the base paint. It reads the icon id from the cell's user
 * role, looks the pixmap up in the shared map, and draws it centred. Cells without an id or a
 * loaded image stay blank.
 */
#include "icondelegate.h"

#include <QPainter>
#include <QPixmap>

IconDelegate::IconDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void IconDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant id = index.data(Qt::UserRole);
    if (!id.isValid())
        return;
    const QPixmap* image = m_pixmaps.value(id.toInt());
    if (!image)
        return;
    const QRect& r = option.rect;
    // For example, in a 40-pixel cell a 32-pixel image starts 4 pixels in on each axis.
    painter->drawPixmap(r.left() + (r.width() - image->width()) / 2,
        r.top() + (r.height() - image->height()) / 2, *image);
}
