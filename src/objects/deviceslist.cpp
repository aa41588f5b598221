#include "deviceslist.h"
#include "applogging.h"

#include "commitfence.h"
#include "deviceitemvalues.h"
#include "deviceslistdbmanager.h"
#include "deviceslistnetmanager.h"
#include "session/sqlfunctions.h"
#include "session/sqliterows.h"

#include "sqlquery.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSqlRecord>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

const QString TotalDevices = QStringLiteral("totalDevices");
const QString OnlineDevices = QStringLiteral("onlineDevices");
const QString IdDevGroup = QStringLiteral("id_dev_group");
const QString Offline = QStringLiteral("f_offline");
const QString TmEvent = QStringLiteral("tm_event");

// Flags the state query derives from the input and output bits; they are
// published as the integers 0 and 1, also for an object whose inputs are
// not known yet (NULL reads as no flag set).
bool isDerivedFlag(const QString& column)
{
    return column == QLatin1String("f_ignition") || column == QLatin1String("f_guard")
        || column == QLatin1String("f_alarm") || column == QLatin1String("f_engine_lock");
}

// The live-state columns, read with the tree at a rebuild and above the
// mark after state updates. From "lon" on they are published under their
// names; "tm_event" comes first and is published as an integer.
const char* const StateColumns
    = "tm_event, lon, lat, round(speed) as speed, a_inputs, a_inputs_raw, "
      "d_inputs, d_outputs, sat, power, battery, gsm, curs, f_block, status, "
      "(d_inputs & 1) > 0 as f_ignition, (d_inputs & 2 > 0) as f_guard, (d_inputs & 4 > 0) as "
      "f_alarm, (d_outputs & 1) > 0 as f_engine_lock, "
      "tm_move, is_moving, odometer, motometer, id_update";
// The columns of the tree query before the state columns; the object's
// type, and the stamp of its sensor rows, which is read but not published.
const int TreeColumns = 12;
const int TypeColumn = 6;
const int SensorsUpdateColumn = 3;

// Flags ("f_offline" and the derived ones) are the integers 0 and 1: every
// reader (the map, the filters, the views, the alarms) takes them as numbers.
int flagValue(bool value)
{
    return value ? 1 : 0;
}

// Where the columns of a statement go among an object's kept values, from
// its first published column on (-1: not kept).
struct ColumnKeys
{
    QVector<int> keys;
    QVector<bool> derived;

    ColumnKeys(const QSqlRecord& record, int first)
        : ColumnKeys(record.count(), first, [&record](int i) { return record.fieldName(i); })
    {
    }
    ColumnKeys(const SqliteRows& rows, int first)
        : ColumnKeys(rows.columnCount(), first, [&rows](int i) { return rows.columnName(i); })
    {
    }
    template <typename Name>
    ColumnKeys(int count, int first, Name name)
        : keys(count, -1)
        , derived(count, false)
    {
        for (int i = first; i < count; ++i) {
            keys[i] = DeviceItemValues::keyOf(name(i));
            derived[i] = isDerivedFlag(name(i));
        }
    }

    // The columns from..to-1 of the current row (a QSqlQuery or SqliteRows).
    // A NULL column is kept as the NULL text the driver gives, which reads
    // as the empty text.
    template <typename Rows>
    void store(const Rows& rows, int from, int to, DeviceItemValues* values) const
    {
        for (int i = from; i < to; ++i) {
            if (keys.at(i) < 0)
                continue;
            QVariant value = rows.value(i);
            if (derived.at(i))
                value = QVariant(flagValue(value.toInt() != 0));
            values->set(keys.at(i), std::move(value));
        }
    }
};

qint64 eventSeconds(const QmlTreeModelItem* item)
{
    return static_cast<qint64>(item->value(TmEvent).toDouble());
}

} // namespace

DevicesList::DevicesList()
    : m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_proxyModel.setSourceModel(&m_treeModel);
    m_offlineTimer.setInterval(10000);
    m_offlineTimer.setTimerType(Qt::VeryCoarseTimer);
    m_dueTimer.setSingleShot(true);
    connect(&m_dueTimer, &QTimer::timeout, this, &DevicesList::runDueReads);
}

DevicesList::~DevicesList()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    stop();
    delete m_netManager;
}

