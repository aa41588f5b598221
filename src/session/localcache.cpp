/*
 * Keeps the per-user SQLite cache file. open() builds the path from the account, carries out a
 * one-shot "CleanDB" order and copies the template when the file is absent. Otherwise it compares
 * the file with the template and recopies it when faulty, then opens Qt's default connection on it
 * and tunes it. checkAgainstTemplate uses two named temporary connections and removes them before
 * it returns, and a process-wide mutex serialises openings. recordLogin and close work on m_db,
 * which each opening replaces.
 */
#include "localcache.h"
#include "applogging.h"

#include "settingskeys.h"
#include "sqlfunctions.h"
#include "sqlquery.h"
#include "useraccount.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QSqlRecord>
#include <QStandardPaths>

namespace {

// Names of the two temporary connections, used only inside checkAgainstTemplate and removed at its
// end.
const QString TemplateConnection = QStringLiteral("REFDB");
const QString CacheConnection = QStringLiteral("OLDDB");

// A function-local static, created on first use and shared by every LocalCache in the process.
QMutex& openingMutex()
{
    static QMutex lock;
    return lock;
}

// Removes the file and the journal files that belong to it. Only for a file
// that is being thrown away: the write-ahead log of a file that is kept holds
// committed data, and a stale log beside a fresh copy would be replayed into it.
bool removeDatabaseFile(const QString& path)
{
    // A journal file that cannot be deleted is only logged; the result depends on the main file
    // alone.
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::remove(side))
            qCWarning(lcCache) << "[Init Database] cannot delete" << side;
    }
    // True when the file was already absent or was removed.
    return !QFile::exists(path) || QFile::remove(path);
}

// Copies under a temporary name and renames, so that a failed copy never
// leaves a half-written cache where the next start would find it.
bool copyTemplate(const QString& templateFile, const QString& path)
{
    const QString partial = path + QStringLiteral(".partial");
    // A leftover from an earlier failed copy goes first, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(partial);
    if (!QFile::copy(templateFile, partial)) {
        qCWarning(lcCache) << "[Init Database] cannot copy" << templateFile << "to" << partial;
        return false;
    }
    // The template may be installed read-only; the cache must be writable.
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The old file and its journals are removed before the rename, since QFile::rename does not
    // replace an existing target.
    if (!removeDatabaseFile(path) || !QFile::rename(partial, path)) {
        qCWarning(lcCache) << "[Init Database] cannot move the copy into place at" << path;
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace

// The template path is relative to the working directory; the data directory is Qt's per-user
// AppDataLocation.
LocalCache::LocalCache(QSettings* settings)
    : m_settings(settings)
    , m_dataDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
    , m_templateFile(QStringLiteral("./data/mon.db2.ref"))
{
}

LocalCache::~LocalCache()
{
    // close() runs only when an opening created a connection.
    if (m_db.isValid())
        close();
}

QString LocalCache::cacheFilePath(const UserAccount& account) const
{
    // Example: database "S3" and idUser 42 give <data>/data/mon_s3_42.db2; the lower-casing makes
    // differently cased names share one file.
    return m_dataDirectory
        + QStringLiteral("/data/mon_%1_%2.db2").arg(account.database.toLower()).arg(account.idUser);
}

LocalCache::Opening LocalCache::open(const UserAccount& account)
{
    // Held for the whole opening, checks and copies included.
    QMutexLocker locker(&openingMutex());
    const QString path = cacheFilePath(account);

    if (m_settings && readSetting(*m_settings, SettingsKeys::CleanDB, false).toBool()) {
        // The flag is cleared before the delete, so the order is carried out once even when the
        // delete fails.
        writeSetting(*m_settings, SettingsKeys::CleanDB, false);
        if (!removeDatabaseFile(path))
            qCWarning(lcCache) << "[Init Database] cannot delete" << path;
    }
    qCDebug(lcCache) << "[Init Database] File:" << path;

    // m_db is the default connection: the earlier one is closed and removed before addDatabase
    // with no name creates it again.
    if (m_db.isValid())
        close();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));

    // Tested before anything else, because even an existing cache can only be checked against the
    // template.
    if (!QFile::exists(m_templateFile)) {
        qCCritical(lcCache) << "[Init Database] Referenced file 'mon.db2.ref' not found";
        return TemplateMissing;
    }

    if (!QFile::exists(path)) {
        qCDebug(lcCache).noquote()
            << QStringLiteral("[Init Database] Cloning referenced file 'mon.db2.ref' to ") + path;
        // Creates the data directory for the first copy of a new user's cache.
        QDir().mkpath(m_dataDirectory + QStringLiteral("/data"));
        if (!copyTemplate(m_templateFile, path)) {
            return CopyFailed;
        }
    } else {
        const Check check = checkAgainstTemplate(path);
        // An unreadable template is reported as missing, and the existing file is left as it is.
        if (check == Check::TemplateUnreadable) {
            qCCritical(lcCache) << "[Init Database] Referenced file 'mon.db2.ref' cannot be read";
            return TemplateMissing;
        }
        // A faulty cache is replaced whole by the template, so its stored rows are lost.
        if (check == Check::Faulty) {
            qCWarning(lcCache) << "[Init Database] Error(s) found, restoring db...";
            if (!copyTemplate(m_templateFile, path)) {
                return CopyFailed;
            }
        }
    }

    // openConnection closes m_db, points it at the file and opens it.
    if (!openConnection(path)) {
        qCWarning(lcCache) << "[Init Database] Connection status:" << false;
        return ConnectionFailed;
    }
    // Tuning and the qupper function are applied only to a connection that opened.
    tune();
    return Opened;
}

