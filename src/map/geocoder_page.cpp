// The geocoders that need the map page: built here, outside the widget-free
// core library that holds the rest of the geocoder, because the page's back
// end (JSGeocoder) runs scripts in WebKit.
#include "geocoder.h"
#include "applogging.h"

#include "httpgeocoder.h"
#include "jsgeocoder.h"
#include "app/deployment.h"
#include "settingskeys.h"

#include <QDebug>
#include <QSettings>

Geocoder::Geocoder(const QString& name, WebScriptsManager* runner)
{
    if (!runner)
        return;
    qCDebug(lcMap) << "Init JS geocoder, name" << name;
    m_js = std::make_unique<JSGeocoder>(name, runner);
}

std::unique_ptr<Geocoder> Geocoder::fromSettings(
    const QSettings& settings, WebScriptsManager* runner)
{
    std::unique_ptr<Geocoder> geocoder;
    const QString pageName = readSetting(settings, SettingsKeys::JsGeocoder, QString()).toString();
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
