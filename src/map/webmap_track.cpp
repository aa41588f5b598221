// The track of the selected period part and the notice pop-ups.
#include "webmap.h"

#include "charts/chartseries.h"
#include "events.pb.h"
#include "events/eventslist.h"
#include "general.h"
#include "jsescape.h"
#include "jsgeocoder.h"
#include "qmltreemodel.h"
#include "webscriptsmanager.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent>

namespace {

// The idEvent value that collectParkings turns into a parking marker; rows with any other id only
// pass the walk on to their children.
constexpr int ParkingEvent = 903;

// Epoch seconds shown as local "hh:mm" with the date dropped, so times on different days can read
// the same.
QString hhmm(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("hh:mm"));
}

// Longitude comes first, as in GeoJSON coordinates; the LineString, posStart and posEnd all use
// this order, and onWatcherFinished reads pos.at(0) as lon.
QJsonArray pair(const PBGPSPoint& p)
{
    return QJsonArray{p.lon(), p.lat()};
}

// Turns a marker into the start or finish flag, or makes a fresh one.
void makeFlag(QJsonObject& marker, bool start, qint64 shownTime)
{
    // Only type, icon and the three text keys are overwritten, so a parking marker turned into a
    // flag keeps its lon, lat and times.
    const QString textA = hhmm(shownTime);
    const QString textB = start ? QStringLiteral("Начало маршрута") : QStringLiteral("Конец маршрута");
    marker.insert(QStringLiteral("type"), QStringLiteral("event"));
    marker.insert(QStringLiteral("icon"),
                  start ? QStringLiteral("start_flag.png") : QStringLiteral("finish_flag.png"));
    marker.insert(QStringLiteral("textA"), textA);
    marker.insert(QStringLiteral("textB"), textB);
    // textC joins the bold time and the caption, for example "<b>08:40</b>" followed by the start
    // caption.
    marker.insert(QStringLiteral("textC"), QStringLiteral("<b>%1</b> %2").arg(textA, textB));
}

// Walks the tree depth-first with each parent before its children, so markers are appended in tree
// order; buildTrackMarkers then treats the first and last as the ends of the period.
void collectParkings(const QmlTreeModelItem* item, QJsonArray& out)
{
    if (item->jsonValue(QStringLiteral("idEvent")).toInt() == ParkingEvent) {
        const qint64 start = item->jsonValue(QStringLiteral("timeStart")).toLongLong();
        const qint64 end = item->jsonValue(QStringLiteral("timeEnd")).toLongLong();
        // For a parking from 10:05 to 11:20, textA reads "10:05 - 11:20", and textB is
        // formatDuration of the 4500 seconds between them, with the day, hour, minute and second
        // unit words.
        const QString textA = hhmm(start) + QStringLiteral(" - ") + hhmm(end);
        const QString textB = formatDuration(static_cast<int>(end - start), QStringLiteral("дн"),
                                             QStringLiteral("час"), QStringLiteral("мин"),
                                             QStringLiteral("сек"));
        QJsonObject m;
        m.insert(QStringLiteral("type"), QStringLiteral("event"));
        m.insert(QStringLiteral("lon"), item->jsonValue(QStringLiteral("lon")).toDouble());
        m.insert(QStringLiteral("lat"), item->jsonValue(QStringLiteral("lat")).toDouble());
        m.insert(QStringLiteral("icon"), QStringLiteral("parking.png"));
        // The raw bounds stay on the marker so buildTrackMarkers can compare them with the period
        // and makeFlag can take one as the shown time.
        m.insert(QStringLiteral("timeStart"), start);
        m.insert(QStringLiteral("timeEnd"), end);
        m.insert(QStringLiteral("textA"), textA);
        m.insert(QStringLiteral("textB"), textB);
        m.insert(QStringLiteral("textC"), QStringLiteral("<b>%1</b> Стоянка %2").arg(textA, textB));
        out.append(m);
    }
    for (const QmlTreeModelItem* child : item->children())
        collectParkings(child, out);
}

} // namespace

