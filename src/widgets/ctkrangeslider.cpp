/*
 * Implements the two-handle slider on top of QSlider: the base class keeps the range, orientation
 * and style, while the two values, their limits and the wrap flag live here. Presses pick a handle
 * or, on the groove, both; moves map the pointer to a value through the style and feed setValues,
 * which clamps, sorts outside full-range mode, sets the wrap flag and signals only while a handle
 * is held. Painting draws the groove, then the selection band, then the handles.
 */
#include "ctkrangeslider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QToolTip>

CtkRangeSlider::CtkRangeSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // Limits and values start at the base slider's current range, overriding the field defaults.
    m_maximumValueLimit = maximum();
    m_minimumValueLimit = minimum();
    m_secondValue = maximum();
    m_firstValue = minimum();
    // Keeps values and limits inside the range whenever the base range changes.
    connect(this, &QAbstractSlider::rangeChanged, this, &CtkRangeSlider::onRangeChanged);
}

int CtkRangeSlider::minimumValueLimit() const
{
    return m_minimumValueLimit;
}

int CtkRangeSlider::maximumValueLimit() const
{
    return m_maximumValueLimit;
}

int CtkRangeSlider::firstValue() const
{
    return m_firstValue;
}

int CtkRangeSlider::secondValue() const
{
    return m_secondValue;
}

bool CtkRangeSlider::symmetricMoves() const
{
    return m_symmetricMoves;
}

QString CtkRangeSlider::handleToolTip() const
{
    return m_handleToolTip;
}

bool CtkRangeSlider::fullRangeMode() const
{
    return m_fullRangeMode;
}

void CtkRangeSlider::setFullRangeMode(bool enable)
{
    m_fullRangeMode = enable;
}

bool CtkRangeSlider::isWrapped() const
{
    return m_isWrapped;
}

void CtkRangeSlider::setWrapped(bool wrapped)
{
    m_isWrapped = wrapped;
}

bool CtkRangeSlider::isFullWrap() const
{
    return m_isWrapped && m_firstValue == m_secondValue;
}

void CtkRangeSlider::setSymmetricMoves(bool symmetry)
{
    m_symmetricMoves = symmetry;
}

void CtkRangeSlider::setHandleToolTip(const QString& toolTip)
{
    m_handleToolTip = toolTip;
}

void CtkRangeSlider::setLimits(int min, int max)
{
    // Arguments are ordered and clamped into the range: with range 0..100, setLimits(80, 20) gives
    // 20..80 and setLimits(-5, 150) gives 0..100.
    const int lower = qBound(minimum(), qMin(min, max), maximum());
    const int upper = qBound(minimum(), qMax(min, max), maximum());
    const bool lowerChanged = lower != m_minimumValueLimit;
    const bool upperChanged = upper != m_maximumValueLimit;
    m_minimumValueLimit = lower;
    m_maximumValueLimit = upper;
    // The fields are already written; when neither limit changed no signal is sent and nothing
    // repaints.
    if (!lowerChanged && !upperChanged)
        return;
    emit limitsChanged(lower, upper);
    if (lowerChanged)
        emit minimumValueLimitChanged(lower);
    if (upperChanged)
        emit maximumValueLimitChanged(upper);
    update();
}

void CtkRangeSlider::setMinimumValueLimit(int min)
{
    // Pushes the upper limit up if needed: limits 10..30 and setMinimumValueLimit(50) gives
    // 50..50.
    setLimits(min, qMax(m_maximumValueLimit, min));
}

void CtkRangeSlider::setMaximumValueLimit(int max)
{
    // Pulls the lower limit down if needed: limits 10..30 and setMaximumValueLimit(5) gives 5..5.
    setLimits(qMin(m_minimumValueLimit, max), max);
}

void CtkRangeSlider::setValues(int first, int second)
{
    int newFirst;
    int newSecond;
    // Full-range mode clamps each value on its own and keeps their order, so a second value below
    // the first stays and marks a wrapped selection; otherwise setValues(70, 20) stores 20..70.
    if (m_fullRangeMode) {
        newFirst = qBound(minimum(), first, maximum());
        newSecond = qBound(minimum(), second, maximum());
    } else {
        newFirst = qBound(minimum(), qMin(first, second), maximum());
        newSecond = qBound(minimum(), qMax(first, second), maximum());
    }
    const bool firstChanged = newFirst != m_firstValue;
    const bool secondChanged = newSecond != m_secondValue;
    // Unchanged values leave everything as it was: wrap flag, signals and painting.
    if (!firstChanged && !secondChanged)
        return;

    m_firstValue = newFirst;
    m_secondValue = newSecond;
    // Equal values are either an empty range or the whole circle; the flag
    // that was set before tells which.
    if (newFirst != newSecond)
        m_isWrapped = newSecond < newFirst;

    if (!hasTracking())
        update();
    // Value signals go out only while the slider is down, as during a drag; values set from code
    // outside a drag are silent.
    if (isSliderDown()) {
        if (firstChanged)
            emit firstValueChanged(newFirst);
        if (secondChanged)
            emit secondValueChanged(newSecond);
        emit valuesChanged(newFirst, newSecond);
    }
    if (hasTracking()) {
        triggerAction(QAbstractSlider::SliderMove);
        // Outside full-range mode the limits follow the values, and setLimits repaints when they
        // change; in full-range mode the limits stay and a plain repaint is made.
        if (m_fullRangeMode)
            update();
        else
            setLimits(newFirst, newSecond);
    }
}

