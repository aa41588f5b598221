/*
 * Turns the server's log-in answer held by a WebSocketClient into the window's UserAccount and
 * stores the client key. It then opens that user's cache through LocalCache and records the log-in
 * there. LoginOutcome carries the step that stopped the log-in. end() closes the cache.
 */
#include "session/session.h"
#include "applogging.h"

#include "app/deployment.h"
#include "settingskeys.h"
#include "useraccount.h"
#include "websocketclient.h"

#include <QDebug>
#include <QSettings>

Session::Session(QSettings* settings, UserAccount* account)
    : m_settings(settings)
    , m_account(account)
    , m_cache(settings)
{
}

LoginOutcome Session::takeAuth(const WebSocketClient& client)
{
    LoginOutcome outcome;
    const PBAuth auth = client.auth();
    qCDebug(lcSession) << Q_FUNC_INFO << auth.iduser();

    // An idUser of -1 is a refusal: the account and the settings stay untouched.
    if (auth.iduser() == -1) {
        qCDebug(lcSession) << "Auth failed";
        outcome.kind = LoginOutcome::Failed;
        outcome.error = client.lastError();
        return outcome;
    }

    // Every field takes the server's value, the database included, so the cache opened below
    // follows the server's choice.
    UserAccount& account = *m_account;
    if (client.authDatabase() != account.database)
        qCDebug(lcSession) << "Server changed";
    account.idGroup = auth.idgroup();
    account.idOrg = auth.idorg();
    account.idUser = auth.iduser();
    account.database = client.authDatabase();
    account.login = client.authLogin();
    account.password = client.authPassword();

    // Stored on each successful log-in, even when empty.
    writeSetting(*m_settings, SettingsKeys::ClientKey, client.clientKey());
    qCDebug(lcSession) << "Auth success, login:" << account.login << "id_user:" << account.idUser
                       << "client key:" << (client.clientKey().isEmpty() ? "<none>" : "<hidden>");

    // Opened only after the account is filled, because the cache path is built from its database
    // and idUser.
    outcome.cache = m_cache.open(account);
    if (outcome.cache != LocalCache::Opened) {
        outcome.kind = LoginOutcome::CacheUnavailable;
        return outcome;
    }
    // Its result is ignored: a failed write does not stop the log-in.
    m_cache.recordLogin(account);

    outcome.kind = LoginOutcome::LoggedIn;
    // Compared with the login the server returned, not the one typed.
    outcome.demo = account.login == QLatin1String(Deployment::DemoLogin);
    return outcome;
}

void Session::end()
{
    m_cache.close();
}