// A null list returns before anything is connected, including the watcher. The list's refresh and
// both current-item signals all lead to eventsListCurrentItemChanged.
void WebMap::setEventsList(EventsList* eventsList)
{
    m_eventsList = eventsList;
    if (!m_eventsList)
        return;
    connect(m_eventsList, &EventsList::updated, this, &WebMap::eventsListCurrentItemChanged);
    connect(m_eventsList, &EventsList::cleared, this, &WebMap::clearTrack);
    connect(m_eventsList->model(), &QmlTreeModel::currentItemChanged, this,
            &WebMap::eventsListCurrentItemChanged);
    connect(m_eventsList->model(), &QmlTreeModel::currentItemChangedQML, this,
            &WebMap::eventsListCurrentItemChanged);
    connect(&m_trackWatcher, &QFutureWatcher<QJsonObject*>::finished, this,
            &WebMap::onWatcherFinished);
}

bool WebMap::hasGpsTrack() const
{
    // True only when there is a list, it holds events, and those events carry a GPS track.
    return m_eventsList && m_eventsList->events() && m_eventsList->events()->has_gpstrack();
}

void WebMap::clearTrack()
{
    // A job still running describes what is being cleared away.
    if (trackJobRunning())
        m_trackStale = true;
    // m_trackCleared keeps clearTrack(); from being sent again until a new track is started, which
    // sets it back to false.
    if (!m_trackCleared) {
        m_trackCleared = true;
        m_runner->runScript(QStringLiteral("clearTrack();"));
    }
}

void WebMap::eventsListCurrentItemChanged()
{
    // Selections and the list's signals may arrive while the track job holds
    // the list's lock (the list itself signals while it refills). Waiting here
    // could then never end, so the selection is taken up when the job ends.
    if (trackJobRunning()) {
        m_trackStale = true;
        m_selectionPending = true;
        return;
    }
    // The objects' markers are dropped and all per-track state is reset before anything new is
    // chosen.
    m_markers = QJsonArray();
    m_runner->runScript(QStringLiteral("clearDevMarkers();"));
    if (!m_trackCleared) {
        m_trackCleared = true;
        m_runner->runScript(QStringLiteral("clearTrack();"));
    }
    // Until the new job's indices arrive, 0..0 lets centerMap(uint) pick only the track's first
    // point, or nothing.
    m_trackIndexStart = 0;
    m_trackIndexEnd = 0;
    m_centreTime = 0;
    m_trackMoved = false;
    m_trackMarkers = QJsonArray();
    if (!m_eventsList)
        return;
    QmlTreeModel* model = m_eventsList->model();
    const QmlTreeModelItem* item = model->currentItem();
    if (!item)
        return;
    // A leaf row with a nonzero longitude is centred on through the float overload, with its
    // marker shown, even when there is no track.
    if (item->children().isEmpty() && item->jsonValue(QStringLiteral("lon")).toFloat() != 0)
        centerMap(item->jsonValue(QStringLiteral("lon")).toFloat(),
                  item->jsonValue(QStringLiteral("lat")).toFloat(), true);
    if (!hasGpsTrack())
        return;

    // From here a track is about to be drawn, so the next clear has to reach the page.
    m_trackCleared = false;
    const QString type = item->jsonValue(QStringLiteral("type")).toString();
    uint timeStart = 0;
    uint timeEnd = 0;
    const QmlTreeModelItem* markerItem = item;
    // A header row takes the whole period of the events. An event row takes its parent's period
    // and keeps its own time, to centre on once the track is drawn. Any other row uses its own
    // bounds. A zero bound abandons the track.
    if (type == EventsList::TypeHeader) {
        timeStart = m_eventsList->events()->timestart();
        timeEnd = m_eventsList->events()->timeend();
    } else if (type == EventsList::TypeEvent) {
        m_centreTime = item->jsonValue(QStringLiteral("time")).toUInt();
        markerItem = item->parent;
        if (!markerItem)
            return;
        timeStart = markerItem->jsonValue(QStringLiteral("timeStart")).toUInt();
        timeEnd = markerItem->jsonValue(QStringLiteral("timeEnd")).toUInt();
        if (timeStart == 0 || timeEnd == 0)
            return;
    } else {
        timeStart = item->jsonValue(QStringLiteral("timeStart")).toUInt();
        timeEnd = item->jsonValue(QStringLiteral("timeEnd")).toUInt();
        if (timeStart == 0 || timeEnd == 0)
            return;
    }
    // Parking markers are built on this thread from the tree. The points are scanned in the pool.
    // Resetting the stale and taken marks lets onWatcherFinished accept this job's result.
    buildTrackMarkers(*markerItem, timeStart, timeEnd);
    m_trackStale = false;
    m_resultTaken = false;
    m_trackWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                               &WebMap::buildTrackDocument, m_eventsList,
                                               timeStart, timeEnd));
}

