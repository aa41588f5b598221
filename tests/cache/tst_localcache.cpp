/*
 * Exercises LocalCache, which opens a per-account SQLite cache under a data directory. It creates
 * the cache by copying a template database, and replaces it when its schema differs from the
 * template's or the file cannot be read. Each test gets a fresh numbered directory with its own
 * INI settings and LocalCache, built in init and dropped in cleanup, so cases share only the
 * temporary root. RawConnection plays a separate connection that edits or reads the files
 * directly, and schemaOf compares a file's sqlite_master rows with the template's. LogCapture
 * checks the messages the cache logs on cloning, restoring and failure.
 */
#include "session/localcache.h"
#include "logcapture.h"
#include "settingskeys.h"
#include "temporarycache.h"
#include "testfiles.h"
#include "useraccount.h"

#include <QDir>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The template this build made, by its full path and opened read-only: run
// by hand from the checkout, a relative path named the checkout's data/,
// and opening it there made an empty file in the source tree.
const QString TemplateFile = QDir(qEnvironmentVariable("TRASVIO_BIN_DIR", QDir::currentPath()))
                                 .filePath(QStringLiteral("data/mon.db2.ref"));

// Only the database name and user id vary between tests; these are what cacheFilePath uses, while
// the login is fixed at "Dispatcher" and org and group at 3 and 4.
UserAccount account(const QString& database, int idUser)
{
    UserAccount result;
    result.login = QStringLiteral("Dispatcher");
    result.database = database;
    result.idUser = idUser;
    result.idOrg = 3;
    result.idGroup = 4;
    return result;
}

// Runs statements on a connection of its own, as another part or process would.
class RawConnection
{
public:
    // Qt keeps one connection per name, so two RawConnections with the same name must not live at
    // once. schemaOf uses "schema" and the WAL test uses "other" for that reason. The open result
    // is not checked; a failed open shows up later as a failed exec or an empty column.
    explicit RawConnection(
        const QString& file, const QString& name = QStringLiteral("raw"), bool readOnly = false)
        : m_name(name)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (readOnly)
            m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_db.setDatabaseName(file);
        m_db.open();
    }
    // The handle is cleared before removeDatabase, because removing a connection that a
    // QSqlDatabase object still refers to leaves it in use and Qt warns about it.
    ~RawConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString& statement)
    {
        QSqlQuery query(m_db);
        if (!query.exec(statement))
            qWarning() << "raw statement failed:" << statement << query.lastError().text();
        // A failed exec leaves the query inactive, so this returns false and QVERIFY catches it.
        return query.isActive();
    }
    // Collects the first column of every row; a failed select yields an empty list, so a later
    // comparison fails instead of crashing.
    QVariantList column(const QString& select)
    {
        QVariantList values;
        QSqlQuery query(m_db);
        if (!query.exec(select))
            qWarning() << "raw select failed:" << select << query.lastError().text();
        while (query.next())
            values << query.value(0);
        return values;
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Gives one "type|name|sql" string per schema object, sorted by name, with an empty sql part for
// objects that have none, so two files compare equal only when every table, index and column
// definition matches.
QStringList schemaOf(const QString& file)
{
    // The caches are in WAL mode, which a read-only connection may not open.
    RawConnection connection(file, QStringLiteral("schema"), file == TemplateFile);
    QStringList rows;
    for (const QVariant& row :
        connection.column(QStringLiteral("select type || '|' || name || '|' || ifnull(sql, '') "
                                         "from sqlite_master order by name")))
        rows << row.toString();
    return rows;
}

} // namespace

