#ifndef TRASVIO_SQLITEROWS_H
#define TRASVIO_SQLITEROWS_H

#include <QString>
#include <QVariant>

class QSqlDatabase;
struct sqlite3_stmt;
struct sqlite3_value;

// A forward-only read of one statement through SQLite's own interface, for
// reads of thousands of rows on the GUI thread: Qt's driver makes every
// column of every row a QVariant before it is asked for, and has SQLite
// convert every text to UTF-16 in a buffer of its own first, which costs more
// than the read itself. Here a column is converted only when it is read.
//
// Reads only, on a connection that only this thread uses, without the
// process-wide statement lock (as SqlQuery::setReadWithoutLock). A failure
// is logged as SqlQuery logs one; the read then has no rows.
class SqliteRows
{
public:
    SqliteRows(QSqlDatabase* db, const QString& statement, const QString& tag);
    ~SqliteRows();
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;

    bool isActive() const { return m_statement != nullptr; }
    bool next();

    int columnCount() const { return m_columns; }
    QString columnName(int column) const;

    bool isNull(int column) const;
    bool isText(int column) const;
    int toInt(int column) const;
    qint64 toLongLong(int column) const;
    QString toString(int column) const;
    // A text's UTF-8 bytes (isText), valid until the next row (no copy).
    QByteArray utf8(int column) const;
    // The column as Qt's driver gives it: an integer as qlonglong, a real as
    // double, a text as QString, a blob as QByteArray, NULL as a null
    // QString.
    QVariant value(int column) const;

private:
    sqlite3_value* cell(int column) const;

    sqlite3_stmt* m_statement = nullptr;
    int m_columns = 0;
};

#endif
