#ifndef TRASVIO_SEARCHCLAUSE_H
#define TRASVIO_SEARCHCLAUSE_H

#include <QJsonObject>
#include <QString>

// The where-clause over table `device` that a search clause describes
// ("idDevGroups", "idDevs", "devTypes", "idIcons", "infoRows", "devName",
// "serial", "sim"); empty when it names no criterion. Ids are written as
// numbers; typed texts are quoted with apostrophes doubled and with the LIKE
// wildcards "%" and "_" (and the escape character) escaped, so whatever the
// user typed is searched for literally and never breaks the statement.
// Names, identifiers and SIM numbers compare upper-cased through qupper().
QString clauseToSql(const QJsonObject& clause);

// `text` as the body of a LIKE pattern that matches it anywhere, literally:
// "'%" + escaped + "%' escape '\'".
QString likeAnywhere(const QString& text);

#endif
