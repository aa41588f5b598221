/*
 * Computes a global top-left for a pop-up from the anchor's rectangle and the pop-up's frame size,
 * per alignment flag, then moves the pop-up there.
 */
#include "placewidget.h"

#include "general.h"

#include <QWidget>

void placeWidgetNear(Qt::Alignment flags, QWidget* base, QWidget* anchor, QWidget* widget)
{
    if (!base || !anchor || !widget)
        return;
    const QPoint p = base->mapToGlobal(anchor->pos());
    const QSize a = anchor->size();
    const QSize f = widget->frameGeometry().size();

    // Windows 10 draws invisible resize borders of 7 pixels around windows.
    const int border = isWindows10() ? 7 : 0;

    int x = 0;
    if (flags & Qt::AlignLeft)
        x = p.x() - border;
    else if (flags & Qt::AlignRight)
        x = p.x() + a.width() - f.width() + border;
    // HCenter wins over Left/Right when both are set, and with no horizontal flag x stays 0.
    // Anchor at x 100, width 80, frame 200, no border: Right gives -20, HCenter gives 40.
    if (flags & Qt::AlignHCenter)
        x = p.x() + a.width() / 2 - (f.width() - 2 * border) / 2;

    int y = 0;
    if (flags & Qt::AlignTop)
        y = p.y();
    else if (flags & Qt::AlignBottom)
        y = p.y() + a.height() - f.height() + border;
    if (flags & Qt::AlignVCenter)
        y = p.y() + a.height() / 2 - (f.height() - border) / 2;

    widget->move(x, y);
}
