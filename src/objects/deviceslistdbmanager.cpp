/*
 * Keeps a local SQLite cache of objects, groups, live states, sensor readings and information rows
 * in step with server pushes. Each push is serialized to bytes and run on a single-thread pool.
 * State, sensor and information pushes gather into shared PendingPushes batches under a byte
 * budget, so a burst merges into few jobs. Each job works under s_jobMutex on the job thread's own
 * connection. An ObjectRows snapshot of known ids and update marks decides which objects may get
 * rows, and writes go through statements prepared once per transaction. One queued call per job
 * brings the result back to the manager's thread, which emits the update signals.
 */
#include "deviceslistdbmanager.h"
#include "applogging.h"

#include "releasememory.h"
#include "sqlquery.h"
#include "useraccount.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

// Static, so the jobs of every manager in the process and the direct db* entry points take turns
// on it.
QMutex DevicesListDbManager::s_jobMutex;

namespace {

QString nextConnectionName()
{
    // One list per process is the rule; a second one (tests, benchmarks)
    // gets a name of its own instead of taking over the first one's.
    static QAtomicInt instances;
    // The first call gets the plain name and later ones a numbered suffix; for example, the third
    // manager gets db_devices_2.
    const int n = instances.fetchAndAddOrdered(1);
    return n == 0 ? QStringLiteral("db_devices") : QStringLiteral("db_devices_%1").arg(n);
}

// The cache keeps readings at the precision the server's float fields carry.
double significant(double value, int digits)
{
    char buffer[40];
    // %.*g rounds to the given number of significant digits and strtod reads the text back. For
    // example, 55.123456789 with 8 digits becomes 55.123457.
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return std::strtod(buffer, nullptr);
}

QString joinInputs(const google::protobuf::RepeatedPtrField<PBMapField>& inputs)
{
    QStringList values;
    values.reserve(inputs.size());
    for (const PBMapField& input : inputs)
        values << QString::number(static_cast<double>(input.value()), 'g', 8);
    return values.join(QLatin1Char(','));
}

QByteArray bytesOf(const google::protobuf::MessageLite& message)
{
    // Partial serialization skips the required-field check; readList checks IsInitialized after
    // parsing.
    const std::string bytes = message.SerializePartialAsString();
    return QByteArray(bytes.data(), int(bytes.size()));
}

qint64 sizeOf(const std::vector<QByteArray>& payloads)
{
    // Total bytes of a taken batch, used by afterLargePushes to decide whether to release memory.
    qint64 bytes = 0;
    for (const QByteArray& payload : payloads)
        bytes += payload.size();
    return bytes;
}

// Reads the pushes into the batch, each let go as soon as it is read.
template <typename Batch>
void readPayloads(
    std::vector<QByteArray>* payloads, Batch* batch, const typename Batch::Accept& accept)
{
    for (QByteArray& payload : *payloads) {
        batch->addPayload(payload.constData(), payload.size(), accept);
        // Each raw push is released right after it is parsed, so the raw bytes and the parsed
        // batch do not both stay whole in memory.
        payload = QByteArray();
    }
    payloads->clear();
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// One job's transaction with its statements prepared once each: a list of
// thousands of rows costs one prepare per statement, not one per row.
class JobTransaction
{
public:
    // The transaction opens on construction. The owner query carries it, and every cached
    // statement joins it.
    JobTransaction(QSqlDatabase* db, const char* tag)
        : m_owner(db, QString::fromLatin1(tag))
    {
        m_owner.transaction();
    }
    SqlQuery& owner() { return m_owner; }
    SqlQuery& statement(const QString& sql)
    {
        // Statements are cached by their SQL text. The first request prepares one, and later
        // requests return the same query, so a loop over thousands of rows prepares each statement
        // once.
        std::unique_ptr<SqlQuery>& query = m_statements[sql];
        if (!query) {
            query = std::make_unique<SqlQuery>(m_owner.db, m_owner.tag);
            query->joinTransaction(m_owner);
            query->prepare(sql);
        }
        return *query;
    }
    void commit()
    {
        m_statements.clear();
        m_owner.commit();
    }

private:
    SqlQuery m_owner;
    // Each query is held by unique_ptr, so references returned by statement() stay valid as more
    // statements are added.
    std::map<QString, std::unique_ptr<SqlQuery>> m_statements;
};

} // namespace

DevicesListDbManager::DevicesListDbManager(UserAccount* account)
    : m_account(account)
    , m_connectionName(nextConnectionName())
{
    // Registers the types carried by queued signals; ChangedDevices is registered under the
    // spelling "QMap<int,int>".
    qRegisterMetaType<DevicesListJobs>("DevicesListJobs");
    qRegisterMetaType<ChangedDevices>("QMap<int,int>");
    // One thread runs the jobs one at a time in the order they were started, which the batching in
    // enqueue and startDevicesInfoListData relies on.
    m_pool.setMaxThreadCount(1);
    // The job thread owns the background connection: it must outlive it.
    m_pool.setExpiryTimeout(-1);
}

DevicesListDbManager::~DevicesListDbManager()
{
    // setDatabase(nullptr) first lets queued jobs finish, then closes the connection on the job
    // thread; the pool is then drained.
    qCDebug(lcCache) << Q_FUNC_INFO;
    setDatabase(nullptr);
    m_pool.waitForDone();
}

void DevicesListDbManager::waitForJobs()
{
    m_pool.waitForDone();
}

void DevicesListDbManager::setBetweenStateCommits(std::function<void()> hook)
{
    // Waiting first means no running job sees the hook replaced mid-run.
    waitForJobs();
    m_betweenStateCommits = std::move(hook);
}

void DevicesListDbManager::setDatabase(QSqlDatabase* source)
{
    // Copies only driver, file name and options from source. The connection itself is built on the
    // job thread, since a Qt connection is used from the thread that made it. The caller blocks
    // until it is open or has failed, so jobs started later see it. Jobs still pending finish on
    // the old connection first.
    waitForJobs();
    const bool wanted = source != nullptr;
    const QString driver = wanted ? source->driverName() : QString();
    const QString file = wanted ? source->databaseName() : QString();
    const QString options = wanted ? source->connectOptions() : QString();
    // Opened and closed on the job thread, which then keeps using it.
    QtConcurrent::run(&m_pool, [=] {
        QMutexLocker lock(&s_jobMutex);
        // The row snapshot is reset, so ids and marks of the old file are never applied to the new
        // one.
        m_rows = ObjectRows();
        if (m_db.isValid()) {
            m_db.close();
            // The handle is dropped before removeDatabase, which warns while a copy of the
            // connection is still held.
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            m_open = false;
        }
        // A null source leaves no open connection; later jobs find it closed and write nothing.
        if (!wanted)
            return;
        m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
        m_db.setDatabaseName(file);
        m_db.setConnectOptions(options);
        m_open = m_db.open();
        qCDebug(lcCache) << Q_FUNC_INFO << "open db result" << m_open;
        if (!m_open)
            return;
        SqlQuery query(&m_db, QStringLiteral("DevicesListDbManager::setDatabase"));
        // WAL lets readers on other connections work beside this writer; the other two settings
        // trade durability and disk use for speed.
        query.exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
        query.exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
        query.exec(QStringLiteral("PRAGMA temp_store = MEMORY;"));
    }).waitForFinished();
}

template <typename Result, typename Job>
void DevicesListDbManager::startJob(Job job, void (DevicesListDbManager::*finished)(Result))
{
    // The result comes back in one queued call, in the order the jobs ran
    // (one job thread). A watcher per job cost this thread an object and
    // three events of its own: a server's flood of tiny pushes made that
    // seconds. A call still queued when the manager goes is dropped with it.
    QtConcurrent::run(&m_pool, [this, job = std::move(job), finished]() mutable {
        // Runs on the pool thread; its result is moved into the queued call.
        Result result = job();
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), finished] {
                // These counters are touched only on the manager's thread. Freed memory is
                // released when the last open job finishes and at least kReleaseAfterJobs jobs
                // have been started since the previous release; the finished handler runs after
                // that release.
                if (--m_jobsOpen == 0 && m_jobsSinceRelease >= kReleaseAfterJobs) {
                    m_jobsSinceRelease = 0;
                    releaseFreedMemory();
                }
                (this->*finished)(result);
            },
            Qt::QueuedConnection);
    });
    // The queued call goes through this object's event loop, so when startJob runs on that thread
    // these increments always come before the matching decrement.
    ++m_jobsStarted;
    ++m_jobsOpen;
    ++m_jobsSinceRelease;
}

