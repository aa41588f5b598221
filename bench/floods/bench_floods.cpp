// A hostile (or broken) server's floods against the real client and the real
// window: error answers, short and very long; 100,000 malformed frames of
// every kind; live-state, sensor-state and information pushes with flipped
// bits on the program's own subscriptions; states of objects that do not
// exist; single pushes of 50 MB.
// Each flood is followed at once by a server ping; the figures that matter
// are the time from the moment the last flood frame has left the server to
// the client's pong, the slowest pong of the pings that follow every 200 ms
// while the program digests the flood, and the resident memory the flood
// leaves behind.
//
// The server runs in a child process (this program started with --serve), so
// that its own send buffers do not count in the client's memory. For the
// window it also serves a fleet (the objects list, live states every 2 s) and
// the map page, and the window is shown with the whole fleet on the map.
//
//   bench_floods                 every flood, against the client and the window
//   bench_floods client          only the bare client
//   bench_floods window          only the main window
//   bench_floods window NAME...  only the named floods (the first word of a
//                                flood's command: errors, storm, longerror,
//                                tinyframes...)
#include "session/mywebsocketclient.h"
#include "window/mainwindow.h"
#include "demofleet.h"
#include "httptestserver.h"
#include "map/mywebview.h"
#include "map/webmap.h"
#include "map/webscriptsmanager.h"
#include "packettestserver.h"
#include "startup/logging.h"
#include "temporaryinstalldir.h"
#include "websocketclient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <memory>

#include "../benchsupport.h"
#include "../benchwindow.h"

namespace {

constexpr int kFleetObjects = 36;
// Pings follow a flood every 200 ms for this long; the slowest pong counts.
constexpr int kWatchMs = 4000;

struct Flood
{
    const char* command; // sent to the server process
    const char* label;
    bool window; // needs the window's subscriptions
};

const Flood kFloods[] = {
    { "errors 20000", "20,000 error answers", false },
    { "longerror 2048 200", "200 error answers of 2 KB", false },
    { "longerror 102400 20", "20 error answers of 100 KB", false },
    { "longerror 1048576 3", "3 error answers of 1 MB", false },
    { "storm 100000", "100,000 malformed frames", false },
    { "flipstates 30000", "30,000 bit-flipped state pushes", true },
    { "phantoms 20000", "20,000 pushes of unknown objects", true },
    { "bigpush 50", "one 50 MB push of the fleet", true },
    { "bigphantoms 50", "one 50 MB push of unknown ones", true },
    { "flipsensors 30000", "30,000 bit-flipped sensor pushes", true },
    { "flipinfo 30000", "30,000 bit-flipped info pushes", true },
    { "bigsensors 50", "one 50 MB sensor push", true },
    { "biginfo 50", "one 50 MB info push", true },
    { "tinyframes 100000", "100,000 cut frames on list uids", true },
};

using benchsupport::residentMiB;
using benchsupport::settle;

QByteArray bytesOf(const google::protobuf::Message& message)
{
    const std::string s = message.SerializeAsString();
    return QByteArray(s.data(), int(s.size()));
}

QByteArray frameOf(int uid, PacketTypes type, const QByteArray& data)
{
    PBPacket p;
    if (uid != 0)
        p.set_uid(uid);
    p.set_type(type);
    p.set_data(data.constData(), size_t(data.size()));
    return bytesOf(p);
}

// A state as the server sends it, complete, for any object id.
void fillState(PBDevState* state, int idDev, qint64 idUpdate, QRandomGenerator& rng)
{
    state->set_iddev(idDev);
    PBDevStateGPS* gps = state->mutable_gps();
    gps->set_time(1700000000u + rng.bounded(100000u));
    gps->set_lon(37.3 + rng.bounded(0.6));
    gps->set_lat(55.5 + rng.bounded(0.4));
    gps->set_speed(float(rng.bounded(90)));
    gps->set_sat(9);
    gps->set_curs(int(rng.bounded(360)));
    gps->set_alt(150);
    gps->set_idupdate(idUpdate);
    gps->set_odometercr(12345.6);
    gps->set_ismoving(true);
    gps->set_timemoving(1700000000u);
    PBDevStateMisc* misc = state->mutable_misc();
    misc->set_battery(4.1f);
    misc->set_power(12.6f);
    misc->set_gsm(4);
    misc->set_temp(21);
    misc->set_status(1);
    misc->set_idupdate(idUpdate);
    misc->set_time(1700000000u + rng.bounded(100000u));
    PBDevStateIO* io = state->mutable_io();
    io->set_idupdate(idUpdate);
    io->set_dinputs(int(rng.bounded(8)));
    io->set_doutputs(0);
    for (int k = 0; k < 2; ++k) {
        PBMapField* input = io->add_ainput();
        input->set_key(k);
        input->set_value(float(rng.bounded(30.0)));
    }
}

// Sensor states and information rows as the server sends them.
void fillSensors(PBDevStateSensors* entry, int idDev, qint64 idUpdate, QRandomGenerator& rng)
{
    entry->set_iddev(idDev);
    entry->set_idupdate(idUpdate);
    for (int k = 0; k < 4; ++k) {
        PBDevStateSensor* sensor = entry->add_sensors();
        sensor->set_id(k + 1);
        sensor->set_name("Датчик " + std::to_string(k + 1));
        sensor->set_type(k);
        sensor->set_value(rng.bounded(100.0));
        sensor->set_time(1700000000u + rng.bounded(100000u));
        sensor->set_message("норма");
    }
}

void fillInfo(PBDeviceInfoRows* entry, int idDev, int idUpdate, QRandomGenerator& rng)
{
    entry->set_iddev(idDev);
    entry->set_idupdate(idUpdate);
    for (int k = 0; k < 4; ++k) {
        PBDeviceInfoRow* row = entry->add_rows();
        row->set_id(idDev * 10 + k);
        row->set_idfield(k + 1);
        row->set_value("Водитель " + std::to_string(rng.bounded(1000)));
    }
}

// Pushes of 1 to 5 entries of the fleet's objects and of others, on the
// given subscription (mostly), on the program's others and on uids nobody
// waits for, each with 1 to 4 bits flipped.
QList<QByteArray> flippedPushes(int count, PacketTypes type, int uid, const QList<int>& uids,
    QRandomGenerator& rng, const std::function<QByteArray(int n)>& make)
{
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        QByteArray data = make(int(rng.bounded(1, 6)));
        const int flips = int(rng.bounded(1, 5));
        for (int f = 0; f < flips; ++f)
            data.data()[rng.bounded(data.size())] ^= char(1 << rng.bounded(8));
        const int pick = int(rng.bounded(10));
        const int to = pick < 7           ? uid
            : pick < 9 && !uids.isEmpty() ? uids.at(int(rng.bounded(uids.size())))
                                          : int(rng.bounded(100000, 200000));
        frames.append(frameOf(to, type, data));
    }
    return frames;
}

