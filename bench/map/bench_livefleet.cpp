// The real program (main window, client, objects list, map page) logged in
// to a fleet of 10,000 objects in 500 groups that pushes live states 2.5
// times a second, with "Все объекты" selected so that every object is on the
// map (clicked again halfway through the pushes, which rebuilds the map's
// whole moving fleet), and the script runner's limits as the program sets
// them. Printed:
// resident memory at 30 s and at the end of the pushes, the longest answer
// to the server's pings, the map's waiting scripts and live updates at the
// end, the time from the last push until the page shows every object's last
// pushed position, the main thread's share of one core, and its longest
// slices of work from the first push on (each event it handled at the top
// of its loop: BENCH_DEBUG=1 lists every one over 100 ms as it happens).
//
// The server (the demonstration fleet on the scriptable web-socket server,
// and the map page on the HTTP fixture) runs in a child process, this program
// started with --serve, so that its work and memory are not counted.
//
//   bench_livefleet [seconds of pushes, default 90] [objects, default 10000]
#include "demofleet.h"
#include "httptestserver.h"
#include "map/mywebview.h"
#include "map/webmap.h"
#include "map/webscriptsmanager.h"
#include "objects/deviceslist.h"
#include "packettestserver.h"
#include "session/mywebsocketclient.h"
#include "startup/logging.h"
#include "app/settingsfile.h"
#include "temporaryinstalldir.h"
#include "window/mainwindow.h"
#include "window/monitoringwidget.h"

#include "device.pb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "../benchprobe.h"
#include "../benchsupport.h"
#include "../benchwindow.h"

