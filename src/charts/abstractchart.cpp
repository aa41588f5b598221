/*
 * Base widget for one chart strip: it owns its value (Y) axis, uses a time (X) axis set from
 * outside, and draws its series' points at the pixels those axes give. Resizing and showing pass
 * the plot's origin and length to both axes and then have every series recompute its pixels. Mouse
 * positions come in from outside, pick the nearest point of each series and emit the time under
 * the cursor. Painting goes in a fixed order: axis lines, dashed grid, tick labels kept apart,
 * series thinned per pixel column, decorations, the cursor line, tooltips, and the cursor's time
 * box last.
 */
#include "abstractchart.h"
#include "applogging.h"

#include "chartaxis.h"
#include "general.h"

#include <QDateTime>
#include <QVarLengthArray>
#include <QDebug>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The cursor line and the box with the cursor's time share this colour.
const QColor CursorColor(0x00, 0x85, 0xC2);

// Two pixels whose x and y each differ by at most 1e-12 count as the same pixel; a segment between
// them is not drawn, and a stem on the same pixel as the last one is not repeated.
bool samePixel(const QPointF& a, const QPointF& b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}

// First point whose pixel lies at or right of x (points are in time order,
// so their pixels are too).
int firstAtOrRightOf(const QVector<ChartPoint>& points, double x)
{
    // Binary search on pixel x: with pixels at 10, 20 and 30, x = 20 gives index 1 and x = 35
    // gives 3, the end.
    const auto it = std::lower_bound(points.begin(), points.end(), x,
        [](const ChartPoint& p, double value) { return p.pixel.x() < value; });
    return static_cast<int>(it - points.begin());
}

} // namespace

