#ifndef TRASVIO_ALARMSMANAGER_H
#define TRASVIO_ALARMSMANAGER_H

#include "alarms/alarmlist.h"
#include "alarms/guardsounds.h"
#include "app/featurecontext.h"

#include <QJsonObject>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QQuickWidget>
#include <QStringList>
#include <QVariant>

class AlarmsWidget;
class QSettings;
class Geocoder;
class PBTable;
class QmlTreeModel;
class QmlTreeProxyModel;
class WebSocketClient;
class WindowHost;

// The guard console: the list of active alarms (AlarmList) with its dock,
// the siren and the operator's questions. The dock that shows the list
// exists only while there are alarms; the siren sounds while alarms exist
// and the operator has not muted it.
class AlarmsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool mute READ isMuted WRITE setMuteSound NOTIFY muteSoundChanged)

public:
    enum ButtonTypes { BTMotorLock = 1, BTMotorUnlock = 2, BTCancelAlarm = 3 };
    Q_ENUM(ButtonTypes)

    // Uses the context's client and geocoder; `host`'s window parents the
    // dock and the question boxes (it is not the manager's QObject parent).
    AlarmsManager(const FeatureContext& context, WindowHost* host);
    ~AlarmsManager() override;

    void setDevicesModel(QmlTreeProxyModel* model) { m_list.setDevicesModel(model); }

    bool isMuted() const { return m_mute; }
    bool isSirenOn() const { return m_sounds.isSirenOn(); }
    QmlTreeProxyModel* alarmList() { return m_list.proxy(); }
    QmlTreeModel* alarmModel() const { return m_list.model(); }
    QQuickWidget* listView() { return &m_listView; }
    AlarmsWidget* alarmsWidget() const;
    QStringList guardGroupNames() const { return m_list.guardGroupNames(); }

    // The connection to the server is lost or back: the guard hears a
    // warning every two seconds while it is lost.
    void onConnectionLost() { m_sounds.setConnectionLost(true); }
    void onConnectionRestored() { m_sounds.setConnectionLost(false); }

signals:
    void showObjectInfo(int idDev);
    // An alarm marks its object as a favourite while it lasts (unless the
    // operator marked it already); the objects list sets the mark.
    void favoriteMarkRequested(int idDev, bool marked);
    void muteSoundChanged(bool mute);

public slots:
    void clear();
    void setMuteSound(bool mute);
    void onLastAlarmInfo(const PBTable& table) { m_list.onLastAlarmInfo(table); }
    void onBtnClick(QVariant tag);
    void onRowChanged() { m_list.onRowChanged(); }
    void onMsgBoxResult(AlarmsManager::ButtonTypes type, int res, int idDev);
    void onDevicesListDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex)
    {
        m_list.onDevicesListDataChanged(startIndex, endIndex);
    }
    void onCancelAlarm(int idDev, QJsonObject& result) { m_list.cancelAlarm(idDev, result); }
    void onLeftClicked(int rowIndex, QVariant payload) { m_list.onLeftClicked(rowIndex, payload); }

private:
    void removeAlarmsWidget();
    void onCleared();
    void playAlarmSound();
    void showAlarmsWidget();
    void updateTitle();

    QWidget* m_mainWindow;
    AlarmList m_list;
    QSettings* m_settings = nullptr;
    GuardSounds m_sounds;
    QPointer<AlarmsWidget> m_alarmsWidget;
    QQuickWidget m_listView;
    bool m_mute = false;
};

#endif
