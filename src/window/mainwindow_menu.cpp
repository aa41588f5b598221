// The window's status bar, menu wiring, about box, settings, what's new,
// update checks and hidden keys.
#include "window/mainwindow.h"
#include "applogging.h"

#include "general.h"
#include "geozones/geozones.h"
#include "map/mywebview.h"
#include "map/mapactions.h"
#include "notices/noticeswidget.h"
#include "hint/hintlayout.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "settings/dialogsettings.h"
#include "objects/dashboarddock.h"
#include "objects/devicestab.h"
#include "settingskeys.h"
#include "splash/splashwhatnew.h"
#include "textviewer/textviewer.h"
#include "updater/updatecoordinator.h"
#include "window/mainmenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

// Gives both left corners to the left dock area, so a left dock runs the full window height beside
// the bottom area. baseTitle, the name and version, is kept so later titles can add the login to
// it. Always returns true.
bool MainWindow::initStatusBar()
{
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setWindowIcon(QIcon(QStringLiteral("./images/logo.ico")));
    baseTitle = QStringLiteral("%1 [%2]").arg(
        QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    setWindowTitle(baseTitle);
    // The label starts out reporting no connection; updateTrafficStat and onNetworkError rewrite
    // it later.
    statusLabel = new QLabel(QStringLiteral("Связь отсутствует"), this);
    statusBar()->addPermanentWidget(statusLabel, 0);
    statusBar()->show();
    return true;
}

void MainWindow::updateTrafficStat(qint64 size)
{
    // fetchAndAddOrdered returns the value before the addition, so size is added again: with 1000
    // bytes counted and size 500 the call returns 1000 and total is 1500. The counter grows even
    // when no label exists.
    const qint64 total = commonData.trafficBytes.fetchAndAddOrdered(size) + size;
    if (statusLabel)
        statusLabel->setText(QStringLiteral("Трафик: %1").arg(formatFileSize(total)));
}

bool MainWindow::initMainMenu()
{
    qCDebug(lcWindow) << Q_FUNC_INFO << "start";
    // The dock's plug-in menu is handed over only when the monitoring dock exists; otherwise the
    // menu gets nulls for both.
    menu = new MainMenu(menuBar(), this, monitoringWidget,
        monitoringWidget ? monitoringWidget->pluginsMenu() : nullptr);
    connect(menu, &MainMenu::authRequested, this, &MainWindow::showAuthDialog);
    connect(menu, &MainMenu::settingsRequested, this, &MainWindow::showDialogSettings);
    connect(menu, &MainMenu::exitRequested, this, &QWidget::close);
    connect(menu, &MainMenu::homeLocationRequested, this, &MainWindow::setHomeLocation);
    // A check from the menu counts as a user check, not the start-up one.
    connect(menu, &MainMenu::updateCheckRequested, this, [this] { checkForUpdates(true, false); });
    connect(menu, &MainMenu::aboutRequested, this, &MainWindow::aboutApplication);
    connect(menu, &MainMenu::changelogRequested, this, [this] { showWhatsNew(0); });
    // The map menu: the geozone layer first, then the map's own entries,
    // all above the home view and the screenshot.
    mapActions = new MapActions(webMap, webView, settings, this);
    mapActions->addTo(menu->mapMenu());
    // Inserting before the first entry puts the geozone layer action above the map entries; on an
    // empty menu value(0) yields null and Qt appends the action instead.
    if (geoZones)
        menu->mapMenu()->insertAction(
            menu->mapMenu()->actions().value(0), geoZones->createLayerAction(this));
    connect(menu, &MainMenu::screenshotRequested, mapActions, &MapActions::takeScreenshot);
    if (noticesWidget)
        menu->viewMenu()->addAction(noticesWidget->createMenuAction(this));
    if (geoZones)
        menu->viewMenu()->addAction(geoZones->createManagerAction(this));
    // The status-line submenu is added only when the objects page exists, which is after the
    // dock's init.
    if (DevicesTab* objects = monitoringWidget ? monitoringWidget->devicesTab() : nullptr)
        objects->fillStatusLineMenu(
            menu->viewMenu()->addMenu(QStringLiteral("Строка состояния объекта")));
    qCDebug(lcWindow) << Q_FUNC_INFO << "complited";
    return true;
}

void MainWindow::aboutApplication()
{
    QMessageBox::about(this,
        QStringLiteral("О программе %1 версия %2")
            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()),
        tr("<H2>Trasvio</H2>Универсальная система спутникового <b>ГЛОНАСС/GPS</b> "
           "мониторинга<br><br>"
           "Разработчик: ООО «Трасвио», Новосибирск, 2014–2026<br>"
           "Сайт проекта: <a href='https://trasvio.ru'>trasvio.ru</a><br>"
           "Техническая поддержка: <a href='mailto:support@trasvio.ru'>support@trasvio.ru</a>"));
}

