/*
 * Builds protocol notices and a server-backed client for the notices tests. notice() fills a
 * PBNotice from a few arguments, and listOf packs notices into a PBNoticeList. NoticesServer logs
 * a WebSocketClient in to a PacketTestServer and answers each notice-list request with
 * firstAnswer. It keeps the latest request and its socket, so that push() can send more lists on
 * the same subscription.
 */
#ifndef TRASVIO_TEST_NOTICESFIXTURE_H
#define TRASVIO_TEST_NOTICESFIXTURE_H

#include "clientlogin.h"
#include "noticesinterface.h"
#include "notice.pb.h"
#include "packettestserver.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "websocketclient.h"

#include <QSignalSpy>
#include <QWebSocket>

#include <memory>

inline PBNotice notice(int id, const char* channel, int type, const char* title, int idUpdate,
    const char* sender = "{\"name\":\"Автомобиль 1\",\"lon\":\"37.6\",\"lat\":\"55.7\"}")
{
    PBNotice n;
    n.set_id(id);
    n.set_channel(channel);
    // The time rises with id, so a larger id is a later notice.
    n.set_time(1773100000u + static_cast<uint>(id));
    n.set_type(type);
    n.set_title(title);
    n.set_message("сообщение");
    // A null sender leaves senderdata unset.
    if (sender)
        n.set_senderdata(sender);
    n.set_receiverdata("{\"idDev\":3}");
    n.set_ttl(60);
    n.set_idupdate(idUpdate);
    return n;
}

inline PBNoticeList listOf(std::initializer_list<PBNotice> notices)
{
    PBNoticeList list;
    for (const PBNotice& n : notices)
        *list.add_notices() = n;
    return list;
}

// A logged-in client against the scriptable server, which keeps the notice
// subscription so that the test can push on it.
struct NoticesServer
{
    PacketTestServer server;
    std::unique_ptr<WebSocketClient> client;
    QWebSocket* peer = nullptr;
    PBPacket subscription;
    PBNoticeList firstAnswer;
    NoticesInterface channels;
    UserAccount account;

    bool connect()
    {
        server.acceptAnyLogin(42);
        // firstAnswer is read when a request arrives, so it must be set before the manager starts.
        server.on(PTGetNoticeList, [this](QWebSocket* p, const PBPacket& request) {
            peer = p;
            subscription = request;
            server.reply(p, request, PTNoticeList, &firstAnswer);
        });
        channels.setListenChannels({ QStringLiteral("ulvex.*"), QStringLiteral("geozones.*"),
            QStringLiteral("offline.*") });
        client = std::make_unique<WebSocketClient>(server.url(), QStringLiteral("u"),
            QStringLiteral("p"), QStringLiteral("db"), QString());
        return logInClient(*client);
    }
    void push(const PBNoticeList& list)
    {
        // Waits for a subscription if none has been seen yet; without one, the list is not sent.
        if (!peer)
            server.waitForType(PTGetNoticeList);
        if (peer)
            server.reply(peer, subscription, PTNoticeList, &list);
    }
    PBGetNoticeList lastRequest() const
    {
        PBGetNoticeList request;
        // Parses the newest PTGetNoticeList request the server received.
        request.ParseFromString(server.lastOfType(PTGetNoticeList).data());
        return request;
    }
};

#endif
