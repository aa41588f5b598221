#ifndef TRASVIO_DATADIRECTORY_H
#define TRASVIO_DATADIRECTORY_H

#include <QString>

class QSplashScreen;

// The per-user data directory (log file, cache, templates, icons).
QString dataDirectoryPath();

// Creates `path` with its missing parents; false (logged) when it still does
// not exist. Start-up then reports it and ends with exit code 1.
bool ensureDataDirectory(const QString& path);

// Tells the user that the data directory cannot be made: closes the splash
// and shows the critical box.
void reportDataDirectoryFailure(QSplashScreen* splash);

#endif
