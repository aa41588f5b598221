#ifndef TRASVIO_DEMO_GEOZONES_H
#define TRASVIO_DEMO_GEOZONES_H

#include "geozones.pb.h"
#include "table.pb.h"

#include <QString>

class PacketTestServer;
class QWebSocket;
class PBPacket;

// A small geozone and route store for the local test server: it starts with
// demonstration groups, geozones and routes around Moscow, answers the list
// requests with them and takes the dispatcher's saves and deletions, so that
// the geozone and route manager sees its work take effect. Every change gives
// its list a new stamp. With a state directory the store is read from a file
// there at start and written back after each change, so edits outlive a
// restart of the server.
class DemoGeozones
{
public:
    // `idUser` owns what is saved without an owner.
    explicit DemoGeozones(const QString& stateDir = QString(), int idUser = 1);

    // Answers the geozone and route requests of `server` from this store,
    // which must outlive the server.
    void install(PacketTestServer& server);

    QString stateFile() const { return m_stateFile; }
    const PBGeoGroupsList& groups() const { return m_groups; }
    const PBGeozoneList& geozones() const { return m_zones; }
    // One row per route: id, owner, name, geozone list, maximal duration,
    // maximal length, control geozone.
    const PBTable& routes() const { return m_routes; }
    qint32 routesStamp() const { return m_routesStamp; }

    // The store's operations; each returns false (with the reason) when it
    // refuses the change, which then leaves the store as it was.
    bool saveGeozone(PBGeozone* zone, QString* error);
    void deleteGeozones(const PBGeozoneList& list);
    bool saveGroup(PBGeoGroup* group, QString* error);
    bool deleteGroup(int id, QString* error);
    // `call` carries the cells of the route save; the saved route's id is
    // written to `id`.
    bool saveRoute(const PBGetTable& call, int* id, QString* error);
    void deleteRoute(int id);

    // The list answers to a client that holds the list of `stamp`: the full
    // list with its stamp, or nothing new when the client is up to date.
    PBGeoGroupsList groupsAnswer(qint64 stamp) const;
    PBGeozoneList geozonesAnswer(qint64 stamp) const;
    PBTable routesAnswer(qint64 stamp) const;

private:
    void loadDemoContent();
    bool load();
    void save() const;
    void bumpGroups();
    void bumpGeozones();
    void bumpRoutes();
    int groupIndex(int id) const;
    int zoneIndex(int id) const;
    int routeIndex(int id) const;

    void onSetGeozone(QWebSocket* peer, const PBPacket& request);
    void onDelGeozones(QWebSocket* peer, const PBPacket& request);
    void onSetGroup(QWebSocket* peer, const PBPacket& request);
    void onDelGroup(QWebSocket* peer, const PBPacket& request);

    PacketTestServer* m_server = nullptr;
    QString m_stateFile;
    int m_idUser;
    PBGeoGroupsList m_groups;
    PBGeozoneList m_zones;
    PBTable m_routes;
    qint32 m_routesStamp = 0;
    // Ids are never given out twice, so a route that still names a deleted
    // geozone never comes to name a new one.
    int m_lastGroupId = 0;
    int m_lastZoneId = 0;
    int m_lastRouteId = 0;
};

#endif
