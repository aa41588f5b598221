// Closing the window and ending the program.
#include "window/mainwindow.h"

#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "updater/updatecoordinator.h"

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
    delete client;
    client = nullptr;
    delete settings;
}
