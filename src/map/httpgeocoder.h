#ifndef TRASVIO_HTTPGEOCODER_H
#define TRASVIO_HTTPGEOCODER_H

#include "geocodercallback.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

// Reverse geocoding over HTTP: one GET per request to a server answering in
// GeocodeJSON; answers are matched to their callbacks by request number and
// may come in any order. A request that is not answered within the time-out
// is answered with an empty address.
class HTTPGeocoder : public QObject
{
    Q_OBJECT
public:
    explicit HTTPGeocoder(const QString& url);

    void request(const double& lon, const double& lat, const GeocoderCallback& callback);
    void setExcludedWords(const QStringList& words) { m_excludedWords = words; }
    // Milliseconds a request may take; 0 waits for ever.
    void setTimeout(int ms) { m_timeout = ms; }
    int pendingCount() const { return m_pendingRequests.size(); }

    // The address made of a GeocodeJSON document's first feature.
    static QString addressFromAnswer(const QJsonObject& root, const QStringList& excludedWords);

public slots:
    void onRequestFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager m_network;
    QUrl m_url;
    QMap<int, GeocoderCallback> m_pendingRequests;
    int m_counter = 0;
    QStringList m_excludedWords;
    int m_timeout = 15000;
};

#endif
