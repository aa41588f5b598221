/*
 * Keeps the geozone groups and geozones of the user's organisation in a local SQL cache and in
 * in-memory JSON lists. Each request sends the stamp stored in the logins table. An answer with an
 * update stamp replaces the cached table in one transaction through replaceList and stores the new
 * stamp. Group requests always chain into the geozone request, and each save or delete ends by
 * fetching both again. The load functions rebuild the lists from the cache and emit
 * geozonesGroupsLoaded or geozonesLoaded.
 */
#include "geozonesclient.h"
#include "applogging.h"

#include "packetresult.h"
#include "sqlquery.h"
#include "useraccount.h"
#include "websocketclient.h"

#include "configs.pb.h"
#include "packet.pb.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSqlRecord>
#include <QStringList>

namespace {
const QString Tag = QStringLiteral("geozones");

// Gives a null integer for an absent optional field, so the column is stored as NULL rather than
// 0. A top-level group without idparent gets a NULL id_parent, which loadGroups uses to find the
// tree roots.
QVariant optionalInt(bool present, int value)
{
    return present ? QVariant(value) : QVariant(QVariant::Int);
}
} // namespace

GeoZonesClient::GeoZonesClient(
    WebSocketClient* client, QSqlDatabase* database, UserAccount* account)
    : m_client(client)
    , m_database(database)
    , m_account(account)
{
}

GeoZonesClient::~GeoZonesClient()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
}