void DevicesListDbManager::startDevGroups(const PBDevGroups& message)
{
    // Each typed entry point serializes its message and forwards to the matching ...Data method,
    // so queued jobs carry only bytes.
    startDevGroupsData(bytesOf(message));
}

void DevicesListDbManager::startDevGroupsData(const QByteArray& payload)
{
    // Group pushes are never merged: each one is its own job.
    startJob<bool>(
        [this, payload] { return runGroupsJob(payload); }, &DevicesListDbManager::onGroupsFinished);
}

void DevicesListDbManager::startDevStates(const PBDevStates& message)
{
    startDevStatesData(bytesOf(message));
}

void DevicesListDbManager::startDevStatesSensors(const PBDevStatesSensors& message)
{
    startDevStatesSensorsData(bytesOf(message));
}

void DevicesListDbManager::startDevicesInfoList(const PBDevicesInfoList& message)
{
    startDevicesInfoListData(bytesOf(message));
}

// Must be called with m_batchMutex held. The wait releases that mutex so take() on the job thread
// can free room, and the condition is checked again at least every 100 ms.
void DevicesListDbManager::waitForRoom()
{
    // A server that sends faster than the cache takes it in is held up
    // here (and through the client's bounded hand-over, in its own
    // buffers), not in this program's memory. Every byte counted belongs
    // to a queued job, which takes it when it starts.
    while (m_pendingBytes >= kMaxPendingStateBytes)
        m_pushesTaken.wait(&m_batchMutex, 100);
}

// Appends to the open batch while its job has not yet taken it and no device list was started
// since it opened, then returns nullptr. Otherwise it opens a new batch and returns it so the
// caller starts a job. For example, two states before their job runs share one job; with a list
// started between them, the second opens a batch whose job runs after the list.
std::shared_ptr<DevicesListDbManager::PendingPushes> DevicesListDbManager::enqueue(
    std::shared_ptr<PendingPushes>* open, const QByteArray& payload)
{
    QMutexLocker lock(&m_batchMutex);
    waitForRoom();
    m_pendingBytes += payload.size();
    // queued turns false in take(), so a batch already being written accepts no more pushes.
    if (*open && (*open)->queued && (*open)->listsBefore == m_listJobsStarted) {
        (*open)->payloads.push_back(payload);
        return nullptr;
    }
    *open = std::make_shared<PendingPushes>();
    (*open)->payloads.push_back(payload);
    (*open)->queued = true;
    (*open)->listsBefore = m_listJobsStarted;
    return *open;
}