void DevicesList::init()
{
    if (m_netManager)
        return;
    m_netManager = new DevicesListNetManager();
    m_netManager->setDatabase(m_database);
    m_netManager->setClient(m_client);
    m_netManager->setAccount(m_account);
    m_netManager->createDbManager();
    connect(
        m_netManager, &DevicesListNetManager::changedDevices, this, &DevicesList::onChangedDevices);
    connect(m_netManager, &DevicesListNetManager::commonDataUpdated, this,
        [this] { markDue(DueRebuild); });
    connect(m_netManager, &DevicesListNetManager::monitoringConstsUpdated, this,
        [this] { markDue(DueRebuild); });
    connect(m_netManager, &DevicesListNetManager::devStatesUpdated, this,
        [this] { markDue(DueStates); });
    connect(m_netManager, &DevicesListNetManager::devStatesSensorsUpdated, this,
        [this] { markDue(DueSensors); });
    connect(&m_offlineTimer, &QTimer::timeout, this, &DevicesList::checkOfflineDevices);
    m_offlineTimer.start();
    connect(&m_proxyModel, QOverload<QVariant>::of(&QmlTreeProxyModel::qmlLeftClicked), this,
        &DevicesList::onRowPayload);
}

void DevicesList::start()
{
    if (m_running) {
        qCWarning(lcObjects) << "Device list update already running";
        return;
    }
    m_running = true;
    qCDebug(lcObjects) << "Start device list updates";
    m_lastStateMark = -1;
    m_lastSensorsMark = -1;
    // A new log-in asks anew for the groups the server did not name.
    m_askedGroups.clear();
    if (!m_netManager)
        return;
    m_netManager->setDatabase(m_database);
    m_netManager->getMonitoringConsts();
    m_netManager->getGprsCommands();

    int maxInfo = 0;
    int maxGroups = 0;
    qint64 maxStates = 0;
    qint64 maxSensors = 0;
    {
        SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
        if (query.exec(QStringLiteral(
                "select max(id_update_base) as max_base, max(id_update_info) as max_info, "
                "max(id_update) as max_states,(select max(id_update) from dev_groups) as "
                "max_groups, max(id_update_sensors) as max_sensors from device"))
            && query.next()) {
            maxInfo = query.value(QStringLiteral("max_info")).toInt();
            maxStates = query.value(QStringLiteral("max_states")).toLongLong();
            maxGroups = query.value(QStringLiteral("max_groups")).toInt();
            maxSensors = query.value(QStringLiteral("max_sensors")).toLongLong();
        }
    }
    updateDevStates();
    updateDevStatesSensors();

    m_netManager->getDevGroups(maxGroups, true, 0);
    m_netManager->getDeviceList(0, true);
    m_netManager->getDevicesInfoList(maxInfo, true, 0);
    m_netManager->getDevStates(maxStates, true, 0);
    m_netManager->getDevStatesSensors(maxSensors, true);
}

void DevicesList::stop()
{
    if (!m_running) {
        qCWarning(lcObjects) << "Devices list update already stopped";
        return;
    }
    m_running = false;
    qCDebug(lcObjects) << "Stop device list updates";
    if (m_netManager)
        m_netManager->unsubscribeAll();
    m_dueTimer.stop();
    m_due = 0;
    deleteItems(clearList());
}

void DevicesList::markDue(int reads)
{
    m_due |= reads;
    if (m_dueTimer.isActive())
        return;
    // Never restarted while it runs: a steady stream of jobs still gets its
    // reads. A read that took long (a rebuild of a large list) is followed
    // by at least as long a pause, so the window keeps answering.
    m_dueTimer.start(int(qBound<qint64>(DueReadDelayMs, 2 * m_lastDueReadMs, MaxDueReadDelayMs)));
}

void DevicesList::runDueReads()
{
    const int due = m_due;
    if (!due)
        return;
    QElapsedTimer cost;
    cost.start();
    // A rebuild reads the states and sensors with the tree.
    if (due & DueRebuild) {
        reload(true);
    } else {
        if (due & DueStates)
            updateDevStates();
        if (due & DueSensors)
            updateDevStatesSensors();
    }
    m_lastDueReadMs = cost.elapsed();
}

QList<QmlTreeModelItem*> DevicesList::clearList()
{
    m_offlineDue.clear();
    m_countedOnline.clear();
    m_queuesKept = false;
    m_lastStateMark = -1;
    m_lastSensorsMark = -1;
    return m_treeModel.takeItems();
}

