/*
 * Keeps the list of objects in alarm, one tree row per object id, driven by dataChanged of the
 * objects list. onDeviceChanged queues each object whose alarm flag is up and removes the row of
 * any object whose flag is down. drainWaiting handles the queued ids one by one, and m_busy holds
 * the queue while the server's details for a new alarm are awaited, until onLastAlarmInfo or a
 * failure calls setBusy(false). A new row marks its object as a favourite unless it is one
 * already, and removeAlarm undoes only those marks. Rows also carry the object's state, looked-up
 * addresses and the online guard units with their distances.
 */
#include "alarmlist.h"
#include "applogging.h"

#include "device.pb.h"
#include "general.h"
#include "map/geocoder.h"
#include "protobufjson.h"
#include "qmltreemodel.h"
#include "settingskeys.h"
#include "tableanswer.h"
#include "tablecall.h"
#include "websocketclient.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

// Shown as the alarm name while the details request is out. processOne sends the request only when
// the name is null, not when it holds this text.
const QString RequestingName = QStringLiteral("Запрос информации...");
// Shown when the server answers that it has no alarm record for the object.
const QString NoAlarmData = QStringLiteral("Нет данных о тревоге");

// Keys of the objects list rows.
const QString KeyAlarm = QStringLiteral("f_alarm");
const QString KeyOffline = QStringLiteral("f_offline");
const QString KeyLon = QStringLiteral("lon");
const QString KeyLat = QStringLiteral("lat");
const QString KeyEventTime = QStringLiteral("tm_event");
const QString KeySpeed = QStringLiteral("speed");
const QString KeyGuard = QStringLiteral("f_guard");
const QString KeyIgnition = QStringLiteral("f_ignition");
// The objects list publishes the engine-lock output under this key.
const QString KeyEngineLock = QStringLiteral("f_engine_lock");
const QString KeyFavorite = QStringLiteral("f_favorite");

// Keys of the alarm rows, read by the list view.
const QString KeyDevLon = QStringLiteral("devLon");
const QString KeyDevLat = QStringLiteral("devLat");
const QString KeyAlarmName = QStringLiteral("alarmName");
const QString KeyAlarmLon = QStringLiteral("alarmLon");
const QString KeyAlarmLat = QStringLiteral("alarmLat");
const QString KeyAlarmTime = QStringLiteral("alarmTime");
const QString KeyAlarmTimeServ = QStringLiteral("alarmTimeServ");
const QString KeyAlarmIdEvent = QStringLiteral("alarmIdEvent");
const QString KeyAlarmAddress = QStringLiteral("alarmAddress");
const QString KeyGuards = QStringLiteral("guards");
const QString KeyGuardId = QStringLiteral("idDev");

const int RowSelectDelayMs = 200;

// ItemRole holds the item's address as an integer; the pointer is good only while the objects
// model keeps that item.
QmlTreeModelItem* itemFromIndex(const QModelIndex& index)
{
    return reinterpret_cast<QmlTreeModelItem*>(
        static_cast<quintptr>(index.data(QmlTreeModel::ItemRole).toLongLong()));
}

// Flags arrive as booleans, numbers or their texts; all read the same way.
bool flag(const QmlTreeModelItem* item, const QString& key)
{
    return item->jsonValue(key).toBool();
}

// Booleans are kept as 0 and 1 in the alarm rows: the view tests them in
// JavaScript, where any non-empty text would count as true.
int flagValue(bool value)
{
    return value ? 1 : 0;
}

// Builds the entry the view lists for one guard unit: its id under KeyGuardId, its name, its
// position and its distance from the given alarm position, computed by geoDistance.
QJsonObject guardEntry(const QmlTreeModelItem* guard, double lon, double lat)
{
    const double guardLon = guard->jsonValue(KeyLon).toDouble();
    const double guardLat = guard->jsonValue(KeyLat).toDouble();
    QJsonObject entry;
    entry.insert(KeyGuardId, guard->tag().toInt());
    entry.insert(QStringLiteral("name"), guard->name());
    entry.insert(KeyLon, guardLon);
    entry.insert(KeyLat, guardLat);
    entry.insert(QStringLiteral("distance"), geoDistance(guardLon, guardLat, lon, lat));
    return entry;
}