std::vector<QByteArray> DevicesListDbManager::take(PendingPushes* pending)
{
    // Swaps the payloads out under the lock, returns their bytes to the budget and wakes waiting
    // producers. The batch is then closed to appends.
    QMutexLocker lock(&m_batchMutex);
    std::vector<QByteArray> payloads;
    payloads.swap(pending->payloads);
    for (const QByteArray& payload : payloads)
        m_pendingBytes -= payload.size();
    pending->queued = false;
    m_pushesTaken.wakeAll();
    return payloads;
}

void DevicesListDbManager::startDevStatesData(const QByteArray& payload)
{
    // Only a newly opened batch starts a job; appended pushes are written by the job already
    // queued.
    if (std::shared_ptr<PendingPushes> pending = enqueue(&m_openStates, payload))
        startJob<bool>([this, pending] { return runStatesJob(pending.get()); },
            &DevicesListDbManager::onStatesFinished);
}

void DevicesListDbManager::startDevStatesSensorsData(const QByteArray& payload)
{
    if (std::shared_ptr<PendingPushes> pending = enqueue(&m_openSensors, payload))
        startJob<bool>([this, pending] { return runSensorsJob(pending.get()); },
            &DevicesListDbManager::onSensorsFinished);
}

void DevicesListDbManager::startDevicesInfoListData(const QByteArray& payload)
{
    // Pushes join the information job that waits when no other job was
    // queued after it, so that they are still written in the order they
    // came; a burst of them costs the list one rebuild, not one each.
    {
        QMutexLocker lock(&m_batchMutex);
        waitForRoom();
        m_pendingBytes += payload.size();
        // Equality means the information job was the last job started, of any kind. Any job
        // started since forces a new batch, so write order follows arrival order.
        if (m_openInfo && m_openInfo->queued && m_openInfoJob == m_jobsStarted) {
            m_openInfo->payloads.push_back(payload);
            return;
        }
        m_openInfo = std::make_shared<PendingPushes>();
        m_openInfo->payloads.push_back(payload);
        m_openInfo->queued = true;
    }
    std::shared_ptr<PendingPushes> pending = m_openInfo;
    startJob<ChangedDevices>([this, pending] { return runInfoJob(pending.get()); },
        &DevicesListDbManager::onChangesFinished);
    // Records the start count that includes this job, for the check above.
    m_openInfoJob = m_jobsStarted;
}

bool DevicesListDbManager::ObjectRows::mayMakeRow(int id, int* made) const
{
    // Known ids always pass. An unknown id may get a nameless row only before a full list was
    // written. Existing nameless rows plus those this job already allowed must also stay under
    // kMaxNamelessRows, and each allowance increments *made.
    if (ids.contains(id))
        return true;
    if (listWritten || nameless + *made >= kMaxNamelessRows)
        return false;
    ++*made;
    return true;
}

bool DevicesListDbManager::ObjectRows::mayKeepSensors(int id, int* kept) const
{
    // Ids with a row pass, and before a full list so do ids whose sensors were already kept
    // without a row. New sensor-only ids count against kMaxNamelessRows; after a full list, every
    // id without a row is refused.
    if (ids.contains(id) || (!listWritten && sensorsOnly.contains(id)))
        return true;
    if (listWritten || sensorsOnly.size() + *kept >= kMaxNamelessRows)
        return false;
    ++*kept;
    return true;
}

bool DevicesListDbManager::prepareRows()
{
    if (!m_db.isOpen())
        return false;
    // The id snapshot is loaded only when it is marked stale. Fence and hook are copied on every
    // job, because setBetweenStateCommits may change the hook between jobs.
    if (!m_rows.loaded)
        loadRows(&m_db, &m_rows);
    m_rows.stateFence = &m_stateFence;
    m_rows.betweenStateCommits = m_betweenStateCommits;
    return true;
}

void DevicesListDbManager::afterLargePushes(qint64 bytes)
{
    // A large push leaves its pages free in this thread's heap; they go
    // back to the system rather than stay with the program.
    if (bytes >= 4 * 1024 * 1024)
        releaseFreedMemory();
}

template <typename Batch>
bool DevicesListDbManager::runPushesJob(PendingPushes* pending, Batch batch, const QString& what,
    MarkGuard ObjectRows::*marks, bool (ObjectRows::*may)(int, int*) const,
    bool (*write)(QSqlDatabase*, const Batch&, ObjectRows*))
{
    // Payloads are taken before s_jobMutex is locked, so blocked producers resume while this job
    // waits for the database.
    std::vector<QByteArray> payloads = take(pending);
    const qint64 bytes = sizeOf(payloads);
    QMutexLocker lock(&s_jobMutex);
    // With no open connection, the taken payloads are dropped and false is returned, so no update
    // signal follows.
    if (!prepareRows())
        return false;
    int taken = 0;
    readPayloads(
        &payloads, &batch, [this, &taken, may](int id) { return (m_rows.*may)(id, &taken); });
    reportDropped(what, batch);
    // The renumber count is read before the write, so the log reports only this job's renumbering.
    const int renumbered = (m_rows.*marks).renumbered();
    const bool written = write(&m_db, batch, &m_rows);
    reportRenumbered(what, m_rows.*marks, renumbered);
    afterLargePushes(bytes);
    return written;
}

