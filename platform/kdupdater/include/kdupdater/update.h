#ifndef KDUPDATER_UPDATE_H
#define KDUPDATER_UPDATE_H

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace KDUpdater {

// One update offered by an update source: a newer version of an installed
// package and the address of its file.
class Update
{
public:
    Update(const QMap<QString, QVariant>& data, const QUrl& updateUrl);

    // "Name", "Version", "Description" (texts), "ReleaseDate" (QDate),
    // "Size" (qint64, absent when unknown), "Sha256" (text) and every other
    // element the feed gives for the update, as text.
    QVariant data(const QString& key) const { return m_data.value(key); }
    QUrl updateUrl() const { return m_updateUrl; }

    bool isDownloaded() const { return m_downloaded; }
    void setDownloaded(bool downloaded) { m_downloaded = downloaded; }

private:
    QMap<QString, QVariant> m_data;
    QUrl m_updateUrl;
    bool m_downloaded = false;
};

} // namespace KDUpdater

#endif
