#ifndef TRASVIO_WEBMAP_H
#define TRASVIO_WEBMAP_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>

class HintLayout;
class QmlTreeModel;
class QmlTreeModelItem;
class WebScriptsManager;

// The program side of the map page's objects layer and notice pop-ups. It
// draws nothing itself: it composes JSON documents from the objects tree and
// hands them to the page as script calls through the runner. The track has
// a layer of its own (TrackLayer).
//
// Objects: the favourites and the selected object (or every object of the
// selected group) are shown as markers with two label lines; a change of one
// object moves its marker, a change of the favourites rebuilds the layer.
class WebMap : public QObject
{
    Q_OBJECT
public:
    explicit WebMap(WebScriptsManager* runner);
    ~WebMap() override;

    // The objects tree shown (the objects list's model).
    void setObjectsModel(QmlTreeModel* model);
    void setHintLayout(HintLayout* hintLayout) { m_hintLayout = hintLayout; }

    void setAnimation(bool on);

    // What the last rebuild sent, for tests and the benchmark.
    QJsonArray markers() const { return m_markers; }
    // Shown objects whose change has not been sent to the page yet.
    int waitingUpdates() const { return m_waiting.size(); }

    // One object's marker, as the page expects it.
    static QJsonObject deviceMarker(const QmlTreeModelItem& item);
    // Takes the objects off the page until the next rebuild (a track shown).
    void clearDeviceMarkers();

public slots:
    void enableGroupsCluster(bool enable);
    void saveMapPosition();
    void reloadDeviceLabels();
    void reloadDeviceLabelsEx();
    void devicesListlDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex);
    void centerMap(float lon, float lat, bool showMarker = true);
    void openNoticePopup(QJsonObject notice);

private:
    void sendWaitingUpdates();
    // One object's row changed: its marker waits for the next update call,
    // or the markers are rebuilt when its favourite mark came or went.
    void objectChanged(const QmlTreeModelItem& item);
    // Forgets what was shown and stops a rebuild under way.
    void forgetMarkers();
    // The markers of a rebuild are composed a slice at a time, then sent.
    // The favourites are added first, so an object both a favourite and
    // selected is added as a favourite.
    void addMarker(const QmlTreeModelItem& item, bool favourite);
    void buildSomeMarkers();
    void sendMarkers();
    void addSubtreeMarkers(const QmlTreeModelItem& item);
    bool isModelItem(const QmlTreeModelItem& item) const;

    WebScriptsManager* m_runner;
    QmlTreeModel* m_objects = nullptr;
    HintLayout* m_hintLayout = nullptr;
    QJsonArray m_markers;
    // Where each shown object's marker sits in m_markers: a fleet of
    // thousands must not be scanned once per object added or changed.
    QHash<int, int> m_markerIndex;
    // A rebuild under way: the objects to show in order, those whose marker
    // is not composed yet (with their favourite mark as last seen: it was
    // part of why they are shown), how many are, and the text of those that
    // are (escaped for the call); the centre of a selected object.
    QList<int> m_toBuild;
    QHash<int, bool> m_unbuilt;
    int m_built = 0;
    QString m_builtText;
    QString m_centre;
    QTimer m_buildTimer;
    // Live changes of shown objects not sent yet, oldest first, each object
    // once however often it changes meanwhile: its marker is built when it
    // is sent, from the newest state. One update call at a time is in the
    // runner; what changes while it waits goes in the next one, so a large
    // fleet's pushes never pile up behind the runner's limits.
    std::deque<int> m_waitingOrder;
    QSet<int> m_waiting;
    bool m_updateInFlight = false;
    QTimer m_updateTimer;
    bool m_groupsCluster = true;
    QTimer m_labelTimer;
};

#endif
