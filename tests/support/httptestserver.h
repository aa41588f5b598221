#ifndef TRASVIO_TEST_HTTPTESTSERVER_H
#define TRASVIO_TEST_HTTPTESTSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on loopback for what the program fetches over HTTP:
// the map page and its scripts, device icons and their list, the reverse
// geocoder. Only GET and HEAD; every answer closes its connection.
//
//   HttpTestServer http;
//   http.serveDirectory("/map/", pageDir);              // files under a prefix
//   http.serve("/icons.json", json, "application/json"); // fixed content
//   http.route("/reverse/", [](const HttpTestServer::Request& r) { ... });
//   http.setDelay("/reverse/", 3000);                   // answer late
//
// Requests are recorded; a path without content answers 404.
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QUrl url; // path and query as requested
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QString path() const { return url.path(); }
        QUrlQuery query() const { return QUrlQuery(url); }
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
    };
    using Handler = std::function<Response(const Request&)>;

    explicit HttpTestServer(QObject* parent = nullptr, quint16 port = 0);
    ~HttpTestServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Exact paths first, then the longest matching prefix route.
    void serve(const QString& path, const QByteArray& body,
        const QByteArray& contentType = "application/octet-stream");
    void route(const QString& prefix, Handler handler);
    // Files below `dir` under `prefix`; a path that leaves `dir` is refused.
    void serveDirectory(const QString& prefix, const QString& dir);
    // Answers under `prefix` wait `ms` before they are sent (0: at once).
    void setDelay(const QString& prefix, int ms);
    // Connections are accepted but never answered.
    void setSilent(bool silent) { m_silent = silent; }

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QString& pathPrefix = QString()) const;
    void clearRequests() { m_requests.clear(); }

    static QByteArray contentTypeFor(const QString& fileName);

signals:
    void requestReceived(const QString& path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    Response respond(const Request& request) const;
    int delayFor(const QString& path) const;

    QTcpServer m_server;
    QHash<QString, Response> m_fixed;
    QList<QPair<QString, Handler>> m_routes;
    QHash<QString, int> m_delays;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    bool m_silent = false;
};

#endif
