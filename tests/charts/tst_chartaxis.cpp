/*
 * Tests ChartAxis, which maps a numeric or date-time range onto a pixel span given by an origin
 * and a length and builds evenly stepped ticks with labels. Date-time ranges are in seconds, as
 * the steps of 1, 60, 1800 and 86400 show, and the axis picks a time label format for each step.
 * The tests call setRange, then zoomIn or zoomOut around a value and moveOffset drags. They check
 * the step, the tick count and positions, and that empty, reversed or non-finite ranges still give
 * bounded ticks and finite pixels.
 */
#include "charts/chartaxis.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

QDateTime at(const char* text)
{
    // Text that does not match the fixed format gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

double stepOf(const ChartAxis& axis)
{
    const QList<ChartTick>& ticks = axis.ticks();
    // With fewer than two ticks there is no step, so this returns 0.
    return ticks.size() > 1 ? ticks.at(1).value - ticks.at(0).value : 0;
}

} // namespace

class TestChartAxis : public QObject
{
    Q_OBJECT

private slots:
    // A count of -1 means the tick count is not checked. Counts include both ends: 25 hours is
    // 90000 s, 50 half-hour steps and 51 ticks; 30 days gives 31, 40 s gives 41 and one hour of
    // minutes gives 61.
    void timeSteps_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("zooms");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("count");

