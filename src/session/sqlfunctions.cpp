/*
 * Provides qupper, an SQLite scalar function that upper-cases text with QString::toUpper, and
 * installs it on the native sqlite3 handle behind a Qt connection.
 */
#include "sqlfunctions.h"
#include "applogging.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace {

void qupper(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // A wrong argument count or a NULL argument gives NULL.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const ushort*>(sqlite3_value_text16(argv[0]));
    // The length comes in bytes; halved it gives UTF-16 code units, e.g. 10 bytes give 5.
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString upper = QString::fromUtf16(text, bytes / 2).toUpper();
    // SQLITE_TRANSIENT makes SQLite copy the text, because upper is destroyed when the function
    // returns.
    sqlite3_result_text16(context, upper.utf16(), upper.size() * 2, SQLITE_TRANSIENT);
}

} // namespace

bool registerQupper(QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    // The type name check makes sure the driver is SQLite before its handle is cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
    if (!connection)
        return false;
    // One argument, UTF-16 text and deterministic, so SQLite may treat equal inputs as giving
    // equal results.
    const int rc = sqlite3_create_function_v2(connection, "qupper", 1,
        SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, &qupper, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        qCWarning(lcCache) << "[SQL] cannot register qupper:" << rc;
    return rc == SQLITE_OK;
}
