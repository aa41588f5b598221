#ifndef KELMORA_PLACEWIDGET_H
#define KELMORA_PLACEWIDGET_H

#include <Qt>

class QWidget;

// Moves `widget` (a top-level pop-up) next to `anchor`, whose position is given
// in the coordinates of `base`.
void placeWidgetNear(Qt::Alignment flags, QWidget* base, QWidget* anchor, QWidget* widget);

#endif
