#ifndef TRASVIO_CHARTSWIDGET_H
#define TRASVIO_CHARTSWIDGET_H

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

class AbstractChart;
class ChartAxis;
class ChartsWidget;

// The splitter that holds the strips; mouse moves over the (mouse-
// transparent) strips reach it and go on to the charts widget.
class MySplitter : public QSplitter
{
    Q_OBJECT
public:
    MySplitter(ChartsWidget* charts);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ChartsWidget* m_charts;
};

// Strips stacked in a vertical splitter over one shared time axis, and the
// mouse turned into what every strip follows: the cursor, dragging, wheel
// zoom around the time under the mouse, double click to reset, and a menu
// to show or hide strips. Strips are not owned: destruction detaches them.
class ChartsWidget : public QWidget
{
    Q_OBJECT
public:
    ChartsWidget();
    ~ChartsWidget() override;

    void setMainAxis(ChartAxis* axis) { m_mainAxis = axis; }
    ChartAxis* mainAxis() const { return m_mainAxis; }
    const QList<AbstractChart*>& charts() const { return m_charts; }
    QMenu* menu() { return &m_menu; }
    MySplitter* splitter() const { return m_splitter; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public slots:
    void updateData();
    void addChart(AbstractChart* chartWidget);
    void removeChart(AbstractChart* chart);

signals:
    void mousePositionChanged(QPoint& mousePos);
    void drag(int offset);
    void zoomChanged();
    void resetZoomAndOffset();

protected:
    void resizeEvent(QResizeEvent*) override { }

private:
    ChartAxis* m_mainAxis = nullptr;
    QPointer<MySplitter> m_splitter;
    QVBoxLayout m_layout;
    QPoint m_lastMousePos;
    QMenu m_menu;
    QList<AbstractChart*> m_charts;
};

#endif
