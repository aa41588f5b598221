#ifndef TRASVIO_SQLFUNCTIONS_H
#define TRASVIO_SQLFUNCTIONS_H

class QSqlDatabase;

// Registers the SQL function qupper(text) on an open SQLite connection: the
// text upper-cased exactly as QString::toUpper does (every alphabet, Cyrillic
// included), NULL for NULL. Search clauses compare through it, so it must be
// present on every connection that runs one; registering again is harmless.
// False when the connection is not an open SQLite connection.
bool registerQupper(QSqlDatabase& db);

#endif
