#ifndef TRASVIO_DEVICESLISTDBMANAGER_H
#define TRASVIO_DEVICESLISTDBMANAGER_H

#include "deviceslistjobs.h"
#include "devstatesbatch.h"
#include "repeatlog.h"

#include "device.pb.h"

#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QThreadPool>
#include <QWaitCondition>

#include <vector>

class UserAccount;

// Writes the server's groups, devices, information rows, live states and
// sensor states into the local cache without blocking the GUI thread.
//
// Jobs run one after another, in the order they were started, on a private
// one-thread pool; that thread owns the background connection "db_devices"
// (Qt connections are thread-bound), opened on the cache file by
// setDatabase(). Each job has its own watcher, so every job's result reaches
// the GUI thread even when a later job of the same kind follows at once.
// The class-wide job mutex is held by each job for its whole run, so jobs of
// every instance are serialised with one another and with the opening and
// closing of the connection. It is always taken before the SQL mutex.
class DevicesListDbManager : public QObject
{
    Q_OBJECT
public:
    explicit DevicesListDbManager(UserAccount* account);
    ~DevicesListDbManager() override;

    // Closes the background connection, then opens a new one on the same
    // file as `source` when it is given. Waits for the running jobs first.
    void setDatabase(QSqlDatabase* source);
    bool isOpen() const { return m_open; }
    QString connectionName() const { return m_connectionName; }

    // Starters, GUI thread: each queues one job with a copy of the message;
    // states join a states job that has not started yet.
    void startDevGroups(const PBDevGroups& message);
    void startDevStates(const PBDevStates& message);
    // The same for a serialised PBDevStates as the server sent it: it is
    // read on the job thread, one state at a time, however large it is.
    // While more than kMaxPendingStateBytes wait for their job, the caller
    // waits for the job to take them.
    void startDevStatesData(const QByteArray& payload);
    void startDevStatesSensors(const PBDevStatesSensors& message);
    void startDeviceList(const PBDeviceList& message);
    void startDevicesInfoList(const PBDevicesInfoList& message);

    // Waits until every queued job has run (its signals still follow
    // through the event loop).
    void waitForJobs();

    // The writers themselves; they run on the job thread with the
    // background connection, and hold the job mutex while they write.
    static bool dbUpdateDevGroups(QSqlDatabase* db, const UserAccount* account, const PBDevGroups& message);
    static bool dbUpdateDevStates(QSqlDatabase* db, const PBDevStates& message);

    // Rows that live states may make for objects the cache does not know
    // (named when the device list brings them). Once a full device list has
    // been written on this connection the cache knows every object, and a
    // state for another one is dropped.
    static constexpr int kMaxNamelessRows = 20000;
    static constexpr qint64 kMaxPendingStateBytes = 32 * 1024 * 1024;
    static bool dbUpdateDevStatesSensors(QSqlDatabase* db, const PBDevStatesSensors& message);
    static ChangedDevices dbUpdateDeviceList(
        QSqlDatabase* db, const UserAccount* account, const PBDeviceList& message);
    static ChangedDevices dbUpdateDevicesInfoList(
        QSqlDatabase* db, const UserAccount* account, const PBDevicesInfoList& message);

signals:
    void changedDevices(QMap<int, int> changes);
    void commonDataUpdated();
    void devStatesUpdated();
    void devStatesSensorsUpdated();
    void jobComplited(DevicesListJobs job);

private:
    // The cache's object rows as the live-state jobs see them.
    struct ObjectRows
    {
        bool loaded = false;
        QSet<int> ids;
        int nameless = 0;
        bool listWritten = false;
    };
    static void loadRows(QSqlDatabase* db, ObjectRows* rows);
    // Writes a batch; the caller holds the job mutex.
    static bool writeStates(QSqlDatabase* db, const DevStatesBatch& batch, ObjectRows* rows);
    bool runStatesJob();
    void reportDropped(const DevStatesBatch& batch);

    template <typename Result, typename Job>
    void startJob(Job job, void (DevicesListDbManager::*finished)(Result));
    void onStatesFinished(bool written);
    void onSensorsFinished(bool written);
    void onChangesFinished(ChangedDevices changes);
    void onGroupsFinished(bool written);

    static QMutex s_jobMutex;

    // Live and sensor states that arrive while their job still waits in the
    // queue join it: a burst of pushes is written in one transaction.
    QMutex m_batchMutex;
    QWaitCondition m_statesTaken;
    std::vector<QByteArray> m_pendingStates;
    qint64 m_pendingStateBytes = 0;
    bool m_statesQueued = false;
    PBDevStatesSensors m_pendingSensors;
    bool m_sensorsQueued = false;

    UserAccount* m_account;
    QThreadPool m_pool;
    // Touched only on the job thread, except while no job can run.
    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_open = false;
    // Job thread only.
    ObjectRows m_rows;
    RepeatLog m_dropLog{ QStringLiteral("[Objects]") };
};

#endif
