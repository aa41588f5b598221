/*
 * Tests single chart strips apart from the dock: how ChartsWidget stacks strips and keeps its
 * menu, and how ChartSensor builds series from a PBSensor of each type. makeSensor builds the
 * sensor message. Attached wires one ChartSensor to a charts widget over an axis that spans the
 * values. It does this in a fixed order: axis range, main axis, period, sensor config, then adding
 * the strip. Each strip test then reads the main, minimum and maximum series, the y axis, the
 * height, or a rendered image.
 */
#include "charts/chartaxis.h"
#include "charts/chartsensor.h"
#include "charts/chartstrips.h"
#include "charts/chartswidget.h"
#include "events.pb.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// idEvent 0, idEventB -1 and a null extData mean "not set", and makeSensor writes only the fields
// that differ from these.
struct Value
{
    uint time;
    double value;
    int idEvent = 0;
    int idEventB = -1;
    const char* extData = nullptr;
};

// The same id, name and type go on the sensor and on its config. A chartType of 0 leaves charttype
// unset, and the strip fills it in: 2 for type 3 and 1 for type 1 in the tests below.
PBSensor makeSensor(int type, std::initializer_list<Value> values, int chartType = 0)
{
    PBSensor sensor;
    sensor.set_id(1);
    sensor.set_name("Датчик");
    sensor.set_type(static_cast<uint32_t>(type));
    sensor.mutable_config()->set_id(1);
    sensor.mutable_config()->set_name("Датчик");
    sensor.mutable_config()->set_type(type);
    if (chartType)
        sensor.mutable_config()->set_charttype(chartType);
    for (const Value& v : values) {
        PBSensorValue* data = sensor.add_data();
        data->set_time(v.time);
        data->set_valued(v.value);
        if (v.idEvent)
            data->set_idevent(v.idEvent);
        if (v.idEventB >= 0)
            data->set_ideventb(v.idEventB);
        if (v.extData)
            data->set_extdata(v.extData);
    }
    return sensor;
}

// A strip attached to a charts widget over an axis spanning the values.
struct Attached
{
    ChartAxis axis;
    ChartsWidget charts;
    // Allocated apart and deleted in the destructor, because ChartsWidget does not own its strips.
    ChartSensor* strip = new ChartSensor;
    PBSensor sensor;

    // The axis spans the earliest to the latest value time. With no values both ends are 1000, so
    // from never stays at the uint maximum.
    explicit Attached(const PBSensor& s, uint periodEnd = 0)
        : sensor(s)
    {
        uint from = std::numeric_limits<uint>::max(), to = 0;
        for (const PBSensorValue& v : sensor.data()) {
            from = std::min(from, v.time());
            to = std::max(to, v.time());
        }
        if (sensor.data_size() == 0)
            from = to = 1000;
        // The axis end moves out to periodEnd when that comes after the last value.
        axis.setRange(QDateTime::fromSecsSinceEpoch(from),
            QDateTime::fromSecsSinceEpoch(std::max(to, periodEnd)));
        charts.setMainAxis(&axis);
        // The period ends at periodEnd when given, otherwise at the last value's time.
        strip->setPeriod(from, periodEnd ? periodEnd : to);
        // The strip gets a pointer to the member copy, so the tests can read back what it writes
        // into the config.
        strip->setSensorConfig(&sensor);
        charts.addChart(strip);
        strip->show();
        charts.resize(600, 120);
        charts.show();
    }
    ~Attached() { delete strip; }

    // Collects the non-empty labels in point order.
    QStringList labels()
    {
        QStringList result;
        for (const ChartPoint& p : strip->mainSeries()->points)
            if (!p.label.isEmpty())
                result << p.label;
        return result;
    }
    // Paints through myRender straight into a 600 × 80 image, without showing the widget.
    QImage render()
    {
        QImage image(600, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        strip->myRender(&painter);
        return image;
    }
};

} // namespace

