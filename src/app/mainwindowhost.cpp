#include "app/mainwindowhost.h"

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

void MainWindowHost::addDock(Qt::DockWidgetArea area, QDockWidget* dock)
{
    if (m_window && dock)
        m_window->addDockWidget(area, dock);
}

void MainWindowHost::tabifyWithMonitoring(QDockWidget* dock)
{
    if (!m_window || !m_monitoring || !dock || m_monitoring == dock)
        return;
    m_window->tabifyDockWidget(m_monitoring, dock);
    dock->raise();
}
