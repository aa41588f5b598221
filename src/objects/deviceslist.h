#ifndef TRASVIO_DEVICESLIST_H
#define TRASVIO_DEVICESLIST_H

#include "devicesfilter.h"
#include "deviceslistjobs.h"
#include "duequeue.h"

#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>

#include <functional>

class CommitFence;
class DevicesListNetManager;
class UserAccount;
class WebSocketClient;

// The user's objects as a tree of groups and objects, built from the local
// cache and kept in step with the server through the network manager and its
// cache writers. Every item carries its data as JSON keys that the lists, the
// map, the dashboard and the alarms read:
//
//   root (tag -1234567890): "totalDevices", "onlineDevices", "id_dev_group"
//   group (tag -id, 0 for "Без группы"): the same three keys
//   object (tag id): "dev_type_name", "f_offline" (0 or 1), the device columns
//     "id_dev_group", "gr_name", "id_icon", "f_block", "id_dev_type", "sim1",
//     "sim2", "f_repair", "f_downtime", "f_favorite"; from its live state
//     "tm_event", "lon", "lat", "speed", "a_inputs", "a_inputs_raw",
//     "d_inputs", "d_outputs", "sat", "power", "battery", "gsm", "curs",
//     "status", "f_ignition", "f_guard", "f_alarm", "f_engine_lock" (0 or 1),
//     "tm_move", "is_moving", "odometer", "motometer", "id_update"; and
//     "sensors" (array of {"value", "type", "name", "color", "idEvent",
//     "message"}).
//
// GUI thread only.
class DevicesList : public QObject
{
    Q_OBJECT
public:
    static constexpr int RootTag = -1234567890;
    // An object is offline when silent this long, and counts as online in
    // the counters while its last event is younger than a day.
    static constexpr qint64 OfflineAfterSecs = 900;
    static constexpr qint64 OnlineWindowSecs = 86400;

    DevicesList();
    ~DevicesList() override;

    void setDatabase(QSqlDatabase* db) { m_database = db; }
    void setClient(WebSocketClient* client) { m_client = client; }
    void setAccount(UserAccount* account) { m_account = account; }
    void init();

    QmlTreeModel* treeModel() { return &m_treeModel; }
    QmlTreeProxyModel* proxyModel() { return &m_proxyModel; }
    QmlTreeModelItem currentItemCopy() const { return m_treeModel.currentItemCopy(); }
    DevicesListNetManager* netManager() const { return m_netManager; }
    bool isRunning() const { return m_running; }
    qint64 lastStateMark() const { return m_lastStateMark; }
    qint64 lastSensorsMark() const { return m_lastSensorsMark; }
    DevicesFilter filter() const { return m_filter; }
    QString searchText() const { return m_searchText; }
    // Why the quick-search pattern matches nothing; empty while it is valid.
    QString searchError() const { return m_searchError; }

    // For tests: the clock (seconds since 1970) and the offline check's period.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setOfflineCheckInterval(int ms) { m_offlineTimer.setInterval(ms); }

    // The cache writers' finished jobs do not read at once: what they make
    // due (states, sensors, a rebuild) is read together this long after the
    // first of them, or longer after a costly read (see runDueReads), so a
    // storm of writer commits becomes one read.
    static constexpr int DueReadDelayMs = 40;

    // The statements a rebuild runs, in order: the group names, the objects
    // with their live states, the sensors (for the benchmark).
    static QStringList rebuildStatements(bool showGroups, const QString& where = QString());
    static constexpr int MaxDueReadDelayMs = 1000;

public slots:
    void start();
    void stop();
    void reload(bool saveState = true);
    void onChangedDevices(QMap<int, int> changedIdDevs);
    void updateDevStates();
    void updateDevStatesSensors();
    void checkOfflineDevices();

