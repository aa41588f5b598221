/*
 * Drives a fixed-size ring spinner with a repeating timer. Each tick advances the leading-bar
 * counter modulo the bar count and repaints, and paintEvent draws the shared ring
 * (paintSpinnerRing) around the widget's middle. start and stop show or hide the widget and run or
 * halt the timer. The ring's look is fixed at construction by defaultRing.
 */
#include "qtwaitingspinner.h"

#include "spinnerring.h"

#include <QPainter>
#include <QTimer>

namespace {
SpinnerRing defaultRing()
{
    SpinnerRing ring;
    ring.color = Qt::black;
    ring.roundness = 70.0;
    ring.minimumTrailOpacity = 15.0;
    ring.trailFadePercentage = 70.0;
    ring.numberOfLines = 12;
    ring.lineLength = 15;
    ring.lineWidth = 5;
    ring.innerRadius = 10;
    return ring;
}
} // namespace

QtWaitingSpinner::QtWaitingSpinner(
    Qt::WindowModality modality, QWidget* parent, bool centerOnParent)
    : QWidget(parent)
    , m_ring(defaultRing())
    , m_revolutionsPerSecond(1)
    , m_parent(parent)
    , m_centerOnParent(centerOnParent)
    , m_currentCounter(0)
    , m_isSpinning(false)
{
    initialize();
    setWindowModality(modality);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QtWaitingSpinner::initialize()
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &QtWaitingSpinner::rotate);
    // The square only holds the ring: 2 × (10 + 15) = 50 px per side with the default ring.
    const int side = 2 * (m_ring.innerRadius + m_ring.lineLength);
    setFixedSize(side, side);
    // One bar per tick: 1000 / (12 × 1) = 83 ms with integer division.
    m_timer->setInterval(1000 / (m_ring.numberOfLines * m_revolutionsPerSecond));
    hide();
}

void QtWaitingSpinner::setColor(const QColor& color)
{
    m_ring.color = color;
}

void QtWaitingSpinner::start()
{
    updatePosition();
    m_isSpinning = true;
    show();
    // The counter resets only when the timer was idle, so calling start while spinning does not
    // make the ring jump.
    if (!m_timer->isActive()) {
        m_timer->start();
        m_currentCounter = 0;
    }
}

void QtWaitingSpinner::stop()
{
    m_isSpinning = false;
    hide();
    if (m_timer->isActive()) {
        m_timer->stop();
        m_currentCounter = 0;
    }
}

void QtWaitingSpinner::rotate()
{
    ++m_currentCounter;
    if (m_currentCounter >= m_ring.numberOfLines)
        m_currentCounter = 0;
    update();
}

void QtWaitingSpinner::updatePosition()
{
    QWidget* parent = parentWidget();
    if (parent && m_centerOnParent)
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
}

void QtWaitingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (m_currentCounter >= m_ring.numberOfLines)
        m_currentCounter = 0;

    const int middle = m_ring.innerRadius + m_ring.lineLength;
    paintSpinnerRing(painter, QPoint(middle, middle), m_ring, m_currentCounter);
}
