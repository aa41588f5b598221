#ifndef TRASVIO_TESTS_GEOZONEJSON_H
#define TRASVIO_TESTS_GEOZONEJSON_H

#include <QJsonObject>

// Group and geozone objects as the geozones client lists them.
inline QJsonObject groupJson(int id, const QString& name, int level)
{
    return {{"id", id}, {"name", name}, {"level", level}};
}
inline QJsonObject geozoneJson(int id, const QString& name, int idGroup)
{
    return {{"id", id}, {"name", name}, {"idGroup", idGroup}};
}

#endif
