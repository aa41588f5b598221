/*
 * Declares the two-handle slider: the properties map onto the accessors, the value and limit
 * setters are the only way the stored pair and limits change, and signals report those changes.
 * Value signals come from drags, limit signals from every real change of a limit.
 */
#ifndef TRASVIO_CTKRANGESLIDER_H
#define TRASVIO_CTKRANGESLIDER_H

#include <QRect>
#include <QSlider>

class QStyleOptionSlider;

// A slider with two handles that selects a range within minimum()..maximum().
// In full-range mode the handles move independently and a second value below
// the first selects a wrapped range (first..end, start..second), as on a clock.
class CtkRangeSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(int minimumValueLimit READ minimumValueLimit WRITE setMinimumValueLimit)
    Q_PROPERTY(int maximumValueLimit READ maximumValueLimit WRITE setMaximumValueLimit)
    Q_PROPERTY(int firstValue READ firstValue WRITE setFirstValue)
    Q_PROPERTY(int secondValue READ secondValue WRITE setSecondValue)
    Q_PROPERTY(bool symmetricMoves READ symmetricMoves WRITE setSymmetricMoves)
    Q_PROPERTY(QString handleToolTip READ handleToolTip WRITE setHandleToolTip)

public:
    explicit CtkRangeSlider(QWidget* parent = nullptr);

    int minimumValueLimit() const;
    int maximumValueLimit() const;
    int firstValue() const;
    int secondValue() const;
    bool symmetricMoves() const;
    QString handleToolTip() const;

    // Clamps and, outside full-range mode, sorts the pair; in that mode, with tracking on, the
    // limits then follow the values.
    void setValues(int first, int second);
    void setFirstValue(int value);
    void setSecondValue(int value);

    bool isWrapped() const;
    // Sets the flag directly; setValues recomputes it whenever the two values differ.
    void setWrapped(bool wrapped);
    // The selection is wrapped and both handles stand on one value: the whole circle.
    bool isFullWrap() const;

    void setSymmetricMoves(bool symmetry);
    void setHandleToolTip(const QString& toolTip);

public slots:
    // Full-range mode lets the handles cross, keeps the limits apart from the values and allows
    // wrapped selections.
    bool fullRangeMode() const;
    void setFullRangeMode(bool enable);
    // Orders and clamps into the slider range, emitting only for the limits that changed.
    void setLimits(int min, int max);
    void setMinimumValueLimit(int min);
    void setMaximumValueLimit(int max);

signals:
    void minimumValueLimitChanged(int min);
    void maximumValueLimitChanged(int max);
    void limitsChanged(int min, int max);
    // These three come from setValues only while the slider is down; the first two also come from
    // a wrap on release.
    void firstValueChanged(int min);
    void secondValueChanged(int max);
    void valuesChanged(int min, int max);

protected slots:
    void onRangeChanged(int minimum, int maximum);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Per-handle style hooks used when drawing; both default to the plain slider option.
    virtual void initFirstHandleStyleOption(QStyleOptionSlider* option) const;
    virtual void initSecondHandleStyleOption(QStyleOptionSlider* option) const;

private:
    // Flags: both bits set means the whole selection is dragged by the groove.
    enum Handle { NoHandle = 0x0, FirstHandle = 0x1, SecondHandle = 0x2 };
    Q_DECLARE_FLAGS(Handles, Handle)

    // Where along the groove a handle's leading edge can stand, in pixels.
    struct HandleTravel
    {
        int start;
        int length;
        bool upsideDown;
    };

    // `handleRect` must be non-null; it receives the hit handle's rect, or both handles' union
    // when none is hit.
    Handle hitHandle(const QPoint& point, QRect* handleRect) const;
    bool onHandle(const QPoint& point, Handle handle) const;
    HandleTravel handleTravel() const;
    int pixelToValue(int pixel) const;
    int valueToPixel(int value) const;
    int alongSlider(const QPoint& point) const;
    QRect handleRect(int position) const;
    QRect grooveRect() const;
    void drawSelection(QPainter& painter) const;
    void drawHandle(QPainter& painter, Handle handle) const;

    // Defaults until the constructor copies the base slider's range into the limits and values.
    int m_maximumValueLimit = 100;
    int m_minimumValueLimit = 0;
    int m_secondValue = 100;
    int m_firstValue = 0;
    bool m_isWrapped = false;
    // Pixels from the pointer to the held handle's leading edge, or to the selection midpoint's
    // pixel on a group drag.
    int m_clickOffset = 0;
    // Value restored when the pointer strays beyond the style's maximum drag distance.
    int m_dragStartValue = 0;
    // Half the selection width, kept for a group drag.
    int m_halfWidth = 0;
    // Set on press and cleared on release; picks the drag case, the sunken handle and the drawing
    // order.
    Handles m_selectedHandles = NoHandle;
    bool m_symmetricMoves = false;
    QString m_handleToolTip;
    bool m_fullRangeMode = false;
};

#endif
