#ifndef KELMORA_WEBSOCKETCLIENT_H
#define KELMORA_WEBSOCKETCLIENT_H

#include "auth.pb.h"
#include "packet.pb.h"
#include "repeatlog.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>
#include <QWebSocketProtocol>

#include <functional>

class QThread;
class QWebSocket;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

using PacketCallback = std::function<void(const PBPacket&)>;

// The one transport to the monitoring server: a web socket whose frames are
// serialised PBPacket messages. The client object lives on the GUI thread; its
// socket lives on a thread of its own and is reached only through queued
// signals. Every sent packet gets the next uid, and the answer with that uid
// goes to the callback given with the request.
class WebSocketClient : public QObject
{
    Q_OBJECT
public:
    // Where the connection stands. The socket itself lives on another
    // thread; this mirrors its events on the GUI thread, so the state is read
    // without touching the socket.
    enum class ConnectionState {
        Closed, // no connection
        Failed, // no connection, and its failure has been reported (netError)
        Open, // connected, not logged in
        LoggingIn, // connected, the log-in's answer is awaited
        LoggedIn, // connected and logged in
        Renewing, // logged in, and a new log-in's answer is awaited
        Breaking // a failure was reported on the open connection; it is closing
    };
    Q_ENUM(ConnectionState)

    WebSocketClient(const QUrl& url, const QString& login, const QString& password,
        const QString& database, const QString& clientKey);
    ~WebSocketClient() override;

    Q_INVOKABLE void setUrl(QUrl url);
    Q_INVOKABLE QUrl url() const { return m_url; }
    Q_INVOKABLE void prepareAuth(
        QString login, QString password, QString database = QString(), QString key = QString());
    Q_INVOKABLE void setProxySettings(
        bool enabled, QString proxyHost, ushort port, QString user, QString password);
    Q_INVOKABLE bool isActive() const { return active; }
    Q_INVOKABLE void setIsActive(bool isActive);
    Q_INVOKABLE bool isConnected() const;
    Q_INVOKABLE bool isAuth() const;
    ConnectionState connectionState() const { return state; }
    Q_INVOKABLE uint reconnectTimeout() const { return reconnectDelay; }
    Q_INVOKABLE void setReconnectTimeout(uint reconnectTimeout);
    Q_INVOKABLE QString lastError() const { return lastErrorText; }

    PBAuth auth() const { return authInfo; }
    QString clientKey() const { return m_clientKey; }
    // The credentials used for every (re)log-in, as the last log-in stored them.
    QString authLogin() const { return login; }
    QString authPassword() const { return password; }
    QString authDatabase() const { return database; }

    // The single send path: gives the packet its uid and registers the
    // callback under it when an owner is given. Returns the uid, or 0 when
    // the packet was refused (the callback has then been answered already).
    int sendPacket(
        PBPacket& packet, QObject* parent, const PacketCallback callback, bool removeAfterReply);
    // One-shot requests; they return the uid given, 0 when refused.
    int sendRequest(PacketTypes type, const google::protobuf::Message& message, QObject* parent,
        PacketCallback callback);
    int sendRequest(PacketTypes type, QObject* parent, PacketCallback callback);
    // A standing request: its callback receives every frame with its uid
    // until unsubscribe, the owner's destruction or the next failure sweep.
    int subscribe(PacketTypes type, const google::protobuf::Message& message, QObject* parent,
        PacketCallback callback);
    void unsubscribe(QObject* parent, const uint& uid);
    // Answers every pending one-shot request locally with `text` and drops
    // the standing ones.
    void failPendingRequests(const QString& text);

    // Keep-alive intervals; tests shorten them, users never change them.
    void setKeepAliveIntervals(int pingMs, int timeoutMs);

