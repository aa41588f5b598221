/*
 * Gives the window's menu its two map switches and provides the home-view and screenshot commands,
 * all acting on the WebMap. Both switches are read from the settings. Clustering is written back
 * on each click. The saved state reaches the map only through addTo; the two slots work without
 * it.
 */
#include "map/mapactions.h"

#include "map/webmap.h"
#include "settingskeys.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

QString screenshotFileName(const QString& objectName, const QDateTime& time)
{
    // The time part uses hyphens in place of colons (dd-MM-yy HH-mm), so it can be used in a file
    // name.
    QString name = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Карта ");
    if (!objectName.isEmpty())
        name += QLatin1Char('\'') + objectName + QStringLiteral("' ");
    return name + time.toString(QStringLiteral("dd-MM-yy HH-mm"));
}

MapActions::MapActions(WebMap* map, QWidget* mapView, QSettings* settings, QWidget* window)
    : QObject(window)
    , m_map(map)
    , m_mapView(mapView)
    , m_settings(settings)
    , m_window(window)
{
}

void MapActions::addTo(QMenu* menu)
{
    if (!m_map || !menu)
        return;
    // value(0) gives null on an empty menu, and insertAction with a null action appends. The
    // entries therefore go above a filled menu's first entry, or simply into an empty menu.
    QAction* before = menu->actions().value(0);
    auto* cluster = new QAction(QStringLiteral("Группировать объекты"), m_window);
    cluster->setCheckable(true);
    cluster->setChecked(readSetting(*m_settings, SettingsKeys::MapGroupsCluster, true).toBool());
    menu->insertAction(before, cluster);
    // triggered fires only on user clicks, not on setChecked. Only a click rebuilds the markers
    // and writes the setting; the saved state is applied once below.
    connect(cluster, &QAction::triggered, this, [this](bool on) {
        m_map->enableGroupsCluster(on);
        writeSetting(*m_settings, SettingsKeys::MapGroupsCluster, on);
    });
    m_map->enableGroupsCluster(cluster->isChecked());

    auto* animation = new QAction(QStringLiteral("Анимация на карте"), m_window);
    animation->setCheckable(true);
    animation->setChecked(readSetting(*m_settings, SettingsKeys::MapAnimation, true).toBool());
    menu->insertAction(before, animation);
    // toggled also fires on a programmatic setChecked, so every change of the check reaches the
    // map.
    connect(animation, &QAction::toggled, m_map, &WebMap::setAnimation);
    m_map->setAnimation(animation->isChecked());
}

void MapActions::saveHomeView()
{
    if (m_map)
        m_map->saveMapPosition();
}

void MapActions::takeScreenshot()
{
    if (!m_mapView)
        return;
    // The picture is grabbed before the dialog opens, so it shows the map and not the dialog over
    // it.
    const QPixmap picture = m_mapView->grab();
    const QString suggested = screenshotFileName(QString(), QDateTime::currentDateTime());
    const QString fileName = QFileDialog::getSaveFileName(
        m_window, QStringLiteral("Сохранение"), suggested, QStringLiteral("Изображения (*.png)"));
    if (fileName.isEmpty())
        return;
    picture.save(fileName, "PNG");
    // Opens the saved picture with the system's handler for the file.
    QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + fileName));
}
