#ifndef TRASVIO_TEST_PACKETTESTSERVER_H
#define TRASVIO_TEST_PACKETTESTSERVER_H

#include "packet.pb.h"
#include "table.pb.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QObject>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>

class QWebSocket;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

// A monitoring server on loopback that speaks PBPacket over a real web socket.
// Tests script it in a few lines:
//
//   PacketTestServer server;
//   server.acceptAnyLogin(42);                          // PTGetAuth -> PBAuth{idUser 42}
//   server.answer(PTGetDevGroups, PTDevGroups, groups); // fixed answer by type
//   server.on(PTGetEvents, [&](QWebSocket* peer, const PBPacket& request) { ... });
//   server.answerProcedure("client.pr_delete_device", table); // PTGetTable by name
//   server.push(PTRunAppUpdate, updates);               // a push without uid
//
// Everything it receives is recorded; it can ping, fall silent, drop the
// connection and send malformed frames.
class PacketTestServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWebSocket* peer, const PBPacket& request)>;

    explicit PacketTestServer(QObject* parent = nullptr, quint16 port = 0);
    ~PacketTestServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const;

    // Scripting by packet type; a later call for the same type replaces the
    // earlier one. Requests without a handler get no answer.
    void on(PacketTypes type, Handler handler);
    void answer(
        PacketTypes requestType, PacketTypes answerType, const google::protobuf::Message& payload);
    void answerError(PacketTypes requestType, int errorCode, const QString& errorString);
    // Server table procedures: PTGetTable requests are routed by the
    // procedure name of their PBGetTable payload; the answer is a PTTable.
    using ProcedureHandler
        = std::function<void(QWebSocket* peer, const PBPacket& request, const PBGetTable& call)>;
    void onProcedure(const QString& name, ProcedureHandler handler);
    void answerProcedure(const QString& name, const PBTable& table);
    QList<PBGetTable> procedureCalls(const QString& name) const;
    void clearHandlers()
    {
        m_handlers.clear();
        m_procedures.clear();
    }

    // Log-in: answers every PTGetAuth with the given user (and a fresh key).
    void acceptAnyLogin(int idUser = 1, const QString& clientKey = QStringLiteral("test-key"),
        int idGroup = 10, int idOrg = 20);
    // Log-in refused: PBAuth with idUser -1 and the error text in the envelope.
    void rejectLogin(const QString& errorString = QString());

    // Reply to `request` on `peer` with its uid.
    void reply(QWebSocket* peer, const PBPacket& request, PacketTypes type,
        const google::protobuf::Message* payload = nullptr, int errorCode = 0,
        const QString& errorString = QString());
    // A packet to every connected peer; uid 0 means a push without uid.
    void push(PacketTypes type, const google::protobuf::Message* payload = nullptr, int uid = 0);
    void push(PacketTypes type, const google::protobuf::Message& payload, int uid = 0)
    {
        push(type, &payload, uid);
    }
    void sendPacket(const PBPacket& packet);
    void sendRaw(const QByteArray& frame);
    // The packets one after another, written out to the sockets at once: a
    // client whose thread is held meanwhile (the test sleeps) takes them up
    // as one burst.
    void sendBurst(const QList<PBPacket>& packets);
    void sendText(const QString& text);
    void ping() { push(PTPing); }

    // Hostile floods, sent in one burst to every peer. Error answers carry
    // `errorCode` and the texts in turn (uid 0: nobody waits for them).
    // Returns the number of frames sent.
    int floodErrors(int count, const QStringList& texts, int errorCode = 2);
    // Malformed frames of every kind in turn: random bytes, truncated and
    // bit-flipped packets, huge length prefixes, valid envelopes with
    // garbage payloads and invalid UTF-8 texts. The same seed gives the same
    // frames.
    int stormMalformed(int count, quint32 seed = 1);
    static QList<QByteArray> malformedFrames(int count, quint32 seed);

    // A server that accepts the connection but never answers a log-in.
    void ignoreLogins()
    {
        on(PTGetAuth, [](QWebSocket*, const PBPacket&) {});
    }

    // Some servers mark every successful answer with errorCode 0 (PENoError)
    // rather than leaving the field out; with this on, every answer and push
    // that carries no error gets the field set to 0. Raw packets are sent as
    // given.
    void setMarkSuccess(bool mark) { m_markSuccess = mark; }

    // While silent the server answers nothing, not even pings.
    void setSilent(bool silent) { m_silent = silent; }
    // Pings from clients are answered with a pong unless switched off.
    void setAnswerPings(bool answer) { m_answerPings = answer; }
    void dropConnections();
    void closeConnections();

    int connectionCount() const { return m_peers.size(); }
    int totalConnections() const { return m_totalConnections; }
    QList<PBPacket> received() const { return m_received; }
    QList<PBPacket> receivedOfType(PacketTypes type) const;
    int countOfType(PacketTypes type) const { return receivedOfType(type).size(); }
    PBPacket lastOfType(PacketTypes type) const;
    void clearReceived() { m_received.clear(); }
    int malformedCount() const { return m_malformed; }

    // Spins the event loop until `count` packets of `type` have been
    // received in all, or the time is up.
    bool waitForType(PacketTypes type, int count = 1, int timeoutMs = 10000);
    // A round trip behind everything sent so far: pings every peer and waits
    // for their pongs. A client takes its packets up in order, so by then it
    // has handled every earlier packet, and whatever it sent on handling
    // them (or sent before) has arrived here. Tests check that nothing more
    // came with it, instead of waiting some time for nothing.
    bool roundTrip(int timeoutMs = 10000);

signals:
    void packetReceived(PBPacket packet);
    void clientConnected();
    void clientDisconnected();

private:
    void onNewConnection();
    void onBinary(QWebSocket* peer, const QByteArray& frame);
    void markSuccess(PBPacket* packet) const;

    QWebSocketServer m_server;
    QList<QWebSocket*> m_peers;
    QHash<int, Handler> m_handlers;
    QHash<QString, ProcedureHandler> m_procedures;
    QList<PBPacket> m_received;
    bool m_silent = false;
    bool m_markSuccess = false;
    bool m_answerPings = true;
    int m_totalConnections = 0;
    int m_malformed = 0;
};

#endif