bool DevicesListDbManager::runStatesJob(PendingPushes* pending)
{
    // Live states may create nameless rows for unknown objects; sensor states are instead kept
    // aside for objects without rows.
    return runPushesJob(pending, DevStatesBatch(QDateTime::currentSecsSinceEpoch()),
        QStringLiteral("live states"), &ObjectRows::stateMarks, &ObjectRows::mayMakeRow,
        &writeStates);
}

bool DevicesListDbManager::runSensorsJob(PendingPushes* pending)
{
    return runPushesJob(pending, SensorStatesBatch(QDateTime::currentSecsSinceEpoch()),
        QStringLiteral("sensor states"), &ObjectRows::sensorMarks, &ObjectRows::mayKeepSensors,
        &writeSensors);
}

ChangedDevices DevicesListDbManager::runInfoJob(PendingPushes* pending)
{
    // Same order as runPushesJob, but it returns the ids it replaced rather than a flag.
    std::vector<QByteArray> payloads = take(pending);
    const qint64 bytes = sizeOf(payloads);
    QMutexLocker lock(&s_jobMutex);
    InfoRowsBatch batch;
    int made = 0;
    // Without the connection nothing is written, but the objects are still
    // reported, as for any job that finds the connection closed.
    const bool open = prepareRows();
    readPayloads(&payloads, &batch,
        open ? InfoRowsBatch::Accept([this, &made](int id) { return m_rows.mayMakeRow(id, &made); })
             : InfoRowsBatch::Accept());
    reportDropped(QStringLiteral("information rows"), batch);
    const ChangedDevices changes = writeInfo(&m_db, batch, &m_rows);
    afterLargePushes(bytes);
    return changes;
}

template <typename Batch>
void DevicesListDbManager::reportDropped(const QString& what, const Batch& batch)
{
    // Each counter is logged under its own key, and the message is passed as a lambda so the text
    // is built only when the log asks for it.
    if (batch.implausible() > 0)
        m_dropLog.log(QStringLiteral("implausible ") + what, [&] {
            return QStringLiteral("dropped %1 implausible %2 (ids, marks, times, values or sizes "
                                  "no object has)")
                .arg(batch.implausible())
                .arg(what);
        });
    if (batch.unaccepted() > 0)
        m_dropLog.log(what + QStringLiteral(" of unknown objects"), [&] {
            return QStringLiteral("dropped %1 %2 of objects the cache does not know")
                .arg(batch.unaccepted())
                .arg(what);
        });
    if (batch.malformed() > 0)
        m_dropLog.log(QStringLiteral("malformed ") + what, [&] {
            return QStringLiteral("skipped %1 malformed pushes of %2")
                .arg(batch.malformed())
                .arg(what);
        });
}

void DevicesListDbManager::reportRenumbered(const QString& what, const MarkGuard& marks, int before)
{
    // For example, 3 renumbered before the write and 5 after gives a log of 2.
    const int count = marks.renumbered() - before;
    if (count > 0)
        m_dropLog.log(QStringLiteral("renumbered ") + what, [&] {
            return QStringLiteral("%1 %2 carried marks far beyond the cache's; numbered on from %3")
                .arg(count)
                .arg(what)
                .arg(marks.highest());
        });
}

void DevicesListDbManager::startDeviceList(const PBDeviceList& message)
{
    startDeviceListData(bytesOf(message));
}

void DevicesListDbManager::startDeviceListData(const QByteArray& payload)
{
    startJob<ChangedDevices>([this, payload] { return runDeviceListJob(payload); },
        &DevicesListDbManager::onChangesFinished);
    // Pushes that come after the list are written after it.
    ++m_listJobsStarted;
}

template <typename List>
bool DevicesListDbManager::readList(
    const QByteArray& payload, List* list, bool (*plausible)(const List&), const QString& what)
{
    // A list that does not parse, lacks required fields or fails the plausibility check is dropped
    // whole with a log line, and false is returned.
    if (!list->ParsePartialFromArray(payload.constData(), payload.size())
        || !list->IsInitialized()) {
        m_dropLog.log(QStringLiteral("malformed ") + what,
            [&] { return QStringLiteral("skipped a malformed push of ") + what; });
        return false;
    }
    if (!plausible(*list)) {
        m_dropLog.log(QStringLiteral("implausible ") + what, [&] {
            return QStringLiteral("dropped a push of %1 whole: an id, mark or text in it is "
                                  "none a server sends")
                .arg(what);
        });
        return false;
    }
    return true;
}

ChangedDevices DevicesListDbManager::runDeviceListJob(const QByteArray& payload)
{
    PBDeviceList message;
    if (!readList(payload, &message, &pushcheck::isPlausibleList, QStringLiteral("device lists")))
        return ChangedDevices();
    // dbUpdateDeviceList takes s_jobMutex itself, so the job does not hold it at this point.
    const ChangedDevices changes = dbUpdateDeviceList(&m_db, m_account, message);
    // Marked stale so the next pushes job reloads ids and the nameless count from the rewritten
    // table.
    m_rows.loaded = false;
    if (message.isfull() && m_db.isOpen()) {
        // From now on, mayMakeRow and mayKeepSensors refuse every unknown id. loadRows does not
        // clear this flag; only setDatabase resets it.
        m_rows.listWritten = true;
        // Sensors and information rows kept for objects before the list
        // came go with the objects the list does not have.
        QMutexLocker lock(&s_jobMutex);
        SqlQuery query(&m_db, QStringLiteral("DevicesListDbManager::startDeviceList"));
        query.exec(QStringLiteral(
            "delete from sensor_events where id_dev not in (select id_dev from device)"));
        query.exec(QStringLiteral(
            "delete from object_info where id_dev not in (select id_dev from device)"));
    }
    return changes;
}

