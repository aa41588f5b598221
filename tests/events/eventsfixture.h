/*
 * Builds canned PBEvents protobuf answers for the events tests from readable local-time strings.
 * The constructor sets the device and the requested period. The chained point, slice, code and
 * type calls then append track points, slices, event codes and event type names. take hands out a
 * heap copy of the answer, so one builder can feed several loads, and events gives a read-only
 * reference, used to hand the answer to the test server.
 */
#ifndef TRASVIO_TEST_EVENTSFIXTURE_H
#define TRASVIO_TEST_EVENTSFIXTURE_H

#include "events.pb.h"

#include <QDateTime>

// Canned events answers, written in local time ("2026-03-10 23:40").
inline uint localSecs(const char* text)
{
    // The text is parsed in local time, so the seconds depend on TZ. The result is narrowed to
    // uint to match the protobuf time fields.
    return static_cast<uint>(
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"))
            .toSecsSinceEpoch());
}

class EventsBuilder
{
public:
    // The device id defaults to 7. from and to become the period start and end, with no check that
    // from comes first.
    EventsBuilder(const char* from, const char* to, uint idDev = 7)
    {
        m_events.set_iddev(idDev);
        m_events.set_timestart(localSecs(from));
        m_events.set_timeend(localSecs(to));
    }
    EventsBuilder& point(const char* time, float speed, int sat, float trip, int eventType = 0)
    {
        // Every point gets the same fixed coordinates. Only time, speed, satellite count and trip
        // vary.
        PBGPSPoint* p = m_events.mutable_gpstrack()->add_points();
        p->set_time(localSecs(time));
        p->set_lon(37.6);
        p->set_lat(55.7);
        p->set_speed(speed);
        p->set_sat(sat);
        p->set_trip(trip);
        // An event type of 0 leaves the field unset rather than storing zero.
        if (eventType)
            p->set_eventtype(static_cast<GPSEventTypes>(eventType));
        return *this;
    }
    // The start point carries the kind of slice (parking or move), its trip and fixed coordinates.
    // The end point gets only its time and trip.
    EventsBuilder& slice(
        const char* from, const char* to, bool parking, float tripFrom, float tripTo)
    {
        PBGPSSlice* s = m_events.mutable_gpstrack()->add_slices();
        s->mutable_startpoint()->set_time(localSecs(from));
        s->mutable_startpoint()->set_eventtype(parking ? ETPark : ETMove);
        s->mutable_startpoint()->set_trip(tripFrom);
        s->mutable_startpoint()->set_lon(37.5);
        s->mutable_startpoint()->set_lat(55.5);
        s->mutable_endpoint()->set_time(localSecs(to));
        s->mutable_endpoint()->set_trip(tripTo);
        return *this;
    }
    EventsBuilder& code(const char* time, uint code)
    {
        PBEventCode* c = m_events.mutable_eventcodes()->add_codes();
        c->set_time(localSecs(time));
        c->set_code(code);
        return *this;
    }
    EventsBuilder& type(int id, const char* name, bool alarm = false)
    {
        PBEventType* t = m_events.mutable_eventtypes()->add_types();
        t->set_id(id);
        t->set_name(name);
        t->set_isalarm(alarm);
        return *this;
    }
    // The id is the sensor count after adding, so the first sensor gets 1, the second 2, and so
    // on. The config repeats id, name and type. The group is set only when one is given. The
    // sensor is returned so callers can fill in more fields.
    PBSensor* sensor(const char* name, int type, const char* group = nullptr)
    {
        PBSensor* s = m_events.add_sensors();
        s->set_id(m_events.sensors_size());
        s->set_name(name);
        s->set_type(static_cast<uint32_t>(type));
        s->mutable_config()->set_id(s->id());
        s->mutable_config()->set_name(name);
        s->mutable_config()->set_type(type);
        if (group)
            s->mutable_config()->set_groupname(group);
        return s;
    }
    // Each call allocates a fresh copy that the caller owns. The builder's own answer stays
    // unchanged.
    PBEvents* take() { return new PBEvents(m_events); }
    const PBEvents& events() const { return m_events; }

private:
    PBEvents m_events;
};

#endif
