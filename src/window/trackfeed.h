#ifndef TRASVIO_TRACKFEED_H
#define TRASVIO_TRACKFEED_H

#include "map/tracklayer.h"

#include <QObject>

class EventsList;
class PBEvents;

// Feeds the map's track layer from the events list: the period's GPS points
// once per answer, and what the user chose in the list (the part of the
// track, its parkings, the event to centre on).
class TrackFeed : public QObject
{
    Q_OBJECT
public:
    TrackFeed(EventsList* list, TrackLayer* layer, QObject* parent = nullptr);

    // The answer's GPS track; null when it has none.
    static TrackPoints points(const PBEvents* events);
    // What the list's current item asks the layer to show.
    TrackSelection selection() const;

public slots:
    void sendSelection();

private:
    void onCleared();

    EventsList* m_list;
    TrackLayer* m_layer;
    // The answer whose points the layer holds.
    const PBEvents* m_fedFrom = nullptr;
    bool m_fed = false;
};

#endif
