/*
 * Builds a vehicle's history of GPS track, sensor values and event codes from its DemoJourney, and
 * answers events requests with it. makeDemoEvents walks the period day by day through the
 * journey's segments. Each segment becomes a slice, and its points fall at whole multiples of the
 * step. Each point is passed to a sensor lambda that adds fuel, ignition, power and door values
 * and the speeding codes. Fuel comes from FuelDay, which fixes each day's refuel and drain
 * moments, plus noise computed only from time and id. Because of this, equal inputs give equal
 * output. The request handler clips the asked period to what the fleet has reported.
 */
#include "demo_events.h"

#include "demofleet.h"
#include "demojourney.h"
#include "packettestserver.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// These codes are also registered as event type ids in makeDemoEvents, so each code written to the
// event list has a named type.
enum DemoCodes : uint {
    CodeSpeedingStart = 504,
    CodeSpeedingEnd = 505,
    CodeIgnitionOn = 1001,
    CodeIgnitionOff = 1002,
    CodeRefuel = 906,
    CodeDrain = 908,
};

// Only speeds strictly above this count as speeding; exactly 80 km/h does not.
const double SpeedingKmh = 80;

// The sensor and its config share the id, name and type; the group is set only when one is given.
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

// An idEvent of 0 leaves the field unset. idEventB defaults to -1 so that callers can still set it
// explicitly to 0, as the refuel and drain values do.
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

// Small deterministic noise in [-1, 1) for a moment and a salt.
double noise(qint64 time, quint32 salt)
{
    // Mixes the low 32 bits of the time with the salt by multiplying and xor-shifting. Two moments
    // 2^32 seconds apart therefore give the same noise.
    quint32 x = quint32(time) * 2654435761U ^ salt * 40503U;
    x ^= x >> 15;
    x *= 0x2c1b3c6dU;
    x ^= x >> 12;
    // x % 20000 lies in 0..19999, which maps to -1.0 .. 0.9999.
    return (x % 20000) / 10000.0 - 1.0;
}

// The fuel of a day: spent as the vehicle drives, refuelled by 35 l at the
// first parking of the afternoon, drained by 12 l at night one day in five
// (both twelve hours later on the night shift).
struct FuelDay
{
    // Refuel and drain are epoch seconds; 0 means the day has no such event.
    qint64 refuel = 0; // 0: none
    qint64 drain = 0;
    double start = 0;

    FuelDay(const DemoJourney& journey, const QDate& date)
    {
        // Start level is 45 l plus 5 l for each step of id modulo 5: id 7 gives 45 + 2 * 5 = 55 l.
        start = 45 + journey.idDev() % 5 * 5;
        for (const DemoJourney::Segment& s : journey.day(date)) {
            // The refuel happens 2 minutes into the first parking that comes after some distance
            // that day, begins at least 13 h after the day's start and lasts over 10 minutes.
            if (!s.moving && s.kmBefore > 0 && s.start >= journey.dayStart(date) + 13 * 3600
                && s.end - s.start > 600) {
                refuel = s.start + 120;
                break;
            }
        }
        // Adding the id staggers drain days between vehicles. The drain sits 2 h 30 min after the
        // day's start.
        if ((date.toJulianDay() + journey.idDev()) % 5 == 0)
            drain = journey.dayStart(date) + 2 * 3600 + 1800;
    }

    double level(qint64 time, double dayKm) const
    {
        // 0.08 l per km, plus 35 l strictly after the refuel and minus 12 l strictly after the
        // drain, floored at 5 l. For example, start 55 with 100 km driven after a refuel gives 55
        // - 8 + 35 = 82 l.
        return qMax(5.0,
            start - dayKm * 0.08 + (refuel && time > refuel ? 35 : 0)
                - (drain && time > drain ? 12 : 0));
    }
};

} // namespace

double demoFuelLevel(const DemoJourney& journey, qint64 time)
{
    const DemoJourney::Sample sample = journey.at(time);
    // Uses the same salt and 0.3 scale as the history's ordinary fuel values, so the result
    // matches a charted value at the same moment.
    return FuelDay(journey, journey.dayOf(time)).level(time, sample.dayKm)
        + noise(time, static_cast<quint32>(journey.idDev())) * 0.3;
}

