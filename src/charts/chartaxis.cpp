/*
 * Maps axis values to pixels through min, scale, zoom and offset, chooses and labels the ticks,
 * and limits dragging and zooming. Each range or length setter recomputes the scale, emits
 * updated, and only then rebuilds the ticks, so a directly connected slot still sees the previous
 * ticks. Zoom and offset survive a new range; only reset returns them to their start. setOrigin
 * moves the ticks without choosing them again. Zooming and moving rebuild the ticks for the window
 * now on screen.
 */
#include "chartaxis.h"
#include "applogging.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// Candidate steps for value axes; chooseStep picks one of them.
const double ValueSteps[]
    = { 0.1, 0.5, 1, 5, 10, 50, 100, 500, 1000, 2500, 5000, 10000, 100000, 1000000, 10000000 };
// Candidate steps for the time axis, in seconds. updateTicks ties the smallest and the largest of
// them to their own label formats.
const double TimeSteps[] = { 1, 60, 1800, 3600, 86400 };
constexpr int ValueStepCount = sizeof(ValueSteps) / sizeof(ValueSteps[0]);
constexpr int TimeStepCount = sizeof(TimeSteps) / sizeof(TimeSteps[0]);

// Far outside any screen, but still a safe int: huge or broken values must
// not turn into undefined integer conversions.
constexpr double PixelLimit = 1e7;

// No axis ever needs more ticks than this; it only guards against a broken
// range slipping through.
constexpr qint64 TickLimit = 100000;

} // namespace

// Clears the time flag, so ticks get numeric labels and the step comes from ValueSteps.
void ChartAxis::setRange(double min, double max)
{
    m_isTime = false;
    m_min = min;
    m_max = max;
    m_range = max - min;
    updateScale();
    emit updated();
    updateTicks();
}

void ChartAxis::setRange(const QDateTime& from, const QDateTime& to)
{
    // An invalid time counts as zero seconds.
    const auto seconds = [](const QDateTime& time) {
        return time.isValid() ? static_cast<double>(static_cast<uint>(time.toSecsSinceEpoch()))
                              : 0.0;
    };
    m_min = seconds(from);
    m_max = seconds(to);
    m_range = m_max - m_min;
    m_isTime = true;
    updateScale();
    emit updated();
    updateTicks();
}

void ChartAxis::setLength(int pixels)
{
    m_length = pixels;
    updateScale();
    emit updated();
    updateTicks();
}

// Changes only the scale; the ticks keep their positions until the next rebuild.
void ChartAxis::setEndMargin(int pixels)
{
    m_endMargin = pixels;
    updateScale();
    emit updated();
}

// The offset moves with the origin, so the drag position relative to the origin stays: origin 40
// and offset 55, then setOrigin(60), gives offset 75.
void ChartAxis::setOrigin(int pixel)
{
    m_offset += pixel - m_origin;
    m_origin = pixel;
    for (ChartTick& tick : m_ticks)
        tick.pos = static_cast<int>(valueToPixel(tick.value));
}

void ChartAxis::setTickLimits(int minTicks, int maxTicks)
{
    m_minTicks = minTicks;
    m_maxTicks = maxTicks;
    updateTicks();
}

void ChartAxis::reset()
{
    m_zoom = 1.0;
    m_offset = m_origin;
    updateTicks();
}

// Pixels per unit over the usable length: length 600, end margin 23 and range 100 give 5.77. It is
// zero for an empty or non-finite range or no usable length, and valueToPixel then puts every
// value at the offset.
void ChartAxis::updateScale()
{
    const double usable = m_length - m_endMargin;
    m_scale = (m_range != 0 && std::isfinite(m_range) && usable > 0) ? usable / m_range : 0;
    if (!std::isfinite(m_scale))
        m_scale = 0;
}

// Inverted axes grow toward smaller pixels. NaN maps to the offset, infinities to the limit, and
// every result is clamped to ±PixelLimit.
float ChartAxis::valueToPixel(double value) const
{
    const double shift = (value - m_min) * m_scale * m_zoom;
    double pixel = m_inverted ? m_offset - shift : m_offset + shift;
    if (!std::isfinite(pixel))
        pixel = std::isnan(pixel) ? m_offset : (pixel > 0 ? PixelLimit : -PixelLimit);
    return static_cast<float>(qBound(-PixelLimit, pixel, PixelLimit));
}

double ChartAxis::pixelToValue(int pixel) const
{
    if (m_scale == 0 || m_zoom == 0)
        return m_min;
    return (pixel - m_offset) / (m_zoom * m_scale) + m_min;
}

// Of the steps whose tick count over the visible range lies within the limits, takes the one with
// the count nearest a whole number. The first fitting step always wins over the start value, and a
// tie keeps the earlier step. Visible range 3600 with limits 2 and 100: step 1 gives 3600 (too
// many), and 60 gives 60 (error 0). Later steps are not better, so 60 is chosen. When no step
// fits, the last step is used.
double ChartAxis::chooseStep(const double* steps, int count) const
{
    const double visible = m_range / m_zoom;
    double best = steps[count - 1];
    double bestError = visible;
    for (int i = 0; i < count; ++i) {
        const double n = visible / steps[i];
        if (n < m_minTicks || n > m_maxTicks)
            continue;
        const double error = std::fabs(n - std::round(n));
        if (bestError > error) {
            best = steps[i];
            bestError = error;
        }
    }
    return best;
}

