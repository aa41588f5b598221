/*
 * Feeds a track layer from an events list: the loaded answer's GPS track becomes track points, and
 * the list's current item becomes a selection to draw. Signals from the list, its model and the
 * layer all lead to sendSelection. That method resends the track only when the answer object
 * changed since the last feed, but sends the selection every time. A cleared list resets that
 * state and empties the layer.
 */
#include "window/trackfeed.h"

#include "events.pb.h"
#include "events/eventslist.h"
#include "qmltreemodel.h"

namespace {

constexpr int ParkingEvent = 903;

// Walks the item and its descendants depth-first, parent before children. Each item whose idEvent
// equals ParkingEvent is appended with its position and time range.
void collectParkings(const QmlTreeModelItem* item, QVector<TrackParking>& out)
{
    if (item->jsonValue(QStringLiteral("idEvent")).toInt() == ParkingEvent) {
        TrackParking parking;
        parking.lon = item->jsonValue(QStringLiteral("lon")).toDouble();
        parking.lat = item->jsonValue(QStringLiteral("lat")).toDouble();
        parking.timeStart = item->jsonValue(QStringLiteral("timeStart")).toLongLong();
        parking.timeEnd = item->jsonValue(QStringLiteral("timeEnd")).toLongLong();
        out.append(parking);
    }
    for (const QmlTreeModelItem* child : item->children())
        collectParkings(child, out);
}

} // namespace

TrackFeed::TrackFeed(EventsList* list, TrackLayer* layer, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_layer(layer)
{
    connect(m_list, &EventsList::updated, this, &TrackFeed::sendSelection);
    connect(m_list, &EventsList::cleared, this, &TrackFeed::onCleared);
    connect(m_list->model(), &QmlTreeModel::currentItemChanged, this, &TrackFeed::sendSelection);
    connect(m_list->model(), &QmlTreeModel::currentItemChangedQML, this, &TrackFeed::sendSelection);
    connect(m_layer, &TrackLayer::selectionWanted, this, &TrackFeed::sendSelection);
}

TrackPoints TrackFeed::points(const PBEvents* events)
{
    // A null answer or one without a GPS track yields an empty value; otherwise every point is
    // copied in order into a new shared vector.
    if (!events || !events->has_gpstrack())
        return {};
    const PBGPSTrack& track = events->gpstrack();
    auto points = QSharedPointer<QVector<TrackPoint>>::create();
    points->reserve(track.points_size());
    for (const PBGPSPoint& p : track.points()) {
        TrackPoint point;
        point.time = p.time();
        point.lon = p.lon();
        point.lat = p.lat();
        point.trip = p.trip();
        points->append(point);
    }
    return points;
}

void TrackFeed::onCleared()
{
    m_fed = false;
    m_fedFrom = nullptr;
    m_layer->setTrack({}, 0, 0);
    m_layer->clear();
}

void TrackFeed::sendSelection()
{
    const PBEvents* events = m_list->events();
    // m_fed records that a feed happened, so even a null answer is sent once. After that, the
    // track goes out again only when the answer pointer changes, while the selection goes out on
    // every call.
    if (!m_fed || m_fedFrom != events) {
        m_fed = true;
        m_fedFrom = events;
        m_layer->setTrack(
            points(events), events ? events->timestart() : 0, events ? events->timeend() : 0);
    }
    m_layer->showSelection(selection());
}

TrackSelection TrackFeed::selection() const
{
    TrackSelection selection;
    const QmlTreeModelItem* item = m_list->model()->currentItem();
    if (!item)
        return selection;
    selection.chosen = true;
    // Only a leaf with a non-zero longitude gets a position.
    if (item->children().isEmpty() && item->jsonValue(QStringLiteral("lon")).toFloat() != 0) {
        selection.hasPosition = true;
        selection.lon = item->jsonValue(QStringLiteral("lon")).toDouble();
        selection.lat = item->jsonValue(QStringLiteral("lat")).toDouble();
    }
    const PBEvents* events = m_list->events();
    if (!events || !events->has_gpstrack())
        return selection;

    const QString type = item->jsonValue(QStringLiteral("type")).toString();
    const QmlTreeModelItem* partItem = item;
    // A header takes the whole answer's time range. An event takes its parent's range plus its own
    // time as the centre. Other items use their own range.
    if (type == EventsList::TypeHeader) {
        selection.timeStart = events->timestart();
        selection.timeEnd = events->timeend();
    } else {
        if (type == EventsList::TypeEvent) {
            selection.centreTime = item->jsonValue(QStringLiteral("time")).toUInt();
            partItem = item->parent;
            if (!partItem)
                return selection;
        }
        selection.timeStart = partItem->jsonValue(QStringLiteral("timeStart")).toUInt();
        selection.timeEnd = partItem->jsonValue(QStringLiteral("timeEnd")).toUInt();
        // A zero start or end leaves draw false.
        if (selection.timeStart == 0 || selection.timeEnd == 0)
            return selection;
    }
    selection.draw = true;
    // Parkings come from the subtree whose range was taken, which for an event is its parent's.
    collectParkings(partItem, selection.parkings);
    return selection;
}
