#ifndef TRASVIO_EVENTSLISTNETMANAGER_H
#define TRASVIO_EVENTSLISTNETMANAGER_H

#include <QDateTime>
#include <QObject>

class PBEvents;
class WebSocketClient;

// Asks the server for the events, track and sensors of one object over a
// period and hands the parsed answer on. No widgets, no cache.
class EventsListNetManager : public QObject
{
    Q_OBJECT
public:
    EventsListNetManager() = default;

    void setClient(WebSocketClient* client) { m_client = client; }
    void getEvents(int idDev, const QDateTime& timeStart, const QDateTime& timeEnd);

    // Everything the object's events request asks for (track, sensors,
    // codes, types); the server reads the bits.
    static constexpr int AllDataSets = 31;

signals:
    // A heap answer owned by the receiver, or null when it did not parse.
    void eventsLoaded(PBEvents* events);

private:
    WebSocketClient* m_client = nullptr;
};

#endif
