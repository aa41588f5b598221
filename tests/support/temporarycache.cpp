/*
 * Makes a private copy of a template SQLite file and opens it under a named Qt SQL connection,
 * then offers small helpers that prepare, bind and run statements on that same connection. Each
 * query helper goes through run, so a failed prepare or exec is logged and reads as false or an
 * empty result rather than stopping the test.
 */
#include "temporarycache.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

TemporaryCache::TemporaryCache(const QString& connectionName, const QString& templateFile)
    : m_name(connectionName)
{
    m_file = m_dir.filePath(QStringLiteral("cache.db2"));
    // On a failed copy the connection is never added or opened, so isValid stays false.
    if (!QFile::copy(templateFile, m_file)) {
        qWarning() << "[TemporaryCache] cannot copy the template" << templateFile;
        return;
    }
    // A copy keeps the template's permissions, which may be read-only; owner read and write let
    // the cache be changed.
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(m_file);
    if (!m_db.open())
        qWarning() << "[TemporaryCache] cannot open" << m_file << m_db.lastError().text();
}

TemporaryCache::~TemporaryCache()
{
    m_db.close();
    // The handle is dropped before removeDatabase, since Qt warns when a connection is removed
    // while a QSqlDatabase still refers to it.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool TemporaryCache::reopen()
{
    m_db.close();
    return m_db.open();
}

namespace {

// Values are bound positionally in list order, one per "?" of the statement.
bool run(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    if (!query.prepare(statement)) {
        qWarning() << "[TemporaryCache] cannot prepare" << statement << query.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        qWarning() << "[TemporaryCache] failed" << statement << query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

bool TemporaryCache::exec(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(m_db);
    return run(query, statement, values);
}

QVariantList TemporaryCache::column(const QString& select, const QVariantList& values)
{
    QVariantList result;
    QSqlQuery query(m_db);
    if (run(query, select, values))
        while (query.next())
            result << query.value(0);
    return result;
}

QVariant TemporaryCache::value(const QString& select, const QVariantList& values)
{
    const QVariantList all = column(select, values);
    return all.isEmpty() ? QVariant() : all.first();
}

QStringList TemporaryCache::rows(const QString& select, const QVariantList& values)
{
    QStringList result;
    QSqlQuery query(m_db);
    if (!run(query, select, values))
        return result;
    while (query.next()) {
        QStringList cells;
        // NULL is written out as the text NULL so it can be told apart from an empty string: a row
        // of 1, NULL and "a" reads 1|NULL|a.
        for (int i = 0; i < query.record().count(); ++i)
            cells << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}
