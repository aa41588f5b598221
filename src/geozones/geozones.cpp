/*
 * Ties the geozone feature to the main window. The constructor creates the client and restores the
 * saved layer choice. setGeozonesVisible creates, hides or deletes the map layer, and showWidget
 * creates the manager dock on first open and reloads the lists. onCloseWidget runs when the dock
 * is destroyed and deletes the layer unless it is still wanted. The layer lives while it is shown
 * or the dock exists; the client lives until this object goes.
 */
#include "geozones.h"
#include "applogging.h"

#include "geozonesclient.h"
#include "geozonesdock.h"
#include "geozoneslayer.h"
#include "app/windowhost.h"
#include "map/webscriptsmanager.h"
#include "settingskeys.h"

#include <QAction>
#include <QDebug>
#include <QMainWindow>
#include <QModelIndex>
#include <QSettings>

GeoZones::GeoZones(const FeatureContext& context, WebScriptsManager* scripts, WindowHost* host)
    : m_scripts(scripts)
    , m_settings(context.settings)
    , m_host(host)
    , m_hints(context.hints)
{
    m_client = new GeoZonesClient(context.client, context.database, context.account);
    // Without settings the layer starts hidden, and no layer is made until it is shown.
    if (m_settings)
        setGeozonesVisible(readSetting(*m_settings, SettingsKeys::GeoZonesLayer, false).toBool());
}

GeoZones::~GeoZones()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    if (m_settings)
        writeSetting(*m_settings, SettingsKeys::GeoZonesLayer, m_layerVisible);
    // Disconnecting keeps the dock's destroyed signal from reaching onCloseWidget on this object
    // while it is being destroyed. deleteLater lets the dock, client and layer go after the
    // current events.
    if (m_dock) {
        // Its pages still use the layer while they go.
        m_dock->disconnect(this);
        m_dock->deleteLater();
    }
    if (m_client)
        m_client->deleteLater();
    if (m_layer)
        m_layer->deleteLater();
}

GeoZonesDock* GeoZones::dock() const
{
    return m_dock;
}

void GeoZones::reload()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    // The cached lists are shown first. Then the server is asked for groups, which chain into
    // geozones, and for routes. The forced flag makes an unchanged geozone answer still reload the
    // cache.
    m_client->loadAll();
    m_client->getGeoZonesGroups(true);
    m_client->getRoutes(true);
}

// Hiding deletes the layer at once only when no manager dock is open; showing creates the layer if
// there is none.
void GeoZones::setGeozonesVisible(bool visible)
{
    m_layerVisible = visible;
    if (visible) {
        initLayer();
        if (m_layer)
            m_layer->setZonesShown(true);
    } else if (m_layer && m_dock) {
        // The open manager keeps working with the layer: it is only hidden,
        // and goes when the manager closes.
        m_layer->setZonesShown(false);
    } else if (m_layer) {
        delete m_layer;
        m_layer = nullptr;
    }
}

void GeoZones::initLayer()
{
    // A layer needs the map page's script runner. Once that runner is destroyed, m_scripts reads
    // null and no layer is made.
    if (m_layer || !m_scripts)
        return;
    m_layer = new GeoZonesLayer(m_scripts);
    GeoZonesLayer* layer = m_layer;
    // The layer is the connection's context, so deleting the layer also ends it. Until then, every
    // newly loaded geozone list is redrawn.
    connect(m_client, &GeoZonesClient::geozonesLoaded, layer, [this, layer] {
        layer->setGeoZones(m_client->geozones());
        layer->reload();
    });
    m_layer->setGeoZones(m_client->geozones());
    m_layer->reload();
}

void GeoZones::showWidget(bool visible)
{
    if (!visible) {
        if (m_dock)
            m_dock->close();
        return;
    }
    if (m_dock) {
        m_dock->show();
        return;
    }
    initLayer();
    m_dock = new GeoZonesDock(m_host ? m_host->hostWindow() : nullptr, m_hints);
    m_dock->setGeoClient(m_client);
    m_dock->setGeoLayer(m_layer);
    m_dock->connectSpinners();
    // The dock's destruction, not its closing, clears m_dock through onCloseWidget.
    connect(m_dock, &QObject::destroyed, this, &GeoZones::onCloseWidget);
    connect(m_dock, &GeoZonesDock::refresh, this, &GeoZones::reload);
    reload();
    // A dock must belong to one of the window's areas before it can be
    // tabbed; otherwise it would sit over the window's top corner.
    if (m_host)
        m_host->addDock(Qt::LeftDockWidgetArea, m_dock);
    m_dock->show();
    if (m_host)
        m_host->tabifyWithMonitoring(m_dock);
}

QAction* GeoZones::createLayerAction(QObject* parent)
{
    auto* action = new QAction(QStringLiteral("Отображать геозоны"), parent);
    action->setCheckable(true);
    action->setChecked(isLayerVisible());
    connect(action, &QAction::toggled, this, [this](bool visible) {
        setGeozonesVisible(visible);
        reload();
    });
    return action;
}

QAction* GeoZones::createManagerAction(QObject* parent)
{
    auto* action = new QAction(QStringLiteral("Менеджер геозон/маршрутов"), parent);
    action->setObjectName(QStringLiteral("actionGeozonesManager"));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, &GeoZones::showWidget);
    // widgetClosed(false) unchecks this entry whenever the dock is destroyed, even when it was
    // closed some other way.
    connect(this, &GeoZones::widgetClosed, action, &QAction::setChecked);
    return action;
}

void GeoZones::onGeozoneSelected(const QModelIndex& index)
{
    if (!index.isValid() || !m_layer)
        return;
    const int id = index.data(Qt::UserRole).toInt();
    m_layer->setSelectedStyle(id);
    m_layer->centerOnGeoZone(id);
}

void GeoZones::onCloseWidget()
{
    // The layer's connections to the pages went with them.
    m_dock = nullptr;
    // A layer that is not wanted on the map goes with the manager; a wanted one is redrawn.
    if (!m_layerVisible) {
        delete m_layer;
        m_layer = nullptr;
    } else if (m_layer) {
        m_layer->reload();
    }
    emit widgetClosed(false);
}
