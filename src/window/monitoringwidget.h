#ifndef TRASVIO_MONITORINGWIDGET_H
#define TRASVIO_MONITORINGWIDGET_H

#include "app/featurecontext.h"
#include "app/sessionfeature.h"
#include "plugins/pluginloader.h"
#include "window/monitoringtabwidget.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QTimer>

class DeviceCmdWidget;
class DevicesTab;
class EventsTab;
class DevicesList;
class IfaceWidgetPlugin;
class QAbstractButton;
class QMenu;
class ReportsTab;
class WindowHost;

// The left dock: the objects, events and reports pages and the widget
// plug-ins, all given the main window's context and window interface.
//
// A page lands here as one controller object: a member created in init()
// with the context, its widget put into tabs()->pageLayout(tab);
// resumed in start() (after each log-in) and reset in reset() (log-in ended
// or connection lost); deleted by the destructor. The tab change handling
// (onTabChanged) asks the events page and the reports page through the
// private helpers below.
class MonitoringWidget : public QDockWidget, public SessionFeature
{
    Q_OBJECT
public:
    // The dock sits in `host`'s window, which also takes the docks its pages
    // open.
    MonitoringWidget(const FeatureContext& context, WindowHost* host);
    ~MonitoringWidget() override;

    void init();
    void start();
    void reset();
    void startSession() override { start(); }
    void endSession() override { reset(); }
    // The settings changed: the events filter and the report templates are
    // read again.
    void applySettings();

    // Read access to what the dock was built with: the geocoder, the cache
    // connection, CommonData...; and the window it sits in.
    const FeatureContext& featureContext() const { return context; }
    WindowHost* windowHost() const { return host; }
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

signals:
    void clearTrack();

public slots:
    void onTabChanged(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openCommandPanel();
    void closeCommandPanel(bool now);
    bool eventsFilterSetting() const;
    void onEventsPageStep();
    // The events page keeps the user on it while it loads events.
    bool eventsPageLoading() const;
    // The charts switch of the events page, once the page exists.
    QAbstractButton* chartsButton() const;
    // The current object changed since the events page last loaded.
    void followCurrentObjectOnEventsPage();
    void refreshReportsGeozoneFilter();
    void showEventsObjectName();

    MonitoringTabWidget tabWidget;
    FeatureContext context;
    WindowHost* host;
    PluginLoader pluginLoader;
    ReportsTab* reportsTab = nullptr;
    QTimer eventsPageTimer;
    int lastTabIndex = 0;
    DevicesTab* devices = nullptr;
    EventsTab* events = nullptr;
    QPointer<DeviceCmdWidget> cmdPanel;
};

#endif
