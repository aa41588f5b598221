/*
 * Draws a chosen part of a period's track on the map page. showSelection resets the page and the
 * layer's state, then builds parking markers on the GUI thread. It also starts buildDocument on
 * the global pool to turn the shared points into a GeoJSON line. onJobFinished takes the result
 * back on the GUI thread, adds start and finish flags when the object moved, and sends everything
 * in one drawTrack call. m_resultTaken, m_stale and m_selectionPending keep a running job
 * consistent with selections and clearings that arrive meanwhile. centerOnTime uses the index
 * range the last job found.
 */
#include "tracklayer.h"

#include "general.h"
#include "jsescape.h"
#include "webmap.h"
#include "webscriptsmanager.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QtConcurrent>

namespace {

// Shows seconds since the epoch as local hours and minutes; the date is dropped.
QString hhmm(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("hh:mm"));
}

// GeoJSON order: longitude first, then latitude.
QJsonArray pair(const TrackPoint& p)
{
    return QJsonArray { p.lon, p.lat };
}

// Turns a marker into the start or finish flag, or makes a fresh one.
void makeFlag(QJsonObject& marker, bool start, qint64 shownTime)
{
    // The marker keeps its position and times. Only its type, icon and texts are overwritten, and
    // shownTime is the time printed on it.
    const QString textA = hhmm(shownTime);
    const QString textB
        = start ? QStringLiteral("Начало маршрута") : QStringLiteral("Конец маршрута");
    marker.insert(QStringLiteral("type"), QStringLiteral("event"));
    marker.insert(QStringLiteral("icon"),
        start ? QStringLiteral("start_flag.png") : QStringLiteral("finish_flag.png"));
    marker.insert(QStringLiteral("textA"), textA);
    marker.insert(QStringLiteral("textB"), textB);
    // textC is the one-line HTML form of A and B, e.g. "<b>08:15</b> Начало маршрута".
    marker.insert(QStringLiteral("textC"), QStringLiteral("<b>%1</b> %2").arg(textA, textB));
}

QJsonObject parkingMarker(const TrackParking& parking)
{
    // Example: a parking from 10:00 to 10:45 gives textA "10:00 - 10:45" and passes 2700 seconds
    // to formatDuration.
    const QString textA = hhmm(parking.timeStart) + QStringLiteral(" - ") + hhmm(parking.timeEnd);
    const QString textB = formatDuration(static_cast<int>(parking.timeEnd - parking.timeStart),
        QStringLiteral("дн"), QStringLiteral("час"), QStringLiteral("мин"), QStringLiteral("сек"));
    QJsonObject m;
    m.insert(QStringLiteral("type"), QStringLiteral("event"));
    m.insert(QStringLiteral("lon"), parking.lon);
    m.insert(QStringLiteral("lat"), parking.lat);
    m.insert(QStringLiteral("icon"), QStringLiteral("parking.png"));
    m.insert(QStringLiteral("timeStart"), parking.timeStart);
    m.insert(QStringLiteral("timeEnd"), parking.timeEnd);
    m.insert(QStringLiteral("textA"), textA);
    m.insert(QStringLiteral("textB"), textB);
    m.insert(QStringLiteral("textC"), QStringLiteral("<b>%1</b> Стоянка %2").arg(textA, textB));
    return m;
}

} // namespace

TrackLayer::TrackLayer(WebScriptsManager* runner, WebMap* objects)
    : m_runner(runner)
    , m_objects(objects)
{
    // Registered so a TrackSelection can travel through queued signal connections and QVariant.
    qRegisterMetaType<TrackSelection>();
    // The watcher lives on this object's thread, so finished and the result are taken up on the
    // GUI thread, not the pool thread.
    connect(&m_watcher, &QFutureWatcher<QJsonObject*>::finished, this, &TrackLayer::onJobFinished);
}

TrackLayer::~TrackLayer()
{
    // Waits for a running job so its heap document can be freed here. A document already taken by
    // onJobFinished was deleted there, hence the m_resultTaken check.
    m_watcher.waitForFinished();
    if (!m_resultTaken && m_watcher.future().resultCount() > 0)
        delete m_watcher.result();
}

