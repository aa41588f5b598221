#ifndef TRASVIO_ARCHIVEENTRY_H
#define TRASVIO_ARCHIVEENTRY_H

#include <QString>
#include <QStringList>

// Whether a zip entry name stays inside the folder it is unpacked into: no
// absolute path, no drive letter, no ".." component, with either slash.
// Header-only, so that the standalone updater program and the program share
// it without sharing a library.
inline bool isSafeArchiveEntryName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = n.split(QLatin1Char('/'));
    if (parts.first().contains(QLatin1Char(':')))
        return false;
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

#endif
