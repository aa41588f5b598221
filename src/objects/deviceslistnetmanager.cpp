/*
 * Sends the objects list's requests to the server through the websocket client and hands every
 * answer and push, still serialised, to a DevicesListDbManager that parses and writes it off the
 * GUI thread. The database manager is made only once a client, a database and an account are all
 * set, and its signals are relayed as this object's own. Standing requests are kept by uid, one
 * per kind, and a new one of a kind drops the old one first. Object and group edits go out as
 * named table procedures, with the user's id as a cell, or as their own packet types.
 */
#include "deviceslistnetmanager.h"
#include "applogging.h"
#include "boundedtext.h"

#include "deviceslistdbmanager.h"

#include "packetresult.h"
#include "table.pb.h"
#include "useraccount.h"
#include "websocketclient.h"

#include <QDebug>

namespace {

// Wraps one value as a cell of a table-procedure call; the procedures below take their arguments
// as a list of these, in order.
PBTableCell intCell(int value)
{
    PBTableCell cell;
    cell.set_vint(value);
    return cell;
}

PBTableCell stringCell(const QString& value)
{
    PBTableCell cell;
    // toStdString gives UTF-8, so names with any characters reach the server as UTF-8 text.
    cell.set_vstring(value.toStdString());
    return cell;
}

} // namespace

DevicesListNetManager::DevicesListNetManager() = default;

DevicesListNetManager::~DevicesListNetManager()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    // The manager is owned here: it is made in createDbManager and never handed elsewhere.
    delete m_dbManager;
}

void DevicesListNetManager::setDatabase(QSqlDatabase* db)
{
    // Kept so createDbManager can check it later; a manager that already exists reopens its
    // background connection on the same file, or closes it when db is null.
    m_database = db;
    if (m_dbManager)
        m_dbManager->setDatabase(db);
}

void DevicesListNetManager::createDbManager()
{
    // Does nothing until client, database and account are all set, and nothing once a manager
    // exists, so it may be called after each of them is set without making two managers.
    if (!m_client || !m_database || !m_account || m_dbManager)
        return;
    m_dbManager = new DevicesListDbManager(m_account);
    connect(m_dbManager, &DevicesListDbManager::changedDevices, this,
        &DevicesListNetManager::changedDevices);
    connect(m_dbManager, &DevicesListDbManager::commonDataUpdated, this,
        &DevicesListNetManager::commonDataUpdated);
    connect(m_dbManager, &DevicesListDbManager::devStatesUpdated, this,
        &DevicesListNetManager::devStatesUpdated);
    connect(m_dbManager, &DevicesListDbManager::devStatesSensorsUpdated, this,
        &DevicesListNetManager::devStatesSensorsUpdated);
    connect(m_dbManager, &DevicesListDbManager::jobComplited, this,
        &DevicesListNetManager::jobComplited);
}

// Returns 0 without a client; otherwise the client's request id, or for a subscription the new
// uid, also stored in *uid. uid must be non-null only when subscribe is true.
int DevicesListNetManager::request(PacketTypes type, const google::protobuf::Message& message,
    bool subscribe, int* uid, void (DevicesListNetManager::*handler)(const PBPacket&))
{
    if (!m_client)
        return 0;
    const auto callback = [this, handler](const PBPacket& packet) { (this->*handler)(packet); };
    if (!subscribe)
        return m_client->sendRequest(type, message, this, callback);
    // A standing request replaces the earlier one of its kind: the old one is
    // dropped first, so its pushes cannot reach the cache twice or out of turn.
    unsubscribeUid(uid);
    *uid = m_client->subscribe(type, message, this, callback);
    return *uid;
}

void DevicesListNetManager::getDevGroups(int idUpdate, bool subscribe, int idDevGroup)
{
    PBGetDevGroups message;
    message.set_idupdate(idUpdate);
    // Zero leaves the field unset, so the request is not narrowed to one group.
    if (idDevGroup != 0)
        message.set_iddevgroup(idDevGroup);
    if (subscribe)
        message.set_subscribe(true);
    request(
        PTGetDevGroups, message, subscribe, &m_uidDevGroups, &DevicesListNetManager::onDevGroups);
}

