/*
 * Holds the server's events answer for one object and period and turns it into a tree model behind
 * a proxy. getEvents drops the old answer and asks the net manager. Its eventsLoaded answer
 * arrives in onEventsLoaded, which stores it under the file-wide mutex, builds the tree, expands
 * and selects the root, and emits updated every time, even for a null answer. buildTree works in
 * two locked passes: first the days and track slices, then the event codes, dealt out in time
 * order under the slices or days.
 */
#include "eventslist.h"
#include "applogging.h"

#include "eventslistnetmanager.h"
#include "events.pb.h"
#include "general.h"

#include <QDebug>
#include <QList>
#include <QMutexLocker>

const QString EventsList::TypeHeader = QStringLiteral("header");
const QString EventsList::TypeDay = QStringLiteral("slice");
const QString EventsList::TypeSlice = QStringLiteral("subSlice");
const QString EventsList::TypeEvent = QStringLiteral("eventCode");

namespace {

// The single mutex behind lock, unlock and mutex; clear, onEventsLoaded and buildTree take it
// around every change to the answer and the model.
QMutex g_eventsMutex;

QDate localDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).date();
}

// The first moment of a local calendar day, in Unix seconds: the days, the
// boundaries that share out the track and the end of the period all come
// from here. Usually midnight; where daylight saving starts at midnight the
// clock jumps from 23:59:59 to 01:00 and the day starts then (midnight
// itself would be taken as 23:00 of the day before), and where midnight
// comes twice the day starts at the first.
qint64 dayStart(const QDate& date)
{
    const QDateTime start = date.startOfDay();
    if (start.isValid()) {
        const qint64 seconds = start.toSecsSinceEpoch();
        // Qt's start of day is accepted only if it lies on the date and the second before it lies
        // on an earlier date; otherwise the search below finds the first second.
        if (localDate(seconds) == date && localDate(seconds - 1) < date)
            return seconds;
    }
    // Local time is at most a day off UTC: the day starts within these
    // bounds, at the first second whose local date is not before it.
    qint64 before = QDateTime(date, QTime(12, 0), Qt::UTC).toSecsSinceEpoch() - 2 * 86400;
    qint64 from = before + 4 * 86400;
    while (from - before > 1) {
        const qint64 middle = before + (from - before) / 2;
        if (localDate(middle) < date)
            before = middle;
        else
            from = middle;
    }
    return from;
}

// JSON text for unsigned and float values, JSON numbers for int and double:
// the item stores non-integer, non-double variants as their text.
QVariant text(uint value)
{
    return QVariant(value);
}
QVariant text(float value)
{
    return QVariant(value);
}

} // namespace

EventsList::EventsList()
{
    m_proxyModel.setSourceModel(&m_model);
}

EventsList::~EventsList()
{
    qCDebug(lcEvents) << Q_FUNC_INFO;
    clear();
    delete m_netManager;
}

void EventsList::init()
{
    // Repeated init calls keep one net manager and one connection, but hand it the current client
    // each time.
    if (!m_netManager) {
        m_netManager = new EventsListNetManager;
        connect(
            m_netManager, &EventsListNetManager::eventsLoaded, this, &EventsList::onEventsLoaded);
    }
    m_netManager->setClient(m_client);
    // Days and trips without events still show.
    m_model.filterEmptyParents = false;
}

void EventsList::lock()
{
    g_eventsMutex.lock();
}

void EventsList::unlock()
{
    g_eventsMutex.unlock();
}

QMutex& EventsList::mutex()
{
    return g_eventsMutex;
}

void EventsList::getEvents(int idDev, const QDateTime& timeStart, const QDateTime& timeEnd)
{
    clear();
    // Before init there is no net manager, so the list acts as if a failed answer came: updated
    // fires and nothing is shown.
    if (m_netManager)
        m_netManager->getEvents(idDev, timeStart, timeEnd);
    else
        onEventsLoaded(nullptr);
}

void EventsList::clear()
{
    // With no answer held the model was already emptied, so cleared is not emitted a second time.
    if (!m_events)
        return;
    {
        QMutexLocker locker(&g_eventsMutex);
        m_model.clear();
        delete m_events;
        m_events = nullptr;
    }
    // Emitted after the lock is released, because the mutex is not recursive and a receiver that
    // locked it would otherwise deadlock.
    emit cleared();
}