void CtkRangeSlider::setFirstValue(int value)
{
    // In full-range mode only the first value moves: first 10, second 30 and setFirstValue(50)
    // gives the wrapped 50..end, start..30. Otherwise the second is pushed along, giving 50..50.
    if (m_fullRangeMode)
        setValues(value, m_secondValue);
    else
        setValues(value, qMax(value, m_secondValue));
}

void CtkRangeSlider::setSecondValue(int value)
{
    // Mirror of setFirstValue: outside full-range mode, first 10 and setSecondValue(5) gives 5..5.
    if (m_fullRangeMode)
        setValues(m_firstValue, value);
    else
        setValues(qMin(m_firstValue, value), value);
}

void CtkRangeSlider::onRangeChanged(int minimum, int maximum)
{
    // Calling setValues with the stored values clamps them into the new range; when they already
    // fit it returns at once.
    setValues(m_firstValue, m_secondValue);
    // Runs after setValues, so in this mode the limits end up spanning the whole new range even if
    // setValues has just set them to the values.
    if (!m_fullRangeMode)
        setLimits(minimum, maximum);
}

// Hooks for drawing each handle its own way; only drawHandle calls them, not hit testing.
void CtkRangeSlider::initFirstHandleStyleOption(QStyleOptionSlider* option) const
{
    initStyleOption(option);
}

void CtkRangeSlider::initSecondHandleStyleOption(QStyleOptionSlider* option) const
{
    initStyleOption(option);
}

int CtkRangeSlider::alongSlider(const QPoint& point) const
{
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

QRect CtkRangeSlider::handleRect(int position) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = position;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect CtkRangeSlider::grooveRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

bool CtkRangeSlider::onHandle(const QPoint& point, Handle handle) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool first = handle == FirstHandle;
    option.sliderPosition = first ? m_firstValue : m_secondValue;
    option.sliderValue = first ? m_minimumValueLimit : m_maximumValueLimit;
    return style()->hitTestComplexControl(QStyle::CC_Slider, &option, point, this)
        == QStyle::SC_SliderHandle;
}

CtkRangeSlider::Handle CtkRangeSlider::hitHandle(const QPoint& point, QRect* rect) const
{
    const bool first = onHandle(point, FirstHandle);
    const bool second = onHandle(point, SecondHandle);
    const QRect firstRect = handleRect(m_firstValue);
    const QRect secondRect = handleRect(m_secondValue);

    if (first && second) {
        // Both handles under the pointer: the one whose outer edge is nearer wins.
        bool firstWins;
        // Horizontal example: first handle's left edge at 100, second's right edge at 120, pointer
        // at 105: 5 < 15, so the first handle is taken.
        if (orientation() == Qt::Horizontal)
            firstWins = point.x() - firstRect.left() < secondRect.right() - point.x();
        else
            firstWins = firstRect.bottom() - point.y() < point.y() - secondRect.top();
        *rect = firstWins ? firstRect : secondRect;
        return firstWins ? FirstHandle : SecondHandle;
    }
    if (first) {
        *rect = firstRect;
        return FirstHandle;
    }
    if (second) {
        *rect = secondRect;
        return SecondHandle;
    }
    *rect = firstRect.united(secondRect);
    // With no handle hit, the rect spans both handles. `rect` must not be null: every path writes
    // it.
    return NoHandle;
}

CtkRangeSlider::HandleTravel CtkRangeSlider::handleTravel() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove
        = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle
        = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    HandleTravel travel;
    if (orientation() == Qt::Horizontal) {
        travel.start = groove.x();
        // Pixels the handle's leading edge can travel: groove x 0 and right 199 with a 20-pixel
        // handle gives 199 - 20 + 1 - 0 = 180.
        travel.length = groove.right() - handle.width() + 1 - travel.start;
    } else {
        travel.start = groove.y();
        travel.length = groove.bottom() - handle.height() + 1 - travel.start;
    }
    travel.upsideDown = option.upsideDown;
    return travel;
}