// The stamp is read for the current user, while replaceList and resetStamp write it for every
// login of the organisation. A missing row or a failed query gives 0.
qint64 GeoZonesClient::readStamp(const char* column) const
{
    SqlQuery query(m_database, Tag);
    query.prepare(
        QStringLiteral("select %1 from logins where id_user = ?").arg(QLatin1String(column)));
    query.addBindValue(m_account ? m_account->idUser : 0);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

// After a failed store the next request sends 0 rather than the stamp of a list that was never
// stored.
void GeoZonesClient::resetStamp(const char* column)
{
    SqlQuery query(m_database, Tag);
    query.prepare(
        QStringLiteral("update logins set %1 = 0 where id_org = ?").arg(QLatin1String(column)));
    query.addBindValue(m_account ? m_account->idOrg : 0);
    query.exec();
}

// Clears the table, zeroes the stamp, writes the rows and then sets the new stamp, all in one
// transaction. Any failure rolls everything back, leaving the old rows and stamp, and resetStamp
// then zeroes the stamp outside the transaction. The new stamp is written only when it is valid
// and every row succeeded.
bool GeoZonesClient::replaceList(const QString& clear, const char* stampColumn,
    const QVariant& stamp, const std::function<bool(SqlQuery&)>& writeRows)
{
    const int org = m_account ? m_account->idOrg : 0;
    const QString setStamp = QStringLiteral("update logins set %1 = ? where id_org = ?")
                                 .arg(QLatin1String(stampColumn));
    bool ok = true;
    {
        SqlQuery query(m_database, Tag);
        query.transaction();
        query.prepare(clear);
        // The clear statement is bound to the organisation only when it has a placeholder. The
        // group clear has none and empties the whole table; the geozone clear deletes only this
        // organisation's rows.
        if (clear.contains(QLatin1Char('?')))
            query.addBindValue(org);
        ok = query.exec();
        query.prepare(setStamp);
        query.addBindValue(0);
        query.addBindValue(org);
        // The stamp update runs even when the clear failed, and ok then stays false.
        ok = query.exec() && ok;
        ok = ok && writeRows(query);
        if (ok && stamp.isValid()) {
            query.prepare(setStamp);
            query.addBindValue(stamp);
            query.addBindValue(org);
            ok = query.exec();
        }
        if (ok)
            query.commit();
        else
            query.rollback();
    }
    if (!ok)
        resetStamp(stampColumn);
    return ok;
}

void GeoZonesClient::getGeoZonesGroups(bool isForced)
{
    if (!m_client)
        return;
    PBReqParams params;
    params.set_idupdate(static_cast<quint64>(readStamp("geozones_groups_upd")));
    // Any answer that is not Ok skips the group cache and goes straight on to the geozones, so a
    // failed group request never stops the geozone list.
    m_client->sendRequest(PTGetGeoGroupsList, params, this, [this, isForced](const PBPacket& p) {
        PBGeoGroupsList list;
        if (readAnswer(p, &list) == AnswerStatus::Ok)
            onGetGeoZonesGroups(list, isForced);
        else
            getGeoZones(isForced);
    });
}

void GeoZonesClient::getGeoZones(bool isForced)
{
    if (!m_client)
        return;
    PBReqParams params;
    params.set_idupdate(static_cast<quint64>(readStamp("geozones_upd")));
    m_client->sendRequest(PTGetGeozoneList, params, this, [this, isForced](const PBPacket& p) {
        // A failed or unreadable answer comes back cleared: without a stamp
        // it replaces nothing, and a forced request still reloads the cache.
        PBGeozoneList list;
        const bool parsed = readAnswer(p, &list) == AnswerStatus::Ok;
        if (parsed || isForced)
            onGetGeoZones(list, isForced);
    });
}

void GeoZonesClient::saveGeoZone(const PBGeozone& geozone)
{
    if (!m_client)
        return;
    // Passes on the id of the first geozone in the reply, or -1 when the answer failed or held
    // none. The lists are then fetched again with force.
    m_client->sendRequest(PTSetGeozone, geozone, this, [this](const PBPacket& p) {
        PBGeozoneList list;
        const bool parsed = readAnswer(p, &list) == AnswerStatus::Ok;
        emit geoZoneSaved(parsed && list.geozones_size() > 0 ? list.geozones(0).id() : -1);
        emit requestDone();
        getGeoZonesGroups(true);
    });
}

void GeoZonesClient::saveGroup(const PBGeoGroup& group)
{
    if (!m_client)
        return;
    // The answer is not read; the lists are fetched again whatever the result.
    m_client->sendRequest(
        PTSetGeoGroup, group, this, [this](const PBPacket&) { getGeoZonesGroups(true); });
}

void GeoZonesClient::deleteGeoZone(int id)
{
    if (!m_client)
        return;
    PBGeozoneList list;
    list.add_geozones()->set_id(id);
    // A one-entry list carries the id. requestDone is emitted once the refetch has been sent, not
    // when it has completed.
    m_client->sendRequest(PTDelGeozoneList, list, this, [this](const PBPacket&) {
        getGeoZonesGroups(true);
        emit requestDone();
    });
}

void GeoZonesClient::deleteGroup(int id)
{
    if (!m_client)
        return;
    PBReqParams params;
    params.set_id(static_cast<quint64>(id));
    m_client->sendRequest(PTDelGeoGroup, params, this, [this](const PBPacket&) {
        getGeoZonesGroups(true);
        emit requestDone();
    });
}

void GeoZonesClient::onGetGeoZonesGroups(const PBGeoGroupsList& table, bool isForced)
{
    // Without a stamp there are no new groups. The cache and m_groups stay as they are, and only
    // the geozone request follows.
    if (!table.has_idupdate()) {
        getGeoZones(isForced);
        return;
    }
    const bool stored = replaceList(QStringLiteral("delete from geozones_groups"),
        "geozones_groups_upd", static_cast<qint64>(table.idupdate()), [&table](SqlQuery& query) {
            for (const PBGeoGroup& group : table.groups()) {
                query.prepare(QStringLiteral(
                    "insert into geozones_groups (id, name, id_parent) values (?,?,?)"));
                query.addBindValue(group.id());
                query.addBindValue(QString::fromStdString(group.name()));
                query.addBindValue(optionalInt(group.has_idparent(), group.idparent()));
                if (!query.exec())
                    return false;
            }
            return true;
        });
    // A failed store is only logged; loadGroups still rebuilds m_groups from whatever the cache
    // holds.
    if (!stored)
        qCWarning(lcGeozones)
            << "[GeoZones] the group list could not be stored; the cached one stays";
    loadGroups();
    getGeoZones(isForced);
}

void GeoZonesClient::onGetGeoZones(const PBGeozoneList& table, bool isForced)
{
    // Without a stamp the cache is reloaded only for a forced request, which also covers failed
    // answers passed on by getGeoZones.
    if (!table.has_idupdate()) {
        if (isForced)
            loadGeoZones();
        return;
    }
    const int org = m_account ? m_account->idOrg : 0;
    const bool stored = replaceList(QStringLiteral("delete from geozones where id_org = ?"),
        "geozones_upd", static_cast<qint64>(table.idupdate()), [&table, org](SqlQuery& query) {
            for (const PBGeozone& g : table.geozones()) {
                query.prepare(QStringLiteral(
                    "insert into geozones (id, id_user, geozone, name, type, radius, min_duration, "
                    "links, notice_in, notice_out, z, is_active, is_border, is_address, id_group, "
                    "id_org) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
                // Links are stored as one comma-joined text, so devices 3, 8 and 15 become
                // "3,8,15"; getGeoZone splits it again.
                QStringList links;
                for (const int link : g.links())
                    links << QString::number(link);
                query.addBindValue(g.id());
                query.addBindValue(g.iduser());
                query.addBindValue(
                    g.has_geojson() ? QString::fromStdString(g.geojson()) : QString(""));
                query.addBindValue(QString::fromStdString(g.name()));
                query.addBindValue(g.type());
                query.addBindValue(static_cast<double>(g.radius()));
                query.addBindValue(g.minduration());
                query.addBindValue(links.join(QLatin1Char(',')));
                query.addBindValue(g.noticein());
                query.addBindValue(g.noticeout());
                query.addBindValue(g.z());
                query.addBindValue(g.isactive());
                query.addBindValue(g.isborder());
                query.addBindValue(g.isaddress());
                query.addBindValue(optionalInt(g.has_idgroup(), g.idgroup()));
                query.addBindValue(org);
                if (!query.exec())
                    return false;
            }
            return true;
        });
    if (!stored)
        qCWarning(lcGeozones)
            << "[GeoZones] the geozone list could not be stored; the cached one stays";
    loadGeoZones();
}

void GeoZonesClient::loadAll()
{
    loadGroups();
    loadGeoZones();
    loadRoutes();
}

void GeoZonesClient::loadGroups()
{
    // Without a database, the list and the signal are left untouched.
    if (!m_database)
        return;
    m_groups.clear();
    SqlQuery query(m_database, Tag);
    // Depth first: a group before its subtree, siblings by name.
    query.exec(QStringLiteral(
        "WITH RECURSIVE tree(id, name, id_parent, level) AS (  SELECT id, name, id_parent, 0 FROM "
        "geozones_groups WHERE id_parent IS NULL  UNION ALL  SELECT a.id, a.name, a.id_parent, "
        "tree.level + 1 as level FROM geozones_groups a JOIN tree ON a.id_parent = tree.id  "
        "ORDER BY level DESC, name) SELECT * FROM tree;"));
    while (query.next()) {
        // A NULL parent reads as 0 in idParent. level counts steps from the root, starting at 0.
        m_groups.append(QJsonObject { { QStringLiteral("id"), query.value(0).toInt() },
            { QStringLiteral("name"), query.value(1).toString() },
            { QStringLiteral("idParent"), query.value(2).toInt() },
            { QStringLiteral("level"), query.value(3).toInt() } });
    }
    emit geozonesGroupsLoaded();
}

void GeoZonesClient::loadGeoZones()
{
    if (!m_database)
        return;
    // A row whose geometry is not valid JSON is logged and left out, so m_geozones may hold fewer
    // geozones than the table.
    m_geozones.clear();
    SqlQuery query(m_database, Tag);
    query.prepare(QStringLiteral("select id, geozone, name, type, radius, is_border, id_group from "
                                 "geozones where id_org = ? order by name"));
    query.addBindValue(m_account ? m_account->idOrg : 0);
    query.exec();
    while (query.next()) {
        QJsonParseError error;
        const QJsonDocument geometry
            = QJsonDocument::fromJson(query.value(1).toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcGeozones) << "parse json error: " << error.errorString() << "geozone"
                                  << query.value(0).toInt();
            continue;
        }
        QString name = query.value(2).toString();
        // Double and single quotes in names become dots, so Склад "Север" is listed as Склад
        // .Север.
        name.replace(QLatin1Char('"'), QLatin1Char('.'))
            .replace(QLatin1Char('\''), QLatin1Char('.'));
        m_geozones.append(QJsonObject { { QStringLiteral("geozone"), geometry.object() },
            { QStringLiteral("id"), query.value(0).toInt() }, { QStringLiteral("name"), name },
            { QStringLiteral("radius"), query.value(4).toDouble() },
            { QStringLiteral("isBorder"), query.value(5).toBool() },
            { QStringLiteral("idGroup"), query.value(6).toInt() } });
    }
    emit geozonesLoaded();
}

// Linear search over the loaded list; an unknown id gives an empty object.
QJsonObject GeoZonesClient::geoZoneJson(int id) const
{
    for (const QJsonObject& g : m_geozones) {
        if (g.value(QStringLiteral("id")).toInt() == id)
            return g;
    }
    return QJsonObject();
}

void GeoZonesClient::getGeoZone(int id, PBGeozone* geozone)
{
    // The message is first reset to defaults: ids 0, active, used as an address and not a border.
    // A geozone missing from the cache returns exactly these defaults with id 0.
    geozone->Clear();
    geozone->set_id(0);
    geozone->set_idorg(0);
    geozone->set_iduser(0);
    geozone->set_isactive(true);
    geozone->set_isaddress(true);
    geozone->set_isborder(false);
    SqlQuery query(m_database, Tag);
    query.prepare(QStringLiteral(
        "select id_org, id_user, name, min_duration, geozone, radius, z, notice_in, notice_out, "
        "links, is_address, is_active, is_border, id_group, (select name from geozones_groups "
        "where id = id_group) as gr_name from geozones where id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return;
    geozone->set_id(id);
    geozone->set_idorg(query.value(0).toInt());
    geozone->set_iduser(query.value(1).toInt());
    geozone->set_name(query.value(2).toString().toStdString());
    geozone->set_minduration(query.value(3).toUInt());
    geozone->set_geojson(query.value(4).toString().toStdString());
    geozone->set_radius(query.value(5).toFloat());
    geozone->set_z(query.value(6).toInt());
    geozone->set_noticein(query.value(7).toInt());
    geozone->set_noticeout(query.value(8).toInt());
    // Empty parts are skipped, so an empty links column adds no links.
    for (const QString& part :
        query.value(9).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        geozone->add_links(part.toInt());
    geozone->set_isaddress(query.value(10).toBool());
    geozone->set_isactive(query.value(11).toBool());
    geozone->set_isborder(query.value(12).toBool());
    // A NULL id_group leaves idgroup unset, so has_idgroup tells a geozone with no group from one
    // in group 0.
    if (!query.value(13).isNull())
        geozone->set_idgroup(query.value(13).toInt());
}