// Linear search by unit id. It returns -1 when the unit is not listed, which callers use to keep
// each unit only once.
int guardIndex(const QJsonArray& guards, int idDev)
{
    for (int i = 0; i < guards.size(); ++i) {
        if (guards.at(i).toObject().value(KeyGuardId).toInt() == idDev)
            return i;
    }
    return -1;
}

} // namespace
AlarmList::AlarmList(QObject* parent)
    : QObject(parent)
{
    m_alarmList.setSourceModel(nullptr);
    connect(&m_alarmList, qOverload<int, QVariant>(&QmlTreeProxyModel::qmlLeftClicked), this,
        &AlarmList::onLeftClicked);
    connect(model(), &QmlTreeModel::currentItemChanged, this, &AlarmList::onRowChanged);
    connect(model(), &QmlTreeModel::currentItemChangedQML, this, &AlarmList::onRowChanged);

    // After a new alarm, selects the last row a second later; starting the timer again within that
    // second only moves the moment.
    m_selectLastTimer.setSingleShot(true);
    m_selectLastTimer.setInterval(1000);
    connect(&m_selectLastTimer, &QTimer::timeout, this, [this] {
        if (QmlTreeModelItem* last = model()->lastItem())
            model()->setCurrentItem(last, false);
    });
    // Restarting within 1.5 s postpones the refresh, so several favourite marks in a row cause a
    // single refresh of the objects list once setDevicesModel has wired it.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(1500);
    // Null settings give the default group names, so guard lists work before any settings are
    // read.
    readSettings(nullptr);
}

void AlarmList::readSettings(const QSettings* settings)
{
    const QStringList byDefault { QStringLiteral("ГБР") };
    // These names decide which top-level groups of the objects list count as guard groups; an
    // empty list turns guard tracking off.
    m_guardGroupNames = settings
        ? readSetting(*settings, SettingsKeys::GuardsGroupNames, byDefault).toStringList()
        : byDefault;
    qCDebug(lcAlarms) << "GuardsGroupNames" << m_guardGroupNames;
}

AlarmList::~AlarmList() = default;

QmlTreeModel* AlarmList::model() const
{
    return qobject_cast<QmlTreeModel*>(m_alarmList.sourceModel());
}

int AlarmList::count() const
{
    return model()->rowCount();
}

QmlTreeModel* AlarmList::devicesSource() const
{
    return m_devicesModel ? qobject_cast<QmlTreeModel*>(m_devicesModel->sourceModel()) : nullptr;
}

void AlarmList::setDevicesModel(QmlTreeProxyModel* model)
{
    // The old model is disconnected before m_devicesModel changes, because devicesSource reads
    // that member to find the old source.
    if (m_devicesModel) {
        disconnect(m_devicesModel, nullptr, this, nullptr);
        disconnect(&m_refreshTimer, nullptr, m_devicesModel, nullptr);
        if (QmlTreeModel* source = devicesSource())
            disconnect(source, nullptr, this, nullptr);
    }
    m_devicesModel = model;
    if (!model)
        return;
    // A reset of the objects list empties the alarm list together with its queue and marks.
    connect(model, &QAbstractItemModel::modelReset, this, &AlarmList::clear);
    connect(&m_refreshTimer, &QTimer::timeout, model, &QmlTreeProxyModel::refresh);
    if (QmlTreeModel* source = devicesSource())
        connect(
            source, &QAbstractItemModel::dataChanged, this, &AlarmList::onDevicesListDataChanged);
}