QString formatChartValue(double value)
{
    if (value == std::round(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'f', 2);
}

AbstractChart::AbstractChart(QWidget* parent)
    : QWidget(parent)
    , m_font(QStringLiteral("Arial"), 8)
    , m_yAxis(new ChartAxis)
{
    // One label row's height: the font's ascent plus a pixel. It sizes the label boxes and limits
    // how many Y ticks fit.
    m_textHeight = QFontMetrics(m_font).ascent() + 1;
    // Inverted because screen y grows downward: larger values must land higher on the strip.
    m_yAxis->setInverted(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The strip takes no mouse events of its own; the cursor position reaches it through
    // onMousePositionChanged.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts hidden; while hidden, updateChartGeometry does nothing, so the geometry is first
    // computed on show.
    hide();
}

AbstractChart::~AbstractChart()
{
    delete m_yAxis;
}

void AbstractChart::setXAxis(ChartAxis* axis)
{
    m_xAxis = axis;
    // The axes are reset and the series' pixels recomputed against the new axis.
    resetAxesAndPoints();
}

void AbstractChart::resetAxesAndPoints()
{
    if (m_xAxis)
        m_xAxis->reset();
    m_yAxis->reset();
    updateSeriesPositions();
    // Replays the last mouse position so the near points and the cursor time follow the new scale.
    onMousePositionChanged(m_mousePos);
    update();
}

void AbstractChart::addSeries(ChartSeries* series)
{
    series->setChart(this);
    m_seriesList << series;
    // With auto scale on, each added series can widen the Y range to cover its bounds.
    if (m_autoScaleY)
        fitYRange();
    update();
}

void AbstractChart::fitYRange()
{
    // The range starts at 0..0, so zero stays inside it: a single series with values from 5 to 9
    // fits to 0..9.
    m_yAxis->setRange(0, 0);
    for (ChartSeries* series : qAsConst(m_seriesList)) {
        if (!m_autoScaleY)
            continue;
        const QRectF b = series->bounds();
        m_yAxis->setRange(
            std::min(b.top(), m_yAxis->min()), std::max(b.top() + b.height(), m_yAxis->max()));
    }
    // Pixels are recomputed only once the range is final, so every series is placed on the same
    // scale.
    for (ChartSeries* series : qAsConst(m_seriesList))
        series->updatePositions();
}

// For each series, the two points on either side of x are compared and the horizontally nearer one
// is kept. Points off the widget, or a full widget width or more away, are left out, and a series
// with none left adds nothing.
QList<ChartPoint> AbstractChart::pointsNearX(int x) const
{
    QList<ChartPoint> result;
    const int limit = width();
    for (const ChartSeries* series : m_seriesList) {
        const QVector<ChartPoint>& points = series->points;
        if (points.isEmpty())
            continue;
        const auto distance
            = [&](int i) { return static_cast<int>(std::fabs(points[i].pixel.x() - x)); };
        const auto usable = [&](int i) {
            return i >= 0 && i < points.size() && points[i].pixel.x() >= 0
                && points[i].pixel.x() <= limit;
        };
        // right is the first point at or right of x, and right - 1 is the last point left of it;
        // either may be out of range, which usable rejects.
        const int right = firstAtOrRightOf(points, x);
        int best = -1;
        for (int i : { right - 1, right }) {
            if (!usable(i) || distance(i) >= limit)
                continue;
            if (best < 0 || distance(i) < distance(best))
                best = i;
        }
        if (best < 0)
            continue;
        // The first of equally near points.
        while (usable(best - 1) && distance(best - 1) == distance(best))
            --best;
        result << points[best];
    }
    return result;
}

void AbstractChart::setMargins(int left, int top, int right, int bottom)
{
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    updateChartGeometry();
}

void AbstractChart::updateChartGeometry()
{
    // Strips of a tab not shown keep still: they share the time axis with
    // the shown ones and would hand it their own, stale, width.
    if (!isVisible())
        return;
    // Minus one keeps the last plot column inside the widget: a width of 300 with margins 40 and
    // 10 gives a plot 249 wide that ends at column 289.
    m_plotWidth = std::max(0, width() - m_marginLeft - m_marginRight - 1);
    m_plotHeight = std::max(0, height() - m_marginTop - m_marginBottom - 1);
    m_plotRect = QRect(m_marginLeft, m_marginTop, m_plotWidth, m_plotHeight);
    if (m_xAxis) {
        // The time axis may be shared: each visible strip writes its own plot span into it.
        m_xAxis->setOrigin(m_marginLeft);
        m_xAxis->setLength(m_plotWidth);
    }
    // The Y origin is the plot's bottom edge, and on the inverted axis values climb from there.
    m_yAxis->setOrigin(m_plotHeight + m_marginTop);
    m_yAxis->setLength(m_plotHeight);
    // At least 2 ticks and at most one per label row: a 120-pixel plot with 12-pixel rows allows
    // 10. The check guards the division against a zero row height.
    m_yAxis->setTickLimits(2, m_textHeight > 0 ? m_plotHeight / m_textHeight : 0);
    updateSeriesPositions();
}

void AbstractChart::updateSeriesPositions()
{
    for (ChartSeries* series : qAsConst(m_seriesList))
        series->updatePositions();
}

void AbstractChart::moveSeriesXPixelPoints(int offset)
{
    for (ChartSeries* series : qAsConst(m_seriesList))
        series->moveXPixels(offset);
}

void AbstractChart::updateSeriesXPixelPoints()
{
    for (ChartSeries* series : qAsConst(m_seriesList))
        series->updateXPixels();
}

void AbstractChart::onMousePositionChanged(QPoint& pos)
{
    // Positions outside the plot's open x interval, or arriving before a time axis is set, are
    // ignored, so the last cursor stays where it was.
    if (!(m_marginLeft < pos.x() && pos.x() < m_marginLeft + m_plotWidth) || !m_xAxis)
        return;
    m_mousePos = pos;
    m_cursorInPlot = true;
    m_nearPoints = pointsNearX(pos.x());
    ChartPoint fresh;
    fresh.time = m_xAxis->pixelToValue(pos.x());
    // pointSelected is emitted only when the time under the cursor differs from the one last
    // emitted.
    if (fresh.time != m_current.time) {
        emit pointSelected(fresh);
        m_current.time = fresh.time;
    }
    update();
}

void AbstractChart::setChartVisible(bool show)
{
    // The strip only asks; whoever owns the layout adds or removes it.
    if (show)
        emit addToLayout(this);
    else
        emit removeFromLayout(this);
}

void AbstractChart::clearSeriesList()
{
    m_seriesList.clear();
    // Near points refer to their series, so they are dropped with the list and no tooltip outlives
    // it.
    m_nearPoints.clear();
    resetAxesAndPoints();
}

void AbstractChart::resetChart()
{
    resetAxesAndPoints();
}

void AbstractChart::onZoomChanged()
{
    updateSeriesPositions();
    update();
}

void AbstractChart::onDragX(int offset)
{
    // A drag moves the x pixels already computed by the offset instead of computing every point
    // again from the axis.
    moveSeriesXPixelPoints(offset);
    update();
}

void AbstractChart::paintEvent(QPaintEvent*)
{
    if (!m_xAxis)
        return;
    QPainter painter(this);
    painter.setFont(m_font);
    myRender(&painter);
}

void AbstractChart::resizeEvent(QResizeEvent*)
{
    updateChartGeometry();
}

void AbstractChart::showEvent(QShowEvent*)
{
    // The geometry is refreshed on show because updates were skipped while the strip was hidden.
    updateChartGeometry();
    emit visibilityChanged(true);
}

void AbstractChart::hideEvent(QHideEvent*)
{
    emit visibilityChanged(false);
}

void AbstractChart::myRender(QPainter* painter)
{
    if (!m_xAxis)
        return;
    painter->save();
    const int left = m_marginLeft;
    const int top = m_marginTop;
    const int bottom = top + m_plotHeight;

    painter->setPen(Qt::black);
    if (m_showXAxisLine)
        painter->drawLine(left, bottom, left + m_plotWidth, bottom);
    if (m_showYAxisLine)
        painter->drawLine(left, top, left, bottom);

    // Clipped to the plot's columns (one extra column for the right edge) over the full height:
    // grid and series stay out of the side margins, and labels below the plot still show.
    painter->setClipRect(QRect(left, 0, m_plotWidth + 1, height() + 1));
    painter->setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1, Qt::DashLine));

    const QList<ChartTick>& xTicks = m_xAxis->ticks();
    if (m_showYGrid) {
        // Horizontal grid lines run only from the first to the last X tick when there are ticks,
        // and over the whole plot width otherwise.
        const int from = xTicks.isEmpty() ? left : xTicks.first().pos;
        const int to = xTicks.isEmpty() ? left + m_plotWidth : xTicks.last().pos;
        for (const ChartTick& tick : m_yAxis->ticks())
            if (tick.pos > top && tick.pos < bottom)
                painter->drawLine(from, tick.pos, to, tick.pos);
    }
    // The cursor's time goes over the labels: the labels keep clear of it.
    QString cursorTime;
    const QRectF cursorBox = cursorTimeBox(painter, &cursorTime);
    // Filled again on every paint with the boxes of the labels actually drawn.
    m_drawnTimeLabels.clear();
    // Labels are measured with the font they are drawn in, on the device
    // they are drawn on, and keep a digit's width apart: labels that touch
    // read as one number ("07:3607:37").
    const QFontMetricsF metrics(painter->font(), painter->device());
    const double gap = std::max(4.0, metrics.horizontalAdvance(QLatin1Char('0')));
    double lastLabelRight = 0;
    bool anyLabel = false;
    for (int i = 0; i < xTicks.size(); ++i) {
        const int pos = xTicks.at(i).pos;
        // Ticks on or beyond the plot's side edges get neither a grid line nor a label.
        if (pos <= left || pos >= left + m_plotWidth + 1)
            continue;
        if (m_showXGrid) {
            painter->setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1, Qt::DashLine));
            painter->drawLine(pos, top, pos, bottom);
        }
        if (m_showXLabels) {
            const QString label
                = xTicks.at(i).label.isEmpty() ? m_xAxis->tickLabel(i) : xTicks.at(i).label;
            const double boxWidth = metrics.horizontalAdvance(label);
            const double boxHeight = m_textHeight + 2;
            const double boxLeft = pos - boxWidth / 2;
            const int centreY = static_cast<int>(top + m_plotHeight + 1 + boxHeight / 2);
            const QRectF box(boxLeft, centreY - boxHeight / 2, boxWidth, boxHeight);
            // A label is drawn only when it starts at least a gap past the right end of the last
            // drawn label; the first one only has to start right of the widget's left edge. With a
            // 6-pixel gap and the last label ending at 100, a label starting at 104 is dropped and
            // one at 106 is drawn. It must also keep a gap from the cursor's time box.
            const bool clear = anyLabel ? boxLeft >= lastLabelRight + gap : boxLeft > 0;
            if (clear && !box.intersects(cursorBox.adjusted(-gap, 0, gap, 0))) {
                painter->setPen(Qt::black);
                painter->drawText(box, Qt::AlignCenter, label);
                m_drawnTimeLabels << box;
                lastLabelRight = box.right();
                anyLabel = true;
            }
        }
    }

    // All series are drawn before any decoration, so no line covers another series' markers or
    // labels.
    for (const ChartSeries* series : qAsConst(m_seriesList))
        if (!series->points.isEmpty())
            drawSeries(painter, *series);
    for (const ChartSeries* series : qAsConst(m_seriesList))
        drawDecorations(painter, *series);

    if (m_cursorInPlot) {
        painter->setPen(CursorColor);
        painter->drawLine(m_mousePos.x(), 0, m_mousePos.x(), height());
    }
    // Tooltips and the cursor time are painted last so that they stay on top of everything else.
    drawTooltips(painter);
    drawCursorTime(painter, cursorBox, cursorTime);
    m_drawnCursorTimeBox = cursorBox;
    painter->restore();
}

