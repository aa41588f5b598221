/*
 * Asks an HTTP reverse geocoder for the address at a point and hands it to the caller's callback.
 * Each request gets a number that is stored on its reply and keyed to its callback. Replies can
 * come back in any order, and the one finished slot still brings each answer to the right caller.
 */
#include "httpgeocoder.h"
#include "applogging.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

HTTPGeocoder::HTTPGeocoder(const QString& url)
    : m_url(url, QUrl::TolerantMode)
{
    connect(&m_network, &QNetworkAccessManager::finished, this, &HTTPGeocoder::onRequestFinished);
}

void HTTPGeocoder::request(const double& lon, const double& lat, const GeocoderCallback& callback)
{
    // The shared url takes this request's query, and the request copies it, so later calls do not
    // change requests in flight. Coordinates are sent with six decimals, so 37.6 becomes
    // 37.600000.
    const int uid = ++m_counter;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lat"), QString::number(lat, 'f', 6));
    query.addQueryItem(QStringLiteral("lon"), QString::number(lon, 'f', 6));
    query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("18"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("geocodejson"));
    query.addQueryItem(QStringLiteral("accept-language"), QStringLiteral("ru"));
    m_url.setQuery(query);
    m_pendingRequests.insert(uid, callback);
    QNetworkRequest request(m_url);
    // An unanswered request ends as a network error, and so with an empty
    // address, instead of keeping its caller waiting for ever.
    request.setTransferTimeout(m_timeout);
    QNetworkReply* reply = m_network.get(request);
    reply->setProperty("uid", uid);
}

// Reads features[0].properties.geocoding; a missing level anywhere gives an empty object and so an
// empty address. Parts are joined with a comma and a space, and the last separator is chopped.
// With state A, city B, street C, house number 5 and name C, the name equals the street and is
// left out, giving A, B, C, 5.
QString HTTPGeocoder::addressFromAnswer(const QJsonObject& root, const QStringList& excludedWords)
{
    const QJsonObject geocoding = root.value(QStringLiteral("features"))
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value(QStringLiteral("properties"))
                                      .toObject()
                                      .value(QStringLiteral("geocoding"))
                                      .toObject();
    if (geocoding.isEmpty())
        return QString();
    QString address;
    const auto append = [&](const QJsonValue& value) {
        // Only whole values equal to an excluded word are dropped.
        if (value.isString() && !excludedWords.contains(value.toString()))
            address += value.toString() + QStringLiteral(", ");
    };
    append(geocoding.value(QStringLiteral("state")));
    const QJsonValue city = geocoding.value(QStringLiteral("city"));
    append(city.isString() ? city : geocoding.value(QStringLiteral("county")));
    append(geocoding.value(QStringLiteral("street")));
    append(geocoding.value(QStringLiteral("housenumber")));
    const QJsonValue name = geocoding.value(QStringLiteral("name"));
    if (name.toString() != geocoding.value(QStringLiteral("street")).toString())
        append(name);
    address.chop(2);
    return address;
}

void HTTPGeocoder::onRequestFinished(QNetworkReply* reply)
{
    QString address;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcMap) << "Geocode reply network error:" << reply->errorString();
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            qCWarning(lcMap) << "Geocode reply parse error" << error.errorString();
        else
            address = addressFromAnswer(doc.object(), m_excludedWords);
    }
    const int uid = reply->property("uid").toInt();
    const auto it = m_pendingRequests.find(uid);
    // The callback is copied and its entry erased before the call, so a callback that asks for
    // another address cannot disturb the iterator. A failed request still calls back, with an
    // empty address.
    if (it != m_pendingRequests.end()) {
        const GeocoderCallback callback = it.value();
        m_pendingRequests.erase(it);
        callback(address);
    }
    // The reply is still delivering the signal that runs this slot, so it is deleted later rather
    // than here.
    reply->deleteLater();
}
