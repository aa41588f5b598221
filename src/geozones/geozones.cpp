#include "geozones.h"

#include "geozonesclient.h"
#include "geozoneslayer.h"
#include "map/webscriptsmanager.h"

#include <QDebug>

GeoZones::GeoZones(WebScriptsManager* scripts, WebSocketClient* client, QSqlDatabase* database,
    UserAccount* account)
    : m_scripts(scripts), m_database(database), m_account(account)
{
    m_client = new GeoZonesClient(client, database, account);
}

GeoZones::~GeoZones()
{
    qDebug() << Q_FUNC_INFO;
    if (m_client)
        m_client->deleteLater();
    if (m_layer)
        m_layer->deleteLater();
}

void GeoZones::reload()
{
    qDebug() << Q_FUNC_INFO;
    m_client->loadAll();
    m_client->getGeoZonesGroups(true);
    m_client->getRoutes(true);
}

void GeoZones::setGeozonesVisible(bool visible)
{
    m_layerVisible = visible;
    if (visible) {
        initLayer();
    } else if (m_layer) {
        delete m_layer;
        m_layer = nullptr;
    }
}

void GeoZones::initLayer()
{
    if (m_layer || !m_scripts)
        return;
    m_layer = new GeoZonesLayer(m_scripts);
    GeoZonesLayer* layer = m_layer;
    connect(m_client, &GeoZonesClient::geozonesLoaded, layer, [this, layer] {
        layer->setGeoZones(m_client->geozones());
        layer->reload();
    });
    m_layer->setGeoZones(m_client->geozones());
    m_layer->reload();
}