namespace {

constexpr int TickMs = 400;
constexpr int Groups = 500;

using benchsupport::ProbedApplication;
using benchsupport::residentMiB;
using benchsupport::settle;

double mainThreadCpuSeconds()
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(getpid()));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// --serve OBJECTS: the fleet. Prints "port P", "map URL"; then on stdin
// "start" starts the pushes, "stop" stops them and prints every object's
// last pushed position ("at ID LON LAT", then "end"), "pings" prints the
// pings answered and the longest answer ("pings N MAXMS").
int serve(int objects)
{
    PacketTestServer server;
    server.acceptAnyLogin(1);
    HttpTestServer http;
    http.serveDirectory(
        QStringLiteral("/map/"), QStringLiteral(TRASVIO_BIN_DIR) + QStringLiteral("/map"));
    DemoFleet fleet(objects, Groups, 5);
    // The fleet answers the objects list's requests; its own pushes are
    // never due: this server starts and stops them.
    fleet.attach(&server, 24 * 3600 * 1000, &http);

    struct Subscriber
    {
        QPointer<QWebSocket> peer;
        PBPacket request;
    };
    QHash<int, Subscriber> subscribers;
    server.on(PTGetDevStates, [&](QWebSocket* peer, const PBPacket& request) {
        PBGetDevStates r;
        r.ParseFromString(request.data());
        if (r.subscribe())
            subscribers[PTGetDevStates] = { peer, request };
        const PBDevStates answer = fleet.states(r.idupdategps(), r.iddev());
        server.reply(peer, request, PTDevStates, &answer);
    });
    server.on(PTGetDevStatesSensors, [&](QWebSocket* peer, const PBPacket& request) {
        PBGetDevStatesSensors r;
        r.ParseFromString(request.data());
        if (r.subscribe())
            subscribers[PTGetDevStatesSensors] = { peer, request };
        const PBDevStatesSensors answer = fleet.sensors(r.idupdate());
        server.reply(peer, request, PTDevStatesSensors, &answer);
    });

    QTimer pushes;
    pushes.setInterval(TickMs);
    // This server answers the pings between its pushes: the longest push
    // is what its own work adds to an answer's delay at most.
    double longestPush = 0;
    QObject::connect(&pushes, &QTimer::timeout, [&] {
        QElapsedTimer pushing;
        pushing.start();
        const QList<int> changed = fleet.tick();
        if (changed.isEmpty())
            return;
        const PBDevStates states = fleet.statesOf(changed);
        qint64 first = std::numeric_limits<qint64>::max();
        for (const PBDevState& s : states.states())
            first = qMin<qint64>(first, s.gps().idupdate());
        const Subscriber st = subscribers.value(PTGetDevStates);
        if (st.peer)
            server.reply(st.peer, st.request, PTDevStates, &states);
        const PBDevStatesSensors sensors = fleet.sensors(first - 1);
        const Subscriber ss = subscribers.value(PTGetDevStatesSensors);
        if (ss.peer && sensors.states_size() > 0)
            server.reply(ss.peer, ss.request, PTDevStatesSensors, &sensors);
        longestPush = qMax(longestPush, pushing.nsecsElapsed() / 1e6);
    });

    // A ping every half second; the answer's delay is what a server sees.
    QElapsedTimer sincePing;
    bool waiting = false;
    int answered = 0;
    double longest = 0;
    QTimer pings;
    pings.setInterval(500);
    QObject::connect(&pings, &QTimer::timeout, [&] {
        if (waiting)
            return;
        waiting = true;
        sincePing.start();
        server.ping();
    });
    QObject::connect(&server, &PacketTestServer::packetReceived, [&](const PBPacket& p) {
        if (p.type() == PTPong && waiting) {
            waiting = false;
            ++answered;
            longest = qMax(longest, sincePing.nsecsElapsed() / 1e6);
        }
    });

    std::printf("port %d\nmap %s\n", server.port(),
        qPrintable(http.url(QStringLiteral("/map/index.html")).toString()));
    std::fflush(stdout);

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[128];
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QByteArray command = QByteArray(line).trimmed();
        if (command == "start") {
            pushes.start();
            pings.start();
        } else if (command == "stop") {
            pushes.stop();
            for (const int id : fleet.objectIds()) {
                const QPointF at = fleet.position(id);
                std::printf("at %d %.7f %.7f\n", id, at.x(), at.y());
            }
            std::printf("end\n");
        } else if (command == "pings") {
            if (waiting)
                longest = qMax(longest, sincePing.nsecsElapsed() / 1e6);
            std::printf("pings %d %.1f %.1f\n", answered, longest, longestPush);
        }
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

struct ServerProcess : benchsupport::ChildProcess
{
    int port = 0;
    QString mapUrl;

    bool start(const QString& program, int objects)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, { QStringLiteral("--serve"), QString::number(objects) });
        if (!process.waitForStarted(5000))
            return false;
        while (port == 0 || mapUrl.isEmpty()) {
            const QList<QByteArray> words = readLine(30000).split(' ');
            if (words.value(0) == "port")
                port = words.value(1).toInt();
            else if (words.value(0) == "map")
                mapUrl = QString::fromUtf8(words.value(1));
            else
                return false;
        }
        return true;
    }
    // The next line, with the program's events running meanwhile.
    QByteArray readLine(int timeoutMs)
    {
        QElapsedTimer limit;
        limit.start();
        while (!process.canReadLine() && limit.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process.waitForReadyRead(1);
        }
        return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
    }
    void send(const QByteArray& command) { process.write(command + '\n'); }
};

template <typename Condition> bool waitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Objects whose marker on the page is not where `expected` puts them (the
// markers carry single-precision positions).
int objectsBehind(QWebFrame* frame, const QHash<int, QPointF>& expected)
{
    const QVariantMap shown
        = frame->evaluateJavaScript(QStringLiteral("devMarkersState(true).positions")).toMap();
    int behind = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariantList at = shown.value(QString::number(it.key())).toList();
        if (at.size() != 2 || std::fabs(at.at(0).toDouble() - it.value().y()) > 1e-5
            || std::fabs(at.at(1).toDouble() - it.value().x()) > 1e-5) {
            if (behind < 3 && qEnvironmentVariableIsSet("BENCH_DEBUG"))
                std::fprintf(stderr, "behind %d: shown %s expected %.7f %.7f\n", it.key(),
                    qPrintable(QVariant(at).toStringList().join(QLatin1Char(' '))), it.value().y(),
                    it.value().x());
            ++behind;
        }
    }
    return behind;
}