class TestChartStrips : public QObject
{
    Q_OBJECT

private slots:
    void stripsStackNewestOnTopAndTheMenuFollows()
    {
        ChartAxis axis;
        axis.setRange(QDateTime::fromSecsSinceEpoch(1000), QDateTime::fromSecsSinceEpoch(5000));
        ChartsWidget charts;
        charts.setMainAxis(&axis);
        auto* timeLine = new ChartTimeLine;
        auto* a = new ChartSpeed;
        auto* b = new ChartSatellites;
        auto* c = new ChartMove;
        // The strips are added as time line, speed, satellites, movement; the newest goes on top,
        // so movement sits at index 0 and the time line at index 3.
        for (AbstractChart* chart :
            { static_cast<AbstractChart*>(timeLine), static_cast<AbstractChart*>(a),
                static_cast<AbstractChart*>(b), static_cast<AbstractChart*>(c) }) {
            charts.addChart(chart);
            chart->show();
        }
        charts.resize(500, 300);
        charts.show();
        QCOMPARE(charts.splitter()->widget(0), static_cast<QWidget*>(c));
        QCOMPARE(charts.splitter()->widget(3), static_cast<QWidget*>(timeLine));
        // Default heights: 40 for the speed strip and 15 for the time line.
        QCOMPARE(a->height(), 40);
        QCOMPARE(timeLine->height(), 15);
        QCOMPARE(a->xAxis(), &axis);

        // The time line has no menu entry; the others follow their strips.
        const QList<QAction*> actions = charts.menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Скорость"));
        QVERIFY(actions.at(0)->isChecked());
        // Triggering the menu entry hides the strip and unchecks the entry; showing the strip
        // again checks it.
        actions.at(0)->trigger();
        QVERIFY(a->isHidden());
        QVERIFY(!actions.at(0)->isChecked());
        a->show();
        QVERIFY(actions.at(0)->isChecked());

        // Strips are not owned: the widget lets them go.
        charts.removeChart(c);
        QVERIFY(!c->parent());
        delete c;
        QCOMPARE(charts.charts().size(), 3);
        delete timeLine;
        delete a;
        delete b;
    }

    // No main axis was set, so addChart refuses the strip and leaves its parent null; the strip is
    // destroyed as a stack object.
    void stripWithoutAnyAxisIsRefused()
    {
        ChartsWidget charts;
        ChartSpeed strip;
        charts.addChart(&strip);
        QVERIFY(charts.charts().isEmpty());
        QVERIFY(!strip.parent());
    }

    void onOffIntervals()
    {
        // Values 0, 5, 5, 0, 7 with the period ending at 5000 give on at 1600, off at 2800, on at
        // 3400, and a close at 5000. The repeated 5 at 2200 and the starting 0 add no points.
        Attached a(
            makeSensor(3, { { 1000, 0 }, { 1600, 5 }, { 2200, 5 }, { 2800, 0 }, { 3400, 7 } }),
            5000);
        QCOMPARE(a.sensor.config().charttype(), 2);
        const QVector<ChartPoint>& points = a.strip->mainSeries()->points;
        QCOMPARE(points.size(), 4);
        QCOMPARE(points.at(0).time, 1600.0);
        QCOMPARE(points.at(1).time, 2800.0);
        QCOMPARE(points.at(2).time, 3400.0);
        QCOMPARE(points.at(3).time, 5000.0);
        QVERIFY(points.at(0).text.startsWith(QStringLiteral(" вкл ")));
        QVERIFY(points.at(3).text.startsWith(QStringLiteral(" выкл ")));
        // The on/off strip is 23 pixels high with a y axis up to 2.
        QCOMPARE(a.strip->height(), 23);
        QCOMPARE(a.strip->yAxis()->max(), 2.0);
        QCOMPARE(a.strip->mainSeries()->color, QColor(QStringLiteral("steelblue")));
    }

    void fuelMarksAndLabels()
    {
        // The third field is idEvent and the fourth idEventB. The labels' litres agree with the
        // jumps rounded: 95.6 − 40.0 = 55.6 gives 56, and 60.0 − 42.4 = 17.6 gives 18.
        Attached a(makeSensor(1,
            { { 1000, 40.0, 905 }, { 1060, 95.6, 906, 0 }, { 1120, 60.0, 907 },
                { 1180, 42.4, 908, 0 }, { 1240, 42.0, 0, 12 }, { 1300, 41.0 } }));
        QCOMPARE(a.labels(), (QStringList { "Заправка 56л", "Cлив 18л", "Событие: 12" }));
        QVERIFY(a.strip->mainSeries()->points.at(0).marked);
        QVERIFY(!a.strip->mainSeries()->points.at(5).marked);
        QCOMPARE(a.sensor.config().charttype(), 1);
    }

