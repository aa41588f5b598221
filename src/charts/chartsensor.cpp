/*
 * Turns one sensor of the events answer into a chart strip. initChart takes the chart type from
 * the sensor config. When that is zero it derives a type from the sensor type and writes it back
 * into the config. It then sets the style and calls buildSeries. buildSeries makes either on/off
 * intervals or a curve with event marks and dashed lines at the configured minimum and maximum.
 * The period must be set before initChart, because an interval still on at the end is closed at
 * the period end.
 */
#include "chartsensor.h"

#include "chartaxis.h"
#include "events.pb.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// SensorTypes values that pick a default drawing.
enum SensorType { Ignition = 2, Discrete = 3, Power = 6, State = 8 };

// A reading with a "before" code stores the level; the later refuel or drain label shows the
// difference from it.
enum EventCode { FuelBefore = 905, Refuel = 906, DrainBefore = 907, Drain = 908 };

QString clock(uint time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm"));
}

// Rounded to whole litres.
QString litres(double value)
{
    return QString::number(static_cast<qint64>(std::round(value)), 10);
}

} // namespace

ChartSensor::ChartSensor(QWidget* parent)
    : AbstractChart(parent)
{
}

void ChartSensor::setPeriod(uint start, uint end)
{
    m_periodStart = start;
    m_periodEnd = end;
}

void ChartSensor::initChart()
{
    if (!m_sensor)
        return;
    setShowXAxisLine(false);
    setShowYAxisLine(false);
    m_title = QString::fromStdString(m_sensor->name());
    m_series.name = m_title;
    m_minSeries.color = QColor(QStringLiteral("mediumseagreen"));
    m_minSeries.penStyle = Qt::DashLine;
    m_maxSeries.color = QColor(QStringLiteral("crimson"));
    m_maxSeries.penStyle = Qt::DashLine;

    PBSensorConfig* config = m_sensor->mutable_config();
    // A nonzero stored type is used as it is. A derived one is saved in the config, so a rebuild
    // keeps it. Fixed heights for power and state sensors are set only on the derived path.
    if (config->charttype() != 0) {
        setChartStyle(config->charttype());
    } else {
        int style = Curve;
        switch (config->type()) {
        case Ignition:
        case Discrete:
            style = OnOff;
            break;
        case State:
            style = StemsA;
            break;
        default:
            style = Curve;
        }
        config->set_charttype(style);
        setChartStyle(style);
        if (config->type() == Power) {
            setFixedHeight(55);
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        } else if (config->type() == State) {
            setFixedHeight(40);
        }
    }
    buildSeries();
}

void ChartSensor::setChartStyle(int style)
{
    m_series.type = style;
    // Styles outside CurveA..StemsB only set the series type.
    if (style < CurveA || style > StemsB)
        return;
    setMargins(marginLeft(), 0, marginRight(), 0);
    m_seriesNameInTooltip = true;
    // On/off strips use a fixed 23-pixel height. Their bars take the config colour's low 24 bits
    // at full alpha, or a default colour. The value axis is fixed to 0..2, so interval points of
    // value 1 sit mid-range, with no autoscale and no value grid.
    if (style == OnOff) {
        setFixedHeight(23);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        const PBSensorConfig& config
            = m_sensor ? m_sensor->config() : PBSensorConfig::default_instance();
        QColor colour = config.has_color()
            ? QColor::fromRgb(static_cast<QRgb>(config.color()) & 0xFFFFFF)
            : QColor(0x2E, 0x8B, 0x57);
        colour.setAlpha(255);
        m_barStyle.brush = QBrush(colour, Qt::SolidPattern);
        m_barStyle.pen = QPen(colour.darker(150), 1);
        m_barStyle.height = 8;
        m_series.color = m_barStyle.pen.color();
        m_series.barStyle = &m_barStyle;
        m_yAxis->setRange(0, 2);
        m_yAxis->setEndMargin(0);
        m_autoScaleY = false;
        m_showYGrid = false;
        m_tooltipOffset = QPoint(5, 8);
        return;
    }
    setMinimumHeight(35);
    if (style == StemsB)
        setMaximumHeight(80);
    m_series.width = 2;
    m_yAxis->setEndMargin(23);
}

