#ifndef TRASVIO_CONNECTIONSETTINGS_H
#define TRASVIO_CONNECTIONSETTINGS_H

#include "useraccount.h"

#include <QString>

class QSettings;

namespace Deployment {
// The demonstration account, shown with a limited set of functions.
constexpr char DemoLogin[] = "tawny";
// Built-in addresses of the monitoring service.
constexpr char SecureServerUrl[] = "wss://mon.trasvio.ru/wss";
constexpr char PlainServerUrl[] = "ws://mon.trasvio.ru:43210";
constexpr char ReverseGeocoderUrl[] = "https://mon.trasvio.ru/reverse/";
// The map server's page ("Map/Url" when unset). The map view and the icon
// download both start from it; the page looks addresses up on its own
// server, so it must be served over the web, never from a local file.
constexpr char MapServerUrl[] = "https://mon.trasvio.ru/map/index.html";
} // namespace Deployment

// The stored log-in: "user" and "pass" (the demonstration account when
// absent) and the server database in lower case, from "database" or, when
// that is empty, from "idServer" (3 gives "s3", none gives "s0").
UserAccount accountFromSettings(const QSettings& settings);

// The server address: "Host" when set, else the built-in secure or plain
// address chosen by "SSL" and whether this machine has TLS at all. On the
// first run (no "SSL" stored yet) the choice is stored, and `firstRunSecure`
// tells the caller to test the secure connection.
QString serverAddress(QSettings& settings, bool tlsSupported, bool* firstRunSecure);

#endif
