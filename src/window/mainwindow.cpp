/*
 * Builds and wires the main window. The constructor runs init(), which creates the parts in a
 * fixed order: update coordinator, map view and hints, account, client, geocoder, feature context,
 * notices, icons, monitoring dock, chart dock, map layers, geozones and the guard console or mute
 * switch. It then lists the session features and builds the menu and the connections between the
 * parts. A second later onInitComplited shows the window, applies the settings, schedules an
 * update check, asks for a log-in when the stored user is the demo login and activates the client.
 * Every feature is built from the FeatureContext filled by buildContext, so it must be complete
 * before the first of them is made.
 */
#include "window/mainwindow.h"
#include "applogging.h"

#include "alarms/alarmsmanager.h"
#include "charts/chartdockwidget.h"
#include "events/eventstab.h"
#include "hint/errorhints.h"
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "geozones/geozones.h"
#include "objects/iconsdownloadmanager.h"
#include "hintkind.h"
#include "map/geocoder.h"
#include "map/mywebview.h"
#include "map/webmap.h"
#include "modalbox.h"
#include "notices/noticeswidget.h"
#include "objects/deviceslist.h"
#include "objects/devicestab.h"
#include "reports/reportstab.h"
#include "app/deployment.h"
#include "session/connectionsettings.h"
#include "session/mywebsocketclient.h"
#include "session/secureconnectionprobe.h"
#include "settingskeys.h"
#include "app/settingsfile.h"
#include "updater/updatecoordinator.h"
#include "window/mainmenu.h"
#include "window/mainwindowparts.h"
#include "window/monitoringwidget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QSettings>
#include <QSslSocket>
#include <QTimer>

namespace {
// The settings file is restricted before QSettings opens it; configureSettings is applied before
// anyone reads from it.
QSettings* createSettings()
{
    const QString path = settingsFilePath();
    restrictSettingsFile(path);
    auto* settings = new QSettings(path, QSettings::IniFormat);
    configureSettings(*settings);
    return settings;
}
} // namespace

// `settings` is declared before `session`, so it is built first and the session receives a live
// pointer; swapping the two declarations would hand the session an uninitialized one.
MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , settings(createSettings())
    , session(settings, &account)
    , secureProbeUrl(QString::fromLatin1(Deployment::SecureServerUrl))
{
    initOk = init();
    // The window is shown from onInitComplited a second later, once the event loop runs, not from
    // the constructor.
    QTimer::singleShot(1000, this, &MainWindow::onInitComplited);
}

void MainWindow::setIsTerminated(bool value)
{
    // Emits on every call, even when the value is unchanged.
    isTerminated = value;
    emit isTerminatedChanged();
}

