#ifndef TRASVIO_DEMOJOURNEY_H
#define TRASVIO_DEMOJOURNEY_H

#include <QDate>
#include <QHash>
#include <QPointF>
#include <QVector>

// The simulated life of one demonstration vehicle: every local day it stands
// at its home until the morning, makes trips to places around it with
// parkings between them and drives home in the evening; a vehicle on the
// night shift lives the same day twelve hours later (out in the evening,
// home in the morning). Everything the
// server tells about the vehicle (its live state, its events, track and
// charts, its reports) is read from here, so that it all agrees. The same
// object and day always give the same plan.
class DemoJourney
{
public:
    struct Segment
    {
        qint64 start = 0;
        qint64 end = 0;
        bool moving = false;
        QVector<QPointF> path; // longitude (x), latitude (y); one point when parked
        QVector<double> legKm; // distance along the path up to each point
        double km = 0; // the trip's length; 0 when parked
        double kmBefore = 0; // distance driven this day before the segment
        int waves = 1; // slow-downs along a trip
    };

    struct Sample
    {
        QPointF position;
        double speed = 0; // km/h
        int course = 0; // degrees from north, clockwise
        bool moving = false;
        double dayKm = 0; // driven since local midnight
    };

    // `home` is where the vehicle spends its nights; a vehicle that is
    // `parked` never leaves it.
    DemoJourney(int idDev, QPointF home, bool parked = false, bool nightShift = false);
    // The demonstration's journey of any object id: a home around Moscow
    // made up from the id (homeOf); every third object stays parked, and
    // one in four works the night shift.
    explicit DemoJourney(int idDev);

    static QPointF homeOf(int idDev);

    int idDev() const { return m_idDev; }
    QPointF home() const { return m_home; }
    bool parked() const { return m_parked; }

    // The plan of the vehicle's day `date`, from dayStart(date) to the next.
    const QVector<Segment>& day(const QDate& date) const;
    // The local midnight of the date, or noon for the night shift.
    qint64 dayStart(const QDate& date) const;
    // The vehicle's day that holds `time`.
    QDate dayOf(qint64 time) const;
    // Where the vehicle is at `time` and how it goes.
    Sample at(qint64 time) const;
    // The same within one segment of a day (at its end: standing at its target).
    static Sample sample(const Segment& s, qint64 time);
    // When the trip or parking under way at `time` began.
    qint64 segmentStart(qint64 time) const;
    // The odometer at `time`, in km: it grows by each day's trips.
    double odometer(qint64 time) const;
    // The distance driven from `from` to `to`, in km.
    double kmBetween(qint64 from, qint64 to) const;

    static qint64 midnight(const QDate& date);
    static QDate localDate(qint64 time);

private:
    QVector<Segment> plan(const QDate& date) const;

    int m_idDev;
    QPointF m_home;
    bool m_parked;
    qint64 m_shift; // seconds after local midnight the vehicle's day starts
    mutable QHash<qint64, QVector<Segment>> m_days; // by Julian day; a few kept
    // The day dayOf found last and its bounds [from, to).
    mutable QDate m_lastDay;
    mutable qint64 m_lastDayFrom = 0;
    mutable qint64 m_lastDayTo = 0;
};

#endif
