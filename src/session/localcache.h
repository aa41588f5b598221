#ifndef TRASVIO_LOCALCACHE_H
#define TRASVIO_LOCALCACHE_H

#include <QSqlDatabase>
#include <QString>

class QSettings;
class UserAccount;

// The user's local SQLite cache: "data/mon_<database>_<id>.db2" in the
// per-user data directory, made from the template "data/mon.db2.ref" beside
// the program. Every opening checks the file against the template (integrity
// and schema) and replaces a faulty file by a fresh copy of it.
//
// The open cache is Qt's default connection; database() points at it for the
// whole life of this object, so holders of the pointer see each reopening.
class LocalCache
{
public:
    // How an opening ended. The cache never tells the user itself: the
    // window chooses the box for each failure.
    enum Opening {
        Opened,
        TemplateMissing, // the template is missing or cannot be read
        CopyFailed, // the template could not be copied into place
        ConnectionFailed, // the file is in place but would not open (logged)
    };

    // `settings` holds "CleanDB"; not owned.
    explicit LocalCache(QSettings* settings);
    ~LocalCache();

    LocalCache(const LocalCache&) = delete;
    LocalCache& operator=(const LocalCache&) = delete;

    // Opens, checks and tunes the cache of `account`; every failure is logged.
    Opening open(const UserAccount& account);
    // Closes the cache and removes the default connection.
    void close();

    QSqlDatabase* database() { return &m_db; }

    // Records the user in `logins`: a first log-in inserts the row, later ones
    // update its organisation and group. False when a statement failed.
    bool recordLogin(const UserAccount& account);

    QString cacheFilePath(const UserAccount& account) const;

    // The per-user data directory and the template; tests point them elsewhere.
    void setDataDirectory(const QString& path) { m_dataDirectory = path; }
    void setTemplateFile(const QString& path) { m_templateFile = path; }

private:
    enum class Check { Sound, Faulty, TemplateUnreadable };

    Check checkAgainstTemplate(const QString& path) const;
    bool openConnection(const QString& path);
    void tune();

    QSettings* m_settings;
    QString m_dataDirectory;
    QString m_templateFile;
    QSqlDatabase m_db;
};

#endif
