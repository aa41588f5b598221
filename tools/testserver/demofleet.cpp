/*
 * Simulates a fleet of tracked objects for the test server and serves it over the client's packet
 * protocol. Each object is built from its index: ids start at 1001, and its group, name, flags and
 * information rows are all derived from the id. Position, speed and odometer are read from the
 * object's DemoJourney at the object's current time. One counter, m_updateCounter, stamps state,
 * sensor, device and group changes, and most request handlers return only entries stamped after
 * the client's last known value. attach must come first: it stores the server, registers the
 * handlers and starts the timer, whose ticks advance objects to the clock and push changed states
 * and sensors to subscribed peers.
 */
#include "demofleet.h"

#include "demo_events.h"

#include "httptestserver.h"
#include "packettestserver.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QWebSocket>

#include <cmath>

namespace {

// The constructor uses these eight names only when there are at most eight groups; with more
// groups, all names become numbered.
const char* const GroupNames[] = { "Доставка", "Такси", "Спецтехника", "Автобусы", "Эвакуаторы",
    "Коммунальные", "Аренда", "Охрана" };
// Object i takes Models[i % 8] directly, not through pick, so this table must keep at least eight
// entries.
const char* const Models[]
    = { "КамАЗ", "ГАЗель", "Volvo FH", "ПАЗ", "Scania", "МАЗ", "Ford Transit", "Hyundai Solaris" };
// Indexed by t - 1 for t = 1..3 in config(), matching the object types 1 + i % 3 set in the
// constructor.
const char* const TypeNames[] = { "Teltonika FMB920", "Галилео 7x", "Navtelecom Смарт" };

// The information fields of the demonstration, in the order of their rows.
const char* const InfoFields[] = { "Водитель", "Гос. номер", "Телефон водителя", "Ответственный",
    "Год выпуска", "Цвет кузова", "VIN" };
// infoValue wraps row numbers by this count, and config() declares at most this many fields.
constexpr int InfoFieldCount = int(sizeof(InfoFields) / sizeof(InfoFields[0]));

// These name tables are reached only through pick, so their lengths may change freely.
const char* const Surnames[] = { "Иванов", "Петров", "Смирнов", "Кузнецов", "Соколов", "Попов",
    "Лебедев", "Козлов", "Новиков", "Морозов", "Волков", "Алексеев", "Фёдоров", "Егоров", "Павлов",
    "Степанов", "Никитин", "Орлов", "Захаров", "Зайцев", "Сорокин", "Белов", "Тарасов", "Комаров" };
const char* const Initials[] = { "А. В.", "С. Н.", "И. П.", "Д. А.", "М. Ю.", "В. Г.", "Е. С.",
    "Н. К.", "О. Р.", "П. М.", "Р. Ф.", "Ю. Л." };
const char* const Managers[]
    = { "Кравцова О. Н.", "Гусев А. М.", "Тихонова Е. В.", "Белоусов С. И.", "Маркова Т. П." };
const char* const Colours[]
    = { "белый", "серебристый", "синий", "чёрный", "красный", "жёлтый", "серый", "зелёный" };
// The letters that Russian number plates use.
const char* const PlateLetters[] = { "А", "В", "Е", "К", "М", "Н", "О", "Р", "С", "Т", "У", "Х" };
// The region suffix of a number plate, chosen by id / 2.
const int Regions[] = { 77, 97, 99, 177, 197, 199, 777, 50, 750, 78, 178, 54 };

// Wraps any n, negative included, into the table. For N = 12, n = -1 gives (-1 % 12 + 12) % 12 =
// 11, and n = 25 gives 1.
template <typename T, int N> const T& pick(const T (&list)[N], int n)
{
    return list[(n % N + N) % N];
}

// The tables hold UTF-8 literals, so they are decoded explicitly rather than by the default
// conversion.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// What the server keeps in information row `row` of object `id`: the same
// every time, different from object to object, as a dispatcher would enter it.
QString infoValue(int id, int row)
{
    // Rows past the last field repeat the fields from the start. With seven fields, row 8 gives 8
    // % 7 = 1, a number plate.
    switch (row % InfoFieldCount) {
    case 0: // the driver
        // Different multipliers for surname and initials keep the pairs from repeating together.
        // For id 1001, Surnames index 7007 % 24 = 23 and Initials index 5008 % 12 = 4.
        return utf8(pick(Surnames, id * 7)) + QLatin1Char(' ') + utf8(pick(Initials, id * 5 + 3));
    case 1: // the number plate
        // Built as letter, three digits, two letters, space, region. For id 1001 the digits are
        // 7007 % 999 + 1 = 15, padded to "015".
        return utf8(pick(PlateLetters, id))
            + QStringLiteral("%1").arg(id * 7 % 999 + 1, 3, 10, QLatin1Char('0'))
            + utf8(pick(PlateLetters, id / 3 + 4)) + utf8(pick(PlateLetters, id / 7 + 9))
            + QLatin1Char(' ') + QString::number(pick(Regions, id / 2));
    case 2: { // the driver's mobile
        // The operator code always falls in 900..989.
        const int operatorCode = 900 + (id * 13) % 90;
        // A seven-digit subscriber number split 3-2-2. For id 1001: (7926919 + 1234567) % 10000000
        // = 9161486, and the operator is 900 + 13013 % 90 = 953, giving "+7 (953) 916-14-86".
        const int subscriber = (id * 7919 + 1234567) % 10000000;
        return QStringLiteral("+7 (%1) %2-%3-%4")
            .arg(operatorCode)
            .arg(subscriber / 10000, 3, 10, QLatin1Char('0'))
            .arg(subscriber / 100 % 100, 2, 10, QLatin1Char('0'))
            .arg(subscriber % 100, 2, 10, QLatin1Char('0'));
    }
    case 3:
        return utf8(pick(Managers, id));
    case 4:
        return QString::number(2012 + id % 12);
    case 5:
        return utf8(pick(Colours, id * 3));
    default: { // a VIN: 17 characters, no I, O or Q
        // 23 letters plus 10 digits; sizeof - 1 below drops the terminating null, so the alphabet
        // size is 33.
        static const char Vin[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
        // The three-character prefix is followed by 14 generated characters.
        QString vin = QStringLiteral("XTA");
        // Unsigned arithmetic wraps modulo 2^32, so both the spreading multiply and the
        // congruential step below are well defined for any id.
        quint32 n = quint32(id) * 2654435761u;
        while (vin.size() < 17) {
            vin += QLatin1Char(Vin[n % (sizeof(Vin) - 1)]);
            n = n * 1103515245u + 12345u;
        }
        return vin;
    }
    }
}

// Cell builders for the PBTable answers of procedures.
PBTableCell intCell(int v)
{
    PBTableCell c;
    c.set_vint(v);
    return c;
}
PBTableCell textCell(const QString& v)
{
    PBTableCell c;
    c.set_vstring(v.toStdString());
    return c;
}

} // namespace

// Uses wall-clock seconds; the other constructor lets a test supply its own clock.
DemoFleet::DemoFleet(int objects, int groups, int infoRows, QObject* parent)
    : DemoFleet(
        objects, groups, infoRows, [] { return QDateTime::currentSecsSinceEpoch(); }, parent)
{
}

// Every notion of "now" in the fleet goes through m_clock, so a fixed clock freezes ticks and
// reportedUntil.
DemoFleet::DemoFleet(
    int objects, int groups, int infoRows, std::function<qint64()> clock, QObject* parent)
    : QObject(parent)
    , m_infoRows(infoRows)
    , m_clock(std::move(clock))
{
    // Group ids are 1-based positions in m_groupNames, with m_groupUpdates kept as a parallel
    // list. Initial stamps equal the group id rather than coming from m_updateCounter.
    for (int g = 1; g <= groups; ++g) {
        m_groupNames << (groups <= 8 ? QString::fromUtf8(GroupNames[g - 1])
                                     : QStringLiteral("Группа %1").arg(g));
        m_groupUpdates << g;
    }
    const qint64 now = m_clock();
    m_objects.reserve(objects);
    for (int i = 0; i < objects; ++i) {
        Object o;
        // Ids are consecutive from 1001; m_index below relies on them being unique.
        o.id = 1001 + i;
        // Every ninth object has no group.
        o.group = (groups > 0 && i % 9 != 8) ? 1 + i % groups : 0;
        o.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(Models[i % 8])).arg(100 + i);
        o.journey = DemoJourney(o.id);
        o.type = 1 + i % 3;
        o.icon = 1 + i % 4;
        // State and sensors start with the same stamp, so a request for everything after an
        // earlier counter value returns both.
        o.idUpdate = ++m_updateCounter;
        o.sensorsUpdate = m_updateCounter;
        // Every seventh object fell silent an hour ago.
        if (i % 7 == 6)
            o.silentSince = now - 3600;
        // Evaluated after silentSince is set, so a silent object starts an hour in the past and
        // never advances.
        o.time = static_cast<uint>(reportedUntil(o));
        o.odometer = o.journey.odometer(o.time);
        // The flags are spread by divisibility. 1003 = 17·59 is in repair, 1007 = 19·53 is in
        // downtime, and 1012 = 23·44 is blocked.
        o.repair = o.id % 17 == 0;
        o.downtime = o.id % 19 == 0;
        o.blocked = o.id % 23 == 0;
        // m_index maps an id to its position in m_objects and must follow every append and
        // removal.
        m_index.insert(o.id, m_objects.size());
        m_objects.append(o);
    }
    // Connected here, but the timer only starts in attach.
    connect(&m_timer, &QTimer::timeout, this, &DemoFleet::onTick);
}