double demoPower(const DemoJourney& journey, qint64 time, bool moving)
{
    // Salted with id + 1 so the wobble differs from the fuel noise at the same moment.
    const double wobble = noise(time, static_cast<quint32>(journey.idDev()) + 1);
    return moving ? 13.9 + wobble * 0.3 : 12.35 + wobble * 0.25;
}

PBEvents makeDemoEvents(uint idDev, uint timeStart, uint timeEnd, int stepSeconds)
{
    return makeDemoEvents(DemoJourney(static_cast<int>(idDev)), timeStart, timeEnd, stepSeconds);
}

PBEvents makeDemoEvents(const DemoJourney& journey, uint timeStart, uint timeEnd, int stepSeconds)
{
    PBEvents events;
    events.set_iddev(static_cast<uint>(journey.idDev()));
    events.set_timestart(timeStart);
    events.set_timeend(timeEnd);
    addType(events, CodeSpeedingStart, "Превышение скорости", true);
    addType(events, CodeSpeedingEnd, "Конец превышения скорости", false);
    addType(events, CodeIgnitionOn, "Зажигание включено", false);
    addType(events, CodeIgnitionOff, "Зажигание выключено", false);
    addType(events, CodeRefuel, "Заправка", false);
    addType(events, CodeDrain, "Слив топлива", true);
    // An empty or reversed period, or a step below 1, returns just the types and bounds. This
    // guard also keeps the step loop and the division by stepSeconds below from running with a
    // zero step.
    if (timeEnd <= timeStart || stepSeconds < 1)
        return events;

    PBGPSTrack* track = events.mutable_gpstrack();
    PBSensor* fuel = addSensor(events, 1, "Топливо", 1, nullptr);
    fuel->mutable_config()->set_minvalue(10.0f);
    PBSensor* ignition = addSensor(events, 2, "Зажигание", 2, nullptr);
    PBSensor* power = addSensor(events, 3, "Питание", 6, "Электрика");
    PBSensor* door = addSensor(events, 4, "Дверь", 3, "Электрика");

    const qint64 from = timeStart;
    const qint64 to = timeEnd;
    // Trip distance on every point is counted from the odometer at the period's start.
    const double kmAtStart = journey.odometer(from);
    const quint32 salt = static_cast<quint32>(journey.idDev());
    // Carried across all points in time order, so each speeding start code is followed by an end
    // code at the first point at or below the limit.
    bool speeding = false;

    const auto point = [&](qint64 t, const DemoJourney::Sample& sample) {
        PBGPSPoint p;
        p.set_time(static_cast<uint>(t));
        p.set_lon(sample.position.x());
        p.set_lat(sample.position.y());
        p.set_speed(static_cast<float>(sample.speed));
        p.set_curs(sample.course);
        // 3 satellites where noise exceeds 0.9, about one moment in twenty. Otherwise 9 plus the
        // rounded noise times 3, which gives 6 to 12.
        p.set_sat(noise(t, salt + 7) > 0.9
                ? 3
                : 9 + static_cast<int>(std::lround(noise(t, salt + 3) * 3)));
        p.set_trip(static_cast<float>(journey.odometer(t) - kmAtStart));
        return p;
    };
    const auto sensors = [&](qint64 t, const DemoJourney::Sample& sample, const FuelDay& fuelDay) {
        const uint time = static_cast<uint>(t);
        const double level = fuelDay.level(t, sample.dayKm);
        // At a refuel or drain moment, fuel gets two values one second apart with event ids and a
        // code, in place of the noisy value.
        if (fuelDay.refuel && t == fuelDay.refuel) {
            addValue(fuel, time, level - 35, 905);
            addCode(events, time, CodeRefuel);
            addValue(fuel, time + 1, level, 906, 0);
        } else if (fuelDay.drain && t == fuelDay.drain) {
            addValue(fuel, time, level + 12, 907);
            addCode(events, time, CodeDrain);
            addValue(fuel, time + 1, level, 908, 0);
        } else {
            addValue(fuel, time, level + noise(t, salt) * 0.3);
        }
        addValue(ignition, time, sample.moving ? 1 : 0);
        addValue(power, time, demoPower(journey, t, sample.moving));
        // When parked, the door reads open for the first 10 minutes of each 50-minute cycle of the
        // clock.
        addValue(door, time, (!sample.moving && (t / 600) % 5 == 0) ? 1 : 0);
        if (sample.speed > SpeedingKmh && !speeding)
            addCode(events, time, CodeSpeedingStart);
        if (sample.speed <= SpeedingKmh && speeding)
            addCode(events, time, CodeSpeedingEnd);
        speeding = sample.speed > SpeedingKmh;
    };

    // Starts at the day containing `from` and stops once a day starts at or after `to`.
    for (QDate date = journey.dayOf(from); journey.dayStart(date) < to; date = date.addDays(1)) {
        const FuelDay fuelDay(journey, date);
        for (const DemoJourney::Segment& segment : journey.day(date)) {
            // Each segment is clipped to the period, and segments with nothing left are skipped.
            const qint64 start = qMax(segment.start, from);
            const qint64 end = qMin(segment.end, to);
            if (start >= end)
                continue;
            // A parking goes on across the start of the vehicle's next day.
            const bool goesOn = !segment.moving && track->slices_size() > 0
                && track->slices(track->slices_size() - 1).startpoint().eventtype() == ETPark;
            PBGPSSlice* slice
                = goesOn ? track->mutable_slices(track->slices_size() - 1) : track->add_slices();
            // Every moment the history shows: the slice's first, every whole
            // step, the fuel's events, and the last moment of the period.
            QList<qint64> moments { start };
            // The first whole multiple strictly after start: start 100 with step 30 gives (3 + 1)
            // * 30 = 120, then 150, and so on, while below end.
            for (qint64 t = (start / stepSeconds + 1) * stepSeconds; t < end; t += stepSeconds)
                moments << t;
            // Refuel and drain moments inside the segment are added unless a step already lands on
            // them.
            for (qint64 special : { fuelDay.refuel, fuelDay.drain })
                if (special > start && special < end && special % stepSeconds != 0)
                    moments << special;
            // Other segment ends are the next segment's first moment, so only the period's end is
            // added here.
            if (end == to)
                moments << end;
            // Needed because the special moments were appended after the steps.
            std::sort(moments.begin(), moments.end());
            // Ignition codes mark only real segment starts: not a start cut off by the period, and
            // not the one at the start of the vehicle's day.
            if (segment.start >= from && segment.start > journey.dayStart(date))
                addCode(events, static_cast<uint>(start),
                    segment.moving ? CodeIgnitionOn : CodeIgnitionOff);
            for (int m = 0; m < moments.size(); ++m) {
                const qint64 t = moments.at(m);
                const DemoJourney::Sample sample = DemoJourney::sample(segment, t);
                PBGPSPoint* p = track->add_points();
                *p = point(t, sample);
                // A merged parking keeps the start point of the slice it continues.
                if (m == 0 && !goesOn) {
                    p->set_eventtype(segment.moving ? ETMove : ETPark);
                    *slice->mutable_startpoint() = *p;
                }
                sensors(t, sample, fuelDay);
            }
            // The slice ends where the next one starts.
            *slice->mutable_endpoint() = point(end, DemoJourney::sample(segment, end));
        }
    }
    return events;
}