int run(const QString& program, int seconds, int objects)
{
    ServerProcess server;
    if (!server.start(program, objects)) {
        std::fprintf(stderr, "the fleet server did not start\n");
        return 1;
    }
    TemporaryInstallDir installDir;
    benchsupport::writeWindowSettings(server.port, server.mapUrl);
    auto window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    WebScriptsManager* runner = window->mapView()->scriptsManager();
    QWebFrame* frame = runner->mainFrame();
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!waitFor(
            [&] { return window->webSocketClient()->isAuth() && runner->pageReady(); }, 30000)) {
        std::fprintf(stderr, "no log-in or no map page\n");
        return 1;
    }
    DevicesList* list = window->monitoring()->devicesList();
    const auto objectsListed = [&] {
        int count = 0;
        for (int row = 0; row < list->treeModel()->itemCount(); ++row)
            count += list->treeModel()->itemAt(row)->tag().toInt() > 0 ? 1 : 0;
        return count;
    };
    if (!waitFor([&] { return objectsListed() == objects; }, 60000)) {
        std::fprintf(stderr, "the objects list holds %d of %d objects\n", objectsListed(), objects);
        return 1;
    }
    std::printf(
        "logged in, %d objects listed after %.1f s\n", objects, sinceStart.elapsed() / 1000.0);
    list->treeModel()->setCurrentItem(list->treeModel()->itemByTag(DevicesList::RootTag), true);
    if (!waitFor(
            [&] {
                return frame->evaluateJavaScript(QStringLiteral("devMarkersState().objects.length"))
                           .toInt()
                    == objects;
            },
            60000)) {
        std::fprintf(stderr, "the map does not show the fleet\n");
        return 1;
    }
    std::printf("the map shows %d objects after %.1f s; pushes for %d s, a step every %d ms\n",
        objects, sinceStart.elapsed() / 1000.0, seconds, TickMs);
    std::fflush(stdout);

    auto* probe = static_cast<ProbedApplication*>(QCoreApplication::instance());
    probe->startProbe(100);
    server.send("start");
    QElapsedTimer pushing;
    pushing.start();
    const double cpuStart = mainThreadCpuSeconds();
    const int firstMark = qMin(30, seconds / 3) * 1000;
    double rssFirst = -1;
    double cpuMark = cpuStart;
    qint64 wallMark = 0;
    const int step = seconds >= 30 ? 10 : 2;
    QTimer::singleShot(firstMark, window.get(), [&] { rssFirst = residentMiB(); });
    // Halfway through, the dispatcher clicks "Все объекты" again: the map
    // rebuilds the whole moving fleet while the pushes go on.
    QTimer::singleShot(seconds * 500, window.get(), [&] {
        list->treeModel()->setCurrentItem(list->treeModel()->itemByTag(DevicesList::RootTag), true);
    });
    for (int second = step; second <= seconds; second += step) {
        settle(int(second * 1000 - pushing.elapsed()));
        const double cpu = mainThreadCpuSeconds();
        const qint64 wall = pushing.elapsed();
        std::printf(
            "  %3d s: RSS %7.1f MiB, scripts waiting %6d (running %d), marker updates waiting %6d, "
            "main thread %3.0f %%\n",
            second, residentMiB(), runner->queuedCount(), runner->runningCount(),
            window->objectsMap()->waitingUpdates(),
            wall > wallMark ? 100.0 * (cpu - cpuMark) / ((wall - wallMark) / 1000.0) : 0.0);
        std::fflush(stdout);
        cpuMark = cpu;
        wallMark = wall;
    }
    settle(int(seconds * 1000 - pushing.elapsed()));
    const double rssEnd = residentMiB();
    const double cpuShare = (mainThreadCpuSeconds() - cpuStart) / (pushing.elapsed() / 1000.0);
    const int waitingScripts = runner->queuedCount();
    const int waitingUpdates = window->objectsMap()->waitingUpdates();

    server.send("stop");
    QElapsedTimer sinceStop;
    sinceStop.start();
    QHash<int, QPointF> last;
    for (;;) {
        const QList<QByteArray> words = server.readLine(30000).split(' ');
        if (words.value(0) != "at")
            break;
        last.insert(
            words.value(1).toInt(), QPointF(words.value(2).toDouble(), words.value(3).toDouble()));
    }
    // The objects list's own items against the same positions: what the
    // list has not taken up, the map cannot show.
    const auto objectsListBehind = [&] {
        int behind = 0;
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            const QmlTreeModelItem* item = list->treeModel()->itemByTag(it.key());
            if (!item
                || std::fabs(item->jsonValue(QStringLiteral("lon")).toDouble() - it.value().x())
                    > 1e-5
                || std::fabs(item->jsonValue(QStringLiteral("lat")).toDouble() - it.value().y())
                    > 1e-5)
                ++behind;
        }
        return behind;
    };
    int behind = objectsBehind(frame, last);
    int listBehind = objectsListBehind();
    double listCaughtUp = listBehind == 0 ? sinceStop.elapsed() / 1000.0 : -1;
    while (behind > 0 && sinceStop.elapsed() < 20000) {
        settle(50);
        behind = objectsBehind(frame, last);
        if (listCaughtUp < 0 && (listBehind = objectsListBehind()) == 0)
            listCaughtUp = sinceStop.elapsed() / 1000.0;
    }
    const double caughtUp = sinceStop.elapsed() / 1000.0;
    if (listCaughtUp < 0 && (listBehind = objectsListBehind()) == 0)
        listCaughtUp = caughtUp;

    server.send("pings");
    const QList<QByteArray> pings = server.readLine(10000).split(' ');

    std::printf(
        "resident memory: %.1f MiB at %d s, %.1f MiB at %d s: %+.1f MiB (target under +50)\n",
        rssFirst, firstMark / 1000, rssEnd, seconds, rssEnd - rssFirst);
    std::printf("pings: %s answered, the longest in %s ms (target under 1000); the fleet "
                "server's own longest push took %s ms\n",
        pings.value(1).constData(), pings.value(2).constData(), pings.value(3).constData());
    std::printf("waiting at the end of the pushes: %d scripts, %d marker updates\n", waitingScripts,
        waitingUpdates);
    if (behind == 0)
        std::printf("the map shows every object's last pushed state %.2f s after the pushes "
                    "stopped (target 2 s); the objects list held them all after %.2f s\n",
            caughtUp, listCaughtUp);
    else
        std::printf("the map still shows %d objects behind %.0f s after the pushes stopped (the "
                    "objects list: %d)\n",
            behind, caughtUp, listBehind);
    std::printf("main thread: %.0f %% of one core during the pushes\n", 100.0 * cpuShare);
    QVector<ProbedApplication::Slice> slices = probe->slices();
    const auto over = [&](double ms) {
        return std::count_if(slices.cbegin(), slices.cend(),
            [ms](const ProbedApplication::Slice& s) { return s.ms >= ms; });
    };
    std::printf("main thread slices from the first push on: %d over 100 ms, %d over 200 ms, %d "
                "over 500 ms; the longest:\n",
        int(over(100)), int(over(200)), int(over(500)));
    std::sort(slices.begin(), slices.end(),
        [](const ProbedApplication::Slice& a, const ProbedApplication::Slice& b) {
            return a.ms > b.ms;
        });
    for (int i = 0; i < qMin(8, slices.size()); ++i)
        std::printf("  %6.0f ms at %5.1f s: %s\n", slices.at(i).ms, slices.at(i).at,
            slices.at(i).what.constData());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve(QByteArray(argv[2]).toInt());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Quick views need the software scene graph on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("TRASVIO_BIN_DIR"))
        qputenv("TRASVIO_BIN_DIR", TRASVIO_BIN_DIR);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    ProbedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    qInstallMessageHandler(fileMessageHandler);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 90;
    const int objects = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    return run(QCoreApplication::applicationFilePath(), qMax(seconds, 3), qMax(objects, 1));
}
