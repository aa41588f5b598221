#ifndef TRASVIO_TEST_TEMPORARYCACHE_H
#define TRASVIO_TEST_TEMPORARYCACHE_H

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A user's cache as a fresh log-in makes it: a copy of the template
// ./data/mon.db2.ref (tests run in <build>/bin) in a temporary directory,
// opened on its own named connection and removed with this object.
class TemporaryCache
{
public:
    explicit TemporaryCache(const QString& connectionName = QStringLiteral("temporary-cache"));
    ~TemporaryCache();
    TemporaryCache(const TemporaryCache&) = delete;
    TemporaryCache& operator=(const TemporaryCache&) = delete;

    bool isValid() const { return m_db.isOpen(); }
    QSqlDatabase* database() { return &m_db; }
    QString filePath() const { return m_file; }

    // Fixture statements; failures are logged and reported as false.
    bool exec(const QString& statement);
    // The first column of every row of `select`.
    QVariantList column(const QString& select);

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_file;
    QSqlDatabase m_db;
};

#endif
