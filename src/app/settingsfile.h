#ifndef TRASVIO_SETTINGSFILE_H
#define TRASVIO_SETTINGSFILE_H

#include <QString>
#include <QStringList>

class QSettings;

// "options.ini" as main() finds it before the application has a name: the
// platform's application-data location followed by "/Trasvio/options.ini".
QString startupSettingsFilePath();

// "options.ini" in the per-user data directory, once the application is named.
QString settingsFilePath();

// The file holds the user's password: creates it (and its directory) when
// missing and makes it readable and writable by its owner only. Later saves
// keep these permissions. False when the file cannot be created or restricted.
bool restrictSettingsFile(const QString& path);

// The notice channels listened to when "Notices/ListenChannels" is unset.
QStringList defaultListenChannels();

// Sets what every settings object on "options.ini" shares: the text codec.
void configureSettings(QSettings& settings);

#endif
