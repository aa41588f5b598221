#ifndef TRASVIO_ALARMLIST_H
#define TRASVIO_ALARMLIST_H

#include "qmltreeproxymodel.h"

#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class Geocoder;
class PBTable;
class QmlTreeModel;
class QmlTreeModelItem;
class WebSocketClient;

// The data side of the guard console: the list of active alarms kept from
// the objects list's alarm flags, the alarm details and guard units asked
// for and filled in, and the engine and cancel requests to the server. It
// opens no window and plays no sound: it tells its owner through signals
// when an alarm arrives, when the list changes and when it is emptied.
class QSettings;
class AlarmList : public QObject
{
    Q_OBJECT

public:
    explicit AlarmList(QObject* parent = nullptr);
    ~AlarmList() override;

    void setDevicesModel(QmlTreeProxyModel* model);
    void setGeocoder(Geocoder* geocoder) { m_geocoder = geocoder; }
    void setClient(WebSocketClient* client) { m_client = client; }

    QmlTreeProxyModel* proxy() { return &m_alarmList; }
    QmlTreeModel* model() const;
    int count() const;
    // The groups of guard units ("GuardsGroupNames", "ГБР" when unset or
    // without settings).
    void readSettings(const QSettings* settings);
    QStringList guardGroupNames() const { return m_guardGroupNames; }
    int currentIdDev() const { return m_currentIdDev; }
    void setCurrentIdDev(int idDev) { m_currentIdDev = idDev; }

    // Engine block (true) or unblock (false) of an object.
    void requestMotorBlock(int idDev, bool on);
    // Cancels the alarm of `idDev` on the server and stores `report` with it,
    // completed from the alarm row (the caller's object receives the additions).
    void cancelAlarm(int idDev, QJsonObject& report);

signals:
    // An alarmed object is being looked into: its list must be on screen.
    void alarmArrived(int idDev);
    // Rows came or went, or their count is to be shown again.
    void alarmsChanged();
    // The list is about to be emptied, and has been.
    void aboutToClear();
    void cleared();
    void showObjectInfo(int idDev);
    // An alarm marks its object as a favourite while it lasts (unless the
    // operator marked it already); the objects list sets the mark.
    void favoriteMarkRequested(int idDev, bool marked);

public slots:
    void clear();
    void onLastAlarmInfo(const PBTable& table);
    void onDevicesListDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex);
    void onRowChanged();
    void onLeftClicked(int rowIndex, QVariant payload);

private:
    QmlTreeModel* devicesSource() const;
    // One object's row changed: its alarm row is made, updated or dropped,
    // and a guard unit's distances are kept.
    void onDeviceChanged(QmlTreeModelItem* device);
    void processAlarm(int idDev);
    void processOne(int idDev);
    void drainWaiting();
    void setBusy(bool busy);
    void removeAlarm(int idDev);
    void updateAlarmItem(QmlTreeModelItem* alarmRow, const QmlTreeModelItem* deviceRow);
    void updateGuards(QmlTreeModelItem* alarmRow, const QmlTreeModelItem* guardRow);
    void buildGuards(QmlTreeModelItem* alarmRow);
    void dropGuard(int guardId);
    void requestLastAlarmInfo(int idDev);
    void resolveAddress(int idDev, double lon, double lat, const QString& key);

    WebSocketClient* m_client = nullptr;
    QmlTreeProxyModel* m_devicesModel = nullptr;
    QmlTreeProxyModel m_alarmList;
    Geocoder* m_geocoder = nullptr;
    int m_currentIdDev = -1;
    // The object whose row was just created: its own repeat notification
    // (raised by marking it) needs no second pass. Only that object is
    // skipped; another object's alarm arriving meanwhile is processed.
    int m_skipRepeatOf = 0;
    QTimer m_selectLastTimer;
    QTimer m_refreshTimer;
    QList<int> m_waitingIds;
    bool m_busy = false;
    bool m_draining = false;
    // Objects whose favourite mark the alarm set; only these are unmarked
    // when their alarm goes. An operator's own mark is never touched.
    QSet<int> m_markedByAlarm;
    QStringList m_guardGroupNames;
};

#endif
