/*
 * Plans each vehicle's day as parked and moving segments drawn from a generator seeded by id and
 * date, so the same vehicle and day always give the same plan, and reads positions, speeds,
 * courses and odometer readings out of those plans. dayOf maps a moment to the vehicle's day,
 * shifted twelve hours for the night shift. day caches one plan per Julian day, and at and
 * segmentStart look up the segment holding a moment. Distances use a flat approximation scaled at
 * the local latitude. The caches are mutable, so const queries still change the object's state.
 */
#include "demojourney.h"

#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

const double MoscowLon = 37.6173;
const double MoscowLat = 55.7558;
const double WaveDepth = 0.45; // how much a trip slows down between its fastest stretches
// A day never drives further than this, so that the odometer only grows.
const double MaxDayKm = 250;

// Scrambles the bits of x into one another with xor-shifts and multiplications; homeOf and Dice
// use it so that neighbouring ids and seeds give unrelated values.
quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// A small deterministic generator, the same on every machine.
class Dice
{
public:
    // The seed is scrambled before use so that consecutive seeds start from unrelated states.
    explicit Dice(quint32 seed)
        : m_state(mix(seed) ^ 0x9e3779b9U)
    {
    }
    // Advances the state by a fixed step and rescrambles it; the state modulo a million picks one
    // of a million evenly spaced values from `from` up to but never reaching `to`. E.g. a
    // remainder of 250000 with (6.5, 9.0) gives 7.125.
    double uniform(double from, double to)
    {
        m_state = mix(m_state + 0x6d2b79f5U);
        return from + (to - from) * (m_state % 1000000) / 1000000.0;
    }

private:
    quint32 m_state;
};

// A degree of longitude shrinks with the cosine of the latitude: at Moscow's 55.76° it is about
// 62.6 km.
double kmPerLon(double lat)
{
    return 111.32 * std::cos(lat * M_PI / 180.0);
}
const double KmPerLat = 110.57;

// Treats the short hop as flat, scaling longitude at the mean latitude of both ends, which is
// close enough for trips of a few kilometres.
double distanceKm(const QPointF& a, const QPointF& b)
{
    const double dx = (b.x() - a.x()) * kmPerLon((a.y() + b.y()) / 2);
    const double dy = (b.y() - a.y()) * KmPerLat;
    return std::hypot(dx, dy);
}

} // namespace

DemoJourney::DemoJourney(int idDev)
    : DemoJourney(idDev, homeOf(idDev), idDev % 3 == 0, idDev % 4 == 1)
{
}

DemoJourney::DemoJourney(int idDev, QPointF home, bool parked, bool nightShift)
    : m_idDev(idDev)
    , m_home(home)
    , m_parked(parked)
    , m_shift(nightShift ? 12 * 3600 : 0)
{
}

qint64 DemoJourney::dayStart(const QDate& date) const
{
    return midnight(date) + m_shift;
}

QDate DemoJourney::dayOf(qint64 time) const
{
    // Local dates cost a time-zone conversion each, and a live fleet asks
    // for the same day over and over.
    if (m_lastDay.isValid() && time >= m_lastDayFrom && time < m_lastDayTo)
        return m_lastDay;
    const QDate date = localDate(time);
    // A moment before the start of its date's day belongs to the day before: 09:00 on the 5th, for
    // a vehicle whose day starts at noon, falls in the day of the 4th.
    m_lastDay = time < dayStart(date) ? date.addDays(-1) : date;
    m_lastDayFrom = dayStart(m_lastDay);
    m_lastDayTo = dayStart(m_lastDay.addDays(1));
    return m_lastDay;
}

QPointF DemoJourney::homeOf(int idDev)
{
    const auto unit
        = [idDev](quint32 salt) { return (mix(quint32(idDev) * 7 + salt) % 100000) / 100000.0; };
    // Spreads homes over ±0.25° of longitude and ±0.125° of latitude around the centre, about 31
    // km east to west by 28 km north to south.
    return QPointF(MoscowLon + (unit(1) - 0.5) * 0.5, MoscowLat + (unit(2) - 0.5) * 0.25);
}

qint64 DemoJourney::midnight(const QDate& date)
{
    // Uses local time, so a day's length follows the time zone's clock changes.
    return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

QDate DemoJourney::localDate(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time).date();
}