void WebMap::buildTrackMarkers(const QmlTreeModelItem& item, uint timeStart, uint timeEnd)
{
    m_trackMarkers = QJsonArray();
    collectParkings(&item, m_trackMarkers);
    if (m_trackMarkers.size() < 2)
        return;
    QJsonObject first = m_trackMarkers.first().toObject();
    if (first.value(QStringLiteral("timeStart")).toDouble() <= timeStart) {
        makeFlag(first, true, static_cast<qint64>(first.value(QStringLiteral("timeEnd")).toDouble()));
        m_trackMarkers.replace(0, first);
    }
    QJsonObject last = m_trackMarkers.last().toObject();
    const double lastEnd = last.value(QStringLiteral("timeEnd")).toDouble();
    if (lastEnd >= timeEnd || lastEnd >= QDateTime::currentSecsSinceEpoch()) {
        makeFlag(last, false, static_cast<qint64>(last.value(QStringLiteral("timeStart")).toDouble()));
        m_trackMarkers.replace(m_trackMarkers.size() - 1, last);
    }
}

// Runs on a pool thread and holds the list's mutex for the whole scan. The returned object is
// allocated here and deleted by onWatcherFinished.
QJsonObject* WebMap::buildTrackDocument(EventsList* eventsList, uint timeStart, uint timeEnd)
{
    QMutexLocker locker(&EventsList::mutex());
    const PBEvents* events = eventsList->events();
    const PBGPSTrack& track = events ? events->gpstrack() : PBGPSTrack::default_instance();
    const int count = track.points_size();
    QJsonArray line;
    int indexStart = 0;
    int indexEnd = 0;
    // Points before timeStart are skipped, and the first point after timeEnd ends the scan. For
    // times 100, 200, 300, 400 and bounds 150..350, indexStart is 1, indexEnd is 2, and the line
    // has two pairs. If no point lies past timeEnd, indexEnd stays at the last point.
    if (timeStart != 0 && timeEnd != 0) {
        bool first = true;
        indexEnd = count - 1;
        for (int i = 0; i < count; ++i) {
            const PBGPSPoint& p = track.points(i);
            if (p.time() < timeStart)
                continue;
            if (p.time() > timeEnd) {
                indexEnd = i - 1;
                break;
            }
            if (first) {
                indexStart = i;
                first = false;
            }
            line.append(pair(p));
        }
    } else {
        for (int i = 0; i < count; ++i)
            line.append(pair(track.points(i)));
        indexEnd = count - 1;
    }
    // With no points, count - 1 is -1, so the index is clamped to 0.
    indexEnd = qMax(indexEnd, 0);

    // The full period of the events is drawn in red; any part of it is drawn in blue.
    const bool whole = events && timeStart == events->timestart() && timeEnd == events->timeend();
    QJsonObject style{{QStringLiteral("color"), whole ? QStringLiteral("#FF0000") : QStringLiteral("#0000FF")},
                      {QStringLiteral("opacity"), 0.8},
                      {QStringLiteral("weight"), 3}};
    QJsonObject feature{
        {QStringLiteral("type"), QStringLiteral("Feature")},
        {QStringLiteral("geometry"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("LineString")},
                     {QStringLiteral("coordinates"), line}}},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("style"), style}}}};
    auto* doc = new QJsonObject;
    doc->insert(QStringLiteral("track"), feature);
    doc->insert(QStringLiteral("timeStart"), static_cast<qint64>(timeStart));
    doc->insert(QStringLiteral("timeEnd"), static_cast<qint64>(timeEnd));
    // An empty line gives empty arrays for the end positions.
    doc->insert(QStringLiteral("posStart"), line.isEmpty() ? QJsonArray() : line.first().toArray());
    doc->insert(QStringLiteral("posEnd"), line.isEmpty() ? QJsonArray() : line.last().toArray());
    doc->insert(QStringLiteral("indexStart"), indexStart);
    doc->insert(QStringLiteral("indexEnd"), indexEnd);
    return doc;
}