DemoFleet::~DemoFleet() = default;

QList<int> DemoFleet::objectIds() const
{
    QList<int> ids;
    for (const Object& o : m_objects)
        ids << o.id;
    return ids;
}

// The pointer points into m_objects, so it stays usable only until the list changes.
const DemoFleet::Object* DemoFleet::object(int id) const
{
    const auto it = m_index.constFind(id);
    return it == m_index.constEnd() ? nullptr : &m_objects.at(*it);
}

// An unknown id still gets a journey built for that id, so callers never receive nothing.
DemoJourney DemoFleet::journey(int id) const
{
    const Object* o = object(id);
    return o ? o->journey : DemoJourney(id);
}

// A nonzero silentSince caps the object's time there; the clock also caps it if the clock is
// earlier.
qint64 DemoFleet::reportedUntil(const Object& o) const
{
    return o.silentSince ? qMin(o.silentSince, m_clock()) : m_clock();
}

qint64 DemoFleet::reportedUntil(int id) const
{
    const Object* o = object(id);
    return o ? reportedUntil(*o) : m_clock();
}

// Unknown ids get a numbered fallback name instead of an empty one.
QString DemoFleet::name(int id) const
{
    const Object* o = object(id);
    return o ? o->name : QStringLiteral("Объект %1").arg(id);
}

