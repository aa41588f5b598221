/*
 * Tests the chart dock from end to end. Each test loads a day of events into a fresh EventsList,
 * and the dock follows that list to rebuild its group tabs and strips. The tests then check the
 * tabs, strip order, axis span, series points, stored settings and painted pixels. init gives
 * every test a cleared settings file, a shown main window with the dock in its bottom area, and an
 * initialised list handed to the dock. cleanup destroys the window, and the dock with it, before
 * the list. Drawings are checked by rendering a strip into a white image and reading its pixel
 * colours.
 */
#include "charts/chartdockwidget.h"
#include "charts/chartsensor.h"
#include "charts/chartstrips.h"
#include "charts/chartswidget.h"
#include "events/eventslist.h"
#include "eventsfixture.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Appends one data record per pair, in the order given. The local time text is turned into seconds
// by localSecs and the number is stored as the double value.
void addValues(PBSensor* sensor, std::initializer_list<std::pair<const char*, double>> values)
{
    for (const auto& v : values) {
        PBSensorValue* data = sensor->add_data();
        data->set_time(localSecs(v.first));
        data->set_valued(v.second);
    }
}

// A day with a trip, a parking, a trip still going at the end, and sensors in
// the groups B, A and none.
EventsBuilder dayWithSensors()
{
    // The builder's span is one whole local day, and it becomes the axis range that the first test
    // checks.
    EventsBuilder b("2026-03-10 00:00", "2026-03-11 00:00");
    // Movement starts at 08:00, parking holds at 09:00 and 12:00, and movement resumes at 13:00 up
    // to the last point at 14:00. The satellite test later reads the colours of the 08:00, 09:00
    // and 12:00 points.
    b.point("2026-03-10 08:00", 0, 8, 0, ETMove)
        .point("2026-03-10 08:30", 60, 9, 20)
        .point("2026-03-10 09:00", 0, 5, 40, ETPark)
        .point("2026-03-10 12:00", 0, 2, 40, ETPark)
        .point("2026-03-10 13:00", 30, 7, 40, ETMove)
        .point("2026-03-10 14:00", 50, 11, 80);
    // The slices mirror the points: the 09:00–13:00 slice carries true like the parking, and the
    // other two are the trips.
    b.slice("2026-03-10 08:00", "2026-03-10 09:00", false, 0, 40)
        .slice("2026-03-10 09:00", "2026-03-10 13:00", true, 40, 40)
        .slice("2026-03-10 13:00", "2026-03-10 14:00", false, 40, 80);
    // A group name puts the sensor in that tab, so the door goes to B and the power to A; the B
    // tab then holds the door and a time line.
    addValues(b.sensor("Дверь", 3, "B"), { { "2026-03-10 08:00", 0 }, { "2026-03-10 10:00", 1 } });
    // The 15:00 value here is the latest time in the whole answer, and the ignition bar in the
    // first test reaches it.
    addValues(b.sensor("Питание", 6, "A"),
        { { "2026-03-10 07:00", 12.4 }, { "2026-03-10 15:00", 13.9 } });
    // This sensor has no group, and the dock writes the main group's name into its config, as the
    // first test checks on sensors(2).
    addValues(b.sensor("Топливо", 1), { { "2026-03-10 08:00", 50 }, { "2026-03-10 14:00", 41 } });
    // A sensor with no values gets no strip: the main tab lists only ignition and fuel above the
    // track strips.
    b.sensor("Пустой", 4);
    // Added last, so it sits topmost in the main tab, at splitter index 0.
    addValues(b.sensor("Зажигание", 2, "Основное"), { { "2026-03-10 13:00", 1 } });
    return b;
}

// Reads strip titles in splitter order, top first. Every splitter widget is cast to AbstractChart.
QStringList stripTitles(ChartsWidget* charts)
{
    QStringList titles;
    for (int i = 0; i < charts->splitter()->count(); ++i)
        titles << static_cast<AbstractChart*>(charts->splitter()->widget(i))->title();
    return titles;
}

} // namespace