// m_resultTaken makes a second finished signal for the same job do nothing.
void WebMap::onWatcherFinished()
{
    if (m_resultTaken)
        return;
    m_resultTaken = true;
    // A future with no result yields a null document, which is handled like a stale one.
    QJsonObject* doc = m_trackWatcher.future().resultCount() > 0 ? m_trackWatcher.result() : nullptr;
    // A dropped result also discards the markers built for it. A selection that arrived during the
    // job is taken up now.
    if (m_trackStale || !doc) {
        delete doc;
        m_trackStale = false;
        m_trackMarkers = QJsonArray();
        if (m_selectionPending) {
            m_selectionPending = false;
            eventsListCurrentItemChanged();
        }
        return;
    }
    const QJsonArray posStart = doc->value(QStringLiteral("posStart")).toArray();
    const QJsonArray posEnd = doc->value(QStringLiteral("posEnd")).toArray();
    const qint64 timeStart = doc->value(QStringLiteral("timeStart")).toVariant().toLongLong();
    const qint64 timeEnd = doc->value(QStringLiteral("timeEnd")).toVariant().toLongLong();
    m_trackIndexStart = doc->value(QStringLiteral("indexStart")).toInt();
    m_trackIndexEnd = doc->value(QStringLiteral("indexEnd")).toInt();

    // The track counts as moved when its first and last chosen points belong to different trips.
    // Only then is the chart-driven centre marker shown and are end flags added.
    m_trackMoved = false;
    if (hasGpsTrack()) {
        const PBGPSTrack& track = m_eventsList->events()->gpstrack();
        if (m_trackIndexStart >= 0 && m_trackIndexEnd >= 0 && m_trackIndexStart < track.points_size()
            && m_trackIndexEnd < track.points_size())
            m_trackMoved = track.points(m_trackIndexEnd).trip() != track.points(m_trackIndexStart).trip();
    }
    if (m_trackMoved) {
        // A marker lying exactly on an end position already marks it, so no extra flag is added
        // there. An empty marker never matches.
        const auto at = [](const QJsonValue& marker, const QJsonArray& pos) {
            const QJsonObject m = marker.toObject();
            return !m.isEmpty() && m.value(QStringLiteral("lon")).toDouble() == pos.at(0).toDouble()
                   && m.value(QStringLiteral("lat")).toDouble() == pos.at(1).toDouble();
        };
        const auto flag = [&](bool start) {
            const QJsonArray& pos = start ? posStart : posEnd;
            QJsonObject m{{QStringLiteral("lon"), pos.at(0).toDouble()},
                          {QStringLiteral("lat"), pos.at(1).toDouble()},
                          {QStringLiteral("timeStart"), timeStart},
                          {QStringLiteral("timeEnd"), timeEnd}};
            makeFlag(m, start, start ? timeStart : timeEnd);
            return m;
        };
        // When there were no markers, the prepended start flag becomes the last marker too, and it
        // is then compared with posEnd.
        if (!at(m_trackMarkers.isEmpty() ? QJsonValue() : m_trackMarkers.first(), posStart))
            m_trackMarkers.prepend(flag(true));
        if (!at(m_trackMarkers.last(), posEnd))
            m_trackMarkers.append(flag(false));
    }
    // The markers travel inside the same document, which is sent escaped as one quoted JSON text.
    doc->insert(QStringLiteral("events"), m_trackMarkers);
    m_runner->runScript(
        QStringLiteral("drawTrack('%1');")
            .arg(jsEscape(QString::fromUtf8(QJsonDocument(*doc).toJson(QJsonDocument::Compact)))));
    delete doc;
    m_trackMarkers = QJsonArray();
    // Centring waits until now so that it uses this track's indices.
    if (m_centreTime != 0) {
        centerMap(m_centreTime, true);
        m_centreTime = 0;
    }
    if (m_selectionPending) {
        m_selectionPending = false;
        eventsListCurrentItemChanged();
    }
}

