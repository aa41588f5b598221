#ifndef TRASVIO_DEMOFLEET_H
#define TRASVIO_DEMOFLEET_H

#include "configs.pb.h"
#include "demojourney.h"
#include "device.pb.h"
#include "packet.pb.h"
#include "table.pb.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class HttpTestServer;
class PacketTestServer;
class QWebSocket;

// A generated demonstration fleet around Moscow: groups, objects living
// their simulated days (DemoJourney: trips by day, parked at night; a third
// of them parked all day), information rows, live and sensor states that
// follow the journeys, device types, information fields, parking profiles,
// GPRS commands and device icons. attach() makes a PacketTestServer answer
// the objects list's requests and the object commands (marks, groups,
// deletion, engine lock) from it and push the changes to subscribers, as the
// real server does. Benchmarks and tests use the message builders directly.
class DemoFleet : public QObject
{
    Q_OBJECT
public:
    struct Object
    {
        int id = 0;
        int group = 0; // 0: no group
        QString name;
        DemoJourney journey { 0 };
        qint64 silentSince = 0; // 0: reports; else its last state is of that moment
        int type = 1;
        int icon = 1;
        qint64 idUpdate = 0;
        qint64 deviceUpdate = 1;
        qint64 sensorsUpdate = 0;
        uint time = 0;
        double odometer = 0;
        bool alarm = false; // the alarm input (the guard console's demo)
        bool repair = false, downtime = false, blocked = false; // the marks and the engine lock
        QString serial, sim; // empty: made up from the id
    };

    explicit DemoFleet(
        int objects = 36, int groups = 6, int infoRows = 3, QObject* parent = nullptr);
    // A fleet whose time is `clock` (seconds since the epoch) instead of the
    // system's: tests put it at noon of a working day.
    DemoFleet(int objects, int groups, int infoRows, std::function<qint64()> clock,
        QObject* parent = nullptr);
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
    int groupCount() const { return m_groupNames.size(); }
    qint64 now() const { return m_clock(); }
    // The object's journey: the fleet's own for its objects, the
    // demonstration's journey of the id for any other.
    DemoJourney journey(int id) const;
    // The moment of the object's last state: now, or when it fell silent.
    qint64 reportedUntil(int id) const;
    // The object's name, or a made-up one for an id the fleet does not know.
    QString name(int id) const;

    // An object saved by the program (edited, or new with its id given):
    // its name, group, type, icon and terminal are kept and the device list
    // is pushed to its subscribers, as the real server does.
    void saveDevice(const PBDevice& device);
    // Raises or lowers an object's alarm input and pushes its new state.
    void setAlarm(int id, bool on);
    // Brings the fleet to the clock's present; returns the ids whose state
    // changed (moving ones, and parked ones now and then).
    QList<int> tick();
    // What the object commands change, as the real server does: each pushes
    // the changed list to its subscribers.
    bool toggleMark(int id, bool downtime);
    bool setBlocked(int id, bool blocked);
    bool removeDevice(int id);
    int addGroup(const QString& name); // the new group's id
    bool renameGroup(int idGroup, const QString& name);
    bool moveToGroup(int id, int idGroup);

    // One group, or the groups changed after `afterUpdate`.
    PBDevGroups groups(int idDevGroup = 0, qint64 afterUpdate = 0) const;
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
    void pushToSubscribers(
        PacketTypes subscription, PacketTypes answer, const google::protobuf::Message& payload);
    void onTick();
    void installCommands(PacketTestServer* server);
    qint64 reportedUntil(const Object& o) const;
    void fillDevice(const Object& o, PBDevice* d) const;
    void pushDevice(int id);
    void pushGroup(int idGroup);

    QVector<Object> m_objects;
    QHash<int, int> m_index; // id -> position in m_objects
    QStringList m_groupNames; // group id n is at n - 1
    QVector<qint64> m_groupUpdates; // the same; empty or missing: the group's id
    int m_infoRows;
    std::function<qint64()> m_clock;
    qint64 m_updateCounter = 1000;
    int m_ticks = 0;
    PacketTestServer* m_server = nullptr;
    QHash<int, QList<Subscriber>> m_subscribers;
    QTimer m_timer;
};

#endif
