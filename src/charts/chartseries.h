#ifndef TRASVIO_CHARTSERIES_H
#define TRASVIO_CHARTSERIES_H

#include <QBrush>
#include <QColor>
#include <QMetaType>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

class AbstractChart;
class ChartSeries;

// One point of a chart series. Its time (Unix seconds) is also what the
// chart dock hands to the map when the cursor selects a moment.
struct ChartPoint
{
    ChartSeries* series = nullptr;
    double time = 0;
    double value = 0;
    QString label; // drawn in a box above the point; such a point gets no tooltip
    QString text; // the tooltip; empty: the formatted value
    QColor color; // invalid: the series colour, given when the point is added
    bool marked = false;
    QPointF pixel; // cached position in the strip

    void setSeries(ChartSeries* s);
    void setTime(double t);
    void setValue(double v);
    void updatePixel();
    void updateXPixel();
    void moveX(int dx) { pixel.rx() += dx; }
    // Resets the values, keeping the series and the tooltip text.
    void clear();
};
Q_DECLARE_METATYPE(ChartPoint)

struct BarStyle
{
    int height = 5;
    QBrush brush = QBrush(Qt::SolidPattern);
    QPen pen = QPen(Qt::blue);
};

// The points of one line, bar or stem drawing of a strip, in time order.
// Plain data owned by the strip that draws it.
class ChartSeries
{
public:
    enum Type { Line0 = 0, Line = 1, Intervals = 2, Stems = 3, Stems4 = 4 };

    explicit ChartSeries(AbstractChart* chart = nullptr)
        : chart(chart)
    {
    }

    void setChart(AbstractChart* c);
    // Points whose time or value is not a finite number are left out.
    void addPoint(const ChartPoint& point);
    void addPoints(const ChartPoint& a, const ChartPoint& b);
    ChartPoint* point(int index)
    {
        return index >= 0 && index < points.size() ? &points[index] : nullptr;
    }
    void clear();
    QRectF bounds() const { return m_bounds; }
    void updatePositions();
    void updateXPixels();
    void moveXPixels(int dx);
    // Indexes of the points with a mark or a label, so that painting need
    // not walk every point for the few that carry one.
    const QVector<int>& decorated() const { return m_decorated; }

    AbstractChart* chart = nullptr;
    QVector<ChartPoint> points;
    Qt::PenStyle penStyle = Qt::SolidLine;
    QColor color = Qt::black;
    int width = 1;
    int type = Line;
    BarStyle* barStyle = nullptr;
    QString name;

private:
    QRectF m_bounds;
    QVector<int> m_decorated;
};

#endif