void AlarmList::onDevicesListDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex)
{
    if (!startIndex.isValid())
        return;
    // A change may name a run of rows (all under one parent); each row is
    // looked at as if it had been announced alone.
    const int last = endIndex.isValid() ? endIndex.row() : startIndex.row();
    for (int row = startIndex.row(); row <= last; ++row) {
        const QModelIndex index = startIndex.siblingAtRow(row);
        if (!index.isValid())
            break;
        if (QmlTreeModelItem* device = itemFromIndex(index))
            onDeviceChanged(device);
    }
}

void AlarmList::onDeviceChanged(QmlTreeModelItem* device)
{
    const int idDev = device->tag().toInt();
    if (idDev < 1)
        return;

    // A raised alarm flag queues the object; a lowered one removes its row if it has one.
    if (flag(device, KeyAlarm))
        processAlarm(idDev);
    else if (model()->rowCount() > 0)
        removeAlarm(idDev);

    // A unit of a guard group: keep its distance in every alarm row.
    if (m_guardGroupNames.isEmpty() || !device->parent
        || !m_guardGroupNames.contains(device->parent->name()))
        return;
    // An online unit is added to or updated in every alarm row; an offline one is removed from all
    // of them.
    if (!flag(device, KeyOffline)) {
        for (int row = 0; row < model()->rowCount(); ++row)
            updateGuards(model()->itemAt(row), device);
    } else {
        dropGuard(idDev);
    }
}

void AlarmList::processAlarm(int idDev)
{
    // Ids that arrive while an alarm is being looked into wait their turn,
    // each once, in the order they came.
    if (!m_waitingIds.contains(idDev))
        m_waitingIds.append(idDev);
    drainWaiting();
}

void AlarmList::drainWaiting()
{
    // m_draining stops re-entry. processOne emits signals whose handlers may call processAlarm
    // again, and such a nested call only queues its id for the loop already running. The loop
    // halts while m_busy is set and is resumed by setBusy(false).
    if (m_draining)
        return;
    m_draining = true;
    while (!m_busy && !m_waitingIds.isEmpty())
        processOne(m_waitingIds.takeFirst());
    m_draining = false;
}

void AlarmList::setBusy(bool busy)
{
    m_busy = busy;
    if (!busy)
        drainWaiting();
}

void AlarmList::processOne(int idDev)
{
    m_busy = true;
    // m_skipRepeatOf is consumed by whichever id comes next. It skips only when that next id is
    // the object just marked; otherwise it is dropped.
    const int skip = m_skipRepeatOf;
    m_skipRepeatOf = 0;
    if (skip == idDev) {
        m_busy = false;
        return;
    }
    QmlTreeModel* devices = devicesSource();
    QmlTreeModelItem* device = devices ? devices->itemByTag(idDev) : nullptr;
    // An id waits its turn while another alarm is looked into; its alarm may
    // have been cleared meanwhile (its row, if it had one, went then). Only
    // an alarm still up is raised.
    if (!device || !flag(device, KeyAlarm)) {
        m_busy = false;
        return;
    }

    emit alarmArrived(idDev);

    QmlTreeModel* alarms = model();
    QmlTreeModelItem* alarm = alarms->itemByTag(idDev);
    const bool isNew = !alarm;
    if (isNew) {
        alarm = new QmlTreeModelItem(idDev, device->name());
        alarms->appendItem(alarm);
        if (!flag(device, KeyFavorite)) {
            m_markedByAlarm.insert(idDev);
            // Marking the object notifies its row again; that repeat of this
            // object needs no second pass.
            m_skipRepeatOf = idDev;
            emit favoriteMarkRequested(idDev, true);
            m_refreshTimer.start();
            // The objects list announces the mark at once, and whoever hears
            // it may remove the row just made (and empty the list, which
            // ends this pass): both rows are looked up again.
            alarm = alarms->itemByTag(idDev);
            if (!alarm) {
                if (m_skipRepeatOf == idDev)
                    m_skipRepeatOf = 0;
                // Its removal has told of the change already.
                m_busy = false;
                return;
            }
        }
    }

    // The object is looked up again because the mark's signals may have changed the objects list;
    // devices is not null here, since device was found through it.
    updateAlarmItem(alarm, devices->itemByTag(idDev));

    // The details are requested once per row. RequestingName is set first, so the name is no
    // longer null when the object reports again.
    if (alarm->jsonValue(KeyAlarmName).isNull()) {
        alarm->setJsonValue(KeyAlarmName, RequestingName);
        alarm->notifyChanged();
        // Stays busy until the details are in.
        requestLastAlarmInfo(idDev);
    } else {
        m_busy = false;
    }

    // Only new rows get the initial guard list and the delayed selection; later unit changes reach
    // existing rows through updateGuards and dropGuard.
    if (isNew) {
        m_selectLastTimer.start();
        // The request may have been answered at once; look the row up again.
        if (QmlTreeModelItem* row = alarms->itemByTag(idDev))
            buildGuards(row);
    }
    emit alarmsChanged();
}

