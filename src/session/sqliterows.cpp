/*
 * Wraps one prepared sqlite3 statement taken from a Qt connection's native handle. The constructor
 * prepares, next steps the statement and finalises it at the end or on error, and the accessors
 * read the current row's columns, converting on demand. valueOf rebuilds the QVariant the Qt
 * driver would give, and the typed getters take short paths for the common types. Failures are
 * logged with the tag and SQLite's own message.
 */
#include "sqliterows.h"
#include "applogging.h"

#include <QByteArray>
#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

namespace {

// Null when the database is missing, closed or not SQLite.
sqlite3* connectionOf(QSqlDatabase* db)
{
    if (!db || !db->isOpen() || !db->driver())
        return nullptr;
    const QVariant handle = db->driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

void logFailure(sqlite3* connection, const QString& tag, const QString& statement)
{
    if (!tag.isEmpty())
        qCDebug(lcCache) << "[SQL ERROR - TAG]" << tag;
    if (connection)
        qCWarning(lcCache) << "[SQL ERROR]" << sqlite3_errmsg(connection)
                           << sqlite3_extended_errcode(connection);
    else
        qCWarning(lcCache) << "[SQL ERROR]"
                           << "DATABASE_CLOSED";
    qCWarning(lcCache) << "[SQL QUERY]" << statement;
}

} // namespace

SqliteRows::SqliteRows(QSqlDatabase* db, const QString& statement, const QString& tag)
{
    sqlite3* connection = connectionOf(db);
    const QByteArray text = statement.toUtf8();
    // On any failure the statement is finalised and nulled, so isActive is false and next gives
    // false.
    if (!connection
        || sqlite3_prepare_v2(connection, text.constData(), text.size(), &m_statement, nullptr)
            != SQLITE_OK
        || !m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        logFailure(connection, tag, statement);
        return;
    }
    // The column count is fixed once the statement is prepared.
    m_columns = sqlite3_column_count(m_statement);
}

SqliteRows::~SqliteRows()
{
    sqlite3_finalize(m_statement);
}

bool SqliteRows::next()
{
    if (!m_statement)
        return false;
    // SQLITE_ROW means a row is ready; DONE or an error ends the read.
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        // The tag is not kept past the constructor, so an error while stepping is logged with the
        // statement's own text only.
        logFailure(
            sqlite3_db_handle(m_statement), QString(), QString::fromUtf8(sqlite3_sql(m_statement)));
    }
    // The statement is done with: its read snapshot ends here.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    return false;
}

QString SqliteRows::columnName(int column) const
{
    return m_statement ? QString::fromUtf8(sqlite3_column_name(m_statement, column)) : QString();
}

// A cell of the current row: read through the value itself, it costs one
// call into SQLite (and one turn of its connection mutex) instead of one
// per question. Only this thread uses the connection, so the value's
// missing protection does not matter.
sqlite3_value* SqliteRows::cell(int column) const
{
    return sqlite3_column_value(m_statement, column);
}

bool SqliteRows::isNull(int column) const
{
    return sqlite3_value_type(cell(column)) == SQLITE_NULL;
}

bool SqliteRows::isText(int column) const
{
    return sqlite3_value_type(cell(column)) == SQLITE_TEXT;
}

int SqliteRows::toInt(int column) const
{
    // Truncates the 64-bit value to int.
    return int(toLongLong(column));
}

namespace {

QString textOf(sqlite3_value* cell)
{
    // The byte count is taken after the text call, so it is the length of the UTF-8 form.
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_value_text(cell)), sqlite3_value_bytes(cell));
}

QVariant valueOf(sqlite3_value* cell)
{
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(cell)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(cell));
    case SQLITE_NULL:
        // A null variant of type String, so toString gives a null QString as the Qt driver does.
        return QVariant(QVariant::String);
    case SQLITE_BLOB:
        return QByteArray(
            static_cast<const char*>(sqlite3_value_blob(cell)), sqlite3_value_bytes(cell));
    default:
        // SQLITE_TEXT falls here.
        return textOf(cell);
    }
}

} // namespace

// Other kinds convert as Qt converts the driver's value (a real rounds, a
// text must be a whole number), not as SQLite would.
qint64 SqliteRows::toLongLong(int column) const
{
    sqlite3_value* value = cell(column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value);
    case SQLITE_FLOAT:
        // Rounds half away from zero: 2.5 gives 3.
        return qRound64(sqlite3_value_double(value));
    case SQLITE_NULL:
        return 0;
    default:
        // Text and blobs go through QVariant: "42" gives 42, "4.2" gives 0.
        return valueOf(value).toLongLong();
    }
}

QByteArray SqliteRows::utf8(int column) const
{
    sqlite3_value* value = cell(column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // fromRawData copies nothing, so the bytes follow the life of the current row.
    return QByteArray::fromRawData(text, sqlite3_value_bytes(value));
}

QString SqliteRows::toString(int column) const
{
    sqlite3_value* value = cell(column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_TEXT:
        return textOf(value);
    case SQLITE_NULL:
        return QString();
    default:
        // Integers, reals and blobs convert through QVariant, e.g. integer 7 gives "7".
        return valueOf(value).toString();
    }
}

QVariant SqliteRows::value(int column) const
{
    return valueOf(cell(column));
}
