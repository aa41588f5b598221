/*
 * A WebSocket server on loopback that speaks the program's protobuf packet envelope. Each binary
 * frame is parsed (failures are counted), recorded and, unless silent, dispatched. A table request
 * goes to the handler for its procedure name, anything else to the handler for its packet type,
 * and pings get a pong when enabled. Replies copy the request's uid, and markSuccess adds an
 * explicit no-error code when that option is on. Pushes and raw frames go to every connected peer,
 * and the malformed-frame generator is seeded, so one seed always yields the same frames.
 */
#include "packettestserver.h"

#include "auth.pb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QWebSocket>

#include <google/protobuf/message.h>

namespace {
QByteArray toBytes(const google::protobuf::Message& m)
{
    // The partial form serializes messages whose required fields are unset, so tests can send
    // incomplete payloads.
    const std::string s = m.SerializePartialAsString();
    return QByteArray(s.data(), static_cast<int>(s.size()));
}
} // namespace

PacketTestServer::PacketTestServer(QObject* parent, quint16 port)
    : QObject(parent)
    , m_server(QStringLiteral("PacketTestServer"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &PacketTestServer::onNewConnection);
    // Port 0 lets the system choose; url() reports the chosen port.
    m_server.listen(QHostAddress::LocalHost, port);
}

PacketTestServer::~PacketTestServer()
{
    // Each peer is first detached from this object, so its disconnected lambda cannot edit m_peers
    // during this loop. It is then aborted and deleted at once.
    for (QWebSocket* peer : qAsConst(m_peers)) {
        peer->disconnect(this);
        peer->abort();
        delete peer;
    }
    m_server.close();
}

QUrl PacketTestServer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()));
}

void PacketTestServer::on(PacketTypes type, Handler handler)
{
    // insert replaces an existing entry, so each packet type has one handler. The later
    // registration wins, as with rejectLogin after acceptAnyLogin.
    m_handlers.insert(type, std::move(handler));
}

void PacketTestServer::answer(
    PacketTypes requestType, PacketTypes answerType, const google::protobuf::Message& payload)
{
    // The payload is serialized once. Each matching request gets a new envelope carrying that
    // request's own uid.
    const QByteArray data = toBytes(payload);
    on(requestType, [this, answerType, data](QWebSocket* peer, const PBPacket& request) {
        PBPacket p;
        p.set_uid(request.uid());
        p.set_type(answerType);
        p.set_data(data.constData(), static_cast<size_t>(data.size()));
        markSuccess(&p);
        peer->sendBinaryMessage(toBytes(p));
    });
}

void PacketTestServer::answerError(
    PacketTypes requestType, int errorCode, const QString& errorString)
{
    on(requestType, [this, errorCode, errorString](QWebSocket* peer, const PBPacket& request) {
        // The answer keeps the request's own type and has no data field. An errorCode of 0 sets no
        // code, so markSuccess may then fill one in.
        reply(peer, request, request.type(), nullptr, errorCode, errorString);
    });
}

void PacketTestServer::onProcedure(const QString& name, ProcedureHandler handler)
{
    // For PTGetTable, a handler registered for the procedure name takes precedence over any type
    // handler (see onBinary).
    m_procedures.insert(name, std::move(handler));
}

void PacketTestServer::answerProcedure(const QString& name, const PBTable& table)
{
    onProcedure(name, [this, table](QWebSocket* peer, const PBPacket& request, const PBGetTable&) {
        reply(peer, request, PTTable, &table);
    });
}

QList<PBGetTable> PacketTestServer::procedureCalls(const QString& name) const
{
    // Works on all recorded packets, so calls made before a procedure handler was registered also
    // count. Table requests that fail to parse are skipped.
    QList<PBGetTable> calls;
    for (const PBPacket& p : m_received) {
        PBGetTable call;
        if (p.type() == PTGetTable && call.ParseFromString(p.data())
            && QString::fromStdString(call.name()) == name)
            calls.append(call);
    }
    return calls;
}

void PacketTestServer::acceptAnyLogin(int idUser, const QString& clientKey, int idGroup, int idOrg)
{
    on(PTGetAuth, [=](QWebSocket* peer, const PBPacket& request) {
        PBAuth auth;
        auth.set_iduser(idUser);
        auth.set_idgroup(idGroup);
        auth.set_idorg(idOrg);
        // The client key is only sent when non-empty; the answer carries the request's uid.
        if (!clientKey.isEmpty())
            auth.set_clientkey(clientKey.toStdString());
        reply(peer, request, PTAuth, &auth);
    });
}

