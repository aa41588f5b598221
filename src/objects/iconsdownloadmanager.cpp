/*
 * Mirrors the server's device icons locally in one run. doWork() asks the server for the icon
 * list, and onIconList() hands a non-empty list to synchronise(), which rewrites the icons table
 * and requests each icon whose file is missing or stale. Each finished reply then goes through
 * downloadFinished() and keep() until finishIfDone() closes the run. m_busy spans the whole run,
 * from the request to the last reply, so a second doWork() in between is refused. m_downloads maps
 * each outstanding reply to its icon id and is what shows the run is over, m_hadErrors decides
 * whether iconsUpdated() is emitted at the end, and m_icons holds the list only for the run and is
 * cleared when it ends.
 */
#include "iconsdownloadmanager.h"
#include "applogging.h"

#include "packetresult.h"
#include "app/deployment.h"
#include "settingskeys.h"
#include "sqlquery.h"
#include "websocketclient.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

bool isPng(const QByteArray& body)
{
    return body.startsWith(QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8));
}

QString md5(const QByteArray& body)
{
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
}

} // namespace

IconsDownloadManager::IconsDownloadManager(
    WebSocketClient* client, QSqlDatabase* database, QSettings* settings)
    : m_client(client)
    , m_database(database)
    , m_dataDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
    , m_settings(settings)
{
    // Every reply of m_network, whichever call started it, comes back through downloadFinished().
    connect(&m_network, &QNetworkAccessManager::finished, this,
        &IconsDownloadManager::downloadFinished);
}

IconsDownloadManager::~IconsDownloadManager()
{
    // Replies still outstanding are only handed to the event loop for deletion.
    for (QNetworkReply* reply : m_downloads.keys())
        reply->deleteLater();
    qCDebug(lcObjects) << Q_FUNC_INFO;
}

QString IconsDownloadManager::iconFile(int id) const
{
    // For id 7 this gives "<data directory>/images/devices/7.png", the path that keep() writes and
    // isCurrent() reads.
    return m_dataDirectory + QStringLiteral("/images/devices/") + QString::number(id)
        + QStringLiteral(".png");
}

QString IconsDownloadManager::baseUrl() const
{
    QString url = QString::fromLatin1(Deployment::MapServerUrl);
    if (m_settings)
        url = readSetting(*m_settings, QString::fromLatin1(SettingsKeys::MapUrl), url).toString();
    // Every "index.html" is removed, so a Map/Url ending in "/map/index.html" gives a base ending
    // in "/map/", to which each icon's source is appended.
    return url.remove(QStringLiteral("index.html"));
}

bool IconsDownloadManager::doWork()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    // Refused while a run is in progress, so its replies and m_icons are never mixed with a second
    // list.
    if (!m_client || m_busy)
        return false;
    m_busy = true;
    m_hadErrors = false;
    m_client->sendRequest(
        PTGetDevIcons, this, [this](const PBPacket& packet) { onIconList(packet); });
    return true;
}

void IconsDownloadManager::onIconList(const PBPacket& packet)
{
    m_icons.Clear();
    // A failed answer or an empty list ends the run here: the table and the icon files stay as
    // they were and no signal is emitted.
    if (readAnswer(packet, &m_icons) != AnswerStatus::Ok || m_icons.icons_size() == 0) {
        m_busy = false;
        return;
    }
    synchronise();
}

bool IconsDownloadManager::isCurrent(const PBDevIcon& icon) const
{
    QFile file(iconFile(icon.id()));
    // A missing file is simply not downloaded yet.
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcObjects) << "Error opening file for check hash" << file.fileName();
        return false;
    }
    // The listed sum is lower-cased to compare with the lower-case hex that md5() produces; an
    // icon listed with no sum is never current and is fetched again on every run.
    const QString listed = QString::fromStdString(icon.hashmd5()).toLower();
    return !listed.isEmpty() && listed == md5(file.readAll());
}

void IconsDownloadManager::synchronise()
{
    const QString dir = m_dataDirectory + QStringLiteral("/images/devices/");
    if (!QDir(dir).exists()) {
        qCDebug(lcObjects) << "Making images user dir";
        QDir().mkpath(dir);
    }
    {
        SqlQuery query(m_database);
        query.transaction();
        // The table is emptied and refilled in one transaction, so icons the server no longer
        // lists disappear from it, while their files stay on disk.
        query.exec(QStringLiteral("delete from icons"));
        for (const PBDevIcon& icon : m_icons.icons()) {
            query.prepare(QStringLiteral(
                "insert into icons (id, name, source, group_name) values (?,?,?,?)"));
            query.addBindValue(icon.id());
            query.addBindValue(QString::fromStdString(icon.name()));
            query.addBindValue(QString::fromStdString(icon.source()));
            query.addBindValue(QString::fromStdString(icon.groupname()));
            query.exec();
        }
        query.commit();
    }
    const QString base = baseUrl();
    for (const PBDevIcon& icon : m_icons.icons()) {
        // Each icon's URL is the base address followed by its source exactly as listed.
        if (!isCurrent(icon))
            download(QUrl(base + QString::fromStdString(icon.source())), icon.id());
    }
    // Everything current: nothing changed, so nothing is announced.
    if (m_downloads.isEmpty()) {
        m_busy = false;
        m_icons.Clear();
    }
}

void IconsDownloadManager::download(const QUrl& url, int id)
{
    QNetworkReply* reply = m_network.get(QNetworkRequest(url));
    m_downloads.insert(reply, id);
}

void IconsDownloadManager::keep(int id, const QByteArray& body)
{
    QString listed;
    // When an id is listed more than once, the last listed sum is the one checked.
    for (const PBDevIcon& icon : m_icons.icons())
        if (icon.id() == id)
            listed = QString::fromStdString(icon.hashmd5()).toLower();
    if (!isPng(body)) {
        qCWarning(lcObjects) << "[Icons] not a PNG, not kept:" << iconFile(id);
        m_hadErrors = true;
        return;
    }
    // An empty listed sum skips the sum check; the PNG check above still applies.
    if (!listed.isEmpty() && listed != md5(body)) {
        qCWarning(lcObjects) << "[Icons] MD5 differs from the list, not kept:" << iconFile(id);
        m_hadErrors = true;
        return;
    }
    // Written aside and renamed, so a failed write leaves the old icon.
    QSaveFile file(iconFile(id));
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        qCWarning(lcObjects) << "Error opening file for save" << file.fileName();
        m_hadErrors = true;
    }
}

void IconsDownloadManager::downloadFinished(QNetworkReply* reply)
{
    const int id = m_downloads.value(reply, -1);
    // A reply not found in m_downloads gets id -1 and counts as a failed download.
    if (reply->error() == QNetworkReply::NoError && id != -1) {
        keep(id, reply->readAll());
    } else {
        qCWarning(lcObjects) << "[Icons] download failed:" << reply->url().toString()
                             << reply->errorString();
        m_hadErrors = true;
    }
    // Removed before finishIfDone() so that the last reply leaves the map empty.
    m_downloads.remove(reply);
    reply->deleteLater();
    finishIfDone();
}

void IconsDownloadManager::finishIfDone()
{
    // Outside a run, for instance after a download() call made while not busy, nothing is
    // announced.
    if (!m_downloads.isEmpty() || !m_busy)
        return;
    m_busy = false;
    if (!m_hadErrors)
        emit iconsUpdated();
    else
        qCWarning(lcObjects) << "Error while downloading icons";
    m_icons.Clear();
}
