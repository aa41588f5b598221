/*
 * Finds updates for the target's installed packages. doRun reads the source addresses from the
 * sources file; then fetchNextSource and onSourceFetched walk the sources one at a time. Each
 * fetch writes the source's Updates.xml into a QBuffer child named "feed", which the callback
 * takes back and deletes. readFeed keeps, for each installed package, the highest version any
 * source offers above the installed one. A failing source is recorded and skipped, so the run ends
 * with NetworkError listing every failure while the updates from the other sources remain.
 */
#include "kdupdater/updatefinder.h"

#include "fetcher.h"
#include "kdupdater/packagesinfo.h"
#include "kdupdater/target.h"
#include "kdupdater/update.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

namespace KDUpdater {

namespace {

const char* const kFeedName = "Updates.xml";

// The addresses listed in a sources file; false when it cannot be read.
bool readSources(const QString& fileName, const QString& base, QList<QUrl>* sources, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QObject::tr("Не удалось открыть %1").arg(fileName);
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        // Url elements are taken at any depth. Relative paths resolve against the target
        // directory, and empty or invalid addresses are skipped.
        if (xml.isStartElement() && xml.name() == QLatin1String("Url")) {
            const QUrl url = Fetcher::fromText(xml.readElementText(), base);
            if (url.isValid() && !url.isEmpty())
                sources->append(url);
        }
    }
    // On a parse error the addresses read so far stay in `sources`, but the caller gives up.
    if (xml.hasError()) {
        *error = QObject::tr("Ошибка в %1: %2").arg(fileName, xml.errorString());
        return false;
    }
    return true;
}

QUrl feedUrlOf(const QUrl& source)
{
    QUrl url = source;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + QLatin1String(kFeedName));
    return url;
}

} // namespace

UpdateFinder::UpdateFinder(Target* target, QObject* parent)
    : Task(parent)
    , m_target(target)
    , m_fetcher(new Fetcher)
{
    // The fetcher has no Qt parent and lives as long as the finder. Every fetch result, local or
    // network, arrives in onSourceFetched.
    connect(m_fetcher.get(), &Fetcher::finished, this, &UpdateFinder::onSourceFetched);
}

UpdateFinder::~UpdateFinder()
{
    // The Update pointers handed out by updates() are deleted with the finder.
    clearUpdates();
}

void UpdateFinder::clearUpdates()
{
    qDeleteAll(m_updates);
    m_updates.clear();
}

void UpdateFinder::doRun()
{
    // A new run deletes the previous run's updates, so pointers from an earlier updates() call are
    // no longer valid.
    clearUpdates();
    m_sources.clear();
    m_errors.clear();
    m_current = 0;
    // Without the PackageUpdate flag, the run ends at once with no updates.
    if (!(m_updateType & PackageUpdate)) {
        done();
        return;
    }
    // The packages file is read again so the comparison uses the file as it is now.
    m_target->packagesInfo()->refresh();
    QString error;
    if (!readSources(
            m_target->updateSourcesXMLFileName(), m_target->directory(), &m_sources, &error)) {
        done(SourceError, error);
        return;
    }
    if (m_sources.isEmpty()) {
        done(SourceError, tr("Не задан источник обновлений"));
        return;
    }
    fetchNextSource();
}

void UpdateFinder::doStop()
{
    m_fetcher->abort();
}

void UpdateFinder::fetchNextSource()
{
    if (m_current >= m_sources.size()) {
        // All sources are done. The run succeeds only when none failed, and the updates found are
        // kept either way.
        reportProgress(100, QString());
        if (m_errors.isEmpty())
            done();
        else
            done(NetworkError, m_errors.join(QLatin1Char('\n')));
        return;
    }
    const QUrl feed = feedUrlOf(m_sources.at(m_current));
    // Progress counts finished sources: the second of three sources (m_current 1) reports 33.
    reportProgress(m_current * 100 / m_sources.size(),
        tr("Проверка %1").arg(feed.toDisplayString(QUrl::RemoveUserInfo)));
    auto* buffer = new QBuffer(this);
    // The name lets onSourceFetched find the buffer among the finder's children.
    buffer->setObjectName(QStringLiteral("feed"));
    buffer->open(QIODevice::WriteOnly);
    // A local source finishes inside this call, so onSourceFetched and the next fetchNextSource
    // run before it returns.
    m_fetcher->fetch(feed, buffer);
}