bool DevicesListDbManager::runGroupsJob(const QByteArray& payload)
{
    PBDevGroups message;
    if (!readList(payload, &message, &pushcheck::isPlausibleGroups, QStringLiteral("groups")))
        return false;
    return dbUpdateDevGroups(&m_db, m_account, message);
}

void DevicesListDbManager::onStatesFinished(bool written)
{
    if (written)
        emit devStatesUpdated();
    // The completion signal goes out whether or not anything was written.
    emit jobComplited(JobDevStates);
}

void DevicesListDbManager::onSensorsFinished(bool written)
{
    // Sensor jobs emit no completion signal.
    if (written)
        emit devStatesSensorsUpdated();
}

void DevicesListDbManager::onChangesFinished(ChangedDevices changes)
{
    // changedDevices and commonDataUpdated follow only when some object changed; JobCommonData
    // completion is always emitted.
    if (!changes.isEmpty()) {
        emit changedDevices(changes);
        emit commonDataUpdated();
    }
    emit jobComplited(JobCommonData);
}

void DevicesListDbManager::onGroupsFinished(bool written)
{
    if (written)
        emit commonDataUpdated();
    emit jobComplited(JobCommonData);
}

bool DevicesListDbManager::dbUpdateDevGroups(
    QSqlDatabase* db, const UserAccount* /*account*/, const PBDevGroups& message)
{
    // An empty group list returns false without touching the database.
    if (message.groups_size() == 0)
        return false;
    QMutexLocker lock(&s_jobMutex);
    qCDebug(lcCache) << Q_FUNC_INFO << message.groups_size();
    JobTransaction job(db, Q_FUNC_INFO);
    // The owner and stamp columns of a known group are left as they are.
    SqlQuery& upsert = job.statement(
        QStringLiteral("insert into dev_groups (id_dev_group,name,id_update) values (?,?,?) on "
                       "conflict(id_dev_group) "
                       "do update set name=excluded.name,id_update=excluded.id_update"));
    for (const PBDevGroup& group : message.groups()) {
        upsert.addBindValue(group.id());
        upsert.addBindValue(text(group.name()));
        upsert.addBindValue(group.idupdate());
        upsert.exec();
    }
    job.commit();
    return true;
}

template <typename Batch, typename Entries>
bool DevicesListDbManager::writeMessage(QSqlDatabase* db, const Entries& entries, Batch batch,
    bool (ObjectRows::*may)(int, int*) const,
    bool (*write)(QSqlDatabase*, const Batch&, ObjectRows*))
{
    QMutexLocker lock(&s_jobMutex);
    // Direct path for a whole message outside the push queue. It loads a snapshot of its own
    // instead of m_rows, so the job's counts and marks are left untouched. Each entry is copied
    // before being added to the batch.
    if (entries.size() == 0 || !db->isOpen())
        return false;
    ObjectRows rows;
    loadRows(db, &rows);
    int taken = 0;
    for (const auto& entry : entries) {
        auto copy(entry);
        batch.add(copy, [&rows, &taken, may](int id) { return (rows.*may)(id, &taken); });
    }
    return write(db, batch, &rows);
}

bool DevicesListDbManager::dbUpdateDevStates(QSqlDatabase* db, const PBDevStates& message)
{
    return writeMessage(db, message.states(), DevStatesBatch(QDateTime::currentSecsSinceEpoch()),
        &ObjectRows::mayMakeRow, &writeStates);
}

void DevicesListDbManager::loadRows(QSqlDatabase* db, ObjectRows* rows)
{
    // Rebuilds the known ids, the nameless count and the sensor-only ids. For example, three rows
    // with one unnamed give three ids and nameless 1. The highest stored marks seed both
    // MarkGuards. A failed query leaves its part empty, and loaded is set regardless.
    rows->ids.clear();
    rows->nameless = 0;
    rows->sensorsOnly.clear();
    SqlQuery query(db, QStringLiteral("DevicesListDbManager::loadRows"));
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("select id_dev, name is null from device"))) {
        while (query.next()) {
            rows->ids.insert(query.value(0).toInt());
            rows->nameless += query.value(1).toInt();
        }
    }
    if (query.exec(QStringLiteral("select max(id_update), max(id_update_sensors) from device"))
        && query.next()) {
        rows->stateMarks.noteStored(query.value(0).toLongLong());
        rows->sensorMarks.noteStored(query.value(1).toLongLong());
    }
    if (query.exec(QStringLiteral("select distinct id_dev from sensor_events where id_dev not in "
                                  "(select id_dev from device)"))) {
        while (query.next())
            rows->sensorsOnly.insert(query.value(0).toInt());
    }
    rows->loaded = true;
}

