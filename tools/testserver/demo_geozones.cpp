/*
 * Keeps the geozone groups, geozones and routes for the test server, seeds them from a saved state
 * file or from demonstration content, and serves the client's list, save and delete requests. Each
 * change goes through a method that checks the input and edits the in-memory protobuf lists. It
 * then moves that list's stamp forward and rewrites the whole state file. The list requests
 * compare the client's stamp with the current one and send an empty answer when they match.
 * install registers handlers that capture this object, so it must outlive the server's use of
 * them.
 */
#include "demo_geozones.h"

#include "packettestserver.h"

#include "configs.pb.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {
// Stamps of the demonstration lists as they start.
constexpr int GroupsStamp = 3;
// Geozone stamps are 64-bit and later advanced from the millisecond clock; group and route stamps
// are 32-bit and advanced from the seconds clock.
constexpr qint64 GeozonesStamp = 1700000000001LL;
constexpr int RoutesStamp = 7;

const char StateFileName[] = "testserver-geozones.dat";
constexpr quint32 StateMagic = 0x54475a31; // "TGZ1"
// load accepts only this exact version; any other is treated as an unreadable store.
constexpr qint32 StateVersion = 1;

// Columns of a stored route row.
enum RouteColumn {
    RouteId,
    RouteUser,
    RouteName,
    RouteZones,
    RouteDuration,
    RouteLength,
    RouteControl,
    RouteColumns
};

// Seed description of one demonstration geozone, turned into GeoJSON by geometry().
struct DemoZone
{
    int id;
    const char* name;
    int group; // 0: none
    double lat;
    double lon;
    double radius; // > 0: a circle; otherwise a polygon of `sides` corners
    int sides;
    // The longitude extent of a polygon is 1.8 times this value, so the shape is wider in degrees
    // of longitude than of latitude.
    double size; // polygon half-size in degrees of latitude
    bool border;
};

const DemoZone DemoZones[] = {
    { 1, "Склад «Северный»", 2, 55.8380, 37.5530, 0, 4, 0.004, false },
    { 2, "Склад «Южный»", 2, 55.6420, 37.6650, 0, 5, 0.004, false },
    { 3, "Офис на Тверской", 1, 55.7650, 37.6040, 350, 0, 0, false },
    { 4, "Автобаза Люблино", 3, 55.6780, 37.7620, 0, 6, 0.005, false },
    { 5, "АЗС Ленинский", 4, 55.7000, 37.5790, 200, 0, 0, false },
    { 6, "АЗС Варшавка", 4, 55.6500, 37.6200, 200, 0, 0, false },
    { 7, "Центр (ТТК)", 0, 55.7520, 37.6170, 0, 8, 0.035, true },
    { 8, "Шереметьево, грузовой терминал", 3, 55.9660, 37.4150, 600, 0, 0, false },
    { 9, "Клиент: ТЦ «Европейский»", 1, 55.7445, 37.5660, 250, 0, 0, false },
};

// A circle becomes a GeoJSON Point in [lon, lat] order, with its radius sent separately in the
// zone. A polygon gets sides + 1 corners, the last equal to the first because of i % sides, which
// closes the ring. The half-step offset π/sides turns a 4-sided zone into an axis-aligned square
// with corners at 45°, 135° and so on.
QString geometry(const DemoZone& z)
{
    QJsonObject geo;
    if (z.radius > 0) {
        geo = { { "type", "Point" }, { "coordinates", QJsonArray { z.lon, z.lat } } };
    } else {
        QJsonArray ring;
        for (int i = 0; i <= z.sides; ++i) {
            const double a = 2 * M_PI * (i % z.sides) / z.sides + M_PI / z.sides;
            ring.append(
                QJsonArray { z.lon + z.size * 1.8 * std::cos(a), z.lat + z.size * std::sin(a) });
        }
        geo = { { "type", "Polygon" }, { "coordinates", QJsonArray { ring } } };
    }
    return QString::fromUtf8(QJsonDocument(geo).toJson(QJsonDocument::Compact));
}

