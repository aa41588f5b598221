/*
 * Serves the map page and a reverse geocoder over HTTP for the test server. The geocoder answers
 * any lat/lon query with the nearest street from a fixed list, as a one-feature GeocodeJSON
 * collection that echoes the queried point. startDemoMapServer puts both routes on a new HTTP
 * server and prints their URLs.
 */
#include "demo_map.h"

#include "httptestserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

namespace {
struct DemoStreet
{
    const char* street;
    const char* district;
    // The street's reference point, in degrees.
    double lat;
    double lon;
};

// A few well-known streets of the demonstration area; a point gets the
// nearest one, and a house number from how far along it lies.
const DemoStreet DemoStreets[] = {
    { "Тверская улица", "Тверской район", 55.7652, 37.6050 },
    { "улица Арбат", "район Арбат", 55.7494, 37.5916 },
    { "Ленинский проспект", "Гагаринский район", 55.7006, 37.5790 },
    { "Кутузовский проспект", "район Дорогомилово", 55.7414, 37.5330 },
    { "проспект Мира", "Мещанский район", 55.7930, 37.6340 },
    { "Ленинградский проспект", "район Беговой", 55.7900, 37.5480 },
    { "Варшавское шоссе", "Нагорный район", 55.6760, 37.6230 },
    { "Профсоюзная улица", "Академический район", 55.6800, 37.5620 },
    { "улица Маросейка", "Басманный район", 55.7580, 37.6350 },
    { "Новый Арбат", "район Арбат", 55.7525, 37.5850 },
    { "Садовническая улица", "район Замоскворечье", 55.7420, 37.6380 },
    { "Шоссе Энтузиастов", "район Перово", 55.7580, 37.7500 },
    { "Волгоградский проспект", "Текстильщики", 55.7090, 37.7200 },
    { "Дмитровское шоссе", "Тимирязевский район", 55.8300, 37.5730 },
    { "Каширское шоссе", "район Москворечье-Сабурово", 55.6600, 37.6500 },
};

HttpTestServer::Response reverseGeocode(const HttpTestServer::Request& request)
{
    // A missing or malformed lat or lon reads as 0.
    const double lat = request.query().queryItemValue(QStringLiteral("lat")).toDouble();
    const double lon = request.query().queryItemValue(QStringLiteral("lon")).toDouble();
    const DemoStreet* nearest = &DemoStreets[0];
    // The first street always beats this starting distance; because the comparison is strict, an
    // earlier street wins any tie.
    double best = 1e9;
    for (const DemoStreet& s : DemoStreets) {
        // Longitude differences count at 0.56 of their size: a point 0.01° east and 0.01° north of
        // a street lies about 0.0115 from it.
        const double d = std::hypot(s.lat - lat, (s.lon - lon) * 0.56);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    HttpTestServer::Response response;
    response.contentType = "application/json; charset=utf-8";
    QJsonObject geocoding { { "type", "house" }, { "label", "" }, { "country", "Россия" },
        { "state", "Москва" }, { "city", "Москва" },
        { "district", QString::fromUtf8(nearest->district) },
        { "street", QString::fromUtf8(nearest->street) } };
    // Within 0.2 a house number from 1 to 120 is added: a distance of 0.0123 gives 24, and so
    // number 25.
    if (best < 0.2)
        geocoding.insert("housenumber", QString::number(1 + static_cast<int>(best * 2000) % 120));
    const QJsonObject feature { { "type", "Feature" },
        { "properties", QJsonObject { { "geocoding", geocoding } } },
        { "geometry",
            QJsonObject { { "type", "Point" }, { "coordinates", QJsonArray { lon, lat } } } } };
    const QJsonObject root { { "type", "FeatureCollection" },
        { "geocoding", QJsonObject { { "version", "0.1.0" } } },
        { "features", QJsonArray { feature } } };
    response.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return response;
}
} // namespace

std::unique_ptr<HttpTestServer> startDemoMapServer(quint16 port)
{
    auto http = std::make_unique<HttpTestServer>(nullptr, port);
    // A server that could not listen is still returned after the message, so the caller has to
    // check isListening itself.
    if (!http->isListening()) {
        QTextStream(stderr) << "cannot listen for HTTP on 127.0.0.1:" << port << '\n';
        return http;
    }
    // Files come from the map directory next to the executable.
    http->serveDirectory(
        QStringLiteral("/map/"), QCoreApplication::applicationDirPath() + QStringLiteral("/map"));
    http->route(QStringLiteral("/reverse/"), reverseGeocode);
    QTextStream(stdout) << "map page on " << http->url(QStringLiteral("/map/index.html")).toString()
                        << ", geocoder on " << http->url(QStringLiteral("/reverse/")).toString()
                        << Qt::endl;
    return http;
}
