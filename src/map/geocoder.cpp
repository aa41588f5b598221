#include "geocoder.h"

#include "httpgeocoder.h"
#include "jsgeocoder.h"

#include <QDebug>

Geocoder::Geocoder(const QString& url)
{
    if (url.isEmpty())
        return;
    qDebug() << "Init HTTP geocoder, url:" << url;
    m_http = std::make_unique<HTTPGeocoder>(url);
}

Geocoder::Geocoder(const QString& name, WebScriptsManager* runner)
{
    if (!runner)
        return;
    qDebug() << "Init JS geocoder, name" << name;
    m_js = std::make_unique<JSGeocoder>(name, runner);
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
    qDebug() << "Excluded geo names" << words;
    if (m_http)
        m_http->setExcludedWords(words);
}