bool DevicesListDbManager::writeStates(
    QSqlDatabase* db, const DevStatesBatch& batch, ObjectRows* rows)
{
    if (batch.isEmpty())
        return false;
    // Bounded transactions: the GUI thread's own statements wait for the
    // SQL lock no longer than one of them takes.
    const std::vector<DevStatesBatch::Item>& entries = batch.items();
    // The guard sees the batch's marks first; stored() then gives each item the mark to write,
    // which may be renumbered.
    rows->stateMarks.begin(batch.marks());
    std::vector<qint64> marks;
    marks.reserve(entries.size());
    for (const DevStatesBatch::Item& item : entries)
        marks.push_back(rows->stateMarks.stored(item.mark));
    // The objects list reads beside this thread and re-reads only the rows
    // above its mark; the server numbers the states of an answer in no
    // order. While the answer is committed in parts, the list must not move
    // its mark past the part not yet committed.
    CommitFence* fence
        = entries.size() > size_t(kStatesPerTransaction) ? rows->stateFence : nullptr;
    // The fence is opened with the lowest mark of the batch, wherever it falls. For example, marks
    // 90, 40 and 70 split over two parts open it at 40 until the guard closes it.
    if (fence)
        fence->open(*std::min_element(marks.begin(), marks.end()));
    // The scope guard closes the fence on every exit from this function.
    const auto closeFence = qScopeGuard([fence] {
        if (fence)
            fence->close();
    });
    // Entries are written in chunks of kStatesPerTransaction, and the last chunk holds the
    // remainder.
    for (size_t first = 0; first < entries.size(); first += kStatesPerTransaction) {
        JobTransaction job(db, "DevicesListDbManager::dbUpdateDevStates");
        // A state may come before the object's list entry; its row is made
        // now and named when the list arrives, so no state is lost.
        SqlQuery& ensureRow
            = job.statement(QStringLiteral("insert or ignore into device (id_dev) values (?)"));
        // One update per combination of the parts a state carries.
        SqlQuery* updates[8] = {};
        const size_t last = qMin(entries.size(), first + kStatesPerTransaction);
        for (size_t i = first; i < last; ++i) {
            const PBDevState& state = entries[i].entry;
            // Adding the id at once means a second state for the same object in this batch neither
            // inserts again nor counts twice as nameless.
            if (!rows->ids.contains(state.iddev())) {
                ensureRow.addBindValue(state.iddev());
                ensureRow.exec();
                rows->ids.insert(state.iddev());
                ++rows->nameless;
            }
            // The bitmask picks one of eight statements. For example, GPS plus IO gives 5, and its
            // SQL is built once per transaction.
            const int parts
                = (state.has_gps() ? 1 : 0) | (state.has_misc() ? 2 : 0) | (state.has_io() ? 4 : 0);
            if (!updates[parts]) {
                QString sql = QStringLiteral("update device set ");
                if (parts & 1)
                    sql += QStringLiteral("tm_gps=?,lon=?,lat=?,speed=?,sat=?,curs=?,alt=?,"
                                          "odometer=?,tm_move=?,is_moving=?,");
                if (parts & 2)
                    sql += QStringLiteral(
                        "tm_event=?,tm_misc=?,battery=?,power=?,gsm=?,temp=?,status=?,");
                if (parts & 4)
                    sql += QStringLiteral(
                        "d_inputs=?,d_outputs=?,a_inputs=?,a_inputs_raw=?,motometer=?,");
                sql += QStringLiteral("id_update=? where id_dev=?");
                updates[parts] = &job.statement(sql);
            }
            // Values must be bound in the column order of the SQL built above: GPS, misc, IO, then
            // id_update and id_dev.
            SqlQuery& update = *updates[parts];
            if (state.has_gps()) {
                const PBDevStateGPS& gps = state.gps();
                update.addBindValue(gps.time());
                update.addBindValue(significant(gps.lon(), 8));
                update.addBindValue(significant(gps.lat(), 8));
                update.addBindValue(significant(static_cast<double>(gps.speed()), 6));
                update.addBindValue(gps.sat());
                update.addBindValue(gps.curs());
                update.addBindValue(gps.alt());
                update.addBindValue(significant(gps.odometercr(), 6));
                update.addBindValue(gps.timemoving());
                // is_moving is stored as the text "true" or "false".
                update.addBindValue(QString::fromLatin1(gps.ismoving() ? "true" : "false"));
            }
            if (state.has_misc()) {
                const PBDevStateMisc& misc = state.misc();
                // The one misc time fills both tm_event and tm_misc.
                update.addBindValue(misc.time());
                update.addBindValue(misc.time());
                update.addBindValue(significant(static_cast<double>(misc.battery()), 6));
                update.addBindValue(significant(static_cast<double>(misc.power()), 6));
                update.addBindValue(misc.gsm());
                update.addBindValue(misc.temp());
                update.addBindValue(misc.status());
            }
            if (state.has_io()) {
                const PBDevStateIO& io = state.io();
                update.addBindValue(io.dinputs());
                update.addBindValue(io.doutputs());
                update.addBindValue(joinInputs(io.ainput()));
                update.addBindValue(joinInputs(io.ainputraw()));
                update.addBindValue(io.motometercr());
            }
            // marks is indexed over the whole batch, not the chunk.
            update.addBindValue(marks[i]);
            update.addBindValue(state.iddev());
            update.exec();
        }
        job.commit();
        // The hook runs between commits, never after the last one.
        if (last < entries.size() && rows->betweenStateCommits)
            rows->betweenStateCommits();
    }
    return true;
}

