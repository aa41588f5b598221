/*
 * Copies a local file or an http(s) resource into a caller's device and reports the result through
 * `finished`. Local copies and unsupported addresses finish before fetch() returns; network ones
 * finish later through the reply's signals. Each fetch first aborts the previous transfer. abort()
 * detaches the reply before aborting it, so a dropped transfer never reaches onReplyFinished.
 * isVersionHigher is the version comparison the updater uses to choose updates.
 */
#include "fetcher.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>

namespace KDUpdater {

namespace {
// Qt aborts a reply when no data moves for this long, 30 s.
const int kTransferTimeoutMs = 30000;
// Local files are read 64 KiB at a time, with one progress signal per chunk.
const qint64 kChunk = 64 * 1024;
} // namespace

Fetcher::Fetcher(QObject* parent)
    : QObject(parent)
{
}

Fetcher::~Fetcher()
{
    abort();
}

bool Fetcher::hasScheme(const QString& text)
{
    // Two letters at least before the colon, so that "C:/x" stays a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text.trimmed()).hasMatch();
}

QUrl Fetcher::fromText(const QString& text, const QString& base)
{
    const QString t = text.trimmed();
    // An address with a scheme is kept as written. Empty or blank text gives an empty QUrl, which
    // readSources drops.
    if (hasScheme(t))
        return QUrl(t);
    if (t.isEmpty())
        return QUrl();
    // For example, "../feeds" against base "/opt/app" gives "/opt/feeds" after cleanPath.
    const QString path = QDir::isAbsolutePath(t) ? t : QDir(base).absoluteFilePath(t);
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

void Fetcher::fetch(const QUrl& url, QIODevice* sink)
{
    // Dropping the earlier transfer first means an old reply can no longer write into the new
    // sink.
    abort();
    m_sink = sink;
    m_writeFailed = false;
    if (url.isLocalFile()) {
        copyLocal(url.toLocalFile());
        return;
    }
    const QString scheme = url.scheme().toLower();
    // Any other scheme fails at once, inside this call.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        emit finished(false, tr("Неподдерживаемый адрес: %1").arg(url.toDisplayString()));
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed, except from https to http.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Fetcher::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Fetcher::progress);
    connect(m_reply, &QNetworkReply::finished, this, &Fetcher::onReplyFinished);
}

void Fetcher::abort()
{
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // m_reply is cleared and the reply is disconnected before abort(), so the reply's finished
        // signal reaches neither onReplyFinished nor `finished`.
        reply->abort();
        reply->deleteLater();
    }
}

void Fetcher::copyLocal(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        emit finished(false, tr("Не удалось открыть %1: %2").arg(path, in.errorString()));
        return;
    }
    const qint64 total = in.size();
    qint64 done = 0;
    // An empty file skips the loop and succeeds with no progress signal.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFile::NoError) {
            emit finished(false, tr("Ошибка чтения %1: %2").arg(path, in.errorString()));
            return;
        }
        // A short write to the sink ends the copy as a failure.
        if (m_sink->write(chunk) != chunk.size()) {
            emit finished(false, tr("Ошибка записи: %1").arg(m_sink->errorString()));
            return;
        }
        done += chunk.size();
        emit progress(done, total);
    }
    emit finished(true, QString());
}

void Fetcher::onReadyRead()
{
    if (!m_reply || m_writeFailed)
        return;
    const QByteArray data = m_reply->readAll();
    // After the first short write, later data is dropped. The failure is reported only when the
    // reply finishes.
    if (m_sink->write(data) != data.size())
        m_writeFailed = true;
}

void Fetcher::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    // A network error takes precedence over a write error in the message.
    if (reply->error() != QNetworkReply::NoError) {
        emit finished(false, reply->errorString());
        return;
    }
    const QByteArray rest = reply->readAll();
    if (!m_writeFailed && m_sink->write(rest) != rest.size())
        m_writeFailed = true;
    if (m_writeFailed) {
        emit finished(false, tr("Ошибка записи: %1").arg(m_sink->errorString()));
        return;
    }
    emit finished(true, QString());
}

bool isVersionHigher(const QString& current, const QString& candidate)
{
    // Parts that are not numbers read as 0. For example, "1.9" against "1.10" compares 9 with 10
    // and returns true, where a text compare would not.
    const QStringList a = current.trimmed().split(QLatin1Char('.'));
    const QStringList b = candidate.trimmed().split(QLatin1Char('.'));
    const int n = qMax(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int x = a.value(i).toInt();
        const int y = b.value(i).toInt();
        if (x != y)
            return y > x;
    }
    // Equal versions, including "2.1" and "2.1.0", are not higher.
    return false;
}

} // namespace KDUpdater
