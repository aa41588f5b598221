#ifndef TRASVIO_DEPLOYMENT_H
#define TRASVIO_DEPLOYMENT_H

// Where this build of the program is deployed: the service's addresses and
// the built-in accounts. One place, below every feature, so that moving the
// service to another host changes this file alone.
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

// The numeric address the server was once reached at, and the host name
// that replaces it in stored "Host" addresses.
constexpr char FormerServerAddress[] = "192.0.2.44";
constexpr char ServerHostName[] = "mon.trasvio.ru";

// Where updates come from when "UpdateSources.xml" names no address, and what
// the settings dialog writes there when its field is left empty.
constexpr char UpdateSourceReadDefault[] = "http://update.trasvio.ru/release2";
constexpr char UpdateSourceWriteDefault[] = "http://update2.trasvio.ru/release2";
} // namespace Deployment

#endif
