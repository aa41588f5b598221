#ifndef TRASVIO_TEST_ZIPBUILDER_H
#define TRASVIO_TEST_ZIPBUILDER_H

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// One archive entry: its name exactly as stored (folders, "../" and absolute
// names included) and its content. A name ending in "/" is a folder entry.
using ZipEntry = QPair<QString, QByteArray>;

// Writes a zip archive with `entries` in the given order. Link the test with
// trasvio::quazip (trasvio-app brings it).
inline bool writeZip(const QString& path, const QList<ZipEntry>& entries,
    QFile::Permissions permissions = QFile::Permissions())
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.first);
        if (permissions)
            info.setPermissions(permissions);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            return false;
        if (file.write(entry.second) != entry.second.size())
            return false;
        file.close();
        if (file.getZipError() != 0)
            return false;
    }
    zip.close();
    return zip.getZipError() == 0;
}

#endif