LocalCache::Check LocalCache::checkAgainstTemplate(const QString& path) const
{
    // Stays Sound unless a step below finds otherwise.
    Check result = Check::Sound;
    {
        // The handles live in this inner block so that none is left when removeDatabase runs after
        // it.
        QSqlDatabase reference
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), TemplateConnection);
        reference.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        reference.setDatabaseName(m_templateFile);
        // Open results are not checked here: a failed open shows up as a failed statement below,
        // giving TemplateUnreadable for the template and Faulty for the cache's listing.
        reference.open();
        QSqlDatabase cache = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), CacheConnection);
        cache.setDatabaseName(path);
        cache.open();

        const QString tag = QStringLiteral("LocalCache::checkAgainstTemplate");
        {
            SqlQuery integrity(&cache, tag);
            // A sound file answers with a single row "ok"; any other first row marks it faulty. A
            // failing exec changes nothing here and is caught by the listing below.
            if (integrity.exec(QStringLiteral("PRAGMA integrity_check")) && integrity.next()
                && integrity.value(0).toString() != QLatin1String("ok")) {
                qCWarning(lcCache) << "[Init Database] Integrity check:" << false;
                result = Check::Faulty;
            }
        }
        // The schema is compared only when the integrity check passed.
        if (result == Check::Sound) {
            const QString listing
                = QStringLiteral("select type, name, sql from sqlite_master order by name");
            SqlQuery expected(&reference, tag);
            SqlQuery actual(&cache, tag);
            if (!expected.exec(listing)) {
                result = Check::TemplateUnreadable;
            } else if (!actual.exec(listing)) {
                result = Check::Faulty;
            } else {
                // Walks both listings in step. Example: 10 objects in the template and 11 in the
                // cache gives hasExpected false and hasActual true at the 11th row, so Faulty. The
                // sql text must match exactly.
                for (;;) {
                    const bool hasExpected = expected.next();
                    const bool hasActual = actual.next();
                    if (!hasExpected && !hasActual)
                        break;
                    if (hasExpected != hasActual || expected.value(0) != actual.value(0)
                        || expected.value(1) != actual.value(1)
                        || expected.value(2) != actual.value(2)) {
                        result = Check::Faulty;
                        break;
                    }
                }
                if (result == Check::Faulty)
                    qCWarning(lcCache)
                        << "[Init Database] Compare local DB to referenced DB failed";
            }
        }
        reference.close();
        cache.close();
    }
    // Removed only after the handles above are gone, so no copy still refers to these connections.
    QSqlDatabase::removeDatabase(TemplateConnection);
    QSqlDatabase::removeDatabase(CacheConnection);
    return result;
}

bool LocalCache::openConnection(const QString& path)
{
    // On a connection that addDatabase has just created, close does nothing.
    m_db.close();
    m_db.setDatabaseName(path);
    return m_db.open();
}

void LocalCache::tune()
{
    SqlQuery query(&m_db, QStringLiteral("LocalCache::open"));
    // Results are not checked. WAL mode persists in the file, while reindex and vacuum rebuild and
    // compact the whole file on every opening, so their cost grows with its size.
    for (const char* statement : { "PRAGMA journal_mode = WAL;", "PRAGMA synchronous = NORMAL;",
             "PRAGMA temp_store = MEMORY;", "reindex;", "vacuum;" })
        query.exec(QLatin1String(statement));
    // Search clauses compare through qupper() on this connection.
    registerQupper(m_db);
}

void LocalCache::close()
{
    qCDebug(lcCache) << "Closing database...";
    if (m_db.isValid())
        m_db.close();
    // m_db is reset first, so no handle refers to the default connection when it is removed;
    // holders of database() then see an invalid database.
    m_db = QSqlDatabase();
    // Removes the default connection that open() created.
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

bool LocalCache::recordLogin(const UserAccount& account)
{
    SqlQuery query(&m_db, QStringLiteral("LocalCache::recordLogin"));
    // Looks the user up first and then either updates or inserts: the login name is written only
    // on insert.
    query.prepare(QStringLiteral("select id_user, id_org from logins where id_user = ?"));
    query.addBindValue(account.idUser);
    if (!query.exec())
        return false;
    const bool known = query.next();
    // Releases the select before the same query object is prepared again for the write.
    query.finish();
    if (known) {
        query.prepare(
            QStringLiteral("update logins set id_org = ?, id_group = ? where id_user = ?"));
        query.addBindValue(account.idOrg);
        query.addBindValue(account.idGroup);
        query.addBindValue(account.idUser);
    } else {
        query.prepare(QStringLiteral(
            "insert into logins (id_user, login, id_org, id_group) values (?, ?, ?, ?)"));
        query.addBindValue(account.idUser);
        query.addBindValue(account.login);
        query.addBindValue(account.idOrg);
        query.addBindValue(account.idGroup);
    }
    return query.exec();
}