// Longitude is x and latitude is y, as stateOf writes them.
QPointF DemoFleet::position(int id) const
{
    const Object* o = object(id);
    if (!o)
        return QPointF();
    return o->journey.at(o->time).position;
}

// Moves each reporting object to the clock and gives it a new state stamp. Returns the ids that
// changed, in list order, for onTick to push.
QList<int> DemoFleet::tick()
{
    ++m_ticks;
    QList<int> changed;
    for (int i = 0; i < m_objects.size(); ++i) {
        Object& o = m_objects[i];
        const qint64 until = reportedUntil(o);
        // A silent object, or one whose clock has not moved past its last report, is skipped.
        if (o.silentSince || until <= o.time)
            continue;
        const bool wasMoving = o.journey.at(o.time).moving;
        // Standing objects still report now and then.
        if (!wasMoving && !o.journey.at(until).moving && (m_ticks + i) % 5 != 0)
            continue;
        o.time = static_cast<uint>(until);
        o.odometer = o.journey.odometer(o.time);
        o.idUpdate = ++m_updateCounter;
        // Sensors get a fresh stamp only on one tick in four; onTick finds them by that stamp.
        if ((m_ticks + i) % 4 == 0)
            o.sensorsUpdate = m_updateCounter;
        changed << o.id;
    }
    return changed;
}
// An unknown id is ignored. The alarm shows as bit 4 of the digital inputs in stateOf, and the
// report time is refreshed so the pushed state is current.
void DemoFleet::setAlarm(int id, bool on)
{
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd())
        return;
    Object& o = m_objects[at.value()];
    o.alarm = on;
    o.time = static_cast<uint>(reportedUntil(o));
    o.idUpdate = ++m_updateCounter;
    pushToSubscribers(PTGetDevStates, PTDevStates, statesOf({ id }));
}

// A nonzero idDevGroup returns that group whatever afterUpdate is, or nothing if the id is out of
// range. Zero returns the groups stamped after afterUpdate.
PBDevGroups DemoFleet::groups(int idDevGroup, qint64 afterUpdate) const
{
    PBDevGroups message;
    for (int g = 1; g <= m_groupNames.size(); ++g) {
        if ((idDevGroup != 0 && g != idDevGroup)
            || (idDevGroup == 0 && m_groupUpdates.at(g - 1) <= afterUpdate))
            continue;
        PBDevGroup* group = message.add_groups();
        group->set_id(g);
        group->set_name(m_groupNames.at(g - 1).toStdString());
        group->set_idupdate(m_groupUpdates.at(g - 1));
    }
    return message;
}

