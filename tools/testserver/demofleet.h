#ifndef TRASVIO_DEMOFLEET_H
#define TRASVIO_DEMOFLEET_H

#include "configs.pb.h"
#include "device.pb.h"
#include "packet.pb.h"
#include "table.pb.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVector>

class HttpTestServer;
class PacketTestServer;
class QWebSocket;

// A generated demonstration fleet around Moscow: groups, objects driving
// round their own loops or parked, information rows, live and sensor states
// that change over time, device types, information fields, parking profiles,
// GPRS commands and device icons. attach() makes a PacketTestServer answer
// the objects list's requests from it and push the changes to subscribers.
// Benchmarks and tests use the message builders directly.
class DemoFleet : public QObject
{
    Q_OBJECT
public:
    struct Object
    {
        int id = 0;
        int group = 0; // 0: no group
        QString name;
        double centerLon = 0, centerLat = 0, radiusDeg = 0, angle = 0, step = 0; // step 0: parked
        int type = 1;
        int icon = 1;
        qint64 idUpdate = 0;
        qint64 sensorsUpdate = 0;
        uint time = 0;
        double odometer = 0;
        bool alarm = false; // the alarm input (the guard console's demo)
        QString serial, sim; // empty: made up from the id
    };

    explicit DemoFleet(int objects = 36, int groups = 6, int infoRows = 3, QObject* parent = nullptr);
    ~DemoFleet() override;

    // Answers the objects list's requests on `server` and, every tickMs,
    // moves the fleet and pushes the changes to the subscribers. The icon
    // files are served under "/map/icons/" of `http` (the map server, beside
    // the page, where the program looks for them) when given.
    void attach(PacketTestServer* server, int tickMs = 2000, HttpTestServer* http = nullptr);

    QList<int> objectIds() const;
    // Longitude (x) and latitude (y) now.
    QPointF position(int id) const;
    const Object* object(int id) const;
    int groupCount() const { return m_groupCount; }

    // An object saved by the program (edited, or new with its id given):
    // its name, group, type, icon and terminal are kept and the device list
    // is pushed to its subscribers, as the real server does.
    void saveDevice(const PBDevice& device);
    // Raises or lowers an object's alarm input and pushes its new state.
    void setAlarm(int id, bool on);
    // Moves the moving objects one step; returns the ids that changed.
    QList<int> tick();

    PBDevGroups groups(int idDevGroup = 0) const;
    PBDeviceList devices() const;
    PBDevicesInfoList info(int idDev = 0, int afterUpdate = 0) const;
    PBDevStates states(qint64 afterUpdate = 0, int idDev = 0) const;
    PBDevStates statesOf(const QList<int>& ids) const;
    PBDevStatesSensors sensors(qint64 afterUpdate = 0) const;
    PBMonitoringConfig config() const;
    PBTable gprsCommands() const;
    PBTable gprsDevTypes() const;
    PBDevIcons icons() const;
    static QByteArray iconPng(int id);

private:
    struct Subscriber
    {
        QPointer<QWebSocket> peer;
        PBPacket request;
    };
    PBDevState stateOf(const Object& o) const;
    void subscribe(PacketTypes type, QWebSocket* peer, const PBPacket& request);
    void pushToSubscribers(PacketTypes subscription, PacketTypes answer, const google::protobuf::Message& payload);
    void onTick();

    QVector<Object> m_objects;
    QHash<int, int> m_index; // id -> position in m_objects
    int m_groupCount;
    int m_infoRows;
    qint64 m_updateCounter = 1000;
    int m_ticks = 0;
    PacketTestServer* m_server = nullptr;
    QHash<int, QList<Subscriber>> m_subscribers;
    QTimer m_timer;
};

#endif