// Appends cells in RouteColumn order with the types routeIndex and the answers read: int, int,
// text, text, int, double, int.
void addRoute(PBTable* table, int id, int user, const std::string& name, const std::string& zones,
    int maxDuration, double maxLength, int control)
{
    PBTableRow* row = table->add_rows();
    row->add_values()->set_vint(id);
    row->add_values()->set_vint(user);
    row->add_values()->set_vstring(name);
    row->add_values()->set_vstring(zones);
    row->add_values()->set_vint(maxDuration);
    row->add_values()->set_vdouble(maxLength);
    row->add_values()->set_vint(control);
}

// A procedure's argument as the type agreed with it; a cell of another kind,
// or a missing one, reads as zero or empty text.
qint32 intArgument(const PBGetTable& call, int index)
{
    return index < call.values_size() && call.values(index).has_vint() ? call.values(index).vint()
                                                                       : 0;
}

// The cell's type is not checked; a non-text cell yields protobuf's default empty string.
std::string stringArgument(const PBGetTable& call, int index)
{
    return index < call.values_size() ? call.values(index).vstring() : std::string();
}

// A new stamp is later than the old one and than any stamp given out before
// (the clock), so a client whose cache holds the stamp of a store that has
// since been lost never takes a different list for the one it holds.
qint64 nextStamp(qint64 current, qint64 clock, qint64 limit)
{
    // Example: current 5 with clock 1700000000 gives 1700000000; current 1700000005 with an
    // earlier clock gives 1700000006. Past the limit the stamp wraps to 1.
    const qint64 next = qMax(current + 1, clock);
    return next > limit ? 1 : next;
}

qint32 nextStamp32(qint64 current)
{
    return static_cast<qint32>(
        nextStamp(current, QDateTime::currentSecsSinceEpoch(), std::numeric_limits<qint32>::max()));
}

// Only a JSON object passes; arrays, scalars and malformed text fail.
bool isGeoJsonObject(const std::string& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// Linear search over a repeated protobuf field; returns the first match, or -1 if there is none.
template <typename Items> int indexOfId(const Items& items, int id)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.Get(i).id() == id)
            return i;
    }
    return -1;
}

// Every row must have exactly seven cells; an empty table passes.
bool hasRouteRows(const PBTable& routes)
{
    for (const PBTableRow& row : routes.rows()) {
        if (row.values_size() != RouteColumns)
            return false;
    }
    return true;
}

template <typename Message> QByteArray bytesOf(const Message& message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}
} // namespace

// An empty stateDir leaves no state file, so load fails without a warning and save writes nothing.
DemoGeozones::DemoGeozones(const QString& stateDir, int idUser)
    : m_idUser(idUser)
{
    if (!stateDir.isEmpty())
        m_stateFile = QDir(stateDir).filePath(QLatin1String(StateFileName));
    if (!load())
        loadDemoContent();
}

// Raises each last-id member to at least the highest seeded id, so later new items get ids above
// the seeds. Seeded zones always belong to user 1, not to m_idUser.
void DemoGeozones::loadDemoContent()
{
    m_groups.Clear();
    m_groups.set_idupdate(GroupsStamp);
    const struct
    {
        int id;
        const char* name;
        int parent;
    } demoGroups[] = { { 1, "Клиенты", 0 }, { 2, "Склады", 0 }, { 3, "Базы и терминалы", 0 },
        { 4, "АЗС", 3 } };
    for (const auto& g : demoGroups) {
        PBGeoGroup* group = m_groups.add_groups();
        group->set_id(g.id);
        group->set_name(g.name);
        if (g.parent)
            group->set_idparent(g.parent);
        m_lastGroupId = qMax(m_lastGroupId, g.id);
    }

    m_zones.Clear();
    m_zones.set_idupdate(GeozonesStamp);
    for (const DemoZone& z : DemoZones) {
        PBGeozone* zone = m_zones.add_geozones();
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
        m_lastZoneId = qMax(m_lastZoneId, z.id);
    }

    m_routes.Clear();
    addRoute(&m_routes, 1, 1, "Склады: север — юг", "1,2", 4 * 3600, 60, 0);
    // The route's geozone list is comma-separated zone ids, here referring to the seeded zones.
    addRoute(&m_routes, 2, 1, "Развоз по клиентам", "4,3,9,4", 8 * 3600, 90, 4);
    m_routesStamp = RoutesStamp;
    m_lastRouteId = 2;
}