void AbstractChart::drawSeries(QPainter* painter, const ChartSeries& series) const
{
    const QVector<ChartPoint>& points = series.points;
    // Only what lies over the plot is drawn; many points on one pixel column
    // become the few that shape it (first, lowest, highest, last).
    const double visibleFrom = m_marginLeft - 1;
    const double visibleTo = m_marginLeft + m_plotWidth + 1;
    // Starts one point before the first one at the plot's left edge so that the line coming in
    // from the left is drawn too.
    const int start = std::max(0, firstAtOrRightOf(points, visibleFrom) - 1);

    switch (series.type) {
    case ChartSeries::Line0:
    case ChartSeries::Line: {
        QPen pen(series.color, series.width, series.penStyle);
        painter->setPen(pen);
        QVector<QLineF> batch;
        QVector<int> kept;
        kept.reserve(std::min<int>(points.size() - start, 8 * (m_plotWidth + 4)));
        int i = start;
        while (i < points.size()) {
            // A group is a run of points in one pixel column with the colour of its first point; a
            // colour change inside a column starts a new group, so colour borders stay exact.
            const int column = static_cast<int>(std::floor(points[i].pixel.x()));
            int low = i, high = i, last = i;
            int j = i + 1;
            while (j < points.size() && static_cast<int>(std::floor(points[j].pixel.x())) == column
                && points[j].color == points[i].color) {
                if (points[j].pixel.y() < points[low].pixel.y())
                    low = j;
                if (points[j].pixel.y() > points[high].pixel.y())
                    high = j;
                last = j;
                ++j;
            }
            // Each group is cut down to its first, lowest, highest and last points, in index
            // order, and an index no greater than the last one kept is skipped: a group 100 to 149
            // with its lowest at 107 and highest at 131 keeps 100, 107, 131 and 149.
            int group[4] = { i, std::min(low, high), std::max(low, high), last };
            for (int g : group)
                if (kept.isEmpty() || kept.last() < g)
                    kept << g;
            // The first group beyond the right edge is still kept, so the line leaving the plot is
            // drawn, and only then does the walk stop.
            if (points[i].pixel.x() > visibleTo)
                break;
            i = j;
        }
        QColor current = pen.color();
        for (int k = 0; k + 1 < kept.size(); ++k) {
            const ChartPoint& a = points[kept[k]];
            const ChartPoint& b = points[kept[k + 1]];
            if (samePixel(a.pixel, b.pixel))
                continue;
            // Each segment takes its start point's colour; the batch is drawn and emptied on each
            // colour change, so lines go out one pen at a time.
            if (a.color != current) {
                painter->drawLines(batch);
                batch.clear();
                current = a.color;
                pen.setColor(current);
                painter->setPen(pen);
            }
            batch << QLineF(a.pixel, b.pixel);
        }
        painter->drawLines(batch);
        break;
    }
    case ChartSeries::Intervals: {
        // Points come as start and end pairs; an odd count or a missing bar style draws nothing.
        if (points.size() % 2 != 0 || !series.barStyle)
            break;
        painter->setPen(series.barStyle->pen);
        painter->setBrush(series.barStyle->brush);
        const int h = series.barStyle->height;
        // Every bar shares the height and vertical centre taken from the first point.
        const int y = static_cast<int>(points[0].pixel.y() - h / 2);
        for (int k = 0; k + 1 < points.size(); k += 2) {
            const double x1 = points[k].pixel.x();
            const double x2 = points[k + 1].pixel.x();
            // Pairs lying wholly outside the plot are skipped.
            if (x2 < visibleFrom || x1 > visibleTo)
                continue;
            painter->drawRect(
                QRect(QPoint(static_cast<int>(x1), y), QPoint(static_cast<int>(x2), y + h)));
        }
        painter->setBrush(Qt::NoBrush);
        break;
    }
    case ChartSeries::Stems:
    case ChartSeries::Stems4: {
        // Stems rise from the plot's bottom edge up to each point.
        const int base = m_marginTop + m_plotHeight;
        // Lines are gathered per colour and drawn a colour at a time: the
        // stems take only a few colours, and a pen change per stem costs
        // more than the line itself.
        struct Batch
        {
            QColor color;
            QVector<QLine> lines;
        };
        // Up to four colours per list are held without a heap allocation.
        QVarLengthArray<Batch, 4> tallest;
        QVarLengthArray<Batch, 4> lowest;
        const auto add
            = [](QVarLengthArray<Batch, 4>& batches, const QColor& color, const QLine& line) {
                  for (Batch& batch : batches) {
                      if (batch.color == color) {
                          batch.lines << line;
                          return;
                      }
                  }
                  batches.append(Batch { color, { line } });
              };
        QPointF lastDrawn(0, 0);
        int i = start;
        while (i < points.size() && points[i].pixel.x() <= visibleTo) {
            // Many stems share a pixel column: the tallest gives the column
            // its height, and the lowest, drawn over it, shows the column's
            // worst (a drop-out in satellite reception must not hide behind
            // the good readings around it). Over a stem of its own colour
            // the lowest adds nothing.
            const int column = static_cast<int>(points[i].pixel.x());
            int top = i;
            int bottom = i;
            int j = i + 1;
            while (j < points.size() && static_cast<int>(points[j].pixel.x()) == column) {
                if (points[j].pixel.y() < points[top].pixel.y())
                    top = j;
                if (points[j].pixel.y() > points[bottom].pixel.y())
                    bottom = j;
                ++j;
            }
            const ChartPoint& high = points[top];
            if (!samePixel(high.pixel, lastDrawn)) {
                add(tallest, high.color,
                    QLine(column, base, column, static_cast<int>(high.pixel.y())));
                lastDrawn = high.pixel;
            }
            const ChartPoint& low = points[bottom];
            if (bottom != top && low.color != high.color)
                add(lowest, low.color,
                    QLine(column, base, column, static_cast<int>(low.pixel.y())));
            i = j;
        }
        QPen pen(series.color, series.width);
        // Every tallest stem is drawn before any lowest one, so the lowest stay visible on top.
        for (const auto* batches : { &tallest, &lowest }) {
            for (const Batch& batch : *batches) {
                pen.setColor(batch.color);
                painter->setPen(pen);
                painter->drawLines(batch.lines);
            }
        }
        break;
    }
    default:
        // Unknown types draw nothing and are only logged.
        qCDebug(lcCharts) << Q_FUNC_INFO << "unknown chart type:" << series.type;
    }
}

