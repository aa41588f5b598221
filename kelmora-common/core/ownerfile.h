#ifndef KELMORA_OWNERFILE_H
#define KELMORA_OWNERFILE_H

#include <QFile>
#include <QString>

// Files of the user's data directory hold the log, the cache and settings:
// other users of the machine must not read them. These create files and
// folders readable by their owner only, from the first byte on (no window in
// which a freshly created file has the default permissions).

// Opens `file` with `mode`; when the file does not exist yet it is created
// owner-only. An existing file keeps its permissions.
bool openOwnerOnly(QFile& file, QIODevice::OpenMode mode);

// Creates `path` and its missing parents; the folders made here are
// owner-only. True when `path` is a folder afterwards.
bool makeOwnerOnlyPath(const QString& path);

#endif
