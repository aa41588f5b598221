#ifndef TRASVIO_MONITORINGWIDGET_H
#define TRASVIO_MONITORINGWIDGET_H

#include "plugins/pluginloader.h"
#include "window/monitoringtabwidget.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QTimer>

class CommonData;
class DeviceCmdWidget;
class DevicesTab;
class EventsTab;
class Geocoder;
class DevicesList;
class HintLayout;
class IfaceWidgetPlugin;
class NoticesInterface;
class QAbstractButton;
class QMainWindow;
class QMenu;
class QSettings;
class QSqlDatabase;
class ReportsTab;
class UserAccount;
class WebSocketClient;

// The left dock: the objects, events and reports pages and the widget
// plug-ins, all given the main window's context.
//
// A page lands here as one controller object: a member created in init()
// with the dock's context, its widget put into tabs()->pageLayout(tab);
// resumed in start() (after each log-in) and reset in reset() (log-in ended
// or connection lost); deleted by the destructor. The tab change handling
// (onTabChanged) asks the events page and the reports page through the
// private helpers below.
class MonitoringWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit MonitoringWidget(QMainWindow* mainWindow);
    ~MonitoringWidget() override;

    void setClient(WebSocketClient* c) { client = c; }
    void setCommonData(CommonData* data);
    void setNoticesInterface(NoticesInterface* notices) { noticesInterface = notices; }
    void init();
    void start();
    void reset();

    void addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock);
    HintLayout* hintLayout() const;
    // The main window and its central widget, where the pages place the
    // docks and dialogs they open.
    QMainWindow* hostWindow() const { return mainWindow; }
    QWidget* hostCentralWidget() const;
    QMenu* pluginsMenu() const { return pluginLoader.menu(); }
    QList<IfaceWidgetPlugin*> plugins() const { return pluginLoader.plugins(); }
    MonitoringTabWidget* tabs() { return &tabWidget; }
    // The objects page; null before init().
    DevicesTab* devicesTab() const { return devices; }
    // The command panel the objects page asked for; null while closed.
    DeviceCmdWidget* commandPanel() const;
    // The events page; null before init().
    EventsTab* eventsTab() const { return events; }
    // The objects list model that the pages, the map and the alarms read.
    DevicesList* devicesList() const;
    void setTabEnabled(MonitoringTab tab, bool enabled);
    // The reports page's controller (the window gives it the geocoder and
    // reloads its templates when the settings change).
    ReportsTab* reportsPage() const { return reportsTab; }

    // Loads the widget plug-ins of `dir` (normally the "plugins" directory
    // beside the executable, PluginLoader::pluginsDirectory).
    bool loadPlugins();
    bool loadPlugins(const QString& dir);
    static QString pluginsDirectory(const QString& appDirPath);

    // Filled in by the main window before init().
    QSqlDatabase* db = nullptr;
    QSettings* settings = nullptr;
    UserAccount* account = nullptr;
    // The program's reverse geocoder, for the pages that show addresses.
    Geocoder* geocoder = nullptr;

signals:
    void clearTrack();

public slots:
    void onTabChanged(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openCommandPanel();
    void closeCommandPanel(bool now);
    void onEventsPageStep();
    // The events page keeps the user on it while it loads events.
    bool eventsPageLoading() const;
    // The charts switch of the events page ("btnCharts"), once it exists.
    QAbstractButton* chartsButton() const;
    // The current object changed since the events page last loaded.
    void followCurrentObjectOnEventsPage();
    void refreshReportsGeozoneFilter();
    void showEventsObjectName();

    MonitoringTabWidget tabWidget;
    QMainWindow* mainWindow;
    WebSocketClient* client = nullptr;
    CommonData* commonData = nullptr;
    NoticesInterface* noticesInterface = nullptr;
    PluginLoader pluginLoader;
    ReportsTab* reportsTab = nullptr;
    QTimer eventsPageTimer;
    int lastTabIndex = 0;
    DevicesTab* devices = nullptr;
    EventsTab* events = nullptr;
    QPointer<DeviceCmdWidget> cmdPanel;
};

#endif
