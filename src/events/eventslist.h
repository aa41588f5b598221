#ifndef TRASVIO_EVENTSLIST_H
#define TRASVIO_EVENTSLIST_H

#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>

class EventsListNetManager;
class PBEvents;
class WebSocketClient;

// The events, track and sensors of one object over a period, as the server
// answered them, and the tree built from them: a root for the period, one
// item per local calendar day, under each day its trips and parkings, and
// under each of those (or under the day when it has none) the events.
//
// The held answer is shared: the chart dock, the monitoring dock and the
// window's feed of the map's track read it on the GUI thread; a reader on
// another thread holds the class-wide mutex while it reads. The mutex is not recursive, so no
// holder may call clear(), getEvents() or onEventsLoaded().
class EventsList : public QObject
{
    Q_OBJECT
public:
    EventsList();
    ~EventsList() override;

    void setClient(WebSocketClient* client) { m_client = client; }
    void init();

    // The answer now shown, or null; owned by the list.
    PBEvents* events() const { return m_events; }
    QmlTreeModel* model() { return &m_model; }
    QmlTreeProxyModel* proxyModel() { return &m_proxyModel; }

    static void lock();
    static void unlock();
    static QMutex& mutex();

    // Item kinds, the JSON "type" of every tree item.
    static const QString TypeHeader;
    static const QString TypeDay;
    static const QString TypeSlice;
    static const QString TypeEvent;

public slots:
    void getEvents(int idDev, const QDateTime& timeStart, const QDateTime& timeEnd);
    void clear();
    void onEventsLoaded(PBEvents* events);
    void resetView();

signals:
    void cleared();
    void updated();

private:
    void buildTree();

    QmlTreeModel m_model;
    QmlTreeProxyModel m_proxyModel;
    WebSocketClient* m_client = nullptr;
    EventsListNetManager* m_netManager = nullptr;
    PBEvents* m_events = nullptr;
};

#endif
