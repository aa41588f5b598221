#include "window/monitoringwidget.h"
#include "ui_monitoringtabwidget.h"

#include "commondata.h"
#include "hint/hintlayout.h"
#include "ifacewidgetplugin.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QPluginLoader>
#include <QPushButton>
#include <QStatusBar>

namespace {
constexpr int kEventsTab = 1;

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

MonitoringWidget::MonitoringWidget(QMainWindow* mainWindow)
    : QDockWidget(mainWindow, Qt::WindowFlags())
    , tabWidget(this)
    , mainWindow(mainWindow)
{
    setWindowTitle(QStringLiteral("Мониторинг"));
    setWidget(&tabWidget);
}

MonitoringWidget::~MonitoringWidget()
{
    qDebug() << Q_FUNC_INFO;
    eventsPageTimer.stop();
    if (commonData)
        disconnect(commonData, nullptr, this, nullptr);
    // The plug-ins stay loaded for the whole run, but their menu has no
    // parent and would otherwise never be freed; deleting it also takes it
    // out of the menu bar.
    delete menuPlugins;
}

void MonitoringWidget::setCommonData(CommonData* data)
{
    commonData = data;
    eventsPageTimer.setSingleShot(true);
    eventsPageTimer.setInterval(500);
    connect(&eventsPageTimer, &QTimer::timeout, this, &MonitoringWidget::onEventsPageStep,
            Qt::UniqueConnection);
    connect(commonData, &CommonData::idDevChanged, this, [this] {
        if (commonData->idDev <= 0)
            return;
        eventsPageTimer.start();
    });
}

void MonitoringWidget::init()
{
    qDebug() << Q_FUNC_INFO << "start";
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The history page is not used.
    tabWidget.removeTab(2);
    connect(&tabWidget, &QTabWidget::currentChanged, this, &MonitoringWidget::onTabChanged);
    loadPlugins();
    qDebug() << Q_FUNC_INFO << "complited";
}

void MonitoringWidget::start() {}

void MonitoringWidget::reset()
{
    tabWidget.setCurrentIndex(0);
    setFocus(Qt::OtherFocusReason);
}

void MonitoringWidget::onEventsPageStep()
{
    const int id = commonData ? commonData->idDev : 0;
    // Disabling the current tab makes the tab bar pick a neighbour itself,
    // so whether the user stood on the events tab is read first.
    const bool onEvents = tabWidget.currentIndex() == kEventsTab;
    tabWidget.setTabEnabled(kEventsTab, id > 0);
    if (id <= 0 && onEvents)
        tabWidget.setCurrentIndex(0);
}

void MonitoringWidget::onTabChanged(int index)
{
    lastTabIndex = index;
    if (index == 0 || index == 2)
        emit clearTrack();
}

void MonitoringWidget::addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock)
{
    if (mainWindow)
        mainWindow->addDockWidget(area, dock);
}

HintLayout* MonitoringWidget::hintLayout() const
{
    if (!mainWindow || !mainWindow->centralWidget())
        return nullptr;
    return qobject_cast<HintLayout*>(mainWindow->centralWidget()->layout());
}

void MonitoringWidget::closeEvent(QCloseEvent* event)
{
    qDebug() << Q_FUNC_INFO;
    QDockWidget::closeEvent(event);
}

QString MonitoringWidget::pluginsDirectory(const QString& appDirPath)
{
    QDir dir(appDirPath);
    const QString name = dir.dirName().toLower();
    if (name == QLatin1String("debug") || name == QLatin1String("release"))
        dir.cdUp();
    // Without a "plugins" directory nothing is loaded: the libraries that
    // stand beside the executable are not plug-ins.
    if (!dir.cd(QStringLiteral("plugins")))
        return QString();
    return dir.absolutePath();
}

bool MonitoringWidget::loadPlugins()
{
    return loadPlugins(pluginsDirectory(QCoreApplication::applicationDirPath()));
}

bool MonitoringWidget::loadPlugins(const QString& path)
{
    qDebug() << Q_FUNC_INFO << path;
    if (path.isEmpty())
        return true;
    QDir dir(path);
    dir.setNameFilters({sharedLibraryFilter()});
    const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& fileName : files) {
        const QString filePath = dir.absoluteFilePath(fileName);
        QPluginLoader loader(filePath);
        QObject* root = loader.instance();
        if (!root) {
            qDebug() << "Wrong plugin" << filePath << loader.errorString();
            continue;
        }
        auto* plugin = qobject_cast<IfaceWidgetPlugin*>(root);
        if (!plugin) {
            qDebug() << "Wrong plugin interface" << filePath;
            loader.unload();
            continue;
        }
        qDebug() << "plugin file, iface verison:" << fileName << plugin->name()
                 << plugin->ifaceVersion();
        if (plugin->ifaceVersion() != QLatin1String("1.12")) {
            qDebug() << "Plugin rejected: interface version 1.12 required," << filePath;
            if (HintLayout* hints = hintLayout())
                hints->addHint(QStringLiteral("Ошибка загрузки плагина \"%1\": несовместимая версия")
                                   .arg(plugin->name()),
                               1, 10000, 200);
            loader.unload();
            continue;
        }

        plugin->setParentWidget(this);
        plugin->setMainWindow(mainWindow);
        plugin->setConnectionContext(client, db, account, commonData);
        plugin->setDevicesTree(nullptr);
        plugin->setEventsTree(nullptr);
        plugin->setNoticesInterface(noticesInterface);
        plugin->setSettings(settings);

        const QIcon icon = plugin->icon();
        auto* button = new QPushButton(icon, QString());
        button->setCheckable(true);
        button->setMaximumSize(240, 24);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setToolTip(plugin->description().isEmpty() ? plugin->shortName()
                                                           : plugin->description());
        if (icon.isNull())
            button->setText(plugin->shortName());
        if (mainWindow)
            mainWindow->statusBar()->addWidget(button, 0);

        plugin->setToggleWidgets(button, nullptr);
        plugin->connectToggleWidgets();

        if (!menuPlugins)
            menuPlugins = new QMenu(QStringLiteral("Плагины"));
        auto* action = new QAction(
            QStringLiteral("%1 [%2]").arg(plugin->name(), plugin->version()), menuPlugins);
        action->setCheckable(true);
        connect(button, &QPushButton::toggled, action, &QAction::setChecked);
        connect(action, &QAction::toggled, button, &QPushButton::setChecked);
        menuPlugins->addAction(action);

        loadedPlugins.append(plugin);
    }
    return true;
}
