/*
 * Wraps QSqlQuery so that each exec() takes one process-wide mutex unless it runs inside a
 * transaction, is joined to an owner's open transaction, or reads without locking. transaction()
 * takes the mutex, commit() and rollback() release it, and the destructor rolls back a transaction
 * left open. Each failure goes through error(), which calls the callback and then logs.
 */
#include "sqlquery.h"
#include "corelogging.h"

#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>

namespace {

// One lock for every statement of the process; not recursive on purpose, so
// a misuse shows up as a hang in tests rather than as interleaved writes.
QMutex& mutex()
{
    // A function-local static is built once, on first use, even with several threads.
    static QMutex lock;
    return lock;
}

} // namespace

SqlQuery::SqlQuery(QSqlDatabase* db, const QString& tag, std::function<void(QString)> onError)
    : QSqlQuery(db ? *db : QSqlDatabase())
    , db(db)
    , tag(tag)
    , onError(std::move(onError))
{
}

SqlQuery::~SqlQuery()
{
    if (!inTransaction)
        return;
    qCWarning(lcCache) << "[SQL] transaction left open, rolling back" << tag;
    rollback();
}

bool SqlQuery::connectionOpen() const
{
    return db && db->isOpen();
}

bool SqlQuery::exec(const QString& query)
{
    if (!connectionOpen())
        return false;
    // The same decision drives both the lock and the unlock.
    const bool locks = takesLock();
    if (locks)
        mutex().lock();
    const bool ok = QSqlQuery::exec(query);
    // error() runs with the lock held, so onError must not run a locking statement on this thread.
    if (!ok)
        error();
    if (locks)
        mutex().unlock();
    return ok;
}

bool SqlQuery::exec()
{
    if (!connectionOpen())
        return false;
    const bool locks = takesLock();
    if (locks)
        mutex().lock();
    const bool ok = QSqlQuery::exec();
    if (!ok)
        error();
    if (locks)
        mutex().unlock();
    return ok;
}

bool SqlQuery::takesLock() const
{
    return !m_readWithoutLock && !inTransaction && !(m_owner && m_owner->inTransaction);
}

void SqlQuery::joinTransaction(const SqlQuery& owner)
{
    m_owner = &owner;
}

void SqlQuery::addBindValue(const QVariant& value)
{
    // Any QVariant of type DateTime is bound as Qt::ISODate text.
    if (value.type() == QVariant::DateTime)
        QSqlQuery::addBindValue(value.toDateTime().toString(Qt::ISODate), QSql::In);
    else
        QSqlQuery::addBindValue(value, QSql::In);
}

void SqlQuery::transaction()
{
    // Locking a second time here would hang on the non-recursive mutex.
    if (inTransaction) {
        qCWarning(lcCache) << "[SQL] transaction already open" << tag;
        return;
    }
    // The lock is taken even on a closed connection, so commit() and rollback() can always release
    // it.
    mutex().lock();
    inTransaction = true;
    if (connectionOpen())
        db->transaction();
}

void SqlQuery::rollback()
{
    if (!inTransaction)
        return;
    // Ends this query's active statement before the rollback.
    finish();
    if (connectionOpen())
        db->rollback();
    inTransaction = false;
    mutex().unlock();
}

void SqlQuery::commit()
{
    if (!inTransaction)
        return;
    if (connectionOpen())
        db->commit();
    inTransaction = false;
    mutex().unlock();
}

void SqlQuery::error()
{
    const QSqlDriver* drv = driver();
    // An open driver means the statement itself failed; otherwise the failure is reported as
    // DATABASE_CLOSED.
    if (drv && drv->isOpen()) {
        const QSqlError err = lastError();
        if (onError)
            onError(err.text());
        if (!tag.isEmpty())
            qCDebug(lcCache) << "[SQL ERROR - TAG]" << tag;
        qCWarning(lcCache) << "[SQL ERROR]" << err.text().toLocal8Bit() << err.nativeErrorCode();
        qCWarning(lcCache) << "[SQL QUERY]" << lastQuery();
        return;
    }
    qCWarning(lcCache) << "[SQL ERROR]"
                       << "DATABASE_CLOSED";
    if (onError)
        onError(QStringLiteral("DATABASE_CLOSED"));
}
