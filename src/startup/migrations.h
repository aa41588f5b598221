#ifndef TRASVIO_MIGRATIONS_H
#define TRASVIO_MIGRATIONS_H

class QSettings;

namespace Deployment {
// The numeric address the server was once reached at, and the host name
// that replaces it in stored "Host" addresses.
constexpr char FormerServerAddress[] = "192.0.2.44";
constexpr char ServerHostName[] = "mon.trasvio.ru";
} // namespace Deployment

// Brings a settings file written by an older version up to this one, by its
// "Version" key; runs each step at most once per file.
void migrateSettings(QSettings& settings);

#endif
