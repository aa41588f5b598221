#include "demo_geozones.h"

#include "packettestserver.h"

#include "configs.pb.h"
#include "geozones.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cmath>

namespace {
// Stamps of the demonstration lists; they never change while it runs.
constexpr int GroupsStamp = 3;
constexpr qint64 GeozonesStamp = 1700000000001LL;
constexpr int RoutesStamp = 7;

struct DemoZone
{
    int id;
    const char* name;
    int group; // 0: none
    double lat;
    double lon;
    double radius; // > 0: a circle; otherwise a polygon of `sides` corners
    int sides;
    double size; // polygon half-size in degrees of latitude
    bool border;
};

const DemoZone DemoZones[] = {
    {1, "Склад «Северный»", 2, 55.8380, 37.5530, 0, 4, 0.004, false},
    {2, "Склад «Южный»", 2, 55.6420, 37.6650, 0, 5, 0.004, false},
    {3, "Офис на Тверской", 1, 55.7650, 37.6040, 350, 0, 0, false},
    {4, "Автобаза Люблино", 3, 55.6780, 37.7620, 0, 6, 0.005, false},
    {5, "АЗС Ленинский", 4, 55.7000, 37.5790, 200, 0, 0, false},
    {6, "АЗС Варшавка", 4, 55.6500, 37.6200, 200, 0, 0, false},
    {7, "Центр (ТТК)", 0, 55.7520, 37.6170, 0, 8, 0.035, true},
    {8, "Шереметьево, грузовой терминал", 3, 55.9660, 37.4150, 600, 0, 0, false},
    {9, "Клиент: ТЦ «Европейский»", 1, 55.7445, 37.5660, 250, 0, 0, false},
};

QString geometry(const DemoZone& z)
{
    QJsonObject geo;
    if (z.radius > 0) {
        geo = {{"type", "Point"}, {"coordinates", QJsonArray{z.lon, z.lat}}};
    } else {
        QJsonArray ring;
        for (int i = 0; i <= z.sides; ++i) {
            const double a = 2 * M_PI * (i % z.sides) / z.sides + M_PI / z.sides;
            ring.append(QJsonArray{z.lon + z.size * 1.8 * std::cos(a), z.lat + z.size * std::sin(a)});
        }
        geo = {{"type", "Polygon"}, {"coordinates", QJsonArray{ring}}};
    }
    return QString::fromUtf8(QJsonDocument(geo).toJson(QJsonDocument::Compact));
}

void addRoute(PBTable* table, int id, const char* name, const char* zones, int maxDuration,
    double maxLength, int control)
{
    PBTableRow* row = table->add_rows();
    row->add_values()->set_vint(id);
    row->add_values()->set_vint(1);
    row->add_values()->set_vstring(name);
    row->add_values()->set_vstring(zones);
    row->add_values()->set_vint(maxDuration);
    row->add_values()->set_vdouble(maxLength);
    row->add_values()->set_vint(control);
    row->add_values()->set_vint(RoutesStamp);
}
} // namespace

void serveDemoGeozones(PacketTestServer& server)
{
    PBGeoGroupsList groups;
    groups.set_idupdate(GroupsStamp);
    const struct
    {
        int id;
        const char* name;
        int parent;
    } demoGroups[] = {{1, "Клиенты", 0}, {2, "Склады", 0}, {3, "Базы и терминалы", 0},
        {4, "АЗС", 3}};
    for (const auto& g : demoGroups) {
        PBGeoGroup* group = groups.add_groups();
        group->set_id(g.id);
        group->set_name(g.name);
        if (g.parent)
            group->set_idparent(g.parent);
    }
    server.answer(PTGetGeoGroupsList, PTGetGeoGroupsList, groups);

    PBGeozoneList zones;
    zones.set_idupdate(GeozonesStamp);
    for (const DemoZone& z : DemoZones) {
        PBGeozone* zone = zones.add_geozones();
        zone->set_id(z.id);
        zone->set_iduser(1);
        zone->set_name(z.name);
        zone->set_geojson(geometry(z).toStdString());
        zone->set_radius(static_cast<float>(z.radius));
        zone->set_isactive(true);
        zone->set_isborder(z.border);
        zone->set_noticein(1);
        zone->set_noticeout(1);
        if (z.group)
            zone->set_idgroup(z.group);
    }
    server.answer(PTGetGeozoneList, PTGetGeozoneList, zones);

    PBTable routes;
    addRoute(&routes, 1, "Склады: север — юг", "1,2", 4 * 3600, 60, 0);
    addRoute(&routes, 2, "Развоз по клиентам", "4,3,9,4", 8 * 3600, 90, 4);
    // The closing row of the list.
    addRoute(&routes, 0, "", "", 0, 0, 0);
    server.answerProcedure(QStringLiteral("geozones.cl_routes_get"), routes);
}