        QTest::newRow("25 hours: half hours")
            << at("2026-03-10 00:00:00") << at("2026-03-11 01:00:00") << 0 << 1800.0 << "hh:mm"
            << 51;
        QTest::newRow("25 hours at zoom 2: still half hours")
            << at("2026-03-10 00:00:00") << at("2026-03-11 01:00:00") << 1 << 1800.0 << "hh:mm"
            << -1;
        QTest::newRow("30 days: days") << at("2026-03-01 00:00:00") << at("2026-03-31 00:00:00")
                                       << 0 << 86400.0 << "MM.dd" << 31;
        QTest::newRow("40 seconds: seconds")
            << at("2026-03-10 10:00:00") << at("2026-03-10 10:00:40") << 0 << 1.0 << "mm:ss" << 41;
        QTest::newRow("one hour: minutes")
            << at("2026-03-10 10:00:00") << at("2026-03-10 11:00:00") << 0 << 60.0 << "hh:mm" << 61;
    }
    void timeSteps()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, zooms);
        QFETCH(double, step);
        QFETCH(QString, format);
        QFETCH(int, count);

        ChartAxis axis;
        axis.setOrigin(0);
        axis.setLength(1000);
        axis.setRange(from, to);
        for (int i = 0; i < zooms; ++i)
            QVERIFY(axis.zoomIn(axis.min()));
        QCOMPARE(stepOf(axis), step);
        QCOMPARE(axis.timeFormat(), format);
        if (count >= 0)
            QCOMPARE(axis.ticks().size(), count);
        QCOMPARE(axis.ticks().first().value, axis.min());
        QVERIFY(axis.ticks().last().value <= axis.max());
    }

    // Ticks start at min without rounding, so labels run 10:07, 10:37 and so on. After 12:07 the
    // next step, 12:37, would pass 12:30, so the last tick is set to max and drawn at max's pixel.
    void ticksStartAtTheRangeAndTheLastIsPulledBack()
    {
        ChartAxis axis;
        axis.setLength(800);
        axis.setRange(at("2026-03-10 10:07:00"), at("2026-03-10 12:30:00"));
        QCOMPARE(stepOf(axis), 1800.0);
        QCOMPARE(axis.tickLabel(0), QStringLiteral("10:07"));
        QCOMPARE(axis.tickLabel(1), QStringLiteral("10:37"));
        QCOMPARE(axis.ticks().last().value, axis.max());
        QCOMPARE(axis.ticks().last().pos, static_cast<int>(axis.valueToPixel(axis.max())));
    }

    // Value ticks also start at min but end one step past max: 0 to 80 by 10 ends at 90, and 12.1
    // to 14.2 by 1 ends at 12.1 + 3 = 15.1.
    void valueTicks_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("lastValue");
        QTest::addColumn<QString>("secondLabel");

        QTest::newRow("0 to 80, ten ticks at most") << 0.0 << 80.0 << 10 << 10.0 << 90.0 << "10";
        QTest::newRow("0 to 2") << 0.0 << 2.0 << 100 << 0.1 << 2.1 << "0.1";
        QTest::newRow("12.1 to 14.2: the evener step wins")
            << 12.1 << 14.2 << 5 << 1.0 << 15.1 << "13.1";
    }
    void valueTicks()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, maxTicks);
        QFETCH(double, step);
        QFETCH(double, lastValue);
        QFETCH(QString, secondLabel);
        ChartAxis axis;
        // Inverted with origin 100 and length 100, larger values map to smaller pixel rows, as for
        // an upward axis.
        axis.setInverted(true);
        axis.setOrigin(100);
        axis.setLength(100);
        axis.setTickLimits(2, maxTicks);
        axis.setRange(min, max);
        QVERIFY(qFuzzyCompare(stepOf(axis), step));
        QCOMPARE(axis.ticks().first().value, min);
        QVERIFY(qFuzzyCompare(axis.ticks().last().value, lastValue));
        QCOMPARE(axis.tickLabel(1), secondLabel);
        // Upwards: larger values at smaller rows.
        QVERIFY(axis.ticks().at(1).pos < axis.ticks().at(0).pos);
    }

    // A zero range gives one tick at the origin (30) and a scale of 0, maps every value to the
    // origin and every pixel to min (5), and refuses to zoom. A NaN end, a ±1e300 range and a
    // reversed time range must still give few ticks and finite pixels.
    void zeroRangeAndBrokenValues()
    {
        ChartAxis axis;
        axis.setOrigin(30);
        axis.setLength(500);
        axis.reset();
        axis.setRange(5, 5);
        QCOMPARE(axis.ticks().size(), 1);
        QCOMPARE(axis.ticks().first().pos, 30);
        QCOMPARE(axis.scale(), 0.0);
        QCOMPARE(axis.valueToPixel(1e9), 30.0f);
        QCOMPARE(axis.pixelToValue(400), 5.0);
        QVERIFY(!axis.zoomIn(5));

        axis.setRange(0, std::nan(""));
        QCOMPARE(axis.ticks().size(), 1);
        axis.setRange(-1e300, 1e300);
        QVERIFY(std::isfinite(axis.valueToPixel(1e300)));
        QVERIFY(std::isfinite(axis.valueToPixel(std::nan(""))));
        QVERIFY(axis.ticks().size() <= 102);
        axis.setRange(at("2026-03-10 10:00:00"), at("2026-03-10 09:00:00"));
        QVERIFY(axis.ticks().size() <= 1);
    }

    // With length 100 and a 20-pixel end margin over a range of 10, the scale is (100 - 20) / 10 =
    // 8 pixels per unit, and a single updated signal is emitted.
    void endMarginChangesScaleButNotTicks()
    {
        ChartAxis axis;
        axis.setLength(100);
        axis.setRange(0, 10);
        QSignalSpy updated(&axis, &ChartAxis::updated);
        const int before = axis.ticks().last().pos;
        axis.setEndMargin(20);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(axis.scale(), 8.0);
        QCOMPARE(axis.ticks().last().pos, before);
    }

    // At zoom 1 the offset equals the origin, 10, and drags are refused. zoomIn doubles the zoom
    // and keeps noon within one pixel of where it was. A drag that would show blank before the
    // data is refused whole and leaves the offset unchanged.
    void dragAndZoom()
    {
        ChartAxis axis;
        axis.setOrigin(10);
        axis.setLength(1000);
        axis.setRange(at("2026-03-10 00:00:00"), at("2026-03-11 00:00:00"));
        // At zoom 1 the data fills the plot: no drag either way.
        QVERIFY(!axis.moveOffset(15));
        QVERIFY(!axis.moveOffset(-15));
        QCOMPARE(axis.offset(), 10);

        const double noon = axis.min() + 43200;
        const int noonPixel = static_cast<int>(axis.valueToPixel(noon));
        QVERIFY(axis.zoomIn(noon));
        QCOMPARE(axis.zoom(), 2.0);
        QVERIFY(std::abs(static_cast<int>(axis.valueToPixel(noon)) - noonPixel) <= 1);
        // Blank at the start would show: refused as a whole.
        const int offset = axis.offset();
        QVERIFY(!axis.moveOffset(2000));
        QCOMPARE(axis.offset(), offset);
        QVERIFY(axis.moveOffset(100));
        QCOMPARE(axis.offset(), offset + 100);

        // Zooming out to 1 pulls the data back flush with the plot.
        QVERIFY(axis.zoomOut(noon));
        QCOMPARE(axis.zoom(), 1.0);
        QCOMPARE(axis.offset(), 10);
        QVERIFY(axis.zoomOut(noon));
        QCOMPARE(axis.zoom(), 1.0);
        QCOMPARE(axis.offset(), 10);
        QCOMPARE(axis.pixelToValue(10), axis.min());
    }

    // 200 zoom-in attempts at the middle of a 31-day range. Fewer than 25 are accepted, because
    // zooming stops before the visible span falls below two of the smallest steps. Throughout, at
    // most 110 ticks exist and all lie within -1700 to 3300 pixels. reset brings back zoom 1 and
    // 32 daily ticks.
    void wheelZoomOnAMonthStaysBounded()
    {
        ChartAxis axis;
        axis.setOrigin(0);
        axis.setLength(1600);
        axis.setRange(at("2026-03-01 00:00:00"), at("2026-04-01 00:00:00"));
        const double middle = axis.min() + axis.range() / 2;
        int accepted = 0;
        for (int i = 0; i < 200; ++i) {
            if (axis.zoomIn(middle))
                ++accepted;
            QVERIFY2(axis.ticks().size() <= 110, qPrintable(QString::number(axis.ticks().size())));
        }
        // The visible part never holds fewer than two of the smallest steps.
        QVERIFY(axis.range() / axis.zoom() >= 2 * ChartAxis::SmallestTimeStep);
        QVERIFY(accepted < 25);
        for (const ChartTick& tick : axis.ticks())
            QVERIFY(tick.pos >= -1700 && tick.pos <= 3300);
        axis.reset();
        QCOMPARE(axis.zoom(), 1.0);
        QCOMPARE(axis.ticks().size(), 32);
    }
};

QTEST_MAIN(TestChartAxis)
#include "tst_chartaxis.moc"