// Times at or before the first chosen point pick that point, and times at or after the last pick
// the last point. Otherwise the inner points are scanned for the first whose time is at or after
// time. For indices 1..4 with times 200, 300, 400 and 500, time 350 picks point 3.
void WebMap::centerMap(uint time, bool showMarker)
{
    if (!hasGpsTrack())
        return;
    const PBGPSTrack& track = m_eventsList->events()->gpstrack();
    // Indices left from an earlier track can lie past a refilled one; then nothing is centred.
    if (m_trackIndexStart < 0 || m_trackIndexEnd >= track.points_size()
        || m_trackIndexStart >= track.points_size())
        return;
    const PBGPSPoint& s = track.points(m_trackIndexStart);
    const PBGPSPoint& e = track.points(m_trackIndexEnd);
    const PBGPSPoint* chosen = nullptr;
    if (time <= s.time()) {
        chosen = &s;
    } else if (time >= e.time()) {
        chosen = &e;
    } else {
        for (int i = m_trackIndexStart + 1; i < m_trackIndexEnd; ++i) {
            if (track.points(i).time() >= time) {
                chosen = &track.points(i);
                break;
            }
        }
    }
    if (!chosen)
        return;
    const QJsonObject point{{QStringLiteral("lat"), chosen->lat()}, {QStringLiteral("lon"), chosen->lon()}};
    m_runner->runScript(
        QStringLiteral("centerMapView('%1',%2);")
            .arg(jsEscape(QString::fromUtf8(QJsonDocument(point).toJson(QJsonDocument::Compact))))
            .arg(showMarker ? 1 : 0));
}

// A chart point centres the map on the track, showing a marker only when the track moved between
// trips.
void WebMap::centerMap(ChartPoint& point)
{
    centerMap(static_cast<uint>(point.time), m_trackMoved);
}

void WebMap::openNoticePopup(QJsonObject notice)
{
    // Handed over as a quoted JSON text: a notice's own text may hold
    // characters that end a script line.
    m_runner->runScript(
        QStringLiteral("openNoticePopup('%1');")
            .arg(jsEscape(QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact)))));
    // The sender's position arrives as strings inside a JSON text. Text that does not parse gives
    // 0, and a zero longitude or latitude skips the address lookup.
    const QJsonObject sender =
        QJsonDocument::fromJson(notice.value(QStringLiteral("senderData")).toString().toUtf8()).object();
    const double lon = sender.value(QStringLiteral("lon")).toString().toDouble();
    const double lat = sender.value(QStringLiteral("lat")).toString().toDouble();
    if (lon == 0 || lat == 0)
        return;
    // The answer comes back later; the guarded pointer makes the callback do nothing if the runner
    // is gone by then.
    QPointer<WebScriptsManager> runner = m_runner;
    m_runner->queueScript(JSGeocoder::resolveScript(lon, lat), true, true,
                          [runner](const QVariant& answer) {
                              if (!runner)
                                  return;
                              runner->runScript(QStringLiteral("appendAddressToNoticePopup('%1');")
                                                    .arg(jsEscape(cleanPageAddress(answer.toString()))));
                          });
}