void DevicesList::deleteItems(const QList<QmlTreeModelItem*>& items)
{
    // Freeing the items of a large fleet (every object's values and sensors)
    // takes longer than a frame: a worker does it. The views and every
    // reader let go of them with the model's reset; copies of an item share
    // its values by reference count.
    if (items.size() < 2000) {
        qDeleteAll(items);
        return;
    }
    QtConcurrent::run([items] { qDeleteAll(items); });
}

void DevicesList::reload(bool saveState)
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    if (!m_database || !m_database->isOpen())
        return;
    if (saveState)
        collectTreeState(m_listState);
    // Everything is read anew below.
    m_due = 0;

    m_typeNames.clear();
    {
        SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
        query.setReadWithoutLock(true);
        if (query.exec(QStringLiteral("select id_dev_type, name from dev_types")))
            while (query.next())
                m_typeNames.insert(query.value(0).toInt(), query.value(1).toString());
    }
    // The old items go once the new tree is built, so freeing them does not
    // hold up the building.
    const QList<QmlTreeModelItem*> oldItems = clearList();

    const QJsonObject clause = m_listState.value(QStringLiteral("Clause")).toObject();
    const QString where = clause.value(QStringLiteral("SQL")).toString();
    const bool showGroups = clause.value(QStringLiteral("showGroups")).toBool(true);
    if (!where.isEmpty())
        registerQupper(*m_database);

    auto* root = new QmlTreeModelItem(RootTag, QStringLiteral("Все объекты"));
    root->setJsonValue(TotalDevices, 0);
    root->setJsonValue(OnlineDevices, 0);
    root->setJsonValue(IdDevGroup, RootTag);
    m_treeModel.appendItem(root, nullptr, false);

    const QList<int> unnamedGroups = buildTree(root, showGroups, where);
    // Sensors and counts went into the items before the rows are announced,
    // so the views hear of the whole tree once.
    // The tree counted its online objects; the offline check's queues are
    // made by its first walk.
    m_latestNow = qMax(m_latestNow, now());
    m_treeModel.notifyRowsInserted(0, -1);

    deleteItems(oldItems);

    rebuildFilters();
    applyTreeState(m_listState);
    emit reloaded(showGroups);

    askForUnnamedGroups(unnamedGroups);
}

void DevicesList::askForUnnamedGroups(const QList<int>& unnamed)
{
    // A group that has its name now is asked for again should it lose it.
    for (auto it = m_askedGroups.begin(); it != m_askedGroups.end();) {
        if (!unnamed.contains(it.key()) && m_treeModel.itemByTag(-it.key()))
            it = m_askedGroups.erase(it);
        else
            ++it;
    }
    if (!m_netManager)
        return;
    // A server that never names a group would be asked at every rebuild;
    // it is asked once, and again when it has told something new of the
    // group (an object came into it or left it, one of its objects or its
    // own row changed).
    const QHash<int, GroupStamp> stamps = groupStamps(unnamed);
    for (int id : unnamed) {
        const GroupStamp stamp = stamps.value(id);
        const auto asked = m_askedGroups.constFind(id);
        if (asked != m_askedGroups.constEnd() && asked.value() == stamp)
            continue;
        m_askedGroups.insert(id, stamp);
        m_netManager->getDevGroups(0, false, id);
    }
}

QHash<int, DevicesList::GroupStamp> DevicesList::groupStamps(const QList<int>& groups) const
{
    QHash<int, GroupStamp> stamps;
    // One walk over the objects for a few hundred groups at a time.
    constexpr int kPerStatement = 500;
    for (int first = 0; first < groups.size(); first += kPerStatement) {
        const QList<int> some = groups.mid(first, kPerStatement);
        QStringList marks;
        for (int i = 0; i < some.size(); ++i)
            marks << QStringLiteral("?");
        SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
        query.setReadWithoutLock(true);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("select d.id_dev_group, count(*), "
                                     "coalesce(max(d.id_update_base), 0), g.id_update, "
                                     "g.id_dev_group is not null from device d left join "
                                     "dev_groups g using (id_dev_group) where d.id_dev_group in (")
            + marks.join(QLatin1Char(',')) + QStringLiteral(") group by d.id_dev_group"));
        for (int id : some)
            query.addBindValue(id);
        if (!query.exec())
            continue;
        while (query.next()) {
            GroupStamp stamp;
            stamp.objects = query.value(1).toLongLong();
            stamp.lastObjectUpdate = query.value(2).toLongLong();
            stamp.groupUpdate = query.value(4).toBool() ? query.value(3).toLongLong() : -1;
            stamps.insert(query.value(0).toInt(), stamp);
        }
    }
    return stamps;
}

