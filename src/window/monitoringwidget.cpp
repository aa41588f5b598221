#include "window/monitoringwidget.h"
#include "applogging.h"

#include "objects/deviceslist.h"

#include "app/windowhost.h"
#include "commands/devicecmdwidget.h"
#include "commondata.h"
#include "events.pb.h"
#include "events/eventslist.h"
#include "events/eventstab.h"
#include "objects/devicestab.h"
#include "reports/reportstab.h"
#include "settingskeys.h"
#include "sqlquery.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

MonitoringWidget::MonitoringWidget(const FeatureContext& context, WindowHost* host)
    : QDockWidget(host ? host->hostWindow() : nullptr, Qt::WindowFlags())
    , tabWidget(this)
    , context(context)
    , host(host)
{
    setWindowTitle(QStringLiteral("Мониторинг"));
    setWidget(&tabWidget);
    eventsPageTimer.setSingleShot(true);
    eventsPageTimer.setInterval(500);
    connect(&eventsPageTimer, &QTimer::timeout, this, &MonitoringWidget::onEventsPageStep);
    if (CommonData* data = context.commonData) {
        // The events page names every object chosen at once; whether it is
        // enabled follows after a pause. Dropping to no object keeps the
        // last name.
        connect(data, &CommonData::idDevChanged, this, [this, data] {
            if (data->idDev <= 0)
                return;
            eventsPageTimer.start();
            showEventsObjectName();
        });
    }
}

MonitoringWidget::~MonitoringWidget()
{
    qCDebug(lcWindow) << Q_FUNC_INFO;
    eventsPageTimer.stop();
    if (context.commonData)
        disconnect(context.commonData, nullptr, this, nullptr);
    // The page controllers go here; the pages that read the objects list
    // go before it (the objects page owns it).
    closeCommandPanel(true);
    delete events;
    delete reportsTab;
    delete devices;
}

void MonitoringWidget::init()
{
    qCDebug(lcWindow) << Q_FUNC_INFO << "start";
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The page controllers are created here, each with this dock as parent
    // and the context above, its widget added to
    // tabWidget.pageLayout(MonitoringTab::...): objects, then events, then
    // reports (which takes the objects list).
    devices = new DevicesTab(context, host, this);
    if (devices->init())
        tabWidget.pageLayout(MonitoringTab::Objects)->addWidget(devices->page());
    connect(devices, &DevicesTab::commandPanelRequested, this, &MonitoringWidget::openCommandPanel);

    events = new EventsTab(context);
    events->setEventsFilter(eventsFilterSetting());
    if (events->init())
        tabWidget.pageLayout(MonitoringTab::Events)->addWidget(events->page());
    reportsTab = new ReportsTab(context, this);
    reportsTab->setDevicesList(devicesList());
    reportsTab->init();
    tabWidget.pageLayout(MonitoringTab::Reports)->addWidget(reportsTab->pageWidget());
    connect(reportsTab, &ReportsTab::reportsAvailable, this,
        [this](bool available) { setTabEnabled(MonitoringTab::Reports, available); });

    // The history page of the form is not used; the indexes of MonitoringTab
    // hold from here on.
    tabWidget.removeTab(2);
    connect(&tabWidget, &QTabWidget::currentChanged, this, &MonitoringWidget::onTabChanged);
    loadPlugins();
    qCDebug(lcWindow) << Q_FUNC_INFO << "complited";
}

void MonitoringWidget::start()
{
    // After each log-in: the objects page resumes, the reports page starts.
    if (devices)
        devices->resumeUpdate();
    reportsTab->start();
}

void MonitoringWidget::reset()
{
    // The objects and reports pages are reset here (and the objects search
    // field cleared) before the dock returns to the objects tab.
    if (devices)
        devices->reset();
    closeCommandPanel(false);
    reportsTab->reset();
    tabWidget.setCurrentIndex(static_cast<int>(MonitoringTab::Objects));
    setFocus(Qt::OtherFocusReason);
}

void MonitoringWidget::openCommandPanel()
{
    if (cmdPanel)
        return;
    cmdPanel = new DeviceCmdWidget(this);
    cmdPanel->setCommonData(context.commonData);
    cmdPanel->setDatabase(context.database);
    cmdPanel->setClient(context.client);
    cmdPanel->setDevicesModel(devicesList() ? devicesList()->treeModel() : nullptr);
    cmdPanel->init();
    if (host)
        host->addDock(Qt::LeftDockWidgetArea, cmdPanel);
}

DeviceCmdWidget* MonitoringWidget::commandPanel() const
{
    return cmdPanel.data();
}

