/*
 * Applies downloaded updates inside the installation directory. run reads the package list from
 * updates.json, resolves each listed file in updates/ through packageFile, unpacks it with
 * installPackage and writes a marker per package. Packages go in list order and the first failure
 * stops the run: earlier packages stay installed, no final updates/.installed is written and
 * updates.json is removed. Every step is recorded through note into m_log, which run appends to
 * updates/updater.log whether or not it succeeded.
 */
#include "updateapplier.h"

#include "archiveentry.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

namespace {

// The upper 16 bits of a zip entry's external attributes carry the Unix file mode when the archive
// was made on a Unix system; masking with 0170000 keeps the file-type bits, and 0120000 is the
// symbolic-link type.
bool isSymlinkEntry(const QuaZipFileInfo64& info)
{
    const quint32 mode = info.externalAttr >> 16;
    return (mode & 0170000) == 0120000;
}

// A package name such as "core/maps" gives "core_maps.installed", so the marker always lands
// directly in updates/.
QString markerName(const QString& package)
{
    QString name = package;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name + QStringLiteral(".installed");
}

} // namespace

UpdateApplier::UpdateApplier(const QString& installDir)
    : m_dir(installDir)
{
}

void UpdateApplier::note(const QString& line)
{
    m_log.append(QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line);
}

bool UpdateApplier::isSafeEntryName(const QString& name)
{
    return isSafeArchiveEntryName(name);
}

// Returns an empty string for a name with any slash or unsafe form, and when no matching file
// exists. For "Tool.exe", a missing updates/Tool.exe falls back to updates/Tool-2.0.kvz.
QString UpdateApplier::packageFile(const QString& fileName) const
{
    const QDir updates(m_dir + QStringLiteral("/updates"));
    if (!isSafeEntryName(fileName) || fileName.contains(QLatin1Char('/')))
        return QString();
    if (updates.exists(fileName))
        return updates.filePath(fileName);
    // The program names its own installer by its installed name; the
    // download keeps the published one.
    const QString exe = QStringLiteral(".exe");
    if (fileName.endsWith(exe)) {
        const QString published
            = fileName.left(fileName.size() - exe.size()) + QStringLiteral("-2.0.kvz");
        if (updates.exists(published))
            return updates.filePath(published);
    }
    return QString();
}

bool UpdateApplier::run()
{
    const QString listPath = m_dir + QStringLiteral("/updates.json");
    QFile list(listPath);
    QJsonArray packages;
    // ok carries the outcome through every stage: a missing file, a parse error or an empty
    // package array skips the loop and the final marker.
    bool ok = list.open(QIODevice::ReadOnly);
    if (ok) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(list.readAll(), &parseError);
        list.close();
        packages = doc.object().value(QStringLiteral("packages")).toArray();
        ok = parseError.error == QJsonParseError::NoError && !packages.isEmpty();
        if (!ok)
            note(QStringLiteral("updates.json is malformed or lists no package"));
    } else {
        note(QStringLiteral("cannot open ") + listPath);
    }

    for (int i = 0; ok && i < packages.size(); ++i) {
        const QJsonObject p = packages.at(i).toObject();
        const QString name = p.value(QStringLiteral("name")).toString();
        const QString version = p.value(QStringLiteral("version")).toString();
        // An empty archive path means the listed file name was unsafe or no matching file was
        // downloaded.
        const QString archive = packageFile(p.value(QStringLiteral("filename")).toString());
        if (name.isEmpty() || version.isEmpty() || archive.isEmpty()) {
            note(QStringLiteral("package %1: no name, version or file").arg(i));
            ok = false;
            break;
        }
        QString error;
        if (!installPackage(archive, &error)) {
            note(QStringLiteral("package %1 %2 not installed: %3").arg(name, version, error));
            ok = false;
            break;
        }
        // The marker is written as an ini file; sync flushes it before the next package starts, so
        // a later failure still leaves it on disk.
        QSettings marker(
            m_dir + QStringLiteral("/updates/") + markerName(name), QSettings::IniFormat);
        marker.setValue(QStringLiteral("Package/Name"), name);
        marker.setValue(QStringLiteral("Package/Version"), version);
        // updates.json carries no release date: the day of installation
        // stands for it.
        marker.setValue(
            QStringLiteral("Package/ReleaseDate"), QDate::currentDate().toString(Qt::ISODate));
        marker.sync();
        note(QStringLiteral("package %1 %2 installed").arg(name, version));
    }

    if (ok) {
        // Written only when every package went in; its content is the completion time.
        QFile done(m_dir + QStringLiteral("/updates/.installed"));
        ok = done.open(QIODevice::WriteOnly);
        if (ok)
            done.write(QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1());
    }
    if (!ok)
        QFile::remove(listPath);

    QFile logFile(m_dir + QStringLiteral("/updates/updater.log"));
    if (logFile.open(QIODevice::Append | QIODevice::Text))
        logFile.write(m_log.join(QLatin1Char('\n')).toUtf8() + '\n');
    return ok;
}

// Works in two passes. The first reads every entry header and rejects the whole archive on any
// unreadable, escaping or link entry; the second writes the files. Any failure leaves its reason
// in *error.
bool UpdateApplier::installPackage(const QString& archive, QString* error)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("cannot open archive %1 (%2)").arg(archive).arg(zip.getZipError());
        return false;
    }
    QList<QuaZipFileInfo64> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *error = QStringLiteral("unreadable entry in %1").arg(archive);
            return false;
        }
        // One entry that would land outside the installation, or a link that
        // could point anywhere, rejects the whole package before anything
        // is written.
        if (!isSafeEntryName(info.name) || isSymlinkEntry(info)) {
            *error = QStringLiteral("entry rejected: %1").arg(info.name);
            return false;
        }
        entries.append(info);
    }

    const QDir dir(m_dir);
    for (const QuaZipFileInfo64& info : qAsConst(entries)) {
        QString rel = info.name;
        // Backslashes become slashes first, so an archive made on Windows unpacks into the same
        // subfolders.
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString dest = QDir::cleanPath(dir.filePath(rel));
        // A name ending in a slash is a directory entry and has no data.
        if (rel.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(dest)) {
                *error = QStringLiteral("cannot create %1").arg(dest);
                return false;
            }
            continue;
        }
        // setCurrentFile moves the archive back to this entry by name, because the first pass left
        // it at the end.
        if (!QDir().mkpath(QFileInfo(dest).absolutePath()) || !zip.setCurrentFile(info.name)) {
            *error = QStringLiteral("cannot place %1").arg(rel);
            return false;
        }
        QuaZipFile in(&zip);
        // Replaced by renaming a complete copy over it, which also works for
        // a program file that is still mapped by a running process.
        QSaveFile out(dest);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot extract %1").arg(rel);
            return false;
        }
        // Copied 64 KiB at a time. An empty read before the end counts as a failure, so a damaged
        // entry never commits a short file.
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(64 * 1024);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
                *error = QStringLiteral("cannot extract %1").arg(rel);
                return false;
            }
        }
        in.close();
        // Closing the entry reports archive errors such as a checksum mismatch; commit replaces
        // the destination only after that check passes.
        if (in.getZipError() != UNZ_OK || !out.commit()) {
            *error = QStringLiteral("cannot write %1").arg(dest);
            return false;
        }
        const QFile::Permissions perms = info.getPermissions();
        // Permissions are applied only when the entry carries Unix mode bits; otherwise the file
        // keeps the defaults it was created with.
        if (info.externalAttr >> 16)
            QFile::setPermissions(dest, perms);
        note(QStringLiteral("installed ") + rel);
    }
    return true;
}