void TrackLayer::setTrack(TrackPoints points, uint periodStart, uint periodEnd)
{
    // Only stores the points; nothing is drawn until the next showSelection. A running job holds
    // its own reference to the old points.
    m_points = std::move(points);
    m_periodStart = periodStart;
    m_periodEnd = periodEnd;
}

void TrackLayer::clear()
{
    // A job still running describes what is being cleared away.
    if (jobRunning())
        m_stale = true;
    // m_cleared keeps clearTrack from being sent to a page already cleared: two clearings in a row
    // send one call.
    if (!m_cleared) {
        m_cleared = true;
        m_runner->runScript(QStringLiteral("clearTrack();"));
    }
}

void TrackLayer::showSelection(const TrackSelection& selection)
{
    // A job's end is taken up on this thread; until then a selection is
    // only noted, and asked for again when the job ends.
    if (jobRunning()) {
        // Marking the job stale makes onJobFinished discard its document instead of drawing the
        // older selection.
        m_stale = true;
        m_selectionPending = true;
        return;
    }
    if (m_objects)
        m_objects->clearDeviceMarkers();
    if (!m_cleared) {
        m_cleared = true;
        m_runner->runScript(QStringLiteral("clearTrack();"));
    }
    // Reset before anything else, so a selection that draws nothing keeps no state from the last
    // drawing.
    m_indexStart = 0;
    m_indexEnd = 0;
    m_centreTime = 0;
    m_moved = false;
    m_markers = QJsonArray();
    // An empty selection ends here, with the track and the objects' markers cleared.
    if (!selection.chosen)
        return;
    if (selection.hasPosition && m_objects)
        m_objects->centerMap(
            static_cast<float>(selection.lon), static_cast<float>(selection.lat), true);
    // Without a track only the centring happens, and m_cleared stays true.
    if (!hasTrack())
        return;

    // From here on the next clearing sends clearTrack again, even if this selection draws nothing.
    m_cleared = false;
    // onJobFinished centres on this time once the line is drawn.
    m_centreTime = selection.centreTime;
    if (!selection.draw)
        return;
    // Markers are built here on the GUI thread and completed with the job's result; the pool job
    // makes only the line.
    buildMarkers(selection.parkings, selection.timeStart, selection.timeEnd);
    m_stale = false;
    // Set false before the job starts, so jobRunning is true from now until onJobFinished takes
    // the result.
    m_resultTaken = false;
    // The whole period is drawn red and a part of it blue (see buildDocument's style).
    const bool whole = selection.timeStart == m_periodStart && selection.timeEnd == m_periodEnd;
    // The job gets its own copy of the shared pointer, so a later setTrack cannot free the points
    // under it.
    m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &TrackLayer::buildDocument,
        m_points, selection.timeStart, selection.timeEnd, whole));
}

void TrackLayer::buildMarkers(const QVector<TrackParking>& parkings, uint timeStart, uint timeEnd)
{
    m_markers = QJsonArray();
    for (const TrackParking& parking : parkings)
        m_markers.append(parkingMarker(parking));
    // With fewer than two parkings none becomes a flag; onJobFinished may still add flags at the
    // line's ends.
    if (m_markers.size() < 2)
        return;
    QJsonObject first = m_markers.first().toObject();
    // A first parking that began at or before the part's start means the part starts parked. It
    // becomes the start flag, showing when the parking ended, that is, when the drive began.
    if (first.value(QStringLiteral("timeStart")).toDouble() <= timeStart) {
        makeFlag(
            first, true, static_cast<qint64>(first.value(QStringLiteral("timeEnd")).toDouble()));
        m_markers.replace(0, first);
    }
    QJsonObject last = m_markers.last().toObject();
    const double lastEnd = last.value(QStringLiteral("timeEnd")).toDouble();
    // A last parking lasting to the part's end, or still going now, becomes the finish flag and
    // shows when it began. Example: timeEnd 1000 and a last parking 900..1000 give a finish flag
    // at time 900.
    if (lastEnd >= timeEnd || lastEnd >= QDateTime::currentSecsSinceEpoch()) {
        makeFlag(
            last, false, static_cast<qint64>(last.value(QStringLiteral("timeStart")).toDouble()));
        m_markers.replace(m_markers.size() - 1, last);
    }
}

