#include "deviceslistdbmanager.h"

#include "sqlquery.h"
#include "useraccount.h"

#include <QAtomicInt>
#include <QDebug>
#include <QSet>
#include <QStringList>
#include <QtConcurrent>

QMutex DevicesListDbManager::s_jobMutex;

namespace {

QString nextConnectionName()
{
    // One list per process is the rule; a second one (tests, benchmarks)
    // gets a name of its own instead of taking over the first one's.
    static QAtomicInt instances;
    const int n = instances.fetchAndAddOrdered(1);
    return n == 0 ? QStringLiteral("db_devices") : QStringLiteral("db_devices_%1").arg(n);
}

// The cache keeps readings at the precision the server's float fields carry.
double significant(double value, int digits)
{
    return QString::number(value, 'g', digits).toDouble();
}

QString joinInputs(const google::protobuf::RepeatedPtrField<PBMapField>& inputs)
{
    QStringList values;
    values.reserve(inputs.size());
    for (const PBMapField& input : inputs)
        values << QString::number(static_cast<double>(input.value()), 'g', 8);
    return values.join(QLatin1Char(','));
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

DevicesListDbManager::DevicesListDbManager(UserAccount* account)
    : m_account(account)
    , m_connectionName(nextConnectionName())
{
    qRegisterMetaType<DevicesListJobs>("DevicesListJobs");
    qRegisterMetaType<ChangedDevices>("QMap<int,int>");
    m_pool.setMaxThreadCount(1);
    // The job thread owns the background connection: it must outlive it.
    m_pool.setExpiryTimeout(-1);
}

DevicesListDbManager::~DevicesListDbManager()
{
    qDebug() << Q_FUNC_INFO;
    setDatabase(nullptr);
    m_pool.waitForDone();
}

void DevicesListDbManager::waitForJobs()
{
    m_pool.waitForDone();
}

void DevicesListDbManager::setDatabase(QSqlDatabase* source)
{
    waitForJobs();
    const bool wanted = source != nullptr;
    const QString driver = wanted ? source->driverName() : QString();
    const QString file = wanted ? source->databaseName() : QString();
    const QString options = wanted ? source->connectOptions() : QString();
    // Opened and closed on the job thread, which then keeps using it.
    QtConcurrent::run(&m_pool, [=] {
        QMutexLocker lock(&s_jobMutex);
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            m_open = false;
        }
        if (!wanted)
            return;
        m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
        m_db.setDatabaseName(file);
        m_db.setConnectOptions(options);
        m_open = m_db.open();
        qDebug() << Q_FUNC_INFO << "open db result" << m_open;
        if (!m_open)
            return;
        SqlQuery query(&m_db, QStringLiteral("DevicesListDbManager::setDatabase"));
        query.exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
        query.exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
        query.exec(QStringLiteral("PRAGMA temp_store = MEMORY;"));
    }).waitForFinished();
}

template <typename Result, typename Job>
void DevicesListDbManager::startJob(Job job, void (DevicesListDbManager::*finished)(Result))
{
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, finished] {
        const Result result = watcher->result();
        watcher->deleteLater();
        (this->*finished)(result);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, job));
}

void DevicesListDbManager::startDevGroups(const PBDevGroups& message)
{
    startJob<bool>([this, message] { return dbUpdateDevGroups(&m_db, m_account, message); },
        &DevicesListDbManager::onGroupsFinished);
}

void DevicesListDbManager::startDevStates(const PBDevStates& message)
{
    startJob<bool>([this, message] { return dbUpdateDevStates(&m_db, message); },
        &DevicesListDbManager::onStatesFinished);
}

void DevicesListDbManager::startDevStatesSensors(const PBDevStatesSensors& message)
{
    startJob<bool>([this, message] { return dbUpdateDevStatesSensors(&m_db, message); },
        &DevicesListDbManager::onSensorsFinished);
}

