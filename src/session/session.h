#ifndef TRASVIO_SESSION_H
#define TRASVIO_SESSION_H

#include "session/localcache.h"

#include <QString>

class QSettings;
class UserAccount;
class WebSocketClient;

// What a log-in answer came to. The window turns it into hints, boxes and
// the start of the features; nothing here shows anything.
struct LoginOutcome
{
    enum Kind {
        Failed, // the server refused the log-in
        CacheUnavailable, // logged in, but the local cache cannot be opened
        LoggedIn,
    };
    Kind kind = Failed;
    // Failed: the server's error text, empty when it gave none.
    QString error;
    // CacheUnavailable: why the cache did not open.
    LocalCache::Opening cache = LocalCache::Opened;
    // LoggedIn: the demonstration account.
    bool demo = false;
};

// The logged-in user's session: takes the server's log-in answer into the
// account and the settings, opens the user's local cache and records the
// log-in in it; ends with the log-in. No widgets.
class Session
{
public:
    // `settings` and `account` are the window's; neither is owned.
    Session(QSettings* settings, UserAccount* account);

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the log-in answer that `client` holds now.
    LoginOutcome takeAuth(const WebSocketClient& client);
    // The log-in ended or the connection was lost: closes the cache.
    void end();

    LocalCache& cache() { return m_cache; }
    QSqlDatabase* database() { return m_cache.database(); }

private:
    QSettings* m_settings;
    UserAccount* m_account;
    LocalCache m_cache;
};

#endif
