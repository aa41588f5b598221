#ifndef TRASVIO_DEVICESTAB_H
#define TRASVIO_DEVICESTAB_H

#include "app/featurecontext.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>

class CommonData;
class DeviceDashboard;
class DevicesList;
class DevicesListsTabWidget;
class DialogAdvancedSearch;
class DialogDeviceEditor;
class Geocoder;
class HintLayout;
class NewDeviceWizard;
class ObjectInfoWidget;
class QAbstractButton;
class QAction;
class QMenu;
class QQuickWidget;
class QSettings;
class QSqlDatabase;
class QWidget;
class UserAccount;
class WindowHost;
class WebSocketClient;

namespace Ui {
class PageDevicesList;
}

// What the QML list reads besides the model: which values an object's status
// line shows (bits of "DevicesTab/DeviceStatusMask").
class DevicesTabMessages : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int deviceStatusMask READ deviceStatusMask WRITE setDeviceStatusMask NOTIFY
            deviceStatusMaskChanged)
public:
    static constexpr int DefaultStatusMask = 135;

    int deviceStatusMask() const { return m_deviceStatusMask; }
    void setDeviceStatusMask(int mask);

signals:
    void deviceStatusMaskChanged();

private:
    int m_deviceStatusMask = DefaultStatusMask;
};

// The objects page of the monitoring dock: quick search, status filter, the
// saved list tabs and the QML tree of the user's objects. It owns the objects
// list, mirrors its current row into CommonData and opens everything that
// concerns one object or group (editor, wizard, command panel, information
// dock, dashboard, advanced search) and the commands that change server data.
// GUI thread only.
class DevicesTab : public QObject
{
    Q_OBJECT
public:
    // Filter values of the status filter menu (DevicesFilter values).
    struct FilterEntry
    {
        const char* text;
        int value;
    };
    static const QList<FilterEntry>& filterEntries();

    // Fills the window's "Строка состояния объекта" menu: one checkable
    // entry per status-line bit, sorted by label, toggling the mask.
    void fillStatusLineMenu(QMenu* menu);

    // `host` takes the docks the tab opens and gives the map they are placed
    // by; `parentWidget` (the monitoring dock) parents the tab's dialogs and
    // boxes. Either may be null.
    DevicesTab(const FeatureContext& context, WindowHost* host, QWidget* parentWidget);
    ~DevicesTab() override;

    bool init();
    void reset();

    QWidget* page() const { return m_page; }
    DevicesList* devicesList() const { return m_devicesList; }
    DevicesListsTabWidget* listTabs() const { return m_listTabs; }
    DevicesTabMessages* messages() { return &m_messages; }
    QQuickWidget* listView() const { return m_listView; }
    QMenu* objectMenu() const { return m_objectMenu; }
    QMenu* groupMenu() const { return m_groupMenu; }
    QMenu* moveMenu() const { return m_moveMenu; }
    QMenu* filterMenu() const { return m_filterMenu; }
    // The "Звук" switch that silences the guard console's siren.
    QAbstractButton* muteSoundButton() const;
    // The windows the tab opened; null once closed.
    ObjectInfoWidget* objectInfo() const;
    DeviceDashboard* dashboard() const;
    DialogDeviceEditor* editor() const;
    NewDeviceWizard* wizard() const;
    DialogAdvancedSearch* searchDialog() const;

    // For tests: the text input boxes (new group, group rename) ask through
    // this function instead of a real dialog while it is set. It returns
    // false when the operator cancels.
    using TextAsker = std::function<bool(
        const QString& title, const QString& label, const QString& preset, QString* text)>;
    void setTextAsker(TextAsker asker) { m_textAsker = std::move(asker); }

signals:
    // "SMS/GPRS команды" was chosen outside demo mode: the window opens the
    // command panel (one at a time) and closes it when the log-in ends.
    void commandPanelRequested();

public slots:
    void initQuickWidget();
    void onBtnAdvancedSearchClicked(bool toggled);
    void resumeUpdate();
    void stopUpdate();
    void showDeviceCmdWidget();
    void showObjectInfo(int idDev = 0);
    void showDashboard();
    void onStatusMenuClicked(QAction* act);
    void onSceneGraphError(QQuickWindow::SceneGraphError error, const QString& message);
    void onDeviceFilter(QAction* act);
    void devicesContextMenu();
    void moveToGroup(QAction* act);
    void changeRepairState();
    void changeDowntimeState();
    void lockEngine();
    void unlockEngine();
    void deleteDevice();
    void renameDeviceGroup();
    void showDeviceEditor(int id, bool isUserOwner);
    void showNewDeviceWizard();
    void loadMenuGroupList(bool showGroups);
    void currentItemChanged();
    void onChangeFavorite(int idDev, int f_favorite);
    void onListKeyPressed(int key);

private:
    void buildMenus();
    bool refuseInDemo();
    int currentObjectId() const;
    // Asks for a mark's comment and sends it; downtime or repair.
    void changeMark(bool downtime);
    void runMotorBlock(bool isOn);
    bool askText(const QString& title, const QString& label, const QString& preset, QString* text);
    void reportRefusedSend();
    void hint(const QString& text, int kind);

    WindowHost* m_host;
    QWidget* m_parentWidget;
    Ui::PageDevicesList* m_ui;
    QWidget* m_page;
    DevicesList* m_devicesList = nullptr;
    DevicesTabMessages m_messages;
    WebSocketClient* m_client = nullptr;
    QSettings* m_settings = nullptr;
    QSqlDatabase* m_database = nullptr;
    UserAccount* m_account = nullptr;
    CommonData* m_commonData = nullptr;
    HintLayout* m_hints = nullptr;
    Geocoder* m_geocoder = nullptr;
    QQuickWidget* m_listView = nullptr;
    QMenu* m_objectMenu = nullptr;
    QMenu* m_groupMenu = nullptr;
    QMenu* m_moveMenu = nullptr;
    QMenu* m_filterMenu = nullptr;
    QPointer<DialogDeviceEditor> m_editor;
    QPointer<NewDeviceWizard> m_wizard;
    QPointer<ObjectInfoWidget> m_objectInfo;
    QPointer<DialogAdvancedSearch> m_searchDialog;
    QPointer<DeviceDashboard> m_dashboard;
    DevicesListsTabWidget* m_listTabs = nullptr;
    TextAsker m_textAsker;
};

#endif
