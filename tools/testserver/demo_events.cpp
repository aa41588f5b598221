#include "demo_events.h"

#include "packettestserver.h"

#include <QDateTime>

#include <cmath>
#include <random>

namespace {

enum DemoCodes : uint {
    CodeSpeedingStart = 504,
    CodeSpeedingEnd = 505,
    CodeIgnitionOn = 1001,
    CodeIgnitionOff = 1002,
    CodeRefuel = 906,
    CodeDrain = 908,
};

PBSensor* addSensor(PBEvents& events, int id, const char* name, int type, const char* group)
{
    PBSensor* sensor = events.add_sensors();
    sensor->set_id(id);
    sensor->set_name(name);
    sensor->set_type(static_cast<uint32_t>(type));
    PBSensorConfig* config = sensor->mutable_config();
    config->set_id(id);
    config->set_name(name);
    config->set_type(type);
    if (group)
        config->set_groupname(group);
    return sensor;
}

void addValue(PBSensor* sensor, uint time, double value, int idEvent = 0, int idEventB = -1)
{
    PBSensorValue* v = sensor->add_data();
    v->set_time(time);
    v->set_valued(value);
    if (idEvent)
        v->set_idevent(idEvent);
    if (idEventB >= 0)
        v->set_ideventb(idEventB);
}

void addCode(PBEvents& events, uint time, uint code)
{
    PBEventCode* c = events.mutable_eventcodes()->add_codes();
    c->set_time(time);
    c->set_code(code);
}

void addType(PBEvents& events, int id, const char* name, bool alarm)
{
    PBEventType* t = events.mutable_eventtypes()->add_types();
    t->set_id(id);
    t->set_name(name);
    t->set_isalarm(alarm);
}

int localHour(uint time) { return QDateTime::fromSecsSinceEpoch(time).time().hour(); }

} // namespace

