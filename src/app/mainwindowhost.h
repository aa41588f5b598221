#ifndef TRASVIO_MAINWINDOWHOST_H
#define TRASVIO_MAINWINDOWHOST_H

#include "app/windowhost.h"

#include <QPoint>
#include <QPointer>

// The window interface over a QMainWindow; the main window holds one, and a
// test hosts a feature in a bare QMainWindow with one.
class MainWindowHost : public WindowHost
{
public:
    explicit MainWindowHost(QMainWindow* window);

    // The dock that other left docks are tabbed with.
    void setMonitoringDock(QDockWidget* dock);
    // How far a panel in the map's top-right corner stands in from the
    // map's right edge (x) and down from its top (y); none by default.
    void setMapTopRightInset(const QPoint& inset) { m_mapTopRightInset = inset; }

    QMainWindow* hostWindow() const override;
    QWidget* hostCentralWidget() const override;
    void placeAtMapTopRight(QWidget* panel) override;
    void addDock(Qt::DockWidgetArea area, QDockWidget* dock) override;
    void tabifyWithMonitoring(QDockWidget* dock) override;

private:
    QPointer<QMainWindow> m_window;
    QPointer<QDockWidget> m_monitoring;
    QPoint m_mapTopRightInset;
};

#endif
