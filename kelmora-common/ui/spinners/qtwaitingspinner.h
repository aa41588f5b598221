#ifndef KELMORA_QTWAITINGSPINNER_H
#define KELMORA_QTWAITINGSPINNER_H

#include "spinnerring.h"

#include <QColor>
#include <QWidget>

class QTimer;

// Small square busy indicator on a translucent background, with its own
// window modality. Asked to, it centres itself on its parent when started.
class QtWaitingSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit QtWaitingSpinner(Qt::WindowModality modality = Qt::NonModal, QWidget* parent = nullptr,
        bool centerOnParent = true);

    void setColor(const QColor& color);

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

    SpinnerRing m_ring;
    int m_revolutionsPerSecond;
    QTimer* m_timer = nullptr;
    QWidget* m_parent;
    bool m_centerOnParent;
    int m_currentCounter;
    bool m_isSpinning;
};

#endif
