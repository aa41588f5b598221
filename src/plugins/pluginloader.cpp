/*
 * Scans a directory for shared libraries and loads each one as a Qt plug-in. It keeps only those
 * that implement the widget plug-in interface and report the exact required version string. An
 * accepted plug-in receives the host's widgets, trees and shared services, and addSwitches then
 * gives it a checkable status-bar button plus a menu action that mirror each other. Rejected files
 * are logged and unloaded, and a version mismatch also raises a hint when a hint service exists.
 * The menu is created on the first accepted plug-in and freed by the destructor.
 */
#include "pluginloader.h"
#include "applogging.h"

#include "hintkind.h"
#include "hintlayout.h"
#include "ifacewidgetplugin.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QPluginLoader>
#include <QPushButton>
#include <QStatusBar>

namespace {
// Compared as an exact string, so "1.12.0" or "1.120" is rejected just like any other mismatch.
const QString RequiredInterfaceVersion = QStringLiteral("1.12");

// Only files with the platform's shared-library suffix are tried as plug-ins.
QString sharedLibraryFilter()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("*.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("*.dylib");
#else
    return QStringLiteral("*.so");
#endif
}
} // namespace

PluginLoader::~PluginLoader()
{
    // The plug-ins stay loaded for the whole run, but their menu has no
    // parent and would otherwise never be freed; deleting it also takes it
    // out of the menu bar.
    delete m_menu;
}

QString PluginLoader::pluginsDirectory(const QString& appDirPath)
{
    QDir dir(appDirPath);
    const QString name = dir.dirName().toLower();
    // The comparison ignores case, so a Debug or Release directory is stepped out of as well.
    if (name == QLatin1String("debug") || name == QLatin1String("release"))
        dir.cdUp();
    // Without a "plugins" directory the shared libraries beside the
    // executable are tried instead; those that are not plug-ins are logged
    // and passed over.
    dir.cd(QStringLiteral("plugins"));
    return dir.absolutePath();
}

void PluginLoader::load(const QString& path, const PluginHostContext& context)
{
    qCDebug(lcPlugins) << Q_FUNC_INFO << path;
    if (path.isEmpty())
        return;
    QDir dir(path);
    dir.setNameFilters({ sharedLibraryFilter() });
    // Files are taken in whatever order the file system lists them, and buttons and menu entries
    // are added in that same order.
    const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& fileName : files) {
        const QString filePath = dir.absoluteFilePath(fileName);
        QPluginLoader loader(filePath);
        // instance() loads the library and creates its root object; null means the file could not
        // be loaded as a Qt plug-in, and errorString gives the reason.
        QObject* root = loader.instance();
        if (!root) {
            qCDebug(lcPlugins) << "Wrong plugin" << filePath << loader.errorString();
            continue;
        }
        auto* plugin = qobject_cast<IfaceWidgetPlugin*>(root);
        if (!plugin) {
            qCDebug(lcPlugins) << "Wrong plugin interface" << filePath;
            // Nothing from a rejected library is kept, so it is unloaded straight away.
            loader.unload();
            continue;
        }
        qCDebug(lcPlugins) << "plugin file, iface verison:" << fileName << plugin->name()
                           << plugin->ifaceVersion();
        if (plugin->ifaceVersion() != RequiredInterfaceVersion) {
            qCDebug(lcPlugins) << "Plugin rejected: interface version" << RequiredInterfaceVersion
                               << "required," << filePath;
            // hints may be null, and then the rejection reaches only the log.
            if (context.services.hints)
                context.services.hints->addHint(
                    QStringLiteral("Ошибка загрузки плагина \"%1\": несовместимая версия")
                        .arg(plugin->name()),
                    HintKind::Warning, 10000, 200);
            loader.unload();
            continue;
        }

        plugin->setParentWidget(context.parentWidget);
        plugin->setMainWindow(context.mainWindow);
        const FeatureContext& services = context.services;
        plugin->setConnectionContext(
            services.client, services.database, services.account, services.commonData);
        plugin->setDevicesTree(context.devicesTree);
        plugin->setEventsTree(context.eventsTree);
        plugin->setNoticesInterface(services.notices);
        plugin->setSettings(services.settings);
        // Switches are added only after every host object has been set, and before the plug-in is
        // stored.
        addSwitches(plugin, context.mainWindow);
        m_plugins.append(plugin);
    }
}

void PluginLoader::addSwitches(IfaceWidgetPlugin* plugin, QMainWindow* mainWindow)
{
    const QIcon icon = plugin->icon();
    auto* button = new QPushButton(icon, QString());
    button->setCheckable(true);
    button->setMaximumSize(240, 24);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setToolTip(
        plugin->description().isEmpty() ? plugin->shortName() : plugin->description());
    // A plug-in without an icon shows its short name as the button text, and the tooltip falls
    // back to the short name when there is no description.
    if (icon.isNull())
        button->setText(plugin->shortName());
    // Without a main window the button is still created and handed to the plug-in, but it is
    // placed nowhere.
    if (mainWindow)
        mainWindow->statusBar()->addWidget(button, 0);

    // The plug-in receives the button, with null for the second toggle widget, before
    // connectToggleWidgets wires them.
    plugin->setToggleWidgets(button, nullptr);
    plugin->connectToggleWidgets();

    if (!m_menu)
        m_menu = new QMenu(QStringLiteral("Плагины"));
    auto* action
        = new QAction(QStringLiteral("%1 [%2]").arg(plugin->name(), plugin->version()), m_menu);
    action->setCheckable(true);
    // The two connections mirror each other without looping, because Qt emits toggled only when
    // the checked state actually changes.
    QObject::connect(button, &QPushButton::toggled, action, &QAction::setChecked);
    QObject::connect(action, &QAction::toggled, button, &QPushButton::setChecked);
    m_menu->addAction(action);
}