void AbstractChart::drawDecorations(QPainter* painter, const ChartSeries& series) const
{
    // Points up to 200 pixels outside the plot are still decorated, so a label centred just
    // outside can reach into it.
    const double from = m_marginLeft - 200;
    const double to = m_marginLeft + m_plotWidth + 200;
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    const QFont normal = painter->font();
    for (int index : series.decorated()) {
        const ChartPoint& p = series.points.at(index);
        if (p.pixel.x() < from || p.pixel.x() > to)
            continue;
        // A marked point gets a 4 by 4 white-filled square outlined in its own colour.
        if (p.marked) {
            painter->setPen(p.color);
            painter->setBrush(Qt::white);
            painter->drawRect(QRectF(p.pixel.x() - 2, p.pixel.y() - 2, 4, 4));
            painter->setBrush(Qt::NoBrush);
        }
        if (!p.label.isEmpty()) {
            painter->setFont(bold);
            const QRect bounds = QFontMetrics(bold, painter->device()).boundingRect(p.label);
            const double halfWidth = bounds.width() / 2.0 + 2;
            const double halfHeight = bounds.height() / 2.0;
            // The label box is centred 15 pixels above the point and joined to it by a line from 2
            // pixels above it, in a darker shade of the series colour.
            const QPointF centre(p.pixel.x(), p.pixel.y() - 15);
            const QColor dark = series.color.darker(120);
            painter->setPen(dark);
            painter->drawLine(QPointF(p.pixel.x(), p.pixel.y() - 2), centre);
            painter->setPen(Qt::NoPen);
            painter->setBrush(dark);
            const QRectF box(
                centre.x() - halfWidth, centre.y() - halfHeight, 2 * halfWidth, 2 * halfHeight);
            painter->drawRect(box);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(Qt::white);
            painter->drawText(box, Qt::AlignCenter, p.label);
            painter->setFont(normal);
        }
    }
}

