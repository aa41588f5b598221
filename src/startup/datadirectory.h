#ifndef TRASVIO_DATADIRECTORY_H
#define TRASVIO_DATADIRECTORY_H

#include <QString>

class QSplashScreen;

// The per-user data directory (log file, cache, templates, icons).
QString dataDirectoryPath();

// Creates `path` when missing. When it still does not exist, closes the
// splash, tells the user in a critical box and returns false; start-up then
// ends with exit code 1.
bool ensureDataDirectory(const QString& path, QSplashScreen* splash);

#endif
