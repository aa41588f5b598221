/*
 * Passes each call from the map page on as a signal with the same arguments, so listeners connect
 * to one object whatever name the page used.
 */
#include "webbridge.h"

WebBridge::WebBridge(QObject* parent)
    : QObject(parent)
{
}

void WebBridge::initComplited()
{
    emit firedInitComplited();
}

void WebBridge::returnResult(const QVariant& id, const QVariant& res)
{
    // Page numbers arrive as doubles.
    emit firedWbResult(id.toInt(), res);
}

void WebBridge::devMarkerClicked(int idDev)
{
    emit firedWbDevMarkerClicked(idDev);
}

void WebBridge::saveGeoZone(int id, const QString& name, const QString& geoJson, float radius)
{
    emit firedWbSaveGeoZone(id, name, geoJson, radius);
}

void WebBridge::deleteGeoZone(int id)
{
    emit firedWbDeleteGeoZone(id);
}

// The wb-prefixed slots emit the same signals as their plain counterparts, so the page may call
// either name.
void WebBridge::wbResult(int id, const QVariant& res)
{
    emit firedWbResult(id, res);
}

void WebBridge::wbDevMarkerClicked(int idDev)
{
    emit firedWbDevMarkerClicked(idDev);
}

void WebBridge::wbSaveGeoZone(int id, const QString& name, const QString& geoJson, float radius)
{
    emit firedWbSaveGeoZone(id, name, geoJson, radius);
}

void WebBridge::wbDeleteGeoZone(int id)
{
    emit firedWbDeleteGeoZone(id);
}

void WebBridge::geoLayerReturn(const QString& name, const QString& payload)
{
    emit firedGeoLayerReturn(name, payload);
}
