#ifndef TRASVIO_CHARTAXIS_H
#define TRASVIO_CHARTAXIS_H

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

struct ChartTick
{
    int pos = 0;
    double value = 0;
    QString label;
};

// Maps the values of one chart direction to pixels, chooses the ticks and
// their labels, and keeps the zoom and drag of that direction. One instance
// is the time axis shared by every strip of the chart dock (Unix seconds);
// each strip has its own inverted value axis.
//
// Ticks are made only for the part of the axis on screen, and zooming in
// stops where the smallest tick step would no longer fit: a month zoomed
// to seconds never produces millions of ticks.
class ChartAxis : public QObject
{
    Q_OBJECT
public:
    ChartAxis() = default;

    void setRange(double min, double max);
    void setRange(const QDateTime& from, const QDateTime& to);
    void setLength(int pixels);
    void setEndMargin(int pixels);
    void setOrigin(int pixel);
    void setTickLimits(int minTicks, int maxTicks);
    void setInverted(bool inverted) { m_inverted = inverted; }
    void reset();

    double min() const { return m_min; }
    double max() const { return m_max; }
    double range() const { return m_range; }
    double zoom() const { return m_zoom; }
    int offset() const { return m_offset; }
    int origin() const { return m_origin; }
    double length() const { return m_length; }
    double scale() const { return m_scale; }
    bool isTime() const { return m_isTime; }
    bool inverted() const { return m_inverted; }
    QString timeFormat() const { return m_timeFormat; }
    const QList<ChartTick>& ticks() const { return m_ticks; }
    QString tickLabel(int index);

    float valueToPixel(double value) const;
    double pixelToValue(int pixel) const;
    int dragOvershoot(int delta) const;
    bool moveOffset(int delta);
    bool zoomIn(double value);
    bool zoomOut(double value);

    // The smallest tick steps; zooming in stops before the visible range
    // holds fewer than minTicks of them.
    static constexpr double SmallestTimeStep = 1;
    static constexpr double SmallestValueStep = 0.1;

signals:
    void updated();

private:
    void updateScale();
    void updateTicks();
    double chooseStep(const double* steps, int count) const;
    void appendTicks(double step, bool pullBackLast);
    bool zoomAround(double value, double factor);

    double m_min = 0;
    double m_max = 0;
    double m_range = 0;
    double m_length = 0;
    int m_minTicks = 2;
    int m_maxTicks = 100;
    QList<ChartTick> m_ticks;
    QString m_timeFormat;
    bool m_isTime = false;
    double m_scale = 0;
    double m_zoom = 1.0;
    int m_offset = 0;
    int m_origin = 0;
    bool m_inverted = false;
    int m_endMargin = 0;
};

#endif