// An empty serial or SIM falls back to one derived from the id. For 1001 that is serial
// "860000000001001" and SIM "79160001001". Parking profile 1 is the only one config() declares.
void DemoFleet::fillDevice(const Object& o, PBDevice* d) const
{
    d->set_iddev(o.id);
    d->set_name(o.name.toStdString());
    d->set_iddevgroup(o.group);
    d->set_iddevtype(o.type);
    d->set_idicon(o.icon);
    d->set_idupdate(static_cast<int>(o.deviceUpdate));
    d->set_serial(
        (o.serial.isEmpty() ? QStringLiteral("86%1").arg(o.id, 13, 10, QLatin1Char('0')) : o.serial)
            .toStdString());
    d->set_sim1(
        (o.sim.isEmpty() ? QStringLiteral("7916%1").arg(o.id, 7, 10, QLatin1Char('0')) : o.sim)
            .toStdString());
    d->set_isrepair(o.repair);
    d->set_isdowntime(o.downtime);
    d->set_isblocked(o.blocked);
    d->set_idprofileparking(1);
}

// Always answers with the whole list, marked as full, whatever the client already holds.
PBDeviceList DemoFleet::devices() const
{
    PBDeviceList message;
    message.set_isfull(true);
    for (const Object& o : m_objects)
        fillDevice(o, message.add_device());
    return message;
}

// Every row set carries stamp 1 and never changes, so any afterUpdate of 1 or more gets an empty
// answer. Field ids 1 + r line up with the fields config() declares.
PBDevicesInfoList DemoFleet::info(int idDev, int afterUpdate) const
{
    PBDevicesInfoList message;
    if (afterUpdate >= 1)
        return message;
    for (const Object& o : m_objects) {
        if (idDev != 0 && o.id != idDev)
            continue;
        PBDeviceInfoRows* rows = message.add_list();
        rows->set_iddev(o.id);
        rows->set_idupdate(1);
        for (int r = 0; r < m_infoRows; ++r) {
            PBDeviceInfoRow* row = rows->add_rows();
            row->set_id(o.id * 10 + r);
            row->set_idfield(1 + r);
            row->set_value(infoValue(o.id, r).toStdString());
        }
    }
    return message;
}

// Everything comes from the journey sample at the object's own time, not at the clock, so a silent
// object keeps its last position.
PBDevState DemoFleet::stateOf(const Object& o) const
{
    PBDevState s;
    s.set_iddev(o.id);
    const DemoJourney::Sample now = o.journey.at(o.time);
    PBDevStateGPS* gps = s.mutable_gps();
    gps->set_time(o.time);
    gps->set_lon(now.position.x());
    gps->set_lat(now.position.y());
    const bool moving = now.moving;
    gps->set_speed(static_cast<float>(now.speed));
    // Ids divisible by 13 report two satellites, a poor fix; the others report 8 to 13.
    gps->set_sat(o.id % 13 == 0 ? 2 : 8 + o.id % 6);
    gps->set_curs(now.course);
    gps->set_alt(150);
    gps->set_idupdate(o.idUpdate);
    gps->set_odometercr(o.odometer);
    gps->set_ismoving(moving);
    gps->set_timemoving(static_cast<uint>(o.journey.segmentStart(o.time)));
    PBDevStateMisc* misc = s.mutable_misc();
    misc->set_time(o.time);
    misc->set_idupdate(o.idUpdate);
    misc->set_power(static_cast<float>(demoPower(o.journey, o.time, moving)));
    misc->set_battery(4.1f);
    misc->set_gsm(3 + o.id % 3);
    misc->set_temp(21);
    PBDevStateIO* io = s.mutable_io();
    io->set_idupdate(o.idUpdate);
    // Ignition with movement, guard on some parked ones, engine lock on the blocked.
    io->set_dinputs((moving ? 1 : 0) | (!moving && o.id % 2 ? 2 : 0) | (o.alarm ? 4 : 0));
    io->set_doutputs(o.blocked ? 1 : 0);
    PBMapField* fuel = io->add_ainput();
    fuel->set_key(0);
    fuel->set_value(static_cast<float>(demoFuelLevel(o.journey, o.time)));
    // The engine-hour counter is the odometer divided by 40.
    io->set_motometercr(static_cast<uint>(o.odometer / 40));
    return s;
}