int CtkRangeSlider::pixelToValue(int pixel) const
{
    const HandleTravel travel = handleTravel();
    // With range 0..100 and a travel of 180 pixels starting at 0, pixel 90 gives value 50;
    // valueToPixel maps back the same way.
    return QStyle::sliderValueFromPosition(
        minimum(), maximum(), pixel - travel.start, travel.length, travel.upsideDown);
}

int CtkRangeSlider::valueToPixel(int value) const
{
    const HandleTravel travel = handleTravel();
    return QStyle::sliderPositionFromValue(
               minimum(), maximum(), value, travel.length, travel.upsideDown)
        + travel.start;
}

void CtkRangeSlider::mousePressEvent(QMouseEvent* event)
{
    // The XOR is nonzero when buttons other than the one just pressed are held, so such presses
    // are ignored.
    if (minimum() == maximum() || (event->buttons() ^ event->button())) {
        event->ignore();
        return;
    }
    const int position = alongSlider(event->pos());
    const bool horizontal = orientation() == Qt::Horizontal;

    QRect rect;
    const Handle handle = hitHandle(event->pos(), &rect);
    if (handle != NoHandle) {
        m_dragStartValue = handle == FirstHandle ? m_firstValue : m_secondValue;
        // Offset from the handle's leading edge, so the handle keeps its place under the pointer
        // instead of jumping to it.
        m_clickOffset = position - (horizontal ? rect.left() : rect.top());
        setSliderDown(true);
        if (m_selectedHandles != Handles(handle)) {
            m_selectedHandles = handle;
            update(rect);
        }
        event->accept();
        return;
    }

    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl control
        = style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->pos(), this);
    if (control == QStyle::SC_SliderGroove) {
        // A press on the groove grabs the whole selection by its middle.
        m_dragStartValue = static_cast<int>((m_firstValue + m_secondValue) * 0.5);
        m_clickOffset = position - valueToPixel(m_dragStartValue);
        m_halfWidth = (m_secondValue - m_firstValue) / 2;
        setSliderDown(true);
        const Handles both = Handles(FirstHandle) | SecondHandle;
        if (m_selectedHandles != both) {
            m_selectedHandles = both;
            update(rect.united(grooveRect()));
        }
        event->accept();
        return;
    }
    event->ignore();
}

void CtkRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_selectedHandles == NoHandle) {
        event->ignore();
        return;
    }
    // The pointer minus the press offset is where the leading edge should stand, turned into a
    // value.
    int newValue = pixelToValue(alongSlider(event->pos()) - m_clickOffset);

    QStyleOptionSlider option;
    initStyleOption(&option);
    const int dragDistance = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &option, this);
    // A negative metric means no limit; otherwise a pointer further than that from the widget
    // snaps the value back to where the drag began.
    if (dragDistance >= 0) {
        const QRect area
            = rect().adjusted(-dragDistance, -dragDistance, dragDistance, dragDistance);
        if (!area.contains(event->pos()))
            newValue = m_dragStartValue;
    }

    if (m_selectedHandles == FirstHandle) {
        if (!m_fullRangeMode)
            newValue = qMin(newValue, m_secondValue);
        // Symmetric moves shift the other end the opposite way: 20..80 with the first dragged to
        // 15 gives 15..85.
        setValues(
            newValue, m_symmetricMoves ? m_secondValue + (m_firstValue - newValue) : m_secondValue);
    } else if (m_selectedHandles == SecondHandle) {
        if (!m_fullRangeMode)
            newValue = qMax(m_firstValue, newValue);
        // Likewise 20..80 with the second dragged to 90 gives 10..90.
        setValues(
            m_symmetricMoves ? m_firstValue - (newValue - m_secondValue) : m_firstValue, newValue);
    } else {
        // Group drag: the selection is recentred on the pointer, 2 * m_halfWidth wide; setValues
        // clamps each end, so with range 0..100, half width 7 and centre 98 it gives 91..100.
        setValues(newValue - m_halfWidth, newValue + m_halfWidth);
    }
    event->accept();
}

void CtkRangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    // From here setValues no longer emits, which is why the wrap moves below emit their own
    // signals.
    setSliderDown(false);
    m_selectedHandles = NoHandle;

    // On a circle both ends of the slider are one point: a handle dropped on
    // one end of a wrapped selection goes to the other.
    if (m_isWrapped) {
        // Range 0..100: a wrapped 100..end, start..30 becomes 0..30; the values differ and 30 is
        // not below 0, so it is stored unwrapped. Only firstValueChanged is sent, not
        // valuesChanged.
        if (m_firstValue == maximum()) {
            setValues(minimum(), m_fullRangeMode ? m_secondValue : qMax(minimum(), m_secondValue));
            emit firstValueChanged(m_firstValue);
        }
        // Likewise a wrapped 70..end, start..0 becomes 70..100, unwrapped.
        if (m_secondValue == minimum()) {
            setValues(m_fullRangeMode ? m_firstValue : qMin(m_firstValue, maximum()), maximum());
            emit secondValueChanged(m_secondValue);
        }
    }
    update();
    event->accept();
}