void AlarmList::updateAlarmItem(QmlTreeModelItem* alarmRow, const QmlTreeModelItem* deviceRow)
{
    // Copies the object's current state into the alarm row on every call. The address is looked up
    // again only when no position is stored yet or the position differs from the stored one.
    if (!alarmRow || !deviceRow)
        return;
    alarmRow->setJsonValue(
        QStringLiteral("devTime"), deviceRow->jsonValue(KeyEventTime).toLongLong());
    alarmRow->setJsonValue(
        QStringLiteral("devIsEngineLock"), flagValue(flag(deviceRow, KeyEngineLock)));
    alarmRow->setJsonValue(QStringLiteral("devSpeed"), deviceRow->jsonValue(KeySpeed).toInt());
    alarmRow->setJsonValue(QStringLiteral("devIsGuard"), flagValue(flag(deviceRow, KeyGuard)));
    alarmRow->setJsonValue(
        QStringLiteral("devIsIgnition"), flagValue(flag(deviceRow, KeyIgnition)));
    const double lon = deviceRow->jsonValue(KeyLon).toDouble();
    const double lat = deviceRow->jsonValue(KeyLat).toDouble();
    alarmRow->notifyChanged();

    const QVariant storedLon = alarmRow->jsonValue(KeyDevLon);
    const QVariant storedLat = alarmRow->jsonValue(KeyDevLat);
    // Compares exact coordinates. A position of lon 30.0, lat 50.0 reported again adds no geocoder
    // request, while any change starts a new lookup for devAddress.
    if (!storedLon.isNull() && !storedLat.isNull() && storedLon.toDouble() == lon
        && storedLat.toDouble() == lat)
        return;
    alarmRow->setJsonValue(KeyDevLon, lon);
    alarmRow->setJsonValue(KeyDevLat, lat);
    alarmRow->notifyChanged();
    resolveAddress(alarmRow->tag().toInt(), lon, lat, QStringLiteral("devAddress"));
}

void AlarmList::resolveAddress(int idDev, double lon, double lat, const QString& key)
{
    // Without a geocoder the address keys stay unset.
    if (!m_geocoder)
        return;
    m_geocoder->resolve(lon, lat, this, [this, idDev, key](const QString& address) {
        // The row may have gone while the address was looked up.
        if (QmlTreeModelItem* row = model()->itemByTag(idDev)) {
            row->setJsonValue(key, address);
            row->notifyChanged();
        }
    });
}