void DevicesListNetManager::getDeviceList(int idUpdate, bool subscribe)
{
    PBGetDeviceList message;
    message.set_idupdate(idUpdate);
    if (subscribe)
        message.set_subscribe(true);
    request(PTGetDeviceList, message, subscribe, &m_uidDeviceList,
        &DevicesListNetManager::onDeviceList);
}

void DevicesListNetManager::getDevicesInfoList(int idUpdate, bool subscribe, int idDev)
{
    PBGetDevicesInfoList message;
    message.set_idupdate(idUpdate);
    if (idDev != 0)
        message.set_iddev(idDev);
    if (subscribe)
        message.set_subscribe(true);
    request(PTGetDevicesInfoList, message, subscribe, &m_uidDevicesInfoList,
        &DevicesListNetManager::onDevicesInfoList);
}

void DevicesListNetManager::getDevStates(qint64 idUpdate, bool subscribe, int idDev)
{
    PBGetDevStates message;
    // One mark is sent for all three streams (GPS, misc and IO), so a request always restarts them
    // together.
    message.set_idupdategps(idUpdate);
    message.set_idupdatemisc(idUpdate);
    message.set_idupdateio(idUpdate);
    // Zero leaves the field unset, so states of every object are asked for.
    if (idDev != 0)
        message.set_iddev(idDev);
    if (subscribe)
        message.set_subscribe(true);
    request(
        PTGetDevStates, message, subscribe, &m_uidDevStates, &DevicesListNetManager::onDevStates);
}

void DevicesListNetManager::getDevStatesSensors(qint64 idUpdate, bool subscribe)
{
    PBGetDevStatesSensors message;
    message.set_idupdate(idUpdate);
    if (subscribe)
        message.set_subscribe(true);
    request(PTGetDevStatesSensors, message, subscribe, &m_uidDevStatesSensors,
        &DevicesListNetManager::onDevStatesSensors);
}

void DevicesListNetManager::onDevGroups(const PBPacket& packet)
{
    passPush(packet, &DevicesListDbManager::startDevGroupsData);
}

void DevicesListNetManager::onDeviceList(const PBPacket& packet)
{
    passPush(packet, &DevicesListDbManager::startDeviceListData);
}

void DevicesListNetManager::passPush(
    const PBPacket& packet, void (DevicesListDbManager::*start)(const QByteArray&))
{
    // Parsed, checked and written on the writers' thread: a push of any
    // size costs this thread no more than a copy of its bytes.
    if (isFailureAnswer(packet)) {
        qCDebug(lcObjects) << "[Objects] request failed:" << loggedServerText(packet.errorstring());
        return;
    }
    if (m_dbManager)
        (m_dbManager->*start)(QByteArray::fromStdString(packet.data()));
}

void DevicesListNetManager::onDevicesInfoList(const PBPacket& packet)
{
    passPush(packet, &DevicesListDbManager::startDevicesInfoListData);
}

void DevicesListNetManager::onDevStates(const PBPacket& packet)
{
    passPush(packet, &DevicesListDbManager::startDevStatesData);
}

void DevicesListNetManager::onDevStatesSensors(const PBPacket& packet)
{
    passPush(packet, &DevicesListDbManager::startDevStatesSensorsData);
}

void DevicesListNetManager::unsubscribeUid(int* uid)
{
    // A uid of 0 means no standing request. It is reset even without a client, so a later request
    // never drops a subscription made on an earlier client.
    if (m_client && *uid != 0)
        m_client->unsubscribe(this, static_cast<uint>(*uid));
    *uid = 0;
}

void DevicesListNetManager::unsubscribeDevGroups()
{
    unsubscribeUid(&m_uidDevGroups);
}
void DevicesListNetManager::unsubscribeDeviceList()
{
    unsubscribeUid(&m_uidDeviceList);
}
void DevicesListNetManager::unsubscribeDevicesInfoList()
{
    unsubscribeUid(&m_uidDevicesInfoList);
}
void DevicesListNetManager::unsubscribeDevStates()
{
    unsubscribeUid(&m_uidDevStates);
}
void DevicesListNetManager::unsubscribeDevStatesSensors()
{
    unsubscribeUid(&m_uidDevStatesSensors);
}

void DevicesListNetManager::unsubscribeAll()
{
    unsubscribeDevGroups();
    unsubscribeDeviceList();
    unsubscribeDevicesInfoList();
    unsubscribeDevStates();
    unsubscribeDevStatesSensors();
    // Runs after every standing request is dropped, so no new pushes are started while the manager
    // closes its background connection, which waits for its running jobs first.
    if (m_dbManager)
        m_dbManager->setDatabase(nullptr);
}