// --serve: the hostile server. Reads one command per line on stdin, floods
// the one connected client, pings it, and prints "pong <ms>" measured from
// the moment the flood's last byte was written, then "worst <ms>" for the
// pings that follow.
int serve()
{
    PacketTestServer server;
    server.acceptAnyLogin(1);
    DemoFleet fleet(kFleetObjects);
    HttpTestServer http;
    http.serveDirectory(
        QStringLiteral("/map/"), qEnvironmentVariable("TRASVIO_BIN_DIR") + QStringLiteral("/map"));
    fleet.attach(&server, 2000, &http);

    // The program's own subscription uids, as it made them.
    QHash<PacketTypes, int> subscriptions;
    std::printf("port %d %s\n", server.port(),
        qPrintable(http.url(QStringLiteral("/map/index.html")).toString()));
    std::fflush(stdout);

    // The flood has left the server when its socket's write buffer is empty
    // (the kernel holds the rest, and the client reads it at its own pace).
    QElapsedTimer sinceFlood;
    QElapsedTimer sincePing;
    bool firstPending = false;
    bool watchPending = false;
    double worst = 0;
    QTimer drained;
    drained.setInterval(1);
    QTimer watch;
    watch.setInterval(200);
    QElapsedTimer watching;
    const auto sendPing = [&] {
        PBPacket ping;
        ping.set_type(PTPing);
        server.sendRaw(bytesOf(ping));
    };
    QObject::connect(&drained, &QTimer::timeout, [&] {
        for (QTcpSocket* tcp : server.findChildren<QTcpSocket*>()) {
            if (tcp->bytesToWrite() > 0)
                return;
        }
        drained.stop();
        sinceFlood.start();
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (watchPending) { // still unanswered: it counts as it stands
            worst = qMax(worst, sincePing.nsecsElapsed() / 1e6);
            return;
        }
        if (watching.elapsed() >= kWatchMs) {
            watch.stop();
            std::printf("worst %.1f\n", worst);
            std::fflush(stdout);
            return;
        }
        watchPending = true;
        sincePing.start();
        sendPing();
    });
    QObject::connect(&server, &PacketTestServer::packetReceived, [&](const PBPacket& p) {
        if (p.type() == PTGetDevStates || p.type() == PTGetDevStatesSensors
            || p.type() == PTGetDeviceList || p.type() == PTGetDevicesInfoList
            || p.type() == PTGetDevGroups) {
            // Standing requests only: they carry "subscribe" (field 6 of the
            // states request, but every kind sets it in its own message).
            bool standing = true;
            if (p.type() == PTGetDevStates) {
                PBGetDevStates r;
                standing = r.ParseFromString(p.data()) && r.subscribe();
            } else if (p.type() == PTGetDevicesInfoList) {
                PBGetDevicesInfoList r;
                standing = r.ParseFromString(p.data()) && r.subscribe();
            }
            if (standing)
                subscriptions.insert(p.type(), p.uid());
        }
        if (p.type() != PTPong)
            return;
        if (firstPending) {
            firstPending = false;
            std::printf(
                "pong %.1f\n", sinceFlood.isValid() ? sinceFlood.nsecsElapsed() / 1e6 : -1.0);
            std::fflush(stdout);
            worst = 0;
            watching.start();
            watch.start();
        } else if (watchPending) {
            watchPending = false;
            worst = qMax(worst, sincePing.nsecsElapsed() / 1e6);
        }
    });

    QRandomGenerator rng(4242);
    int nextPhantom = 1000000;
    qint64 nextUpdate = 1LL << 32;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[128];
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QList<QByteArray> words = QByteArray(line).trimmed().split(' ');
        const int count = words.value(1).toInt();
        const int statesUid = subscriptions.value(PTGetDevStates);
        QList<QByteArray> frames;
        if (words.value(0) == "errors") {
            PBPacket p;
            p.set_type(PTTable);
            p.set_errorcode(2);
            const QStringList texts = { QStringLiteral("Ошибка выполнения запроса"),
                QStringLiteral("Нет доступа к объекту"), QStringLiteral("Сервер перегружен") };
            for (int i = 0; i < count; ++i) {
                p.set_errorstring(texts.at(i % texts.size()).toStdString());
                frames.append(bytesOf(p));
            }
        } else if (words.value(0) == "longerror") {
            // Texts of `count` bytes, each a little different, of words and
            // no line breaks: one very long line.
            const int times = words.value(2).toInt();
            PBPacket p;
            p.set_type(PTTable);
            p.set_errorcode(2);
            const QByteArray word = QStringLiteral("ошибка ").toUtf8();
            for (int i = 0; i < times; ++i) {
                QByteArray text = QByteArray::number(i) + ' ';
                while (text.size() < count)
                    text += word;
                text.truncate(count);
                p.set_errorstring(text.constData(), size_t(text.size()));
                frames.append(bytesOf(p));
            }
        } else if (words.value(0) == "tinyframes") {
            // Frames of about 30 bytes on the device-list and group
            // subscriptions' uids, each cut short inside a data field that
            // announces far more bytes than follow: the client hands them on
            // with the uid and type that were read.
            const int uids[2]
                = { subscriptions.value(PTGetDeviceList), subscriptions.value(PTGetDevGroups) };
            const PacketTypes types[2] = { PTDeviceList, PTDevGroups };
            for (int i = 0; i < count; ++i) {
                PBPacket p;
                p.set_uid(uids[i % 2]);
                p.set_type(types[i % 2]);
                QByteArray frame = bytesOf(p);
                frame.append("\x22\xff\xff\xff\xff\x07", 6);
                const int tail = int(rng.bounded(8, 20));
                for (int k = 0; k < tail; ++k)
                    frame.append(char(rng.bounded(256)));
                frames.append(frame);
            }
        } else if (words.value(0) == "storm") {
            frames = PacketTestServer::malformedFrames(count, 12345);
        } else if (words.value(0) == "flipstates") {
            const QList<int> ids = fleet.objectIds();
            frames = flippedPushes(
                count, PTDevStates, statesUid, subscriptions.values(), rng, [&](int n) {
                    PBDevStates states;
                    for (int k = 0; k < n; ++k) {
                        const int id = rng.bounded(4) == 0 ? int(rng.bounded(1, 100000))
                                                           : ids.at(int(rng.bounded(ids.size())));
                        fillState(states.add_states(), id, ++nextUpdate, rng);
                    }
                    return bytesOf(states);
                });
        } else if (words.value(0) == "phantoms") {
            // Valid pushes of 1 to 5 states, every one for an object id
            // that the server never listed, each id new.
            for (int i = 0; i < count; ++i) {
                PBDevStates states;
                const int n = int(rng.bounded(1, 6));
                for (int k = 0; k < n; ++k)
                    fillState(states.add_states(), nextPhantom++, ++nextUpdate, rng);
                frames.append(frameOf(statesUid, PTDevStates, bytesOf(states)));
            }
        } else if (words.value(0) == "bigpush" || words.value(0) == "bigphantoms") {
            // One push of `count` MB: the fleet's states over and over, or
            // states of that many unknown objects.
            const bool phantoms = words.value(0) == "bigphantoms";
            const QList<int> ids = fleet.objectIds();
            PBDevStates states;
            qint64 size = 0;
            for (int k = 0; size < qint64(count) * 1024 * 1024; ++k) {
                PBDevState* state = states.add_states();
                fillState(
                    state, phantoms ? nextPhantom++ : ids.at(k % ids.size()), ++nextUpdate, rng);
                size += state->ByteSizeLong() + 4;
            }
            frames.append(frameOf(statesUid, PTDevStates, bytesOf(states)));
        } else if (words.value(0) == "flipsensors" || words.value(0) == "flipinfo") {
            const bool sensors = words.value(0) == "flipsensors";
            const QList<int> ids = fleet.objectIds();
            const auto someId = [&] {
                return rng.bounded(4) == 0 ? int(rng.bounded(1, 100000))
                                           : ids.at(int(rng.bounded(ids.size())));
            };
            frames = flippedPushes(count, sensors ? PTDevStatesSensors : PTDevicesInfoList,
                subscriptions.value(sensors ? PTGetDevStatesSensors : PTGetDevicesInfoList),
                subscriptions.values(), rng, [&](int n) {
                    if (sensors) {
                        PBDevStatesSensors m;
                        for (int k = 0; k < n; ++k)
                            fillSensors(m.add_states(), someId(), ++nextUpdate, rng);
                        return bytesOf(m);
                    }
                    PBDevicesInfoList m;
                    for (int k = 0; k < n; ++k)
                        fillInfo(m.add_list(), someId(), int(++nextUpdate & 0x3fffffff), rng);
                    return bytesOf(m);
                });
        } else if (words.value(0) == "bigsensors" || words.value(0) == "biginfo") {
            // One push of `count` MB: the fleet's sensors or information
            // over and over, every third entry for an unknown object.
            const bool sensors = words.value(0) == "bigsensors";
            const QList<int> ids = fleet.objectIds();
            PBDevStatesSensors sensorStates;
            PBDevicesInfoList infoList;
            qint64 size = 0;
            for (int k = 0; size < qint64(count) * 1024 * 1024; ++k) {
                const int id = k % 3 == 2 ? nextPhantom++ : ids.at(k % ids.size());
                if (sensors) {
                    PBDevStateSensors* entry = sensorStates.add_states();
                    fillSensors(entry, id, ++nextUpdate, rng);
                    size += entry->ByteSizeLong() + 4;
                } else {
                    PBDeviceInfoRows* entry = infoList.add_list();
                    fillInfo(entry, id, int(++nextUpdate & 0x3fffffff), rng);
                    size += entry->ByteSizeLong() + 4;
                }
            }
            frames.append(sensors ? frameOf(subscriptions.value(PTGetDevStatesSensors),
                              PTDevStatesSensors, bytesOf(sensorStates))
                                  : frameOf(subscriptions.value(PTGetDevicesInfoList),
                                      PTDevicesInfoList, bytesOf(infoList)));
        } else {
            std::printf("unknown %s\n", words.value(0).constData());
            std::fflush(stdout);
            return;
        }
        PBPacket ping;
        ping.set_type(PTPing);
        frames.append(bytesOf(ping));
        sinceFlood.invalidate();
        firstPending = true;
        for (const QByteArray& f : frames)
            server.sendRaw(f);
        frames.clear();
        drained.start();
    });
    return QCoreApplication::exec();
}

