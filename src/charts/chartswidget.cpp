/*
 * Stacks chart strips in a vertical splitter over one shared time axis and turns mouse input into
 * signals that every strip follows. addChart gives each strip the main axis, or takes the first
 * strip's own axis as the main one. It then initialises the strip, puts it at the top of the
 * splitter and wires it to the cursor, zoom, drag and reset signals. Strips other than the time
 * line and hidden ones also get a checkable menu entry. A left-button move shifts the axis offset,
 * a plain move reports the cursor, and the wheel zooms about the time under the pointer.
 */
#include "chartswidget.h"
#include "applogging.h"

#include "abstractchart.h"
#include "chartaxis.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QMouseEvent>
#include <QWheelEvent>

MySplitter::MySplitter(ChartsWidget* charts)
    : QSplitter(Qt::Vertical, charts)
    , m_charts(charts)
{
    // Mouse tracking lets moves with no button pressed arrive, so the cursor can follow the mouse.
    setMouseTracking(true);
}

void MySplitter::mouseMoveEvent(QMouseEvent* event)
{
    m_charts->mouseMoveEvent(event);
}

ChartsWidget::ChartsWidget()
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    m_layout.setSpacing(0);
    m_layout.setContentsMargins(0, 0, 0, 0);
    m_layout.setDirection(QBoxLayout::BottomToTop);
    setLayout(&m_layout);
    m_splitter = new MySplitter(this);
    m_layout.addWidget(m_splitter);
    setMouseTracking(true);
}

ChartsWidget::~ChartsWidget()
{
    // Loops over a copy, because removeChart takes each strip out of m_charts while the loop runs.
    for (AbstractChart* chart : QList<AbstractChart*>(m_charts))
        removeChart(chart);
    m_menu.clear();
    delete m_splitter;
}

void ChartsWidget::updateData()
{
    emit resetZoomAndOffset();
}

void ChartsWidget::addChart(AbstractChart* chart)
{
    if (!chart)
        return;
    // Once a main axis exists, each new strip is reparented and switched to it. Before that, the
    // first strip with its own axis supplies one; a strip with no axis is refused before initChart
    // runs.
    if (m_mainAxis) {
        chart->setParent(this);
        chart->setXAxis(m_mainAxis);
    } else if (!chart->xAxis()) {
        qCDebug(lcCharts) << "No main axis setted";
        return;
    } else {
        m_mainAxis = chart->xAxis();
        qCDebug(lcCharts) << "Set main axis from chart" << chart->title();
    }
    chart->initChart();
    m_charts << chart;
    // A strip deleted by its owner leaves the list at once.
    connect(chart, &QObject::destroyed, this, [this, chart] { m_charts.removeAll(chart); });
    // Index 0 puts each new strip above the ones already added.
    m_splitter->insertWidget(0, chart);

    connect(
        this, &ChartsWidget::mousePositionChanged, chart, &AbstractChart::onMousePositionChanged);
    connect(this, &ChartsWidget::zoomChanged, chart, &AbstractChart::onZoomChanged);
    connect(this, &ChartsWidget::drag, chart, &AbstractChart::onDragX);
    connect(this, &ChartsWidget::resetZoomAndOffset, chart, &AbstractChart::resetChart);

    if (chart->kind() == AbstractChart::KindTimeLine || chart->kind() == AbstractChart::KindHidden)
        return;
    QAction* action = m_menu.addAction(chart->title());
    action->setCheckable(true);
    action->setChecked(chart->isVisibleTo(this));
    // The two connections keep the menu check mark and the strip's visibility in step in both
    // directions.
    connect(chart, &AbstractChart::visibilityChanged, action, &QAction::setChecked);
    connect(action, &QAction::triggered, chart, &QWidget::setVisible);
}

void ChartsWidget::removeChart(AbstractChart* chart)
{
    if (!chart || !m_charts.contains(chart))
        return;
    // Clearing the parent means this widget's destruction no longer deletes the strip, since
    // strips are not owned.
    chart->setParent(nullptr);
    m_charts.removeAll(chart);
    disconnect(this, nullptr, chart, nullptr);
}

void ChartsWidget::mousePressEvent(QMouseEvent* event)
{
    // Qt's default double-click handler calls mousePressEvent, which is how the double-click type
    // arrives here.
    if (event->type() == QEvent::MouseButtonDblClick)
        emit resetZoomAndOffset();
}

void ChartsWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        // The offset is the distance since the last move: going from x 200 to x 215 gives 15. drag
        // is emitted only when the axis accepts the move.
        const int delta = event->pos().x() - m_lastMousePos.x();
        if (m_mainAxis && m_mainAxis->moveOffset(delta))
            emit drag(delta);
        m_lastMousePos = event->pos();
        return;
    }
    m_lastMousePos = event->pos();
    emit mousePositionChanged(m_lastMousePos);
}

void ChartsWidget::wheelEvent(QWheelEvent* event)
{
    if (!m_mainAxis)
        return;
    const int x = static_cast<int>(event->position().x());
    // The time under the pointer is cut to whole seconds through qint64 before zooming around it.
    const double t = static_cast<double>(static_cast<qint64>(m_mainAxis->pixelToValue(x)));
    // A positive vertical angle delta zooms in; anything else, including zero, zooms out.
    if (event->angleDelta().y() > 0)
        m_mainAxis->zoomIn(t);
    else
        m_mainAxis->zoomOut(t);
    emit zoomChanged();
}

void ChartsWidget::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu.popup(event->globalPos());
}
