#include "geocoder.h"
#include "applogging.h"

#include "httpgeocoder.h"

#include <QDebug>

Geocoder::Geocoder(const QString& url)
{
    if (url.isEmpty())
        return;
    qCDebug(lcMap) << "Init HTTP geocoder, url:" << url;
    m_http = std::make_unique<HTTPGeocoder>(url);
}

Geocoder::~Geocoder() = default;

void Geocoder::resolve(
    const double& lon, const double& lat, QObject* context, GeocoderCallback::Function callback)
{
    const GeocoderCallback bound(context, std::move(callback));
    if (m_http)
        m_http->request(lon, lat, bound);
    else if (m_js)
        m_js->resolve(lon, lat, bound);
}

void Geocoder::setExcludedWords(const QStringList& words)
{
    qCDebug(lcMap) << "Excluded geo names" << words;
    if (m_http)
        m_http->setExcludedWords(words);
}
