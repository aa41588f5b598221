// A hostile server's floods against the real client and the real window:
// 20,000 error answers, and 100,000 malformed frames of every kind. Each
// flood is followed at once by a server ping; the figure that matters is the
// time from the moment the last flood frame has left the server to the
// client's pong, and the client process's resident memory before and after.
//
// The server runs in a child process (this program started with --serve), so
// that its own send buffers do not count in the client's memory.
//
//   bench_floods            both floods, against the client and the window
//   bench_floods client     only the bare client
//   bench_floods window     only the main window
#include "session/mywebsocketclient.h"
#include "window/mainwindow.h"
#include "packettestserver.h"
#include "startup/logging.h"
#include "temporaryinstalldir.h"
#include "websocketclient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <memory>

namespace {

constexpr int kErrorFlood = 20000;
constexpr int kStormFrames = 100000;

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// --serve: the hostile server. Reads commands on stdin ("errors N",
// "storm N"), floods the one connected client, pings it, and prints
// "pong <ms>" measured from the moment the flood's last byte was written.
int serve()
{
    PacketTestServer server;
    server.acceptAnyLogin(1);
    std::printf("port %d\n", server.port());
    std::fflush(stdout);

    // The flood has left the server when its socket's write buffer is empty
    // (the kernel holds the rest, and the client reads it at its own pace).
    QElapsedTimer sinceFlood;
    bool pongPending = false;
    QTimer drained;
    drained.setInterval(1);
    QObject::connect(&drained, &QTimer::timeout, [&] {
        for (QTcpSocket* tcp : server.findChildren<QTcpSocket*>()) {
            if (tcp->bytesToWrite() > 0)
                return;
        }
        drained.stop();
        sinceFlood.start();
    });
    QObject::connect(&server, &PacketTestServer::packetReceived, [&](const PBPacket& p) {
        if (p.type() == PTPong && pongPending) {
            pongPending = false;
            std::printf("pong %.1f\n", sinceFlood.isValid() ? sinceFlood.nsecsElapsed() / 1e6 : -1.0);
            std::fflush(stdout);
        }
    });

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[128];
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QList<QByteArray> words = QByteArray(line).trimmed().split(' ');
        const int count = words.value(1).toInt();
        QList<QByteArray> frames;
        if (words.value(0) == "errors") {
            PBPacket p;
            p.set_type(PTTable);
            p.set_errorcode(2);
            const QStringList texts = {QStringLiteral("Ошибка выполнения запроса"),
                QStringLiteral("Нет доступа к объекту"), QStringLiteral("Сервер перегружен")};
            for (int i = 0; i < count; ++i) {
                p.set_errorstring(texts.at(i % texts.size()).toStdString());
                const std::string s = p.SerializeAsString();
                frames.append(QByteArray(s.data(), int(s.size())));
            }
        } else if (words.value(0) == "storm") {
            frames = PacketTestServer::malformedFrames(count, 12345);
        } else {
            return;
        }
        PBPacket ping;
        ping.set_type(PTPing);
        const std::string pingBytes = ping.SerializeAsString();
        frames.append(QByteArray(pingBytes.data(), int(pingBytes.size())));
        sinceFlood.invalidate();
        pongPending = true;
        for (const QByteArray& f : frames)
            server.sendRaw(f);
        drained.start();
    });
    return QCoreApplication::exec();
}

struct ServerProcess
{
    QProcess process;
    int port = 0;

    bool start(const QString& program)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("--serve")});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000))
            return false;
        port = process.readLine().trimmed().split(' ').value(1).toInt();
        return port > 0;
    }
    double flood(const QByteArray& command)
    {
        process.write(command + '\n');
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.value(0) == "pong")
                    return words.value(1).toDouble();
            }
            process.waitForReadyRead(1);
        }
        return -1;
    }
    ~ServerProcess()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void report(const char* target, const char* flood, double before, double pongMs, double after)
{
    std::printf("%-7s %-28s pong %8.1f ms   RSS %7.1f -> %7.1f MiB (%+.1f)\n", target, flood,
        pongMs, before, after, after - before);
    std::fflush(stdout);
}

void runFloods(ServerProcess& server, const char* target)
{
    settle(500);
    double before = residentMiB();
    double pong = server.flood("errors " + QByteArray::number(kErrorFlood));
    settle(300);
    report(target, "20,000 error answers", before, pong, residentMiB());

    before = residentMiB();
    pong = server.flood("storm " + QByteArray::number(kStormFrames));
    settle(300);
    report(target, "100,000 malformed frames", before, pong, residentMiB());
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
    runFloods(server, "client");
    return true;
}

bool benchWindow(const QString& program)
{
    ServerProcess server;
    if (!server.start(program))
        return false;
    if (qEnvironmentVariableIsEmpty("TRASVIO_BIN_DIR"))
        qputenv("TRASVIO_BIN_DIR", TRASVIO_BIN_DIR);
    TemporaryInstallDir installDir;
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    {
        QSettings s(dataDir + QStringLiteral("/options.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Host"), QStringLiteral("ws://127.0.0.1:%1").arg(server.port));
        s.setValue(QStringLiteral("user"), QStringLiteral("bench"));
        s.setValue(QStringLiteral("pass"), QStringLiteral("pw"));
        s.setValue(QStringLiteral("SoftOpenGL"), true);
    }
    auto window = std::make_unique<MainWindow>();
    QElapsedTimer limit;
    limit.start();
    while (!window->webSocketClient()->isAuth() && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window->webSocketClient()->isAuth())
        return false;
    runFloods(server, "window");
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

    std::printf("floods: %d error answers, %d malformed frames, each followed by a ping\n",
        kErrorFlood, kStormFrames);
    if ((which.isEmpty() || which == "client") && !benchClient(program)) {
        std::fprintf(stderr, "client: no log-in on the flood server\n");
        return 1;
    }
    if ((which.isEmpty() || which == "window") && !benchWindow(program)) {
        std::fprintf(stderr, "window: no log-in on the flood server\n");
        return 1;
    }
    return 0;
}
