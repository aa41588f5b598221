/*
 * Draws a translucent ring of lines that rotates. A timer advances a counter by one line step and
 * repaints, and paintEvent passes the counter and the ring's look to paintSpinnerRing. start()
 * positions and shows the widget and starts the timer; stop() hides it and halts the timer. The
 * widget's size and the timer interval are set once in initialize, from the values the constructor
 * gives.
 */
#include "qtwaitingspinner.h"

#include "spinnerring.h"

#include <QPainter>
#include <QTimer>

namespace {
const QColor defaultColor = Qt::black;
}

QtWaitingSpinner::QtWaitingSpinner(Qt::WindowModality modality, QWidget* parent,
                                   bool centerOnParent)
    : QWidget(parent)
    , m_color(defaultColor)
    , m_roundness(70.0)
    , m_minimumTrailOpacity(15.0)
    , m_trailFadePercentage(70.0)
    , m_revolutionsPerSecond(1)
    , m_numberOfLines(12)
    , m_lineLength(15)
    , m_lineWidth(5)
    , m_innerRadius(10)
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
    // The square covers the ring's full diameter: 2 * (10 + 15) = 50 pixels with the defaults.
    const int side = 2 * (m_innerRadius + m_lineLength);
    setFixedSize(side, side);
    // One tick per line step: 1000 / (12 * 1) = 83 ms after integer truncation, so twelve steps
    // make about one turn a second. The line count and the rate must be nonzero.
    m_timer->setInterval(1000 / (m_numberOfLines * m_revolutionsPerSecond));
    hide();
}

void QtWaitingSpinner::setColor(const QColor& color)
{
    // Only stored here; the new colour shows at the next repaint.
    m_color = color;
}

void QtWaitingSpinner::start()
{
    updatePosition();
    m_isSpinning = true;
    show();
    // The counter resets only when the timer was idle, so calling start() while spinning doesn't
    // jump the ring back.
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
    // Wraps from the last line to the first, e.g. 11 to 0 with twelve lines.
    if (m_currentCounter >= m_numberOfLines)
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

    // Keeps the counter below the line count before it picks the leading line.
    if (m_currentCounter >= m_numberOfLines)
        m_currentCounter = 0;

    SpinnerRing ring;
    ring.color = m_color;
    ring.roundness = m_roundness;
    ring.minimumTrailOpacity = m_minimumTrailOpacity;
    ring.trailFadePercentage = m_trailFadePercentage;
    ring.numberOfLines = m_numberOfLines;
    ring.lineLength = m_lineLength;
    ring.lineWidth = m_lineWidth;
    ring.innerRadius = m_innerRadius;
    // The centre of the fixed square: 10 + 15 = 25 with the defaults, half the side set in
    // initialize.
    const int middle = m_innerRadius + m_lineLength;
    paintSpinnerRing(painter, QPoint(middle, middle), ring, m_currentCounter);
}