void ChartSensor::buildSeries()
{
    // Clears first, so a sensor with no data ends with no series at all.
    clearSeriesList();
    m_series.clear();
    if (!m_sensor || m_sensor->data_size() == 0)
        return;
    const PBSensorConfig& config = m_sensor->config();
    m_series.color = config.has_color()
        ? QColor::fromRgb(static_cast<QRgb>(config.color()) & 0xFFFFFF)
        : QColor(QStringLiteral("steelblue"));
    if (m_series.type == OnOff) {
        buildOnOff();
        addSeries(&m_series);
        return;
    }
    buildCurve();
    addSeries(&m_series);

    const PBSensorValue& first = m_sensor->data(0);
    const PBSensorValue& last = m_sensor->data(m_sensor->data_size() - 1);
    // The min and max lines span the times of the first and last readings as the answer orders
    // them.
    const uint from = std::min(first.time(), last.time());
    const uint to = std::max(first.time(), last.time());
    const auto line = [&](ChartSeries& series, double value, const QString& text) {
        series.clear();
        ChartPoint p;
        p.value = value;
        p.text = text;
        p.time = from;
        series.addPoint(p);
        p.time = to;
        series.addPoint(p);
        addSeries(&series);
    };
    if (config.has_minvalue())
        line(m_minSeries, config.minvalue(),
            QStringLiteral("Мин.: %1")
                .arg(static_cast<double>(config.minvalue()), 0, 'g', -1, QLatin1Char(' ')));
    if (config.has_maxvalue())
        line(m_maxSeries, config.maxvalue(),
            QStringLiteral("Макс.: %1")
                .arg(static_cast<double>(config.maxvalue()), 0, 'g', -1, QLatin1Char(' ')));
    // A configured minimum only ever raises the axis minimum, never lowers it. The positions are
    // then recomputed for the changed axis.
    if (config.has_minvalue() && config.minvalue() > m_yAxis->min())
        m_yAxis->setRange(config.minvalue(), m_yAxis->max());
    updateSeriesPositions();
}

// Values in time order: the server sends them so, but a disordered answer
// must still draw sensibly.
static QVector<const PBSensorValue*> orderedValues(const PBSensor& sensor)
{
    QVector<const PBSensorValue*> values;
    values.reserve(sensor.data_size());
    for (const PBSensorValue& v : sensor.data())
        values << &v;
    // stable_sort keeps readings with equal times in the answer's order.
    std::stable_sort(values.begin(), values.end(),
        [](const PBSensorValue* a, const PBSensorValue* b) { return a->time() < b->time(); });
    return values;
}

// A reading that is nonzero and not NaN counts as on. A run of on readings keeps the first start:
// 10 on, 20 on, 30 off gives one interval 10..30. An interval still on at the end closes at the
// period end, but never before its start.
void ChartSensor::buildOnOff()
{
    const QVector<const PBSensorValue*> values = orderedValues(*m_sensor);
    ChartPoint start;
    start.value = 1.0;
    ChartPoint end = start;
    bool on = false;
    for (const PBSensorValue* v : values) {
        const bool valueOn = v->valued() != 0 && !std::isnan(v->valued());
        if (valueOn && !on) {
            start.time = v->time();
            start.text = QStringLiteral(" вкл ") + clock(v->time());
            on = true;
        } else if (!valueOn && on) {
            end.time = v->time();
            end.text = QStringLiteral(" выкл ") + clock(v->time());
            m_series.addPoints(start, end);
            on = false;
        }
    }
    if (on) {
        end.time = std::max<double>(m_periodEnd, start.time);
        end.text = QStringLiteral(" выкл ") + clock(static_cast<uint>(end.time));
        m_series.addPoints(start, end);
    }
}

void ChartSensor::buildCurve()
{
    const QVector<const PBSensorValue*> values = orderedValues(*m_sensor);
    const bool stateSensor = m_sensor->type() == State;
    double lastValue = 0.0;
    // values has at least one entry, since buildSeries returns early for a sensor without data.
    const PBSensorValue* previous = values.first();
    for (const PBSensorValue* v : values) {
        // The broken reading still becomes previous, so the next gap is measured from its time.
        if (!std::isfinite(v->valued())) {
            // A broken reading draws nothing; the line runs on to the next one.
            previous = v;
            continue;
        }
        // A reading more than GapSeconds after the previous one recolours the last point already
        // added.
        if (v->time() > previous->time() + GapSeconds && !m_series.points.isEmpty())
            m_series.points.last().color = QColor(QStringLiteral("gainsboro"));
        ChartPoint p;
        p.time = v->time();
        p.value = v->valued();
        const int idEvent = v->idevent();
        // FuelBefore at 40, then Refuel at 65, gives "Заправка 25л". DrainBefore at 60, then Drain
        // at 45, gives "Cлив 15л". After a refuel or drain the stored level moves only when the
        // reading has ideventb.
        if (idEvent == FuelBefore || idEvent == DrainBefore) {
            p.marked = true;
            lastValue = v->valued();
        } else if (idEvent == Refuel || idEvent == Drain) {
            const double amount
                = idEvent == Refuel ? v->valued() - lastValue : lastValue - v->valued();
            p.label
                = (idEvent == Refuel ? QStringLiteral("Заправка %1л") : QStringLiteral("Cлив %1л"))
                      .arg(litres(amount));
            p.marked = true;
            if (v->has_ideventb())
                lastValue = v->valued();
        } else if (idEvent != 0 || v->ideventb() != 0) {
            if (stateSensor) {
                p.label = QStringLiteral("Статус: ")
                    + (v->extdata().empty() ? formatChartValue(v->valued())
                                            : QString::fromStdString(v->extdata()));
            } else {
                QStringList codes;
                if (idEvent != 0)
                    codes << QString::number(idEvent);
                if (v->ideventb() != 0)
                    codes << QString::number(v->ideventb());
                p.label = QStringLiteral("Событие: ") + codes.join(QStringLiteral(", "));
            }
            p.marked = true;
        }
        m_series.addPoint(p);
        previous = v;
    }
}
