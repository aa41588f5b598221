/*
 * Unpacks report templates from a zip package and removes them again. unpack() lists the archive.
 * For each ".conf" entry that passes the entry-name check, unpackDescription() extracts it and
 * keeps it only if it parses as a JSON object with "name" and "script". It also notes which
 * companions the archive holds beside each kept description. All companions of the accepted
 * descriptions are extracted in one call at the end, and removeTemplateFiles() deletes a
 * description together with its companions of the same base name.
 */
#include "settings/templatepackage.h"
#include "applogging.h"

#include "archiveentry.h"

#include <JlCompress.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString kConf = QStringLiteral(".conf");
// A companion is found by replacing ".conf" with each of these suffixes, both when unpacking and
// when removing.
const QStringList kCompanionSuffixes = { QStringLiteral(".lrxml"), QStringLiteral(".xlsx") };

} // namespace

TemplatePackage::TemplatePackage(const QString& package, const QString& templatesDir)
    : m_package(package)
    , m_dir(templatesDir)
{
}

bool TemplatePackage::isSafeEntryName(const QString& name)
{
    return isSafeArchiveEntryName(name);
}

QStringList TemplatePackage::unpack()
{
    qCDebug(lcSettings) << "Trying open zipfile:" << m_package;
    // An unreadable package gives an empty entry list, so nothing is added and an empty list is
    // returned.
    const QStringList entries = JlCompress::getFileList(m_package);
    QStringList added;
    QStringList companions;
    for (const QString& entry : entries) {
        qCDebug(lcSettings) << entry;
        if (!entry.endsWith(kConf))
            continue;
        // A name that climbs out of the templates folder or starts at the
        // root would let a package write anywhere the user can.
        if (!isSafeEntryName(entry)) {
            qCDebug(lcSettings) << "Report template entry rejected:" << entry;
            continue;
        }
        QString line;
        if (unpackDescription(entry, entries, &line, &companions))
            added << line;
    }
    // A failed companion extraction is only logged; the descriptions already extracted stay and
    // still count as added.
    if (!companions.isEmpty() && JlCompress::extractFiles(m_package, companions, m_dir).isEmpty())
        qCDebug(lcSettings) << "Report template conf file read error";
    return added;
}

bool TemplatePackage::unpackDescription(
    const QString& entry, const QStringList& entries, QString* line, QStringList* companions)
{
    // The entry's own folders are kept under the templates folder, so "sub/a.conf" lands at the
    // templates folder plus "/sub/a.conf".
    const QString path
        = JlCompress::extractFile(m_package, entry, m_dir + QLatin1Char('/') + entry);
    if (path.isEmpty()) {
        qCDebug(lcSettings) << "Error extract conf file";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcSettings) << "Report template conf file read error";
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcSettings) << "Report tempalate conf json parsing error:" << error.errorString();
        // A rejected description is removed again, so only accepted descriptions remain on disk.
        QFile::remove(path);
        return false;
    }
    // A document whose top level is an array gives an empty object here and so fails the check
    // below.
    const QJsonObject root = doc.object();
    if (!root.contains(QStringLiteral("name")) || !root.contains(QStringLiteral("script"))) {
        qCDebug(lcSettings) << "Report tempalate conf json error: name or script is undefined";
        QFile::remove(path);
        return false;
    }
    *line = QLatin1Char('\'') + root.value(QStringLiteral("name")).toVariant().toString()
        + QStringLiteral("'\n");
    // E.g. "sub/a.b.conf" gives the base "sub/a.b"; "sub/a.b.lrxml" is queued only when the
    // archive lists exactly that name.
    const QString base = entry.left(entry.size() - kConf.size());
    for (const QString& suffix : kCompanionSuffixes) {
        if (entries.contains(base + suffix))
            companions->append(base + suffix);
    }
    return true;
}

void removeTemplateFiles(const QString& confPath)
{
    if (!confPath.endsWith(kConf))
        return;
    // The template's own files only: "a.b.conf" goes with "a.b.lrxml" and
    // "a.b.xlsx", never with other templates whose names begin with "a.".
    const QString base = confPath.left(confPath.size() - kConf.size());
    QStringList files { confPath };
    for (const QString& suffix : kCompanionSuffixes)
        files << base + suffix;
    for (const QString& f : qAsConst(files)) {
        const QFileInfo info(f);
        // Companions that do not exist, and folders bearing their names, are skipped.
        if (!info.exists() || info.isDir())
            continue;
        qCDebug(lcSettings) << "Report template file deleted:" << info.absoluteFilePath();
        QFile::remove(f);
    }
}