// Filters the same way as groups(): one object by id regardless of stamp, or all objects stamped
// after afterUpdate.
PBDevStates DemoFleet::states(qint64 afterUpdate, int idDev) const
{
    PBDevStates message;
    for (const Object& o : m_objects) {
        if ((idDev != 0 && o.id != idDev) || (idDev == 0 && o.idUpdate <= afterUpdate))
            continue;
        *message.add_states() = stateOf(o);
    }
    return message;
}

// Ids without an object are dropped silently, so a removed id yields no entry.
PBDevStates DemoFleet::statesOf(const QList<int>& ids) const
{
    PBDevStates message;
    for (int id : ids)
        if (const Object* o = object(id))
            *message.add_states() = stateOf(*o);
    return message;
}

// Three sensors per object with ids o.id * 10 + 1..3. The fuel value is rounded to one decimal, so
// 37.46 becomes 37.5.
PBDevStatesSensors DemoFleet::sensors(qint64 afterUpdate) const
{
    PBDevStatesSensors message;
    for (const Object& o : m_objects) {
        if (o.sensorsUpdate <= afterUpdate)
            continue;
        PBDevStateSensors* entry = message.add_states();
        entry->set_iddev(o.id);
        entry->set_idupdate(o.sensorsUpdate);
        const bool moving = o.journey.at(o.time).moving;
        PBDevStateSensor* ignition = entry->add_sensors();
        ignition->set_id(o.id * 10 + 1);
        ignition->set_name("Зажигание");
        ignition->set_type(STIgnition);
        ignition->set_value(moving ? 1 : 0);
        ignition->set_message(moving ? "Включено" : "Выключено");
        PBDevStateSensor* fuel = entry->add_sensors();
        fuel->set_id(o.id * 10 + 2);
        fuel->set_name("Топливо, л");
        fuel->set_type(STFuel);
        fuel->set_units("л");
        fuel->set_value(std::round(demoFuelLevel(o.journey, o.time) * 10) / 10);
        PBDevStateSensor* temperature = entry->add_sensors();
        temperature->set_id(o.id * 10 + 3);
        temperature->set_name("Температура");
        temperature->set_type(STTemperature);
        temperature->set_value(4 + o.id % 5);
        temperature->set_color(0x3080ff);
    }
    return message;
}

// Built once in attach, so later changes to the fleet do not reach this message.
PBMonitoringConfig DemoFleet::config() const
{
    PBMonitoringConfig message;
    for (int t = 1; t <= 3; ++t) {
        PBDevType* type = message.add_devtypes();
        type->set_id(t);
        type->set_name(TypeNames[t - 1]);
    }
    // A field for each information row the objects carry, at least the
    // first three.
    for (int f = 1; f <= qMax(3, qMin(m_infoRows, InfoFieldCount)); ++f) {
        PBInfoField* field = message.add_infofields();
        field->set_id(f);
        field->set_name(InfoFields[f - 1]);
        field->set_type(1);
    }
    PBParkingConfig* parking = message.add_parkingconfigs();
    parking->set_id(1);
    parking->set_name("Стандартный");
    parking->set_maxspeed(3);
    parking->set_maxradius(50);
    parking->set_minsatellites(4);
    parking->set_moveinterval(60);
    parking->set_parkinterval(180);
    parking->set_mindistance(30);
    return message;
}

// Each row is id, name, command text, an empty text cell and 0, with ids 1..3.
PBTable DemoFleet::gprsCommands() const
{
    PBTable table;
    const QStringList names { QStringLiteral("Заблокировать двигатель"),
        QStringLiteral("Разблокировать двигатель"), QStringLiteral("Перезагрузка") };
    const QStringList tags { QStringLiteral("setdigout 1"), QStringLiteral("setdigout 0"),
        QStringLiteral("cpureset") };
    for (int i = 0; i < names.size(); ++i) {
        PBTableRow* row = table.add_rows();
        *row->add_values() = intCell(i + 1);
        *row->add_values() = textCell(names.at(i));
        *row->add_values() = textCell(tags.at(i));
        *row->add_values() = textCell(QString());
        *row->add_values() = intCell(0);
    }
    return table;
}

// Pairs every command with every device type: nine rows with ids 1..9. Command 2 with type 3 gets
// id 6.
PBTable DemoFleet::gprsDevTypes() const
{
    PBTable table;
    int id = 0;
    for (int command = 1; command <= 3; ++command)
        for (int type = 1; type <= 3; ++type) {
            PBTableRow* row = table.add_rows();
            *row->add_values() = intCell(++id);
            *row->add_values() = intCell(command);
            *row->add_values() = intCell(type);
        }
    return table;
}