// The state file: a magic number and version, the three lists as serialised
// messages, the route stamp and the last ids given out.
bool DemoGeozones::load()
{
    if (m_stateFile.isEmpty())
        return false;
    QFile file(m_stateFile);
    if (!file.exists()) {
        qWarning().noquote() << "[demo geozones] no saved store at" << m_stateFile
                             << "- starting from the demonstration content";
        return false;
    }
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QDataStream in(&file);
        quint32 magic = 0;
        qint32 version = 0;
        QByteArray groups, zones, routes;
        qint32 routesStamp = 0, lastGroup = 0, lastZone = 0, lastRoute = 0;
        in >> magic >> version;
        if (in.status() == QDataStream::Ok && magic == StateMagic && version == StateVersion)
            in >> groups >> zones >> routes >> routesStamp >> lastGroup >> lastZone >> lastRoute;
        PBGeoGroupsList groupList;
        PBGeozoneList zoneList;
        PBTable routeTable;
        // Checks run in order. A short file leaves the stream status not Ok, and trailing bytes
        // leave it not at its end; both count as truncated or overlong.
        if (magic != StateMagic || version != StateVersion)
            problem = QStringLiteral("not a store of this server");
        else if (in.status() != QDataStream::Ok || !in.atEnd())
            problem = QStringLiteral("truncated or overlong");
        else if (!groupList.ParseFromArray(groups.constData(), groups.size())
            || !zoneList.ParseFromArray(zones.constData(), zones.size())
            || !routeTable.ParseFromArray(routes.constData(), routes.size())
            || !groupList.has_idupdate() || !zoneList.has_idupdate() || !hasRouteRows(routeTable))
            problem = QStringLiteral("damaged lists");
        // Members change only when every check passed. Otherwise they keep their earlier values
        // and the constructor seeds the demonstration content.
        if (problem.isEmpty()) {
            m_groups = groupList;
            m_zones = zoneList;
            m_routes = routeTable;
            m_routesStamp = routesStamp;
            m_lastGroupId = lastGroup;
            m_lastZoneId = lastZone;
            m_lastRouteId = lastRoute;
            return true;
        }
        file.close();
        // Keep the unreadable file for a look: the next change overwrites it.
        const QString keep = m_stateFile + QStringLiteral(".bad");
        // QFile::copy refuses to overwrite an existing file, hence the remove first.
        QFile::remove(keep);
        QFile::copy(m_stateFile, keep);
    }
    qWarning().noquote() << "[demo geozones] cannot read the saved store" << m_stateFile << "("
                         << problem << ") - starting from the demonstration content";
    return false;
}

void DemoGeozones::save() const
{
    if (m_stateFile.isEmpty())
        return;
    // mkpath creates the state directory when it is missing.
    QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous store in place.
    QSaveFile file(m_stateFile);
    if (file.open(QIODevice::WriteOnly)) {
        QDataStream out(&file);
        // The field order must match what load reads: header, three serialised lists, route stamp,
        // then last group, zone and route ids.
        out << StateMagic << StateVersion << bytesOf(m_groups) << bytesOf(m_zones)
            << bytesOf(m_routes) << m_routesStamp << qint32(m_lastGroupId) << qint32(m_lastZoneId)
            << qint32(m_lastRouteId);
        if (out.status() == QDataStream::Ok && file.commit())
            return;
    }
    qWarning().noquote() << "[demo geozones] cannot save the store to" << m_stateFile << ":"
                         << file.errorString();
}

void DemoGeozones::bumpGroups()
{
    m_groups.set_idupdate(nextStamp32(m_groups.idupdate()));
}

void DemoGeozones::bumpGeozones()
{
    // The geozone stamp follows the millisecond clock with a 64-bit limit.
    m_zones.set_idupdate(nextStamp(m_zones.idupdate(), QDateTime::currentMSecsSinceEpoch(),
        std::numeric_limits<qint64>::max() - 1));
}

void DemoGeozones::bumpRoutes()
{
    m_routesStamp = nextStamp32(m_routesStamp);
}

int DemoGeozones::groupIndex(int id) const
{
    return indexOfId(m_groups.groups(), id);
}

int DemoGeozones::zoneIndex(int id) const
{
    return indexOfId(m_zones.geozones(), id);
}

