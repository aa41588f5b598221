// The reference tables the objects list refreshes at each start: device
// types, information fields and parking profiles from the monitoring
// configuration, and the GPRS commands with the device types accepting them.
// Written on the GUI thread through the GUI connection.
#include "deviceslistnetmanager.h"
#include "applogging.h"

#include "packetresult.h"
#include "sqlquery.h"
#include "tableanswer.h"
#include "websocketclient.h"

#include <QDateTime>
#include <QDebug>

namespace {

// The stamp of a configuration table's refresh; nothing reads it back.
void recordRefresh(SqlQuery& query, int id)
{
    // The row is keyed by id, so each refresh overwrites the single row for that table instead of
    // adding one. The time bound is the same constant on every refresh.
    query.prepare(QStringLiteral("insert or replace into tm_updates (id, tm_upd) values (?, ?)"));
    query.addBindValue(id);
    query.addBindValue(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    query.exec();
}

// A cell with only vdefined set to DFIdUser. Both GPRS procedures take it as their single
// argument.
PBTableCell userCell()
{
    PBTableCell cell;
    cell.set_vdefined(DFIdUser);
    return cell;
}

} // namespace

void DevicesListNetManager::getMonitoringConsts()
{
    // At most one configuration request is in flight: while JobMonitoringConsts is pending, a
    // second call sends nothing. Without a client, no job is recorded, so none can be left pending
    // with no answer to clear it.
    if (m_pendingJobs.contains(JobMonitoringConsts) || !m_client)
        return;
    m_pendingJobs.append(JobMonitoringConsts);
    m_client->sendRequest(PTGetMonitoringConfig, this,
        [this](const PBPacket& packet) { onMonitoringConfig(packet); });
}

void DevicesListNetManager::onMonitoringConfig(const PBPacket& packet)
{
    PBMonitoringConfig config;
    const AnswerStatus status = readAnswer(packet, &config);
    if (status == AnswerStatus::Ok) {
        // The three writers run one after another into separate constants, so each table is
        // written even when an earlier one already changed. The signal goes out once if any of
        // them did. Example: a config with device types only gives true, false, false and one
        // emit.
        const bool types = dbUpdateDevTypes(config);
        const bool fields = dbUpdateObjectInfoFields(config);
        const bool parking = dbUpdateProfileParking(config);
        if (types || fields || parking)
            emit monitoringConstsUpdated();
    } else if (status == AnswerStatus::Malformed) {
        // An answer that is neither Ok nor Malformed is dropped without a log line.
        qCWarning(lcObjects) << "[Objects] monitoring configuration answer skipped";
    }
    // Whatever came back, the request is over: a later start asks again.
    m_pendingJobs.removeAll(JobMonitoringConsts);
}

bool DevicesListNetManager::dbUpdateDevTypes(const PBMonitoringConfig& config)
{
    qCDebug(lcObjects) << Q_FUNC_INFO << config.devtypes_size();
    // An empty list returns before any query is opened, so the cached table keeps its previous
    // rows. The result reports only that the list was non-empty, not that the inserts succeeded.
    if (config.devtypes_size() == 0)
        return false;
    SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
    // The delete, the inserts and the refresh stamp commit as one transaction.
    query.transaction();
    query.exec(QStringLiteral("delete from dev_types"));
    for (const PBDevType& type : config.devtypes()) {
        query.prepare(QStringLiteral("insert into dev_types (id_dev_type, name) values (?,?)"));
        query.addBindValue(type.id());
        query.addBindValue(QString::fromStdString(type.name()));
        query.exec();
    }
    recordRefresh(query, 4);
    query.commit();
    return true;
}

bool DevicesListNetManager::dbUpdateObjectInfoFields(const PBMonitoringConfig& config)
{
    qCDebug(lcObjects) << Q_FUNC_INFO << config.infofields_size();
    if (config.infofields_size() == 0)
        return false;
    SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();
    query.exec(QStringLiteral("delete from object_info_fields"));
    for (const PBInfoField& field : config.infofields()) {
        query.prepare(QStringLiteral(
            "insert into object_info_fields (id_field, name, field_type) values (?, ?, ?)"));
        query.addBindValue(field.id());
        query.addBindValue(QString::fromStdString(field.name()));
        query.addBindValue(field.type());
        query.exec();
    }
    recordRefresh(query, 1);
    query.commit();
    return true;
}

bool DevicesListNetManager::dbUpdateProfileParking(const PBMonitoringConfig& config)
{
    qCDebug(lcObjects) << Q_FUNC_INFO << config.parkingconfigs_size();
    if (config.parkingconfigs_size() == 0)
        return false;
    SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();
    query.exec(QStringLiteral("delete from profile_parking"));
    for (const PBParkingConfig& p : config.parkingconfigs()) {
        query.prepare(QStringLiteral(
            "insert into profile_parking (id, name, max_speed, max_radius, min_satellites, "
            "move_interval, park_interval, min_distance) values (?,?,?,?,?,?,?,?)"));
        query.addBindValue(p.id());
        query.addBindValue(QString::fromStdString(p.name()));
        // The float fields are widened to double before binding.
        query.addBindValue(static_cast<double>(p.maxspeed()));
        query.addBindValue(static_cast<double>(p.maxradius()));
        query.addBindValue(p.minsatellites());
        query.addBindValue(p.moveinterval());
        query.addBindValue(p.parkinterval());
        query.addBindValue(static_cast<double>(p.mindistance()));
        query.exec();
    }
    recordRefresh(query, 5);
    query.commit();
    return true;
}

void DevicesListNetManager::getGprsCommands()
{
    // Unlike the configuration request, no pending job guards this one: each call sends a new
    // request, and its answer starts the device-types request.
    callProcedure(QStringLiteral("server.get_gprs_commands"), { userCell() },
        [this](const PBPacket& packet) { onGprsCommands(packet); });
}

void DevicesListNetManager::onGprsCommands(const PBPacket& packet)
{
    // Only a real answer replaces the table: a failed request carries no
    // rows and must not empty it.
    const TableAnswer answer(packet);
    if (answer.isOk()) {
        SqlQuery query(m_database);
        query.transaction();
        query.exec(QStringLiteral("delete from gprs_commands"));
        // Columns are read by position: 0 id, 1 name, 2 tag, 3 data, 4 payload_mode.
        for (int row = 0; row < answer.rowCount(); ++row) {
            query.prepare(QStringLiteral("insert into gprs_commands (id, name, tag, data, "
                                         "payload_mode) values (?,?,?,?,?)"));
            query.addBindValue(answer.intAt(row, 0));
            query.addBindValue(answer.stringAt(row, 1));
            query.addBindValue(answer.stringAt(row, 2));
            query.addBindValue(answer.stringAt(row, 3));
            query.addBindValue(answer.intAt(row, 4));
            query.exec();
        }
        query.commit();
    }
    // The device-types request is sent whether or not the commands answer was Ok, so a failed
    // commands answer still refreshes gprs_devtypes.
    callProcedure(QStringLiteral("server.get_gprs_devtypes"), { userCell() },
        [this](const PBPacket& p) { onGprsDevTypes(p); });
}

void DevicesListNetManager::onGprsDevTypes(const PBPacket& packet)
{
    const TableAnswer answer(packet);
    // A failed answer leaves gprs_devtypes as it was, for the same reason as in onGprsCommands.
    if (!answer.isOk())
        return;
    SqlQuery query(m_database);
    query.transaction();
    query.exec(QStringLiteral("delete from gprs_devtypes"));
    for (int row = 0; row < answer.rowCount(); ++row) {
        query.prepare(
            QStringLiteral("insert into gprs_devtypes (id, id_gprs, id_dev_type) values (?,?,?)"));
        query.addBindValue(answer.intAt(row, 0));
        query.addBindValue(answer.intAt(row, 1));
        query.addBindValue(answer.intAt(row, 2));
        query.exec();
    }
    query.commit();
}
