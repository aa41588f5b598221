#include "temporarycache.h"

#include <QFile>

TemporaryCache::TemporaryCache(const QString& connectionName)
    : m_connectionName(connectionName)
{
    if (!m_dir.isValid() || !QFile::copy(templateFile(), filePath()))
        return;
    // The template is shipped read-only; a cache must be writable.
    QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(filePath());
    m_db.open();
}

TemporaryCache::~TemporaryCache()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString TemporaryCache::templateFile()
{
    // Tests run in <build>/bin, but some move into a copy of it; the
    // environment names the real one.
    const QByteArray bin = qgetenv("TRASVIO_BIN_DIR");
    const QString base = bin.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(bin);
    return base + QStringLiteral("/data/mon.db2.ref");
}
