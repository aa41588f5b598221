// The chart dock over a month of one-point-every-10-seconds data: builds the
// strips, then paints the dock 100 times at 1600 px while zooming and
// dragging, and prints the milliseconds per paint (goal: under 16).
//
//   build/bench/bench_chartdock        (run from build/bin, offscreen)
#include "charts/chartaxis.h"
#include "charts/chartdockwidget.h"
#include "charts/chartswidget.h"
#include "demo_events.h"
#include "events/eventslist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTextStream>
#include <QWheelEvent>

int main(int argc, char* argv[])
{
    // The platform is chosen when QApplication is constructed, so it is set first; offscreen lets
    // the benchmark run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    qSetMessagePattern(QString());
    // Debug messages from the chart code are dropped so they do not mix with the figures;
    // warnings, critical, fatal and info messages still reach stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtWarningMsg)
            QTextStream(stderr) << text << '\n';
    });

    // A fixed 31-day span keeps the generated data, and so the figures, the same from run to run.
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0));
    const QDateTime end = start.addDays(31);
    QElapsedTimer timer;
    timer.start();
    auto* events = new PBEvents(makeDemoEvents(7, static_cast<uint>(start.toSecsSinceEpoch()),
        static_cast<uint>(end.toSecsSinceEpoch()), 10));
    out << "generated " << events->gpstrack().points_size() << " track points, "
        << events->sensors_size() << " sensors in " << timer.elapsed() << " ms" << Qt::endl;

    QMainWindow window;
    window.setCentralWidget(new QWidget);
    ChartDockWidget dock(nullptr, &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, &dock);
    window.resize(1600, 600);
    window.show();
    // The dock height is set before the events are loaded and again after loading, so every
    // measured paint is at 360 px whatever loading did to the layout.
    window.resizeDocks({ &dock }, { 360 }, Qt::Vertical);
    EventsList list;
    list.init();
    dock.setEventsList(&list);

    timer.restart();
    list.onEventsLoaded(events);
    // Work queued by loading runs here, so the "built in" time includes it and the paints below
    // start on a settled dock.
    app.processEvents();
    window.resizeDocks({ &dock }, { 360 }, Qt::Vertical);
    app.processEvents();
    out << "tree and strips built in " << timer.elapsed() << " ms (" << dock.stripCount()
        << " strips)" << Qt::endl;

    ChartsWidget* charts = dock.chartsOfGroup(ChartDockWidget::MainGroup);
    out << "dock " << dock.width() << "x" << dock.height()
        << ", main tab strips: " << charts->charts().size() << Qt::endl;
    // Each paint goes into an off-screen image of the dock's size, so the figures measure
    // rendering only and no window flush.
    QImage image(dock.size(), QImage::Format_ARGB32_Premultiplied);
    const int width = charts->width();
    {
        // The whole month on screen: every pixel column holds many points.
        QElapsedTimer whole;
        whole.start();
        // Ten paints are timed together, and nsecsElapsed / 1e7 turns the total into ms per paint:
        // 52,000,000 ns for ten paints prints 5.20.
        for (int i = 0; i < 10; ++i) {
            image.fill(Qt::white);
            QPainter painter(&image);
            dock.render(&painter);
        }
        out << "paint of the whole month: " << QString::number(whole.nsecsElapsed() / 1e7, 'f', 2)
            << " ms per paint" << Qt::endl;
        image.save(QStringLiteral("../bench/chart-dock-month.png"));
    }
    double total = 0;
    double worst = 0;
    double paintOnly = 0;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer step;
        step.start();
        // The cursor walks across the middle of the strips: for i % 10 = 0..9 the x fraction runs
        // 0.30, 0.34 … 0.66, which at 1600 px is 480 to 1056 px, always 20 px from the top.
        const QPointF at(width * (0.3 + 0.4 * (i % 10) / 10.0), 20);
        // Of every 20 steps, 8 zoom in by one wheel notch (+120), 8 drag and 4 zoom out, so the
        // view narrows over the run; the final zoom is printed at the end.
        if (i % 20 < 8) {
            QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(charts, &wheel);
        } else if (i % 20 < 16) {
            // The drag is two moves with the left button held, the second 40 px to the left of the
            // first.
            QMouseEvent press(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(charts, &press);
            QMouseEvent drag(QEvent::MouseMove, at + QPointF(-40, 0), Qt::NoButton, Qt::LeftButton,
                Qt::NoModifier);
            QApplication::sendEvent(charts, &drag);
        } else {
            QWheelEvent wheel(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(charts, &wheel);
        }
        // A plain hover after each step puts any hover handling inside the step's time.
        QMouseEvent hover(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(charts, &hover);
        // Two timers run at once: step covers event handling plus paint, and paint covers the
        // render alone.
        QElapsedTimer paint;
        paint.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        dock.render(&painter);
        // The painter is ended before the paint time is read, so the finished painting is inside
        // the measured time.
        painter.end();
        paintOnly += paint.nsecsElapsed() / 1e6;
        const double ms = step.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
    }
    // The average is the sum of the 100 steps divided by 100; worst is the single slowest step,
    // event handling included.
    out << "zoom/drag + paint at " << width << " px: " << QString::number(total / 100, 'f', 2)
        << " ms per paint on average (paint alone " << QString::number(paintOnly / 100, 'f', 2)
        << " ms), worst " << QString::number(worst, 'f', 2) << " ms; zoom now "
        << dock.axis()->zoom() << Qt::endl;
    return 0;
}
