// Frames per second that WebSocketClient receives and hands to a standing
// callback over loopback, against a bare QWebSocket receiving the same frames
// in the same run. The server sends from a thread of its own so that both
// receivers compete only with their own work.
#include "packettestserver.h"
#include "websocketclient.h"

#include "auth.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QWebSocket>

#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

// Each receiver gets this many frames in every round.
constexpr int kFrames = 200000;

// The test server is created inside run(), so it belongs to this thread and its sends never
// compete with the main thread's receiving.
class ServerThread : public QThread
{
public:
    PacketTestServer* server = nullptr;
    // Released only after server points at the live object, so main can read server->url() once
    // acquire() returns.
    QSemaphore ready;
    void run() override
    {
        PacketTestServer s;
        s.acceptAnyLogin(1);
        server = &s;
        ready.release();
        exec();
        // s is destroyed when run() returns, so the pointer is cleared once the thread's loop has
        // ended.
        server = nullptr;
    }
    void sendFrames(int uid, int count)
    {
        // The lambda runs on the server's thread because server is the context object. The frame
        // is serialised once and then sent count times.
        QMetaObject::invokeMethod(server, [this, uid, count] {
            PBAuth payload; // about 60 bytes, like a small state update
            payload.set_iduser(123456);
            payload.set_clientkey(std::string(48, 'x'));
            PBPacket p;
            // The uid lets the client route the frame to the subscription's callback; the raw
            // socket ignores it.
            p.set_uid(uid);
            p.set_type(PTDevStates);
            p.set_data(payload.SerializeAsString());
            const std::string bytes = p.SerializeAsString();
            const QByteArray frame(bytes.data(), int(bytes.size()));
            for (int i = 0; i < count; ++i)
                server->sendRaw(frame);
        });
    }
};

// The main loop is run in slices of up to 50 ms until the callback has counted target frames; the
// result is wall time in seconds.
double waitFor(int& counter, int target)
{
    QElapsedTimer t;
    t.start();
    while (counter < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServerThread serverThread;
    serverThread.start();
    // Blocks until the server thread has set server.
    serverThread.ready.acquire();
    const QUrl url = serverThread.server->url();

    // Five rounds, each timing the raw socket and then the client; the median of each set is
    // reported.
    constexpr int kRounds = 5;
    QVector<double> rawTimes, clientTimes;
    for (int round = 0; round < kRounds; ++round) {
        // Raw socket: counts frames, nothing else.
        int rawCount = 0;
        double rawSeconds = 0;
        {
            QWebSocket raw;
            QObject::connect(
                &raw, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { ++rawCount; });
            raw.open(url);
            // Frames are requested only once the socket is connected.
            while (raw.state() != QAbstractSocket::ConnectedState)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            serverThread.sendFrames(1, kFrames);
            rawSeconds = waitFor(rawCount, kFrames);
            // The raw socket is closed and destroyed before the client connects, so each round's
            // two receivers never overlap.
            raw.close();
        }

        // The client: parses each frame and finds the subscription's callback.
        int clientCount = 0;
        double clientSeconds = 0;
        {
            WebSocketClient client(url, QStringLiteral("bench"), QStringLiteral("pw"),
                QStringLiteral("s0"), QString());
            client.setIsActive(true);
            // The server was set to accept any login, so authentication completes here without
            // checking credentials.
            while (!client.isAuth())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QObject owner;
            PBGetAuth request;
            request.set_api(1);
            const int uid = client.subscribe(
                PTGetDevStates, request, &owner, [&](const PBPacket&) { ++clientCount; });
            // Frames carry the uid that subscribe returned, so every frame reaches the counting
            // callback.
            serverThread.sendFrames(uid, kFrames);
            clientSeconds = waitFor(clientCount, kFrames);
        }
        rawTimes << rawSeconds;
        clientTimes << clientSeconds;
    }
    // After sorting, index kRounds / 2 = 2 is the middle of five times.
    std::sort(rawTimes.begin(), rawTimes.end());
    std::sort(clientTimes.begin(), clientTimes.end());
    const double rawSeconds = rawTimes.at(kRounds / 2);
    const double clientSeconds = clientTimes.at(kRounds / 2);

    // The thread's loop is ended and joined before the figures are printed, which also destroys
    // the server.
    serverThread.quit();
    serverThread.wait();

    // Rate is frames over the median time, for example 200,000 / 0.5 s gives 400,000 frames/s.
    const double rawRate = kFrames / rawSeconds;
    const double clientRate = kFrames / clientSeconds;
    std::printf("frames:            %d per round, median of %d rounds\n", kFrames, kRounds);
    std::printf("raw QWebSocket:    %.0f frames/s (%.3f s)\n", rawRate, rawSeconds);
    std::printf("WebSocketClient:   %.0f frames/s (%.3f s)\n", clientRate, clientSeconds);
    // rawRate / clientRate equals clientSeconds / rawSeconds: a raw time of 0.4 s and a client
    // time of 0.6 s print 1.50.
    std::printf("ratio raw/client:  %.2f (target <= 1.5)\n", rawRate / clientRate);
    return 0;
}
