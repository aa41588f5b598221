#include "window/monitoringwidget.h"

#include "objects/deviceslist.h"

#include "commands/devicecmdwidget.h"
#include "commondata.h"
#include "events.pb.h"
#include "events/eventslist.h"
#include "events/eventstab.h"
#include "hintlayout.h"
#include "objects/devicestab.h"
#include "reports/reportstab.h"
#include "settingskeys.h"
#include "sqlquery.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QMainWindow>
#include <QSettings>

MonitoringWidget::MonitoringWidget(QMainWindow* mainWindow)
    : QDockWidget(mainWindow, Qt::WindowFlags())
    , tabWidget(this)
    , mainWindow(mainWindow)
{
    setWindowTitle(QStringLiteral("Мониторинг"));
    setWidget(&tabWidget);
}

MonitoringWidget::~MonitoringWidget()
{
    qDebug() << Q_FUNC_INFO;
    eventsPageTimer.stop();
    if (commonData)
        disconnect(commonData, nullptr, this, nullptr);
    // The page controllers go here; the pages that read the objects list
    // go before it (the objects page owns it).
    closeCommandPanel(true);
    delete events;
    delete reportsTab;
    delete devices;
}

void MonitoringWidget::setCommonData(CommonData* data)
{
    commonData = data;
    eventsPageTimer.setSingleShot(true);
    eventsPageTimer.setInterval(500);
    connect(&eventsPageTimer, &QTimer::timeout, this, &MonitoringWidget::onEventsPageStep,
            Qt::UniqueConnection);
    connect(commonData, &CommonData::idDevChanged, this, [this] {
        if (commonData->idDev <= 0)
            return;
        eventsPageTimer.start();
    });
}

void MonitoringWidget::init()
{
    qDebug() << Q_FUNC_INFO << "start";
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The page controllers are created here, each with this dock as parent
    // and the context above, its widget added to
    // tabWidget.pageLayout(MonitoringTab::...): objects, then events, then
    // reports (which takes the objects list).
    devices = new DevicesTab(this);
    devices->setSettings(settings);
    devices->setDatabase(db);
    devices->setAccount(account);
    devices->setCommonData(commonData);
    devices->setWebSocketClient(client);
    if (devices->init())
        tabWidget.pageLayout(MonitoringTab::Objects)->addWidget(devices->page());
    connect(devices, &DevicesTab::commandPanelRequested, this, &MonitoringWidget::openCommandPanel);

    events = new EventsTab(this);
    events->setClient(client);
    events->setDatabase(db);
    events->setAccount(account);
    events->setCommonData(commonData);
    events->setSettings(settings);
    events->setEventsFilter(
        settings ? readSetting(*settings, SettingsKeys::EventsFilter, true).toBool() : true);
    if (events->init())
        tabWidget.pageLayout(MonitoringTab::Events)->addWidget(events->page());
    reportsTab = new ReportsTab(this);
    reportsTab->setDatabase(db);
    reportsTab->setSettings(settings);
    reportsTab->setClient(client);
    reportsTab->setCommonData(commonData);
    reportsTab->setGeocoder(geocoder);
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
    qDebug() << Q_FUNC_INFO << "complited";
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
    cmdPanel->setCommonData(commonData);
    cmdPanel->setDatabase(db);
    cmdPanel->setClient(client);
    cmdPanel->setDevicesModel(devicesList() ? devicesList()->treeModel() : nullptr);
    cmdPanel->init();
    addDockWidget(Qt::LeftDockWidgetArea, cmdPanel);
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

void MonitoringWidget::setTabEnabled(MonitoringTab tab, bool enabled)
{
    tabWidget.setTabEnabled(static_cast<int>(tab), enabled);
}

void MonitoringWidget::onEventsPageStep()
{
    const int id = commonData ? commonData->idDev : 0;
    const int events = static_cast<int>(MonitoringTab::Events);
    // Disabling the current tab makes the tab bar pick a neighbour itself,
    // so whether the user stood on the events tab is read first.
    const bool onEvents = tabWidget.currentIndex() == events;
    tabWidget.setTabEnabled(events, id > 0);
    if (id <= 0 && onEvents)
        tabWidget.setCurrentIndex(static_cast<int>(MonitoringTab::Objects));
    showEventsObjectName();
}

void MonitoringWidget::showEventsObjectName()
{
    if (!events)
        return;
    QString name;
    if (db && commonData && commonData->idDev > 0) {
        SqlQuery query(db);
        query.prepare(QStringLiteral("select name from device where id_dev = ?"));
        query.addBindValue(commonData->idDev);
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
    QWidget* page = tabWidget.pageLayout(MonitoringTab::Events)->parentWidget();
    return page ? page->findChild<QAbstractButton*>(QStringLiteral("btnCharts")) : nullptr;
}

void MonitoringWidget::followCurrentObjectOnEventsPage()
{
    // The events list empties itself when its loaded answer belongs to
    // another object than CommonData's current one, else resets its view.
    EventsList* list = events ? events->eventsList() : nullptr;
    if (!list || !list->events() || !commonData)
        return;
    if (static_cast<int>(list->events()->iddev()) != commonData->idDev)
        list->clear();
    else
        list->resetView();
}

void MonitoringWidget::refreshReportsGeozoneFilter()
{
    if (reportsTab)
        reportsTab->updateGeozonesTree();
}

void MonitoringWidget::addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock)
{
    if (mainWindow)
        mainWindow->addDockWidget(area, dock);
}

DevicesList* MonitoringWidget::devicesList() const
{
    return devices ? devices->devicesList() : nullptr;
}

QWidget* MonitoringWidget::hostCentralWidget() const
{
    return mainWindow ? mainWindow->centralWidget() : nullptr;
}

HintLayout* MonitoringWidget::hintLayout() const
{
    if (!mainWindow || !mainWindow->centralWidget())
        return nullptr;
    return qobject_cast<HintLayout*>(mainWindow->centralWidget()->layout());
}

void MonitoringWidget::closeEvent(QCloseEvent* event)
{
    qDebug() << Q_FUNC_INFO;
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
    PluginHostContext context;
    context.parentWidget = this;
    context.mainWindow = mainWindow;
    context.client = client;
    context.database = db;
    context.account = account;
    context.commonData = commonData;
    if (devices && devices->devicesList())
        context.devicesTree = devices->devicesList()->proxyModel();
    if (events && events->eventsList())
        context.eventsTree = events->eventsList()->proxyModel();
    context.notices = noticesInterface;
    context.settings = settings;
    context.hints = hintLayout();
    pluginLoader.load(path, context);
    return true;
}
