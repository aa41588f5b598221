#ifndef TRASVIO_ABSTRACTCHART_H
#define TRASVIO_ABSTRACTCHART_H

#include "chartseries.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QVector>
#include <QString>
#include <QWidget>

class ChartAxis;
class QPainter;

// One horizontal band of a chart under the time axis shared with the other
// strips: its own value axis, its series, a grid, tick labels, point marks
// and labels, the cursor line with the time under it, and tooltips for the
// points nearest to the cursor. Strips take no mouse input themselves; the
// charts widget hands them the cursor position.
class AbstractChart : public QWidget
{
    Q_OBJECT
public:
    explicit AbstractChart(QWidget* parent = nullptr);
    ~AbstractChart() override;

    // Each strip's set-up, run when a charts widget takes it.
    virtual void initChart() = 0;

    void setXAxis(ChartAxis* axis);
    ChartAxis* xAxis() const { return m_xAxis; }
    ChartAxis* yAxis() const { return m_yAxis; }

    void addSeries(ChartSeries* series);
    const QList<ChartSeries*>& seriesList() const { return m_seriesList; }
    void fitYRange();
    QList<ChartPoint> pointsNearX(int x) const;

    void setMargins(int left, int top, int right, int bottom);
    int marginLeft() const { return m_marginLeft; }
    int marginRight() const { return m_marginRight; }
    int marginTop() const { return m_marginTop; }
    int marginBottom() const { return m_marginBottom; }
    int plotWidth() const { return m_plotWidth; }
    int plotHeight() const { return m_plotHeight; }
    QRect plotRect() const { return m_plotRect; }
    void setShowXAxisLine(bool show) { m_showXAxisLine = show; }
    void setShowYAxisLine(bool show) { m_showYAxisLine = show; }
    void setTooltipOffset(const QPoint& offset) { m_tooltipOffset = offset; }
    QPoint tooltipOffset() const { return m_tooltipOffset; }

    // Recomputes the plot area from the size and margins and hands the
    // lengths to the axes. Nothing while the strip is not on screen.
    void updateChartGeometry();
    void myRender(QPainter* painter);

    QString title() const { return m_title; }
    int kind() const { return m_kind; }
    bool autoScaleY() const { return m_autoScaleY; }
    bool showXLabels() const { return m_showXLabels; }
    bool showXGrid() const { return m_showXGrid; }
    bool showYGrid() const { return m_showYGrid; }
    bool seriesNameInTooltip() const { return m_seriesNameInTooltip; }
    QList<ChartPoint> nearPoints() const { return m_nearPoints; }
    QPoint mousePos() const { return m_mousePos; }
    // What the last painting put under the plot: the boxes of the time
    // labels, left to right, and the box of the cursor time (empty when
    // none was drawn).
    const QVector<QRectF>& drawnTimeLabels() const { return m_drawnTimeLabels; }
    QRectF drawnCursorTimeBox() const { return m_drawnCursorTimeBox; }

    // The strip kind of the time line; strips of kinds 1 and 2 get no entry
    // in the charts widget's menu.
    enum Kind { KindStrip = 0, KindTimeLine = 1, KindHidden = 2 };

signals:
    void pointSelected(ChartPoint& chartPoint);
    void visibilityChanged(bool visible);
    void addToLayout(AbstractChart* chart);
    void removeFromLayout(AbstractChart* chart);

public slots:
    void updateSeriesPositions();
    void moveSeriesXPixelPoints(int offset);
    void updateSeriesXPixelPoints();
    void onMousePositionChanged(QPoint& mousePos);
    void setChartVisible(bool show);
    void clearSeriesList();
    void resetChart();
    void onZoomChanged();
    void onDragX(int offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void drawSeries(QPainter* painter, const ChartSeries& series) const;
    void drawDecorations(QPainter* painter, const ChartSeries& series) const;
    void drawTooltips(QPainter* painter) const;
    // The box of the cursor's time under the plot and its text; empty when
    // no time is shown.
    QRectF cursorTimeBox(QPainter* painter, QString* text) const;
    void drawCursorTime(QPainter* painter, const QRectF& box, const QString& text) const;
    void resetAxesAndPoints();

    int m_marginLeft = 0;
    int m_marginRight = 0;
    int m_marginTop = 0;
    int m_marginBottom = 20;
    int m_plotHeight = 0;
    int m_plotWidth = 0;
    QRect m_plotRect;
    QFont m_font;
    int m_textHeight = 0;
    ChartAxis* m_xAxis = nullptr;
    ChartAxis* m_yAxis = nullptr;
    QList<ChartSeries*> m_seriesList;
    QPoint m_mousePos;
    // Set once the cursor has been over the plot; before that no cursor
    // line or time is drawn.
    bool m_cursorInPlot = false;
    QList<ChartPoint> m_nearPoints;
    ChartPoint m_current;
    bool m_seriesNameInTooltip = false;
    QString m_title;
    int m_kind = KindStrip;
    bool m_autoScaleY = true;
    bool m_showXAxisLine = true;
    bool m_showYAxisLine = true;
    bool m_showXLabels = false;
    bool m_showXGrid = true;
    bool m_showYGrid = true;
    QPoint m_tooltipOffset = QPoint(5, -5);
    QVector<QRectF> m_drawnTimeLabels;
    QRectF m_drawnCursorTimeBox;
};

// The value of a point as the tooltips show it: whole numbers without
// decimals, others with two.
QString formatChartValue(double value);

#endif