bool DevicesListDbManager::dbUpdateDevStatesSensors(
    QSqlDatabase* db, const PBDevStatesSensors& message)
{
    return writeMessage(db, message.states(), SensorStatesBatch(QDateTime::currentSecsSinceEpoch()),
        &ObjectRows::mayKeepSensors, &writeSensors);
}

bool DevicesListDbManager::writeSensors(
    QSqlDatabase* db, const SensorStatesBatch& batch, ObjectRows* rows)
{
    if (batch.isEmpty())
        return false;
    // One transaction for the batch. Each object's sensors are replaced whole, and order_num
    // counts from 0 in message order.
    JobTransaction job(db, "DevicesListDbManager::dbUpdateDevStatesSensors");
    SqlQuery& remove = job.statement(QStringLiteral("delete from sensor_events where id_dev = ?"));
    SqlQuery& insert = job.statement(QStringLiteral(
        "insert into sensor_events (id_dev,id_sensor,name,type,f_hidden,value,id_event,"
        "color,message,order_num) values (?,?,?,?,?,?,?,?,?,?)"));
    SqlQuery& mark
        = job.statement(QStringLiteral("update device set id_update_sensors = ? where id_dev = ?"));
    rows->sensorMarks.begin(batch.marks());
    for (const SensorStatesBatch::Item& item : batch.items()) {
        const PBDevStateSensors& entry = item.entry;
        remove.addBindValue(entry.iddev());
        remove.exec();
        int order = 0;
        for (const PBDevStateSensor& sensor : entry.sensors()) {
            insert.addBindValue(entry.iddev());
            insert.addBindValue(sensor.id());
            insert.addBindValue(text(sensor.name()));
            insert.addBindValue(sensor.type());
            insert.addBindValue(sensor.ishidden() ? 1 : 0);
            // An absent optional field is bound as a typed null.
            insert.addBindValue(
                sensor.has_value() ? QVariant(sensor.value()) : QVariant(QVariant::Double));
            insert.addBindValue(
                sensor.has_idevent() ? QVariant(sensor.idevent()) : QVariant(QVariant::Int));
            insert.addBindValue(
                sensor.has_color() ? QVariant(sensor.color()) : QVariant(QVariant::Int));
            insert.addBindValue(sensor.has_message() ? QVariant(text(sensor.message()))
                                                     : QVariant(QVariant::String));
            insert.addBindValue(order++);
            insert.exec();
        }
        // An object without a row keeps its sensors for the row to come.
        if (!rows->ids.contains(entry.iddev()))
            rows->sensorsOnly.insert(entry.iddev());
        // id_update_sensors gets the guard's stored mark; the update touches no row when the
        // object has none.
        mark.addBindValue(rows->sensorMarks.stored(item.mark));
        mark.addBindValue(entry.iddev());
        mark.exec();
    }
    job.commit();
    return true;
}