void PacketTestServer::rejectLogin(const QString& errorString)
{
    on(PTGetAuth, [=](QWebSocket* peer, const PBPacket& request) {
        PBAuth auth;
        // The refusal is carried by the -1 id and the error text; the zero errorCode passed below
        // sets no error code.
        auth.set_iduser(-1);
        reply(peer, request, PTAuth, &auth, 0, errorString);
    });
}

void PacketTestServer::reply(QWebSocket* peer, const PBPacket& request, PacketTypes type,
    const google::protobuf::Message* payload, int errorCode, const QString& errorString)
{
    PBPacket p;
    p.set_uid(request.uid());
    p.set_type(type);
    // A null payload gives an envelope with no data field, as in the pong replies.
    if (payload)
        p.set_data(payload->SerializePartialAsString());
    if (errorCode != 0)
        p.set_errorcode(errorCode);
    if (!errorString.isEmpty())
        p.set_errorstring(errorString.toStdString());
    markSuccess(&p);
    peer->sendBinaryMessage(toBytes(p));
}

void PacketTestServer::push(PacketTypes type, const google::protobuf::Message* payload, int uid)
{
    PBPacket p;
    p.set_type(type);
    // A uid of 0 leaves the field unset, for packets that answer no request.
    if (uid != 0)
        p.set_uid(uid);
    if (payload)
        p.set_data(payload->SerializePartialAsString());
    markSuccess(&p);
    sendPacket(p);
}

void PacketTestServer::markSuccess(PBPacket* packet) const
{
    // Only fills in a missing code, so an error code that reply() set is kept.
    if (m_markSuccess && !packet->has_errorcode())
        packet->set_errorcode(PENoError);
}

void PacketTestServer::sendPacket(const PBPacket& packet)
{
    sendRaw(toBytes(packet));
}

void PacketTestServer::sendRaw(const QByteArray& frame)
{
    // Each connected peer gets the same frame; with no peers, nothing is sent.
    for (QWebSocket* peer : qAsConst(m_peers))
        peer->sendBinaryMessage(frame);
}

void PacketTestServer::sendBurst(const QList<PBPacket>& packets)
{
    for (const PBPacket& packet : packets)
        sendPacket(packet);
    // flush() writes the buffered frames to each socket now, so the burst leaves together.
    for (QWebSocket* peer : qAsConst(m_peers))
        peer->flush();
}

void PacketTestServer::sendText(const QString& text)
{
    for (QWebSocket* peer : qAsConst(m_peers))
        peer->sendTextMessage(text);
}

void PacketTestServer::dropConnections()
{
    // Iterates over a copy, because abort() can emit disconnected, and its lambda removes the peer
    // from m_peers.
    const QList<QWebSocket*> peers = m_peers;
    for (QWebSocket* peer : peers)
        peer->abort();
}

void PacketTestServer::closeConnections()
{
    // Same copy as dropConnections. close() sends a closing handshake rather than cutting the
    // socket.
    const QList<QWebSocket*> peers = m_peers;
    for (QWebSocket* peer : peers)
        peer->close();
}

QList<PBPacket> PacketTestServer::receivedOfType(PacketTypes type) const
{
    QList<PBPacket> out;
    for (const PBPacket& p : m_received) {
        if (p.type() == type)
            out.append(p);
    }
    return out;
}

PBPacket PacketTestServer::lastOfType(PacketTypes type) const
{
    const QList<PBPacket> all = receivedOfType(type);
    // A default-constructed packet when none of that type arrived.
    return all.isEmpty() ? PBPacket() : all.last();
}

