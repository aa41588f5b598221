#ifndef TRASVIO_CHARTSENSOR_H
#define TRASVIO_CHARTSENSOR_H

#include "abstractchart.h"

class PBSensor;

// One sensor of the object over the events period: a curve, on/off bars or
// stems, with refuelling, draining, state and event marks and the optional
// minimum and maximum lines of its configuration.
class ChartSensor : public AbstractChart
{
    Q_OBJECT
public:
    explicit ChartSensor(QWidget* parent = nullptr);

    void initChart() override;
    // The sensor record lives in the events answer; set before attaching.
    void setSensorConfig(PBSensor* sensor) { m_sensor = sensor; }
    PBSensor* sensor() const { return m_sensor; }
    void setPeriod(uint start, uint end);
    void setChartStyle(int style);
    void buildSeries();

    ChartSeries* mainSeries() { return &m_series; }
    ChartSeries* minSeries() { return &m_minSeries; }
    ChartSeries* maxSeries() { return &m_maxSeries; }

    // Chart types of a sensor configuration.
    enum ChartType { CurveA = 0, Curve = 1, OnOff = 2, StemsA = 3, StemsB = 4 };
    // A gap between two values longer than this greys the line across it.
    static constexpr uint GapSeconds = 780;

private:
    void buildOnOff();
    void buildCurve();

    PBSensor* m_sensor = nullptr;
    uint m_periodStart = 0;
    uint m_periodEnd = 0;
    ChartSeries m_series;
    BarStyle m_barStyle;
    ChartSeries m_minSeries;
    ChartSeries m_maxSeries;
};

#endif