const CommitFence* DevicesList::stateFence() const
{
    const DevicesListDbManager* writers = m_netManager ? m_netManager->dbManager() : nullptr;
    return writers ? writers->stateFence() : nullptr;
}

QStringList DevicesList::rebuildStatements(bool showGroups, const QString& where)
{
    // No order and no group name per object: SQLite would sort every
    // object's whole row, and look its group up once per object. The list
    // orders the objects itself (see buildTree).
    QString tree = showGroups ? QStringLiteral("select id_dev,name,id_dev_group,")
                              : QStringLiteral("select id_dev,name, -1234567890 as id_dev_group,");
    tree += QStringLiteral(
                "id_update_sensors,id_icon,f_block,id_dev_type,sim1,sim2,coalesce(f_repair, 0) as "
                "f_repair,coalesce(f_downtime, 0) as f_downtime,coalesce(f_favorite, 0) as "
                "f_favorite, ")
        + QLatin1String(StateColumns) + QStringLiteral(" from device as d");
    if (!where.isEmpty())
        tree += QStringLiteral(" where ") + where;
    // Every sensor row, in the table's own order: joined with the objects
    // and sorted by SQLite it costs several times the plain scan, and the
    // list has each object's sensors stamp from the tree already.
    return { QStringLiteral("select id_dev_group, name from dev_groups"), tree,
        QStringLiteral("select id_dev,name,type,color,value,id_event,message,order_num from "
                       "sensor_events") };
}

namespace {

// Texts ordered as SQLite orders them (by code point, as their UTF-8
// bytes compare), NULL first. UTF-16 code units order the same except
// where a surrogate meets a unit from U+E000 up.
ushort codePointOrder(ushort unit)
{
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

struct SqlText
{
    QString text;
    bool null = true;

    SqlText(const QString& text, bool null)
        : text(text)
        , null(null)
    {
    }
    SqlText() = default;

    int compare(const SqlText& other) const
    {
        if (null || other.null)
            return int(other.null) - int(null);
        const int n = qMin(text.size(), other.text.size());
        const QChar* a = text.constData();
        const QChar* b = other.text.constData();
        for (int i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return codePointOrder(a[i].unicode()) < codePointOrder(b[i].unicode()) ? -1 : 1;
        }
        return text.size() == other.text.size() ? 0 : (text.size() < other.text.size() ? -1 : 1);
    }
};

struct TreeObject
{
    QmlTreeModelItem* item = nullptr;
    SqlText name;
    bool online = false;
};

struct TreeGroup
{
    int id = 0;
    SqlText name;
    QVector<TreeObject> objects;
};

// An object whose sensor rows the rebuild reads: those with a sensors stamp.
struct SensorsOf
{
    DeviceItemValues* values = nullptr;
    qint64 stamp = 0;
    QVector<DeviceItemValues::Sensor> sensors;
    // Each sensor's place in the answer (NULL first) and whether its name is
    // NULL: what the sensors are ordered by, with the name.
    QVector<QPair<qint64, bool>> order;

    bool before(int a, int b) const
    {
        if (order.at(a).first != order.at(b).first)
            return order.at(a).first < order.at(b).first;
        return SqlText(sensors.at(a).name, order.at(a).second)
                   .compare(SqlText(sensors.at(b).name, order.at(b).second))
            < 0;
    }
    void sort()
    {
        // Usually written in order already.
        bool sorted = true;
        for (int i = 1; i < sensors.size() && sorted; ++i)
            sorted = !before(i, i - 1);
        if (sorted)
            return;
        QVector<int> byOrder(sensors.size());
        std::iota(byOrder.begin(), byOrder.end(), 0);
        std::stable_sort(
            byOrder.begin(), byOrder.end(), [this](int a, int b) { return before(a, b); });
        QVector<DeviceItemValues::Sensor> ordered;
        ordered.reserve(byOrder.size());
        for (int i : qAsConst(byOrder))
            ordered.append(sensors.at(i));
        sensors = ordered;
    }
};

// Sensor names and messages repeat from object to object: one copy each.
class SharedTexts
{
public:
    QString text(const SqliteRows& rows, int column)
    {
        if (!rows.isText(column))
            return rows.toString(column);
        const QByteArray utf8 = rows.utf8(column);
        auto it = m_texts.constFind(utf8);
        if (it == m_texts.constEnd())
            it = m_texts.insert(QByteArray(utf8.constData(), utf8.size()), rows.toString(column));
        return it.value();
    }

private:
    QHash<QByteArray, QString> m_texts;
};

// Reads every sensor row into the objects it belongs to and gives them
// their sensors; returns the mark raised to the stamps of the objects that
// had rows.
qint64 readAllSensors(
    QSqlDatabase* db, const QString& statement, QHash<int, SensorsOf>& sensors, qint64 mark)
{
    SqliteRows query(db, statement, QString::fromLatin1(Q_FUNC_INFO));
    SharedTexts texts;
    while (query.next()) {
        auto it = sensors.find(query.toInt(0));
        // Rows of objects not in the tree, or without a sensors stamp.
        if (it == sensors.end())
            continue;
        DeviceItemValues::Sensor sensor;
        sensor.name = texts.text(query, 1);
        sensor.type = query.toInt(2);
        sensor.color = query.toInt(3);
        sensor.value = query.value(4);
        sensor.idEvent = query.toInt(5);
        sensor.message = texts.text(query, 6);
        if (it->sensors.isEmpty()) {
            it->sensors.reserve(4);
            it->order.reserve(4);
        }
        it->sensors.append(std::move(sensor));
        it->order.append(
            { query.isNull(7) ? std::numeric_limits<qint64>::min() : query.toLongLong(7),
                query.isNull(1) });
    }
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        if (it->sensors.isEmpty())
            continue;
        it->sort();
        it->values->setSensors(std::move(it->sensors));
        mark = qMax(mark, it->stamp);
    }
    return mark;
}

} // namespace

