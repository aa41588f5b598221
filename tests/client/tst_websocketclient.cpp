/*
 * Runs the real WebSocketClient against a local PacketTestServer and checks log-in, request
 * numbering and answer matching, subscriptions, failure sweeps, reconnection, keep-alive and the
 * order in which frames are handled. RecordingClient collects every packet that reaches the push
 * handler in pushes, and tests count these to see that no callback took a packet. init gives each
 * test a fresh server that accepts any log-in, makeClient builds a client with a short
 * reconnection delay, and loggedIn activates the client and waits for the log-in answer.
 * ClosingServer is used instead where frames and the end of a connection must arrive in one read.
 */
#include "packettestserver.h"
#include "websocketclient.h"

#include "auth.pb.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// The real client; only records the packets that reach its push handler.
class RecordingClient : public WebSocketClient
{
public:
    using WebSocketClient::WebSocketClient;
    // Kept in arrival order; tests count these to see that an answer was not matched to any
    // callback.
    QList<PBPacket> pushes;
    // Runs for every push once it is recorded; may run a nested event loop.
    std::function<void(const PBPacket&)> onPush;
    // The packet is appended before onPush runs, so pushes is already up to date inside any nested
    // loop that onPush starts.
    void onReceivedPacket(PBPacket packet) override
    {
        pushes.append(packet);
        if (onPush)
            onPush(packet);
    }
};

// A web-socket server written by hand, for what the real one never does:
// after the handshake it sends the given frames and closes the connection
// at once (no closing frame), so the data and the end of the connection
// reach the client together.
class ClosingServer : public QObject
{
public:
    // Listens on a free loopback port, and each connection answers its handshake in answer once
    // the request headers are in.
    explicit ClosingServer(QList<QByteArray> frames)
        : m_frames(std::move(frames))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* peer = m_server.nextPendingConnection();
            // The peer itself is the context object, so the handler goes away with the socket.
            connect(peer, &QTcpSocket::readyRead, peer, [this, peer] { answer(peer); });
        });
    }
    QUrl url() const
    {
        // The port is whichever one listen picked, read back from the server.
        return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()));
    }

private:
    void answer(QTcpSocket* peer)
    {
        // The handshake may arrive over several reads, so it is gathered until the blank line that
        // ends the headers; m_answered keeps a later read from answering a second time.
        m_request += peer->readAll();
        if (!m_request.contains("\r\n\r\n") || m_answered)
            return;
        m_answered = true;
        QByteArray key;
        for (const QByteArray& line : m_request.split('\n')) {
            // Header names are matched without regard to case; mid(18) skips the 18 characters of
            // the name and colon, and trimmed drops the carriage return left over from splitting
            // on newlines.
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        }
        // The accept value is the base64 SHA-1 of the key joined to the fixed string that the
        // WebSocket handshake prescribes.
        const QByteArray accept = QCryptographicHash::hash(
            key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                      .toBase64();
        QByteArray out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Accept: "
            + accept + "\r\n\r\n";
        // All frames go into the same buffer as the handshake answer, so they leave in a single
        // write.
        for (const QByteArray& frame : qAsConst(m_frames)) {
            out += char(0x82); // final, binary
            // Server frames are unmasked; a length below 126 fits in the second byte, and
            // otherwise 126 there announces a two-byte big-endian length.
            if (frame.size() < 126) {
                out += char(frame.size());
            } else {
                out += char(126);
                out += char(frame.size() >> 8);
                out += char(frame.size() & 0xff);
            }
            out += frame;
        }
        peer->write(out);
        // This comes right after the write: QTcpSocket closes only once the pending data is
        // written, so the client gets the frames and then the close, with no closing frame.
        peer->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QByteArray> m_frames;
    QByteArray m_request;
    // Belongs to the server and not to a peer, and is never reset, so only the first connection is
    // answered.
    bool m_answered = false;
};

// A frame of a subscription, told apart by its name.
PBPacket namedFrame(int uid, const char* name)
{
    PBPacket p;
    p.set_uid(uid);
    p.set_type(PTEvents);
    p.set_name(name);
    return p;
}

// A packet that carries only its type, used for the push and the ping that are mixed into a burst.
PBPacket bare(PacketTypes type)
{
    PBPacket p;
    p.set_type(type);
    return p;
}

// Collects, in order, the packets that a request's callback receives.
struct Answers
{
    QList<PBPacket> packets;
    // The callback holds this object's address, so an Answers must outlive every request it was
    // handed to.
    PacketCallback callback()
    {
        return [this](const PBPacket& p) { packets.append(p); };
    }
    QString lastError() const
    {
        // Empty when nothing has arrived yet; otherwise the error text of the latest packet, which
        // is empty if that packet had none.
        return packets.isEmpty() ? QString() : QString::fromStdString(packets.last().errorstring());
    }
};

// Lower-case hex of the MD5 digest, the form in which the tests expect the log-in hash.
QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// The payload of the last PTGetAuth packet the server received, decoded as PBGetAuth.
PBGetAuth sentAuth(const PacketTestServer& server)
{
    PBGetAuth auth;
    auth.ParseFromString(server.lastOfType(PTGetAuth).data());
    return auth;
}

} // namespace

class TestWebSocketClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<PacketTestServer> server;

    // Every client gets a 200 ms reconnection delay, which lets the reconnection tests see a new
    // connection within their waits.
    std::unique_ptr<RecordingClient> makeClient(const QString& login = QStringLiteral("user"),
        const QString& password = QStringLiteral("pw"),
        const QString& database = QStringLiteral("s0"), const QString& key = QString())
    {
        auto c = std::make_unique<RecordingClient>(server->url(), login, password, database, key);
        c->setReconnectTimeout(200);
        return c;
    }

    // Opens the client and waits until the log-in answer has been taken.
    bool loggedIn(RecordingClient& c)
    {
        // The spy exists before activation, so a quick answer is not missed. An already active
        // client is not activated again, since that would only warn. Returns false on a timeout,
        // or when the answer left the client not logged in.
        QSignalSpy auth(&c, &WebSocketClient::authChanged);
        if (!c.isActive())
            c.setIsActive(true);
        return auth.wait(5000) && c.isAuth();
    }

private slots:
    void init()
    {
        // Each test starts on a new server that accepts any log-in as user 42 and hands out the
        // key "key-1"; cleanup destroys it afterwards.
        server = std::make_unique<PacketTestServer>();
        QVERIFY(server->isListening());
        server->acceptAnyLogin(42, QStringLiteral("key-1"));
    }
    void cleanup() { server.reset(); }

    // --- log-in -------------------------------------------------------------

    void loginRequest_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("sentDatabase");
        QTest::addColumn<QByteArray>("hash");

        // The text after the at sign replaces the database argument and is upper-cased, and the
        // hash covers only the part before it joined to the password: md5 of "usersecret".
        QTest::newRow("database after at sign") << "user@s12"
                                                << "secret"
                                                << "s0"
                                                << "S12" << md5Hex("usersecret");
        QTest::newRow("database argument upper-cased") << "user"
                                                       << "secret"
                                                       << "abc"
                                                       << "ABC" << md5Hex("usersecret");
        // Only the text between the first and second at sign becomes the database, so "a@b@c"
        // sends "B" and hashes "apw".
        QTest::newRow("two at signs") << "a@b@c"
                                      << "pw"
                                      << "s0"
                                      << "B" << md5Hex("apw");
        // Only as many UTF-8 bytes as the text has UTF-16 units enter the hash.
        const QString cyr = QString::fromUtf8("пароль");
        // Worked numbers: the password is 6 UTF-16 units but 12 UTF-8 bytes, so of the 16 encoded
        // bytes only the first 4 + 6 = 10 are hashed, which is the login and three letters of the
        // password.
        const QByteArray enc = QString(QStringLiteral("ivan") + cyr).toUtf8();
        QTest::newRow("cyrillic password") << "ivan" << cyr << "s0"
                                           << "S0" << md5Hex(enc.left(4 + cyr.size()));
    }
    void loginRequest()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, sentDatabase);
        QFETCH(QByteArray, hash);

        // No credentials are given at construction; the log-in comes from the explicit getAuth
        // below, sent once the client is connected.
        auto c = makeClient(QString(), QString(), QString());
        c->clientVersion = QStringLiteral("2.1.8");
        c->clientName = QStringLiteral("Trasvio");
        c->setIsActive(true);
        QTRY_VERIFY(c->isConnected());
        c->getAuth(login, password, database);
        QVERIFY(server->waitForType(PTGetAuth));

        const PBGetAuth auth = sentAuth(*server);
        QVERIFY(auth.has_api());
        QCOMPARE(auth.api(), 1u);
        QCOMPARE(QString::fromStdString(auth.database()), sentDatabase);
        QCOMPARE(QByteArray::fromStdString(auth.hash()), hash);
        QCOMPARE(QString::fromStdString(auth.clientversion()), QStringLiteral("2.1.8"));
        QCOMPARE(QString::fromStdString(auth.clientname()), QStringLiteral("Trasvio"));
        QVERIFY(QString::fromStdString(auth.clienttype()).contains(QLatin1Char('-')));
        QVERIFY(auth.has_data());
        QVERIFY(auth.has_timezone());
        QCOMPARE(auth.timezone(), 3 * 3600);
        // The client was built without a key, so none is sent.
        QVERIFY(!auth.has_clientkey());
        QTRY_VERIFY(c->isAuth());
    }

    void listenersWithoutContextSurviveLogins()
    {
        // Functor connections without a context object have the client as
        // receiver; answering the client's own log-in must not cut them.
        auto c = makeClient();
        int authChanges = 0;
        int connects = 0;
        connect(c.get(), &WebSocketClient::authChanged, [&] { ++authChanges; });
        connect(c.get(), &WebSocketClient::connected, [&] { ++connects; });
        QVERIFY(loggedIn(*c));
        // After the server drops the connection the client reconnects and logs in again; the
        // second counts show that the functor connections outlived the handling of the first
        // log-in.
        QTRY_COMPARE(authChanges, 1);
        server->dropConnections();
        QTRY_COMPARE_WITH_TIMEOUT(authChanges, 2, 10000);
        QCOMPARE(connects, 2);
    }

    void keyKeptAndResentAfterReconnect()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        QCOMPARE(c->auth().iduser(), 42);
        QCOMPARE(c->clientKey(), QStringLiteral("key-1"));
        // The first log-in had no stored key, so it sent none; the key taken from the answer is
        // kept for the next log-in.
        QVERIFY(!sentAuth(*server).has_clientkey());

        // From here on the server hands out a different key, so the test can tell which key the
        // client sends and which it keeps.
        server->acceptAnyLogin(42, QStringLiteral("key-2"));
        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        server->dropConnections();
        QVERIFY(down.wait(5000));
        QVERIFY(!c->isAuth());
        // Waits for the second log-in packet, the one sent on the reconnection.
        QVERIFY(server->waitForType(PTGetAuth, 2));
        QCOMPARE(QString::fromStdString(sentAuth(*server).clientkey()), QStringLiteral("key-1"));
        QTRY_VERIFY(c->isAuth());
        QCOMPARE(c->clientKey(), QStringLiteral("key-2"));
    }

    void blankKeyNotSent()
    {
        auto c = makeClient(QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("s0"),
            QStringLiteral("   "));
        c->setIsActive(true);
        QVERIFY(server->waitForType(PTGetAuth));
        // A key made only of spaces counts as no key.
        QVERIFY(!sentAuth(*server).has_clientkey());
    }

    void storedKeySentOnConnect()
    {
        auto c = makeClient(QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("s0"),
            QStringLiteral(" k "));
        c->setIsActive(true);
        QVERIFY(server->waitForType(PTGetAuth));
        // A key with text in it is sent exactly as given, spaces included.
        QCOMPARE(QString::fromStdString(sentAuth(*server).clientkey()), QStringLiteral(" k "));
    }

    void getAuthWhileDisconnectedClearsKey()
    {
        auto c = makeClient(QString(), QString(), QString(), QStringLiteral("old-key"));
        // getAuth on an inactive client activates it and starts a fresh log-in without the key
        // given at construction.
        c->getAuth(QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("s0"));
        QVERIFY(c->isActive());
        QVERIFY(server->waitForType(PTGetAuth));
        QVERIFY(!sentAuth(*server).has_clientkey());
        QTRY_VERIFY(c->isAuth());
    }

    void refusedLoginDeactivatesAndClears()
    {
        server->rejectLogin(QString::fromUtf8("Неверный пароль"));
        auto c = makeClient(QStringLiteral("user"), QStringLiteral("bad"), QStringLiteral("s0"),
            QStringLiteral("k"));
        QSignalSpy auth(c.get(), &WebSocketClient::authChanged);
        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        c->setIsActive(true);
        QVERIFY(auth.wait(5000));
        QVERIFY(!c->isAuth());
        // A refusal resets the user id to -1, makes the client inactive and drops its key, unlike
        // the error answer in errorAnswerKeepsCredentials.
        QCOMPARE(c->auth().iduser(), -1);
        QVERIFY(!c->isActive());
        QVERIFY(c->clientKey().isEmpty());
        QCOMPARE(c->lastError(), QString::fromUtf8("Неверный пароль"));
        QVERIFY(down.wait(5000));
        // No stored log-in: nothing reconnects within the time.
        QTest::qWait(600);
        // 600 ms is three times the 200 ms reconnection delay, so any reconnection would have
        // shown up as a second connection.
        QCOMPARE(server->totalConnections(), 1);
        QCOMPARE(server->countOfType(PTGetAuth), 1);
    }

    // A log-in asked for as soon as one is refused, while the refused
    // connection is still closing, is not lost on that connection: it goes
    // out on a new one and is answered.
    void loginAskedWhileTheRefusedConnectionCloses()
    {
        server->rejectLogin(QString::fromUtf8("Неверный пароль"));
        auto c = makeClient(QStringLiteral("user"), QStringLiteral("bad"), QStringLiteral("s0"),
            QStringLiteral("k"));
        bool asked = false;
        bool closing = false;
        // The context object is the test, not the client; the asked flag keeps later auth changes
        // from asking again.
        connect(c.get(), &WebSocketClient::authChanged, this, [&] {
            if (asked)
                return;
            asked = true;
            // At that moment the client must already be inactive but still connected, so the new
            // getAuth lands while the refused connection is closing; the check below requires this
            // case.
            closing = !c->isActive() && c->isConnected();
            // The server accepts from now on, so the repeated log-in is answered with user 42.
            server->acceptAnyLogin(42);
            c->getAuth(QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("s0"));
        });
        c->setIsActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(asked, 5000);
        QVERIFY(closing);
        QTRY_VERIFY_WITH_TIMEOUT(c->isAuth(), 10000);
        QCOMPARE(c->auth().iduser(), 42);
        QVERIFY(c->isActive());
    }

    void errorAnswerKeepsCredentials()
    {
        // An error answer to the log-in, as opposed to a refusal: the client stays active and
        // keeps its credentials, and only reports the text.
        server->answerError(PTGetAuth, PEDatabase, QStringLiteral("db down"));
        auto c = makeClient();
        QSignalSpy auth(c.get(), &WebSocketClient::authChanged);
        c->setIsActive(true);
        QVERIFY(auth.wait(5000));
        QVERIFY(!c->isAuth());
        QVERIFY(c->isActive());
        QCOMPARE(c->lastError(), QStringLiteral("db down"));
    }

    // --- requests and answers ------------------------------------------------

    void uidsAndAnswerMatching()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        // The log-in took uid 1, so the requests below are numbered from 2.
        QCOMPARE(server->lastOfType(PTGetAuth).uid(), 1);

        // Answers come back in the opposite order; each finds its own callback.
        QList<PBPacket> held;
        server->on(PTGetEvents, [&](QWebSocket* peer, const PBPacket& req) {
            // Prepending reverses the order, so the later request is answered first.
            held.prepend(req);
            if (held.size() == 2) {
                for (const PBPacket& r : held) {
                    PBAuth a;
                    // The payload carries the request's uid times 100: uid 2 gives 200 and uid 3
                    // gives 300, so the content of each callback shows which answer it got.
                    a.set_iduser(r.uid() * 100);
                    server->reply(peer, r, PTEvents, &a);
                }
            }
        });
        Answers first, second;
        QObject owner;
        PBGetAuth payload; // required field missing: sent as it is, never aborts
        // One warning for each of the two sends of the incomplete payload.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("misses required fields"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("misses required fields"));
        // sendRequest returns the uid it used, here 2 and then 3.
        QCOMPARE(c->sendRequest(PTGetEvents, payload, &owner, first.callback()), 2);
        QCOMPARE(c->sendRequest(PTGetEvents, payload, &owner, second.callback()), 3);
        QTRY_COMPARE(first.packets.size() + second.packets.size(), 2);
        PBAuth a1, a2;
        QVERIFY(a1.ParseFromString(first.packets.at(0).data()));
        QVERIFY(a2.ParseFromString(second.packets.at(0).data()));
        QCOMPARE(a1.iduser(), 200);
        QCOMPARE(a2.iduser(), 300);
        // One-shot: a repeated answer with the same uid is a push now.
        PBPacket again;
        again.set_uid(2);
        again.set_type(PTEvents);
        // The callback for uid 2 was used up by its answer, so this packet goes to the push
        // handler instead.
        server->sendPacket(again);
        QTRY_COMPARE(c->pushes.size(), 1);
        QCOMPARE(first.packets.size(), 1);
    }

    void refusalsBeforeLogin()
    {
        // A silent server leaves the log-in unanswered, which keeps the client connected but not
        // logged in for the checks below.
        server->setSilent(true);
        auto c = makeClient();
        Answers answers;
        QObject owner;
        // Not connected at all.
        QCOMPARE(c->sendRequest(PTGetEvents, &owner, answers.callback()), 0);
        QCOMPARE(answers.packets.size(), 1);
        QCOMPARE(answers.packets.at(0).errorcode(), 1);
        QCOMPARE(answers.lastError(), QStringLiteral("Connection error: socket is not valid"));

        c->setIsActive(true);
        QVERIFY(server->waitForType(PTGetAuth));
        // Connected, not logged in: refused at once, no uid taken, nothing sent.
        QCOMPARE(c->sendRequest(PTGetEvents, &owner, answers.callback()), 0);
        QCOMPARE(answers.packets.size(), 2);
        QCOMPARE(answers.lastError(), QStringLiteral("Connection error: socket is not authorized"));
        QVERIFY(!answers.packets.at(1).has_uid());
        QCOMPARE(answers.packets.at(1).type(), PTEmpty);
        // A pong is refused as well before log-in.
        QCOMPARE(c->sendRequest(PTPong, &owner, answers.callback()), 0);
        // A ping is allowed before log-in and takes the next uid.
        QCOMPARE(c->sendRequest(PTPing, nullptr, PacketCallback()), 2);
        QVERIFY(server->waitForType(PTPing));
        QCOMPARE(server->countOfType(PTGetEvents), 0);
        QCOMPARE(server->countOfType(PTPong), 0);
    }

    void nullOwnerAnswerIsPush()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        PBAuth a;
        a.set_iduser(1);
        // A canned answer for every PTGetEvents request.
        server->answer(PTGetEvents, PTEvents, a);
        Answers answers;
        // With no owner the callback is not kept, so the answer ends up as a push.
        QVERIFY(c->sendRequest(PTGetEvents, nullptr, answers.callback()) > 0);
        QTRY_COMPARE(c->pushes.size(), 1);
        QCOMPARE(answers.packets.size(), 0);
    }

    void subscriptionUntilUnsubscribe()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        Answers stream;
        QObject owner;
        PBGetAuth payload;
        payload.set_api(1);
        // subscribe returns a uid whose answers keep reaching the callback until unsubscribe,
        // unlike a one-shot request.
        const int uid = c->subscribe(PTGetDevStates, payload, &owner, stream.callback());
        QVERIFY(uid > 0);
        QVERIFY(server->waitForType(PTGetDevStates));
        for (int i = 0; i < 3; ++i)
            server->push(PTDevStates, nullptr, uid);
        QTRY_COMPARE(stream.packets.size(), 3);

        c->unsubscribe(&owner, uint(uid));
        // After unsubscribe the same uid is no longer matched, so the packet lands in pushes.
        server->push(PTDevStates, nullptr, uid);
        QTRY_COMPARE(c->pushes.size(), 1);
        QCOMPARE(stream.packets.size(), 3);
        // A one-shot uid cannot be unsubscribed.
        Answers once;
        // An empty handler keeps the server from answering, so the one-shot request stays pending.
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        const int oneShot = c->sendRequest(PTGetEvents, &owner, once.callback());
        QVERIFY(server->waitForType(PTGetEvents));
        // Unsubscribing a one-shot uid has no effect: the push below still reaches its callback.
        c->unsubscribe(&owner, uint(oneShot));
        server->push(PTEvents, nullptr, oneShot);
        QTRY_COMPARE(once.packets.size(), 1);
    }

    void destroyedOwnerIsNeverCalled()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        bool called = false;
        auto owner = std::make_unique<QObject>();
        const int uid
            = c->sendRequest(PTGetEvents, owner.get(), [&](const PBPacket&) { called = true; });
        QVERIFY(server->waitForType(PTGetEvents));
        // Destroying the owner drops its callback, so an answer with that uid becomes a push.
        owner.reset();
        server->push(PTEvents, nullptr, uid);
        QTRY_COMPARE(c->pushes.size(), 1);
        QVERIFY(!called);
        // And the failure sweep of a later disconnection does not call it either.
        server->dropConnections();
        QTRY_VERIFY(!c->isConnected());
        QVERIFY(!called);
    }

    void disconnectSweep()
    {
        auto c = makeClient();
        // With zero delay the client does not reconnect, so the state after the close is the state
        // that remains.
        c->setReconnectTimeout(0);
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        server->on(PTGetDevStates, [](QWebSocket*, const PBPacket&) {});
        QObject owner;
        Answers oneShot, standing;
        PBGetAuth payload;
        payload.set_api(1);
        for (int i = 0; i < 3; ++i)
            c->sendRequest(PTGetEvents, &owner, oneShot.callback());
        c->subscribe(PTGetDevStates, payload, &owner, standing.callback());
        c->subscribe(PTGetDevStates, payload, &owner, standing.callback());
        // Both subscriptions have reached the server, so all five requests were out before the
        // close.
        QVERIFY(server->waitForType(PTGetDevStates, 2));

        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        server->closeConnections();
        QVERIFY(down.wait(5000));
        // Each one-shot request fails exactly once with error code 1; the text depends on whether
        // the socket error or the disconnection came first.
        QCOMPARE(oneShot.packets.size(), 3);
        for (const PBPacket& p : oneShot.packets) {
            QCOMPARE(p.errorcode(), 1);
            const QString text = QString::fromStdString(p.errorstring());
            QVERIFY2(text == QLatin1String("Socket disconnected")
                    || text.startsWith(QLatin1String("Web socket error: ")),
                qPrintable(text));
        }
        // Subscriptions are dropped without any failure call, and the user id is reset.
        QCOMPARE(standing.packets.size(), 0);
        QCOMPARE(c->auth().iduser(), -1);
    }

    void socketErrorFailsOnce()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        QObject owner;
        Answers answers;
        c->sendRequest(PTGetEvents, &owner, answers.callback());
        c->sendRequest(PTGetEvents, &owner, answers.callback());
        QSignalSpy netError(c.get(), &WebSocketClient::netError);
        // Called directly, twice. Only the first error is reported and fails the pending requests;
        // the second finds none left and the client already in error.
        c->onError(QAbstractSocket::RemoteHostClosedError);
        c->onError(QAbstractSocket::NetworkError);
        QCOMPARE(netError.count(), 1);
        QCOMPARE(answers.packets.size(), 2);
        // The number is the SocketError value of RemoteHostClosedError, 1, taken from the first
        // error only.
        QCOMPARE(answers.lastError(), QStringLiteral("Web socket error: 1"));
        // In error state every send is refused.
        c->sendRequest(PTGetEvents, &owner, answers.callback());
        QCOMPARE(answers.lastError(), QStringLiteral("Connection error: socket is not valid"));
    }

    void connectionStateFollowsTheConnection()
    {
        using State = WebSocketClient::ConnectionState;
        auto c = makeClient();
        // A new client starts out Closed.
        QCOMPARE(c->connectionState(), State::Closed);
        QVERIFY(loggedIn(*c));
        QCOMPARE(c->connectionState(), State::LoggedIn);

        // A new log-in while logged in: the old one serves until the answer.
        c->getAuth(QStringLiteral("other"), QStringLiteral("pw"));
        QCOMPARE(c->connectionState(), State::Renewing);
        QVERIFY(c->isAuth());
        QTRY_COMPARE(c->connectionState(), State::LoggedIn);

        // A failure on the open connection: still connected, nothing is sent,
        // and once it has closed the failure is remembered until a new
        // connection opens.
        c->onError(QAbstractSocket::RemoteHostClosedError);
        QCOMPARE(c->connectionState(), State::Breaking);
        QVERIFY(c->isConnected());
        QSignalSpy gone(c.get(), &WebSocketClient::disconnected);
        c->setIsActive(false);
        // The disconnected signal may already have fired inside setIsActive(false), so a count of
        // one is accepted before any wait.
        QVERIFY(gone.count() == 1 || gone.wait(5000));
        QCOMPARE(c->connectionState(), State::Failed);
        QVERIFY(!c->isConnected());

        QSignalSpy success(c.get(), &WebSocketClient::netSuccess);
        // loggedIn activates the client again, since setIsActive(false) left it inactive; the new
        // connection clears the remembered failure and emits netSuccess once.
        QVERIFY(loggedIn(*c));
        QCOMPARE(success.count(), 1);
        QCOMPARE(c->connectionState(), State::LoggedIn);
    }

    void newLoginSweep()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        QObject owner;
        Answers answers;
        c->sendRequest(PTGetEvents, &owner, answers.callback());
        QSignalSpy requested(c.get(), &WebSocketClient::newAuthRequested);
        // A new log-in while logged in emits newAuthRequested and fails the pending request
        // synchronously, before getAuth returns.
        c->getAuth(QStringLiteral("other"), QStringLiteral("pw"));
        QCOMPARE(requested.count(), 1);
        QCOMPARE(answers.packets.size(), 1);
        QCOMPARE(answers.lastError(), QStringLiteral("New auth requested"));
        // The second log-in packet goes out and is answered.
        QVERIFY(server->waitForType(PTGetAuth, 2));
        QTRY_VERIFY(c->isAuth());
    }

    void requestFromFailureCallbackSurvivesSweep()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        PBAuth a;
        a.set_iduser(7);
        // The retried request type gets a canned answer, so its callback sees a real reply with no
        // error code.
        server->answer(PTGetStatOverall, PTStatOverall, a);
        QObject owner;
        Answers retried;
        int failures = 0;
        // On failure the caller asks again at once: the new request belongs to
        // the new log-in and must get its own answer.
        c->sendRequest(PTGetEvents, &owner, [&](const PBPacket& p) {
            ++failures;
            QCOMPARE(QString::fromStdString(p.errorstring()), QStringLiteral("New auth requested"));
            c->sendRequest(PTGetStatOverall, &owner, retried.callback());
        });
        c->getAuth(QStringLiteral("user"), QStringLiteral("pw"));
        QCOMPARE(failures, 1);
        // The retry is not swept with the others: it gets the server's answer, once.
        QTRY_COMPARE(retried.packets.size(), 1);
        QVERIFY(!retried.packets.at(0).has_errorcode());
        // After a full round trip with the server the retry still has exactly one packet, so it
        // was neither failed nor answered a second time.
        QVERIFY(server->roundTrip());
        QCOMPARE(retried.packets.size(), 1);
    }

    void requestFromFailureCallbackNotFailedTwice()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        QObject owner;
        Answers second;
        int firstCalls = 0;
        c->sendRequest(PTGetEvents, &owner, [&](const PBPacket&) {
            ++firstCalls;
            // Sent while the sweep runs and the socket is still logged in.
            c->sendRequest(PTGetEvents, &owner, second.callback());
        });
        // Called directly while logged in; the callback sends a new request in the middle of this
        // sweep.
        c->failPendingRequests(QStringLiteral("Socket disconnected"));
        QCOMPARE(firstCalls, 1);
        // The request made inside the sweep is pending, not failed by it.
        QCOMPARE(second.packets.size(), 0);
        // Both requests have reached the server; the push carries the uid of the second one and
        // answers it.
        QVERIFY(server->waitForType(PTGetEvents, 2));
        server->push(PTEvents, nullptr, server->lastOfType(PTGetEvents).uid());
        QTRY_COMPARE(second.packets.size(), 1);
        QVERIFY(!second.packets.at(0).has_errorcode());
    }

    void tableProcedureByName()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        PBTable table;
        table.add_rows()->add_values()->set_vint(77);
        // The server answers any PTGetTable call that names this procedure with a table of one row
        // holding 77, and it records each call.
        server->answerProcedure(QStringLiteral("client.pr_test"), table);
        PBGetTable call;
        call.set_name("client.pr_test");
        call.add_values()->set_vint(5);
        QObject owner;
        Answers answers;
        c->sendRequest(PTGetTable, call, &owner, answers.callback());
        QTRY_COMPARE(answers.packets.size(), 1);
        PBTable back;
        QVERIFY(back.ParseFromString(answers.packets.at(0).data()));
        QCOMPARE(back.rows(0).values(0).vint(), 77);
        // The server recorded exactly one call, with the argument 5 that the client sent.
        QCOMPARE(server->procedureCalls(QStringLiteral("client.pr_test")).size(), 1);
        QCOMPARE(
            server->procedureCalls(QStringLiteral("client.pr_test")).at(0).values(0).vint(), 5);
    }

    void packetErrorBeforeCallback()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->answerError(PTGetEvents, PEDatabase, QStringLiteral("broken"));
        QObject owner;
        QSignalSpy errors(c.get(), &WebSocketClient::packetError);
        // Stays -1 until the callback runs, so the wait below also waits for the callback.
        int spyCountInCallback = -1;
        c->sendRequest(PTGetEvents, &owner, [&](const PBPacket& p) {
            spyCountInCallback = errors.count();
            QCOMPARE(p.errorcode(), 2);
        });
        // packetError had already been emitted once when the callback ran, with the code and the
        // server's text as arguments.
        QTRY_COMPARE(spyCountInCallback, 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 2);
        QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("broken"));
    }

    // A server that marks its answers with errorCode 0 logs the user in and
    // raises no error hint.
    void errorCodeZeroIsSuccess()
    {
        server->setMarkSuccess(true);
        auto c = makeClient();
        QSignalSpy errors(c.get(), &WebSocketClient::packetError);
        QVERIFY(loggedIn(*c));
        QCOMPARE(c->auth().iduser(), 42);
        PBAuth payload;
        payload.set_iduser(1);
        server->answer(PTGetEvents, PTEvents, payload);
        QObject owner;
        Answers answers;
        c->sendRequest(PTGetEvents, &owner, answers.callback());
        QTRY_COMPARE(answers.packets.size(), 1);
        // The answer keeps its explicit code 0, yet no packetError is raised.
        QVERIFY(answers.packets.at(0).has_errorcode());
        QCOMPARE(errors.count(), 0);
    }

    // --- connection -----------------------------------------------------------

    void activeTwiceOpensOnce()
    {
        auto c = makeClient();
        // The second setIsActive(true) only logs this warning, matched exactly as the client
        // writes it.
        QTest::ignoreMessage(QtWarningMsg, "WebSocket client alread has active state == true");
        c->setIsActive(true);
        c->setIsActive(true);
        QTRY_VERIFY(c->isAuth());
        QTest::qWait(100); // no second connection within the time
        QCOMPARE(server->totalConnections(), 1);
    }

    void noReconnectWhenInactiveOrZeroDelay_data()
    {
        QTest::addColumn<bool>("deactivate");
        QTest::newRow("inactive") << true;
        QTest::newRow("zero delay") << false;
    }
    void noReconnectWhenInactiveOrZeroDelay()
    {
        QFETCH(bool, deactivate);
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        // The "inactive" row closes the connection from the client; the "zero delay" row has the
        // server drop it with reconnection turned off.
        if (deactivate) {
            c->setIsActive(false);
        } else {
            c->setReconnectTimeout(0);
            server->dropConnections();
        }
        QVERIFY(down.wait(5000));
        // 700 ms is well past the 200 ms reconnection delay that makeClient sets.
        QTest::qWait(700); // no reconnection within the time
        QCOMPARE(server->totalConnections(), 1);
    }

    void reconnectAfterServerDrop()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        server->dropConnections();
        QVERIFY(down.wait(5000));
        QVERIFY(!c->isAuth());
        // The reconnection opens a second connection and logs in again, which makes two log-in
        // packets in all.
        QTRY_COMPARE_WITH_TIMEOUT(server->totalConnections(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c->isAuth(), 10000);
        QCOMPARE(server->countOfType(PTGetAuth), 2);
    }

    void keepAlivePingAndCloseOnSilence()
    {
        auto c = makeClient();
        // Short keep-alive intervals, so the pings and the silence timeout both come within the
        // test's waits.
        c->setKeepAliveIntervals(150, 200);
        QVERIFY(loggedIn(*c));
        // An answering server keeps the connection: several pings, one connection.
        QVERIFY(server->waitForType(PTPing, 3));
        QCOMPARE(server->totalConnections(), 1);
        QVERIFY(c->isConnected());

        // A silent server stops answering pings; the client has to give up the connection, logging
        // this message, and reconnect once the server answers again.
        server->setSilent(true);
        QTest::ignoreMessage(QtDebugMsg, "Error: Server connection timeouted");
        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        QVERIFY(down.wait(5000));
        server->setSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(server->totalConnections(), 2, 10000);
        QTRY_VERIFY(c->isAuth());
    }

    void setUrlWhileConnected()
    {
        PacketTestServer second;
        second.acceptAnyLogin(99);
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        // Changing the url while logged in moves the client to the second server, which logs it in
        // as user 99.
        c->setUrl(second.url());
        QTRY_VERIFY_WITH_TIMEOUT(second.totalConnections() == 1, 10000);
        QTRY_COMPARE(c->auth().iduser(), 99);
        QCOMPARE(c->url(), second.url());
    }

    void serverPingAnsweredWithPong()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        // A ping from the server is answered with a pong and never reaches the push handler.
        server->ping();
        QVERIFY(server->waitForType(PTPong));
        QCOMPARE(c->pushes.size(), 0);

        // A ping carrying a pending request's uid goes to that callback.
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        QObject owner;
        Answers answers;
        const int uid = c->sendRequest(PTGetEvents, &owner, answers.callback());
        QVERIFY(server->waitForType(PTGetEvents));
        // A ping that carries a pending request's uid is delivered to that request's callback
        // instead of being answered.
        server->push(PTPing, nullptr, uid);
        QTRY_COMPARE(answers.packets.size(), 1);
        QCOMPARE(answers.packets.at(0).type(), PTPing);
        // Only the round trip's own ping is answered with a pong.
        QVERIFY(server->roundTrip());
        // Two pongs: one for the first ping and one for the round trip's ping; the ping that
        // carried a uid added none.
        QCOMPARE(server->countOfType(PTPong), 2);
    }

    // A push whose handler runs a nested event loop (as a message box or
    // the update check's search do): the frames behind it in its burst are
    // handled inside that loop, in their order, before frames that come
    // later, and a ping among them is answered at once.
    void framesKeepTheirOrderBehindNestedLoop()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        QObject owner;
        QStringList order;
        // A standing subscription whose callback records the name of each frame, so the order of
        // delivery can be checked.
        const int uid = c->subscribe(PTGetEvents, PBAuth(), &owner,
            [&](const PBPacket& p) { order << QString::fromStdString(p.name()); });
        QVERIFY(uid > 0);
        QVERIFY(server->waitForType(PTGetEvents));

        bool nested = false;
        bool pongWhileNested = false;
        // Notes when a pong reaches the server while the push handler's nested loop is running.
        connect(server.get(), &PacketTestServer::packetReceived, this, [&](const PBPacket& p) {
            if (p.type() == PTPong && nested)
                pongWhileNested = true;
        });
        // Only the update push starts a nested loop. The loop quits once frame "3" has been
        // handled and a pong has been seen, or after five seconds at the latest.
        c->onPush = [&](const PBPacket& p) {
            if (p.type() != PTRunAppUpdate)
                return;
            nested = true;
            QEventLoop loop;
            // A frame that comes while the loop runs, after the burst.
            QTimer::singleShot(200, this, [&] { server->sendPacket(namedFrame(uid, "3")); });
            QTimer check;
            connect(&check, &QTimer::timeout, &loop, [&] {
                if (order.contains(QStringLiteral("3")) && pongWhileNested)
                    loop.quit();
            });
            check.start(10);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            nested = false;
        };

        // The burst holds the update push first, then two subscription frames and a ping that wait
        // behind it.
        server->sendBurst(
            { bare(PTRunAppUpdate), namedFrame(uid, "1"), namedFrame(uid, "2"), bare(PTPing) });
        // The client's thread takes the whole burst before this one drains it.
        QThread::msleep(200);
        // Waits until all three frames have been handled, including "3", which is sent from inside
        // the nested loop.
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, QStringList({ "1", "2", "3" }));
        QVERIFY(pongWhileNested);
        // Only the update push reached the push handler: the frames went to the subscription and
        // the ping was answered.
        QCOMPARE(c->pushes.size(), 1);
    }

    // The client deleted inside a handler's nested loop: the rest of the
    // burst is dropped with it, and nothing of it is touched afterwards (the
    // sanitizer build tells a use of freed memory).
    void clientDeletedInNestedLoop()
    {
        auto owned = makeClient();
        QVERIFY(loggedIn(*owned));
        // Ownership is given up because the client is deleted inside its own handler's loop.
        RecordingClient* c = owned.release();
        QObject owner;
        QStringList order;
        const int uid = c->subscribe(PTGetEvents, PBAuth(), &owner,
            [&](const PBPacket& p) { order << QString::fromStdString(p.name()); });
        QVERIFY(server->waitForType(PTGetEvents));
        // Becomes null when the client is deleted, which the wait below looks for.
        QPointer<RecordingClient> alive(c);
        c->onPush = [&, c](const PBPacket& p) {
            if (p.type() != PTRunAppUpdate)
                return;
            QEventLoop loop;
            // The loop is the timer's context, and the timer deletes the client while the handler
            // is still running inside that loop.
            QTimer::singleShot(100, &loop, [c, &loop] {
                delete c;
                loop.quit();
            });
            loop.exec();
        };
        server->sendBurst({ bare(PTRunAppUpdate), namedFrame(uid, "1"), bare(PTPing) });
        QThread::msleep(200);
        // Frame "1" and the ping of the burst were dropped along with the client: no callback ran,
        // no pong was sent, and the server lost its connection.
        QTRY_VERIFY(!alive);
        QTRY_COMPARE(server->connectionCount(), 0);
        QVERIFY(order.isEmpty());
        QCOMPARE(server->countOfType(PTPong), 0);
    }

    void malformedFramesNeverCrash()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        QVERIFY(c->isConnected());
        auto* rng = QRandomGenerator::global();
        server->sendRaw(QByteArray());
        server->sendRaw(QByteArray("\x18", 1)); // truncated varint
        server->sendRaw(QByteArray("\x22\x7f\x01", 3)); // data longer than the frame
        server->sendRaw(QByteArray("\x18\x50", 2)); // unknown type
        server->sendText(QStringLiteral("text frames are dropped"));
        for (int i = 0; i < 200; ++i) {
            // 200 frames of 1 to 63 random bytes, since bounded excludes its upper limit.
            QByteArray junk(int(rng->bounded(1, 64)), Qt::Uninitialized);
            for (char& ch : junk)
                ch = char(rng->bounded(256));
            server->sendRaw(junk);
        }
        PBAuth a;
        a.set_iduser(5);
        server->answer(PTGetStatOverall, PTStatOverall, a);
        QObject owner;
        Answers answers;
        // After all the junk, a normal request is still answered and the log-in still holds.
        c->sendRequest(PTGetStatOverall, &owner, answers.callback());
        QTRY_COMPARE(answers.packets.size(), 1);
        QVERIFY(!answers.packets.at(0).has_errorcode());
        QVERIFY(c->isAuth());
    }

    void proxySettingsAreProcessWide()
    {
        auto c = makeClient();
        // setProxySettings sets QNetworkProxy's application-wide proxy, so it affects every socket
        // in the process, not only this client's.
        c->setProxySettings(
            true, QStringLiteral("proxy.local"), 3128, QStringLiteral("u"), QStringLiteral("p"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.local"));
        QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(3128));
        c->setProxySettings(false, QString(), 0, QString(), QString());
        // Turning the proxy off leaves no HTTP proxy and no host name.
        QVERIFY(QNetworkProxy::applicationProxy().type() != QNetworkProxy::HttpProxy);
        QVERIFY(QNetworkProxy::applicationProxy().hostName().isEmpty());
    }

    // Every frame that came before the connection ended is handled before
    // the end is reported, also when both arrive in one read.
    void framesBeforeTheEndAreHandledFirst()
    {
        QList<QByteArray> frames;
        // 200 small frames named 0 to 199, each one serialized separately.
        for (int i = 0; i < 200; ++i) {
            PBPacket p;
            p.set_type(PTEvents);
            p.set_name(QByteArray::number(i).toStdString());
            const std::string bytes = p.SerializeAsString();
            frames << QByteArray(bytes.data(), int(bytes.size()));
        }
        // Twenty rounds, each with its own server and client, repeat the race between the last
        // frames and the end of the connection.
        for (int round = 0; round < 20; ++round) {
            ClosingServer closing(frames);
            RecordingClient c(closing.url(), QStringLiteral("user"), QStringLiteral("pw"),
                QStringLiteral("s0"), QString());
            // No reconnection, so the first disconnected signal ends the round.
            c.setReconnectTimeout(0);
            int handledAtTheEnd = -1;
            connect(&c, &WebSocketClient::disconnected, this,
                [&] { handledAtTheEnd = c.pushes.size(); });
            c.setIsActive(true);
            QTRY_VERIFY(handledAtTheEnd >= 0);
            // Every frame, down to the last one named "199", was handled before the disconnection
            // was reported.
            QCOMPARE(handledAtTheEnd, frames.size());
            QCOMPARE(c.pushes.last().name(), std::string("199"));
        }
    }

    void destroyWhileConnectedDropsCallbacks()
    {
        auto c = makeClient();
        QVERIFY(loggedIn(*c));
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        QObject owner;
        bool called = false;
        c->sendRequest(PTGetEvents, &owner, [&](const PBPacket&) { called = true; });
        // Destroying the client while a request is pending neither calls its callback nor keeps
        // the connection open.
        c.reset();
        QVERIFY(!called);
        QTRY_COMPARE(server->connectionCount(), 0);
    }
};

QTEST_MAIN(TestWebSocketClient)
#include "tst_websocketclient.moc"