struct ServerProcess : benchsupport::ChildProcess
{
    int port = 0;
    QString mapUrl;

    bool start(const QString& program)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, { QStringLiteral("--serve") });
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000))
            return false;
        const QList<QByteArray> words = process.readLine().trimmed().split(' ');
        port = words.value(1).toInt();
        mapUrl = QString::fromUtf8(words.value(2));
        return port > 0;
    }
    QByteArray readWord(const QByteArray& wanted, double* value)
    {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.value(0) == wanted || words.value(0) == "unknown") {
                    *value = words.value(1).toDouble();
                    return words.value(0);
                }
            }
            process.waitForReadyRead(1);
        }
        *value = -1;
        return QByteArray();
    }
    // The first pong after the flood and the slowest of those that follow.
    bool flood(const QByteArray& command, double* pong, double* worst)
    {
        process.write(command + '\n');
        return readWord("pong", pong) == "pong" && readWord("worst", worst) == "worst";
    }
};

void report(const char* target, const char* flood, double before, double pongMs, double worstMs,
    double after)
{
    const bool met = pongMs >= 0 && pongMs < 1000 && worstMs < 1000 && after - before < 50;
    std::printf("%-7s %-34s pong %8.1f ms  worst %8.1f ms  RSS %7.1f -> %7.1f MiB (%+6.1f) %s\n",
        target, flood, pongMs, worstMs, before, after, after - before, met ? "met" : "NOT MET");
    std::fflush(stdout);
}