int DemoGeozones::routeIndex(int id) const
{
    for (int i = 0; i < m_routes.rows_size(); ++i) {
        // Relies on every stored row having a RouteId cell, which addRoute and the load check
        // guarantee.
        if (m_routes.rows(i).values(RouteId).vint() == id)
            return i;
    }
    return -1;
}

bool DemoGeozones::saveGeozone(PBGeozone* zone, QString* error)
{
    // The geometry is checked first, for updates as well as new zones.
    if (!zone->has_geojson() || !isGeoJsonObject(zone->geojson())) {
        *error = QStringLiteral("the geozone's geometry is not a GeoJSON object");
        return false;
    }
    // A positive id must name an existing zone; an unknown id is refused rather than created.
    if (zone->id() > 0) {
        const int index = zoneIndex(zone->id());
        if (index < 0) {
            *error = QStringLiteral("no geozone %1").arg(zone->id());
            return false;
        }
        // An update without a user keeps the stored owner.
        if (zone->iduser() == 0)
            zone->set_iduser(m_zones.geozones(index).iduser());
        *m_zones.mutable_geozones(index) = *zone;
    } else {
        // Rescanning the list and never lowering m_lastZoneId means deleted ids are not given out
        // again.
        for (const PBGeozone& z : m_zones.geozones())
            m_lastZoneId = qMax(m_lastZoneId, z.id());
        // The id is written back into the caller's zone, which onSetGeozone returns to the client.
        zone->set_id(++m_lastZoneId);
        if (zone->iduser() == 0)
            zone->set_iduser(m_idUser);
        *m_zones.add_geozones() = *zone;
    }
    bumpGeozones();
    save();
    return true;
}

void DemoGeozones::deleteGeozones(const PBGeozoneList& list)
{
    bool changed = false;
    for (const PBGeozone& z : list.geozones()) {
        // Each id is looked up after the previous deletions, so indexes stay right. Unknown or
        // repeated ids are skipped.
        const int index = zoneIndex(z.id());
        if (index >= 0) {
            m_zones.mutable_geozones()->DeleteSubrange(index, 1);
            changed = true;
        }
    }
    // The stamp and the file change only when something was actually removed.
    if (changed) {
        bumpGeozones();
        save();
    }
}

bool DemoGeozones::saveGroup(PBGeoGroup* group, QString* error)
{
    // A parent 0 is the top level; the client keeps a top-level group only
    // when it comes without a parent.
    if (group->has_idparent() && group->idparent() == 0)
        group->clear_idparent();
    // A zero or negative id means a new group.
    const int id = group->id() > 0 ? group->id() : 0;
    const int index = id ? groupIndex(id) : -1;
    if (id && index < 0) {
        *error = QStringLiteral("no group %1").arg(id);
        return false;
    }
    // A group under a missing parent, or under itself, would drop out of the
    // client's tree together with everything below it.
    for (int parent = group->has_idparent() ? group->idparent() : 0; parent != 0;) {
        const int parentIndex = groupIndex(parent);
        if (parentIndex < 0) {
            *error = QStringLiteral("no parent group %1").arg(parent);
            return false;
        }
        if (parent == id) {
            *error = QStringLiteral("a group cannot lie inside itself");
            return false;
        }
        const PBGeoGroup& p = m_groups.groups(parentIndex);
        parent = p.has_idparent() ? p.idparent() : 0;
    }
    if (id) {
        *m_groups.mutable_groups(index) = *group;
    } else {
        for (const PBGeoGroup& g : m_groups.groups())
            m_lastGroupId = qMax(m_lastGroupId, g.id());
        group->set_id(++m_lastGroupId);
        *m_groups.add_groups() = *group;
    }
    bumpGroups();
    save();
    return true;
}

