#ifndef TRASVIO_TESTS_GEOZONEJSON_H
#define TRASVIO_TESTS_GEOZONEJSON_H

#include "geozones.pb.h"

#include <QJsonObject>

// Group and geozone objects as the geozones client lists them.
inline QJsonObject groupJson(int id, const QString& name, int level)
{
    return { { "id", id }, { "name", name }, { "level", level } };
}
inline QJsonObject geozoneJson(int id, const QString& name, int idGroup)
{
    return { { "id", id }, { "name", name }, { "idGroup", idGroup } };
}

// A group as the server lists it; a parent of 0 is the top level.
inline void addGroup(PBGeoGroupsList* list, int id, const char* name, int parent = 0)
{
    PBGeoGroup* group = list->add_groups();
    group->set_id(id);
    group->set_name(name);
    if (parent)
        group->set_idparent(parent);
}

#endif
