/*
 * Serves HTTP on loopback from three sources: fixed bodies for exact paths, prefix routes whose
 * handlers build responses, and files under a directory. Each socket's bytes collect in m_buffers
 * until a blank line ends the headers. onReadyRead then parses the request, records it, gets a
 * Response from respond() and writes it, at once or after a prefix delay, before closing the
 * connection. Silent mode leaves complete requests unrecorded and unanswered.
 */
#include "httptestserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Codes not listed, including the 405 sent for other methods, get this generic phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Headers end at the first empty line; a request is complete once it is seen
// (GET and HEAD carry no body here).
int headerEnd(const QByteArray& buffer)
{
    const int end = buffer.indexOf("\r\n\r\n");
    // Offset just past the blank line. For example, a block whose CRLFCRLF starts at index 36
    // gives 40. The result is -1 while the headers are incomplete.
    return end < 0 ? -1 : end + 4;
}

} // namespace

HttpTestServer::HttpTestServer(QObject* parent, quint16 port)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
    // Port 0 lets the system choose, and port() then reports the chosen one. A failed listen shows
    // only through isListening().
    m_server.listen(QHostAddress::LocalHost, port);
}

QUrl HttpTestServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::serve(
    const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    // A second serve() for the same path replaces the earlier response.
    m_fixed.insert(path, response);
}

void HttpTestServer::route(const QString& prefix, Handler handler)
{
    // respond() picks the longest matching prefix. Among routes with equally long prefixes the
    // first added wins, since only a strictly longer match replaces the current best.
    m_routes.append(qMakePair(prefix, std::move(handler)));
}

void HttpTestServer::serveDirectory(const QString& prefix, const QString& dir)
{
    // canonicalPath is empty when `dir` does not exist, and then every request under this route is
    // refused.
    const QString root = QDir(dir).canonicalPath();
    route(prefix, [prefix, root](const Request& request) {
        Response response;
        // The prefix is stripped, so /map/js/a.js under /map/ becomes js/a.js. canonicalFilePath
        // resolves ".." and links and is empty for a missing file, so a missing file gives 404 and
        // a file outside root gives 403.
        const QString relative = request.path().mid(prefix.size());
        const QString file = QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
        if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) {
            response.status = file.isEmpty() ? 404 : 403;
            return response;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            response.status = 404;
            return response;
        }
        response.body = f.readAll();
        response.contentType = contentTypeFor(file);
        return response;
    });
}

void HttpTestServer::setDelay(const QString& prefix, int ms)
{
    m_delays.insert(prefix, ms);
}

int HttpTestServer::requestCount(const QString& pathPrefix) const
{
    int count = 0;
    for (const Request& r : m_requests)
        count += r.path().startsWith(pathPrefix) ? 1 : 0;
    return count;
}

QByteArray HttpTestServer::contentTypeFor(const QString& fileName)
{
    // The suffix is compared in lower case; anything unlisted falls back to octet-stream.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("js"))
        return "application/javascript; charset=utf-8";
    if (suffix == QLatin1String("css"))
        return "text/css; charset=utf-8";
    if (suffix == QLatin1String("json"))
        return "application/json";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

HttpTestServer::~HttpTestServer()
{
    // Connections still open belong to m_server and are closed when it goes,
    // after the members declared below it: their "disconnected" must not
    // reach this object then.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

void HttpTestServer::onNewConnection()
{
    // Takes every pending connection. On disconnect the socket's buffer is dropped and the socket
    // is deleted later, because it is still emitting the signal.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadyRead(QTcpSocket* socket)
{
    // operator[] creates the buffer on first data. A silent server still buffers but stops here,
    // so the request is neither recorded nor answered.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = headerEnd(buffer);
    if (end < 0 || m_silent)
        return;

    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Only the header block is removed; any bytes after it stay in the buffer.
    buffer.remove(0, end);
    // The request line splits on spaces into method and target. The target is read as an encoded
    // URL, so path() is decoded and query() keeps the query.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.url = QUrl::fromEncoded(requestLine.value(1));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped. Names are lower-cased, and a
        // repeated name keeps its last value.
        if (colon > 0)
            request.headers.insert(
                line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    emit requestReceived(request.path());

    Response response;
    // Other methods get 405 with an empty body and the default plain-text type.
    if (request.method != "GET" && request.method != "HEAD")
        response.status = 405;
    else
        response = respond(request);

    // Content-Length always counts the full body, even for HEAD, which then leaves the body out.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType
        + "\r\nContent-Length: " + QByteArray::number(response.body.size())
        + "\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n\r\n";
    if (request.method != "HEAD")
        reply += response.body;

    // The guard turns a delayed send into nothing if the client disconnected and the socket was
    // deleted meanwhile.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        guard->write(reply);
        guard->disconnectFromHost();
    };
    const int delay = delayFor(request.path());
    if (delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
}

HttpTestServer::Response HttpTestServer::respond(const Request& request) const
{
    // An exact path wins over every route. The lookup uses the decoded path without its query.
    const auto fixed = m_fixed.constFind(request.path());
    if (fixed != m_fixed.constEnd())
        return fixed.value();
    const Handler* best = nullptr;
    int bestLength = -1;
    for (const auto& r : m_routes) {
        if (request.path().startsWith(r.first) && r.first.size() > bestLength) {
            best = &r.second;
            bestLength = r.first.size();
        }
    }
    if (best)
        return (*best)(request);
    Response notFound;
    notFound.status = 404;
    return notFound;
}

int HttpTestServer::delayFor(const QString& path) const
{
    int delay = 0;
    int bestLength = -1;
    // The longest matching prefix decides. With /r/ at 100 and /r/x/ at 500, /r/x/1 waits 500,
    // /r/y waits 100, and an unmatched path gets 0.
    for (auto it = m_delays.constBegin(); it != m_delays.constEnd(); ++it) {
        if (path.startsWith(it.key()) && it.key().size() > bestLength) {
            delay = it.value();
            bestLength = it.key().size();
        }
    }
    return delay;
}
