#ifndef TRASVIO_WEBMAP_H
#define TRASVIO_WEBMAP_H

#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QModelIndex>
#include <QObject>
#include <QTimer>

class DevicesList;
class EventsList;
class HintLayout;
class QmlTreeModel;
class QmlTreeModelItem;
class WebScriptsManager;
struct ChartPoint;

// The program side of the map page's objects and track layers. It draws
// nothing itself: it composes JSON documents from the objects list and the
// events list and hands them to the page as script calls through the runner.
//
// Objects: the favourites and the selected object (or every object of the
// selected group) are shown as markers with two label lines; a change of one
// object moves its marker, a change of the favourites rebuilds the layer.
//
// Track: the line of the period part selected in the events list is built on
// the global pool while the events list's lock is held, and sent in one call
// with start, finish and parking markers.
class WebMap : public QObject
{
    Q_OBJECT
public:
    explicit WebMap(WebScriptsManager* runner);
    ~WebMap() override;

    void setDevicesList(DevicesList* devicesList);
    // The objects tree shown; setDevicesList passes the list's own model.
    void setObjectsModel(QmlTreeModel* model);
    void setEventsList(EventsList* eventsList);
    void setHintLayout(HintLayout* hintLayout) { m_hintLayout = hintLayout; }

    void setAnimation(bool on);

    // What the last rebuild sent, for tests and the benchmark.
    QJsonArray markers() const { return m_markers; }
    // A track job was started and its end has not been taken up yet. The
    // job itself may already be over: its end reaches the GUI thread as an
    // event, and until then the document is neither sent nor known to be
    // out of date.
    bool trackJobRunning() const { return !m_resultTaken; }

    // One object's marker, as the page expects it.
    static QJsonObject deviceMarker(const QmlTreeModelItem& item);
    // The track job: the line of the range over the events' GPS points.
    // Runs on a pool thread; takes the events list's lock itself.
    static QJsonObject* buildTrackDocument(EventsList* eventsList, uint timeStart, uint timeEnd);

public slots:
    void enableGroupsCluster(bool enable);
    void saveMapPosition();
    void reloadDeviceLabels();
    void reloadDeviceLabelsEx();
    void devicesListlDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex);
    void centerMap(float lon, float lat, bool showMarker = true);

    void eventsListCurrentItemChanged();
    void clearTrack();
    void onWatcherFinished();
    void centerMap(uint time, bool showMarker = true);
    void centerMap(ChartPoint& point);
    void openNoticePopup(QJsonObject notice);

private:
    void addMarker(const QmlTreeModelItem& item);
    void addSubtreeMarkers(const QmlTreeModelItem& item);
    bool isModelItem(const QmlTreeModelItem& item) const;
    bool hasGpsTrack() const;
    void buildTrackMarkers(const QmlTreeModelItem& item, uint timeStart, uint timeEnd);

    WebScriptsManager* m_runner;
    DevicesList* m_devicesList = nullptr;
    QmlTreeModel* m_objects = nullptr;
    EventsList* m_eventsList = nullptr;
    HintLayout* m_hintLayout = nullptr;
    QJsonArray m_markers;
    // Where each shown object's marker sits in m_markers: a fleet of
    // thousands must not be scanned once per object added or changed.
    QHash<int, int> m_markerIndex;
    bool m_groupsCluster = true;
    bool m_trackCleared = true;
    int m_trackIndexStart = 0;
    int m_trackIndexEnd = 0;
    bool m_trackMoved = false;
    uint m_centreTime = 0;
    QJsonArray m_trackMarkers;
    QTimer m_labelTimer;
    QFutureWatcher<QJsonObject*> m_trackWatcher;
    // A selection or a clearing arrived while the job ran: its document is
    // out of date, and a pending selection is taken up when it ends.
    bool m_trackStale = false;
    bool m_selectionPending = false;
    // The job's document has been handed over (and released).
    bool m_resultTaken = true;
};

#endif