bool DemoGeozones::deleteGroup(int id, QString* error)
{
    const int index = groupIndex(id);
    if (index < 0) {
        *error = QStringLiteral("no group %1").arg(id);
        return false;
    }
    // A copy, because the element is deleted on the next line and its parent is still needed.
    const PBGeoGroup removed = m_groups.groups(index);
    m_groups.mutable_groups()->DeleteSubrange(index, 1);
    // What lay in the group moves up to its parent rather than vanishing
    // from the client's tree.
    for (PBGeoGroup& g : *m_groups.mutable_groups()) {
        if (g.has_idparent() && g.idparent() == id) {
            if (removed.has_idparent())
                g.set_idparent(removed.idparent());
            else
                g.clear_idparent();
        }
    }
    bool zonesMoved = false;
    for (PBGeozone& z : *m_zones.mutable_geozones()) {
        if (z.has_idgroup() && z.idgroup() == id) {
            if (removed.has_idparent())
                z.set_idgroup(removed.idparent());
            else
                z.clear_idgroup();
            zonesMoved = true;
        }
    }
    bumpGroups();
    // The geozone stamp moves only when zones changed group, so clients refetch zones only then.
    if (zonesMoved)
        bumpGeozones();
    save();
    return true;
}

bool DemoGeozones::saveRoute(const PBGetTable& call, int* id, QString* error)
{
    // Cells: the user, id, name, geozone list, maximal duration, maximal
    // length and, when the route has one, the control geozone.
    *id = intArgument(call, 1);
    int index = -1;
    if (*id > 0) {
        index = routeIndex(*id);
        if (index < 0) {
            *error = QStringLiteral("no route %1").arg(*id);
            return false;
        }
    }
    // The row is built in a scratch table through addRoute to keep the column layout.
    PBTable row;
    addRoute(&row, *id, m_idUser, stringArgument(call, 2), stringArgument(call, 3),
        intArgument(call, 4), intArgument(call, 5), intArgument(call, 6));
    if (index >= 0) {
        // An update keeps the route's original user.
        row.mutable_rows(0)->mutable_values(RouteUser)->set_vint(
            m_routes.rows(index).values(RouteUser).vint());
        *m_routes.mutable_rows(index) = row.rows(0);
    } else {
        for (const PBTableRow& r : m_routes.rows())
            m_lastRouteId = qMax(m_lastRouteId, r.values(RouteId).vint());
        *id = ++m_lastRouteId;
        // The new id replaces the 0 that addRoute was given.
        row.mutable_rows(0)->mutable_values(RouteId)->set_vint(*id);
        *m_routes.add_rows() = row.rows(0);
    }
    bumpRoutes();
    save();
    return true;
}

void DemoGeozones::deleteRoute(int id)
{
    const int index = routeIndex(id);
    // An unknown id is ignored, and the procedure still answers with an empty table.
    if (index < 0)
        return;
    m_routes.mutable_rows()->DeleteSubrange(index, 1);
    bumpRoutes();
    save();
}

// The client replaces its cached list with any list that carries a stamp,
// so a client that is up to date gets an answer without one.
PBGeoGroupsList DemoGeozones::groupsAnswer(qint64 stamp) const
{
    // A stamp of 0 always gets the full list.
    return stamp != 0 && stamp == m_groups.idupdate() ? PBGeoGroupsList() : m_groups;
}

PBGeozoneList DemoGeozones::geozonesAnswer(qint64 stamp) const
{
    return stamp != 0 && stamp == m_zones.idupdate() ? PBGeozoneList() : m_zones;
}

// Every row carries the list's stamp in an eighth cell; a last row closes
// the list and is never stored by the client. A client that is up to date
// gets no rows at all.
PBTable DemoGeozones::routesAnswer(qint64 stamp) const
{
    PBTable table;
    if (stamp != 0 && stamp == m_routesStamp)
        return table;
    for (const PBTableRow& r : m_routes.rows())
        *table.add_rows() = r;
    // The closing row is all zeros and empty text. Each row, the closing one included, then gets
    // the stamp: two routes at stamp 7 give three rows of eight cells.
    addRoute(&table, 0, 0, std::string(), std::string(), 0, 0, 0);
    for (PBTableRow& r : *table.mutable_rows())
        r.add_values()->set_vint(m_routesStamp);
    return table;
}

