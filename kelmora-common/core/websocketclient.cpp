#include "websocketclient.h"
#include "corelogging.h"

#include "boundedtext.h"
#include "general.h"
#include "packetresult.h"
#include "releasememory.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslError>
#include <QTextCodec>
#include <QThread>
#include <QTimeZone>
#include <QWebSocket>

#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <utility>

namespace {

Qt::TimerType timerTypeFor(int ms)
{
    // Very coarse timers round to whole seconds; shorter intervals (used by
    // tests) need an ordinary coarse timer to keep their meaning.
    return ms >= 1000 ? Qt::VeryCoarseTimer : Qt::CoarseTimer;
}

// The client key is a credential: the log only tells whether one is there.
QString maskedKey(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("<none>");
    return QStringLiteral("<hidden, %1 chars>").arg(key.size());
}

// The protobuf runtime prints its complaints (a payload that misses required
// fields, say) straight to standard error, one line per message parsed. A
// hostile or broken server makes that a line per frame; they go through the
// program's log instead, bounded like the client's own frame messages.
void routeProtobufLog()
{
    static RepeatLog* log = nullptr;
    if (log)
        return;
    log = new RepeatLog(QStringLiteral("[protobuf]"), lcNetwork);
    google::protobuf::SetLogHandler(
        [](google::protobuf::LogLevel, const char*, int, const std::string& message) {
            const QString text = QString::fromStdString(message);
            // Messages differ by their values; the first words name the kind.
            log->log(text.section(QLatin1Char(' '), 0, 5), text);
        });
}

} // namespace

WebSocketClient::WebSocketClient(const QUrl& url, const QString& login, const QString& password,
    const QString& database, const QString& clientKey)
    : QObject(nullptr)
    , m_url(url)
    , m_clientKey(clientKey)
    , login(login)
    , password(password)
    , database(database)
{
    init();
}

void WebSocketClient::init()
{
    clientType = osProductType() + QLatin1Char('-') + osProductVersion();
    const QDateTime now = QDateTime::currentDateTime();
    timezone = QTimeZone::systemTimeZone().offsetFromUtc(now);
    authInfo.set_iduser(-1);
    routeProtobufLog();

    socketThread = new QThread(this);
    socketThread->setObjectName(QStringLiteral("WebSocketThread"));
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QWebSocketProtocol::CloseCode>("QWebSocketProtocol::CloseCode");
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");

    socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
    socket->moveToThread(socketThread);
    socketThread->start(QThread::InheritPriority);

    connect(this, &WebSocketClient::socketOpen, socket, [this](const QUrl& u) { socket->open(u); });
    connect(this, &WebSocketClient::socketClose, socket, &QWebSocket::close);
    connect(
        this, &WebSocketClient::socketSendBinaryMessage, socket, &QWebSocket::sendBinaryMessage);
    // Frames are collected on the socket thread and handed over in batches:
    // one wake-up of the GUI thread per read rather than per frame. Order is
    // kept, and a burst is always drained before a later disconnection event:
    // the frames of the read are handed over before the socket's own
    // reports, which are connected after this.
    connect(socket, &QWebSocket::binaryMessageReceived, socket,
        [this](const QByteArray& ba) { takeFrame(ba); });
    connect(socket, &QWebSocket::disconnected, socket, [this] { handOver(); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), socket,
        [this] { handOver(); });
    connect(socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        &WebSocketClient::onError);
    connect(socket, &QWebSocket::bytesWritten, this, &WebSocketClient::bytesUploaded);
    connect(socket, &QWebSocket::sslErrors, this, [](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            qCDebug(lcNetwork) << "SSL Error:" << e.errorString();
    });

    pingTimer.setSingleShot(true);
    pingTimer.setTimerType(Qt::VeryCoarseTimer);
    pingTimer.setInterval(pingInterval);
    connect(&pingTimer, &QTimer::timeout, this, [this] {
        // The timer is not restarted for every frame; it checks on expiry
        // whether the line has really been quiet for the whole interval.
        const qint64 quiet = lastFrame.isValid() ? lastFrame.elapsed() : pingInterval;
        if (quiet < pingInterval) {
            pingTimer.start(int(pingInterval - quiet));
            return;
        }
        sendRequest(PTPing, nullptr, PacketCallback());
        timeoutTimer.start();
    });

    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (isConnected())
            return;
        qCDebug(lcNetwork) << "Error: Server connection timeouted";
        emit socketClose(QWebSocketProtocol::CloseCodeNormal, QString());
        onError(QAbstractSocket::SocketTimeoutError);
    });

    releaseTimer.setSingleShot(true);
    releaseTimer.setInterval(1000);
    connect(&releaseTimer, &QTimer::timeout, this, [this] {
        weightSinceRelease = 0;
        releaseFreedMemory();
    });

    timeoutTimer.setSingleShot(true);
    timeoutTimer.setTimerType(Qt::VeryCoarseTimer);
    timeoutTimer.setInterval(15000);
    connect(&timeoutTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcNetwork) << "Error: Server connection timeouted";
        emit socketClose(QWebSocketProtocol::CloseCodeNormal, QString());
    });
}