void AbstractChart::drawTooltips(QPainter* painter) const
{
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    const QFont normal = painter->font();
    for (const ChartPoint& p : m_nearPoints) {
        // Points with a label already show it as a decoration and get no tooltip.
        if (!p.label.isEmpty())
            continue;
        // The point's own text wins; otherwise its value is formatted. The series name goes in
        // front when that option is on.
        QString text = p.text.isEmpty() ? formatChartValue(p.value) : p.text;
        if (m_seriesNameInTooltip && p.series && !p.series->name.isEmpty())
            text = p.series->name + QLatin1Char(' ') + text;
        painter->setFont(bold);
        const QRect bounds = QFontMetrics(bold, painter->device()).boundingRect(text);
        const int w = bounds.width() + 5;
        const int h = bounds.height();
        QPointF anchor = p.pixel + m_tooltipOffset;
        // A tooltip that would cross the plot's right edge flips to the left of its anchor: width
        // 60 at x 280, with the plot ending at 300, moves to 215.
        if (anchor.x() + w > m_marginLeft + m_plotWidth)
            anchor.rx() -= static_cast<int>(w + 5);
        QColor fill = p.color;
        // The fill is partly transparent so lines under the tooltip stay visible.
        fill.setAlpha(200);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        const QRectF box(anchor.x(), anchor.y() - h, w, h);
        painter->drawRect(box);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, text);
        painter->setFont(normal);
    }
}

