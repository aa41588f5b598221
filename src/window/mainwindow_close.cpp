// Closing the window and ending the program.
#include "window/mainwindow.h"

#include "alarms/alarmsmanager.h"
#include "geozones/geozones.h"
#include "map/geocoder.h"
#include "session/mywebsocketclient.h"
#include "settingskeys.h"
#include "updater/updatecoordinator.h"
#include "window/monitoringwidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (isTerminated)
        return;
    setIsTerminated(true);
    qDebug() << "Closing application...";

    disconnect(&commonData, nullptr, nullptr, nullptr);
    if (client)
        disconnect(client, nullptr, nullptr, nullptr);
    if (monitoringWidget)
        disconnect(monitoringWidget, nullptr, nullptr, nullptr);
    if (geoZones) {
        disconnect(geoZones, nullptr, nullptr, nullptr);
        writeSetting(*settings, SettingsKeys::GeoZonesLayer, geoZones->isLayerVisible());
        delete geoZones;
        geoZones = nullptr;
    }
    commonData.closing = true;
    updates->shutDown();

    // Background jobs may still be writing the cache through their own
    // connections: let them finish before the pages and connections go.
    QThreadPool::globalInstance()->waitForDone();

    if (monitoringWidget) {
        monitoringWidget->close();
        delete monitoringWidget;
        monitoringWidget = nullptr;
    }
    session.end();
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);

    if (client) {
        delete client;
        client = nullptr;
    }
    event->accept();
}

void MainWindow::onInstallUpdatesRequested()
{
    updates->requestInstall();
}

MainWindow::~MainWindow()
{
    qDebug() << Q_FUNC_INFO;
    updates->installIfRequested();
    // A window ended without a close event (the update path) still lets
    // background jobs finish before its parts and the client go.
    QThreadPool::globalInstance()->waitForDone();
    // The guard console's dock and boxes hang on this window, and it reads
    // the objects list of the monitoring dock: it goes first.
    delete alarmsManager;
    alarmsManager = nullptr;
    // The dock's pages save their settings when they go: before the
    // settings and the client they were given.
    delete monitoringWidget;
    monitoringWidget = nullptr;
    delete client;
    client = nullptr;
    delete geoZones;
    delete geocoder;
    delete settings;
}
