/*
 * Carries out the window interface over a QMainWindow held through a guarded pointer, so calls do
 * nothing once the window or the monitoring dock is gone. Panels are placed against the central
 * widget, docks go into the window, and docks are tabbed beside the dock given to
 * setMonitoringDock.
 */
#include "app/mainwindowhost.h"

#include "placewidget.h"

#include <QDockWidget>
#include <QMainWindow>

MainWindowHost::MainWindowHost(QMainWindow* window)
    : m_window(window)
{
}

void MainWindowHost::setMonitoringDock(QDockWidget* dock)
{
    m_monitoring = dock;
}

QMainWindow* MainWindowHost::hostWindow() const
{
    return m_window;
}

QWidget* MainWindowHost::hostCentralWidget() const
{
    return m_window ? m_window->centralWidget() : nullptr;
}

void MainWindowHost::placeAtMapTopRight(QWidget* panel)
{
    // The central widget's position is given in its parent's (the main
    // window's) coordinates, so that parent maps it to the screen.
    QWidget* central = hostCentralWidget();
    if (!panel || !central || !central->parentWidget())
        return;
    placeWidgetNear(Qt::AlignRight | Qt::AlignTop, central->parentWidget(), central, panel);
    // The inset moves the panel left by its x and down by its y from where placeWidgetNear put it:
    // inset (10, 40) takes a panel at (900, 60) to (890, 100).
    panel->move(panel->pos() + QPoint(-m_mapTopRightInset.x(), m_mapTopRightInset.y()));
}

void MainWindowHost::addDock(Qt::DockWidgetArea area, QDockWidget* dock)
{
    if (m_window && dock)
        m_window->addDockWidget(area, dock);
}

void MainWindowHost::tabifyWithMonitoring(QDockWidget* dock)
{
    // Skipped when there is no window, no monitoring dock or no dock, or when the dock would be
    // tabbed with itself.
    if (!m_window || !m_monitoring || !dock || m_monitoring == dock)
        return;
    m_window->tabifyDockWidget(m_monitoring, dock);
    dock->raise();
}