void MonitoringWidget::closeCommandPanel(bool now)
{
    // Closing ends the panel's SMS subscription before it goes.
    DeviceCmdWidget* panel = cmdPanel;
    cmdPanel = nullptr;
    if (!panel)
        return;
    panel->close();
    if (now)
        delete panel;
    else
        panel->deleteLater();
}

void MonitoringWidget::applySettings()
{
    if (events)
        events->setEventsFilter(eventsFilterSetting());
    if (reportsTab)
        reportsTab->loadTemplates();
}

bool MonitoringWidget::eventsFilterSetting() const
{
    return context.settings
        ? readSetting(*context.settings, SettingsKeys::EventsFilter, true).toBool()
        : true;
}

void MonitoringWidget::setTabEnabled(MonitoringTab tab, bool enabled)
{
    tabWidget.setTabEnabled(static_cast<int>(tab), enabled);
}

void MonitoringWidget::onEventsPageStep()
{
    const int id = context.commonData ? context.commonData->idDev : 0;
    const int events = static_cast<int>(MonitoringTab::Events);
    // Disabling the current tab makes the tab bar pick a neighbour itself,
    // so whether the user stood on the events tab is read first.
    const bool onEvents = tabWidget.currentIndex() == events;
    tabWidget.setTabEnabled(events, id > 0);
    if (id <= 0 && onEvents)
        tabWidget.setCurrentIndex(static_cast<int>(MonitoringTab::Objects));
}

void MonitoringWidget::showEventsObjectName()
{
    if (!events)
        return;
    QString name;
    const CommonData* data = context.commonData;
    if (context.database && context.database->isOpen() && data && data->idDev > 0) {
        SqlQuery query(context.database);
        query.prepare(QStringLiteral("select name from device where id_dev = ?"));
        query.addBindValue(data->idDev);
        if (query.exec() && query.next())
            name = query.value(0).toString();
    }
    events->setDeviceName(name);
}

void MonitoringWidget::onTabChanged(int index)
{
    const int events = static_cast<int>(MonitoringTab::Events);
    if (eventsPageLoading()) {
        // The user cannot leave the events page while its request runs.
        tabWidget.setCurrentIndex(events);
        return;
    }
    QAbstractButton* charts = chartsButton();
    QSettings* settings = context.settings;
    if (lastTabIndex == events && settings && charts)
        writeSetting(*settings, SettingsKeys::ShowCharts, charts->isChecked());
    lastTabIndex = index;

    switch (static_cast<MonitoringTab>(index)) {
    case MonitoringTab::Objects:
    case MonitoringTab::Reports:
        if (charts)
            charts->setChecked(false);
        refreshReportsGeozoneFilter();
        emit clearTrack();
        break;
    case MonitoringTab::Events:
        if (charts && settings)
            charts->setChecked(readSetting(*settings, SettingsKeys::ShowCharts, true).toBool());
        followCurrentObjectOnEventsPage();
        break;
    }
}

bool MonitoringWidget::eventsPageLoading() const
{
    return events && events->loading();
}

QAbstractButton* MonitoringWidget::chartsButton() const
{
    return events ? events->chartsButton() : nullptr;
}

void MonitoringWidget::followCurrentObjectOnEventsPage()
{
    // The events list empties itself when its loaded answer belongs to
    // another object than CommonData's current one, else resets its view.
    EventsList* list = events ? events->eventsList() : nullptr;
    if (!list || !list->events() || !context.commonData)
        return;
    if (static_cast<int>(list->events()->iddev()) != context.commonData->idDev)
        list->clear();
    else
        list->resetView();
}

void MonitoringWidget::refreshReportsGeozoneFilter()
{
    if (reportsTab)
        reportsTab->updateGeozonesTree();
}

DevicesList* MonitoringWidget::devicesList() const
{
    return devices ? devices->devicesList() : nullptr;
}

void MonitoringWidget::closeEvent(QCloseEvent* event)
{
    qCDebug(lcWindow) << Q_FUNC_INFO;
    QDockWidget::closeEvent(event);
}

QString MonitoringWidget::pluginsDirectory(const QString& appDirPath)
{
    return PluginLoader::pluginsDirectory(appDirPath);
}

bool MonitoringWidget::loadPlugins()
{
    return loadPlugins(pluginsDirectory(QCoreApplication::applicationDirPath()));
}

bool MonitoringWidget::loadPlugins(const QString& path)
{
    PluginHostContext plugins;
    plugins.services = context;
    plugins.parentWidget = this;
    plugins.mainWindow = host ? host->hostWindow() : nullptr;
    if (devices && devices->devicesList())
        plugins.devicesTree = devices->devicesList()->proxyModel();
    if (events && events->eventsList())
        plugins.eventsTree = events->eventsList()->proxyModel();
    pluginLoader.load(path, plugins);
    return true;
}