bool PacketTestServer::waitForType(PacketTypes type, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (countOfType(type) < count && !deadline.hasExpired()) {
        // Events are processed so frames can arrive while waiting, and the short sleep keeps the
        // loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return countOfType(type) >= count;
}

bool PacketTestServer::roundTrip(int timeoutMs)
{
    // Expects one more pong per open connection than already seen. For example, 3 earlier pongs
    // and 2 clients means waiting until 5 have arrived.
    const int expected = countOfType(PTPong) + connectionCount();
    ping();
    return waitForType(PTPong, expected, timeoutMs);
}

void PacketTestServer::onNewConnection()
{
    while (QWebSocket* peer = m_server.nextPendingConnection()) {
        m_peers.append(peer);
        // Counts every accepted connection, including ones since closed.
        ++m_totalConnections;
        connect(peer, &QWebSocket::binaryMessageReceived, this,
            [this, peer](const QByteArray& frame) { onBinary(peer, frame); });
        connect(peer, &QWebSocket::disconnected, this, [this, peer] {
            m_peers.removeAll(peer);
            peer->deleteLater();
            emit clientDisconnected();
        });
        emit clientConnected();
    }
}

void PacketTestServer::onBinary(QWebSocket* peer, const QByteArray& frame)
{
    PBPacket packet;
    // A frame that fails to parse is counted, but it is still recorded, signalled and dispatched
    // by whatever type it carries.
    if (!packet.ParseFromArray(frame.constData(), frame.size()))
        ++m_malformed;
    m_received.append(packet);
    emit packetReceived(packet);
    // A silent server records and signals but never answers.
    if (m_silent)
        return;
    if (packet.type() == PTGetTable) {
        PBGetTable call;
        // The partial parse lets a table request with unset required fields still find its
        // procedure by name.
        call.ParsePartialFromString(packet.data());
        const auto procedure = m_procedures.constFind(QString::fromStdString(call.name()));
        if (procedure != m_procedures.cend()) {
            procedure.value()(peer, packet, call);
            return;
        }
    }
    const auto handler = m_handlers.constFind(packet.type());
    if (handler != m_handlers.cend()) {
        handler.value()(peer, packet);
        return;
    }
    // Pings get a pong only when no handler took PTPing.
    if (packet.type() == PTPing && m_answerPings)
        reply(peer, packet, PTPong);
}

int PacketTestServer::floodErrors(int count, const QStringList& texts, int errorCode)
{
    // With no texts nothing is sent and 0 is returned. Otherwise the texts repeat in turn: count 5
    // with 2 texts sends t0 t1 t0 t1 t0, each with no uid.
    if (texts.isEmpty())
        return 0;
    QList<QByteArray> frames;
    for (const QString& text : texts) {
        PBPacket p;
        p.set_type(PTTable);
        p.set_errorcode(errorCode);
        p.set_errorstring(text.toStdString());
        frames.append(toBytes(p));
    }
    for (int i = 0; i < count; ++i)
        sendRaw(frames.at(i % frames.size()));
    return count;
}

QList<QByteArray> PacketTestServer::malformedFrames(int count, quint32 seed)
{
    // A fixed seed makes the generator repeat, so a given count and seed always produce identical
    // frames.
    QRandomGenerator rng(seed);
    const auto randomBytes = [&rng](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& ch : bytes)
            ch = char(rng.bounded(256));
        return bytes;
    };
    // A well-formed answer to cut and damage: an envelope with a payload.
    PBPacket sample;
    sample.set_uid(7);
    sample.set_type(PTDevStates);
    sample.set_name("states");
    sample.set_data(std::string(600, 'd'));
    const QByteArray valid = toBytes(sample);

    QList<QByteArray> frames;
    frames.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The six kinds come in turn by index, so a count of 12 gives two frames of each kind.
        switch (i % 6) {
        case 0: // random bytes of any size up to a few kilobytes
            frames.append(randomBytes(int(rng.bounded(1, 4096))));
            break;
        case 1: // a packet cut short
            // bounded(1, size) keeps at least one byte and drops at least one.
            frames.append(valid.left(int(rng.bounded(1, valid.size()))));
            break;
        case 2: { // a packet with a few bits flipped
            QByteArray flipped = valid;
            char* bytes = flipped.data();
            // Four random flips; they may hit the same byte, and a second flip of the same bit
            // undoes the first.
            for (int n = 0; n < 4; ++n)
                bytes[rng.bounded(flipped.size())] ^= char(1 << rng.bounded(8));
            frames.append(flipped);
            break;
        }
        case 3: { // the data field announcing far more bytes than follow
            QByteArray huge("\x08\x01\x18\x17\x22", 5);
            huge.append("\xff\xff\xff\xff\x07", 5);
            huge.append(randomBytes(int(rng.bounded(1, 64))));
            frames.append(huge);
            break;
        }
        case 4: { // a valid envelope around garbage, for no waiting request
            PBPacket p;
            // The uid lies between 100000 and 199999 and the type between 4 and 59.
            p.set_uid(int(rng.bounded(100000, 200000)));
            p.set_type(PacketTypes(int(rng.bounded(4, 60))));
            const QByteArray junk = randomBytes(int(rng.bounded(1, 2048)));
            p.set_data(junk.constData(), size_t(junk.size()));
            frames.append(toBytes(p));
            break;
        }
        default: { // texts that are not UTF-8, in the name and the error text
            PBPacket p;
            p.set_type(PTDevStates);
            const QByteArray bad = "\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc" + randomBytes(8);
            p.set_name(bad.constData(), size_t(bad.size()));
            p.set_errorcode(3);
            p.set_errorstring(bad.constData(), size_t(bad.size()));
            frames.append(toBytes(p));
            break;
        }
        }
    }
    return frames;
}

int PacketTestServer::stormMalformed(int count, quint32 seed)
{
    const QList<QByteArray> frames = malformedFrames(count, seed);
    for (const QByteArray& frame : frames)
        sendRaw(frame);
    // Returns the number of frames sent, which equals count.
    return frames.size();
}