    // Received frames waiting for the GUI thread are held up to this many
    // bytes; beyond it the socket stops reading until they have been handled,
    // so a server sending faster than the client can handle fills its own
    // buffers, not the client's memory.
    static constexpr qint64 kIncomingLimit = 4 * 1024 * 1024;
    static constexpr qint64 kReleaseAfterBytes = 16 * 1024 * 1024;
    // What a received frame counts for, at the least, towards handing freed
    // memory back (kReleaseAfterBytes).
    static constexpr qint64 kFrameWeight = 1024;

    QString clientVersion = QStringLiteral("N/A");
    QString clientName;

public slots:
    void open();
    void getAuth(QString login, QString password, QString database, QString clientKey);
    void getAuth(QString login, QString password, QString database);
    void getAuth(QString login, QString password);

    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onBinaryData(QByteArray ba);
    void onCallbackParentDestroyed();
    virtual void onReceivedPacket(PBPacket packet);

signals:
    void bytesDownloaded(qint64 size);
    void bytesUploaded(qint64 size);
    void netError();
    void netSuccess();
    void newAuthRequested();
    void authChanged();
    void connected();
    void disconnected();
    void socketOpen(QUrl url);
    void socketClose(QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal,
        QString reason = QString());
    void socketSendBinaryMessage(QByteArray ba);
    void packetError(int code, QString text);

private:
    void init();
    void onAuthAnswer(const PBPacket& packet);
    bool ownsAnyUid(QObject* parent) const;
    void forgetOwner(QObject* owner);
    void drainIncoming();
    void afterBurst(qint64 bytes, int frames);
    void takeFrame(const QByteArray& frame);
    void handOver();
    void handleFrame(const QByteArray& ba);
    void restartKeepAlive();
    void scheduleReconnect();
    static PBPacket localFailure(const QString& text);

    // A failure was reported and no connection has opened since.
    bool failureReported() const;
    bool isLoggingIn() const;

    ConnectionState state = ConnectionState::Closed;
    bool active = false;
    uint reconnectDelay = 5000;
    bool failing = false;
    QWebSocket* socket = nullptr;
    QUrl m_url;
    QString clientType;
    QString m_clientKey;
    QByteArray clientData;
    int timezone = 0;
    uint nextUid = 1;
    QHash<uint, QObject*> callbackParents;
    QHash<uint, PacketCallback> callbacks;
    QList<uint> standingUids;
    PBAuth authInfo;
    QString login;
    QString password;
    QString database;
    QString lastErrorText;
    QTimer pingTimer;
    int pingInterval = 55000;
    QElapsedTimer lastFrame;
    // Frames received on the socket thread, not yet handled here, and their
    // size; the socket thread waits while they exceed kIncomingLimit.
    QMutex incomingMutex;
    QWaitCondition incomingTaken;
    QList<QByteArray> incoming;
    qint64 incomingBytes = 0;
    // Frames of the socket thread's current read, handed over together when
    // the read is done (socket thread only): one hand-over and one wake-up
    // of the GUI thread per read, not per few frames.
    QList<QByteArray> reading;
    qint64 readingBytes = 0;
    bool handOverQueued = false;
    // Frames taken over from `incoming` and not yet handled, oldest first
    // (GUI thread only).
    QList<QByteArray> undelivered;
    bool stopping = false;
    // The uid of the log-in request while its answer is awaited: until it
    // comes, no other frame counts as a sign of a working connection.
    uint pendingAuthUid = 0;
    bool reconnectPending = false;
    // A log-in was asked for while the connection closed: a new one opens
    // as soon as the old one has gone.
    bool reopenAfterClose = false;
    RepeatLog frameLog { QStringLiteral("[WebSocketClient]"), lcNetwork };
    // Freed frame memory goes back to the system once a large burst has
    // been handled (glibc keeps it otherwise): at once after many bytes or
    // frames, and a moment after the last of a burst.
    qint64 weightSinceRelease = 0;
    QTimer releaseTimer;
    QTimer timeoutTimer;
    // Bounds a connection attempt (the keep-alive's answer time).
    QTimer connectTimer;
    QThread* socketThread = nullptr;
};

#endif