void MainWindow::setHomeLocation()
{
    if (mapActions)
        mapActions->saveHomeView();
}

void MainWindow::applySettings()
{
    applyAllSettings(true);
}

// reloadUnchangedMap chooses between a forced map reload, as after the settings dialog, and a
// reload only when the providers changed. The proxy goes to the client first, then the debug flag,
// then the map and the dock.
void MainWindow::applyAllSettings(bool reloadUnchangedMap)
{
    qCDebug(lcWindow) << "Applying settings...";
    applyProxySettings();
    commonData.debug = readSetting(*settings, SettingsKeys::Debug, false).toBool();
    // The map providers may have changed. At start-up the view has just
    // loaded the page from these same settings: a second load would have the
    // page report ready twice, and the whole fleet rebuilt twice.
    if (webView) {
        if (reloadUnchangedMap)
            webView->loadMapUrl();
        else
            webView->loadMapUrlIfChanged();
    }
    if (monitoringWidget)
        monitoringWidget->applySettings();
}

void MainWindow::applyProxySettings()
{
    // The client must already exist, since it is dereferenced unchecked. Missing keys fall back to
    // a disabled proxy on localhost, port 3128; the port is cast to ushort.
    client->setProxySettings(readSetting(*settings, SettingsKeys::ProxyEnabled, false).toBool(),
        readSetting(*settings, SettingsKeys::ProxyHostName, QStringLiteral("localhost")).toString(),
        static_cast<ushort>(readSetting(*settings, SettingsKeys::ProxyPort, 3128).toUInt()),
        readSetting(*settings, SettingsKeys::ProxyUser, QStringLiteral("user")).toString(),
        readSetting(*settings, SettingsKeys::ProxyPassword, QStringLiteral("quillbox")).toString());
}

void MainWindow::showDialogSettings()
{
    // Each call builds a new dialog parented to the window. Its apply signal leads to
    // applySettings, so an apply from the dialog always reloads the map.
    auto* dialog = new DialogSettings(this);
    connect(dialog, &DialogSettings::applySettings, this, &MainWindow::applySettings);
    dialog->loadSettings(settings);
    dialog->setWebSocketClient(client);
    dialog->show();
}

void MainWindow::showWhatsNew(int delayMs)
{
    QWidget* window = nullptr;
    // A zero delay, as from the changelog menu entry, always opens the changelog viewer. With a
    // delay, the splash appears only while WhatsNewIssue is below 1: showWhatsNew(2000) with the
    // setting at 0 shows the splash after two seconds.
    if (delayMs == 0 || readSetting(*settings, SettingsKeys::WhatsNewIssue, 0).toInt() >= 1) {
        auto* viewer = new TextViewer(this);
        viewer->loadFile(QStringLiteral("./changelog.htm"));
        window = viewer;
    } else {
        window = new SplashWhatNew(settings, this);
    }
    if (delayMs == 0)
        window->show();
    else
        QTimer::singleShot(delayMs, window, &QWidget::show);
}

// The one-argument form never marks the check as the start-up one.
void MainWindow::checkForUpdates(bool userCheck)
{
    checkForUpdates(userCheck, false);
}

void MainWindow::checkForUpdates(bool userCheck, bool initCheck)
{
    // A closed window has ended its update check; the start-up check's
    // timer may still fire after the close.
    if (isTerminated)
        return;
    updates->checkForUpdates(userCheck, initCheck);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    // Only the Control and Shift bits are compared, so Ctrl+Shift+R also works with Alt held,
    // while Ctrl+R alone returns here.
    if ((event->modifiers() & both) != both)
        return;
    switch (event->key()) {
    case Qt::Key_D:
        qCDebug(lcWindow) << "Reloading the dashboard view";
        if (DevicesTab* objects = monitoringWidget ? monitoringWidget->devicesTab() : nullptr) {
            if (DeviceDashboard* dashboard = objects->dashboard())
                dashboard->init();
        }
        break;
    case Qt::Key_L:
        qCDebug(lcWindow) << "Hidden key: log mark";
        break;
    case Qt::Key_R:
        qCDebug(lcWindow) << "Enabling the reports tab";
        if (monitoringWidget)
            monitoringWidget->setTabEnabled(MonitoringTab::Reports, true);
        break;
    default:
        break;
    }
}