    void setSearchText(const QString& text);
    void setFilter(DevicesFilter deviceFilter);
    void setState(const QJsonObject& state);
    QJsonObject state();
    void changeFavorite();
    // Marks or unmarks an object as a favourite in the list only (the cache
    // keeps the operator's own mark): an alarm shows its object this way.
    void setFavoriteMark(int idDev, bool marked);

signals:
    void reloaded(bool showGroups);
    void showObjectInfo(int idDev);
    void favoriteChanged(int idDev, int f_favorite);
    void searchErrorChanged(const QString& error);

private:
    enum DueRead { DueStates = 1, DueSensors = 2, DueRebuild = 4 };
    void markDue(int reads);
    void runDueReads();
    qint64 now() const { return m_clock(); }
    // Empties the tree and restarts the marks; the items are the caller's.
    QList<QmlTreeModelItem*> clearList();
    static void deleteItems(const QList<QmlTreeModelItem*>& items);
    void addCount(QmlTreeModelItem* item, const QString& key, int count);
    // Recounts every group's online objects, announcing only changed
    // counts, and starts anew from the tree the queues of objects due for
    // the offline mark or for leaving the counts.
    void recountOnline();
    // Marks offline the objects silent for too long, and takes those whose
    // last event left the day's window off the counts: the full walk, and
    // the one that looks only at the objects due.
    void checkAllDevices(qint64 current);
    void checkDueDevices(qint64 current);
    // When an object not marked offline is to be looked at again.
    static qint64 offlineDue(qint64 tmEvent, qint64 current);
    bool isOnline(const QmlTreeModelItem* item, qint64 current) const;
    // Adds each item's change to its "onlineDevices" and announces it.
    void addOnline(const QHash<QmlTreeModelItem*, int>& changes);
    void readStates();
    void readSensors(bool notify);
    // Appends the groups and objects under the root, with their states and
    // sensors; returns the ids of the groups without a cached name.
    QList<int> buildTree(QmlTreeModelItem* root, bool showGroups, const QString& where);
    // Asks the server for the groups without a name that it was not asked
    // for yet, or whose objects or row changed since.
    void askForUnnamedGroups(const QList<int>& unnamed);
    // What the cache holds of a group: its objects and its own row.
    struct GroupStamp
    {
        qint64 objects = 0;
        qint64 lastObjectUpdate = 0;
        qint64 groupUpdate = -1;
        bool operator==(const GroupStamp& other) const
        {
            return objects == other.objects && lastObjectUpdate == other.lastObjectUpdate
                && groupUpdate == other.groupUpdate;
        }
    };
    QHash<int, GroupStamp> groupStamps(const QList<int>& groups) const;
    // Where the writers tell how far a read of the live states may move
    // the mark; null without writers.
    const CommitFence* stateFence() const;
    void rebuildFilters();
    int countShownDevices() const;
    void collapseAll();
    void expandAll();
    void collectTreeState(QJsonObject& state) const;
    void applyTreeState(const QJsonObject& state);
    void onRowPayload(const QVariant& payload);
    void setRootTitle();

    bool m_running = false;
    QmlTreeModel m_treeModel;
    QmlTreeProxyModel m_proxyModel;
    WebSocketClient* m_client = nullptr;
    DevicesListNetManager* m_netManager = nullptr;
    QSqlDatabase* m_database = nullptr;
    UserAccount* m_account = nullptr;
    QTimer m_offlineTimer;
    QTimer m_dueTimer;
    int m_due = 0;
    // What the last due read cost, to space the next one.
    qint64 m_lastDueReadMs = 0;
    qint64 m_lastStateMark = -1;
    qint64 m_lastSensorsMark = -1;
    DevicesFilter m_filter = FilterNone;
    QString m_searchText;
    QString m_searchError;
    QJsonObject m_listState;
    QMap<int, QString> m_typeNames;
    // The groups without a name the server was asked for since the start,
    // with what the cache held of each when it was.
    QHash<int, GroupStamp> m_askedGroups;
    std::function<qint64()> m_clock;
    // Objects not marked offline, by when they may be; objects counted
    // online (the counts hold exactly these), by when their last event
    // leaves the day's window. Kept from the rebuild on as states are read;
    // the latest time seen tells a clock put back, which is met with a full
    // walk.
    DueQueue m_offlineDue;
    DueQueue m_countedOnline;
    bool m_queuesKept = false;
    qint64 m_latestNow = 0;
};

#endif
