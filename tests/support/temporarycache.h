#ifndef TRASVIO_TEST_TEMPORARYCACHE_H
#define TRASVIO_TEST_TEMPORARYCACHE_H

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A real cache file: a copy of the template "data/mon.db2.ref" beside the
// program (the tests' working directory) in a temporary directory, open on a
// connection of its own. Tests hand database() to the code under test and
// read the tables back with column().
class TemporaryCache
{
public:
    explicit TemporaryCache(const QString& connectionName = QStringLiteral("temporary-cache"));
    ~TemporaryCache();
    TemporaryCache(const TemporaryCache&) = delete;
    TemporaryCache& operator=(const TemporaryCache&) = delete;

    bool isValid() const { return m_db.isOpen(); }
    QString filePath() const { return m_file; }
    QSqlDatabase* database() { return &m_db; }

    // Runs a statement; false (and a warning) when it fails.
    bool exec(const QString& statement);
    // The first column of every row of a query.
    QVariantList column(const QString& select);
    // Closes the connection and opens it again on the same file, as a new
    // run of the program would.
    bool reopen();

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_file;
    QSqlDatabase m_db;
};

#endif