ChangedDevices DevicesListDbManager::dbUpdateDeviceList(
    QSqlDatabase* db, const UserAccount* account, const PBDeviceList& message)
{
    ChangedDevices changes;
    QMutexLocker lock(&s_jobMutex);
    // An empty partial list does nothing. An empty full list removes every cached object.
    if (message.device_size() == 0 && !message.isfull())
        return changes;
    qCDebug(lcCache) << Q_FUNC_INFO << message.device_size() << message.isfull();
    JobTransaction job(db, Q_FUNC_INFO);
    SqlQuery& query = job.owner();

    QSet<int> cached;
    if (query.exec(QStringLiteral("select id_dev from device order by id_dev")))
        while (query.next())
            cached.insert(query.value(0).toInt());
    // Finishing releases the owner query so it can be reused for the cleanup statements below.
    query.finish();
    const bool firstLoad = cached.isEmpty();
    const QSet<int> cachedAtStart = cached;
    // An object listed twice in one list is updated the second time, so the
    // last entry's values stay.
    QSet<int> inserted;

    SqlQuery& remove = job.statement(QStringLiteral("delete from device where id_dev = ?"));
    SqlQuery& update = job.statement(QStringLiteral(
        "update device set id_update_base=?,name=?,id_dev_group=?,id_icon=?,serial=?,"
        "sim1=?,sim2=?,id_dev_type=?,id_profile=?,tm_install=?,f_repair=?,f_downtime=?,"
        "id_profile_parking=?,f_block=? where id_dev=?"));
    SqlQuery& insert = job.statement(QStringLiteral(
        "insert into device (id_update_base,id_dev,name,id_dev_group,id_icon,serial,sim1,"
        "sim2,id_dev_type,id_profile,tm_install,f_repair,f_downtime,id_profile_parking,"
        "f_block) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const PBDevice& device : message.device()) {
        const int id = device.iddev();
        // An entry without a name means the object is removed.
        if (!device.has_name()) {
            qCDebug(lcCache) << "Removed idDev" << id;
            remove.addBindValue(id);
            remove.exec();
            changes[id] = DeviceRemoved;
            continue;
        }
        // Whatever is left in cached after the loop is an object this list lacks.
        cached.remove(id);
        const bool known = cachedAtStart.contains(id) || inserted.contains(id);
        // Insert binds the id second and update binds it last; the branches below keep each
        // statement's order.
        SqlQuery& write = known ? update : insert;
        write.addBindValue(device.idupdate());
        if (!known)
            write.addBindValue(id);
        write.addBindValue(text(device.name()));
        write.addBindValue(device.iddevgroup());
        write.addBindValue(device.idicon());
        write.addBindValue(text(device.serial()));
        write.addBindValue(text(device.sim1()));
        write.addBindValue(text(device.sim2()));
        write.addBindValue(device.iddevtype());
        // id_profile and tm_install are always written as 0.
        write.addBindValue(0);
        write.addBindValue(0);
        write.addBindValue(device.isrepair() ? 1 : 0);
        write.addBindValue(device.isdowntime() ? 1 : 0);
        write.addBindValue(device.idprofileparking());
        write.addBindValue(device.isblocked() ? 1 : 0);
        if (known)
            write.addBindValue(id);
        write.exec();
        if (!known)
            inserted.insert(id);
        // A first list into an empty cache is reported as written rows, not
        // as additions: the list must be built, but asking the server for
        // each object's information and state one by one is not wanted.
        changes[id] = (cachedAtStart.contains(id) || firstLoad) ? DeviceUpdated : DeviceAdded;
    }

    // For example, with a cache of {1,2} and a full list naming 2 and 3, object 2 is Updated, 3
    // Added and 1 Removed. With an empty cache, every listed object is Updated.
    if (message.isfull()) {
        for (int id : qAsConst(cached)) {
            qCDebug(lcCache) << "[Local] Removed idDev" << id;
            remove.addBindValue(id);
            remove.exec();
            changes[id] = DeviceRemoved;
        }
    }

    // NOT IN over a column holding NULL matches nothing, hence the filter.
    query.exec(QStringLiteral("delete from dev_groups where id_dev_group not in "
                              "(select id_dev_group from device where id_dev_group is not null)"));
    // Without an account, -1 is used as the user id.
    const int idUser = account ? account->idUser : -1;
    // Looks for any object whose group, other than 0, is absent from this user's groups. If one is
    // found, all of the user's groups get tm_upd set to '2000-01-01'.
    query.prepare(QStringLiteral(
        "select id_dev_group from device as d where id_dev_group not in (select id_dev_group "
        "from dev_groups where id_user = ? and id_dev_group is not null) and id_dev_group <> 0 "
        "limit 1"));
    query.addBindValue(idUser);
    const bool missingGroup = query.exec() && query.next();
    query.finish();
    if (missingGroup) {
        query.prepare(QStringLiteral("update dev_groups set tm_upd='2000-01-01' where id_user=?"));
        query.addBindValue(idUser);
        query.exec();
    }
    job.commit();
    return changes;
}

ChangedDevices DevicesListDbManager::dbUpdateDevicesInfoList(
    QSqlDatabase* db, const UserAccount* /*account*/, const PBDevicesInfoList& message)
{
    // Direct path like writeMessage. It uses a local snapshot, and an empty Accept when the
    // connection is closed.
    if (message.list_size() == 0)
        return ChangedDevices();
    QMutexLocker lock(&s_jobMutex);
    ObjectRows rows;
    const bool open = db->isOpen();
    if (open)
        loadRows(db, &rows);
    InfoRowsBatch batch;
    int made = 0;
    for (const PBDeviceInfoRows& entry : message.list()) {
        PBDeviceInfoRows copy(entry);
        batch.add(copy,
            open ? InfoRowsBatch::Accept(
                [&rows, &made](int id) { return rows.mayMakeRow(id, &made); })
                 : InfoRowsBatch::Accept());
    }
    return writeInfo(db, batch, &rows);
}

ChangedDevices DevicesListDbManager::writeInfo(
    QSqlDatabase* db, const InfoRowsBatch& batch, ObjectRows* rows)
{
    ChangedDevices changes;
    if (batch.isEmpty())
        return changes;
    qCDebug(lcCache) << "DevicesListDbManager::dbUpdateDevicesInfoList" << batch.size();
    JobTransaction job(db, "DevicesListDbManager::dbUpdateDevicesInfoList");
    // Each object's information rows are replaced whole, and an unknown id gets a nameless row.
    // Every written object is reported as DeviceInfoReplaced, even with zero rows. A duplicate
    // object in the batch ends with its last entry's rows.
    SqlQuery& remove = job.statement(QStringLiteral("delete from object_info where id_dev = ?"));
    SqlQuery& ensureRow
        = job.statement(QStringLiteral("insert or ignore into device (id_dev) values (?)"));
    SqlQuery& insert = job.statement(QStringLiteral(
        "insert into object_info (id, id_dev, id_field, value) values (?, ?, ?, ?)"));
    SqlQuery& mark
        = job.statement(QStringLiteral("update device set id_update_info = ? where id_dev = ?"));
    for (const InfoRowsBatch::Item& item : batch.items()) {
        const PBDeviceInfoRows& entry = item.entry;
        const int id = entry.iddev();
        remove.addBindValue(id);
        remove.exec();
        if (!rows->ids.contains(id)) {
            ensureRow.addBindValue(id);
            ensureRow.exec();
            rows->ids.insert(id);
            ++rows->nameless;
        }
        for (const PBDeviceInfoRow& row : entry.rows()) {
            insert.addBindValue(row.id());
            insert.addBindValue(id);
            insert.addBindValue(row.idfield());
            insert.addBindValue(text(row.value()));
            insert.exec();
        }
        // id_update_info takes the entry's own idupdate, not a guarded mark.
        mark.addBindValue(entry.idupdate());
        mark.addBindValue(id);
        mark.exec();
        changes[id] = DeviceInfoReplaced;
    }
    job.commit();
    return changes;
}
