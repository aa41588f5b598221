#ifndef TRASVIO_DEVICESLISTNETMANAGER_H
#define TRASVIO_DEVICESLISTNETMANAGER_H

#include "deviceslistjobs.h"

#include "configs.pb.h"
#include "packet.pb.h"
#include "table.pb.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>

#include <functional>

class DevicesListDbManager;
class UserAccount;
class WebSocketClient;

// The objects list's link to the server: the five standing subscriptions
// (groups, devices, information rows, live states, sensor states) whose
// answers go to the background cache writers, the monitoring configuration
// and GPRS command tables (written here, on the GUI thread), and the object
// commands that are server table procedures.
class DevicesListNetManager : public QObject
{
    Q_OBJECT
public:
    DevicesListNetManager();
    ~DevicesListNetManager() override;

    void setDatabase(QSqlDatabase* db);
    void setClient(WebSocketClient* client) { m_client = client; }
    void setAccount(UserAccount* account) { m_account = account; }
    // Needs the client, the database and the account; the background
    // connection is opened by the next setDatabase().
    void createDbManager();
    DevicesListDbManager* dbManager() const { return m_dbManager; }

    // The uids of the standing requests, 0 when none.
    int uidDevGroups() const { return m_uidDevGroups; }
    int uidDeviceList() const { return m_uidDeviceList; }
    int uidDevicesInfoList() const { return m_uidDevicesInfoList; }
    int uidDevStates() const { return m_uidDevStates; }
    int uidDevStatesSensors() const { return m_uidDevStatesSensors; }
    QList<DevicesListJobs> pendingJobs() const { return m_pendingJobs; }

    // The configuration writers; each returns false, touching nothing, when
    // its list is empty.
    bool dbUpdateDevTypes(const PBMonitoringConfig& config);
    bool dbUpdateObjectInfoFields(const PBMonitoringConfig& config);
    bool dbUpdateProfileParking(const PBMonitoringConfig& config);

public slots:
    void getDevGroups(int idUpdate = 0, bool subscribe = false, int idDevGroup = 0);
    void getDeviceList(int idUpdate = 0, bool subscribe = false);
    void getDevicesInfoList(int idUpdate = 0, bool subscribe = false, int idDev = 0);
    void getDevStates(qint64 idUpdate = 0, bool subscribe = false, int idDev = 0);
    void getDevStatesSensors(qint64 idUpdate, bool subscribe);

    void unsubscribeDevGroups();
    void unsubscribeDeviceList();
    void unsubscribeDevicesInfoList();
    void unsubscribeDevStates();
    void unsubscribeDevStatesSensors();
    void unsubscribeAll();

    void getMonitoringConsts();
    void getGprsCommands();

    // The commands return the request's uid, 0 when the client refused to
    // send it (no client, socket not usable).
    int deleteDevice(int idDev);
    int newDevGroup(int idDev, const QString& name);
    int renameDevGroup(int idDevGroup, const QString& name);
    int changeDowntime(int idDev, const QString& text);
    int changeRepair(int idDev, const QString& text);
    // Moves the object into the group (0: out of every group) through its
    // group information field; the answer is not examined.
    int moveToGroup(int idDev, int idDevGroup);
    // Blocks (isOn) or unblocks the object's engine; the answer is not examined.
    int runMotorBlock(int idDev, bool isOn);

    void jobComplited(DevicesListJobs job);

signals:
    void changedDevices(QMap<int, int> changes);
    void commonDataUpdated();
    void monitoringConstsUpdated();
    void devStatesUpdated();
    void devStatesSensorsUpdated();

private:
    int request(PacketTypes type, const google::protobuf::Message& message, bool subscribe,
        int* uid, void (DevicesListNetManager::*handler)(const PBPacket&));
    void unsubscribeUid(int* uid);
    void onDevGroups(const PBPacket& packet);
    void onDeviceList(const PBPacket& packet);
    void onDevicesInfoList(const PBPacket& packet);
    void onDevStates(const PBPacket& packet);
    void onDevStatesSensors(const PBPacket& packet);
    // Hands a live push's payload, unparsed, to the writers' starter.
    void passPush(const PBPacket& packet, void (DevicesListDbManager::*start)(const QByteArray&));
    void onMonitoringConfig(const PBPacket& packet);
    void onGprsCommands(const PBPacket& packet);
    void onGprsDevTypes(const PBPacket& packet);
    int callProcedure(const QString& name, const QList<PBTableCell>& cells,
        std::function<void(const PBPacket&)> callback = nullptr);

    WebSocketClient* m_client = nullptr;
    QSqlDatabase* m_database = nullptr;
    UserAccount* m_account = nullptr;
    QList<DevicesListJobs> m_pendingJobs;
    DevicesListDbManager* m_dbManager = nullptr;
    int m_uidDeviceList = 0;
    int m_uidDevicesInfoList = 0;
    int m_uidDevStates = 0;
    int m_uidDevStatesSensors = 0;
    int m_uidDevGroups = 0;
};

#endif