QList<int> DevicesList::buildTree(QmlTreeModelItem* root, bool showGroups, const QString& where)
{
    const QStringList statements = rebuildStatements(showGroups, where);
    QHash<int, SqlText> groupNames;
    if (showGroups) {
        SqliteRows query(m_database, statements.at(0), QString::fromLatin1(Q_FUNC_INFO));
        while (query.next())
            groupNames.insert(query.toInt(0), SqlText(query.toString(1), query.isNull(1)));
    }

    // Objects in the order of their groups' names, then group ids, then
    // their own names; in the flat list by name. Each object's values,
    // its live state included, are read once, before the rows are
    // announced; objects without a state (no id_update) get no state keys.
    QVector<TreeGroup> groups;
    QHash<int, int> groupIndex;
    QHash<int, SensorsOf> sensors;
    {
        const CommitFence* fence = stateFence();
        const CommitFence::Ticket ticket = fence ? fence->ticket() : 0;
        qint64 highestState = m_lastStateMark;
        SqliteRows query(m_database, statements.at(1), QString::fromLatin1(Q_FUNC_INFO));
        if (query.isActive()) {
            const int columns = query.columnCount();
            const ColumnKeys keys(query, 2);
            const qint64 current = now();
            const qint64 mark = m_lastStateMark;
            int index = -1;
            while (query.next()) {
                const int groupId = query.toInt(2);
                if (index < 0 || groups.at(index).id != groupId)
                    index = groupIndex.value(groupId, -1);
                if (index < 0) {
                    index = groups.size();
                    groupIndex.insert(groupId, index);
                    TreeGroup group;
                    group.id = groupId;
                    group.name = groupNames.value(groupId);
                    groups.append(group);
                }
                auto* values = new DeviceItemValues;
                values->set(
                    DeviceItemValues::DevTypeName, m_typeNames.value(query.toInt(TypeColumn)));
                values->set(DeviceItemValues::Offline, 0);
                keys.store(query, 2, TreeColumns, values);
                values->set(DeviceItemValues::GrName,
                    showGroups ? groups.at(index).name.text : QStringLiteral(""));
                TreeObject object;
                const int last = columns - 1;
                const qint64 idUpdate = query.toLongLong(last);
                if (!query.isNull(last) && idUpdate > mark) {
                    const qint64 tmEvent = query.toLongLong(TreeColumns);
                    values->set(DeviceItemValues::TmEvent, tmEvent);
                    keys.store(query, TreeColumns + 1, columns, values);
                    values->set(DeviceItemValues::Offline,
                        flagValue(current - tmEvent >= OfflineAfterSecs));
                    highestState = qMax(highestState, idUpdate);
                    object.online = current - tmEvent < OnlineWindowSecs;
                }
                const int id = query.toInt(0);
                const qint64 sensorsStamp = query.toLongLong(SensorsUpdateColumn);
                if (!query.isNull(SensorsUpdateColumn) && sensorsStamp > m_lastSensorsMark)
                    sensors.insert(id, SensorsOf { values, sensorsStamp, {}, {} });
                object.name = SqlText(query.toString(1), query.isNull(1));
                object.item = new QmlTreeModelItem(id, object.name.text, values);
                groups[index].objects.append(object);
            }
        }
        // Asked once the statement has read (its snapshot taken): rows
        // of an answer still being committed lie above the mark taken.
        m_lastStateMark = CommitFence::advance(fence, ticket, m_lastStateMark, highestState);
    }
    m_lastSensorsMark = readAllSensors(m_database, statements.at(2), sensors, m_lastSensorsMark);

    std::sort(groups.begin(), groups.end(), [](const TreeGroup& a, const TreeGroup& b) {
        const int byName = a.name.compare(b.name);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    QList<int> unnamedGroups;
    for (TreeGroup& g : groups) {
        std::stable_sort(g.objects.begin(), g.objects.end(),
            [](const TreeObject& a, const TreeObject& b) { return a.name.compare(b.name) < 0; });
        QmlTreeModelItem* group = root;
        if (showGroups) {
            if (g.id == 0) {
                group = new QmlTreeModelItem(0, QStringLiteral("Без группы"));
            } else if (g.name.null) {
                group = new QmlTreeModelItem(-g.id, QStringLiteral("Запрос названия группы..."));
                unnamedGroups << g.id;
            } else {
                group = new QmlTreeModelItem(-g.id, g.name.text);
            }
            group->setJsonValue(TotalDevices, 0);
            group->setJsonValue(OnlineDevices, 0);
            group->setJsonValue(IdDevGroup, g.id);
            m_treeModel.appendItem(group, root, false);
        }
        int online = 0;
        for (const TreeObject& object : qAsConst(g.objects)) {
            m_treeModel.appendItem(object.item, group, false);
            online += object.online ? 1 : 0;
        }
        // Each group holds its own objects, the root the sum of the groups
        // (in the flat list the root holds the online objects).
        if (group != root)
            addCount(group, TotalDevices, g.objects.size());
        addCount(group, OnlineDevices, online);
    }
    return unnamedGroups;
}

void DevicesList::addCount(QmlTreeModelItem* item, const QString& key, int count)
{
    // Used while the tree is built, before its rows are announced.
    int value = DeviceKeys::toInt(item->value(key)) + count;
    item->setJsonValue(key, value);
    for (QmlTreeModelItem* parent = item->parent; parent; parent = parent->parent) {
        const int parentValue = DeviceKeys::toInt(parent->value(key)) + value;
        parent->setJsonValue(key, parentValue);
        value = parentValue;
    }
}

void DevicesList::updateDevStates()
{
    readStates();
    if (m_filter != FilterNone)
        m_treeModel.applyFilters();
}

void DevicesList::readStates()
{
    m_due &= ~DueStates;
    if (!m_database || !m_database->isOpen())
        return;
    // "+id_dev": ordering by the key itself would make SQLite walk the
    // whole table instead of the few rows above the mark (index on id_update).
    const CommitFence* fence = stateFence();
    const CommitFence::Ticket ticket = fence ? fence->ticket() : 0;
    SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
    query.setReadWithoutLock(true);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("select id_dev, ") + QLatin1String(StateColumns)
        + QStringLiteral(" from device as d where id_update > ? order by +id_dev"));
    query.addBindValue(m_lastStateMark);
    if (!query.exec())
        return;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    const ColumnKeys keys(record, 1);
    const qint64 current = now();
    m_latestNow = qMax(m_latestNow, current);
    // Online counts change by object as it comes online or falls out of the
    // day's window; each group and the root take the sum of their changes,
    // and are announced once, after the read.
    QHash<QmlTreeModelItem*, int> onlineChanges;
    qint64 highestState = m_lastStateMark;
    while (query.next()) {
        const int id = query.value(0).toInt();
        QmlTreeModelItem* item = m_treeModel.itemByTag(id);
        // Not in the tree (left out by a clause, or not listed yet): read
        // again after the next rebuild, which restarts the marks.
        if (!item)
            continue;
        DeviceItemValues* values = DeviceItemValues::of(*item);
        if (!values)
            continue;
        // Before the first offline check after a rebuild the queues are
        // not kept yet, and the counts are those of the rebuild's time.
        const bool wasCounted
            = m_queuesKept ? m_countedOnline.contains(id) : isOnline(item, current);
        const qint64 tmEvent = query.value(1).toLongLong();
        values->set(DeviceItemValues::TmEvent, tmEvent);
        keys.store(query, 2, columns, values);
        const bool offline = current - tmEvent >= OfflineAfterSecs;
        values->set(DeviceItemValues::Offline, flagValue(offline));
        if (!offline && m_queuesKept)
            m_offlineDue.schedule(id, offlineDue(tmEvent, current));
        highestState = qMax(highestState, query.value(columns - 1).toLongLong());
        m_treeModel.notifyItemChanged(item);
        const bool online = isOnline(item, current);
        if (online && m_queuesKept)
            m_countedOnline.schedule(id, tmEvent + OnlineWindowSecs);
        else
            m_countedOnline.remove(id);
        if (online != wasCounted) {
            for (QmlTreeModelItem* parent = item->parent; parent; parent = parent->parent)
                onlineChanges[parent] += online ? 1 : -1;
        }
    }
    // Asked once the statement has read (its snapshot taken): rows of an
    // answer still being committed lie above the mark taken.
    m_lastStateMark = CommitFence::advance(fence, ticket, m_lastStateMark, highestState);
    addOnline(onlineChanges);
}

bool DevicesList::isOnline(const QmlTreeModelItem* item, qint64 current) const
{
    const DeviceItemValues* values = DeviceItemValues::of(*item);
    const QJsonValue tm = values ? values->at(DeviceItemValues::TmEvent) : item->value(TmEvent);
    return tm.isDouble() && current - static_cast<qint64>(tm.toDouble()) < OnlineWindowSecs;
}

void DevicesList::addOnline(const QHash<QmlTreeModelItem*, int>& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value() == 0)
            continue;
        QmlTreeModelItem* item = it.key();
        item->setJsonValue(
            OnlineDevices, DeviceKeys::toInt(item->value(OnlineDevices)) + it.value());
        m_treeModel.notifyItemChanged(item);
    }
}

