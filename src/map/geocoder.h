#ifndef TRASVIO_GEOCODER_H
#define TRASVIO_GEOCODER_H

#include "geocodercallback.h"

#include <QString>
#include <QStringList>

#include <memory>

class HTTPGeocoder;
class QSettings;
class WebScriptsManager;

// Turns coordinates into street addresses for every part of the program that
// shows one, over HTTP or through the map page. `resolve` calls back exactly
// once (an empty text when the lookup failed or timed out) unless `context`
// is destroyed first, and never without a back end.
class Geocoder
{
public:
    explicit Geocoder(const QString& url);
    // The page's geocoder and the one the settings ask for are built beside
    // the map view (geocoder_page.cpp), outside the core library: the page
    // needs WebKit.
    Geocoder(const QString& name, WebScriptsManager* runner);
    ~Geocoder();

    Geocoder(const Geocoder&) = delete;
    Geocoder& operator=(const Geocoder&) = delete;

    void resolve(const double& lon, const double& lat, QObject* context,
        GeocoderCallback::Function callback);
    void setExcludedWords(const QStringList& words);

    // The geocoder the settings ask for: the page's, named by "JSGeocoder",
    // or else the HTTP one at "HTTPGeocoder" (the built-in server when
    // unset), with the excluded words of "GeocoderExclude".
    static std::unique_ptr<Geocoder> fromSettings(
        const QSettings& settings, WebScriptsManager* runner);

    HTTPGeocoder* httpGeocoder() const { return m_http.get(); }
    GeocoderBackEnd* jsGeocoder() const { return m_js.get(); }

private:
    std::unique_ptr<GeocoderBackEnd> m_js;
    std::unique_ptr<HTTPGeocoder> m_http;
};

#endif
