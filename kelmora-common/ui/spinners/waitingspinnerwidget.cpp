/*
 * Shows a ring spinner over the whole of its parent. The widget takes the parent's size
 * (fitToParent, also on each paint), draws the shared ring in its middle, and advances the leading
 * bar on a timer whose interval follows the bar count and speed. start and stop show or hide it
 * and run or halt the timer. When asked to, they also disable and re-enable the parent.
 */
#include "waitingspinnerwidget.h"
#include "corelogging.h"

#include "spinnerring.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

WaitingSpinnerWidget::WaitingSpinnerWidget(
    QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning)
    : QWidget(parent)
    , m_centerOnParent(centerOnParent)
    , m_disableParentWhenSpinning(disableParentWhenSpinning)
{
    // Without a parent the spinner keeps its default size, and start and stop neither move it nor
    // touch any other widget.
    if (!parent)
        qCWarning(lcCommon, "[Spinner] WaitingSpinnerWidget needs a parent to cover");
    initialize();
}

void WaitingSpinnerWidget::initialize()
{
    m_ring.color = Qt::black;
    m_ring.roundness = 100.0;
    m_ring.minimumTrailOpacity = M_PI;
    m_ring.trailFadePercentage = 80.0;
    m_ring.numberOfLines = 20;
    m_ring.lineLength = 10;
    m_ring.lineWidth = 2;
    m_ring.innerRadius = 10;
    m_revolutionsPerSecond = M_PI_2;
    m_currentCounter = 0;
    m_isSpinning = false;

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    fitToParent();
    updateTimer();
    hide();
}

void WaitingSpinnerWidget::setColor(const QColor& color)
{
    m_ring.color = color;
}

void WaitingSpinnerWidget::setNumberOfLines(int lines)
{
    // A ring needs at least one bar; zero would divide the tick by zero.
    m_ring.numberOfLines = qMax(1, lines);
    // Reset so the counter stays below the new bar count.
    m_currentCounter = 0;
    updateTimer();
}

void WaitingSpinnerWidget::setLineWidth(int width)
{
    m_ring.lineWidth = width;
    fitToParent();
}

void WaitingSpinnerWidget::start()
{
    updatePosition();
    m_isSpinning = true;
    show();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(false);
    // The counter resets only when the timer was idle, so a repeated start leaves the ring where
    // it is.
    if (!m_timer->isActive()) {
        m_timer->start();
        m_currentCounter = 0;
    }
}

void WaitingSpinnerWidget::stop()
{
    m_isSpinning = false;
    hide();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(true);
    if (m_timer->isActive()) {
        m_timer->stop();
        m_currentCounter = 0;
    }
}

void WaitingSpinnerWidget::rotate()
{
    ++m_currentCounter;
    if (m_currentCounter >= m_ring.numberOfLines)
        m_currentCounter = 0;
    update();
}

void WaitingSpinnerWidget::updatePosition()
{
    // Once fitToParent has given the widget its parent's size, this offset is zero, so it only
    // matters before that.
    if (parentWidget() && m_centerOnParent)
        move(
            parentWidget()->width() / 2 - width() / 2, parentWidget()->height() / 2 - height() / 2);
}

void WaitingSpinnerWidget::updateTimer()
{
    // One bar per tick, truncated to whole milliseconds; setNumberOfLines keeps the bar count at 1
    // or more.
    m_timer->setInterval(static_cast<int>(1000 / (m_ring.numberOfLines * m_revolutionsPerSecond)));
}

void WaitingSpinnerWidget::fitToParent()
{
    if (parentWidget())
        setFixedSize(parentWidget()->size());
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*)
{
    // The parent may have been resized since the last frame.
    fitToParent();

    QPainter painter(this);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (m_currentCounter >= m_ring.numberOfLines)
        m_currentCounter = 0;

    paintSpinnerRing(painter, QPoint(width() / 2, height() / 2), m_ring, m_currentCounter);
}
