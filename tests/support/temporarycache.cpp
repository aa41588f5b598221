#include "temporarycache.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

TemporaryCache::TemporaryCache(const QString& connectionName)
    : m_name(connectionName)
    , m_file(m_dir.filePath(QStringLiteral("cache.db2")))
{
    if (!QFile::copy(QStringLiteral("data/mon.db2.ref"), m_file)) {
        qWarning() << "[TemporaryCache] cannot copy the template into" << m_file;
        return;
    }
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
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

bool TemporaryCache::exec(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(m_db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << "[TemporaryCache] statement failed:" << statement << query.lastError().text();
        return false;
    }
    return true;
}

QVariantList TemporaryCache::column(const QString& select, const QVariantList& values)
{
    QVariantList result;
    QSqlQuery query(m_db);
    query.prepare(select);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        qWarning() << "[TemporaryCache] select failed:" << select << query.lastError().text();
    while (query.next())
        result << query.value(0);
    return result;
}
