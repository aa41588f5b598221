#ifndef TRASVIO_ALARMSMANAGER_H
#define TRASVIO_ALARMSMANAGER_H

#include "qmltreeproxymodel.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QQuickWidget>
#include <QSet>
#include <QSound>
#include <QStringList>
#include <QTimer>
#include <QVariant>

class AlarmsWidget;
class Geocoder;
class PBTable;
class QmlTreeModel;
class QmlTreeModelItem;

class WebSocketClient;

// The guard console: watches the objects list for raised alarm flags and
// keeps one row per alarmed object with the alarm's details, the object's
// and the alarm's addresses and the online guard units with their distances.
// A siren sounds while alarms exist and the operator has not muted it. The
// dock that shows the list exists only while there are alarms.
class AlarmsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool mute READ isMuted WRITE setMuteSound NOTIFY muteSoundChanged)

public:
    enum ButtonTypes { BTMotorLock = 1, BTMotorUnlock = 2, BTCancelAlarm = 3 };
    Q_ENUM(ButtonTypes)

    // `mainWindow` parents the dock and the question boxes; it is not the
    // manager's QObject parent.
    explicit AlarmsManager(QWidget* mainWindow);
    ~AlarmsManager() override;

    void setDevicesModel(QmlTreeProxyModel* model);
    void setGeocoder(Geocoder* geocoder) { m_geocoder = geocoder; }
    void setClient(WebSocketClient* client) { m_client = client; }

    bool isMuted() const { return m_mute; }
    bool isSirenOn() const { return m_siren != nullptr; }
    QmlTreeProxyModel* alarmList() { return &m_alarmList; }
    QmlTreeModel* alarmModel() const;
    QQuickWidget* listView() { return &m_listView; }
    AlarmsWidget* alarmsWidget() const;
    QStringList guardGroupNames() const { return m_guardGroupNames; }

signals:
    void showObjectInfo(int idDev);
    // An alarm marks its object as a favourite while it lasts (unless the
    // operator marked it already); the objects list sets the mark.
    void favoriteMarkRequested(int idDev, bool marked);
    void muteSoundChanged(bool mute);

public slots:
    void clear();
    void setMuteSound(bool mute);
    void onLastAlarmInfo(const PBTable& table);
    void onBtnClick(QVariant tag);
    void onRowChanged();
    void onMsgBoxResult(AlarmsManager::ButtonTypes type, int res, int idDev);
    void onDevicesListDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex);
    void onCancelAlarm(int idDev, QJsonObject& result);
    void onLeftClicked(int rowIndex, QVariant payload);

private:
    QmlTreeModel* devicesSource() const;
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
    void playAlarmSound();
    void showAlarmsWidget();
    void updateTitle();
    void setFavorite(int idDev, bool alarmed);

    QWidget* m_mainWindow;
    QPointer<AlarmsWidget> m_alarmsWidget;
    QQuickWidget m_listView;
    WebSocketClient* m_client = nullptr;
    QmlTreeProxyModel* m_devicesModel = nullptr;
    QmlTreeProxyModel m_alarmList;
    Geocoder* m_geocoder = nullptr;
    bool m_mute = false;
    QPointer<QSound> m_siren;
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
