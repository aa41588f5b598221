#ifndef TRASVIO_MONITORINGWIDGET_H
#define TRASVIO_MONITORINGWIDGET_H

#include "window/monitoringtabwidget.h"

#include <QDockWidget>
#include <QList>
#include <QTimer>

class CommonData;
class HintLayout;
class IfaceWidgetPlugin;
class NoticesInterface;
class QMainWindow;
class QMenu;
class QSettings;
class QSqlDatabase;
class UserAccount;
class WebSocketClient;

// The left dock: the objects, events and reports pages and the widget
// plug-ins, all given the main window's context.
class MonitoringWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit MonitoringWidget(QMainWindow* mainWindow);
    ~MonitoringWidget() override;

    void setClient(WebSocketClient* c) { client = c; }
    void setCommonData(CommonData* data);
    void setNoticesInterface(NoticesInterface* notices) { noticesInterface = notices; }
    void init();
    void start();
    void reset();

    void addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock);
    HintLayout* hintLayout() const;
    QMenu* pluginsMenu() const { return menuPlugins; }
    QList<IfaceWidgetPlugin*> plugins() const { return loadedPlugins; }
    MonitoringTabWidget* tabs() { return &tabWidget; }

    // Loads the widget plug-ins of `dir` (normally pluginsDirectory()).
    bool loadPlugins();
    bool loadPlugins(const QString& dir);
    // The "plugins" directory beside the executable in `appDirPath` (one
    // level up from a "debug" or "release" build directory); empty when
    // there is no such directory.
    static QString pluginsDirectory(const QString& appDirPath);

    // Filled in by the main window before init().
    QSqlDatabase* db = nullptr;
    QSettings* settings = nullptr;
    UserAccount* account = nullptr;

signals:
    void clearTrack();

public slots:
    void onTabChanged(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onEventsPageStep();

    MonitoringTabWidget tabWidget;
    QMainWindow* mainWindow;
    WebSocketClient* client = nullptr;
    CommonData* commonData = nullptr;
    NoticesInterface* noticesInterface = nullptr;
    QMenu* menuPlugins = nullptr;
    QList<IfaceWidgetPlugin*> loadedPlugins;
    QTimer eventsPageTimer;
    int lastTabIndex = 0;
};

#endif
