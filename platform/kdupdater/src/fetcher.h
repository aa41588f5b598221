#ifndef KDUPDATER_FETCHER_H
#define KDUPDATER_FETCHER_H

#include <QObject>
#include <QPointer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace KDUpdater {

// Copies what an address names (a local file or an http(s) resource) into a
// device. A local file is copied at once, inside fetch(); a network transfer
// ends later. Either way `finished` is emitted exactly once per fetch.
class Fetcher : public QObject
{
    Q_OBJECT
public:
    explicit Fetcher(QObject* parent = nullptr);
    ~Fetcher() override;

    void fetch(const QUrl& url, QIODevice* sink);
    // Drops a running transfer without emitting `finished`.
    void abort();

    // An address as written in a sources file: with a scheme it is taken as
    // it stands, otherwise it is a local path (relative ones against `base`).
    static QUrl fromText(const QString& text, const QString& base);
    static bool hasScheme(const QString& text);

signals:
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString& error);

private:
    void copyLocal(const QString& path);
    void onReadyRead();
    void onReplyFinished();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QIODevice* m_sink = nullptr;
    bool m_writeFailed = false;
};

// Whether dotted version `candidate` is higher than `current`; parts compare
// as numbers, missing parts count as 0 ("2.1" == "2.1.0").
bool isVersionHigher(const QString& current, const QString& candidate);

} // namespace KDUpdater

#endif