WebSocketClient::~WebSocketClient()
{
    qCDebug(lcNetwork) << Q_FUNC_INFO;
    {
        // A socket thread held up by a full hand-over queue must not wait
        // for a GUI thread that is about to wait for it.
        QMutexLocker lock(&incomingMutex);
        stopping = true;
        incoming.clear();
        incomingBytes = 0;
        incomingTaken.wakeAll();
    }
    // Pending callbacks are dropped unanswered. The owners' destroyed signals
    // are cut first: the client owns its own log-in request, and QObject
    // emits destroyed() only after this destructor has run.
    for (QObject* owner : callbackParents)
        forgetOwner(owner);
    callbacks.clear();
    callbackParents.clear();
    standingUids.clear();

    emit socketClose(QWebSocketProtocol::CloseCodeNormal, QString());
    if (socketThread) {
        // The socket belongs to its thread: it is closed and destroyed there,
        // after the close queued above, before the thread stops.
        QWebSocket* s = socket;
        QMetaObject::invokeMethod(
            s, [s] { delete s; }, Qt::BlockingQueuedConnection);
        socket = nullptr;
        socketThread->quit();
        socketThread->wait();
        delete socketThread;
        socketThread = nullptr;
    }
}

void WebSocketClient::open()
{
    qCDebug(lcNetwork) << "WebSocket client open, url:" << m_url.toString();
    lastErrorText.clear();
    emit socketOpen(m_url);
    // The socket itself waits for ever on a host that does not answer, or
    // on a server that takes the connection and never completes the
    // handshake: the attempt gets as long as a ping gets for its answer.
    connectTimer.start(timeoutTimer.interval());
}