// A 16×16 square centred in a transparent 24×24 image, coloured by (id - 1) % 4, so id 5 matches
// id 1.
QByteArray DemoFleet::iconPng(int id)
{
    static const QRgb colours[] = { 0xff2e7d32, 0xff1565c0, 0xffef6c00, 0xff6a1b9a };
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 20; ++x)
            image.setPixel(x, y, colours[(id - 1) % 4]);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

PBDevIcons DemoFleet::icons() const
{
    PBDevIcons message;
    const char* const names[] = { "Грузовик", "Легковой", "Автобус", "Спецтехника" };
    for (int id = 1; id <= 4; ++id) {
        PBDevIcon* icon = message.add_icons();
        icon->set_id(id);
        icon->set_name(names[id - 1]);
        icon->set_source(QStringLiteral("icons/%1.png").arg(id).toStdString());
        icon->set_groupname("Транспорт");
        // The hash is taken from the same bytes iconPng produces for the HTTP route in attach, so
        // a client can compare them.
        icon->set_hashmd5(
            QCryptographicHash::hash(iconPng(id), QCryptographicHash::Md5).toHex().toStdString());
    }
    return message;
}

// Keeps one entry per peer and type: an earlier entry for the same peer is replaced, and entries
// whose peer tests null are dropped.
void DemoFleet::subscribe(PacketTypes type, QWebSocket* peer, const PBPacket& request)
{
    QList<Subscriber>& list = m_subscribers[type];
    for (int i = list.size() - 1; i >= 0; --i)
        if (!list.at(i).peer || list.at(i).peer == peer)
            list.removeAt(i);
    list.append({ peer, request });
}

// Each push replies to the peer's stored subscribe request, so the client can match it to that
// subscription.
void DemoFleet::pushToSubscribers(
    PacketTypes subscription, PacketTypes answer, const google::protobuf::Message& payload)
{
    for (const Subscriber& s : m_subscribers.value(subscription))
        if (s.peer)
            m_server->reply(s.peer, s.request, answer, &payload);
}

// Runs on each timer timeout after attach, pushing states first and then sensors.
void DemoFleet::onTick()
{
    const QList<int> changed = tick();
    if (changed.isEmpty())
        return;
    pushToSubscribers(PTGetDevStates, PTDevStates, statesOf(changed));
    // tick gave each changed object exactly one new stamp, so this threshold is the counter before
    // the tick. A counter of 120 after 5 changes asks for sensors stamped 116..120.
    const PBDevStatesSensors sensorChanges = sensors(m_updateCounter - changed.size());
    if (sensorChanges.states_size() > 0)
        pushToSubscribers(PTGetDevStatesSensors, PTDevStatesSensors, sensorChanges);
}

// Ids below 1 are ignored. Name and group are always overwritten, while type, icon, serial and SIM
// change only when the request carries a value.
void DemoFleet::saveDevice(const PBDevice& device)
{
    if (device.iddev() < 1)
        return;
    auto at = m_index.constFind(device.iddev());
    if (at == m_index.constEnd()) {
        // A new object stands parked in the middle of the demo area.
        Object o;
        o.id = device.iddev();
        // The third argument asks for a journey that stays parked at the given point.
        o.journey = DemoJourney(o.id, QPointF(37.6173, 55.7558), true);
        o.time = static_cast<uint>(m_clock());
        m_index.insert(o.id, m_objects.size());
        m_objects.append(o);
        // Looked up again so the code below works on the inserted entry.
        at = m_index.constFind(device.iddev());
    }
    Object& o = m_objects[at.value()];
    o.name = QString::fromStdString(device.name());
    o.group = device.iddevgroup();
    if (device.iddevtype() > 0)
        o.type = device.iddevtype();
    if (device.idicon() > 0)
        o.icon = device.idicon();
    if (!device.serial().empty())
        o.serial = QString::fromStdString(device.serial());
    if (!device.sim1().empty())
        o.sim = QString::fromStdString(device.sim1());
    pushDevice(o.id);
}

// Without a server nothing happens, not even the new device stamp.
void DemoFleet::pushDevice(int id)
{
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd() || !m_server)
        return;
    Object& o = m_objects[at.value()];
    o.deviceUpdate = ++m_updateCounter;
    PBDeviceList message;
    fillDevice(o, message.add_device());
    pushToSubscribers(PTGetDeviceList, PTDeviceList, message);
}