class TestChartDock : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Recreated by init for each test, on the same ini file.
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QMainWindow> window;
    // Not owned here; the window holds it once it is added as a dock widget.
    ChartDockWidget* dock = nullptr;
    std::unique_ptr<EventsList> list;

private slots:
    void init()
    {
        // The ini file lives in a temporary directory shared by every test of the run, so clear()
        // empties what an earlier test stored.
        settings = std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        settings->clear();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        dock = new ChartDockWidget(settings.get(), window.get());
        window->addDockWidget(Qt::BottomDockWidgetArea, dock);
        list = std::make_unique<EventsList>();
        list->init();
        dock->setEventsList(list.get());
        // 1200 pixels of width leave the time line more than 1000 pixels of plot, which
        // timeLabelsNeverOverlap waits for.
        window->resize(1200, 500);
        window->show();
    }
    void cleanup()
    {
        // The window goes first, taking the dock with it, so the dock never outlives the list it
        // was given.
        window.reset();
        list.reset();
    }

    // The tabs are ordered with the main group first, then A, then B, although the sensors were
    // added with B ahead of A.
    void tabsAndStripsFollowTheGroups()
    {
        QCOMPARE(dock->windowTitle(), QStringLiteral("Графики"));
        QCOMPARE(dock->tabWidget()->count(), 0);
        // Only loading through onEventsLoaded creates tabs; before it the dock has none.
        list->onEventsLoaded(dayWithSensors().take());
        QTabWidget* tabs = dock->tabWidget();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Основное"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("A"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("B"));
        // Top to bottom: sensors (the last topmost), satellites, speed, movement, time line.
        QCOMPARE(stripTitles(dock->chartsOfGroup("Основное")),
            (QStringList {
                "Зажигание", "Топливо", "Спутники", "Скорость", "Движение", "Временная шкала" }));
        // The A tab holds only its sensor and a time line; the track strips appear only in the
        // main tab.
        QCOMPARE(
            stripTitles(dock->chartsOfGroup("A")), (QStringList { "Питание", "Временная шкала" }));
        // A sensor without a group now names the main one.
        QCOMPARE(list->events()->sensors(2).config().groupname(), std::string("Основное"));
        // The axis takes the builder's 00:00–24:00 span, not the data's 07:00–15:00.
        QCOMPARE(dock->axis()->min(), double(localSecs("2026-03-10 00:00")));
        QCOMPARE(dock->axis()->max(), double(localSecs("2026-03-11 00:00")));

        // Two trips: the first ends at the park point, the second runs to the last point.
        const QVector<ChartPoint>& moves = dock->chartMove()->series()->points;
        // Two points per trip: index 0 is 08:00, index 1 is the 09:00 park point, index 2 is
        // 13:00, and index 3 is the last point at 14:00.
        QCOMPARE(moves.size(), 4);
        QCOMPARE(moves.at(1).time, double(localSecs("2026-03-10 09:00")));
        QCOMPARE(moves.at(1).text, QStringLiteral(" Конец движения 09:00"));
        QCOMPARE(moves.at(3).time, double(localSecs("2026-03-10 14:00")));
        // Colours follow the track points: the 09:00 point is orange, the 12:00 point red, and the
        // 08:00 point teal.
        QCOMPARE(dock->chartSatellites()->series()->points.at(2).color, QColor(0xFF, 0x8C, 0x00));
        QCOMPARE(dock->chartSatellites()->series()->points.at(3).color, QColor(Qt::red));
        QCOMPARE(
            dock->chartSatellites()->series()->points.at(0).color, QColor(QStringLiteral("teal")));

        // The ignition is still on at its last value: its bar reaches the
        // latest time of the answer (the power's last value), not the period end.
        ChartSensor* ignition
            = static_cast<ChartSensor*>(dock->chartsOfGroup("Основное")->splitter()->widget(0));
        QCOMPARE(ignition->mainSeries()->points.last().time, double(localSecs("2026-03-10 15:00")));
    }

    // 10 strips in all: 6 in the main tab, plus a sensor and a time line in each of A and B.
    void aRebuildFreesEveryStrip()
    {
        list->onEventsLoaded(dayWithSensors().take());
        // A QPointer turns null when its chart is deleted, so the check after the reloads proves
        // each old strip was freed, not just taken out.
        QList<QPointer<AbstractChart>> old;
        for (const char* group : { "Основное", "A", "B" })
            for (AbstractChart* chart : dock->chartsOfGroup(group)->charts())
                old << chart;
        QCOMPARE(old.size(), 10);
        QCOMPARE(dock->stripCount(), 10);
        // After five more rebuilds the count is still 10, so strips do not pile up across reloads.
        for (int i = 0; i < 5; ++i)
            list->onEventsLoaded(dayWithSensors().take());
        for (const QPointer<AbstractChart>& chart : old)
            QVERIFY(chart.isNull());
        QCOMPARE(dock->stripCount(), 10);
        // Clearing the list removes every tab and every strip.
        list->clear();
        QCOMPARE(dock->tabWidget()->count(), 0);
        QCOMPARE(dock->stripCount(), 0);
    }

    void choosingATripRespansTheAxis()
    {
        list->onEventsLoaded(dayWithSensors().take());
        ChartsWidget* main = dock->chartsOfGroup("Основное");
        // One zoom step around noon doubles the zoom to 2.0, and choosing a trip must undo it.
        dock->axis()->zoomIn(localSecs("2026-03-10 12:00"));
        QCOMPARE(dock->axis()->zoom(), 2.0);
        QmlTreeModel* model = list->model();
        // Model item 2 is the first trip; choosing it spans the axis over 08:00–09:00 and sets the
        // zoom back to 1.0.
        model->setCurrentItem(model->itemAt(2), true); // the first trip
        QCOMPARE(dock->axis()->min(), double(localSecs("2026-03-10 08:00")));
        QCOMPARE(dock->axis()->max(), double(localSecs("2026-03-10 09:00")));
        QCOMPARE(dock->axis()->zoom(), 1.0);
        Q_UNUSED(main);

        // An event item has no span: nothing changes.
        EventsBuilder withEvent = dayWithSensors();
        // An event code at 08:10 becomes model item 3, of type eventCode.
        withEvent.type(1, "Событие").code("2026-03-10 08:10", 1);
        list->onEventsLoaded(withEvent.take());
        // Item 2 is chosen first so the axis has a known minimum before item 3 is chosen.
        model->setCurrentItem(model->itemAt(2), false);
        const double min = dock->axis()->min();
        model->setCurrentItem(model->itemAt(3), false);
        QCOMPARE(model->itemAt(3)->jsonValue("type").toString(), QStringLiteral("eventCode"));
        QCOMPARE(dock->axis()->min(), min);
    }

    void stripVisibilityIsStoredButNotByHidingTheDock()
    {
        // Stored before the load, so the speed strip is built hidden while the others show.
        settings->setValue(QStringLiteral("Charts/Speed"), false);
        list->onEventsLoaded(dayWithSensors().take());
        QVERIFY(dock->chartSpeed()->isHidden());
        QVERIFY(!dock->chartMove()->isHidden());
        // Hiding the dock hides its strips, but no key is written: Charts/Move stays absent and
        // reads as its default.
        dock->hide();
        QCOMPARE(settings->value(QStringLiteral("Charts/Move"), true).toBool(), true);
        QVERIFY(!settings->contains(QStringLiteral("Charts/Move")));
        dock->show();
        // Hiding a strip on its own is stored, under the key named after the strip.
        dock->chartMove()->hide();
        QCOMPARE(settings->value(QStringLiteral("Charts/Move")).toBool(), false);
    }

    void cursorTimeReachesTheDock()
    {
        list->onEventsLoaded(dayWithSensors().take());
        QList<double> times;
        // Collects the time of every pointSelected signal that the dock passes on.
        connect(
            dock, &ChartDockWidget::pointSelected, this, [&](ChartPoint& p) { times << p.time; });
        ChartsWidget* main = dock->chartsOfGroup("Основное");
        QMouseEvent move(
            QEvent::MouseMove, QPointF(400, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The strips take the cursor once they have been laid out.
        QTRY_VERIFY((QApplication::sendEvent(main, &move), !times.isEmpty()));
        // Every strip of the tab follows the cursor; each reports the same time.
        for (double time : times)
            QCOMPARE(time, times.first());
        // The shared time lies strictly inside the loaded day.
        QVERIFY(times.first() > localSecs("2026-03-10 00:00")
            && times.first() < localSecs("2026-03-11 00:00"));
    }

    // The time labels under the chart, painted into an image at zooms from
    // the whole day down to seconds, with the cursor at rest and over the
    // chart: every label stands apart from its neighbours and from the
    // cursor's time, and no text runs out of its label's box.
    void timeLabelsNeverOverlap_data()
    {
        QTest::addColumn<int>("zoomIns");
        QTest::addColumn<int>("cursorX");
        // 16 rows with zooms 0 to 15; a cursorX of -1 means no mouse move is sent.
        for (int zoomIns = 0; zoomIns <= 15; ++zoomIns)
            QTest::addRow("zoomed in %d times", zoomIns) << zoomIns << -1;
        // Three zooms are repeated with the cursor at x 400, so the cursor time box is drawn among
        // the labels.
        for (int zoomIns : { 0, 5, 11 })
            QTest::addRow("zoomed in %d times, cursor over the chart", zoomIns) << zoomIns << 400;
    }
    void timeLabelsNeverOverlap()
    {
        QFETCH(int, zoomIns);
        QFETCH(int, cursorX);
        list->onEventsLoaded(dayWithSensors().take());
        ChartsWidget* main = dock->chartsOfGroup("Основное");
        AbstractChart* timeLine = nullptr;
        for (AbstractChart* chart : main->charts())
            if (chart->kind() == AbstractChart::KindTimeLine)
                timeLine = chart;
        QVERIFY(timeLine);
        // Waits until the layout has given the time line more than 1000 pixels of plot.
        QTRY_VERIFY(timeLine->plotWidth() > 1000);
        for (int i = 0; i < zoomIns; ++i)
            QVERIFY(dock->axis()->zoomIn(localSecs("2026-03-10 12:00")));
        if (cursorX >= 0) {
            QMouseEvent move(QEvent::MouseMove, QPointF(cursorX, 10), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
            QApplication::sendEvent(main, &move);
        }

        QImage image(timeLine->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        timeLine->render(&image);
        // Both rectangles are read after the render above, so they match the image being checked.
        const QVector<QRectF> labels = timeLine->drawnTimeLabels();
        const QRectF cursorTime = timeLine->drawnCursorTimeBox();
        QVERIFY2(labels.size() >= 3, qPrintable(QString::number(labels.size())));
        // The boxes are taken to run left to right, and each must start at least 4 pixels after
        // the end of the one before.
        for (int i = 1; i < labels.size(); ++i)
            QVERIFY2(labels.at(i).left() - labels.at(i - 1).right() >= 4,
                qPrintable(QStringLiteral("labels %1 and %2: %3..%4 and %5..%6")
                               .arg(i - 1)
                               .arg(i)
                               .arg(labels.at(i - 1).left())
                               .arg(labels.at(i - 1).right())
                               .arg(labels.at(i).left())
                               .arg(labels.at(i).right())));
        for (const QRectF& label : labels)
            QVERIFY2(!label.intersects(cursorTime),
                qPrintable(QStringLiteral("label at %1 under the cursor time at %2..%3")
                               .arg(label.left())
                               .arg(cursorTime.left())
                               .arg(cursorTime.right())));
        if (cursorX >= 0)
            QVERIFY(!cursorTime.isEmpty());

        // Dark pixels are label text, the cursor line or the cursor time.
        const int cursorColumn = timeLine->mousePos().x();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Light pixels (grey over 128), the cursor column and the cursor time box are
                // passed over. Any other dark pixel must lie inside some label box grown by one
                // pixel on each side.
                if (qGray(image.pixel(x, y)) > 128 || x == cursorColumn
                    || cursorTime.contains(x, y))
                    continue;
                bool inLabel = false;
                for (const QRectF& label : labels)
                    inLabel = inLabel || label.adjusted(-1, -1, 1, 1).contains(x, y);
                QVERIFY2(inLabel,
                    qPrintable(QStringLiteral("text outside every label at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // A whole day of a point every 10 seconds puts several points on every
    // pixel column of the satellites strip; the short red and orange stems
    // of poor reception still show beside the tall teal ones.
    void poorReceptionShowsAtADaysZoom()
    {
        const uint from = localSecs("2026-03-10 00:00");
        auto* events = EventsBuilder("2026-03-10 00:00", "2026-03-11 00:00").take();
        int red = 0, orange = 0;
        // One point every 10 seconds over 86400 seconds gives 8640 points.
        for (uint t = 0; t < 86400; t += 10) {
            PBGPSPoint* p = events->mutable_gpstrack()->add_points();
            p->set_time(from + t);
            p->set_speed(40);
            // Good reception cycles through 9, 10 and 11 satellites.
            p->set_sat(9 + int(t / 10 % 3));
            // Once in every 600 seconds each: 86400 / 600 gives 144 red drop-outs and 144 orange
            // ones.
            if (t % 600 == 150) {
                p->set_sat(2);
                ++red;
            } else if (t % 600 == 450) {
                p->set_sat(5);
                ++orange;
            }
        }
        list->onEventsLoaded(events);
        AbstractChart* strip = dock->chartSatellites();
        // Waits until the strip shows and is laid out wider than 1000 pixels.
        QTRY_VERIFY2(strip->isVisible() && strip->width() > 1000,
            qPrintable(QStringLiteral("%1 %2x%3")
                           .arg(strip->isVisible())
                           .arg(strip->width())
                           .arg(strip->height())));
        QImage image(strip->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        strip->render(&image);
        // Runs of neighbouring pixel columns that show the colour.
        const auto columnsOf = [&image](QRgb colour) {
            int runs = 0;
            bool previous = false;
            for (int x = 0; x < image.width(); ++x) {
                bool shows = false;
                for (int y = 0; y < image.height() && !shows; ++y)
                    shows = image.pixel(x, y) == colour;
                if (shows && !previous)
                    ++runs;
                previous = shows;
            }
            return runs;
        };
        // Drop-outs lie 30 points (several pixels) apart: each shows on its
        // own.
        const int plotWidth = strip->width() - strip->marginLeft() - strip->marginRight();
        QVERIFY2(plotWidth > 1000, qPrintable(QString::number(plotWidth)));
        // Each drop-out must make its own run: 144 red and 144 orange.
        QCOMPARE(columnsOf(qRgb(255, 0, 0)), red);
        QCOMPARE(columnsOf(qRgb(0xFF, 0x8C, 0x00)), orange);
        // The tall stems still fill the strip.
        int tealColumns = 0;
        const QRgb teal = QColor(QStringLiteral("teal")).rgb();
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) == teal) {
                    ++tealColumns;
                    break;
                }
            }
        }
        // Teal must appear in more than 90% of the plot's columns; for a plot 1100 wide that is
        // over 990.
        QVERIFY2(tealColumns > plotWidth * 9 / 10, qPrintable(QString::number(tealColumns)));
    }

    // Passes only if the grab gives an image and the PNG is saved.
    void pictureOfTheDock()
    {
        list->onEventsLoaded(dayWithSensors().take());
        window->resize(1000, 420);
        QTest::qWait(50); // only for the picture below
        ChartsWidget* main = dock->chartsOfGroup("Основное");
        QMouseEvent move(
            QEvent::MouseMove, QPointF(420, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(main, &move);
        const QImage image = dock->grab().toImage();
        QVERIFY(!image.isNull());
        // The picture is saved under the directory named by TRASVIO_BIN_DIR, in
        // ../tests/artifacts, which is created when missing.
        const QString artifacts = QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR"))
            + QStringLiteral("/../tests/artifacts");
        QDir().mkpath(artifacts);
        QVERIFY(image.save(artifacts + QStringLiteral("/chart-dock.png")));
    }
};

QTEST_MAIN(TestChartDock)
#include "tst_chartdock.moc"