void DemoGeozones::install(PacketTestServer& server)
{
    // Stored for the on* handlers, which reply through it.
    m_server = &server;
    server.on(PTGetGeoGroupsList, [this](QWebSocket* peer, const PBPacket& request) {
        PBReqParams params;
        params.ParseFromString(request.data());
        const PBGeoGroupsList answer = groupsAnswer(static_cast<qint64>(params.idupdate()));
        m_server->reply(peer, request, PTGetGeoGroupsList, &answer);
    });
    server.on(PTGetGeozoneList, [this](QWebSocket* peer, const PBPacket& request) {
        PBReqParams params;
        params.ParseFromString(request.data());
        const PBGeozoneList answer = geozonesAnswer(static_cast<qint64>(params.idupdate()));
        m_server->reply(peer, request, PTGetGeozoneList, &answer);
    });
    server.on(PTSetGeozone,
        [this](QWebSocket* peer, const PBPacket& request) { onSetGeozone(peer, request); });
    server.on(PTDelGeozoneList,
        [this](QWebSocket* peer, const PBPacket& request) { onDelGeozones(peer, request); });
    server.on(PTSetGeoGroup,
        [this](QWebSocket* peer, const PBPacket& request) { onSetGroup(peer, request); });
    server.on(PTDelGeoGroup,
        [this](QWebSocket* peer, const PBPacket& request) { onDelGroup(peer, request); });

    server.onProcedure(QStringLiteral("geozones.cl_routes_get"),
        [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            // The client's stamp is call argument 1, read as an integer.
            const PBTable answer = routesAnswer(intArgument(call, 1));
            m_server->reply(peer, request, PTTable, &answer);
        });
    server.onProcedure(QStringLiteral("geozones.cl_routes_save"),
        [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            int id = 0;
            QString error;
            if (!saveRoute(call, &id, &error)) {
                m_server->reply(peer, request, PTTable, nullptr, 1, error);
                return;
            }
            PBTable answer;
            // A successful save answers with one row holding just the route's id.
            answer.add_rows()->add_values()->set_vint(id);
            m_server->reply(peer, request, PTTable, &answer);
        });
    server.onProcedure(QStringLiteral("geozones.cl_routes_delete"),
        [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            deleteRoute(intArgument(call, 1));
            const PBTable answer;
            m_server->reply(peer, request, PTTable, &answer);
        });
}

void DemoGeozones::onSetGeozone(QWebSocket* peer, const PBPacket& request)
{
    PBGeozone zone;
    // The message is set in advance so that a parse failure reports it; saveGeozone overwrites it
    // with its own reason.
    QString error = QStringLiteral("the geozone could not be read");
    if (!zone.ParseFromString(request.data()) || !saveGeozone(&zone, &error)) {
        m_server->reply(peer, request, PTSetGeozone, nullptr, 1, error);
        return;
    }
    // The client takes the saved geozone's id from the first geozone.
    PBGeozoneList answer;
    *answer.add_geozones() = zone;
    m_server->reply(peer, request, PTSetGeozone, &answer);
}

void DemoGeozones::onDelGeozones(QWebSocket* peer, const PBPacket& request)
{
    PBGeozoneList list;
    if (!list.ParseFromString(request.data())) {
        m_server->reply(peer, request, PTDelGeozoneList, nullptr, 1,
            QStringLiteral("the geozone list could not be read"));
        return;
    }
    deleteGeozones(list);
    // The reply is empty whether or not anything was deleted.
    m_server->reply(peer, request, PTDelGeozoneList);
}

void DemoGeozones::onSetGroup(QWebSocket* peer, const PBPacket& request)
{
    PBGeoGroup group;
    QString error = QStringLiteral("the group could not be read");
    if (!group.ParseFromString(request.data()) || !saveGroup(&group, &error)) {
        m_server->reply(peer, request, PTSetGeoGroup, nullptr, 1, error);
        return;
    }
    PBGeoGroupsList answer;
    *answer.add_groups() = group;
    m_server->reply(peer, request, PTSetGeoGroup, &answer);
}

void DemoGeozones::onDelGroup(QWebSocket* peer, const PBPacket& request)
{
    PBReqParams params;
    QString error = QStringLiteral("the request could not be read");
    // The group to delete is the id field of the request parameters.
    if (!params.ParseFromString(request.data())
        || !deleteGroup(static_cast<int>(params.id()), &error)) {
        m_server->reply(peer, request, PTDelGeoGroup, nullptr, 1, error);
        return;
    }
    m_server->reply(peer, request, PTDelGeoGroup);
}
