// The routes half of GeoZonesClient: the server offers routes only as
// named procedures, answered as tables whose last row closes the list.
#include "geozonesclient.h"
#include "applogging.h"

#include "packetresult.h"
#include "sqlquery.h"
#include "tableanswer.h"
#include "useraccount.h"
#include "websocketclient.h"

#include "packet.pb.h"

#include <QDebug>

namespace {
// Tag under which this file's SQL queries run.
const QString Tag = QStringLiteral("routes");

// Every route call starts with the procedure name and a first value marked `DFIdUser`; callers
// then append their own arguments after it.
PBGetTable routeCall(const char* procedure)
{
    PBGetTable call;
    call.set_name(procedure);
    call.add_values()->set_vdefined(DFIdUser);
    return call;
}
} // namespace

void GeoZonesClient::getRoutes(bool isForced)
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    if (!m_client)
        return;
    PBGetTable call = routeCall("geozones.cl_routes_get");
    // The stamp of the last stored route list goes as the next value. When no stamp is stored it
    // is 0, so the server is asked for the whole list.
    call.add_values()->set_vint(static_cast<qint32>(readStamp("routes_upd")));
    m_client->sendRequest(PTGetTable, call, this, [this, isForced](const PBPacket& p) {
        // A failed or unreadable answer reads as a table without rows, so
        // it can never stand for "no routes any more".
        PBTable table;
        const bool parsed = readAnswer(p, &table) == AnswerStatus::Ok;
        // An unforced answer that fails is dropped, and the cached list stays. A forced one still
        // reaches `onGetRoutes`, where zero rows only reload the cache.
        if (parsed || isForced)
            onGetRoutes(table, isForced);
    });
}

void GeoZonesClient::saveRoute(int id, const QString& name, const QString& geozonesList,
    int maxDuration, int maxLength, int controlGeozone)
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    if (!m_client)
        return;
    PBGetTable call = routeCall("geozones.cl_routes_save");
    call.add_values()->set_vint(id);
    call.add_values()->set_vstring(name.toStdString());
    call.add_values()->set_vstring(geozonesList.toStdString());
    call.add_values()->set_vint(maxDuration);
    call.add_values()->set_vint(maxLength);
    // A control geozone of 0 is left out entirely, so the call then carries one value fewer.
    if (controlGeozone != 0)
        call.add_values()->set_vint(controlGeozone);
    // The answer is not read. Success and failure alike stop the dock's spinner and fetch the list
    // again.
    m_client->sendRequest(PTGetTable, call, this, [this](const PBPacket&) {
        emit requestDone();
        // The fetch is forced so that even an empty or failed answer reloads the cache and emits
        // `routesLoaded`.
        getRoutes(true);
    });
}

void GeoZonesClient::deleteRoute(int id)
{
    if (!m_client)
        return;
    PBGetTable call = routeCall("geozones.cl_routes_delete");
    call.add_values()->set_vint(id);
    m_client->sendRequest(PTGetTable, call, this, [this](const PBPacket&) {
        emit requestDone();
        getRoutes(true);
    });
}

void GeoZonesClient::onGetRoutes(const PBTable& table, bool isForced)
{
    const TableAnswer answer(table);
    const int rows = answer.rowCount();
    // With no rows there is nothing to store. Only a forced request re-reads the cache.
    if (rows == 0) {
        if (isForced)
            loadRoutes();
        return;
    }
    const int org = m_account ? m_account->idOrg : 0;
    // The last row closes the list and is never stored; the stamp is the
    // last real row's.
    const QVariant stamp = rows > 1 ? QVariant(answer.intAt(rows - 2, 7)) : QVariant();
    // The "?" in this statement is bound to the organisation by `replaceList`.
    const bool stored = replaceList(QStringLiteral("delete from routes where id_org = ?"),
        "routes_upd", stamp, [&answer, rows, org](SqlQuery& query) {
            for (int row = 0; row < rows - 1; ++row) {
                query.prepare(QStringLiteral(
                    "insert into routes (id, id_user, name, geozones_list, max_duration, "
                    "max_length, control_geozone, id_org) values (?, ?, ?, ?, ?, ?, ?, ?)"));
                query.addBindValue(answer.intAt(row, 0));
                query.addBindValue(answer.intAt(row, 1));
                query.addBindValue(answer.stringAt(row, 2));
                query.addBindValue(answer.stringAt(row, 3));
                query.addBindValue(answer.intAt(row, 4));
                query.addBindValue(answer.doubleAt(row, 5));
                query.addBindValue(answer.intAt(row, 6));
                // Each row is tagged with the signed-in organisation, or 0 when there is no
                // account.
                query.addBindValue(org);
                // A failed insert returns false. `replaceList` then brings back the old rows and
                // resets the stamp.
                if (!query.exec())
                    return false;
            }
            return true;
        });
    if (!stored)
        qCWarning(lcGeozones)
            << "[GeoZones] the route list could not be stored; the cached one stays";
    // Reloaded either way: the cache holds the new rows, or the old ones if storing failed.
    loadRoutes();
}

void GeoZonesClient::loadRoutes()
{
    if (!m_database)
        return;
    // The list is cleared first, so a failed query leaves it empty.
    m_routes.clear();
    SqlQuery query(m_database, Tag);
    query.prepare(QStringLiteral("select id, name, geozones_list, max_duration, max_length, "
                                 "control_geozone from routes where id_org = ? order by name"));
    query.addBindValue(m_account ? m_account->idOrg : 0);
    query.exec();
    while (query.next()) {
        m_routes.append(QJsonObject { { QStringLiteral("id"), query.value(0).toInt() },
            { QStringLiteral("name"), query.value(1).toString() },
            { QStringLiteral("geozones_list"), query.value(2).toString() },
            { QStringLiteral("max_duration"), query.value(3).toInt() },
            { QStringLiteral("max_length"), query.value(4).toInt() },
            { QStringLiteral("control_geozone"), query.value(5).toInt() } });
    }
    // Emitted even when the list is empty or the query failed.
    emit routesLoaded();
}