PBEvents makeDemoEvents(uint idDev, uint timeStart, uint timeEnd, int stepSeconds)
{
    PBEvents events;
    events.set_iddev(idDev);
    events.set_timestart(timeStart);
    events.set_timeend(timeEnd);
    addType(events, CodeSpeedingStart, "Превышение скорости", true);
    addType(events, CodeSpeedingEnd, "Конец превышения скорости", false);
    addType(events, CodeIgnitionOn, "Зажигание включено", false);
    addType(events, CodeIgnitionOff, "Зажигание выключено", false);
    addType(events, CodeRefuel, "Заправка", false);
    addType(events, CodeDrain, "Слив топлива", true);
    if (timeEnd <= timeStart || stepSeconds < 1)
        return events;

    std::mt19937 random(idDev * 7919u + 17u);
    const auto uniform = [&random](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };

    PBGPSTrack* track = events.mutable_gpstrack();
    PBSensor* fuel = addSensor(events, 1, "Топливо", 1, nullptr);
    fuel->mutable_config()->set_minvalue(10.0f);
    PBSensor* ignition = addSensor(events, 2, "Зажигание", 2, nullptr);
    PBSensor* power = addSensor(events, 3, "Питание", 6, "Электрика");
    PBSensor* door = addSensor(events, 4, "Дверь", 3, "Электрика");

    double lon = 37.62 + (idDev % 13) * 0.01 - 0.06;
    double lat = 55.75 + (idDev % 7) * 0.01 - 0.03;
    double heading = uniform(0, 2 * M_PI);
    double speed = 0;
    double trip = 0;
    double fuelLevel = 45 + (idDev % 5) * 5;
    bool moving = false;
    bool speeding = false;
    uint segmentEnd = timeStart;
    uint lastRefuelDay = 0;
    PBGPSSlice* slice = nullptr;

    for (uint t = timeStart; t <= timeEnd; t += static_cast<uint>(stepSeconds)) {
        if (t >= segmentEnd) {
            const int hour = localHour(t);
            const bool daytime = hour >= 7 && hour < 20;
            const bool nextMoving = daytime && !moving;
            segmentEnd = t + static_cast<uint>(nextMoving ? uniform(900, 3000) : uniform(600, 3600));
            if (nextMoving != moving || !slice) {
                moving = nextMoving;
                if (slice)
                    slice->mutable_endpoint()->CopyFrom(track->points(track->points_size() - 1));
                slice = track->add_slices();
                addCode(events, t, moving ? CodeIgnitionOn : CodeIgnitionOff);
                if (moving)
                    heading = uniform(0, 2 * M_PI);
            }
        }
        if (moving) {
            speed = qBound(15.0, speed + uniform(-8, 9) + (speed < 30 ? 10 : 0), 95.0);
            heading += uniform(-0.3, 0.3);
            // Stay in the city: turn back towards the centre when far out.
            if (std::hypot(lon - 37.62, (lat - 55.75) * 1.8) > 0.25)
                heading = std::atan2(55.75 - lat, 37.62 - lon);
            const double km = speed * stepSeconds / 3600.0;
            lon += std::cos(heading) * km / 63.0;
            lat += std::sin(heading) * km / 111.0;
            trip += km;
            fuelLevel = qMax(5.0, fuelLevel - km * 0.12);
        } else {
            speed = 0;
        }

        PBGPSPoint* point = track->add_points();
        point->set_time(t);
        point->set_lon(lon);
        point->set_lat(lat);
        point->set_speed(static_cast<float>(speed));
        point->set_sat(static_cast<int>(uniform(3, 13)));
        point->set_trip(static_cast<float>(trip));
        if (slice && !slice->has_startpoint()) {
            point->set_eventtype(moving ? ETMove : ETPark);
            slice->mutable_startpoint()->CopyFrom(*point);
        }

        if (speed > 80 && !speeding)
            addCode(events, t, CodeSpeedingStart);
        if (speed <= 80 && speeding)
            addCode(events, t, CodeSpeedingEnd);
        speeding = speed > 80;

        // Refuel once a day at the first parking of the afternoon, and a
        // drain now and then at night.
        const uint day = static_cast<uint>(QDateTime::fromSecsSinceEpoch(t).date().toJulianDay());
        const int hour = localHour(t);
        if (!moving && hour >= 13 && hour < 20 && lastRefuelDay != day && fuelLevel < 55) {
            lastRefuelDay = day;
            addValue(fuel, t, fuelLevel, 905);
            fuelLevel = qMin(80.0, fuelLevel + 40);
            addCode(events, t + 1, CodeRefuel);
            addValue(fuel, t + 1, fuelLevel, 906, 0);
        } else if (!moving && hour == 2 && (t / stepSeconds) % 997 == 0 && fuelLevel > 25) {
            addValue(fuel, t, fuelLevel, 907);
            fuelLevel -= 12;
            addCode(events, t + 1, CodeDrain);
            addValue(fuel, t + 1, fuelLevel, 908, 0);
        } else {
            addValue(fuel, t, fuelLevel + uniform(-0.4, 0.4));
        }
        addValue(ignition, t, moving ? 1 : 0);
        addValue(power, t, moving ? uniform(13.6, 14.2) : uniform(12.1, 12.6));
        addValue(door, t, (!moving && (t / 600) % 5 == 0) ? 1 : 0);
    }
    if (slice && track->points_size() > 0)
        slice->mutable_endpoint()->CopyFrom(track->points(track->points_size() - 1));
    return events;
}

void installDemoEvents(PacketTestServer& server)
{
    server.on(PTGetEvents, [&server](QWebSocket* peer, const PBPacket& request) {
        PBGetEvents get;
        if (!get.ParseFromString(request.data())) {
            server.reply(peer, request, PTEvents, nullptr, 1, QStringLiteral("bad request"));
            return;
        }
        const PBEvents events = makeDemoEvents(get.iddev(), get.timestart(), get.timeend());
        server.reply(peer, request, PTEvents, &events);
    });
}
