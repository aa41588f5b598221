/*
 * Carries an update through its stages on disk, over a KDUpdater target in the working directory.
 * start clears updates/ and updates.json, and search runs an UpdateFinder. download runs an
 * UpdateInstaller into updates/ and then writes updates.json, the list for the external updater.
 * On a later start, installUpdates hands that list to a copy of the updater program and leaves
 * ".lastupdate", so the next automatic check reports the install instead. completeInstallUpdates
 * records the packages named by the "*.installed" files in updates/ and clears the list.
 */
#include "updater/updatecheck.h"
#include "applogging.h"

#include <kdupdater/packagesinfo.h>
#include <kdupdater/target.h>
#include <kdupdater/update.h>
#include <kdupdater/updatefinder.h>
#include <kdupdater/updateinstaller.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>

namespace {

#ifdef Q_OS_WIN
const char kUpdaterProgram[] = "Updater.exe";
const char kUpdaterCopy[] = "Updater.tmp.exe";
#else
const char kUpdaterProgram[] = "Updater";
const char kUpdaterCopy[] = "Updater.tmp";
#endif
// Relative paths, resolved against the working directory; installUpdates builds the same names
// from QDir::currentPath().
const char kUpdatesDir[] = "./updates";
const char kUpdatesJson[] = "./updates.json";
const char kInstalledMarker[] = "./updates/.installed";
// Written only after a hand-over that happened. It is removed by the next automatic check, not by
// a user's check.
const char kLastUpdate[] = ".lastupdate";

} // namespace

UpdateCheck::UpdateCheck(QObject* parent)
    : QObject(parent)
    , m_target(new KDUpdater::Target)
{
    // Ties the packages file the target reads and writes to the working directory.
    m_target->setDirectory(QStringLiteral("./"));
    m_finder = new KDUpdater::UpdateFinder(m_target);
    m_finder->setUpdateType(1);
    connect(m_finder, &KDUpdater::Task::progressValue, this, &UpdateCheck::searchProgress);
    connect(m_finder, &KDUpdater::Task::progressText, this, &UpdateCheck::searchText);
}

UpdateCheck::~UpdateCheck()
{
    // Deleted while a search runs (the window went away in a nested event
    // loop): the finder ends its run and returns without touching itself.
    delete m_finder;
    delete m_target;
}

void UpdateCheck::stop()
{
    // A stopped run ends with StoppedError, which search reports as Stopped unless updates were
    // already found.
    m_finder->stop();
}

UpdateCheck::Start UpdateCheck::start(bool userCheck)
{
    if (!userCheck && QFile::exists(QLatin1String(kLastUpdate))) {
        qCDebug(lcUpdates) << "Ignore first check updates after installing";
        QFile::remove(QLatin1String(kLastUpdate));
        return Start::JustInstalled;
    }

    qCDebug(lcUpdates) << "Checking for updates..";
    // The list in updates.json names files in updates/: once the folder is
    // emptied it would send the external updater after files that are gone.
    QDir(QLatin1String(kUpdatesDir)).removeRecursively();
    QFile::remove(QLatin1String(kUpdatesJson));
    // mkpath also succeeds when the folder already exists, so a folder that removeRecursively
    // could not delete still counts as ready.
    if (!QDir().mkpath(QLatin1String(kUpdatesDir))) {
        qCWarning(lcUpdates) << "Cannot create update dir";
        return Start::NoUpdateDir;
    }
    return Start::Ready;
}

UpdateCheck::Search UpdateCheck::search()
{
    QPointer<UpdateCheck> alive(this);
    m_finder->run();
    // Deleted during the run: no member may be touched.
    if (!alive)
        return Search::Stopped;
    const bool found = !m_finder->updates().isEmpty();
    const bool stopped = m_finder->error() == KDUpdater::Task::StoppedError;
    if (m_finder->error() != KDUpdater::Task::NoError && !stopped)
        qCWarning(lcUpdates) << "[Updater] update search failed:" << m_finder->errorString();
    qCDebug(lcUpdates) << "Updates available:" << m_finder->updates().size();
    // Found updates win over any error. A search stopped after finding two updates still returns
    // Found.
    if (found)
        return Search::Found;
    return stopped ? Search::Stopped : Search::NothingFound;
}

QList<UpdateCheck::Update> UpdateCheck::updates() const
{
    QList<Update> list;
    for (const KDUpdater::Update* update : m_finder->updates())
        list.append({ update->data(QStringLiteral("Description")).toString(),
            update->data(QStringLiteral("Version")).toString() });
    return list;
}

UpdateCheck::Download UpdateCheck::download()
{
    m_downloadError.clear();
    // The download records the new versions as installed; they are not until
    // the external updater has run, so the packages file is put back after.
    const QString packagesFile = m_target->packagesXMLFileName();
    const QString backup = packagesFile + QStringLiteral(".tmp");
    const bool hadPackages = QFile::exists(packagesFile);
    QFile::remove(backup);
    // Any old backup was removed just above, because QFile::copy does not overwrite.
    if (hadPackages && !QFile::copy(packagesFile, backup)) {
        m_downloadError = QString::fromUtf8("Не удалось сохранить копию %1").arg(packagesFile);
        return Download::Failed;
    }
    // Removes the packages file the download updated and renames the copy back. When there was no
    // file before, the one the download created is only removed.
    auto restorePackages = [=]() {
        QFile::remove(packagesFile);
        if (hadPackages && !QFile::rename(backup, packagesFile))
            qCWarning(lcUpdates) << "[Updater] cannot restore" << packagesFile;
        QFile::remove(backup);
    };

    QPointer<UpdateCheck> alive(this);
    // The installer is a child of the check, so it goes with the check if the check is deleted
    // during run; the alive test must come before any use of it.
    auto* installer = new KDUpdater::UpdateInstaller(m_target, this);
    connect(installer, &KDUpdater::Task::progressValue, this, &UpdateCheck::downloadProgress);
    installer->setUpdatesToInstall(m_finder->updates());
    installer->run();
    if (!alive)
        return Download::Failed;
    if (installer->error() != KDUpdater::Task::NoError)
        m_downloadError = installer->errorString();
    delete installer;
    // Failure is judged by the error text alone, and the packages file is put back before
    // returning.
    if (!m_downloadError.isEmpty()) {
        restorePackages();
        return Download::Failed;
    }

    // Ready only once the list for the external updater is on disk.
    const Download listed = writeUpdatesJson();
    // Put back whatever the list's outcome.
    restorePackages();
    return listed;
}

