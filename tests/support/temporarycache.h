#ifndef TRASVIO_TEST_TEMPORARYCACHE_H
#define TRASVIO_TEST_TEMPORARYCACHE_H

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

// A real cache file made from the generated template "data/mon.db2.ref"
// (tests run in <build>/bin), in a temporary directory, opened as a named
// connection. Code under test gets database(); the test inspects the file
// through exec()/column()/value(), which run on the same connection.
class TemporaryCache
{
public:
    explicit TemporaryCache(const QString& connectionName = QStringLiteral("test_cache"),
        const QString& templateFile = QStringLiteral("./data/mon.db2.ref"));
    ~TemporaryCache();
    TemporaryCache(const TemporaryCache&) = delete;
    TemporaryCache& operator=(const TemporaryCache&) = delete;

    bool isValid() const { return m_db.isOpen(); }
    QSqlDatabase* database() { return &m_db; }
    QString filePath() const { return m_file; }
    QString directory() const { return m_dir.path(); }

    // Closes and reopens the connection on the same file (a restart).
    bool reopen();

    // Runs one statement with positional values; logs and returns false on failure.
    bool exec(const QString& statement, const QVariantList& values = {});
    // The first column of every row of `select`.
    QVariantList column(const QString& select, const QVariantList& values = {});
    // The first column of the first row; invalid when there is none.
    QVariant value(const QString& select, const QVariantList& values = {});
    // Every row, its columns joined by "|" (NULL written as "NULL").
    QStringList rows(const QString& select, const QVariantList& values = {});
    // "ok" for a sound file.
    QString integrityCheck() { return value(QStringLiteral("PRAGMA integrity_check")).toString(); }

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_file;
    QSqlDatabase m_db;
};

#endif
