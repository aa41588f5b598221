#ifndef TRASVIO_DATADIRECTORY_H
#define TRASVIO_DATADIRECTORY_H

#include <QString>

// The per-user data directory (log file, cache, templates, icons).
QString dataDirectoryPath();

// Creates `path` with its missing parents; false (logged) when it still does
// not exist. Start-up then reports it and ends with exit code 1.
bool ensureDataDirectory(const QString& path);

#endif