bool MainWindow::init()
{
    qCDebug(lcWindow) << "Begin application init";
    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
    // Guard mode is read once here; below, it decides whether the guard console is built or the
    // mute switch is hidden.
    commonData.guardMode = readSetting(*settings, SettingsKeys::GuardMode, false).toBool();
    initStatusBar();
    updates = new UpdateCoordinator(this, settings, this);
    connect(updates, &UpdateCoordinator::hintRequested, this,
        [this](const QString& text, int kind, int showTime, int opacity) {
            // The coordinator exists before the hint layout; the lambda checks hintLayout when
            // each request arrives, so requests made before it exists are dropped.
            if (hintLayout)
                hintLayout->addHint(text, kind, showTime, opacity);
        });
    connect(updates, &UpdateCoordinator::whatsNewRequested, this, &MainWindow::showWhatsNew);
    // The updates are installed as the window ends (see the destructor).
    connect(updates, &UpdateCoordinator::installRequested, this,
        [] { QTimer::singleShot(100, qApp, &QCoreApplication::quit); });
    // Parts owns the client, geocoder, dock and map objects built below; the raw pointer members
    // are copies of its unique_ptrs and stay valid only while `parts` holds them.
    parts = std::make_unique<Parts>(session);

    // The map view takes the centre; the hints float over it.
    webView = new MyWebView(settings);
    // The check interval comes from the JsTimeout setting, 1000 when unset.
    webView->scriptsManager()->setCheckInterval(
        readSetting(*settings, SettingsKeys::JsTimeout, 1000).toInt());
    setCentralWidget(webView);
    host.setMapTopRightInset(MyWebView::topRightPanelInset());
    // The hint layout is set on the map view, so the hints are laid over the map; it must exist
    // before buildContext copies it into the context.
    hintLayout = new HintLayout(webView);
    webView->setLayout(hintLayout);

    // Read before the client is made, which takes the login, password and database as constructor
    // arguments.
    account = accountFromSettings(*settings);

    bool firstRunSecure = false;
    // serverAddress also reports through firstRunSecure whether the secure connection should be
    // probed; the probe waits three seconds on a coarse timer.
    const QString address = serverAddress(*settings, QSslSocket::supportsSsl(), &firstRunSecure);
    if (firstRunSecure)
        QTimer::singleShot(3000, Qt::CoarseTimer, this, &MainWindow::testSecureConnection);

    parts->client = std::make_unique<MyWebSocketClient>(QUrl(address, QUrl::TolerantMode),
        account.login, account.password, account.database,
        readSetting(*settings, SettingsKeys::ClientKey, QString()).toString());
    client = parts->client.get();
    client->clientVersion = QCoreApplication::applicationVersion();
    client->clientName = QCoreApplication::applicationName();
    // The proxy and the client's signals are set up before any feature exists; connectClient needs
    // `updates` from above and `hintLayout` for the error hints.
    applyProxySettings();
    connectClient();

    // One reverse geocoder for every part that shows addresses.
    parts->geocoder = Geocoder::fromSettings(*settings, webView->scriptsManager());
    geocoder = parts->geocoder.get();
    // Must follow the client and the geocoder, since it copies their pointers, and every feature
    // below is built from the context.
    buildContext();

    initNoticesWidget();

    // Device icons follow the server's list after each log-in.
    iconsManager = new IconsDownloadManager(client, session.database(), settings);
    // The window becomes the parent only after construction, and from then on deletes the manager
    // with itself.
    iconsManager->setParent(this);

    // The monitoring dock and its pages (objects, events, reports).
    parts->monitoring = std::make_unique<MonitoringWidget>(context, &host);
    monitoringWidget = parts->monitoring.get();
    monitoringWidget->init();
    addDockWidget(Qt::LeftDockWidgetArea, monitoringWidget);
    monitoringWidget->setObjectName(QStringLiteral("monWidget"));
    host.setMonitoringDock(monitoringWidget);
    restoreState(saveState(0), 0);
    initBottomDock();

    // The objects and track layers of the map follow the objects list and
    // the events page's list.
    parts->webMap = std::make_unique<WebMap>(webView->scriptsManager());
    webMap = parts->webMap.get();
    // Without a devices list the map's objects layer gets no model.
    if (DevicesList* objects = monitoringWidget->devicesList())
        webMap->setObjectsModel(objects->treeModel());
    webMap->setHintLayout(hintLayout);
    parts->trackLayer = std::make_unique<TrackLayer>(webView->scriptsManager(), webMap);
    // The track feed exists only with an events page, while the track layer is always made;
    // connectWidgets relies on the layer alone.
    if (monitoringWidget->eventsTab())
        parts->trackFeed = std::make_unique<TrackFeed>(
            monitoringWidget->eventsTab()->eventsList(), parts->trackLayer.get());

    parts->geoZones = std::make_unique<GeoZones>(context, webView->scriptsManager(), &host);
    geoZones = parts->geoZones.get();

    if (commonData.guardMode) {
        initAlarmWidget();
    } else if (DevicesTab* objects = monitoringWidget->devicesTab()) {
        // The "Звук" switch silences the guard console's siren; without the
        // console it would be a switch that does nothing.
        if (QAbstractButton* mute = objects->muteSoundButton())
            mute->hide();
    }

    // What follows the log-in, in the order it starts; it ends in reverse.
    for (SessionFeature* feature : std::initializer_list<SessionFeature*> {
             monitoringWidget, geoZones, noticesWidget, iconsManager })
        if (feature)
            sessionFeatures.append(feature);

    // The menu and the connections between parts come last, once every part they join exists.
    initMainMenu();
    connectWidgets();
    qCDebug(lcWindow) << "End application init";
    return true;
}

// Copies pointers only; a part made or replaced after this call is not seen through the context
// until it runs again.
void MainWindow::buildContext()
{
    context.client = client;
    context.database = session.database();
    context.settings = settings;
    context.commonData = &commonData;
    context.account = &account;
    context.hints = hintLayout;
    context.geocoder = geocoder;
    context.notices = &noticesInterface;
}

