#ifndef QUENDRIX_SQLARRAYLITERAL_H
#define QUENDRIX_SQLARRAYLITERAL_H

#include <QString>
#include <QVariantList>

// The server's array argument text: {12,15}; "{NULL}" for an empty list and
// NULL for an element without text. Elements are written as they are, so
// only numbers belong in such a list.
QString toSqlArrayLiteral(const QVariantList& list);

#endif