void runFloods(ServerProcess& server, const char* target, bool window, const QByteArrayList& only)
{
    settle(1000);
    for (const Flood& f : kFloods) {
        const QByteArray command(f.command);
        if (f.window && !window)
            continue;
        if (!only.isEmpty() && !only.contains(command.split(' ').value(0)))
            continue;
        const double before = residentMiB();
        double pong = -1;
        double worst = -1;
        if (!server.flood(command, &pong, &worst))
            std::printf("%s: the server does not know it\n", f.command);
        // The rest of the flood's work (background writes, the map's
        // updates) is done before memory is read.
        settle(2000);
        report(target, f.label, before, pong, worst, residentMiB());
    }
}

bool benchClient(const QString& program)
{
    ServerProcess server;
    if (!server.start(program))
        return false;
    WebSocketClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.port)),
        QStringLiteral("bench"), QStringLiteral("pw"), QStringLiteral("s0"), QString());
    client.setIsActive(true);
    QElapsedTimer limit;
    limit.start();
    while (!client.isAuth() && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!client.isAuth())
        return false;
    runFloods(server, "client", false, {});
    return true;
}

bool benchWindow(const QString& program, const QByteArrayList& only)
{
    ServerProcess server;
    if (!server.start(program))
        return false;
    TemporaryInstallDir installDir;
    benchsupport::writeWindowSettings(server.port, server.mapUrl);
    auto window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    window->show();
    QElapsedTimer limit;
    limit.start();
    // Logged in, the fleet listed and on the map.
    while (limit.elapsed() < 30000
        && (!window->webSocketClient()->isAuth() || !window->objectsMap()
            || window->objectsMap()->markers().size() < kFleetObjects))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window->webSocketClient()->isAuth())
        return false;
    if (!window->objectsMap() || window->objectsMap()->markers().size() < kFleetObjects)
        std::fprintf(stderr, "window: the fleet is not on the map (%d markers)\n",
            window->objectsMap() ? window->objectsMap()->markers().size() : -1);
    runFloods(server, "window", true, only);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("TRASVIO_BIN_DIR"))
        qputenv("TRASVIO_BIN_DIR", TRASVIO_BIN_DIR);
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // A private home: the program logs to "debug.log" in its data directory,
    // as it does with logging switched on, and keeps its cache there.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    qInstallMessageHandler(fileMessageHandler);
    const QString program = QCoreApplication::applicationFilePath();
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QByteArrayList only;
    for (int i = 2; i < argc; ++i)
        only << QByteArray(argv[i]);

    std::printf("floods, each followed by a ping, then pings every 200 ms for %d ms "
                "(targets: pong and worst under 1 s, under 50 MB left)\n",
        kWatchMs);
    if ((which.isEmpty() || which == "client") && !benchClient(program)) {
        std::fprintf(stderr, "client: no log-in on the flood server\n");
        return 1;
    }
    if ((which.isEmpty() || which == "window") && !benchWindow(program, only)) {
        std::fprintf(stderr, "window: no log-in on the flood server\n");
        return 1;
    }
    return 0;
}