bool CtkRangeSlider::event(QEvent* event)
{
    // The tooltip text takes the hovered handle's limit through arg, so a %1 in it shows that
    // limit.
    if (event->type() == QEvent::ToolTip && !m_handleToolTip.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        int limit = 0;
        bool overHandle = false;
        // The first handle is tested first, so where the handles overlap the minimum limit is
        // shown.
        if (onHandle(help->pos(), FirstHandle)) {
            limit = m_minimumValueLimit;
            overHandle = true;
        } else if (onHandle(help->pos(), SecondHandle)) {
            limit = m_maximumValueLimit;
            overHandle = true;
        }
        if (overHandle) {
            QToolTip::showText(help->globalPos(), m_handleToolTip.arg(limit));
            help->accept();
            return true;
        }
    }
    return QSlider::event(event);
}

void CtkRangeSlider::drawSelection(QPainter& painter) const
{
    const QRect firstRect = handleRect(m_firstValue);
    const QRect secondRect = handleRect(m_secondValue);
    QRect groove = grooveRect();

    // Selection boxes, 4 pixels thick across the groove.
    QRect box;
    QRect secondBox;
    if (orientation() == Qt::Horizontal) {
        const int top = groove.center().y() - 2;
        const int bottom = groove.center().y() + 1;
        if (!m_isWrapped) {
            const int a = firstRect.center().x();
            const int b = secondRect.center().x();
            box = QRect(QPoint(qMin(a, b), top), QPoint(qMax(a, b), bottom));
        } else {
            // Wrapped horizontally: one band from the groove's start to the second handle and one
            // from the first handle to the groove's end.
            box = QRect(QPoint(groove.left(), top), QPoint(secondRect.center().x(), bottom));
            secondBox = QRect(QPoint(firstRect.center().x(), top), QPoint(groove.right(), bottom));
        }
    } else {
        const int left = groove.center().x() - 2;
        const int right = groove.center().x() + 1;
        if (!m_isWrapped) {
            const int a = firstRect.center().y();
            const int b = secondRect.center().y();
            box = QRect(QPoint(left, qMin(a, b)), QPoint(right, qMax(a, b)));
        } else {
            box = QRect(QPoint(left, groove.top()), QPoint(right, firstRect.center().y()));
            secondBox
                = QRect(QPoint(left, secondRect.center().y()), QPoint(right, groove.bottom()));
        }
    }

    // Pulls in the groove's right edge by one pixel; both bands are clipped to this.
    groove.adjust(0, 0, -1, 0);

    const QColor highlight = palette().color(QPalette::Normal, QPalette::Highlight);
    QLinearGradient gradient;
    if (orientation() == Qt::Horizontal)
        gradient = QLinearGradient(
            groove.center().x(), groove.top(), groove.center().x(), groove.bottom());
    else
        gradient = QLinearGradient(
            groove.left(), groove.center().y(), groove.right(), groove.center().y());
    gradient.setColorAt(0, highlight.darker(120));
    gradient.setColorAt(1, highlight.lighter(160));

    painter.save();
    painter.setPen(QPen(highlight.darker(150), 0));
    painter.setBrush(gradient);
    painter.drawRect(box.intersected(groove));
    // secondBox stays a default, invalid QRect unless the selection is wrapped.
    if (secondBox.isValid())
        painter.drawRect(secondBox.intersected(groove));
    painter.restore();
}

void CtkRangeSlider::drawHandle(QPainter& painter, Handle handle) const
{
    QStyleOptionSlider option;
    if (handle == FirstHandle) {
        initFirstHandleStyleOption(&option);
        option.sliderValue = m_minimumValueLimit;
        option.sliderPosition = m_firstValue;
    } else {
        initSecondHandleStyleOption(&option);
        option.sliderValue = m_maximumValueLimit;
        option.sliderPosition = m_secondValue;
    }
    option.subControls = QStyle::SC_SliderHandle;
    if (m_selectedHandles & handle) {
        option.activeSubControls = QStyle::SC_SliderHandle;
        option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void CtkRangeSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);

    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    // Position and value pinned to minimum, so the groove is drawn as for an empty slider before
    // the selection is painted over it.
    option.sliderPosition = minimum();
    option.sliderValue = minimum();
    painter.drawComplexControl(QStyle::CC_Slider, option);

    drawSelection(painter);

    // The selected handle is drawn last, on top of the other.
    if (m_selectedHandles & FirstHandle) {
        drawHandle(painter, SecondHandle);
        drawHandle(painter, FirstHandle);
    } else {
        drawHandle(painter, FirstHandle);
        drawHandle(painter, SecondHandle);
    }
}
