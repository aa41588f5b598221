#include "temporarycache.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

TemporaryCache::TemporaryCache(const QString& connectionName) : m_name(connectionName)
{
    m_file = m_dir.filePath(QStringLiteral("mon.db2"));
    if (!QFile::copy(QStringLiteral("./data/mon.db2.ref"), m_file)) {
        qWarning() << "[TemporaryCache] no template in" << QDir::currentPath();
        return;
    }
    QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(m_file);
    if (!m_db.open())
        qWarning() << "[TemporaryCache] cannot open" << m_file << m_db.lastError().text();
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
        qWarning() << "[TemporaryCache] statement failed:" << statement
                   << query.lastError().text();
        return false;
    }
    return true;
}

QVariantList TemporaryCache::column(const QString& select)
{
    QVariantList values;
    QSqlQuery query(m_db);
    if (!query.exec(select))
        qWarning() << "[TemporaryCache] select failed:" << select << query.lastError().text();
    while (query.next())
        values << query.value(0);
    return values;
}
