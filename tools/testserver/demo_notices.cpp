/*
 * Makes demonstration notices and pushes them to every client that asked for the notice list. Each
 * notice takes the next of five templates and the next object, both counted by one shared counter,
 * with that object's name and position from the fleet or from a demonstration journey. A list
 * request is answered at once with three notices, and its packet is kept. A timer then sends one
 * new notice, as a further reply to each kept request, to every subscriber whose socket still
 * exists.
 */
#include "demo_notices.h"

#include "demofleet.h"
#include "demojourney.h"
#include "notice.pb.h"
#include "packettestserver.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace {

struct DemoNotice
{
    const char* channel;
    int type;
    const char* title;
    const char* message;
};

const DemoNotice Notices[] = {
    { "geozones.enter", 1, "Въезд в геозону", "Объект въехал в геозону «Склад №2»" },
    { "geozones.exit", 1, "Выезд из геозоны", "Объект покинул геозону «Офис»" },
    { "offline.device", 2, "Нет связи", "Объект не выходит на связь более 30 минут" },
    { "ulvex.speed", 3, "Превышение скорости", "Скорость 112 км/ч на участке с ограничением 60" },
    { "ulvex.fuel", 3, "Слив топлива", "Уровень топлива упал на 14 л за 3 минуты" },
};

struct Subscription
{
    // Becomes null once the socket is deleted, which is how the timer knows to drop the
    // subscription.
    QPointer<QWebSocket> peer;
    // The original request, so that each push goes out as a further reply to it.
    PBPacket request;
};

// Ids and change counters grow across server restarts, as a real server's do.
int g_nextId = static_cast<int>(QDateTime::currentSecsSinceEpoch() % 100000000);
// The number of notices made so far; it picks both the template and the object.
int g_sent = 0;

PBNotice makeNotice(const DemoFleet* fleet)
{
    const DemoNotice& demo = Notices[g_sent % (sizeof(Notices) / sizeof(Notices[0]))];
    // The objects named in turn, spread over the fleet.
    const QList<int> ids = fleet ? fleet->objectIds() : QList<int>();
    // Without a fleet, objects 1 to 5 come in turn; with one, each notice steps seven places
    // through the ids: with ten objects, indexes 0, 7, 4, 1.
    const int idDev = ids.isEmpty() ? 1 + g_sent % 5 : ids.at((g_sent * 7) % ids.size());
    ++g_sent;
    // x is the longitude and y the latitude, as they are written into the sender below.
    const QPointF where = fleet
        ? fleet->position(idDev)
        : DemoJourney(idDev).at(QDateTime::currentSecsSinceEpoch()).position;
    PBNotice notice;
    notice.set_id(++g_nextId);
    notice.set_channel(demo.channel);
    notice.set_time(static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()));
    notice.set_type(demo.type);
    notice.set_title(demo.title);
    notice.set_message(demo.message);
    QJsonObject sender;
    sender.insert(QStringLiteral("name"),
        fleet ? fleet->name(idDev) : QStringLiteral("Объект %1").arg(idDev));
    sender.insert(QStringLiteral("lon"), QString::number(where.x(), 'f', 5));
    sender.insert(QStringLiteral("lat"), QString::number(where.y(), 'f', 5));
    notice.set_senderdata(QJsonDocument(sender).toJson(QJsonDocument::Compact).toStdString());
    QJsonObject receiver;
    receiver.insert(QStringLiteral("idDev"), idDev);
    notice.set_receiverdata(QJsonDocument(receiver).toJson(QJsonDocument::Compact).toStdString());
    notice.set_ttl(86400);
    // The update counter equals the notice id, so the two grow together.
    notice.set_idupdate(g_nextId);
    return notice;
}

} // namespace

void installDemoNotices(PacketTestServer& server, int intervalMs, const DemoFleet* fleet)
{
    // Shared by both handlers and freed when the server is destroyed; the timer is the server's
    // child and goes with it.
    auto* subscriptions = new QList<Subscription>;
    auto* timer = new QTimer(&server);
    QObject::connect(&server, &QObject::destroyed, [subscriptions] { delete subscriptions; });

    server.on(PTGetNoticeList,
        [&server, subscriptions, fleet](QWebSocket* peer, const PBPacket& request) {
            // Every request is kept, so a client that asks twice receives each push twice.
            subscriptions->append({ peer, request });
            PBNoticeList list;
            for (int i = 0; i < 3; ++i)
                *list.add_notices() = makeNotice(fleet);
            server.reply(peer, request, PTNoticeList, &list);
        });
    QObject::connect(timer, &QTimer::timeout, &server, [&server, subscriptions, fleet] {
        PBNoticeList list;
        *list.add_notices() = makeNotice(fleet);
        // Walking backwards keeps removeAt from shifting the entries still to be visited.
        for (int i = subscriptions->size() - 1; i >= 0; --i) {
            const Subscription& s = subscriptions->at(i);
            if (!s.peer) {
                subscriptions->removeAt(i);
                continue;
            }
            server.reply(s.peer, s.request, PTNoticeList, &list);
        }
    });
    timer->start(intervalMs);
}