void EventsList::resetView()
{
    if (QmlTreeModelItem* root = m_model.itemAt(0))
        m_model.setCurrentItem(root, true);
}

void EventsList::onEventsLoaded(PBEvents* events)
{
    clear();
    {
        QMutexLocker locker(&g_eventsMutex);
        // From here the list owns the answer and deletes it in clear.
        m_events = events;
    }
    // A null answer leaves the model empty, but updated still goes out so the caller's loading
    // state ends.
    if (!events) {
        emit updated();
        return;
    }
    buildTree();
    m_model.notifyRowsInserted(0, -1);
    if (m_model.rowCount() > 0) {
        m_model.expandRow(m_model.index(0));
        // Tag 0 is the root period item, since day and slice tags count up from 1 and events carry
        // no tag.
        m_model.setCurrentItemByTag(0);
    }
    emit updated();
}

void EventsList::buildTree()
{
    QList<QmlTreeModelItem*> days;
    {
        QMutexLocker locker(&g_eventsMutex);
        const PBEvents& ev = *m_events;
        const uint timeStart = ev.timestart();
        const uint timeEnd = ev.timeend();

        const QDate firstDay = localDate(timeStart);
        // endDay is exclusive. For a period from Monday 00:00 to Wednesday 00:00 the days are
        // Monday and Tuesday; an end at Wednesday 10:00 moves endDay to Thursday, so Wednesday is
        // included.
        QDate endDay = localDate(timeEnd);
        if (dayStart(endDay) < timeEnd)
            endDay = endDay.addDays(1);

        auto* root = new QmlTreeModelItem(0, QStringLiteral("Все данные"));
        root->setJsonValue(QStringLiteral("type"), TypeHeader);
        root->setJsonValue(QStringLiteral("timeStart"), text(timeStart));
        root->setJsonValue(QStringLiteral("timeEnd"), text(timeEnd));
        const auto& points = ev.gpstrack().points();
        root->setJsonValue(
            QStringLiteral("tripStart"), text(points.empty() ? 0.0f : points.Get(0).trip()));
        root->setJsonValue(QStringLiteral("tripEnd"),
            text(points.empty() ? 0.0f : points.Get(points.size() - 1).trip()));
        m_model.appendItem(root, nullptr, false);

        int counter = 1;
        // An empty or reversed period (an error answer is 0..0) has no day;
        // a long one is bounded by the events tab's 31-day guard.
        for (QDate day = firstDay; timeStart < timeEnd && day < endDay; day = day.addDays(1)) {
            const qint64 midnight = dayStart(day);
            auto* item = new QmlTreeModelItem(counter++, QStringLiteral("Дата"));
            item->setJsonValue(QStringLiteral("type"), TypeDay);
            // The first day starts at the period start when that falls after its midnight. Every
            // day ends at the next day's start, and the last day's end is cut back just below.
            item->setJsonValue(QStringLiteral("timeStart"),
                text(static_cast<uint>(qMax<qint64>(midnight, timeStart))));
            item->setJsonValue(
                QStringLiteral("timeEnd"), text(static_cast<uint>(dayStart(day.addDays(1)))));
            item->setJsonValue(QStringLiteral("tripStart"), 0);
            item->setJsonValue(QStringLiteral("tripEnd"), 0);
            m_model.appendItem(item, root, false);
            days << item;
        }
        // For a period ending Wednesday 10:00, Wednesday's end would be Thursday's start; it is
        // clipped to 10:00.
        if (!days.isEmpty() && days.last()->jsonValue(QStringLiteral("timeEnd")).toUInt() > timeEnd)
            days.last()->setJsonValue(QStringLiteral("timeEnd"), text(timeEnd));

        if (ev.has_gpstrack() && !days.isEmpty()) {
            // Each slice goes under the day in which it starts, even if it runs past midnight.
            // boundary is always the start of the day after the current one.
            qint64 boundary = dayStart(firstDay.addDays(1));
            int dayIndex = 0;
            QmlTreeModelItem* day = days.first();
            day->setJsonValue(QStringLiteral("tripStart"), 0);
            const auto& slices = ev.gpstrack().slices();
            bool skippedAny = false;
            for (const PBGPSSlice& slice : slices) {
                const PBGPSPoint& start = slice.startpoint();
                const PBGPSPoint& end = slice.endpoint();
                // Days that no slice starts in get the same counter reading as both tripStart and
                // tripEnd: the start trip of the next slice.
                while (start.time() >= boundary && dayIndex + 1 < days.size()) {
                    day->setJsonValue(QStringLiteral("tripEnd"), text(start.trip()));
                    day = days.at(++dayIndex);
                    day->setJsonValue(QStringLiteral("tripStart"), text(start.trip()));
                    boundary = dayStart(firstDay.addDays(dayIndex + 1));
                }
                if (start.time() >= boundary) {
                    // Past the last day: there is no day to hang it under.
                    skippedAny = true;
                    continue;
                }
                const bool parking = start.eventtype() == ETPark;
                auto* item = new QmlTreeModelItem(
                    counter++, parking ? QStringLiteral("Стоянка") : QStringLiteral("Движение"));
                item->setJsonValue(QStringLiteral("type"), TypeSlice);
                item->setJsonValue(QStringLiteral("timeStart"), text(start.time()));
                item->setJsonValue(QStringLiteral("timeEnd"), text(end.time()));
                item->setJsonValue(QStringLiteral("lon"), start.lon());
                item->setJsonValue(QStringLiteral("lat"), start.lat());
                // A slice whose end is before its start shows a zero duration.
                const qint64 seconds = qint64(end.time()) - qint64(start.time());
                item->setJsonValue(QStringLiteral("duration"),
                    formatDuration(static_cast<int>(qMax<qint64>(0, seconds)), QStringLiteral("дн"),
                        QStringLiteral("час"), QStringLiteral("мин"), QStringLiteral("сек")));
                item->setJsonValue(QStringLiteral("idEvent"), static_cast<int>(start.eventtype()));
                item->setJsonValue(QStringLiteral("trip"), text(end.trip() - start.trip()));
                m_model.appendItem(item, day, false);
            }
            if (skippedAny)
                qCWarning(lcEvents) << "[EVENTS] track slices after the period's last day left out";
            // The day holding the last slice ends at that slice's end reading. Later days keep the
            // zero trips set when they were made.
            day->setJsonValue(QStringLiteral("tripEnd"),
                text(slices.empty() ? 0.0f : slices.Get(slices.size() - 1).endpoint().trip()));
        }
    }

    // Second pass: one shared index walks the codes in stored order, so placing relies on codes
    // sorted by time. Each parent takes every remaining code up to its timeEnd, and codes after
    // the last parent's end are not placed.
    QMutexLocker locker(&g_eventsMutex);
    const PBEvents& ev = *m_events;
    const auto& codes = ev.eventcodes().codes();
    const auto& types = ev.eventtypes().types();
    int index = 0;
    const auto place = [&](QmlTreeModelItem* parent) {
        const uint limit = parent->jsonValue(QStringLiteral("timeEnd")).toUInt();
        while (index < codes.size() && codes.Get(index).time() <= limit) {
            const PBEventCode& code = codes.Get(index);
            QString name;
            bool alarm = false;
            // Every type is scanned, so with duplicate ids the last match wins. An unknown code
            // gets an empty name and no alarm.
            for (const PBEventType& type : types) {
                if (static_cast<uint>(type.id()) == code.code() && type.id() >= 0) {
                    name = QString::fromStdString(type.name());
                    alarm = type.isalarm();
                }
            }
            auto* item = new QmlTreeModelItem(QVariant(), name);
            item->setJsonValue(QStringLiteral("type"), TypeEvent);
            item->setJsonValue(QStringLiteral("time"), text(code.time()));
            item->setJsonValue(QStringLiteral("code"), text(code.code()));
            item->setJsonValue(QStringLiteral("isAlarm"), alarm ? 1 : 0);
            m_model.appendItem(item, parent, false);
            ++index;
        }
    };
    for (QmlTreeModelItem* day : days) {
        const QList<QmlTreeModelItem*> slices = day->children();
        // An event goes under the first remaining slice, or slice-less day, whose timeEnd is not
        // before it. So an event between two slices, or after a day's last slice, lands under the
        // next slice, even one on the following day.
        if (slices.isEmpty()) {
            place(day);
            continue;
        }
        for (QmlTreeModelItem* slice : slices)
            place(slice);
    }
}
