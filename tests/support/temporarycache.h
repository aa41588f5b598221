#ifndef TRASVIO_TEST_TEMPORARYCACHE_H
#define TRASVIO_TEST_TEMPORARYCACHE_H

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A fresh cache file copied from the template that the build ships beside
// the program ("data/mon.db2.ref"), in a temporary directory, open on a
// connection of its own. Connection and file go with this object.
class TemporaryCache
{
public:
    explicit TemporaryCache(const QString& connectionName = QStringLiteral("temporary-cache"));
    ~TemporaryCache();
    TemporaryCache(const TemporaryCache&) = delete;
    TemporaryCache& operator=(const TemporaryCache&) = delete;

    // The template copied and the connection open.
    bool isValid() const { return m_db.isOpen(); }
    QString filePath() const { return m_dir.filePath(QStringLiteral("cache.db2")); }
    QSqlDatabase* database() { return &m_db; }

    // The template of the build under test.
    static QString templateFile();

private:
    QTemporaryDir m_dir;
    QString m_connectionName;
    QSqlDatabase m_db;
};

#endif