class TestLocalCache : public QObject
{
    Q_OBJECT
private slots:
    // m_counter persists across every case and data row because init runs before each, giving
    // case1, case2 and so on; no case sees files left by another.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.filePath(QStringLiteral("case%1").arg(++m_counter));
        QVERIFY(QDir().mkpath(m_data));
        m_settings = std::make_unique<QSettings>(
            m_data + QStringLiteral("/options.ini"), QSettings::IniFormat);
        m_cache = std::make_unique<LocalCache>(m_settings.get());
        m_cache->setDataDirectory(m_data);
    }
    // The cache is reset before the settings because it was handed the raw pointer from
    // m_settings.get().
    void cleanup()
    {
        m_cache.reset();
        m_settings.reset();
    }

    void templateHasTheLoginsTable()
    {
        // Opened read-only so reading the template never writes to it.
        RawConnection connection(TemplateFile, QStringLiteral("raw"), true);
        QCOMPARE(connection.column(
                     QStringLiteral("select name from pragma_table_info('logins') order by cid")),
            (QVariantList { "id_user", "login", "id_org", "id_group", "geozones_groups_upd",
                "geozones_upd", "routes_upd" }));
    }

    // A file already at the account's path is opened as it stands, not recloned, when its schema
    // matches the template.
    void cacheMadeFromTheTemplateIsKept()
    {
        const UserAccount user = account(QStringLiteral("s0"), 21);
        const QString path = m_cache->cacheFilePath(user);
        {
            TemporaryCache made;
            QVERIFY(made.isValid());
            QSqlQuery insert(*made.database());
            QVERIFY(insert.exec(QStringLiteral("insert into logins (id_user, login, id_org, "
                                               "id_group) values (21, 'kept', 1, 2)")));
            // Closing first means the inserted row is in the file that QFile::copy reads.
            made.database()->close();
            // The data subfolder does not exist yet, because no open has run in this case.
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QVERIFY(QFile::copy(made.filePath(), path));
        }
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QSqlQuery q(*m_cache->database());
        QVERIFY(q.exec(QStringLiteral("select login from logins where id_user = 21")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("kept"));
    }

    void filePathFromAccount()
    {
        // The database name is lowercased: "S1" with user 5 gives data/mon_s1_5.db2 under the data
        // directory.
        QCOMPARE(m_cache->cacheFilePath(account(QStringLiteral("S1"), 5)),
            m_data + QStringLiteral("/data/mon_s1_5.db2"));
    }

    // With no file present, the first open clones the template, logs the clone with the target
    // path and switches the copy to WAL mode.
    void firstOpeningCopiesTheTemplate()
    {
        LogCapture log;
        const UserAccount user = account(QStringLiteral("s0"), 117);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        const QString path = m_data + QStringLiteral("/data/mon_s0_117.db2");
        QVERIFY(QFile::exists(path));
        QVERIFY(m_cache->database()->isOpen());
        // The cache takes Qt's default connection, so any QSqlQuery built without a database
        // argument reaches it.
        QCOMPARE(
            m_cache->database()->connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(log.contains(
            QStringLiteral("[Init Database] Cloning referenced file 'mon.db2.ref' to ") + path));
        QVERIFY(!log.contains(QStringLiteral("Error(s) found")));
        QVERIFY(!log.contains(QStringLiteral("[SQL ERROR]")));
        // The clone must match the template object for object.
        QCOMPARE(schemaOf(path), schemaOf(TemplateFile));
        QSqlQuery mode(*m_cache->database());
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
        // The cache holds the user's data: it is the user's alone to read.
        QCOMPARE(
            QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A cache made from the generated template passes the check and keeps its rows.
    void soundCacheIsKept()
    {
        // After close, the default connection is gone; reopening a sound cache neither clones nor
        // leaves connections named REFDB or OLDDB registered, and the recorded login survives.
        const UserAccount user = account(QStringLiteral("s0"), 1);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY(m_cache->recordLogin(user));
        m_cache->close();
        QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));

        LogCapture log;
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY2(
            !log.contains(QStringLiteral("Error(s) found")), qPrintable(log.texts().join('\n')));
        QVERIFY(!log.contains(QStringLiteral("Cloning")));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("REFDB")));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("OLDDB")));
        QSqlQuery query(*m_cache->database());
        QVERIFY(query.exec(QStringLiteral("select login from logins")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Dispatcher"));
    }

    // Each row damages the cache one way and names the log text it must cause. Schema changes
    // report the comparison failure, and bytes that are not SQLite report only the generic error.
    // An empty file opens as an empty database, so it fails the comparison instead. The "truncate"
    // bytes are a marker, not file content.
    void faultyCacheIsReplaced_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QString compare = QStringLiteral("Compare local DB to referenced DB failed");
        QTest::newRow("one table more")
            << QStringList { "create table extra (a)" } << QByteArray() << compare;
        QTest::newRow("one table less")
            << QStringList { "drop table logins" } << QByteArray() << compare;
        QTest::newRow("an index more")
            << QStringList { "create index logins_login on logins (login)" } << QByteArray()
            << compare;
        QTest::newRow("a column more")
            << QStringList { "alter table logins add column extra integer" } << QByteArray()
            << compare;
        QTest::newRow("foreign schema")
            << QStringList { "drop table logins", "create table logins (id integer, name text)" }
            << QByteArray() << compare;
        QTest::newRow("not SQLite")
            << QStringList() << QByteArray("this is not a database at all\n")
            << QStringLiteral("Error(s) found");
        QTest::newRow("empty file replaced as foreign")
            << QStringList() << QByteArray("") << compare;
        QTest::newRow("truncated")
            << QStringList() << QByteArray("truncate") << QStringLiteral("Error(s) found");
    }
    void faultyCacheIsReplaced()
    {
        QFETCH(QStringList, statements);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const UserAccount user = account(QStringLiteral("s0"), 2);
        const QString path = m_cache->cacheFilePath(user);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY(m_cache->recordLogin(user));
        m_cache->close();

        // Schema edits run on the sound cache through a connection of their own, so the cache's
        // own code is not used to damage it.
        if (!statements.isEmpty()) {
            RawConnection raw(path);
            for (const QString& statement : statements)
                QVERIFY(raw.exec(statement));
        } else if (bytes == "truncate") {
            // About 2000 rows of 100 random bytes make the file roughly 200 KB across many pages.
            // A TRUNCATE checkpoint moves everything into the main file and empties the log, so
            // cutting the file later cuts off real pages.
            RawConnection raw(path);
            QVERIFY(raw.exec(QStringLiteral("create table pad (x)")));
            QVERIFY(raw.exec(QStringLiteral(
                "with recursive c(i) as (select 1 union all select i + 1 "
                "from c where i < 2000) insert into pad select randomblob(100) from c")));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        } else {
            // The log and shared-memory files are removed first, so SQLite has no old log to
            // replay over the new bytes.
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            QVERIFY(writeFile(path, bytes));
        }
        if (bytes == "truncate") {
            QFile file(path);
            // Halving the size, for example about 200 KB to about 100 KB, leaves a file whose
            // header promises pages that are gone.
            QVERIFY(file.resize(file.size() / 2));
        }

        LogCapture log;
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY2(log.contains(reason), qPrintable(log.texts().join('\n')));
        QVERIFY(log.contains(QStringLiteral("[Init Database] Error(s) found, restoring db...")));
        QCOMPARE(schemaOf(path), schemaOf(TemplateFile));
        QSqlQuery query(*m_cache->database());
        QVERIFY(query.exec(QStringLiteral("select count(*) from logins")) && query.next());
        // The restored cache is the bare template, so the login recorded before the damage is
        // gone.
        QCOMPARE(query.value(0).toInt(), 0);
        // The restore must leave no ".partial" file beside the cache.
        QVERIFY(!QFile::exists(path + QStringLiteral(".partial")));
    }

    // The CleanDB setting forces a reclone even of a sound cache. open sets it back to false, so
    // the reclone happens only once.
    void cleanDbReplacesASoundCache()
    {
        const UserAccount user = account(QStringLiteral("s0"), 3);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY(m_cache->recordLogin(user));
        m_cache->close();
        m_settings->setValue(SettingsKeys::CleanDB, true);

        LogCapture log;
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY(log.contains(QStringLiteral("Cloning")));
        QCOMPARE(m_settings->value(SettingsKeys::CleanDB).toBool(), false);
        QSqlQuery query(*m_cache->database());
        QVERIFY(query.exec(QStringLiteral("select count(*) from logins")) && query.next());
        QCOMPARE(query.value(0).toInt(), 0);
    }

    // recordLogin inserts a row for a new id_user and updates org and group for a known one while
    // the stored login stays "Dispatcher"; another user gets a second row, so ordering by id_user
    // gives 4 then 9.
    void loginsRowInsertedThenUpdated()
    {
        UserAccount user = account(QStringLiteral("s0"), 4);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY(m_cache->recordLogin(user));
        user.idOrg = 30;
        user.idGroup = 40;
        user.login = QStringLiteral("renamed");
        QVERIFY(m_cache->recordLogin(user));
        UserAccount other = account(QStringLiteral("s0"), 9);
        QVERIFY(m_cache->recordLogin(other));
        QSqlQuery query(*m_cache->database());
        QVERIFY(query.exec(QStringLiteral(
            "select id_user, login, id_org, id_group from logins order by id_user")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 4);
        QCOMPARE(query.value(1).toString(), QStringLiteral("Dispatcher"));
        QCOMPARE(query.value(2).toInt(), 30);
        QCOMPARE(query.value(3).toInt(), 40);
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 9);
        QVERIFY(!query.next());
    }

    // Committed rows still in the write-ahead log of a cache that another
    // connection (or a crashed run) left behind are not thrown away.
    void writeAheadLogIsKept()
    {
        const UserAccount user = account(QStringLiteral("s0"), 5);
        const QString path = m_cache->cacheFilePath(user);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        m_cache->close();

        RawConnection other(path, QStringLiteral("other"));
        // Turning off automatic checkpoints keeps the insert in the -wal file instead of the main
        // file, which the size check below relies on.
        QVERIFY(other.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        QVERIFY(
            other.exec(QStringLiteral("insert into logins (id_user, login) values (77, 'kept')")));
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

        // A crash copy: the file and its log as a killed process leaves them.
        const UserAccount crashed = account(QStringLiteral("s0"), 6);
        const QString crashPath = m_cache->cacheFilePath(crashed);
        // The file and its log are copied without the shared-memory file, as a killed process
        // would leave them.
        QVERIFY(QFile::copy(path, crashPath));
        QVERIFY(QFile::copy(path + QStringLiteral("-wal"), crashPath + QStringLiteral("-wal")));

        LogCapture log;
        // Opening must read the committed row from the live log, not count the file as faulty and
        // reclone it.
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY2(
            !log.contains(QStringLiteral("Error(s) found")), qPrintable(log.texts().join('\n')));
        QSqlQuery query(*m_cache->database());
        QVERIFY(query.exec(QStringLiteral("select login from logins where id_user = 77"))
            && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("kept"));
        // The other connection goes on working on an intact file.
        QVERIFY(
            other.exec(QStringLiteral("insert into logins (id_user, login) values (78, 'later')")));
        // The other connection can still write, and the file stays intact after the cache opened
        // it beside that connection.
        QCOMPARE(other.column(QStringLiteral("PRAGMA integrity_check")), QVariantList { "ok" });

        // The crash copy's log is replayed on open, so row 77 is there too.
        QCOMPARE(m_cache->open(crashed), LocalCache::Opened);
        QSqlQuery recovered(*m_cache->database());
        QVERIFY(recovered.exec(QStringLiteral("select login from logins where id_user = 77"))
            && recovered.next());
        QCOMPARE(recovered.value(0).toString(), QStringLiteral("kept"));
    }

    // A log left beside a file that is gone belongs to another database; a
    // fresh copy must not have it replayed into it.
    void orphanedLogDoesNotReachAFreshCopy()
    {
        const UserAccount foreign = account(QStringLiteral("s0"), 7);
        const QString foreignPath = m_cache->cacheFilePath(foreign);
        // Writing and then removing the file leaves its folder in place, so the raw connection
        // below can create a new database there.
        QVERIFY(writeFile(foreignPath, QByteArray()));
        QFile::remove(foreignPath);
        {
            RawConnection raw(foreignPath, QStringLiteral("foreign"));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
            QVERIFY(raw.exec(QStringLiteral("create table other (a, b, c)")));
            QVERIFY(raw.exec(QStringLiteral("insert into other values (1, 2, 3)")));
            const UserAccount user = account(QStringLiteral("s0"), 8);
            const QString path = m_cache->cacheFilePath(user);
            // The log is copied while the raw connection is still open; closing it would
            // checkpoint the rows into the file and take the log away.
            QVERIFY(
                QFile::copy(foreignPath + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        }
        const UserAccount user = account(QStringLiteral("s0"), 8);
        // User 8 has no file, only the stray log, so open clones the template. The stray log must
        // not be applied, which the schema and integrity checks prove.
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QCOMPARE(schemaOf(m_cache->cacheFilePath(user)), schemaOf(TemplateFile));
        QSqlQuery check(*m_cache->database());
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
    }

    // The "missing" row has empty content, so no file is written at the template path.
    void missingTemplateLeavesTheCacheAlone_data()
    {
        QTest::addColumn<QByteArray>("templateContent");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a database") << QByteArray("garbage instead of a template");
    }
    void missingTemplateLeavesTheCacheAlone()
    {
        QFETCH(QByteArray, templateContent);
        const UserAccount user = account(QStringLiteral("s0"), 10);
        QCOMPARE(m_cache->open(user), LocalCache::Opened);
        QVERIFY(m_cache->recordLogin(user));
        m_cache->close();
        const QString path = m_cache->cacheFilePath(user);
        const QByteArray before = readFile(path);

        const QString brokenTemplate = m_data + QStringLiteral("/template/mon.db2.ref");
        if (!templateContent.isEmpty())
            QVERIFY(writeFile(brokenTemplate, templateContent));
        m_cache->setTemplateFile(brokenTemplate);
        LogCapture log;
        // A missing or unreadable template stops open with TemplateMissing before the existing
        // cache is touched; the cache's bytes stay exactly as they were.
        QCOMPARE(m_cache->open(user), LocalCache::TemplateMissing);
        QVERIFY(log.contains(QStringLiteral("[Init Database] Referenced file 'mon.db2.ref'")));
        QCOMPARE(readFile(path), before);
    }

    // A plain file named "data" blocks creating the cache folder, so open returns CopyFailed and
    // logs a "cannot" message.
    void copyFailureIsReported()
    {
        // A file where the cache directory belongs.
        QVERIFY(writeFile(m_data + QStringLiteral("/data"), "in the way"));
        LogCapture log;
        QCOMPARE(m_cache->open(account(QStringLiteral("s0"), 12)), LocalCache::CopyFailed);
        QVERIFY(log.contains(QStringLiteral("[Init Database] cannot")));
    }

    // A second open with another account reuses the same QSqlDatabase object, pointed at the new
    // file. After close that object is invalid and the default connection is no longer registered.
    void closeRemovesTheDefaultConnection()
    {
        QCOMPARE(m_cache->open(account(QStringLiteral("s0"), 13)), LocalCache::Opened);
        QSqlDatabase* db = m_cache->database();
        QCOMPARE(m_cache->open(account(QStringLiteral("s0"), 14)), LocalCache::Opened);
        QCOMPARE(m_cache->database(), db);
        QVERIFY(db->databaseName().endsWith(QStringLiteral("mon_s0_14.db2")));
        m_cache->close();
        QVERIFY(!db->isValid());
        QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));
    }

private:
    // One temporary root for the whole run; init makes a subfolder per case inside it.
    QTemporaryDir m_dir;
    QString m_data;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<LocalCache> m_cache;
    // Counts the cases and data rows run so far, naming each case's folder.
    int m_counter = 0;
};

QTEST_MAIN(TestLocalCache)
#include "tst_localcache.moc"
