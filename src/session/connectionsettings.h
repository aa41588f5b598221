#ifndef TRASVIO_CONNECTIONSETTINGS_H
#define TRASVIO_CONNECTIONSETTINGS_H

#include "useraccount.h"

#include <QString>

class QSettings;

// The stored log-in: "user" and "pass" (the demonstration account when
// absent) and the server database in lower case, from "database" or, when
// that is empty, from "idServer" (3 gives "s3", none gives "s0").
UserAccount accountFromSettings(const QSettings& settings);

// Stores the log-in that `accountFromSettings` reads back: "user", "pass"
// and "database"; "idServer", which "database" replaces, goes.
void saveAccount(QSettings& settings, const UserAccount& account);

// The server address: "Host" when set, else the built-in secure or plain
// address chosen by "SSL" and whether this machine has TLS at all. On the
// first run (no "SSL" stored yet) the choice is stored, and `firstRunSecure`
// tells the caller to test the secure connection.
QString serverAddress(QSettings& settings, bool tlsSupported, bool* firstRunSecure);

#endif