void DevicesList::updateDevStatesSensors()
{
    readSensors(true);
}

void DevicesList::readSensors(bool notify)
{
    m_due &= ~DueSensors;
    if (!m_database || !m_database->isOpen())
        return;
    SqlQuery query(m_database, QString::fromLatin1(Q_FUNC_INFO));
    query.setReadWithoutLock(true);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "select a.id_dev,a.id_sensor,a.name,a.type,a.color,a.f_hidden,a.value,a.id_event,a.message,"
        "b.id_update_sensors from sensor_events a join device b using (id_dev) where "
        "b.id_update_sensors > ? order by +a.id_dev,a.order_num,a.name"));
    query.addBindValue(m_lastSensorsMark);
    if (!query.exec())
        return;
    int previousId = -1;
    QmlTreeModelItem* item = nullptr;
    QVector<DeviceItemValues::Sensor> sensors;
    const auto store = [&] {
        if (!item)
            return;
        if (DeviceItemValues* values = DeviceItemValues::of(*item))
            values->setSensors(sensors);
        else
            item->setJsonArray(QStringLiteral("sensors"), DeviceItemValues::sensorsArray(sensors));
        if (notify)
            m_treeModel.notifyItemChanged(item);
    };
    while (query.next()) {
        const int id = query.value(0).toInt();
        if (id != previousId) {
            store();
            previousId = id;
            item = m_treeModel.itemByTag(id);
            sensors.clear();
        }
        if (!item)
            continue;
        DeviceItemValues::Sensor sensor;
        sensor.value = query.value(6);
        sensor.type = query.value(3).toInt();
        sensor.name = query.value(2).toString();
        sensor.color = query.value(4).toInt();
        sensor.idEvent = query.value(7).toInt();
        sensor.message = query.value(8).toString();
        sensors.append(sensor);
        m_lastSensorsMark = qMax(m_lastSensorsMark, query.value(9).toLongLong());
    }
    store();
}

