#include "migrations.h"
#include "app/deployment.h"

#include "general.h"
#include "settingskeys.h"

#include <QSettings>

namespace {

QString storedVersion(const QSettings& settings)
{
    return readSetting(settings, SettingsKeys::Version, QStringLiteral("1.0.0")).toString();
}

} // namespace

void migrateSettings(QSettings& settings)
{
    // 2.0.8 moved the server from its numeric address to a host name.
    if (isVersionGreater(storedVersion(settings), QStringLiteral("2.0.8"))) {
        QString host = readSetting(settings, SettingsKeys::Host).toString();
        host.replace(QLatin1String(Deployment::FormerServerAddress),
            QLatin1String(Deployment::ServerHostName), Qt::CaseSensitive);
        if (!host.isEmpty())
            writeSetting(settings, SettingsKeys::Host, host);
        writeSetting(settings, SettingsKeys::Version, QStringLiteral("2.0.8"));
    }
    // A status mask of the user's own from before 2.1.4 lacks bit 0x80.
    if (isVersionGreater(storedVersion(settings), QStringLiteral("2.1.3"))) {
        const int mask = readSetting(settings, SettingsKeys::DeviceStatusMask, 0).toInt();
        if (mask != 0)
            writeSetting(settings, SettingsKeys::DeviceStatusMask, mask | 0x80);
        writeSetting(settings, SettingsKeys::Version, QStringLiteral("2.1.8"));
    }
}