    void stateLabels()
    {
        // A whole value prints bare, a fractional one with two decimals, and extData text takes
        // the place of the number.
        Attached a(
            makeSensor(8, { { 1000, 3, 5 }, { 1100, 2.5, 5 }, { 1200, 4, 5, -1, "Погрузка" } }));
        QCOMPARE(a.labels(), (QStringList { "Статус: 3", "Статус: 2.50", "Статус: Погрузка" }));
        QCOMPARE(a.strip->height(), 40);
        QCOMPARE(a.strip->mainSeries()->type, 3);
    }

    void gapsTurnGrey_data()
    {
        QTest::addColumn<uint>("gap");
        QTest::addColumn<bool>("grey");
        // The grey boundary lies between a gap of 780 and one of 781 seconds.
        QTest::newRow("781 s") << 781u << true;
        QTest::newRow("780 s") << 780u << false;
    }
    void gapsTurnGrey()
    {
        QFETCH(uint, gap);
        QFETCH(bool, grey);
        // Only the point before the gap turns grey; point 1, followed by 60 seconds, stays
        // steelblue.
        Attached a(makeSensor(4, { { 1000, 1 }, { 1000 + gap, 2 }, { 1000 + gap + 60, 3 } }));
        QCOMPARE(
            a.strip->mainSeries()->points.at(0).color == QColor(QStringLiteral("gainsboro")), grey);
        QCOMPARE(a.strip->mainSeries()->points.at(1).color, QColor(QStringLiteral("steelblue")));
    }

    void minimumLineAndRange()
    {
        PBSensor sensor = makeSensor(4, { { 1000, 20 }, { 1100, 30 }, { 1200, 25 } });
        // A minimum below the data pulls the y axis down to 10. A maximum of 28.5 below the data's
        // 30 leaves the axis top at 30.
        sensor.mutable_config()->set_minvalue(10);
        sensor.mutable_config()->set_maxvalue(28.5f);
        Attached a(sensor);
        QCOMPARE(a.strip->yAxis()->min(), 10.0);
        QCOMPARE(a.strip->yAxis()->max(), 30.0);
        // Each limit line is two dashed points that run from the first value's time to the last,
        // 1000 to 1200.
        QCOMPARE(a.strip->minSeries()->points.size(), 2);
        QCOMPARE(a.strip->minSeries()->points.at(0).text, QStringLiteral("Мин.: 10"));
        QCOMPARE(a.strip->maxSeries()->points.at(1).text, QStringLiteral("Макс.: 28.5"));
        QCOMPARE(a.strip->minSeries()->points.at(1).time, 1200.0);
        QCOMPARE(a.strip->minSeries()->penStyle, Qt::DashLine);
    }

    void autoScaleKeepsZero()
    {
        // With no limits set, the scale starts at 0, not at the lowest value of 50.
        Attached a(makeSensor(4, { { 1000, 50 }, { 1100, 80 } }));
        QCOMPARE(a.strip->yAxis()->min(), 0.0);
        QCOMPARE(a.strip->yAxis()->max(), 80.0);
    }

    void badValuesNeverBreakTheStrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<uint>>("times");
        const double nan = std::nan("");
        QTest::newRow("no values") << 4 << QList<double> {} << QList<uint> {};
        QTest::newRow("one value") << 4 << QList<double> { 5 } << QList<uint> { 1000 };
        QTest::newRow("out of order")
            << 4 << QList<double> { 1, 2, 3 } << QList<uint> { 3000, 1000, 2000 };
        QTest::newRow("NaN") << 4 << QList<double> { 1, nan, 3 }
                             << QList<uint> { 1000, 1100, 1200 };
        QTest::newRow("huge") << 4 << QList<double> { 1e300, -1e300, 1e308 }
                              << QList<uint> { 1000, 1100, 1200 };
        QTest::newRow("infinite") << 4
                                  << QList<double> { std::numeric_limits<double>::infinity(), 2 }
                                  << QList<uint> { 1000, 1100 };
        QTest::newRow("same time") << 4 << QList<double> { 1, 2 } << QList<uint> { 1000, 1000 };
        QTest::newRow("on/off out of order")
            << 3 << QList<double> { 1, 0, 1 } << QList<uint> { 3000, 1000, 2000 };
        QTest::newRow("unknown chart type")
            << 4 << QList<double> { 1, 2 } << QList<uint> { 1000, 1100 };
    }
    void badValuesNeverBreakTheStrip()
    {
        QFETCH(int, type);
        QFETCH(QList<double>, values);
        QFETCH(QList<uint>, times);
        PBSensor sensor = makeSensor(type, {});
        for (int i = 0; i < values.size(); ++i) {
            PBSensorValue* v = sensor.add_data();
            v->set_time(times.at(i));
            v->set_valued(values.at(i));
        }
        // The data tag picks out the row whose config gets charttype 9, since the columns carry
        // only the sensor type.
        if (QByteArray(QTest::currentDataTag()) == "unknown chart type")
            sensor.mutable_config()->set_charttype(9);
        Attached a(sensor);
        const QImage image = a.render();
        QVERIFY(!image.isNull());
        for (const ChartPoint& p : a.strip->mainSeries()->points) {
            // Every point must have a finite pixel and value, even in the NaN, infinite and huge
            // rows.
            QVERIFY(std::isfinite(p.pixel.x()) && std::isfinite(p.pixel.y()));
            QVERIFY(std::isfinite(p.value));
        }
        // Moving the cursor and rendering again runs the cursor paths on the same bad data.
        QPoint pos(300, 20);
        a.strip->onMousePositionChanged(pos);
        a.render();
        // Sorted, whatever order the values came in.
        const QVector<ChartPoint>& points = a.strip->mainSeries()->points;
        for (int i = 1; i < points.size(); ++i)
            QVERIFY(points.at(i - 1).time <= points.at(i).time);
    }

    void cursorSelectsTimeAndNearestPoints()
    {
        Attached a(makeSensor(4, { { 1000, 1 }, { 2000, 2 }, { 3000, 3 } }));
        QSignalSpy selected(a.strip, &AbstractChart::pointSelected);
        // Two pixels right of the 2000 point, so the nearest point found is the middle one.
        const int x = static_cast<int>(a.axis.valueToPixel(2000)) + 2;
        QPoint pos(x, 10);
        a.strip->onMousePositionChanged(pos);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(a.strip->nearPoints().size(), 1);
        QCOMPARE(a.strip->nearPoints().at(0).value, 2.0);
        // The same place again selects nothing new; outside the plot nothing moves.
        a.strip->onMousePositionChanged(pos);
        QCOMPARE(selected.count(), 1);
        QPoint outside(-5, 10);
        a.strip->onMousePositionChanged(outside);
        QCOMPARE(a.strip->mousePos(), QPoint(x, 10));
    }

    void wheelDragAndDoubleClickThroughTheWidget()
    {
        Attached a(makeSensor(4, { { 1000, 1 }, { 40000, 2 }, { 86000, 3 } }));
        QSignalSpy zoomed(&a.charts, &ChartsWidget::zoomChanged);
        // One wheel step up doubles the zoom; after two steps down it is 1.0, and the three steps
        // give three zoomChanged signals.
        QWheelEvent up(QPointF(300, 20), QPointF(300, 20), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&a.charts, &up);
        QCOMPARE(a.axis.zoom(), 2.0);
        QWheelEvent down(QPointF(300, 20), QPointF(300, 20), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&a.charts, &down);
        QApplication::sendEvent(&a.charts, &down);
        QCOMPARE(a.axis.zoom(), 1.0);
        QCOMPARE(zoomed.count(), 3);

        QApplication::sendEvent(&a.charts, &up);
        const float before = a.strip->mainSeries()->points.at(1).pixel.x();
        QSignalSpy moved(&a.charts, &ChartsWidget::drag);
        QTest::mouseMove(&a.charts, QPoint(300, 20));
        // A move with the left button held, 20 pixels right of the last position, sends one drag
        // and shifts the points 20 pixels right.
        QMouseEvent press(
            QEvent::MouseMove, QPointF(320, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a.charts, &press);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(a.strip->mainSeries()->points.at(1).pixel.x(), before + 20);

        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(100, 20), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        // Called directly on the widget; the double click brings the zoom, which was 2.0 after the
        // last wheel step up, back to 1.0.
        a.charts.mousePressEvent(&dbl);
        QCOMPARE(a.axis.zoom(), 1.0);
    }
};

QTEST_MAIN(TestChartStrips)
#include "tst_chartstrips.moc"
