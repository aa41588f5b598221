#include "temporarycache.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

TemporaryCache::TemporaryCache(const QString& connectionName)
    : m_name(connectionName)
{
    m_file = m_dir.filePath(QStringLiteral("cache.db2"));
    if (!QFile::copy(QStringLiteral("./data/mon.db2.ref"), m_file)) {
        qWarning() << "[TEST] cannot copy the cache template";
        return;
    }
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(m_file);
    m_db.open();
}

TemporaryCache::~TemporaryCache()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool TemporaryCache::exec(const QString& statement)
{
    QSqlQuery query(m_db);
    if (!query.exec(statement)) {
        qWarning() << "[TEST] statement failed:" << statement << query.lastError().text();
        return false;
    }
    return true;
}

QVariantList TemporaryCache::column(const QString& select)
{
    QVariantList values;
    QSqlQuery query(m_db);
    if (!query.exec(select))
        qWarning() << "[TEST] select failed:" << select << query.lastError().text();
    while (query.next())
        values << query.value(0);
    return values;
}

bool TemporaryCache::reopen()
{
    m_db.close();
    return m_db.open();
}
