#ifndef KELMORA_SQLQUERY_H
#define KELMORA_SQLQUERY_H

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

// Every SQL statement of the process goes through SqlQuery: one process-wide
// lock serialises them, so the GUI thread and the background writers can share
// a connection one statement at a time. A transaction holds that lock from
// transaction() to commit(); statements run meanwhile through the same object
// do not lock again. Do not run a second SqlQuery on the same thread while a
// transaction is open: the lock is not recursive.
//
// Failures are logged as "[SQL ERROR - TAG]" (when the tag is not empty),
// "[SQL ERROR]" and "[SQL QUERY]", after the optional error callback ran.
class SqlQuery : public QSqlQuery
{
public:
    SqlQuery(QSqlDatabase* db, const QString& tag = QString(),
        std::function<void(QString)> onError = std::function<void(QString)>());
    // Rolls an open transaction back and releases the lock, so a forgotten
    // commit() cannot block every later statement of the process.
    ~SqlQuery();

    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    // Both return false without running anything when the connection is
    // missing or closed.
    bool exec(const QString& query);
    bool exec();

    // Date-times are bound as their ISO 8601 text; anything else unchanged.
    void addBindValue(const QVariant& value);

    void transaction();
    void commit();
    // Undoes the open transaction and releases the lock.
    void rollback();
    // Runs this query's statements inside `owner`'s open transaction (same
    // connection, same thread) without locking again, so that a long job can
    // keep several statements prepared for the whole transaction. The owner
    // must outlive this query's use.
    void joinTransaction(const SqlQuery& owner);
    bool isInTransaction() const { return inTransaction; }
    // For reads on a connection that only this thread uses: such a read need
    // not take the process-wide lock. The cache runs in write-ahead-log mode,
    // where SQLite hands a reader the last committed rows while a writer on
    // another connection holds its transaction open, so the GUI thread's
    // reads need not wait for the background writers. Never for writes.
    void setReadWithoutLock(bool on) { m_readWithoutLock = on; }

    // Logs the last failure and hands its text to onError.
    void error();

    QSqlDatabase* db;
    QString tag;
    std::function<void(QString)> onError;

private:
    bool connectionOpen() const;
    bool takesLock() const;

    bool inTransaction = false;
    const SqlQuery* m_owner = nullptr;
    bool m_readWithoutLock = false;
};

#endif