// Flips downtime or repair depending on the flag. An unknown id returns false so the procedure can
// refuse.
bool DemoFleet::toggleMark(int id, bool downtime)
{
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd())
        return false;
    Object& o = m_objects[at.value()];
    bool& mark = downtime ? o.downtime : o.repair;
    mark = !mark;
    pushDevice(id);
    return true;
}

bool DemoFleet::setBlocked(int id, bool blocked)
{
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd())
        return false;
    Object& o = m_objects[at.value()];
    o.blocked = blocked;
    // The device entry carries the blocked flag, while the state's output bit needs a new state
    // stamp and a separate push.
    pushDevice(id);
    // The engine lock output follows in the next live state.
    o.idUpdate = ++m_updateCounter;
    if (m_server)
        pushToSubscribers(PTGetDevStates, PTDevStates, statesOf({ id }));
    return true;
}

bool DemoFleet::removeDevice(int id)
{
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd())
        return false;
    // Removal shifts later positions, so the whole index is rebuilt.
    m_objects.remove(at.value());
    m_index.clear();
    for (int i = 0; i < m_objects.size(); ++i)
        m_index.insert(m_objects.at(i).id, i);
    if (m_server) {
        // A device without a name in the list is a removed one.
        PBDeviceList message;
        message.add_device()->set_iddev(id);
        pushToSubscribers(PTGetDeviceList, PTDeviceList, message);
    }
    return true;
}

// The new group's id is its 1-based position, and that id is returned.
int DemoFleet::addGroup(const QString& name)
{
    m_groupNames << name;
    m_groupUpdates << ++m_updateCounter;
    pushGroup(m_groupNames.size());
    return m_groupNames.size();
}

bool DemoFleet::renameGroup(int idGroup, const QString& name)
{
    // Only ids 1..size exist.
    if (idGroup < 1 || idGroup > m_groupNames.size())
        return false;
    m_groupNames[idGroup - 1] = name;
    m_groupUpdates[idGroup - 1] = ++m_updateCounter;
    pushGroup(idGroup);
    return true;
}

void DemoFleet::pushGroup(int idGroup)
{
    if (m_server)
        pushToSubscribers(PTGetDevGroups, PTDevGroups, groups(idGroup));
}

// Group 0 is accepted and means no group.
bool DemoFleet::moveToGroup(int id, int idGroup)
{
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd() || idGroup < 0 || idGroup > m_groupNames.size())
        return false;
    m_objects[at.value()].group = idGroup;
    pushDevice(id);
    return true;
}

namespace {

// A missing cell reads as 0 or empty text. Id 0 matches no object, so those procedures refuse.
int cellInt(const PBGetTable& call, int index)
{
    return index < call.values_size() ? static_cast<int>(call.values(index).vint()) : 0;
}

QString cellText(const PBGetTable& call, int index)
{
    return index < call.values_size() ? QString::fromStdString(call.values(index).vstring())
                                      : QString();
}

} // namespace

// Argument positions differ by procedure: repair and downtime read the object id from cell 1,
// delete reads cell 0, the new group's name is cell 1, and rename takes the id in cell 1 and the
// name in cell 2.
void DemoFleet::installCommands(PacketTestServer* server)
{
    // Each answers with a table, as the server's procedures do; what changed
    // reaches the program through its subscriptions.
    const auto answer = [server](QWebSocket* peer, const PBPacket& request, int value) {
        PBTable table;
        // A value of 0 answers with an empty table; addGroup returns an id of at least 1, so it is
        // sent.
        if (value)
            *table.add_rows()->add_values() = intCell(value);
        server->reply(peer, request, PTTable, &table);
    };
    const auto refuse = [server](QWebSocket* peer, const PBPacket& request) {
        // Error code 2 with a message, in place of a table.
        server->reply(peer, request, PTTable, nullptr, 2, QStringLiteral("Объект не найден"));
    };
    for (const bool downtime : { false, true }) {
        server->onProcedure(downtime ? QStringLiteral("client.m_change_downtime")
                                     : QStringLiteral("client.m_change_repair"),
            [this, answer, refuse, downtime](
                QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
                if (toggleMark(cellInt(call, 1), downtime))
                    answer(peer, request, 0);
                else
                    refuse(peer, request);
            });
    }
    server->onProcedure(QStringLiteral("client.pr_delete_device"),
        [this, answer, refuse](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            if (removeDevice(cellInt(call, 0)))
                answer(peer, request, 0);
            else
                refuse(peer, request);
        });
    server->onProcedure(QStringLiteral("client.pr_new_dev_group"),
        [this, answer](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            answer(peer, request, addGroup(cellText(call, 1)));
        });
    server->onProcedure(QStringLiteral("client.pr_rename_dev_group"),
        [this, answer, server](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            if (renameGroup(cellInt(call, 1), cellText(call, 2)))
                answer(peer, request, 0);
            else
                server->reply(
                    peer, request, PTTable, nullptr, 2, QStringLiteral("Группа не найдена"));
        });
    server->on(PTSetDeviceInfoRows, [this, server](QWebSocket* peer, const PBPacket& request) {
        PBDeviceInfoRows rows;
        if (rows.ParseFromString(request.data())) {
            // Field 28 holds the object's group: the objects tab's move.
            for (const PBDeviceInfoRow& row : rows.rows())
                if (row.idfield() == 28)
                    moveToGroup(rows.iddev(), QString::fromStdString(row.value()).toInt());
        }
        // The reply is sent even when the payload does not parse.
        server->reply(peer, request, PTSetDeviceInfoRows);
    });
    // No reply is sent; the change arrives through the device and state pushes in setBlocked.
    server->on(PTRunMotorBlock, [this](QWebSocket*, const PBPacket& request) {
        PBRunMotorBlock block;
        if (block.ParseFromString(request.data()))
            setBlocked(block.iddev(), block.ison());
    });
}

