/*
 * Reads and writes the stored log-in and picks the server address, all through readSetting and
 * writeSetting on QSettings. accountFromSettings and saveAccount form a pair: saving writes
 * "database" and removes "idServer", so the next read takes the database from the stored key
 * instead of deriving it from the server number. serverAddress prefers an explicit host; otherwise
 * it picks the secure or plain built-in address, and on the first run it stores that choice and
 * reports it when it is the secure one.
 */
#include "app/deployment.h"
#include "session/connectionsettings.h"

#include "settingskeys.h"

#include <QSettings>

UserAccount accountFromSettings(const QSettings& settings)
{
    UserAccount account;
    account.login
        = readSetting(settings, SettingsKeys::User, QString::fromLatin1(Deployment::DemoLogin))
              .toString();
    // The password's default is the same demonstration login constant that the login falls back
    // to.
    account.password
        = readSetting(settings, SettingsKeys::Pass, QString::fromLatin1(Deployment::DemoLogin))
              .toString();
    account.database
        = readSetting(settings, SettingsKeys::Database, QString()).toString().toLower();
    if (account.database.isEmpty()) {
        // Only reached when "database" is empty: idServer 3 gives "s3"; without idServer,
        // "database" is read once more with "s0" as its default.
        const int idServer = readSetting(settings, SettingsKeys::IdServer, -1).toInt();
        if (idServer == -1)
            account.database = readSetting(settings, SettingsKeys::Database, QStringLiteral("s0"))
                                   .toString()
                                   .toLower();
        else
            account.database = QStringLiteral("s%1").arg(idServer);
    }
    return account;
}

void saveAccount(QSettings& settings, const UserAccount& account)
{
    settings.setValue(SettingsKeys::User, account.login);
    settings.setValue(SettingsKeys::Pass, account.password);
    settings.setValue(SettingsKeys::Database, account.database);
    settings.remove(SettingsKeys::IdServer);
}

QString serverAddress(QSettings& settings, bool tlsSupported, bool* firstRunSecure)
{
    // Cleared first, so every path that does not set it, the explicit host included, leaves it
    // false.
    if (firstRunSecure)
        *firstRunSecure = false;
    const QString host = readSetting(settings, SettingsKeys::Host, QString()).toString();
    if (!host.isEmpty())
        return host;

    bool tls = tlsSupported;
    // No "SSL" stored means a first run: the machine's capability is stored, and firstRunSecure is
    // set only when that value is true.
    if (readSetting(settings, SettingsKeys::Ssl).isNull()) {
        writeSetting(settings, SettingsKeys::Ssl, tls);
        if (tls && firstRunSecure)
            *firstRunSecure = true;
    } else {
        // A stored true counts only where TLS is supported: stored true on a machine without TLS
        // still gives the plain address.
        tls = readSetting(settings, SettingsKeys::Ssl, true).toBool() && tlsSupported;
    }
    return QString::fromLatin1(tls ? Deployment::SecureServerUrl : Deployment::PlainServerUrl);
}
