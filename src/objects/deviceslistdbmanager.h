#ifndef TRASVIO_DEVICESLISTDBMANAGER_H
#define TRASVIO_DEVICESLISTDBMANAGER_H

#include "commitfence.h"
#include "deviceslistjobs.h"
#include "devstatesbatch.h"
#include "objectbatches.h"
#include "repeatlog.h"

#include "device.pb.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <memory>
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
    // live and sensor states join a job of their kind that has not started.
    void startDevGroups(const PBDevGroups& message);
    void startDevStates(const PBDevStates& message);
    void startDevStatesSensors(const PBDevStatesSensors& message);
    void startDeviceList(const PBDeviceList& message);
    void startDevicesInfoList(const PBDevicesInfoList& message);
    // The same for the live pushes as the server sent them (a serialised
    // PBDevStates, PBDevStatesSensors or PBDevicesInfoList): they are read
    // on the job thread, one entry at a time, however large they are.
    // While more than kMaxPendingStateBytes of pushes wait for their jobs,
    // the caller waits for a job to take them.
    void startDevStatesData(const QByteArray& payload);
    void startDevStatesSensorsData(const QByteArray& payload);
    void startDevicesInfoListData(const QByteArray& payload);
    // The same for a serialised PBDeviceList or PBDevGroups: parsed and
    // checked on the job thread, written whole or dropped whole.
    void startDeviceListData(const QByteArray& payload);
    void startDevGroupsData(const QByteArray& payload);

    // Waits until every queued job has run (its signals still follow
    // through the event loop).
    void waitForJobs();

    // How far a read of the live states may move the objects list's mark
    // while an answer is written in several transactions.
    const CommitFence* stateFence() const { return &m_stateFence; }
    // Live states are committed this many at a time.
    static constexpr int kStatesPerTransaction = 4096;
    // For tests: called on the job thread after each commit of the live
    // states of one write but its last.
    void setBetweenStateCommits(std::function<void()> hook);

    // The writers themselves; they run on the job thread with the
    // background connection, and hold the job mutex while they write.
    static bool dbUpdateDevGroups(
        QSqlDatabase* db, const UserAccount* account, const PBDevGroups& message);
    static bool dbUpdateDevStates(QSqlDatabase* db, const PBDevStates& message);

    // Rows that live states and information rows may make for objects the
    // cache does not know (named when the device list brings them), and
    // objects whose sensors may be kept before their row exists. Once a full
    // device list has been written on this connection the cache knows every
    // object, and a push for another one is dropped.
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
    // The cache's object rows as the live-push jobs see them.
    struct ObjectRows
    {
        bool loaded = false;
        QSet<int> ids;
        int nameless = 0;
        // Objects without a row whose sensors were kept.
        QSet<int> sensorsOnly;
        bool listWritten = false;
        // Kept across reloads of the rows: the list has read up to them.
        MarkGuard stateMarks;
        MarkGuard sensorMarks;
        // Opened while live states are written in several transactions.
        CommitFence* stateFence = nullptr;
        std::function<void()> betweenStateCommits;

        // Whether a push may name `id`; `made` counts the rows this job
        // makes for objects the cache does not know.
        bool mayMakeRow(int id, int* made) const;
        bool mayKeepSensors(int id, int* kept) const;
    };
    static void loadRows(QSqlDatabase* db, ObjectRows* rows);
    // The writers' static entry points: a message's entries, checked and
    // merged as the pushes are, written with the rows the cache has now.
    template <typename Batch, typename Entries>
    static bool writeMessage(QSqlDatabase* db, const Entries& entries, Batch batch,
        bool (ObjectRows::*may)(int, int*) const,
        bool (*write)(QSqlDatabase*, const Batch&, ObjectRows*));
    // Write a batch; the caller holds the job mutex.
    static bool writeStates(QSqlDatabase* db, const DevStatesBatch& batch, ObjectRows* rows);
    static bool writeSensors(QSqlDatabase* db, const SensorStatesBatch& batch, ObjectRows* rows);
    static ChangedDevices writeInfo(QSqlDatabase* db, const InfoRowsBatch& batch, ObjectRows* rows);

    // Pushes of one kind waiting for the job that takes them all.
    struct PendingPushes
    {
        std::vector<QByteArray> payloads;
        bool queued = false;
        // Device-list jobs started before this job was.
        int listsBefore = 0;
    };
    // Adds a live state or sensor push to the job of its kind that waits,
    // unless a device list was queued after that job; returns the job to
    // start when the push did not join one.
    std::shared_ptr<PendingPushes> enqueue(
        std::shared_ptr<PendingPushes>* open, const QByteArray& payload);
    void waitForRoom();
    std::vector<QByteArray> take(PendingPushes* pending);
    // Job thread: the rows loaded and the background connection open.
    bool prepareRows();
    // Takes the pushes of a kind, reads them into `batch` and writes it.
    template <typename Batch>
    bool runPushesJob(PendingPushes* pending, Batch batch, const QString& what,
        MarkGuard ObjectRows::*marks, bool (ObjectRows::*may)(int, int*) const,
        bool (*write)(QSqlDatabase*, const Batch&, ObjectRows*));
    bool runStatesJob(PendingPushes* pending);
    bool runSensorsJob(PendingPushes* pending);
    ChangedDevices runInfoJob(PendingPushes* pending);
    ChangedDevices runDeviceListJob(const QByteArray& payload);
    bool runGroupsJob(const QByteArray& payload);
    // Parses a list push and judges it whole; false (logged) when it is
    // malformed or cannot be real.
    template <typename List>
    bool readList(
        const QByteArray& payload, List* list, bool (*plausible)(const List&), const QString& what);
    void afterLargePushes(qint64 bytes);
    template <typename Batch> void reportDropped(const QString& what, const Batch& batch);
    void reportRenumbered(const QString& what, const MarkGuard& marks, int before);

    template <typename Result, typename Job>
    void startJob(Job job, void (DevicesListDbManager::*finished)(Result));
    void onStatesFinished(bool written);
    void onSensorsFinished(bool written);
    void onChangesFinished(ChangedDevices changes);
    void onGroupsFinished(bool written);

    static QMutex s_jobMutex;

    // Live and sensor states that arrive while their job still waits in the
    // queue join it: a burst of pushes is written in one transaction. Not
    // past a device list queued after that job, though: the list may name
    // the objects of the pushes, and a push for an object the cache does
    // not know is dropped once a full list has been written.
    QMutex m_batchMutex;
    QWaitCondition m_pushesTaken;
    std::shared_ptr<PendingPushes> m_openStates;
    std::shared_ptr<PendingPushes> m_openSensors;
    int m_listJobsStarted = 0; // GUI thread
    // The information job that pushes may still join, and the number of
    // jobs started when it was (GUI thread).
    std::shared_ptr<PendingPushes> m_openInfo;
    int m_openInfoJob = 0;
    int m_jobsStarted = 0;
    // Jobs started and not yet finished, and jobs since freed memory was
    // last handed back: a flood of small pushes (a job each) leaves its
    // memory free in the heap once the last job is done.
    int m_jobsOpen = 0;
    int m_jobsSinceRelease = 0;
    static constexpr int kReleaseAfterJobs = 1000;
    // Of every kind, information rows included, not yet taken by a job.
    qint64 m_pendingBytes = 0;

    UserAccount* m_account;
    QThreadPool m_pool;
    // Touched only on the job thread, except while no job can run.
    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_open = false;
    CommitFence m_stateFence;
    // Set while no job runs (see waitForJobs).
    std::function<void()> m_betweenStateCommits;
    // Job thread only.
    ObjectRows m_rows;
    RepeatLog m_dropLog { QStringLiteral("[Objects]"), lcCache };
};

#endif