// For one alarm row, lists every unit under each top-level group whose name is in
// m_guardGroupNames and that has children. Units that are offline or filtered out, and the alarmed
// object itself, are left out. Distances are measured from the row's devLon and devLat, and the
// array replaces any earlier one.
void AlarmList::buildGuards(QmlTreeModelItem* alarmRow)
{
    if (m_guardGroupNames.isEmpty())
        return;
    QmlTreeModel* devices = devicesSource();
    if (!devices)
        return;
    const int idDev = alarmRow->tag().toInt();
    const double lon = alarmRow->jsonValue(KeyDevLon).toDouble();
    const double lat = alarmRow->jsonValue(KeyDevLat).toDouble();
    QJsonArray guards;
    for (int row = 0; row < devices->itemCount(); ++row) {
        QmlTreeModelItem* group = devices->itemAt(row);
        if (!group || group->children().isEmpty() || !m_guardGroupNames.contains(group->name()))
            continue;
        const QList<QmlTreeModelItem*> subtree = QmlTreeModel::collectSubtree(group);
        for (const QmlTreeModelItem* unit : subtree) {
            const int unitId = unit->tag().toInt();
            // A guard group nested in another is walked twice; list a unit once.
            if (unitId < 1 || unitId == idDev || unit->filteredOut || flag(unit, KeyOffline)
                || guardIndex(guards, unitId) >= 0)
                continue;
            guards.append(guardEntry(unit, lon, lat));
        }
    }
    alarmRow->setJsonArray(KeyGuards, guards);
    alarmRow->notifyChanged();
}

// Refreshes one unit's entry in one alarm row, replacing it by id or appending it; a unit is never
// listed in its own alarm row.
void AlarmList::updateGuards(QmlTreeModelItem* alarmRow, const QmlTreeModelItem* guardRow)
{
    if (!alarmRow || !guardRow || alarmRow->tag().toInt() == guardRow->tag().toInt())
        return;
    QJsonArray guards = alarmRow->jsonObject().value(KeyGuards).toArray();
    const QJsonObject entry = guardEntry(guardRow, alarmRow->jsonValue(KeyDevLon).toDouble(),
        alarmRow->jsonValue(KeyDevLat).toDouble());
    const int index = guardIndex(guards, guardRow->tag().toInt());
    if (index >= 0)
        guards.replace(index, entry);
    else
        guards.append(entry);
    alarmRow->setJsonArray(KeyGuards, guards);
    alarmRow->notifyChanged();
}

// Removes the unit from the guard list of every row except its own, and notifies only the rows
// that listed it.
void AlarmList::dropGuard(int guardId)
{
    QmlTreeModel* alarms = model();
    for (int row = 0; row < alarms->rowCount(); ++row) {
        QmlTreeModelItem* alarm = alarms->itemAt(row);
        if (alarm->tag().toInt() == guardId)
            continue;
        QJsonArray guards = alarm->jsonObject().value(KeyGuards).toArray();
        const int index = guardIndex(guards, guardId);
        if (index < 0)
            continue;
        guards.removeAt(index);
        alarm->setJsonArray(KeyGuards, guards);
        alarm->notifyChanged();
    }
}

void AlarmList::requestLastAlarmInfo(int idDev)
{
    // Without a client no answer will ever come, so the busy flag is released here and the queue
    // moves on.
    if (!m_client) {
        setBusy(false);
        return;
    }
    TableCall call(QStringLiteral("mod_security.get_device_alarm"));
    call.addDefined(DFIdUser).addInt(idDev);
    // Every path through this callback ends in setBusy(false), either directly or through
    // onLastAlarmInfo.
    m_client->sendRequest(PTGetTable, call.message(), this, [this](const PBPacket& answer) {
        // An error answer carries no data and reads as a table without rows.
        PBTable table;
        if (!table.ParseFromString(answer.data())) {
            setBusy(false);
            return;
        }
        onLastAlarmInfo(table);
    });
}

