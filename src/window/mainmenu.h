#ifndef TRASVIO_MAINMENU_H
#define TRASVIO_MAINMENU_H

#include <QObject>

class QDockWidget;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's menu bar: "Подключение", "Вид", "Карта", the plug-ins
// menu when there is one, and "Помощь". It only raises signals; the window
// connects them to what they do. A feature adds its own entries through the
// menu accessors.
class MainMenu : public QObject
{
    Q_OBJECT
public:
    // `monitoringDock` gets the checkable "Мониторинг" entry and may be null;
    // `pluginsMenu` is added when not null. `window` parents the Qt about box.
    MainMenu(QMenuBar* bar, QWidget* window, QDockWidget* monitoringDock, QMenu* pluginsMenu);

    QMenu* connectionMenu() const { return m_connection; }
    QMenu* viewMenu() const { return m_view; }
    QMenu* mapMenu() const { return m_map; }
    QMenu* helpMenu() const { return m_help; }

signals:
    void authRequested();
    void settingsRequested();
    void exitRequested();
    void homeLocationRequested();
    void screenshotRequested();
    void updateCheckRequested();
    void aboutRequested();
    void changelogRequested();

private:
    QMenu* m_connection = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_map = nullptr;
    QMenu* m_help = nullptr;
};

#endif
