#ifndef TRASVIO_TEST_TEMPORARYCACHE_H
#define TRASVIO_TEST_TEMPORARYCACHE_H

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh copy of the cache template "data/mon.db2.ref" (beside the program)
// in a temporary directory, open on a connection of its own: the local cache
// as a feature sees it, ready to be seeded with rows.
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

    // Runs one statement with the values bound in order; logs and returns
    // false when it fails.
    bool exec(const QString& statement, const QVariantList& values = {});
    // The first column of every row of a select.
    QVariantList column(const QString& select, const QVariantList& values = {});

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_file;
    QSqlDatabase m_db;
};

#endif
