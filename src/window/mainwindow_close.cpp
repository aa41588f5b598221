// Closing the window and ending the program.
#include "window/mainwindow.h"
#include "applogging.h"

#include "charts/chartdockwidget.h"
#include "notices/noticeswidget.h"
#include "objects/iconsdownloadmanager.h"
#include "updater/updatecoordinator.h"
#include "window/mainmenu.h"
#include "window/mainwindowparts.h"

#include <QCloseEvent>
#include <QDebug>
#include <QSettings>
#include <QSqlDatabase>
#include <QThreadPool>

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (isTerminated)
        return;
    setIsTerminated(true);
    qCDebug(lcWindow) << "Closing application...";
    tearDown();
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    event->accept();
}

void MainWindow::tearDown()
{
    if (!parts)
        return;
    disconnect(&commonData, nullptr, nullptr, nullptr);
    if (client)
        disconnect(client, nullptr, nullptr, nullptr);
    if (monitoringWidget) {
        disconnect(monitoringWidget, nullptr, nullptr, nullptr);
        monitoringWidget->close();
    }
    if (geoZones)
        disconnect(geoZones, nullptr, nullptr, nullptr);
    commonData.closing = true;
    updates->shutDown();

    // Background jobs may still be writing the cache through their own
    // connections: let them finish before the pages and connections go.
    QThreadPool::globalInstance()->waitForDone();

    sessionFeatures.clear();
    client = nullptr;
    geocoder = nullptr;
    monitoringWidget = nullptr;
    webMap = nullptr;
    geoZones = nullptr;
    alarmsManager = nullptr;
    parts.reset();
}

MainWindow::~MainWindow()
{
    qCDebug(lcWindow) << Q_FUNC_INFO;
    updates->installIfRequested();
    tearDown();
    // The settings outlive every feature: the ones the window parents go
    // now, before the settings they were built with, instead of after them
    // with the window's children.
    delete noticesWidget;
    delete chartDock;
    delete iconsManager;
    delete menu;
    delete updates;
    delete settings;
}