void installDemoEvents(PacketTestServer& server, const DemoFleet* fleet)
{
    // The fleet pointer and the server reference are captured as they stand, so both must outlive
    // the handler.
    server.on(PTGetEvents, [&server, fleet](QWebSocket* peer, const PBPacket& request) {
        PBGetEvents get;
        if (!get.ParseFromString(request.data())) {
            server.reply(peer, request, PTEvents, nullptr, 1, QStringLiteral("bad request"));
            return;
        }
        const int id = static_cast<int>(get.iddev());
        // Nothing is known past the object's last state.
        const qint64 known = fleet ? fleet->reportedUntil(id) : QDateTime::currentSecsSinceEpoch();
        // The end is the earlier of the asked end and the known moment. The start is capped at
        // that end, so a period lying wholly after the known moment becomes empty and yields types
        // only.
        const uint end = static_cast<uint>(qMin<qint64>(get.timeend(), known));
        const uint start = qMin(get.timestart(), end);
        PBEvents events = fleet ? makeDemoEvents(fleet->journey(id), start, end)
                                : makeDemoEvents(get.iddev(), start, end);
        // The reply's bounds are reset to the asked period, while its data stops at the known
        // moment.
        events.set_timestart(get.timestart());
        events.set_timeend(get.timeend());
        server.reply(peer, request, PTEvents, &events);
    });
}