void DevicesList::onChangedDevices(QMap<int, int> changedIdDevs)
{
    if (!m_netManager)
        return;
    for (auto it = changedIdDevs.cbegin(); it != changedIdDevs.cend(); ++it) {
        if (it.value() != DeviceAdded)
            continue;
        qCDebug(lcObjects) << "device added" << it.key();
        m_netManager->getDevicesInfoList(0, false, it.key());
        m_netManager->getDevStates(0, false, it.key());
    }
}

void DevicesList::checkOfflineDevices()
{
    const qint64 current = now();
    // The queues hold what falls due as time goes forward; a clock put back
    // (or queues not kept yet) needs the walk over every object.
    if (m_queuesKept && current >= m_latestNow)
        checkDueDevices(current);
    else
        checkAllDevices(current);
    m_latestNow = qMax(m_latestNow, current);
}

qint64 DevicesList::offlineDue(qint64 tmEvent, qint64 current)
{
    // An event stamped far enough ahead of the clock is offline at once.
    return tmEvent - current >= OfflineAfterSecs ? current : tmEvent + OfflineAfterSecs;
}

void DevicesList::checkDueDevices(qint64 current)
{
    for (int id : m_offlineDue.takeDue(current)) {
        QmlTreeModelItem* item = m_treeModel.itemByTag(id);
        if (!item || DeviceKeys::isTrue(item->value(Offline)))
            continue;
        const qint64 tmEvent = eventSeconds(item);
        if (qAbs(current - tmEvent) >= OfflineAfterSecs) {
            item->setJsonValue(Offline, 1);
            m_treeModel.notifyItemChanged(item);
        } else {
            // Its state was read anew since it was queued.
            m_offlineDue.schedule(id, offlineDue(tmEvent, current));
        }
    }
    // Objects also age out of the day's window without any state.
    QHash<QmlTreeModelItem*, int> changes;
    for (int id : m_countedOnline.takeDue(current)) {
        QmlTreeModelItem* item = m_treeModel.itemByTag(id);
        if (!item)
            continue;
        if (isOnline(item, current)) {
            m_countedOnline.schedule(id, eventSeconds(item) + OnlineWindowSecs);
            continue;
        }
        for (QmlTreeModelItem* parent = item->parent; parent; parent = parent->parent)
            --changes[parent];
    }
    addOnline(changes);
}

