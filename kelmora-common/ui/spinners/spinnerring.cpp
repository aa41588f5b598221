/*
 * Holds the drawing shared by both spinners: paintSpinnerRing rotates the painter once per bar and
 * asks currentLineColor for each bar's fading colour.
 */
#include "spinnerring.h"

#include <QPainter>
#include <QtMath>

QColor currentLineColor(
    int countDistance, int totalNrOfLines, double trailFadePerc, double minOpacity, QColor color)
{
    if (countDistance == 0)
        return color;
    const double minAlphaF = minOpacity / 100.0;
    // Worked example with 12 bars, trail 70 and minimum 15: the threshold is ceil(11 × 0.7) = 8,
    // and an opaque colour loses 0.85 / 9 per step. So bar 1 has alpha about 0.91, bar 8 about
    // 0.24, and bar 9 onward 0.15.
    const int distanceThreshold
        = static_cast<int>(qCeil((totalNrOfLines - 1) * trailFadePerc / 100.0));
    if (countDistance > distanceThreshold) {
        color.setAlphaF(minAlphaF);
    } else {
        const double alphaDiff = color.alphaF() - minAlphaF;
        const double gradient = alphaDiff / (distanceThreshold + 1);
        const double resultAlpha = color.alphaF() - gradient * countDistance;
        color.setAlphaF(qBound(0.0, resultAlpha, 1.0));
    }
    return color;
}

void paintSpinnerRing(QPainter& painter, const QPoint& centre, const SpinnerRing& ring, int counter)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < ring.numberOfLines; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(360.0 * i / ring.numberOfLines);
        painter.translate(ring.innerRadius, 0);
        // Distance counts backwards round the ring from the leading bar, wrapped into 0..n-1.
        int distance = counter - i;
        if (distance < 0)
            distance += ring.numberOfLines;
        painter.setBrush(QBrush(currentLineColor(distance, ring.numberOfLines,
            ring.trailFadePercentage, ring.minimumTrailOpacity, ring.color)));
        painter.drawRoundedRect(QRect(0, -(ring.lineWidth / 2), ring.lineLength, ring.lineWidth),
            ring.roundness, ring.roundness, Qt::RelativeSize);
        painter.restore();
    }
}
