/*
 * Keeps each point's cached pixel position in step with the chart axes, and lets a series collect
 * points while tracking their bounding box and which points carry a mark or a label. Setting a
 * point's series, time or value recomputes its pixel. A series re-projects all its points when it
 * is given a chart, and the whole-series updates and shifts serve redraws, zooms and drags.
 */
#include "chartseries.h"

#include "abstractchart.h"
#include "chartaxis.h"

#include <cmath>

void ChartPoint::setSeries(ChartSeries* s)
{
    series = s;
    updatePixel();
}

void ChartPoint::setTime(double t)
{
    time = t;
    updatePixel();
}

void ChartPoint::setValue(double v)
{
    value = v;
    updatePixel();
}

void ChartPoint::updatePixel()
{
    // With no chart or a missing axis, the pixel falls back to the origin instead of keeping an
    // outdated position.
    AbstractChart* chart = series ? series->chart : nullptr;
    if (!chart || !chart->xAxis() || !chart->yAxis()) {
        pixel = QPointF(0, 0);
        return;
    }
    pixel = QPointF(chart->xAxis()->valueToPixel(time), chart->yAxis()->valueToPixel(value));
}

void ChartPoint::updateXPixel()
{
    // Only x is refreshed, for changes to the time axis alone; the cached y stays as it is.
    AbstractChart* chart = series ? series->chart : nullptr;
    if (chart && chart->xAxis())
        pixel.setX(chart->xAxis()->valueToPixel(time));
}

void ChartPoint::clear()
{
    time = 0;
    value = 0;
    label.clear();
    color = QColor();
    marked = false;
}

void ChartSeries::setChart(AbstractChart* c)
{
    chart = c;
    if (!points.isEmpty())
        updatePositions();
}

void ChartSeries::addPoint(const ChartPoint& point)
{
    if (!std::isfinite(point.time) || !std::isfinite(point.value))
        return;
    ChartPoint copy = point;
    // The stored copy points at this series, so its pixel is projected through this series' chart
    // as soon as it is added.
    copy.setSeries(this);
    if (!copy.color.isValid())
        copy.color = color;
    // The index is taken before the append, so it equals the new point's index.
    if (copy.marked || !copy.label.isEmpty())
        m_decorated << points.size();
    points << copy;
    if (points.size() == 1) {
        // Bounds are in value space. A first point (100, 5) gives a zero-size rectangle at it;
        // adding (160, 2) widens it to left 100, top 2, width 60, height 3.
        m_bounds = QRectF(copy.time, copy.value, 0, 0);
        return;
    }
    const double left = std::min(m_bounds.left(), copy.time);
    const double right = std::max(m_bounds.left() + m_bounds.width(), copy.time);
    const double top = std::min(m_bounds.top(), copy.value);
    const double bottom = std::max(m_bounds.top() + m_bounds.height(), copy.value);
    m_bounds = QRectF(left, top, right - left, bottom - top);
}

void ChartSeries::addPoints(const ChartPoint& a, const ChartPoint& b)
{
    addPoint(a);
    addPoint(b);
}

void ChartSeries::clear()
{
    points.clear();
    m_decorated.clear();
    m_bounds = QRectF(0, 0, 0, 0);
}

void ChartSeries::updatePositions()
{
    for (ChartPoint& p : points)
        p.updatePixel();
}

void ChartSeries::updateXPixels()
{
    for (ChartPoint& p : points)
        p.updateXPixel();
}

void ChartSeries::moveXPixels(int dx)
{
    for (ChartPoint& p : points)
        p.moveX(dx);
}