void DevicesList::checkAllDevices(qint64 current)
{
    for (int row = 0; row < m_treeModel.itemCount(); ++row) {
        QmlTreeModelItem* item = m_treeModel.itemAt(row);
        if (!item || item->hasChildren() || item->tag().toInt() == RootTag)
            continue;
        if (qAbs(current - eventSeconds(item)) >= OfflineAfterSecs
            && !DeviceKeys::isTrue(item->value(Offline))) {
            item->setJsonValue(Offline, 1);
            m_treeModel.notifyItemChanged(item);
        }
    }
    // Objects also age out of the day's window without any state: recount.
    recountOnline();
}

void DevicesList::recountOnline()
{
    const qint64 current = now();
    m_latestNow = qMax(m_latestNow, current);
    m_queuesKept = true;
    std::vector<DueQueue::Entry> offlineEntries;
    std::vector<DueQueue::Entry> onlineEntries;
    offlineEntries.reserve(size_t(m_treeModel.itemCount()));
    onlineEntries.reserve(size_t(m_treeModel.itemCount()));
    QHash<QmlTreeModelItem*, int> counts;
    for (int row = 0; row < m_treeModel.itemCount(); ++row) {
        QmlTreeModelItem* item = m_treeModel.itemAt(row);
        if (item->hasChildren() || item->tag().toInt() == RootTag) {
            counts.insert(item, counts.value(item));
            continue;
        }
        const int id = item->tag().toInt();
        const qint64 tmEvent = eventSeconds(item);
        if (!DeviceKeys::isTrue(item->value(Offline)))
            offlineEntries.emplace_back(offlineDue(tmEvent, current), id);
        if (isOnline(item, current)) {
            onlineEntries.emplace_back(tmEvent + OnlineWindowSecs, id);
            for (QmlTreeModelItem* parent = item->parent; parent; parent = parent->parent)
                ++counts[parent];
        }
    }
    m_offlineDue.assign(std::move(offlineEntries));
    m_countedOnline.assign(std::move(onlineEntries));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QJsonValue counted = it.key()->value(OnlineDevices);
        if (!counted.isUndefined() && DeviceKeys::toInt(counted) == it.value())
            continue;
        it.key()->setJsonValue(OnlineDevices, it.value());
        m_treeModel.notifyItemChanged(it.key());
    }
}
