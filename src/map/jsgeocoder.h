#ifndef TRASVIO_JSGEOCODER_H
#define TRASVIO_JSGEOCODER_H

#include "geocodercallback.h"

#include <QObject>

class WebScriptsManager;

// The address text out of the map page's "resolveGeoCode" answer: parts
// separated by "|" and one trailing character. A last part "street, house"
// drops the part before it only when that part is the same street alone:
// the city before a street with its house stays.
QString cleanPageAddress(const QString& answer);

// Reverse geocoding through the map page. The runner's time-out guarantees
// one answer per request.
class JSGeocoder : public QObject, public GeocoderBackEnd
{
    Q_OBJECT
public:
    JSGeocoder(const QString& name, WebScriptsManager* runner);

    void resolve(const double& lon, const double& lat, const GeocoderCallback& callback) override;

    // The page call for a point, still missing its last argument: the runner
    // appends the script id and closes the call.
    static QString resolveScript(double lon, double lat);

private:
    WebScriptsManager* m_runner;
};

#endif
