#ifndef TRASVIO_ICONSDOWNLOADMANAGER_H
#define TRASVIO_ICONSDOWNLOADMANAGER_H

#include "app/sessionfeature.h"
#include "configs.pb.h"
#include "packet.pb.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSqlDatabase>
#include <QUrl>

class QNetworkReply;
class QSettings;
class WebSocketClient;

// Keeps the local copy of the server's device icons: after each log-in it
// rewrites the table `icons` from the server's list and downloads from the
// map server every icon whose file "images/devices/<id>.png" in the data
// directory is missing or differs from the listed MD5 sum. A download is kept
// only when it is a PNG whose sum matches the list.
class IconsDownloadManager : public QObject, public SessionFeature
{
    Q_OBJECT
public:
    // "Map/Url" is read from `settings` (the window's; the built-in map
    // server when null).
    IconsDownloadManager(WebSocketClient* client, QSqlDatabase* database, QSettings* settings);
    ~IconsDownloadManager() override;

    // Device icons follow the server's list after each log-in.
    void startSession() override { doWork(); }

    // The per-user data directory (tests point it elsewhere).
    void setDataDirectory(const QString& path) { m_dataDirectory = path; }
    QString iconFile(int id) const;
    // The address icons are fetched from: "Map/Url" without "index.html".
    QString baseUrl() const;

public slots:
    bool doWork();
    bool isBusy() const { return m_busy; }
    void download(const QUrl& url, int id);
    void downloadFinished(QNetworkReply* reply);

signals:
    void iconsUpdated();

private:
    void onIconList(const PBPacket& packet);
    void synchronise();
    bool isCurrent(const PBDevIcon& icon) const;
    void keep(int id, const QByteArray& body);
    void finishIfDone();

    WebSocketClient* m_client;
    QSqlDatabase* m_database;
    QNetworkAccessManager m_network;
    QMap<QNetworkReply*, int> m_downloads;
    PBDevIcons m_icons;
    QString m_dataDirectory;
    QSettings* m_settings = nullptr;
    bool m_busy = false;
    bool m_hadErrors = false;
};

#endif
