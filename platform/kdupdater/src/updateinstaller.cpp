/*
 * Downloads each update in m_updates, one at a time, into the target's updates directory, checks
 * each file's size and SHA-256 when the update's data gives them, and once all are present records
 * their names, versions and release dates in the target's packages file. doRun resets the run and
 * starts the chain. Each finished fetch arrives in onFetched, which commits and checks the file,
 * marks the update downloaded and calls downloadNext for the next index. m_current is the index
 * being fetched and m_file is the file it streams into; both are shared by the fetch callbacks.
 * Failures in downloadNext and onFetched go through fail.
 */
#include "kdupdater/updateinstaller.h"

#include "fetcher.h"
#include "kdupdater/packagesinfo.h"
#include "kdupdater/target.h"
#include "kdupdater/update.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace KDUpdater {

namespace {

// Gives the lower-case hex digest, since toHex yields lower case, so it matches the lower-cased
// expected value. It gives an empty string when the file cannot be opened or read, which never
// equals a non-empty expected digest and so counts as a mismatch.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

UpdateInstaller::UpdateInstaller(Target* target, QObject* parent)
    : Task(parent)
    , m_target(target)
    , m_fetcher(new Fetcher)
{
    connect(m_fetcher.get(), &Fetcher::finished, this, &UpdateInstaller::onFetched);
    connect(m_fetcher.get(), &Fetcher::progress, this, &UpdateInstaller::onFetchProgress);
}

UpdateInstaller::~UpdateInstaller()
{
    m_fetcher->abort();
}

void UpdateInstaller::doRun()
{
    // Clearing every downloaded flag here means fail deletes only files written during this run.
    m_current = 0;
    for (Update* update : qAsConst(m_updates))
        update->setDownloaded(false);
    if (!QDir().mkpath(m_target->updatesDirectory())) {
        done(FileError, tr("Не удалось создать папку %1").arg(m_target->updatesDirectory()));
        return;
    }
    downloadNext();
}

void UpdateInstaller::doStop()
{
    // Cancelling the save file keeps a half-fetched update from ever appearing under its final
    // name.
    m_fetcher->abort();
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}

void UpdateInstaller::downloadNext()
{
    if (m_current >= m_updates.size()) {
        // Everything is here: the packages file now names the new versions.
        PackagesInfo* packages = m_target->packagesInfo();
        for (Update* update : qAsConst(m_updates)) {
            // The loop stops at the first package that cannot be recorded, and fail then deletes
            // every downloaded file of the run.
            if (!packages->updatePackage(update->data(QStringLiteral("Name")).toString(),
                    update->data(QStringLiteral("Version")).toString(),
                    update->data(QStringLiteral("ReleaseDate")).toDate())) {
                fail(FileError, tr("Не удалось записать %1").arg(packages->fileName()));
                return;
            }
        }
        reportProgress(100, QString());
        done();
        return;
    }
    Update* update = m_updates.at(m_current);
    const QString name = update->updateUrl().fileName(QUrl::FullyDecoded);
    // An empty name comes from a URL whose path ends in "/" or has no path, so there would be no
    // file name to save under.
    if (name.isEmpty()) {
        fail(SourceError,
            tr("Неверный адрес обновления: %1").arg(update->updateUrl().toDisplayString()));
        return;
    }
    // Gives progress at the start of each update: with 3 updates and m_current 1, this reports 33.
    reportProgress(m_current * 100 / m_updates.size(), tr("Загрузка %1").arg(name));
    // Written under a temporary name and put in place only when complete, so
    // that an interrupted download never leaves a truncated update file.
    m_file.reset(new QSaveFile(QDir(m_target->updatesDirectory()).filePath(name)));
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(FileError,
            tr("Не удалось создать %1: %2").arg(m_file->fileName(), m_file->errorString()));
        return;
    }
    m_fetcher->fetch(update->updateUrl(), m_file.get());
}

void UpdateInstaller::onFetchProgress(qint64 received, qint64 total)
{
    if (m_updates.isEmpty() || total <= 0)
        return;
    // With 3 updates, perUpdate is 33. With m_current 1 and 50 of 100 bytes received, the value is
    // 33 + 50*33/100 = 49.
    const int perUpdate = 100 / m_updates.size();
    emit progressValue(m_current * 100 / m_updates.size() + int(received * perUpdate / total));
}

void UpdateInstaller::onFetched(bool ok, const QString& error)
{
    Update* update = m_updates.at(m_current);
    const QString name = update->updateUrl().fileName(QUrl::FullyDecoded);
    if (!ok) {
        // Nothing is committed for a failed fetch, and this update is not yet marked downloaded,
        // so fail leaves it alone.
        m_file->cancelWriting();
        m_file.reset();
        fail(NetworkError, tr("Не удалось загрузить %1: %2").arg(name, error));
        return;
    }
    const QString path = m_file->fileName();
    if (!m_file->commit()) {
        const QString why = m_file->errorString();
        m_file.reset();
        fail(FileError, tr("Не удалось записать %1: %2").arg(path, why));
        return;
    }
    m_file.reset();

    const QVariant size = update->data(QStringLiteral("Size"));
    const QString sha = update->data(QStringLiteral("Sha256")).toString().trimmed().toLower();
    // Each check applies only when the update's data names it. A missing "Size" is an invalid
    // QVariant, and a missing "Sha256" trims to an empty string.
    if ((size.isValid() && QFileInfo(path).size() != size.toLongLong())
        || (!sha.isEmpty() && sha256Of(path) != sha)) {
        // The committed file is removed here because it is not marked downloaded, so fail would
        // not delete it.
        QFile::remove(path);
        fail(NetworkError, tr("Файл %1 поврежден при загрузке").arg(name));
        return;
    }
    // The flag is set before moving on, so a later failure in the run deletes this file too.
    update->setDownloaded(true);
    ++m_current;
    downloadNext();
}

void UpdateInstaller::fail(int error, const QString& text)
{
    // Files of this run are of no use without the rest: leave none behind.
    for (Update* update : qAsConst(m_updates)) {
        if (!update->isDownloaded())
            continue;
        QFile::remove(QDir(m_target->updatesDirectory())
                          .filePath(update->updateUrl().fileName(QUrl::FullyDecoded)));
        update->setDownloaded(false);
    }
    qWarning() << "[KDUpdater] download failed:" << text;
    done(error, text);
}

} // namespace KDUpdater