void AlarmList::onLastAlarmInfo(const PBTable& table)
{
    const TableAnswer answer(table);
    // The row is found by the object id in cell 0 of the answer. An answer with no rows, or an id
    // with no row, changes nothing but the busy flag.
    QmlTreeModelItem* alarm
        = answer.rowCount() > 0 ? model()->itemByTag(answer.intAt(0, 0)) : nullptr;
    if (alarm) {
        // A non-zero cell 1 means the server has an alarm record. Cells 2 to 7 then hold the
        // device time, server time, event id, longitude, latitude and alarm name.
        if (answer.intAt(0, 1) != 0) {
            const quint32 time = answer.unixTimeAt(0, 2);
            const quint32 timeServ = answer.unixTimeAt(0, 3);
            const double lon = answer.doubleAt(0, 5);
            const double lat = answer.doubleAt(0, 6);
            alarm->setJsonValue(KeyAlarmTime, qlonglong(time));
            alarm->setJsonValue(KeyAlarmTimeServ, qlonglong(timeServ));
            alarm->setJsonValue(KeyAlarmIdEvent, answer.intAt(0, 4));
            alarm->setJsonValue(KeyAlarmLon, lon);
            alarm->setJsonValue(KeyAlarmLat, lat);
            alarm->setJsonValue(KeyAlarmName, answer.stringAt(0, 7));
            // The unsigned difference is read as signed, so a server time earlier than the device
            // time gives a negative delay and no text. A device time of 1000 and a server time of
            // 1090 give a 90-second delay.
            const qint32 delay = qint32(timeServ - time);
            if (delay > 0)
                alarm->setJsonValue(QStringLiteral("alarmIntrevalDelay"),
                    formatDuration(delay, QStringLiteral("дн"), QStringLiteral("час"),
                        QStringLiteral("мин"), QStringLiteral("сек")));
            alarm->notifyChanged();
            // A zero coordinate is taken as no position, and then no address is looked up.
            if (lon != 0 && lat != 0)
                resolveAddress(alarm->tag().toInt(), lon, lat, KeyAlarmAddress);
        } else {
            alarm->setJsonValue(KeyAlarmName, NoAlarmData);
            alarm->notifyChanged();
        }
    }
    setBusy(false);
}

void AlarmList::removeAlarm(int idDev)
{
    QmlTreeModel* alarms = model();
    QmlTreeModelItem* alarm = alarms->itemByTag(idDev);
    if (!alarm)
        return;
    // The current row index is noted before removal so the selection stays in place. With three
    // rows and the third current, removing one leaves index 2 out of range, so the new last row,
    // index 1, is selected.
    const int notedRow = m_alarmList.rowIndex();
    alarms->removeItem(alarm);

    // Only a favourite mark this list set is undone; an object that was a favourite before its
    // alarm keeps its mark.
    if (m_markedByAlarm.remove(idDev)) {
        emit favoriteMarkRequested(idDev, false);
        m_refreshTimer.start();
    }
    // When the last row goes, clear empties the list and also resets the queue.
    if (alarms->rowCount() == 0) {
        clear();
        return;
    }
    emit alarmsChanged();
    const int row
        = notedRow >= 0 && notedRow < alarms->rowCount() ? notedRow : alarms->rowCount() - 1;
    alarms->setCurrentItem(alarms->itemAt(row), true);
}

// Resets the queue and m_busy along with the rows. A details answer that arrives afterwards finds
// no row and only releases the busy flag again.
void AlarmList::clear()
{
    qCDebug(lcAlarms) << Q_FUNC_INFO;
    emit aboutToClear();
    m_currentIdDev = -1;
    m_skipRepeatOf = 0;
    // After a rebuild of the objects list its rows carry the cached marks
    // again; none of them is ours to undo.
    m_markedByAlarm.clear();
    model()->clear();
    emit cleared();
    m_waitingIds.clear();
    m_busy = false;
}

