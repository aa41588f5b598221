#ifndef TRASVIO_WINDOWHOST_H
#define TRASVIO_WINDOWHOST_H

#include <Qt>

class QDockWidget;
class QMainWindow;
class QWidget;

// What a feature may ask of the window that hosts it: a place for its docks
// and the map in the middle. Features hold this interface, never the window.
class WindowHost
{
public:
    virtual ~WindowHost() = default;

    // The top-level window: parent of the docks; the plug-in interface
    // takes it.
    virtual QMainWindow* hostWindow() const = 0;
    // The map in the middle, over which panels and docks are placed.
    virtual QWidget* hostCentralWidget() const = 0;
    // Moves `panel` (a floating window) into the map's top-right corner,
    // clear of what the map page itself keeps in that corner.
    virtual void placeAtMapTopRight(QWidget* panel) = 0;
    virtual void addDock(Qt::DockWidgetArea area, QDockWidget* dock) = 0;
    // Puts `dock` (already in the left area) in a tab beside the monitoring
    // dock and brings it to the front.
    virtual void tabifyWithMonitoring(QDockWidget* dock) = 0;
};

#endif