QVector<DemoJourney::Segment> DemoJourney::plan(const QDate& date) const
{
    const qint64 dayStart = this->dayStart(date);
    const qint64 dayEnd = this->dayStart(date.addDays(1));
    QVector<Segment> segments;
    const auto park = [&](qint64 from, qint64 to, const QPointF& where, double kmBefore) {
        Segment s;
        s.start = from;
        s.end = to;
        s.path = { where };
        s.legKm = { 0 };
        s.kmBefore = kmBefore;
        segments << s;
    };
    // A parked vehicle's whole day is a single zero-distance segment at home.
    if (m_parked) {
        park(dayStart, dayEnd, m_home, 0);
        return segments;
    }

    // Seeded from the id and the Julian day, so every vehicle and date has its own repeatable
    // sequence of draws.
    Dice dice(quint32(m_idDev) * 2654435761U + quint32(date.toJulianDay()));
    // Departure falls between 06:30 and 09:00 and the evening between 17:30 and 20:00, counted
    // from the day's start, so from noon on the night shift.
    const qint64 departure = dayStart + qint64(dice.uniform(6.5, 9.0) * 3600);
    const qint64 evening = dayStart + qint64(dice.uniform(17.5, 20.0) * 3600);
    park(dayStart, departure, m_home, 0);
    qint64 t = departure;
    QPointF here = m_home;
    double km = 0;
    for (;;) {
        // Once the evening has come, the next trip heads home; before that, each trip heads for a
        // random point 1.5 to 11 km from home, not from where the vehicle stands.
        const bool last = t >= evening;
        QPointF target = m_home;
        if (!last) {
            const double angle = dice.uniform(0, 2 * M_PI);
            const double reach = dice.uniform(1.5, 11.0);
            target = QPointF(m_home.x() + std::cos(angle) * reach / kmPerLon(m_home.y()),
                m_home.y() + std::sin(angle) * reach / KmPerLat);
        }
        Segment trip;
        trip.moving = true;
        trip.start = t;
        trip.kmBefore = km;
        // Streets rather than a straight line: a few corners on the way.
        trip.path << here;
        // Truncating uniform(0, 3) gives 0, 1 or 2, so a trip has two to four legs.
        const int corners = 2 + int(dice.uniform(0, 3));
        QPointF at = here;
        for (int c = 1; c < corners; ++c) {
            const double f = double(c) / corners;
            const QPointF toward = here + (target - here) * f;
            const QPointF corner
                = (c % 2) ? QPointF(toward.x(), at.y()) : QPointF(at.x(), toward.y());
            trip.path << corner + QPointF(dice.uniform(-0.004, 0.004), dice.uniform(-0.002, 0.002));
            at = trip.path.last();
        }
        trip.path << target;
        trip.legKm << 0;
        for (int p = 1; p < trip.path.size(); ++p)
            trip.legKm << trip.legKm.last() + distanceKm(trip.path.at(p - 1), trip.path.at(p));
        trip.km = trip.legKm.last();
        // A trip under 300 m is dropped. On the way home this leaves the vehicle where it is for
        // the night; otherwise another target is drawn from the same moment.
        if (trip.km < 0.3) {
            if (last)
                break;
            continue;
        }
        const double averageKmh = dice.uniform(24, 56);
        // A trip lasts at least a minute; e.g. 12 km at 40 km/h lasts 1080 s.
        trip.end = t + qMax<qint64>(60, qint64(trip.km / averageKmh * 3600));
        // One slow-down for every 2.5 km, at least one: 12 km gives lround(4.8) = 5.
        trip.waves = qMax(1, int(std::lround(trip.km / 2.5)));
        // A trip that would end within the day's last minute, or take the day past MaxDayKm, is
        // not driven, and the night's parking starts where the vehicle already stands.
        if (trip.end >= dayEnd - 60 || km + trip.km > MaxDayKm)
            break;
        segments << trip;
        km += trip.km;
        t = trip.end;
        here = target;
        if (last)
            break;
        // Stops between trips last 8 to 80 minutes.
        const qint64 stop = t + qint64(dice.uniform(8, 80) * 60);
        park(t, stop, here, km);
        t = stop;
    }
    // The night's parking, at home unless the evening's way back did not fit.
    park(t, dayEnd, here, km);
    return segments;
}