void DemoFleet::attach(PacketTestServer* server, int tickMs, HttpTestServer* http)
{
    // Stored before the handlers and the timer, which both reply through it.
    m_server = server;
    server->on(PTGetDevGroups, [this](QWebSocket* peer, const PBPacket& request) {
        PBGetDevGroups r;
        r.ParseFromString(request.data());
        // The peer subscribes before getting its first answer, so no later push can reach it ahead
        // of that answer.
        if (r.subscribe())
            subscribe(PTGetDevGroups, peer, request);
        const PBDevGroups answer = groups(r.iddevgroup(), r.idupdate());
        m_server->reply(peer, request, PTDevGroups, &answer);
    });
    server->on(PTGetDeviceList, [this](QWebSocket* peer, const PBPacket& request) {
        PBGetDeviceList r;
        r.ParseFromString(request.data());
        if (r.subscribe())
            subscribe(PTGetDeviceList, peer, request);
        const PBDeviceList answer = devices();
        m_server->reply(peer, request, PTDeviceList, &answer);
    });
    server->on(PTGetDevicesInfoList, [this](QWebSocket* peer, const PBPacket& request) {
        PBGetDevicesInfoList r;
        r.ParseFromString(request.data());
        if (r.subscribe())
            subscribe(PTGetDevicesInfoList, peer, request);
        const PBDevicesInfoList answer = info(r.iddev(), r.idupdate());
        m_server->reply(peer, request, PTDevicesInfoList, &answer);
    });
    server->on(PTGetDevStates, [this](QWebSocket* peer, const PBPacket& request) {
        PBGetDevStates r;
        r.ParseFromString(request.data());
        if (r.subscribe())
            subscribe(PTGetDevStates, peer, request);
        const PBDevStates answer = states(r.idupdategps(), r.iddev());
        m_server->reply(peer, request, PTDevStates, &answer);
    });
    server->on(PTGetDevStatesSensors, [this](QWebSocket* peer, const PBPacket& request) {
        PBGetDevStatesSensors r;
        r.ParseFromString(request.data());
        if (r.subscribe())
            subscribe(PTGetDevStatesSensors, peer, request);
        const PBDevStatesSensors answer = sensors(r.idupdate());
        m_server->reply(peer, request, PTDevStatesSensors, &answer);
    });
    // Fixed answers built once, at this moment.
    server->answer(PTGetMonitoringConfig, PTMonitoringConfig, config());
    server->answerProcedure(QStringLiteral("server.get_gprs_commands"), gprsCommands());
    server->answerProcedure(QStringLiteral("server.get_gprs_devtypes"), gprsDevTypes());
    server->answer(PTGetDevIcons, PTDevIcons, icons());
    installCommands(server);

    // Icon images are served only when an HTTP server is given.
    for (int id = 1; http && id <= 4; ++id)
        http->serve(QStringLiteral("/map/icons/%1.png").arg(id), iconPng(id), "image/png");

    // Started last, so ticks begin only once every handler exists.
    m_timer.start(tickMs);
}