UpdateCheck::Download UpdateCheck::writeUpdatesJson()
{
    const QList<KDUpdater::Update*> updates = m_finder->updates();
    // With no updates there is nothing for the list, and the download counts as not complete.
    if (updates.isEmpty())
        return Download::NotComplete;
    QJsonArray packages;
    for (const KDUpdater::Update* update : updates) {
        if (!update->isDownloaded()) {
            qCWarning(lcUpdates) << "[Updater] not downloaded:"
                                 << update->data(QStringLiteral("Name"));
            return Download::NotComplete;
        }
        // Named after the downloaded package: "pkg-2.0.kvz" becomes "pkg.exe", and names without
        // "-2.0.kvz" stay unchanged.
        QString fileName = update->updateUrl().fileName(QUrl::FullyDecoded);
        fileName.replace(QStringLiteral("-2.0.kvz"), QStringLiteral(".exe"));
        QJsonObject package;
        package.insert(QStringLiteral("name"), update->data(QStringLiteral("Name")).toString());
        package.insert(
            QStringLiteral("version"), update->data(QStringLiteral("Version")).toString());
        package.insert(
            QStringLiteral("description"), update->data(QStringLiteral("Description")).toString());
        package.insert(QStringLiteral("filename"), fileName);
        packages.append(package);
    }
    QJsonObject root;
    root.insert(QStringLiteral("packages"), packages);

    // Written whole or not at all: the hand-over trusts any file it finds.
    QSaveFile file { QLatin1String(kUpdatesJson) };
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return Download::ListFailed;
    return Download::Done;
}

bool UpdateCheck::installUpdates()
{
    qCDebug(lcUpdates) << "Check for downloaded updates...";
    const QString dir = QDir::currentPath();
    // Nothing is handed over without a list, or when a ".installed" marker sits in updates/.
    if (!QFile::exists(dir + QStringLiteral("/updates.json"))
        || QFile::exists(dir + QStringLiteral("/updates/.installed")))
        return false;

    qCDebug(lcUpdates) << "Installing updates...";
    const QString copy = dir + QLatin1Char('/') + QLatin1String(kUpdaterCopy);
    // QFile::copy does not overwrite, so a copy left from an earlier hand-over is removed first.
    QFile::remove(copy);
    bool started = QFile::copy(dir + QLatin1Char('/') + QLatin1String(kUpdaterProgram), copy);
    const QStringList arguments { QStringLiteral("-del"), QStringLiteral("1") };
    if (started)
        started = QProcess::startDetached(copy, arguments, dir);
    qCDebug(lcUpdates) << "Start updater"
                       << QStringLiteral("\"%1\" %2")
                              .arg(QDir::toNativeSeparators(copy), arguments.join(QLatin1Char(' ')))
                       << started;
    // Only a hand-over that happened makes the next start skip its check.
    if (started) {
        QFile stamp { QLatin1String(kLastUpdate) };
        // start() checks only that the stamp exists; the ISO time written into it is not read
        // there.
        if (stamp.open(QIODevice::WriteOnly))
            stamp.write(QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1());
    }
    return started;
}

void UpdateCheck::completeInstallUpdates()
{
    QDir updates { QLatin1String(kUpdatesDir) };
    if (!updates.exists()) {
        qCWarning(lcUpdates) << "Update dir not exists";
        return;
    }
    KDUpdater::Target target;
    target.setDirectory(QStringLiteral("./"));
    const QStringList markers
        = updates.entryList({ QStringLiteral("*.installed") }, QDir::NoFilter, QDir::NoSort);
    // The record is updated only when the marker gives a name, a version and a valid release date.
    // The marker is removed in every case, so it is never read twice.
    for (const QString& marker : markers) {
        const QString path = updates.filePath(marker);
        QString name;
        QString version;
        QDate date;
        {
            // Scoped so that this QSettings is gone before the marker file is removed below.
            QSettings ini(path, QSettings::IniFormat);
            name = ini.value(QStringLiteral("Package/Name")).toString();
            version = ini.value(QStringLiteral("Package/Version")).toString();
            date = ini.value(QStringLiteral("Package/ReleaseDate")).toDate();
        }
        if (!name.isEmpty() && !version.isEmpty() && date.isValid())
            target.packagesInfo()->updatePackage(name, version, date);
        QFile::remove(path);
        qCDebug(lcUpdates) << "Package installed" << name << version << date;
    }
    // With the list gone, installUpdates finds nothing to hand over on the next start.
    QFile::remove(QLatin1String(kUpdatesJson));
    QFile::remove(QLatin1String(kInstalledMarker));
}