const QVector<DemoJourney::Segment>& DemoJourney::day(const QDate& date) const
{
    const qint64 key = date.toJulianDay();
    auto found = m_days.constFind(key);
    if (found != m_days.constEnd())
        return *found;
    // The cache is emptied whole once it holds more than 40 days, which keeps its memory bounded.
    if (m_days.size() > 40)
        m_days.clear();
    return *m_days.insert(key, plan(date));
}

DemoJourney::Sample DemoJourney::sample(const Segment& s, qint64 time)
{
    Sample sample;
    sample.dayKm = s.kmBefore;
    if (!s.moving || s.end <= s.start) {
        sample.position = s.path.last();
        return sample;
    }
    // u is the share of the trip's time that has passed, clamped to 0..1.
    const double u = qBound(0.0, double(time - s.start) / double(s.end - s.start), 1.0);
    const double k = 2 * M_PI * s.waves;
    // The distance along is km·(u − D·sin(k·u)/k). Its rate 1 − D·cos(k·u) runs from 0.55 to 1.45
    // times the average, and the distance is exactly km at u = 1, where the sine vanishes.
    const double along = s.km * (u - WaveDepth * std::sin(k * u) / k);
    const double hours = double(s.end - s.start) / 3600.0;
    sample.moving = time < s.end;
    // The speed is that rate times the average speed: 12 km in 0.3 h averages 40 km/h and ranges
    // from 22 to 58 km/h.
    sample.speed = sample.moving ? s.km / hours * (1 - WaveDepth * std::cos(k * u)) : 0;
    sample.dayKm = s.kmBefore + along;
    int leg = 1;
    // Finds the first leg whose cumulative end reaches `along`, stopping at the last leg.
    while (leg < s.legKm.size() - 1 && s.legKm.at(leg) < along)
        ++leg;
    const QPointF& a = s.path.at(leg - 1);
    const QPointF& b = s.path.at(leg);
    const double length = s.legKm.at(leg) - s.legKm.at(leg - 1);
    // A zero-length leg counts as already driven.
    const double f = length > 0 ? qBound(0.0, (along - s.legKm.at(leg - 1)) / length, 1.0) : 1.0;
    sample.position = a + (b - a) * f;
    const double east = (b.x() - a.x()) * kmPerLon(a.y());
    const double north = (b.y() - a.y()) * KmPerLat;
    // atan2(east, north) gives a bearing clockwise from north; adding 360 before the modulo turns
    // negative angles into 0..359, e.g. −90 becomes 270, due west.
    sample.course = (int(std::lround(std::atan2(east, north) * 180 / M_PI)) + 360) % 360;
    return sample;
}

DemoJourney::Sample DemoJourney::at(qint64 time) const
{
    // Samples the first segment that has not yet ended; a moment at or past the last end samples
    // the last segment, the night's parking.
    const QVector<Segment>& segments = day(dayOf(time));
    for (const Segment& s : segments)
        if (time < s.end)
            return sample(s, time);
    return sample(segments.last(), time);
}

qint64 DemoJourney::segmentStart(qint64 time) const
{
    QDate date = dayOf(time);
    const QVector<Segment>* segments = &day(date);
    int i = 0;
    while (i < segments->size() - 1 && time >= segments->at(i).end)
        ++i;
    // A parking that began on an earlier day goes on across the day's start
    // (looked for a week back at most).
    qint64 start = segments->at(i).start;
    // Only a moment in the day's first segment, when that segment is a parking, looks back; it
    // stops at the first earlier day that ends moving.
    for (int back = 0; i == 0 && !segments->first().moving && back < 7; ++back) {
        date = date.addDays(-1);
        const QVector<Segment>* before = &day(date);
        if (before->last().moving)
            break;
        segments = before;
        i = segments->size() - 1;
        start = segments->at(i).start;
    }
    return start;
}

double DemoJourney::odometer(qint64 time) const
{
    // Counted from the first day of 2024, with a round thousand then; a day
    // adds at most MaxDayKm, so the odometer never runs back.
    const QDate date = dayOf(time);
    // E.g. on 2024-01-03, with 12.5 km driven so far that day, the reading is 1000 + 2 × 250 +
    // 12.5 = 1512.5.
    return 1000 + (date.toJulianDay() - QDate(2024, 1, 1).toJulianDay()) * MaxDayKm
        + at(time).dayKm;
}

double DemoJourney::kmBetween(qint64 from, qint64 to) const
{
    // Within one day this equals the distance driven between the two moments.
    return odometer(to) - odometer(from);
}