QRectF AbstractChart::cursorTimeBox(QPainter* painter, QString* text) const
{
    // No cursor until the mouse has been over the plot: a time at the
    // resting position would sit on the first label.
    if (!m_xAxis->isTime() || !m_showXLabels || !m_cursorInPlot)
        return QRectF();
    const double value = m_xAxis->pixelToValue(m_mousePos.x());
    // A value that is not finite falls back to 0 seconds, because converting it to an integer is
    // undefined.
    const qint64 seconds = std::isfinite(value) ? static_cast<qint64>(value) : 0;
    *text = russianDateTimeText(
        QDateTime::fromSecsSinceEpoch(seconds), QStringLiteral("hh:mm [d MMM]"));
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    const QRect bounds = QFontMetrics(bold, painter->device()).boundingRect(*text);
    const int w = bounds.width() + 5;
    const int h = bounds.height();
    // Centred on the cursor in the label row just under the plot; the label loop keeps tick labels
    // clear of it.
    return QRectF(m_mousePos.x() - w / 2.0, m_marginTop + m_plotHeight + 1, w, h);
}

void AbstractChart::drawCursorTime(QPainter* painter, const QRectF& box, const QString& text) const
{
    // An empty box means no cursor time: no time axis, labels turned off, or no cursor in the plot
    // yet.
    if (box.isEmpty())
        return;
    const QFont normal = painter->font();
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(Qt::NoPen);
    painter->setBrush(CursorColor);
    painter->drawRect(box);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->setFont(normal);
}
