#ifndef TRASVIO_CHARTSTRIPS_H
#define TRASVIO_CHARTSTRIPS_H

#include "abstractchart.h"

// The time scale under the other strips: tick labels and the cursor time.
class ChartTimeLine : public AbstractChart
{
    Q_OBJECT
public:
    explicit ChartTimeLine(QWidget* parent = nullptr);
    void initChart() override;
};

// Bars for the periods of movement.
class ChartMove : public AbstractChart
{
    Q_OBJECT
public:
    explicit ChartMove(QWidget* parent = nullptr);
    void initChart() override;
    ChartSeries* series() { return &m_series; }

private:
    BarStyle m_barStyle;
    ChartSeries m_series;
};

// Speed of the GPS points, as stems.
class ChartSpeed : public AbstractChart
{
    Q_OBJECT
public:
    explicit ChartSpeed(QWidget* parent = nullptr);
    void initChart() override;
    ChartSeries* series() { return &m_series; }

private:
    ChartSeries m_series;
};

// Satellites seen at the GPS points, as stems coloured by quality.
class ChartSatellites : public AbstractChart
{
    Q_OBJECT
public:
    explicit ChartSatellites(QWidget* parent = nullptr);
    void initChart() override;
    ChartSeries* series() { return &m_series; }

private:
    ChartSeries m_series;
};

#endif