void UpdateFinder::onSourceFetched(bool ok, const QString& error)
{
    // The buffer is deleted whether or not the fetch worked. A failed fetch's data is never
    // parsed.
    auto* buffer = findChild<QBuffer*>(QStringLiteral("feed"), Qt::FindDirectChildrenOnly);
    const QByteArray data = buffer ? buffer->data() : QByteArray();
    delete buffer;
    const QUrl feed = feedUrlOf(m_sources.value(m_current));
    QString feedError = error;
    // A feed error replaces the empty fetch error as the message for this source.
    if (ok && !readFeed(data, feed, &feedError))
        ok = false;
    if (!ok) {
        qWarning() << "[KDUpdater] update source failed:" << feed.toDisplayString() << feedError;
        m_errors.append(feedError);
    }
    // A failed source does not end the run; the next source is tried.
    ++m_current;
    fetchNextSource();
}

bool UpdateFinder::readFeed(const QByteArray& feed, const QUrl& feedUrl, QString* error)
{
    QXmlStreamReader xml(feed);
    QList<QMap<QString, QVariant>> entries;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The first element must be Updates; anything else rejects the whole feed.
        if (!rootSeen) {
            if (xml.name() != QLatin1String("Updates")) {
                *error = tr("%1: это не список обновлений").arg(feedUrl.toDisplayString());
                return false;
            }
            rootSeen = true;
            continue;
        }
        if (xml.name() != QLatin1String("Update")) {
            // Elements other than Update are skipped along with their content.
            xml.skipCurrentElement();
            continue;
        }
        QMap<QString, QVariant> entry;
        // Each child of an Update is stored as trimmed text under its element name.
        while (xml.readNextStartElement())
            entry.insert(xml.name().toString(), xml.readElementText().trimmed());
        entries.append(entry);
    }
    // Entries are used only after the whole feed parsed, so an error anywhere drops all of them. A
    // feed with no element fails as empty.
    if (xml.hasError() || !rootSeen) {
        *error = tr("%1: ошибка разбора (%2)")
                     .arg(feedUrl.toDisplayString(),
                         xml.hasError() ? xml.errorString() : tr("пустой документ"));
        return false;
    }

    const PackagesInfo* installed = m_target->packagesInfo();
    // Each entry is taken by copy so its values can be retyped in place.
    for (QMap<QString, QVariant> entry : entries) {
        const QString name = entry.value(QStringLiteral("Name")).toString();
        const QString version = entry.value(QStringLiteral("Version")).toString();
        const QString file = entry.value(QStringLiteral("File")).toString();
        if (name.isEmpty() || version.isEmpty() || file.isEmpty()) {
            qWarning() << "[KDUpdater] feed entry without Name, Version or File skipped";
            continue;
        }
        const int index = installed->findPackageInfo(name);
        // Only installed packages offered a strictly higher version qualify. For example,
        // installed "2.1" against offered "2.1.0" is skipped.
        if (index < 0 || !isVersionHigher(installed->packageInfo(index).version, version))
            continue;
        // ReleaseDate becomes a QDate, which is invalid when the date is absent or not ISO.
        entry.insert(QStringLiteral("ReleaseDate"),
            QDate::fromString(entry.value(QStringLiteral("ReleaseDate")).toString(), Qt::ISODate));
        // Size is converted only when given; text that is not a number becomes 0.
        if (entry.contains(QStringLiteral("Size")))
            entry.insert(QStringLiteral("Size"),
                entry.value(QStringLiteral("Size")).toString().toLongLong());
        // A file name or path is taken relative to the feed itself.
        QUrl url(file);
        if (!Fetcher::hasScheme(file)) {
            QUrl relative;
            relative.setPath(file);
            url = feedUrl.resolved(relative);
        }
        // One update per package: the highest version any source offers.
        bool replaced = false;
        // `replaced` marks that the package already has an update from an earlier source. An equal
        // or lower version leaves that earlier update in place.
        for (int i = 0; i < m_updates.size(); ++i) {
            if (m_updates.at(i)->data(QStringLiteral("Name")).toString() != name)
                continue;
            replaced = true;
            if (isVersionHigher(
                    m_updates.at(i)->data(QStringLiteral("Version")).toString(), version)) {
                delete m_updates.at(i);
                m_updates[i] = new Update(entry, url);
            }
        }
        if (!replaced)
            m_updates.append(new Update(entry, url));
    }
    return true;
}

} // namespace KDUpdater
