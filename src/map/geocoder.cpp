/*
 * Forwards address lookups to whichever back end its constructor built, either the HTTP one or the
 * page's. Each constructor builds at most one, and none on an empty url or a null runner; resolve
 * then does nothing.
 */
#include "geocoder.h"
#include "applogging.h"

#include "httpgeocoder.h"
#include "jsgeocoder.h"
#include "app/deployment.h"
#include "settingskeys.h"

#include <QDebug>
#include <QSettings>

Geocoder::Geocoder(const QString& url)
{
    if (url.isEmpty())
        return;
    qCDebug(lcMap) << "Init HTTP geocoder, url:" << url;
    m_http = std::make_unique<HTTPGeocoder>(url);
}

Geocoder::Geocoder(const QString& name, WebScriptsManager* runner)
{
    if (!runner)
        return;
    qCDebug(lcMap) << "Init JS geocoder, name" << name;
    m_js = std::make_unique<JSGeocoder>(name, runner);
}

Geocoder::~Geocoder() = default;

void Geocoder::resolve(
    const double& lon, const double& lat, QObject* context, GeocoderCallback::Function callback)
{
    // The callback is bound to `context` here, so neither back end can reach a destroyed caller.
    const GeocoderCallback bound(context, std::move(callback));
    if (m_http)
        m_http->request(lon, lat, bound);
    else if (m_js)
        m_js->resolve(lon, lat, bound);
}

void Geocoder::setExcludedWords(const QStringList& words)
{
    qCDebug(lcMap) << "Excluded geo names" << words;
    // Only the HTTP back end filters words; the page's ignores them.
    if (m_http)
        m_http->setExcludedWords(words);
}

std::unique_ptr<Geocoder> Geocoder::fromSettings(
    const QSettings& settings, WebScriptsManager* runner)
{
    std::unique_ptr<Geocoder> geocoder;
    const QString pageName = readSetting(settings, SettingsKeys::JsGeocoder, QString()).toString();
    // A page name with a null runner yields a geocoder without a back end rather than falling back
    // to HTTP.
    if (!pageName.isEmpty()) {
        geocoder = std::make_unique<Geocoder>(pageName, runner);
    } else {
        geocoder = std::make_unique<Geocoder>(readSetting(settings, SettingsKeys::HttpGeocoder,
            QString::fromLatin1(Deployment::ReverseGeocoderUrl))
                                                  .toString());
    }
    geocoder->setExcludedWords(
        readSetting(settings, SettingsKeys::GeocoderExclude, QStringList()).toStringList());
    return geocoder;
}
