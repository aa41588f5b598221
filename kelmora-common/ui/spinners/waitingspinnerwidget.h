#ifndef KELMORA_WAITINGSPINNERWIDGET_H
#define KELMORA_WAITINGSPINNERWIDGET_H

#include "spinnerring.h"

#include <QColor>
#include <QWidget>

class QTimer;

// Busy overlay: takes the size of its parent, draws a ring of bars in the
// parent's middle and can disable the parent while it spins.
class WaitingSpinnerWidget : public QWidget
{
    Q_OBJECT
public:
    WaitingSpinnerWidget(
        QWidget* parent, bool centerOnParent = true, bool disableParentWhenSpinning = true);

    void setColor(const QColor& color);
    void setNumberOfLines(int lines);
    void setLineWidth(int width);

public slots:
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void rotate();

private:
    void initialize();
    void updatePosition();
    void updateTimer();
    void fitToParent();

    SpinnerRing m_ring;
    double m_revolutionsPerSecond;
    QTimer* m_timer = nullptr;
    bool m_centerOnParent;
    bool m_disableParentWhenSpinning;
    int m_currentCounter;
    bool m_isSpinning;
};

#endif
