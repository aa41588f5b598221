#ifndef KELMORA_SPINNERRING_H
#define KELMORA_SPINNERRING_H

#include <QColor>
#include <QPoint>

class QPainter;

// Colour of the bar that stands `countDistance` bars behind the leading one:
// the leading bar keeps the colour as it is, the trail fades linearly over
// `trailFadePerc` percent of the ring down to `minOpacity` percent, and the
// bars beyond the trail keep that minimum.
QColor currentLineColor(
    int countDistance, int totalNrOfLines, double trailFadePerc, double minOpacity, QColor color);

// Geometry and look of a ring of bars; both spinners draw the same ring and
// differ only in where its middle lies.
struct SpinnerRing
{
    QColor color;
    double roundness = 0;
    double minimumTrailOpacity = 0;
    double trailFadePercentage = 0;
    int numberOfLines = 1;
    int lineLength = 0;
    int lineWidth = 0;
    int innerRadius = 0;
};

// Paints the ring around `centre` with bar `counter` in the full colour.
void paintSpinnerRing(
    QPainter& painter, const QPoint& centre, const SpinnerRing& ring, int counter);

#endif