void MainWindow::connectClient()
{
    // Downloaded and uploaded byte counts go to the same slot.
    connect(client, &WebSocketClient::bytesDownloaded, this, &MainWindow::updateTrafficStat);
    connect(client, &WebSocketClient::bytesUploaded, this, &MainWindow::updateTrafficStat);
    connect(client, &WebSocketClient::netError, this, &MainWindow::onNetworkError);
    connect(client, &WebSocketClient::netSuccess, this, &MainWindow::onNetworkSuccess);
    // A server asking for a new log-in resets the window, ending what belongs to the log-in.
    connect(client, &WebSocketClient::newAuthRequested, this, &MainWindow::reset);
    connect(client, &WebSocketClient::authChanged, this, &MainWindow::onAuthChanged);
    connect(client, &MyWebSocketClient::newAppUpdatesAvaible, updates,
        &UpdateCoordinator::onAppUpdatesNotice);
    if (hintLayout) {
        // A server repeating an error answer gets one counted hint, not a
        // hint per answer.
        auto* errorHints = new ErrorHints(hintLayout, HintKind::Warning, 7000, 200, 3, this);
        connect(client, &WebSocketClient::packetError, errorHints,
            [errorHints](int, const QString& text) { errorHints->show(text); });
    }
}

bool MainWindow::initNoticesWidget()
{
    // The channels fall back to defaultListenChannels when unset, and must be on noticesInterface
    // before the widget is built, since the context points at that interface.
    const QStringList channels
        = readSetting(*settings, SettingsKeys::ListenChannels, defaultListenChannels())
              .toStringList();
    noticesInterface.setListenChannels(channels);
    qCDebug(lcWindow) << Q_FUNC_INFO << channels;

    noticesWidget = new NoticesWidget(context, this);
    noticesWidget->setFloating(true);
    connect(noticesWidget->manager(), &NoticesManager::onNoticeClicked, this,
        &MainWindow::onNoticeClicked);
    noticesWidget->init();
    // Permanent widgets go on the right of the status bar, after those initStatusBar added.
    statusBar()->addPermanentWidget(noticesWidget->toggleButton());
    return true;
}

// The chart dock under the map follows the events page's list; the page's
// charts button shows and hides it.
bool MainWindow::initBottomDock()
{
    // The null check lets the chart dock be built even without a monitoring dock or an events
    // page.
    EventsTab* events = monitoringWidget ? monitoringWidget->eventsTab() : nullptr;
    chartDock = new ChartDockWidget(settings, this);
    if (events)
        chartDock->setEventsList(events->eventsList());
    // The dock starts hidden; the events page's charts button is what shows it.
    chartDock->hide();
    addDockWidget(Qt::BottomDockWidgetArea, chartDock);
    if (events) {
        // Both ways: the dock closed by its own button unchecks the page's
        // switch, so the state stored when the page is left is what shows.
        connect(events->chartsButton(), &QPushButton::toggled, chartDock, &QWidget::setVisible);
        connect(chartDock, &QDockWidget::visibilityChanged, events->chartsButton(),
            &QAbstractButton::setChecked);
    }
    return true;
}

bool MainWindow::initAlarmWidget()
{
    qCDebug(lcWindow) << Q_FUNC_INFO << "start";
    baseTitle
        = QStringLiteral("%1 [Пульт охраны] [%2]")
              .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    setWindowTitle(baseTitle);
    parts->alarms = std::make_unique<AlarmsManager>(context, &host);
    alarmsManager = parts->alarms.get();
    if (DevicesList* list = monitoringWidget ? monitoringWidget->devicesList() : nullptr) {
        alarmsManager->setDevicesModel(list->proxyModel());
        connect(alarmsManager, &AlarmsManager::favoriteMarkRequested, list,
            &DevicesList::setFavoriteMark);
    }
    if (DevicesTab* objects = monitoringWidget ? monitoringWidget->devicesTab() : nullptr) {
        connect(
            alarmsManager, &AlarmsManager::showObjectInfo, objects, &DevicesTab::showObjectInfo);
        // The objects page's "Звук" button silences the siren, both ways.
        if (QAbstractButton* mute = objects->muteSoundButton()) {
            // The check is set before the toggled connection, so this first setChecked does not
            // call setMuteSound back; later the two-way loop stops because setChecked with the
            // current value emits no toggled.
            mute->setChecked(alarmsManager->isMuted());
            connect(mute, &QAbstractButton::toggled, alarmsManager, &AlarmsManager::setMuteSound);
            connect(alarmsManager, &AlarmsManager::muteSoundChanged, mute,
                &QAbstractButton::setChecked);
        }
    }
    qCDebug(lcWindow) << Q_FUNC_INFO << "complited";
    return true;
}

