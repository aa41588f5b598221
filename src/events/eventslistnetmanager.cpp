#include "eventslistnetmanager.h"
#include "applogging.h"

#include "events.pb.h"
#include "websocketclient.h"

#include <QDebug>

namespace {

uint32_t unixSeconds(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    const qint64 seconds = time.toSecsSinceEpoch();
    return seconds < 0 ? 0 : static_cast<uint32_t>(seconds);
}

} // namespace

void EventsListNetManager::getEvents(
    int idDev, const QDateTime& timeStart, const QDateTime& timeEnd)
{
    if (!m_client) {
        // Without a transport the caller still needs its answer, or its
        // loading state would never end.
        qCWarning(lcEvents) << "[EVENTS] no client to request events with";
        emit eventsLoaded(nullptr);
        return;
    }
    PBGetEvents request;
    request.set_iddev(static_cast<uint32_t>(idDev));
    request.set_timestart(unixSeconds(timeStart));
    request.set_timeend(unixSeconds(timeEnd));
    request.set_datasets(AllDataSets);
    m_client->sendRequest(PTGetEvents, request, this, [this](const PBPacket& packet) {
        // An error answer carries no data, which parses as an empty answer.
        auto* events = new PBEvents;
        if (!events->ParseFromString(packet.data())) {
            qCWarning(lcEvents) << "[EVENTS] answer does not parse";
            delete events;
            events = nullptr;
        }
        emit eventsLoaded(events);
    });
}