void AlarmList::onRowChanged()
{
    const QmlTreeModelItem* current = model()->currentItem();
    const int idDev = current ? current->tag().toInt() : 0;
    if (idDev == 0)
        return;
    qCDebug(lcAlarms) << Q_FUNC_INFO << idDev;
    m_currentIdDev = idDev;
    emit showObjectInfo(idDev);
    QmlTreeModel* devices = devicesSource();
    // The objects list is asked to select the object only if it holds that object now.
    if (!devices || !devices->itemByTag(idDev))
        return;
    // The objects list may be rebuilt meanwhile: the object is looked up
    // again by id when the time comes.
    QTimer::singleShot(RowSelectDelayMs, Qt::PreciseTimer, this, [this, idDev] {
        if (QmlTreeModel* source = devicesSource())
            source->setCurrentItemByTag(idDev);
    });
}

// The clicked payload is a guard entry as JSON text, and its idDev selects that unit in the
// objects list. Text that is not a JSON object does nothing.
void AlarmList::onLeftClicked(int rowIndex, QVariant payload)
{
    Q_UNUSED(rowIndex)
    const QJsonObject object = QJsonDocument::fromJson(payload.toString().toUtf8()).object();
    QmlTreeModel* devices = devicesSource();
    if (object.isEmpty() || !devices)
        return;
    devices->setCurrentItemByTag(object.value(KeyGuardId).toInt());
}

void AlarmList::requestMotorBlock(int idDev, bool on)
{
    if (!m_client)
        return;
    qCDebug(lcAlarms) << (on ? "Motor lock" : "Motor unlock") << idDev;
    PBRunMotorBlock command;
    command.set_iddev(idDev);
    command.set_ison(on);
    qCDebug(lcAlarms) << QString::fromStdString(messageToJson(command));
    // Sent without a context or answer handler, so no reply is awaited.
    m_client->sendRequest(PTRunMotorBlock, command, nullptr, nullptr);
}

// Sends the cancel request. If the object still has a row, it then fills result with the alarm's
// position, server time, address and name and sends result as the JSON text of the alarm report.
// The row is not removed here; it goes when the objects list reports the alarm flag down.
void AlarmList::cancelAlarm(int idDev, QJsonObject& result)
{
    qCDebug(lcAlarms) << "Cancel alarm" << idDev << result;
    if (!m_client)
        return;
    TableCall call(QStringLiteral("client.pr_cancel_alarm"));
    call.addInt(idDev).addDefined(DFIdUser);
    qCDebug(lcAlarms) << QString::fromStdString(messageToJson(call.message()));
    m_client->sendRequest(PTGetTable, call.message(), nullptr, nullptr);

    const QmlTreeModelItem* alarm = model()->itemByTag(idDev);
    if (!alarm)
        return;
    result.insert(QStringLiteral("lon"), alarm->jsonValue(KeyAlarmLon).toDouble());
    result.insert(QStringLiteral("lat"), alarm->jsonValue(KeyAlarmLat).toDouble());
    result.insert(QStringLiteral("tmServ"), alarm->jsonValue(KeyAlarmTimeServ).toLongLong());
    result.insert(QStringLiteral("address"), alarm->jsonValue(KeyAlarmAddress).toString());
    result.insert(QStringLiteral("name"), alarm->jsonValue(KeyAlarmName).toString());

    // The report reuses the call object and carries the current time, the device alarm time and
    // the event id stored by onLastAlarmInfo, followed by result as text.
    call.reset(QStringLiteral("mod_security.set_report_alarm"));
    call.addDefined(DFIdUser)
        .addInt(idDev)
        .addUnixTime(quint32(QDateTime::currentSecsSinceEpoch()))
        .addUnixTime(quint32(alarm->jsonValue(KeyAlarmTime).toLongLong()))
        .addInt(alarm->jsonValue(KeyAlarmIdEvent).toInt())
        .addString(QString::fromUtf8(QJsonDocument(result).toJson()));
    qCDebug(lcAlarms) << QString::fromStdString(messageToJson(call.message()));
    m_client->sendRequest(PTGetTable, call.message(), nullptr, nullptr);
}