bool MainWindow::connectWidgets()
{
    qCDebug(lcWindow) << Q_FUNC_INFO;
    // Report geozone choices reach the map zones only when the zones, the dock and the reports
    // page all exist.
    if (geoZones && monitoringWidget && monitoringWidget->reportsPage())
        connect(monitoringWidget->reportsPage(), &ReportsTab::geozoneSelected, geoZones,
            &GeoZones::onGeozoneSelected);
    // Every connection below targets the map or its track layer, so without the map they are
    // skipped.
    if (!webMap)
        return true;
    if (noticesWidget)
        connect(noticesWidget, &NoticesWidget::showNoticePopup, webMap, &WebMap::openNoticePopup);
    TrackLayer* track = parts->trackLayer.get();
    if (chartDock && track)
        connect(chartDock, &ChartDockWidget::pointSelected, track,
            [track](ChartPoint& point) { track->centerOnChartTime(qint64(point.time)); });
    if (monitoringWidget && track)
        connect(monitoringWidget, &MonitoringWidget::clearTrack, track, &TrackLayer::clear);
    return true;
}

void MainWindow::testSecureConnection()
{
    // The probe is parented to the window; only its failure is handled, and a success does nothing
    // here.
    auto* probe = new SecureConnectionProbe(this);
    connect(probe, &SecureConnectionProbe::failed, this, &MainWindow::offerToDisableSsl);
    probe->start(secureProbeUrl);
}

void MainWindow::offerToDisableSsl()
{
    const auto answer = ModalBox::question(this, QStringLiteral("Ошибка"),
        QStringLiteral("Возможно существуют проблемы с установлением защищенного SSL "
                       "подключения.<br>Отключить режим SSL? (выберите <b>НЕТ</b>, "
                       "если не уверены, затем обратитесь к администратору)"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Anything but Yes, closing the box included, keeps SSL; No is the default button.
    if (answer != QMessageBox::Yes)
        return;
    // Only the stored setting changes; the running client keeps its address until the program
    // restarts, as the message says.
    writeSetting(*settings, SettingsKeys::Ssl, false);
    ModalBox::information(this, QStringLiteral("Режим SSL отключен"),
        QStringLiteral("Перезагрузите программу для применения настроек"));
}

void MainWindow::onInitComplited()
{
    // A window closed before its start-up ended has given up its client and
    // pages: nothing may start now.
    if (isTerminated)
        return;
    showMaximized();
    // A failed init still shows the window; 50 ms later the critical box appears,
    // commonData.closing is set and the window closes.
    if (!initOk) {
        QTimer::singleShot(50, this, [this] {
            ModalBox::critical(this, QStringLiteral("Критическая ошибка"),
                QStringLiteral("Ошибка запуска программы. Переустановка "
                               "программы поможет решить эту проблему"));
            commonData.closing = true;
            close();
        });
        return;
    }
    applyAllSettings(false);
    QTimer::singleShot(1000, this, [this] { checkForUpdates(false, true); });
    // With no stored user the default is the demo login itself, so a first run also opens the
    // log-in dialog.
    if (readSetting(*settings, SettingsKeys::User, QString::fromLatin1(Deployment::DemoLogin))
            .toString()
        == QLatin1String(Deployment::DemoLogin))
        showAuthDialog();
    // The client is activated last, after the settings are applied.
    client->setIsActive(true);
}

void MainWindow::onNoticeClicked(QJsonObject notice)
{
    if (!notice.contains(QStringLiteral("receiverData")))
        return;
    // receiverData holds JSON as a string and is parsed a second time; text that is not a JSON
    // object gives an empty object, and the idDev check then returns.
    const QJsonDocument doc
        = QJsonDocument::fromJson(notice.value(QStringLiteral("receiverData")).toString().toUtf8());
    const QJsonObject data = doc.object();
    if (!data.contains(QStringLiteral("idDev")))
        return;
    DevicesList* objects = monitoringWidget ? monitoringWidget->devicesList() : nullptr;
    if (!objects)
        return;
    // An id the list does not have (or filters out) leaves the selection alone.
    objects->treeModel()->setCurrentItemByTag(
        data.value(QStringLiteral("idDev")).toVariant().toInt());
}

// Hints made here use the value 200 for the layout's opacity argument; when given, `slot` keeps
// the label so that removeHint can take it away later.
void MainWindow::showHint(HintLabel** slot, const QString& text, int kind, int showTime)
{
    if (!hintLayout)
        return;
    HintLabel* hint = hintLayout->addHint(text, kind, showTime, 200);
    if (slot)
        *slot = hint;
}

// The slot is cleared even without a layout, so a later showHint can fill it again; `slot` itself
// must not be null, since it is dereferenced.
void MainWindow::removeHint(HintLabel** slot)
{
    if (hintLayout && *slot)
        hintLayout->removeHint(*slot);
    *slot = nullptr;
}