void WebSocketClient::setIsActive(bool isActive)
{
    if (isActive == active) {
        qCWarning(lcNetwork) << "WebSocket client alread has active state ==" << isActive;
        return;
    }
    qCDebug(lcNetwork) << "WebSocket client is active:" << isActive;
    active = isActive;
    if (active)
        open();
    else
        emit socketClose(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebSocketClient::setUrl(QUrl url)
{
    m_url = url;
    if (isConnected())
        emit socketClose(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebSocketClient::setReconnectTimeout(uint reconnectTimeout)
{
    reconnectDelay = reconnectTimeout;
}

void WebSocketClient::setKeepAliveIntervals(int pingMs, int timeoutMs)
{
    pingInterval = pingMs;
    pingTimer.setInterval(pingMs);
    pingTimer.setTimerType(timerTypeFor(pingMs));
    timeoutTimer.setInterval(timeoutMs);
    timeoutTimer.setTimerType(timerTypeFor(timeoutMs));
    connectTimer.setTimerType(timerTypeFor(timeoutMs));
}

void WebSocketClient::setProxySettings(
    bool enabled, QString proxyHost, ushort port, QString user, QString password)
{
    if (enabled)
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, port, user, password));
    else
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    qCDebug(lcNetwork) << "Using proxy type"
                       << static_cast<int>(QNetworkProxy::applicationProxy().type());
}

bool WebSocketClient::isConnected() const
{
    return state != ConnectionState::Closed && state != ConnectionState::Failed;
}

bool WebSocketClient::isAuth() const
{
    return state == ConnectionState::LoggedIn || state == ConnectionState::Renewing;
}

bool WebSocketClient::failureReported() const
{
    return state == ConnectionState::Failed || state == ConnectionState::Breaking;
}

bool WebSocketClient::isLoggingIn() const
{
    return state == ConnectionState::LoggingIn || state == ConnectionState::Renewing;
}

void WebSocketClient::onConnected()
{
    const bool recovered = failureReported();
    state = ConnectionState::Open;
    // The keep-alive runs from the moment the connection opens: a server
    // that accepts the connection and then never answers (not even the
    // log-in) is pinged, closed and reconnected like one that fell silent.
    connectTimer.stop();
    restartKeepAlive();
    // Each listener may reach a nested event loop in which the client is
    // deleted; nothing of it is touched after one that did.
    QPointer<WebSocketClient> alive(this);
    if (recovered)
        emit netSuccess();
    if (!alive)
        return;
    emit connected();
    if (alive && !login.isEmpty())
        getAuth(login, password, database, QString());
}

void WebSocketClient::onDisconnected()
{
    qCDebug(lcNetwork) << Q_FUNC_INFO;
    state = failureReported() ? ConnectionState::Failed : ConnectionState::Closed;
    connectTimer.stop();
    pingTimer.stop();
    timeoutTimer.stop();
    QPointer<WebSocketClient> alive(this);
    failPendingRequests(QStringLiteral("Socket disconnected"));
    if (!alive)
        return;
    authInfo.Clear();
    authInfo.set_iduser(-1);
    emit disconnected();
    if (!alive)
        return;
    if (reopenAfterClose) {
        reopenAfterClose = false;
        if (active) {
            open();
            return;
        }
    }
    scheduleReconnect();
}

void WebSocketClient::scheduleReconnect()
{
    // A failed attempt may report an error and a disconnection, or only the
    // error: either schedules one retry, never two.
    if (!active || reconnectDelay == 0 || reconnectPending)
        return;
    reconnectPending = true;
    QTimer::singleShot(
        static_cast<int>(reconnectDelay), timerTypeFor(int(reconnectDelay)), this, [this] {
            reconnectPending = false;
            if (active && !isConnected() && !login.isEmpty()) {
                qCDebug(lcNetwork) << "Trying to reconnect to server...";
                open();
            }
        });
}

void WebSocketClient::onError(QAbstractSocket::SocketError error)
{
    qCDebug(lcNetwork) << "WebSocket error:" << error;
    // An attempt that failed before connecting (refused, unreachable, a name
    // that does not resolve) is retried like a lost connection.
    if (!isConnected())
        scheduleReconnect();
    if (failureReported())
        return;
    state = isConnected() ? ConnectionState::Breaking : ConnectionState::Failed;
    QPointer<WebSocketClient> alive(this);
    failPendingRequests(QStringLiteral("Web socket error: %1").arg(static_cast<int>(error)));
    if (alive)
        emit netError();
}

PBPacket WebSocketClient::localFailure(const QString& text)
{
    PBPacket packet;
    packet.set_errorcode(PEConnection);
    packet.set_errorstring(text.toStdString());
    return packet;
}

int WebSocketClient::sendPacket(
    PBPacket& packet, QObject* parent, const PacketCallback callback, bool removeAfterReply)
{
    const auto refuse = [&](const QString& text) {
        if (callback)
            callback(localFailure(text));
        qCDebug(lcNetwork) << Q_FUNC_INFO << text;
        return 0;
    };
    if (!isConnected() || state == ConnectionState::Breaking)
        return refuse(QStringLiteral("Connection error: socket is not valid"));
    if (!isAuth() && packet.type() != PTGetAuth && packet.type() != PTPing)
        return refuse(QStringLiteral("Connection error: socket is not authorized"));

    const uint uid = nextUid;
    packet.set_uid(static_cast<qint32>(uid));
    if (parent && callback) {
        callbacks.insert(uid, callback);
        if (!ownsAnyUid(parent))
            connect(parent, &QObject::destroyed, this, &WebSocketClient::onCallbackParentDestroyed,
                Qt::UniqueConnection);
        callbackParents.insert(uid, parent);
        if (!removeAfterReply)
            standingUids.append(uid);
    }
    ++nextUid;

    const std::string bytes = packet.SerializePartialAsString();
    emit socketSendBinaryMessage(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return static_cast<int>(uid);
}

namespace {
// A message with a required field missing is a caller's mistake; the
// protobuf runtime would abort the process on a checked serialisation, so it
// is logged and sent as it is, and the server answers it.
PBPacket packetWith(PacketTypes type, const google::protobuf::Message* message)
{
    PBPacket packet;
    packet.set_type(type);
    if (message) {
        if (!message->IsInitialized())
            qCWarning(lcNetwork) << "[WebSocketClient] payload" << message->GetTypeName().c_str()
                                 << "misses required fields:"
                                 << message->InitializationErrorString().c_str();
        packet.set_data(message->SerializePartialAsString());
    }
    return packet;
}
} // namespace

int WebSocketClient::sendRequest(PacketTypes type, const google::protobuf::Message& message,
    QObject* parent, PacketCallback callback)
{
    PBPacket packet = packetWith(type, &message);
    return sendPacket(packet, parent, callback, true);
}

int WebSocketClient::sendRequest(PacketTypes type, QObject* parent, PacketCallback callback)
{
    PBPacket packet = packetWith(type, nullptr);
    return sendPacket(packet, parent, callback, true);
}

int WebSocketClient::subscribe(PacketTypes type, const google::protobuf::Message& message,
    QObject* parent, PacketCallback callback)
{
    PBPacket packet = packetWith(type, &message);
    return sendPacket(packet, parent, callback, false);
}

void WebSocketClient::forgetOwner(QObject* owner)
{
    // Only the watch on the owner's destruction goes: other connections from
    // the owner to the client (or, when the client is itself the owner, the
    // client's own signal connections) are none of this bookkeeping's business.
    disconnect(owner, &QObject::destroyed, this, &WebSocketClient::onCallbackParentDestroyed);
}

bool WebSocketClient::ownsAnyUid(QObject* parent) const
{
    for (auto it = callbackParents.cbegin(); it != callbackParents.cend(); ++it) {
        if (it.value() == parent)
            return true;
    }
    return false;
}

void WebSocketClient::unsubscribe(QObject* parent, const uint& uid)
{
    if (!standingUids.contains(uid))
        return;
    standingUids.removeAll(uid);
    callbackParents.remove(uid);
    callbacks.remove(uid);
    if (parent && !ownsAnyUid(parent))
        forgetOwner(parent);
}

void WebSocketClient::failPendingRequests(const QString& text)
{
    if (failing)
        return;
    failing = true;

    const QList<uint> standing = standingUids;
    for (uint uid : standing)
        unsubscribe(callbackParents.value(uid, nullptr), uid);

    // The tables are emptied before any callback runs: a callback may send a
    // new request, which must land in the fresh tables and not be failed (or
    // lost) by this sweep. An owner destroyed by an earlier callback of the
    // sweep silences its own callbacks.
    struct Pending
    {
        PacketCallback callback;
        QPointer<QObject> owner;
    };
    QList<Pending> pending;
    pending.reserve(callbacks.size());
    for (auto it = callbacks.cbegin(); it != callbacks.cend(); ++it)
        pending.append({ it.value(), QPointer<QObject>(callbackParents.value(it.key())) });
    for (auto it = callbacks.cbegin(); it != callbacks.cend(); ++it)
        callbackParents.remove(it.key());
    callbacks.clear();
    // Owners left without a request are no longer watched: the destructor
    // forgets only the owners it still knows, and the client, owner of its
    // own log-in, would otherwise be called back while it is destroyed.
    for (const Pending& p : qAsConst(pending)) {
        if (p.owner && !ownsAnyUid(p.owner))
            forgetOwner(p.owner);
    }

    if (!pending.isEmpty()) {
        const PBPacket failure = localFailure(text);
        // A callback may show a box, and the window may close in its event
        // loop and delete this client: the sweep ends with it.
        QPointer<WebSocketClient> alive(this);
        for (const Pending& p : pending) {
            if (p.callback && p.owner)
                p.callback(failure);
            if (!alive)
                return;
        }
    }
    failing = false;
}

void WebSocketClient::restartKeepAlive()
{
    if (timeoutTimer.isActive())
        timeoutTimer.stop();
    lastFrame.start();
    if (!pingTimer.isActive())
        pingTimer.start(pingInterval);
}

void WebSocketClient::onBinaryData(QByteArray ba)
{
    emit bytesDownloaded(ba.size());
    handleFrame(ba);
}

void WebSocketClient::handleFrame(const QByteArray& ba)
{
    // A frame that does not parse into a complete packet is still handed on
    // with the fields that were read; the log tells of it without a line per
    // frame. (The checked parse would also print its own line for each.)
    PBPacket packet;
    if (!packet.ParsePartialFromArray(ba.constData(), ba.size()) || !packet.IsInitialized()) {
        static const QString kind = QStringLiteral("Error parsing protobuf");
        frameLog.log(kind, [&ba] { return kind + QStringLiteral(" (%1 bytes)").arg(ba.size()); });
    }

    const uint uid = static_cast<uint>(packet.uid());
    // While the log-in is unanswered only its answer shows that the server
    // serves this connection; otherwise every frame does.
    if (pendingAuthUid == 0 || uid == pendingAuthUid)
        restartKeepAlive();

    if (isFailureAnswer(packet) || packet.has_errorstring()) {
        const QString kind
            = QStringLiteral("Error packet: Code - ") + QString::number(packet.errorcode());
        frameLog.log(kind, [&] {
            return kind + QStringLiteral(" Text - ") + loggedServerText(packet.errorstring());
        });
        QPointer<WebSocketClient> alive(this);
        emit packetError(packet.errorcode(), QString::fromStdString(packet.errorstring()));
        if (!alive)
            return;
    }

    const auto found = callbacks.constFind(uid);
    if (uid != 0 && found != callbacks.cend()) {
        const PacketCallback callback = found.value();
        if (!standingUids.contains(uid)) {
            callbacks.remove(uid);
            QObject* owner = callbackParents.take(uid);
            if (owner && !ownsAnyUid(owner))
                forgetOwner(owner);
        }
        callback(packet);
        return;
    }
    if (packet.type() == PTPing) {
        sendRequest(PTPong, nullptr, PacketCallback());
        return;
    }
    onReceivedPacket(std::move(packet));
}

void WebSocketClient::takeFrame(const QByteArray& frame)
{
    // Socket thread. The socket hands over every frame of one read before
    // it returns to its event loop, where the queued hand-over runs; a read
    // larger than a quarter of the limit goes at once, so that the limit
    // holds and the GUI thread starts on it.
    reading.append(frame);
    readingBytes += frame.size();
    if (readingBytes >= kIncomingLimit / 4) {
        handOver();
        return;
    }
    if (!handOverQueued) {
        handOverQueued = true;
        QMetaObject::invokeMethod(
            socket,
            [this] {
                handOverQueued = false;
                handOver();
            },
            Qt::QueuedConnection);
    }
}

void WebSocketClient::handOver()
{
    // Socket thread.
    if (reading.isEmpty())
        return;
    QMutexLocker lock(&incomingMutex);
    while (!stopping && !incoming.isEmpty() && incomingBytes >= kIncomingLimit)
        incomingTaken.wait(&incomingMutex, 100);
    if (stopping) {
        reading.clear();
        readingBytes = 0;
        return;
    }
    const bool first = incoming.isEmpty();
    incoming.append(reading);
    incomingBytes += readingBytes;
    lock.unlock();
    reading.clear();
    readingBytes = 0;
    if (first)
        QMetaObject::invokeMethod(this, &WebSocketClient::drainIncoming, Qt::QueuedConnection);
}

void WebSocketClient::drainIncoming()
{
    qint64 bytes = 0;
    int frames = 0;
    {
        QMutexLocker lock(&incomingMutex);
        for (const QByteArray& frame : qAsConst(incoming))
            bytes += frame.size();
        frames = incoming.size();
        undelivered.append(incoming);
        incoming.clear();
        incomingBytes = 0;
        incomingTaken.wakeAll();
    }
    // A frame's handler may run a nested event loop (a message box, the
    // update check's search), in which later frames arrive and a drain runs
    // again, and in which the window may close and delete this client. The
    // frames not yet handled are therefore kept here, not on this call's
    // stack: whichever drain runs goes on with the oldest, so every frame is
    // handled in the order it came; and nothing of the client is touched
    // once a handler has returned to find it gone.
    QPointer<WebSocketClient> alive(this);
    // One traffic report per burst: listeners add the sizes up, and a burst
    // of many small frames must not cost a status update each.
    if (bytes > 0)
        emit bytesDownloaded(bytes);
    while (alive && !undelivered.isEmpty()) {
        const QByteArray frame = undelivered.takeFirst();
        handleFrame(frame);
    }
    if (!alive)
        return;
    if (undelivered.isEmpty())
        undelivered = QList<QByteArray>(); // its array goes, not only its items
    afterBurst(bytes, frames);
}

void WebSocketClient::afterBurst(qint64 bytes, int frames)
{
    // Freed memory goes back to the system after a flood whatever the size
    // of its frames: every frame costs the program far more than its bytes
    // (a packet, a callback, often a job), so each counts as at least
    // kFrameWeight bytes.
    const qint64 weight = qMax(bytes, qint64(frames) * kFrameWeight);
    weightSinceRelease += weight;
    if (weightSinceRelease >= kReleaseAfterBytes) {
        weightSinceRelease = 0;
        releaseTimer.stop();
        releaseFreedMemory();
        // What the burst handed on (jobs of the writers) is freed later.
        releaseTimer.start();
    } else if (weight >= kIncomingLimit / 4) {
        releaseTimer.start();
    }
}

void WebSocketClient::onCallbackParentDestroyed()
{
    QObject* gone = sender();
    forgetOwner(gone);
    for (auto it = callbackParents.begin(); it != callbackParents.end();) {
        if (it.value() == gone) {
            callbacks.remove(it.key());
            it = callbackParents.erase(it);
        } else {
            ++it;
        }
    }
}

void WebSocketClient::onReceivedPacket(PBPacket packet)
{
    Q_UNUSED(packet)
}

void WebSocketClient::prepareAuth(QString login, QString password, QString database, QString key)
{
    this->login = login;
    this->password = password;
    this->database = database;
    m_clientKey = key;
}

void WebSocketClient::getAuth(QString login, QString password)
{
    getAuth(login, password, QStringLiteral("s0"), QString());
}

void WebSocketClient::getAuth(QString login, QString password, QString database)
{
    getAuth(login, password, database, QString());
}

void WebSocketClient::getAuth(QString login, QString password, QString database, QString clientKey)
{
    Q_UNUSED(clientKey) // the key sent is always the one kept from the last answer
    if (!isConnected() || !active) {
        qCDebug(lcNetwork) << "Web socket is not connected";
        this->login = login;
        this->password = password;
        this->database = database;
        m_clientKey.clear();
        if (isConnected()) {
            // The connection is closing (a refused log-in ends it): what is
            // sent on it now is lost. The log-in goes out on a new one.
            active = true;
            reopenAfterClose = true;
            return;
        }
        setIsActive(true);
        return;
    }
    if (isLoggingIn())
        return;

    // A closing connection refuses the log-in at once; it keeps its state.
    if (state == ConnectionState::Open)
        state = ConnectionState::LoggingIn;
    else if (state == ConnectionState::LoggedIn)
        state = ConnectionState::Renewing;
    lastErrorText.clear();
    authInfo.Clear();
    authInfo.set_iduser(-1);
    QPointer<WebSocketClient> alive(this);
    emit newAuthRequested();
    if (!alive)
        return;
    failPendingRequests(QStringLiteral("New auth requested"));
    if (!alive)
        return;

    const QStringList parts = login.split(QLatin1Char('@'));
    QString databaseText = database;
    if (parts.size() >= 2) {
        this->login = parts.at(0);
        databaseText = parts.at(1);
    } else {
        this->login = login;
    }
    this->database = databaseText.toUpper();
    this->password = password;
    qCDebug(lcNetwork) << "Auth attempt:" << this->login << this->database;

    // The server checks this exact rule: MD5 over as many bytes of the
    // locale encoding as the text has UTF-16 code units.
    const QString text = this->login + this->password;
    const QByteArray encoded = QTextCodec::codecForLocale()->fromUnicode(text);
    const QByteArray hash
        = QCryptographicHash::hash(encoded.left(text.size()), QCryptographicHash::Md5).toHex();

    PBGetAuth request;
    request.set_api(1);
    request.set_hash(hash.toStdString());
    request.set_clientversion(clientVersion.toStdString());
    request.set_clienttype(clientType.toStdString());
    request.set_database(this->database.toStdString());
    request.set_clientname(clientName.toStdString());
    request.set_data(clientData.toStdString());
    if (!m_clientKey.trimmed().isEmpty())
        request.set_clientkey(m_clientKey.toStdString());
    request.set_timezone(timezone);

    const int uid = sendRequest(
        PTGetAuth, request, this, [this](const PBPacket& packet) { onAuthAnswer(packet); });
    pendingAuthUid = static_cast<uint>(uid);
}

void WebSocketClient::onAuthAnswer(const PBPacket& packet)
{
    if (isLoggingIn())
        state = ConnectionState::Open;
    pendingAuthUid = 0;
    if (failing)
        return;
    if (!isFailureAnswer(packet)) {
        PBAuth answer;
        answer.set_iduser(-1);
        if (answer.ParseFromString(packet.data())) {
            const QString key = QString::fromStdString(answer.clientkey());
            qCDebug(lcNetwork) << "Auth idUser" << answer.iduser() << answer.idgroup()
                               << answer.idorg() << maskedKey(key);
            const bool authorised = answer.iduser() != -1;
            if (authorised && state == ConnectionState::Open)
                state = ConnectionState::LoggedIn;
            qCDebug(lcNetwork) << "Auth result" << authorised
                               << loggedServerText(packet.errorstring());
            authInfo = answer;
            if (!authorised) {
                login.clear();
                password.clear();
                database.clear();
                m_clientKey.clear();
                setIsActive(false);
            }
            m_clientKey = key;
        }
    }
    if (packet.has_errorstring())
        lastErrorText = QString::fromStdString(packet.errorstring());
    emit authChanged();
}
