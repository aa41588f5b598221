#ifndef TRASVIO_PLUGINLOADER_H
#define TRASVIO_PLUGINLOADER_H

#include "app/featurecontext.h"

#include <QList>
#include <QString>

class IfaceWidgetPlugin;
class QMainWindow;
class QMenu;
class QWidget;
class QmlTreeProxyModel;

// What the host hands every widget plug-in. All of it stays the host's.
struct PluginHostContext
{
    // The client, cache, account, CommonData, notice channels and settings
    // the features share; a rejected plug-in is reported in its hints (which
    // may be null).
    FeatureContext services;
    QWidget* parentWidget = nullptr;
    QMainWindow* mainWindow = nullptr;
    QmlTreeProxyModel* devicesTree = nullptr;
    QmlTreeProxyModel* eventsTree = nullptr;
};

// Loads the widget plug-ins of a directory. Each accepted plug-in gets the
// host's context, a checkable button in the main window's status bar and a
// checkable entry in the "Плагины" menu; button and entry mirror each other.
// The plug-ins stay loaded for the whole run.
class PluginLoader
{
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // The "plugins" directory beside the executable in `appDirPath` (one
    // level up from a "debug" or "release" build directory); when there is
    // no such directory, the directory it would be in.
    static QString pluginsDirectory(const QString& appDirPath);

    // Loads every plug-in file of `dir`; an empty `dir` loads nothing.
    void load(const QString& dir, const PluginHostContext& context);

    // Null until the first plug-in is accepted.
    QMenu* menu() const { return m_menu; }
    QList<IfaceWidgetPlugin*> plugins() const { return m_plugins; }

private:
    void addSwitches(IfaceWidgetPlugin* plugin, QMainWindow* mainWindow);

    QMenu* m_menu = nullptr;
    QList<IfaceWidgetPlugin*> m_plugins;
};

#endif