void DevicesListNetManager::jobComplited(DevicesListJobs job)
{
    // removeAll clears every entry of this kind, so one completion ends all pending entries of the
    // same job kind.
    m_pendingJobs.removeAll(job);
}

int DevicesListNetManager::callProcedure(const QString& name, const QList<PBTableCell>& cells,
    std::function<void(const PBPacket&)> callback)
{
    if (!m_client)
        return 0;
    PBGetTable call;
    call.set_name(name.toStdString());
    for (const PBTableCell& cell : cells)
        *call.add_values() = cell;
    // Cells are copied into the call in list order, which is the procedure's argument order;
    // without a callback an empty one is given, so the request still has a handler.
    if (callback)
        return m_client->sendRequest(PTGetTable, call, this, callback);
    return m_client->sendRequest(PTGetTable, call, this, [](const PBPacket&) {});
}

int DevicesListNetManager::deleteDevice(int idDev)
{
    // Without an account the user id is sent as 0.
    return callProcedure(QStringLiteral("client.pr_delete_device"),
        { intCell(idDev), intCell(m_account ? m_account->idUser : 0) });
}

int DevicesListNetManager::newDevGroup(int idDev, const QString& name)
{
    return callProcedure(QStringLiteral("client.pr_new_dev_group"),
        { intCell(m_account ? m_account->idUser : 0), stringCell(name) },
        [this, idDev](const PBPacket& packet) {
            PBTable table;
            // The answer must be a table whose first cell of its first row is a non-zero int, the
            // new group's id; any other answer leaves the object where it is.
            if (readAnswer(packet, &table) != AnswerStatus::Ok || table.rows_size() == 0
                || table.rows(0).values_size() == 0
                || table.rows(0).values(0).Value_case() != PBTableCell::kVInt
                || table.rows(0).values(0).vint() == 0)
                return;
            // For example, a first cell of 17 moves object idDev into group 17 through
            // moveToGroup.
            moveToGroup(idDev, static_cast<int>(table.rows(0).values(0).vint()));
        });
}

int DevicesListNetManager::moveToGroup(int idDev, int idDevGroup)
{
    if (!m_client)
        return 0;
    // Field 28 of the object's information holds its group.
    PBDeviceInfoRows rows;
    rows.set_iddev(idDev);
    PBDeviceInfoRow* row = rows.add_rows();
    row->set_idfield(28);
    // The group id is sent as decimal text: group 17 becomes "17".
    row->set_value(std::to_string(idDevGroup));
    // No context and no callback are given, so the answer is not handled here.
    return m_client->sendRequest(PTSetDeviceInfoRows, rows, nullptr, nullptr);
}

int DevicesListNetManager::runMotorBlock(int idDev, bool isOn)
{
    if (!m_client)
        return 0;
    PBRunMotorBlock block;
    block.set_iddev(idDev);
    block.set_ison(isOn);
    return m_client->sendRequest(PTRunMotorBlock, block, nullptr, nullptr);
}

int DevicesListNetManager::renameDevGroup(int idDevGroup, const QString& name)
{
    return callProcedure(QStringLiteral("client.pr_rename_dev_group"),
        { intCell(m_account ? m_account->idUser : 0), intCell(idDevGroup), stringCell(name) });
}

int DevicesListNetManager::changeDowntime(int idDev, const QString& text)
{
    QList<PBTableCell> cells { intCell(m_account ? m_account->idUser : 0), intCell(idDev) };
    // An empty text sends only the user and object cells, so the procedure gets no text argument
    // at all rather than an empty string.
    if (!text.isEmpty())
        cells << stringCell(text);
    return callProcedure(QStringLiteral("client.m_change_downtime"), cells);
}

int DevicesListNetManager::changeRepair(int idDev, const QString& text)
{
    QList<PBTableCell> cells { intCell(m_account ? m_account->idUser : 0), intCell(idDev) };
    // As with downtime, an empty text drops the third cell instead of sending an empty string.
    if (!text.isEmpty())
        cells << stringCell(text);
    return callProcedure(QStringLiteral("client.m_change_repair"), cells);
}