QJsonObject* TrackLayer::buildDocument(
    TrackPoints points, uint timeStart, uint timeEnd, bool wholePeriod)
{
    // A null pointer counts as an empty track: an empty line with both indices 0.
    const QVector<TrackPoint> none;
    const QVector<TrackPoint>& track = points ? *points : none;
    const int count = track.size();
    QJsonArray line;
    int indexStart = 0;
    int indexEnd = 0;
    // Both bounds non-zero select a range; a 0 in either one draws every point.
    if (timeStart != 0 && timeEnd != 0) {
        bool first = true;
        // The scan relies on time order: it stops at the first point after timeEnd, and the point
        // before it ends the range. Example: times 10, 20, 30, 40 and range 15..35 give indices
        // 1..2 and a two-point line.
        indexEnd = count - 1;
        for (int i = 0; i < count; ++i) {
            const TrackPoint& p = track.at(i);
            if (p.time < timeStart)
                continue;
            if (p.time > timeEnd) {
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
            line.append(pair(track.at(i)));
        indexEnd = count - 1;
    }
    // An empty track, or a first point already past timeEnd, would give -1; it is held at 0.
    indexEnd = qMax(indexEnd, 0);

    // Red for the whole period, blue for a part; opacity 0.8, weight 3.
    QJsonObject style { { QStringLiteral("color"),
                            wholePeriod ? QStringLiteral("#FF0000") : QStringLiteral("#0000FF") },
        { QStringLiteral("opacity"), 0.8 }, { QStringLiteral("weight"), 3 } };
    QJsonObject feature { { QStringLiteral("type"), QStringLiteral("Feature") },
        { QStringLiteral("geometry"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("LineString") },
                { QStringLiteral("coordinates"), line } } },
        { QStringLiteral("properties"), QJsonObject { { QStringLiteral("style"), style } } } };
    // On the heap because the future carries a pointer; onJobFinished or the destructor deletes
    // it.
    auto* doc = new QJsonObject;
    doc->insert(QStringLiteral("track"), feature);
    doc->insert(QStringLiteral("timeStart"), static_cast<qint64>(timeStart));
    doc->insert(QStringLiteral("timeEnd"), static_cast<qint64>(timeEnd));
    // The line's first and last [lon, lat] points, or empty arrays for an empty line;
    // onJobFinished places its flags there.
    doc->insert(QStringLiteral("posStart"), line.isEmpty() ? QJsonArray() : line.first().toArray());
    doc->insert(QStringLiteral("posEnd"), line.isEmpty() ? QJsonArray() : line.last().toArray());
    doc->insert(QStringLiteral("indexStart"), indexStart);
    doc->insert(QStringLiteral("indexEnd"), indexEnd);
    return doc;
}

void TrackLayer::onJobFinished()
{
    // Keeps the same result from being taken up twice.
    if (m_resultTaken)
        return;
    m_resultTaken = true;
    // A future that holds no result gives null, which is handled like a stale document.
    QJsonObject* doc = m_watcher.future().resultCount() > 0 ? m_watcher.result() : nullptr;
    // A stale or missing document is dropped together with the markers built for it. A selection
    // that arrived meanwhile is then requested again.
    if (m_stale || !doc) {
        delete doc;
        m_stale = false;
        m_markers = QJsonArray();
        if (m_selectionPending) {
            m_selectionPending = false;
            emit selectionWanted();
        }
        return;
    }
    const QJsonArray posStart = doc->value(QStringLiteral("posStart")).toArray();
    const QJsonArray posEnd = doc->value(QStringLiteral("posEnd")).toArray();
    // Read through QVariant as 64-bit integers, since uint times can exceed the int range.
    const qint64 timeStart = doc->value(QStringLiteral("timeStart")).toVariant().toLongLong();
    const qint64 timeEnd = doc->value(QStringLiteral("timeEnd")).toVariant().toLongLong();
    m_indexStart = doc->value(QStringLiteral("indexStart")).toInt();
    m_indexEnd = doc->value(QStringLiteral("indexEnd")).toInt();

    // The object moved when the trip counter differs between the part's first and last points; a
    // standing object keeps the same trip.
    m_moved = false;
    if (hasTrack()) {
        const QVector<TrackPoint>& track = *m_points;
        if (m_indexStart >= 0 && m_indexEnd >= 0 && m_indexStart < track.size()
            && m_indexEnd < track.size())
            m_moved = track.at(m_indexEnd).trip != track.at(m_indexStart).trip;
    }
    // Only a moving part gets flags at the line's ends, and only where no marker already stands at
    // exactly that position.
    if (m_moved) {
        const auto at = [](const QJsonValue& marker, const QJsonArray& pos) {
            const QJsonObject m = marker.toObject();
            return !m.isEmpty() && m.value(QStringLiteral("lon")).toDouble() == pos.at(0).toDouble()
                && m.value(QStringLiteral("lat")).toDouble() == pos.at(1).toDouble();
        };
        const auto flag = [&](bool start) {
            const QJsonArray& pos = start ? posStart : posEnd;
            // A flag made from scratch carries the part's times. The start flag shows timeStart
            // and the finish flag shows timeEnd.
            QJsonObject m { { QStringLiteral("lon"), pos.at(0).toDouble() },
                { QStringLiteral("lat"), pos.at(1).toDouble() },
                { QStringLiteral("timeStart"), timeStart },
                { QStringLiteral("timeEnd"), timeEnd } };
            makeFlag(m, start, start ? timeStart : timeEnd);
            return m;
        };
        // An empty array passes a null value, which at() treats as no marker, so first() is never
        // called on it.
        if (!at(m_markers.isEmpty() ? QJsonValue() : m_markers.first(), posStart))
            m_markers.prepend(flag(true));
        // After the prepend above, the array is never empty here.
        if (!at(m_markers.last(), posEnd))
            m_markers.append(flag(false));
    }
    // The markers travel inside the same document, so the page gets the line and its flags in one
    // drawTrack call.
    doc->insert(QStringLiteral("events"), m_markers);
    m_runner->runScript(jsScript(QStringLiteral("drawTrack('%1');"),
        { QString::fromUtf8(QJsonDocument(*doc).toJson(QJsonDocument::Compact)) }));
    delete doc;
    // Markers belong to one drawing and are dropped so the next selection starts without them.
    m_markers = QJsonArray();
    // Centring waits for the drawing so it uses this job's index range.
    if (m_centreTime != 0) {
        centerOnTime(m_centreTime, true);
        m_centreTime = 0;
    }
    if (m_selectionPending) {
        m_selectionPending = false;
        emit selectionWanted();
    }
}

void TrackLayer::centerOnTime(uint time, bool showMarker)
{
    // With no drawing yet both indices are 0, so every time falls on the track's first point.
    if (!hasTrack())
        return;
    const QVector<TrackPoint>& track = *m_points;
    // The indices come from the last job; any that lie beyond the current track stop here.
    if (m_indexStart < 0 || m_indexEnd >= track.size() || m_indexStart >= track.size())
        return;
    const TrackPoint& s = track.at(m_indexStart);
    const TrackPoint& e = track.at(m_indexEnd);
    const TrackPoint* chosen = nullptr;
    // Times before the part fall on its first point and times after it on its last. Inside, the
    // loop over the inner points picks the first one at or after time. Example: part times 10, 20,
    // 30, 40 and time 15 choose the point at 20.
    if (time <= s.time) {
        chosen = &s;
    } else if (time >= e.time) {
        chosen = &e;
    } else {
        for (int i = m_indexStart + 1; i < m_indexEnd; ++i) {
            if (track.at(i).time >= time) {
                chosen = &track.at(i);
                break;
            }
        }
    }
    if (!chosen)
        return;
    const QJsonObject point { { QStringLiteral("lat"), chosen->lat },
        { QStringLiteral("lon"), chosen->lon } };
    // showMarker goes to the page as 1 or 0.
    m_runner->runScript(jsScript(QStringLiteral("centerMapView('%1',%2);"),
        { QString::fromUtf8(QJsonDocument(point).toJson(QJsonDocument::Compact)),
            showMarker ? 1 : 0 }));
}

void TrackLayer::centerOnChartTime(qint64 time)
{
    // Chart points get a marker only when the part last drawn moved (m_moved from onJobFinished).
    centerOnTime(static_cast<uint>(time), m_moved);
}
