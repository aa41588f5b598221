/*
 * Sets up the fixed-height strips that sit under the shared time axis: the time scale, the
 * movement bars, the speed stems and the satellite stems. Each initChart runs when the charts
 * widget adds the strip. It applies the common fixed-strip layout, then the strip's own flags, y
 * range and series style, and finally hands its series to the base chart with addSeries.
 */
#include "chartstrips.h"

#include "chartaxis.h"

namespace {

// The fixed-height strips share this set-up: no axis lines, a fixed height,
// their left and right margins kept and no top margin.
void setUpFixedStrip(AbstractChart* chart, int height, int bottomMargin)
{
    chart->setShowXAxisLine(false);
    chart->setShowYAxisLine(false);
    chart->setFixedHeight(height);
    chart->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the top and bottom margins change here; the current left and right margins are passed
    // back unchanged.
    chart->setMargins(chart->marginLeft(), 0, chart->marginRight(), bottomMargin);
}

void setUpStems(ChartSeries& series, const QString& name)
{
    series.type = ChartSeries::Stems;
    series.width = 2;
    series.color = Qt::darkGreen;
    series.name = name;
}

} // namespace

ChartTimeLine::ChartTimeLine(QWidget* parent)
    : AbstractChart(parent)
{
    // The title is set in the constructor here, not in initChart. The time-line kind makes the
    // charts widget leave this strip out of its show/hide menu.
    m_kind = KindTimeLine;
    m_title = QStringLiteral("Временная шкала");
}

void ChartTimeLine::initChart()
{
    // Passing its own bottom margin means only the top margin is cleared for the time scale.
    setUpFixedStrip(this, 15, marginBottom());
    m_showXLabels = true;
    m_showXGrid = false;
    m_showYGrid = false;
}

ChartMove::ChartMove(QWidget* parent)
    : AbstractChart(parent)
{
}

void ChartMove::initChart()
{
    m_title = QStringLiteral("Движение");
    setUpFixedStrip(this, 23, 0);
    m_showYGrid = false;
    // Autoscaling is off, so the fixed 0 to 2 range set below stays in force whatever values the
    // bars hold.
    m_autoScaleY = false;
    m_seriesNameInTooltip = true;
    m_tooltipOffset = QPoint(5, 8);
    m_yAxis->setRange(0, 2);
    m_yAxis->setEndMargin(0);
    m_series.type = ChartSeries::Intervals;
    m_barStyle.height = 8;
    m_barStyle.brush = QBrush(QColor(0x41, 0x69, 0xE1), Qt::SolidPattern);
    m_barStyle.pen = QPen(Qt::blue, 1);
    // The series keeps a pointer to this strip's own m_barStyle member, so the style lives exactly
    // as long as the strip.
    m_series.barStyle = &m_barStyle;
    m_series.color = Qt::blue;
    addSeries(&m_series);
}

ChartSpeed::ChartSpeed(QWidget* parent)
    : AbstractChart(parent)
{
}

void ChartSpeed::initChart()
{
    m_title = QStringLiteral("Скорость");
    setUpFixedStrip(this, 40, 0);
    m_seriesNameInTooltip = true;
    m_yAxis->setEndMargin(20);
    // Because m_seriesNameInTooltip is set, this name is shown in front of each stem's value in
    // the tooltip.
    setUpStems(m_series, QStringLiteral("Скорость, км/ч: "));
    addSeries(&m_series);
}

ChartSatellites::ChartSatellites(QWidget* parent)
    : AbstractChart(parent)
{
}

void ChartSatellites::initChart()
{
    m_title = QStringLiteral("Спутники");
    setUpFixedStrip(this, 30, 0);
    m_showYGrid = false;
    m_seriesNameInTooltip = true;
    m_yAxis->setEndMargin(20);
    setUpStems(m_series, QStringLiteral("Спутников: "));
    addSeries(&m_series);
}