void DevicesListDbManager::startDeviceList(const PBDeviceList& message)
{
    startJob<ChangedDevices>(
        [this, message] { return dbUpdateDeviceList(&m_db, m_account, message); },
        &DevicesListDbManager::onChangesFinished);
}

void DevicesListDbManager::startDevicesInfoList(const PBDevicesInfoList& message)
{
    startJob<ChangedDevices>(
        [this, message] { return dbUpdateDevicesInfoList(&m_db, m_account, message); },
        &DevicesListDbManager::onChangesFinished);
}

void DevicesListDbManager::onStatesFinished(bool written)
{
    if (written)
        emit devStatesUpdated();
    emit jobComplited(JobDevStates);
}

void DevicesListDbManager::onSensorsFinished(bool written)
{
    if (written)
        emit devStatesSensorsUpdated();
}

void DevicesListDbManager::onChangesFinished(ChangedDevices changes)
{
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
    if (message.groups_size() == 0)
        return false;
    QMutexLocker lock(&s_jobMutex);
    qDebug() << Q_FUNC_INFO << message.groups_size();
    SqlQuery query(db, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();
    for (const PBDevGroup& group : message.groups()) {
        query.prepare(QStringLiteral("select id_dev_group from dev_groups where id_dev_group=?"));
        query.addBindValue(group.id());
        const bool known = query.exec() && query.next();
        if (known) {
            query.prepare(QStringLiteral("update dev_groups set name=?,id_update=? where id_dev_group=?"));
            query.addBindValue(text(group.name()));
            query.addBindValue(group.idupdate());
            query.addBindValue(group.id());
        } else {
            query.prepare(QStringLiteral("insert into dev_groups (id_dev_group,name,id_update) values (?,?,?)"));
            query.addBindValue(group.id());
            query.addBindValue(text(group.name()));
            query.addBindValue(group.idupdate());
        }
        query.exec();
    }
    query.commit();
    return true;
}

bool DevicesListDbManager::dbUpdateDevStates(QSqlDatabase* db, const PBDevStates& message)
{
    QMutexLocker lock(&s_jobMutex);
    if (message.states_size() == 0 || !db->isOpen())
        return false;
    SqlQuery query(db, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();
    for (const PBDevState& state : message.states()) {
        // A state may come before the object's list entry; its row is made
        // now and named when the list arrives, so no state is lost.
        query.prepare(QStringLiteral("insert or ignore into device (id_dev) values (?)"));
        query.addBindValue(state.iddev());
        query.exec();

        QString sql = QStringLiteral("update device set ");
        QVariantList values;
        qint64 idUpdate = 0;
        if (state.has_gps()) {
            const PBDevStateGPS& gps = state.gps();
            sql += QStringLiteral("tm_gps=?,lon=?,lat=?,speed=?,sat=?,curs=?,alt=?,odometer=?,tm_move=?,is_moving=?,");
            values << gps.time() << significant(gps.lon(), 8) << significant(gps.lat(), 8)
                   << significant(static_cast<double>(gps.speed()), 6) << gps.sat() << gps.curs()
                   << gps.alt() << significant(gps.odometercr(), 6) << gps.timemoving()
                   << QString::fromLatin1(gps.ismoving() ? "true" : "false");
            idUpdate = qMax<qint64>(idUpdate, gps.idupdate());
        }
        if (state.has_misc()) {
            const PBDevStateMisc& misc = state.misc();
            sql += QStringLiteral("tm_event=?,tm_misc=?,battery=?,power=?,gsm=?,temp=?,status=?,");
            values << misc.time() << misc.time() << significant(static_cast<double>(misc.battery()), 6)
                   << significant(static_cast<double>(misc.power()), 6) << misc.gsm() << misc.temp()
                   << misc.status();
            idUpdate = qMax<qint64>(idUpdate, misc.idupdate());
        }
        if (state.has_io()) {
            const PBDevStateIO& io = state.io();
            sql += QStringLiteral("d_inputs=?,d_outputs=?,a_inputs=?,a_inputs_raw=?,motometer=?,");
            values << io.dinputs() << io.doutputs() << joinInputs(io.ainput())
                   << joinInputs(io.ainputraw()) << io.motometercr();
            idUpdate = qMax<qint64>(idUpdate, io.idupdate());
        }
        sql += QStringLiteral("id_update=? where id_dev=?");
        values << idUpdate << state.iddev();
        query.prepare(sql);
        for (const QVariant& v : values)
            query.addBindValue(v);
        query.exec();
    }
    query.commit();
    return true;
}

bool DevicesListDbManager::dbUpdateDevStatesSensors(QSqlDatabase* db, const PBDevStatesSensors& message)
{
    QMutexLocker lock(&s_jobMutex);
    if (message.states_size() == 0 || !db->isOpen())
        return false;
    SqlQuery query(db, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();
    for (const PBDevStateSensors& entry : message.states()) {
        query.prepare(QStringLiteral("delete from sensor_events where id_dev = ?"));
        query.addBindValue(entry.iddev());
        query.exec();
        int order = 0;
        for (const PBDevStateSensor& sensor : entry.sensors()) {
            query.prepare(QStringLiteral(
                "insert into sensor_events (id_dev,id_sensor,name,type,f_hidden,value,id_event,"
                "color,message,order_num) values (?,?,?,?,?,?,?,?,?,?)"));
            query.addBindValue(entry.iddev());
            query.addBindValue(sensor.id());
            query.addBindValue(text(sensor.name()));
            query.addBindValue(sensor.type());
            query.addBindValue(sensor.ishidden() ? 1 : 0);
            query.addBindValue(sensor.has_value() ? QVariant(sensor.value()) : QVariant(QVariant::Double));
            query.addBindValue(sensor.has_idevent() ? QVariant(sensor.idevent()) : QVariant(QVariant::Int));
            query.addBindValue(sensor.has_color() ? QVariant(sensor.color()) : QVariant(QVariant::Int));
            query.addBindValue(sensor.has_message() ? QVariant(text(sensor.message())) : QVariant(QVariant::String));
            query.addBindValue(order++);
            query.exec();
        }
        query.prepare(QStringLiteral("update device set id_update_sensors = ? where id_dev = ?"));
        query.addBindValue(static_cast<qint64>(entry.idupdate()));
        query.addBindValue(entry.iddev());
        query.exec();
    }
    query.commit();
    return true;
}

ChangedDevices DevicesListDbManager::dbUpdateDeviceList(
    QSqlDatabase* db, const UserAccount* account, const PBDeviceList& message)
{
    ChangedDevices changes;
    QMutexLocker lock(&s_jobMutex);
    if (message.device_size() == 0 && !message.isfull())
        return changes;
    qDebug() << Q_FUNC_INFO << message.device_size() << message.isfull();
    SqlQuery query(db, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();

    QSet<int> cached;
    if (query.exec(QStringLiteral("select id_dev from device order by id_dev")))
        while (query.next())
            cached.insert(query.value(0).toInt());
    const bool firstLoad = cached.isEmpty();
    QSet<int> seen;

    for (const PBDevice& device : message.device()) {
        const int id = device.iddev();
        if (seen.contains(id)) {
            qWarning() << "[Objects] duplicate idDev in the device list, skipped" << id;
            continue;
        }
        seen.insert(id);
        if (!device.has_name()) {
            qDebug() << "Removed idDev" << id;
            query.prepare(QStringLiteral("delete from device where id_dev = ?"));
            query.addBindValue(id);
            query.exec();
            changes[id] = DeviceRemoved;
            continue;
        }
        const bool known = cached.remove(id);
        if (known)
            query.prepare(QStringLiteral(
                "update device set id_update_base=?,name=?,id_dev_group=?,id_icon=?,serial=?,"
                "sim1=?,sim2=?,id_dev_type=?,id_profile=?,tm_install=?,f_repair=?,f_downtime=?,"
                "id_profile_parking=?,f_block=? where id_dev=?"));
        else
            query.prepare(QStringLiteral(
                "insert into device (id_update_base,id_dev,name,id_dev_group,id_icon,serial,sim1,"
                "sim2,id_dev_type,id_profile,tm_install,f_repair,f_downtime,id_profile_parking,"
                "f_block) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        query.addBindValue(device.idupdate());
        if (!known)
            query.addBindValue(id);
        query.addBindValue(text(device.name()));
        query.addBindValue(device.iddevgroup());
        query.addBindValue(device.idicon());
        query.addBindValue(text(device.serial()));
        query.addBindValue(text(device.sim1()));
        query.addBindValue(text(device.sim2()));
        query.addBindValue(device.iddevtype());
        query.addBindValue(0);
        query.addBindValue(0);
        query.addBindValue(device.isrepair() ? 1 : 0);
        query.addBindValue(device.isdowntime() ? 1 : 0);
        query.addBindValue(device.idprofileparking());
        query.addBindValue(device.isblocked() ? 1 : 0);
        if (known)
            query.addBindValue(id);
        query.exec();
        // A first list into an empty cache is reported as written rows, not
        // as additions: the list must be built, but asking the server for
        // each object's information and state one by one is not wanted.
        changes[id] = (known || firstLoad) ? DeviceUpdated : DeviceAdded;
    }

    if (message.isfull()) {
        for (int id : qAsConst(cached)) {
            qDebug() << "[Local] Removed idDev" << id;
            query.prepare(QStringLiteral("delete from device where id_dev = ?"));
            query.addBindValue(id);
            query.exec();
            changes[id] = DeviceRemoved;
        }
    }

    // NOT IN over a column holding NULL matches nothing, hence the filter.
    query.exec(QStringLiteral("delete from dev_groups where id_dev_group not in "
                              "(select id_dev_group from device where id_dev_group is not null)"));
    const int idUser = account ? account->idUser : -1;
    query.prepare(QStringLiteral(
        "select id_dev_group from device as d where id_dev_group not in (select id_dev_group "
        "from dev_groups where id_user = ? and id_dev_group is not null) and id_dev_group <> 0 limit 1"));
    query.addBindValue(idUser);
    if (query.exec() && query.next()) {
        query.prepare(QStringLiteral("update dev_groups set tm_upd='2000-01-01' where id_user=?"));
        query.addBindValue(idUser);
        query.exec();
    }
    query.commit();
    return changes;
}

ChangedDevices DevicesListDbManager::dbUpdateDevicesInfoList(
    QSqlDatabase* db, const UserAccount* /*account*/, const PBDevicesInfoList& message)
{
    ChangedDevices changes;
    if (message.list_size() == 0)
        return changes;
    QMutexLocker lock(&s_jobMutex);
    qDebug() << Q_FUNC_INFO << message.list_size();
    SqlQuery query(db, QString::fromLatin1(Q_FUNC_INFO));
    query.transaction();
    for (const PBDeviceInfoRows& entry : message.list()) {
        const int id = entry.iddev();
        query.prepare(QStringLiteral("delete from object_info where id_dev = ?"));
        query.addBindValue(id);
        query.exec();
        query.prepare(QStringLiteral("insert or ignore into device (id_dev) values (?)"));
        query.addBindValue(id);
        query.exec();
        for (const PBDeviceInfoRow& row : entry.rows()) {
            query.prepare(QStringLiteral("insert into object_info (id, id_dev, id_field, value) values (?, ?, ?, ?)"));
            query.addBindValue(row.id());
            query.addBindValue(id);
            query.addBindValue(row.idfield());
            query.addBindValue(text(row.value()));
            query.exec();
        }
        query.prepare(QStringLiteral("update device set id_update_info = ? where id_dev = ?"));
        query.addBindValue(entry.idupdate());
        query.addBindValue(id);
        query.exec();
        changes[id] = DeviceInfoReplaced;
    }
    query.commit();
    return changes;
}
