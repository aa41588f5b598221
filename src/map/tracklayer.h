#ifndef TRASVIO_TRACKLAYER_H
#define TRASVIO_TRACKLAYER_H

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QVector>

class WebMap;
class WebScriptsManager;

// One GPS point of a period's track.
struct TrackPoint
{
    uint time = 0;
    double lon = 0;
    double lat = 0;
    // The distance driven so far: it stays the same while the object stands.
    float trip = 0;
};
using TrackPoints = QSharedPointer<const QVector<TrackPoint>>;

// A parking inside the part shown, drawn as its marker.
struct TrackParking
{
    double lon = 0;
    double lat = 0;
    qint64 timeStart = 0;
    qint64 timeEnd = 0;
};

// What the user chose of the period.
struct TrackSelection
{
    // Something is chosen at all; without it the layer only clears.
    bool chosen = false;
    // A single event with a position: the map centres on it with a marker.
    bool hasPosition = false;
    double lon = 0;
    double lat = 0;
    // Draw the part [timeStart, timeEnd] of the track (both 0: all of it).
    bool draw = false;
    uint timeStart = 0;
    uint timeEnd = 0;
    // An event inside the part: centred on the track at its time once drawn.
    uint centreTime = 0;
    // In time order.
    QVector<TrackParking> parkings;
};

// The map page's track layer: the line of the chosen part of a period's
// track with start, finish and parking markers. It is fed what it draws
// (the period's points and the selection) and reads no list itself.
//
// The line of a long period is built on the global pool from the shared
// points and sent in one call. A selection that arrives while a job runs is
// not drawn from the job: the layer asks for it again (selectionWanted) when
// the job ends.
class TrackLayer : public QObject
{
    Q_OBJECT
public:
    // `objects` is the objects layer, cleared while a track is shown.
    TrackLayer(WebScriptsManager* runner, WebMap* objects);
    ~TrackLayer() override;

    // The period's track: null when the period has none. `periodStart` and
    // `periodEnd` bound the period: its whole track is drawn in red.
    void setTrack(TrackPoints points, uint periodStart, uint periodEnd);
    bool hasTrack() const { return !m_points.isNull(); }

    // A job was started and its end has not been taken up yet. The job
    // itself may already be over: its end reaches the GUI thread as an
    // event, and until then the document is neither sent nor known to be
    // out of date.
    bool jobRunning() const { return !m_resultTaken; }

    // The job: the line of the range over the points. Runs on a pool thread.
    static QJsonObject* buildDocument(
        TrackPoints points, uint timeStart, uint timeEnd, bool wholePeriod);

signals:
    // A selection came while a job ran: send the current one again.
    void selectionWanted();

public slots:
    void showSelection(const TrackSelection& selection);
    void clear();
    // Centres the map on the drawn part's point at `time`.
    void centerOnTime(uint time, bool showMarker = true);
    // A chart's chosen point: with a marker when the part shown moved.
    void centerOnChartTime(qint64 time);

private:
    void onJobFinished();
    void buildMarkers(const QVector<TrackParking>& parkings, uint timeStart, uint timeEnd);

    WebScriptsManager* m_runner;
    WebMap* m_objects;
    TrackPoints m_points;
    uint m_periodStart = 0;
    uint m_periodEnd = 0;
    bool m_cleared = true;
    int m_indexStart = 0;
    int m_indexEnd = 0;
    bool m_moved = false;
    uint m_centreTime = 0;
    QJsonArray m_markers;
    QFutureWatcher<QJsonObject*> m_watcher;
    // A selection or a clearing arrived while the job ran: its document is
    // out of date, and a pending selection is asked for when it ends.
    bool m_stale = false;
    bool m_selectionPending = false;
    // The job's document has been handed over (and released).
    bool m_resultTaken = true;
};

Q_DECLARE_METATYPE(TrackSelection)

#endif