void ChartAxis::updateTicks()
{
    m_ticks.clear();
    // A degenerate range gets a single tick at min.
    if (m_range == 0 || !std::isfinite(m_range) || !std::isfinite(m_min)) {
        ChartTick tick;
        tick.value = m_min;
        tick.pos = static_cast<int>(valueToPixel(m_min));
        m_ticks << tick;
        return;
    }
    if (m_isTime) {
        const double best = chooseStep(TimeSteps, TimeStepCount);
        m_timeFormat = QStringLiteral("hh:mm");
        if (best == TimeSteps[TimeStepCount - 1])
            m_timeFormat = QStringLiteral("MM.dd");
        if (best == TimeSteps[0])
            m_timeFormat = QStringLiteral("mm:ss");
        if (m_max > m_min - best)
            appendTicks(best, true);
        return;
    }
    const double best = chooseStep(ValueSteps, ValueStepCount);
    m_timeFormat.clear();
    if (m_maxTicks >= (m_range / m_zoom) / best && m_max >= m_min - best)
        appendTicks(best, false);
}

// Example with min 0, max 95 and step 10: the value axis ends at k = 10 (tick 100). The time axis
// also ends at k = ceil(9.5) = 10, but that last tick is pulled back to 95. Only non-inverted axes
// are trimmed to the window, so value axes get every tick.
void ChartAxis::appendTicks(double step, bool timeAxis)
{
    // Ticks stand at min + k * step. The last one is the first at or beyond
    // max (time axis) or the first beyond max (value axis).
    const double steps = m_range / step;
    double lastK = 0;
    if (steps > 0)
        lastK = timeAxis ? std::ceil(steps) : std::floor(steps) + 1;
    double firstK = 0;
    // Only the part on screen gets ticks, plus one step on either side.
    if (m_scale > 0 && !m_inverted) {
        const double from = pixelToValue(m_origin);
        const double to = pixelToValue(static_cast<int>(m_origin + m_length));
        firstK = std::max(0.0, std::floor((from - m_min) / step) - 1);
        lastK = std::min(lastK, std::ceil((to - m_min) / step) + 1);
    }
    // The guard logs and leaves the axis with no ticks.
    if (lastK - firstK > TickLimit) {
        qCWarning(lcCharts) << "[CHARTS] too many ticks asked for:" << lastK - firstK;
        return;
    }
    for (double k = firstK; k <= lastK; ++k) {
        ChartTick tick;
        tick.value = m_min + k * step;
        tick.pos = static_cast<int>(valueToPixel(tick.value));
        m_ticks << tick;
    }
    if (timeAxis && !m_ticks.isEmpty() && m_ticks.last().value > m_max) {
        m_ticks.last().value = m_max;
        m_ticks.last().pos = static_cast<int>(valueToPixel(m_max));
    }
}

// Stores the label in the tick as well as returning it. Time uses the format chosen with the step;
// values use six significant digits.
QString ChartAxis::tickLabel(int index)
{
    if (index < 0 || index >= m_ticks.size())
        return QString();
    ChartTick& tick = m_ticks[index];
    if (m_isTime)
        tick.label
            = QDateTime::fromSecsSinceEpoch(static_cast<uint>(tick.value)).toString(m_timeFormat);
    else
        tick.label = QString::number(tick.value, 'g', 6);
    return tick.label;
}

// first is how far the data's start lies right of the window start after the move, and last how
// far its end lies right of the window end. A nonzero result means the move would open a gap at
// one edge, and it gives the size of that gap.
int ChartAxis::dragOvershoot(int delta) const
{
    if (m_ticks.isEmpty())
        return 0;
    // The data's own ends, not the ticks on screen: those are made for the
    // visible part only.
    const double lastValue = m_isTime ? std::max(m_min, m_max) : m_ticks.last().value;
    const int first = static_cast<int>(valueToPixel(m_min)) - m_origin + delta;
    const int last = static_cast<int>(valueToPixel(lastValue) - (m_origin + m_length) + delta);
    if (first < 0 && last < 0)
        return last;
    if (first > 0 && last > 0)
        return first;
    return 0;
}

// Any overshoot refuses the whole move.
bool ChartAxis::moveOffset(int delta)
{
    if (dragOvershoot(delta) != 0)
        return false;
    m_offset += delta;
    updateTicks();
    return true;
}

// Example on the time axis with minTicks 2: zooming in is refused once range / (zoom × 2) drops
// below 2 seconds.
bool ChartAxis::zoomIn(double value)
{
    const double smallest = m_isTime ? SmallestTimeStep : SmallestValueStep;
    if (m_scale == 0 || m_range / (m_zoom * 2) < m_minTicks * smallest)
        return false;
    return zoomAround(value, 2.0);
}

bool ChartAxis::zoomOut(double value)
{
    return zoomAround(value, 0.5);
}

// Keeps the value's pixel in place while the zoom changes, never going below zoom 1. It then pulls
// the data back so it fills the window. The zoom stays even when that correction returns false.
bool ChartAxis::zoomAround(double value, double factor)
{
    const int oldPixel = static_cast<int>(valueToPixel(value));
    m_zoom = std::max(1.0, m_zoom * factor);
    const float newPixel = valueToPixel(value);
    m_offset = static_cast<int>(static_cast<float>(oldPixel - newPixel + m_offset));
    updateTicks();
    return moveOffset(-dragOvershoot(0));
}
