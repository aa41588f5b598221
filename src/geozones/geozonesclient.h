#ifndef TRASVIO_GEOZONESCLIENT_H
#define TRASVIO_GEOZONESCLIENT_H

#include "geozones.pb.h"
#include "table.pb.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QSqlDatabase;
class SqlQuery;
class UserAccount;
class WebSocketClient;

// Keeps the organisation's geozone groups, geozones and routes in step with
// the server: asks for each list with the stamp of the last list stored,
// replaces the cached rows when a newer list comes, and hands the lists to
// the geozone feature as JSON. Also sends the edits of geozones, groups and
// routes, asking for the lists again after each.
//
// A replacement is one transaction: an answer that fails, does not parse or
// cannot be written whole leaves the cached list as it was, and a stamp is
// only stored together with the rows it describes.
class GeoZonesClient : public QObject
{
    Q_OBJECT
public:
    GeoZonesClient(WebSocketClient* client, QSqlDatabase* database, UserAccount* account);
    ~GeoZonesClient() override;

    void getGeoZonesGroups(bool isForced);
    void getGeoZones(bool isForced);
    void getRoutes(bool isForced);
    void deleteGeoZone(int id);
    void deleteGroup(int id);

    void loadAll();
    void loadGroups();
    void loadGeoZones();
    void loadRoutes();

    QSqlDatabase* database() const { return m_database; }
    const QList<QJsonObject>& groups() const { return m_groups; }
    const QList<QJsonObject>& geozones() const { return m_geozones; }
    const QList<QJsonObject>& routes() const { return m_routes; }
    QJsonObject geoZoneJson(int id) const;
    // The cached geozone `id` as a message for editing; defaults when absent.
    void getGeoZone(int id, PBGeozone* geozone);

signals:
    void geozonesGroupsLoaded();
    void geozonesLoaded();
    void routesLoaded();
    void requestDone();
    void geoZoneSaved(int id);

public slots:
    void saveGroup(const PBGeoGroup& group);
    void saveGeoZone(const PBGeozone& geozone);
    void saveRoute(int id, const QString& name, const QString& geozonesList, int maxDuration,
        int maxLength, int controlGeozone);
    void deleteRoute(int id);
    void onGetGeoZonesGroups(const PBGeoGroupsList& table, bool isForced);
    void onGetGeoZones(const PBGeozoneList& table, bool isForced);
    void onGetRoutes(const PBTable& table, bool isForced);

private:
    // The stamp column `column` of the signed-in user's logins row; 0 when none.
    qint64 readStamp(const char* column) const;
    // Resets `column` to 0 for the organisation, outside any transaction.
    void resetStamp(const char* column);
    // Replaces one cached list and its stamp in one transaction: `clear`
    // (bound to the organisation when it has a "?") empties the list, the
    // stamp is zeroed, `writeRows` writes the new rows and `stamp` is stored
    // with them (an invalid stamp stays 0). On any failure the old rows and
    // stamp come back and the stamp is reset, so the next request asks for
    // the whole list. False when the list could not be stored.
    bool replaceList(const QString& clear, const char* stampColumn, const QVariant& stamp,
        const std::function<bool(SqlQuery&)>& writeRows);

    WebSocketClient* m_client;
    QSqlDatabase* m_database;
    UserAccount* m_account;
    QList<QJsonObject> m_groups;
    QList<QJsonObject> m_geozones;
    QList<QJsonObject> m_routes;
};

#endif
