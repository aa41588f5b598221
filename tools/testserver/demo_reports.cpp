/*
 * Builds demonstration reports from the objects' generated events and sends them in answer to
 * report requests. makeDemoReport chooses the tables by the request's script: a summary for each
 * part of the period, geozone visits, or, for any other script, trips and parkings. Every table is
 * filled from History values, the events of one object over a period clipped to what the fleet has
 * reported so far. installDemoReports answers each request with two progress messages and then the
 * report, 300 ms apart, each sent only while the requesting socket still exists.
 */
#include "demo_reports.h"

#include "demo_events.h"
#include "demofleet.h"
#include "demojourney.h"
#include "packettestserver.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace {

void addField(PBReportTable* table, const char* name, ReportFieldType type)
{
    PBReportTableField* field = table->add_fields();
    field->set_name(name);
    field->set_type(type);
}

// Values go in as text, one per field in order; each call in this file passes as many values as
// its table has fields.
void addRow(PBReportTable* table, const QStringList& values)
{
    PBReportTableRow* row = table->add_rows();
    for (const QString& value : values)
        row->add_values(value.toStdString());
}

QString number(double value, int decimals)
{
    // Fixed-point text with the given number of decimals, so 3.14159 at 3 decimals gives 3.142.
    return QString::number(value, 'f', decimals);
}

// What one object did over a period, as its events show it.
struct History
{
    QString name;
    PBEvents events;
};

History historyOf(int id, uint from, uint to, const DemoFleet* fleet)
{
    // Without a fleet the period may reach up to now; with one, only up to the last moment the
    // fleet has reported for the object.
    const qint64 known = fleet ? fleet->reportedUntil(id) : QDateTime::currentSecsSinceEpoch();
    const uint end = static_cast<uint>(qMin<qint64>(to, known));
    // Keeps start no later than end: from 1000 to 5000 with reports until 3000 gives 1000–3000,
    // while reports until 500 give the empty 500–500.
    const uint start = qMin(from, end);
    History h;
    h.name = fleet ? fleet->name(id) : QStringLiteral("Объект %1").arg(id);
    h.events = fleet ? makeDemoEvents(fleet->journey(id), start, end)
                     : makeDemoEvents(static_cast<uint>(id), start, end);
    return h;
}

// The highest speed among the points inside [from, to], both ends included; 0 when no point falls
// in it.
float maxSpeed(const PBGPSTrack& track, uint from, uint to)
{
    float fastest = 0;
    for (const PBGPSPoint& p : track.points())
        if (p.time() >= from && p.time() <= to)
            fastest = qMax(fastest, p.speed());
    return fastest;
}

void fillTrips(PBReportTable* trips, PBReportTable* parkings, const QList<History>& histories)
{
    trips->set_name("trips");
    addField(trips, "name", RFTString);
    addField(trips, "time_start", RFTUnixTime);
    addField(trips, "time_end", RFTUnixTime);
    addField(trips, "duration", RFTInterval);
    addField(trips, "distance", RFTDouble);
    addField(trips, "max_speed", RFTInt32);
    addField(trips, "lon_start", RFTDouble);
    addField(trips, "lat_start", RFTDouble);
    addField(trips, "address", RFTString);
    parkings->set_name("parkings");
    addField(parkings, "name", RFTString);
    addField(parkings, "time_start", RFTUnixTime);
    addField(parkings, "time_end", RFTUnixTime);
    addField(parkings, "duration", RFTInterval);
    addField(parkings, "lon_park", RFTDouble);
    addField(parkings, "lat_park", RFTDouble);
    addField(parkings, "address", RFTString);
    for (const History& h : histories) {
        const PBGPSTrack& track = h.events.gpstrack();
        // A slice that starts with a move event is a trip; every other slice, whatever its event
        // type, is a parking.
        for (const PBGPSSlice& slice : track.slices()) {
            const PBGPSPoint& start = slice.startpoint();
            const PBGPSPoint& end = slice.endpoint();
            const QString duration = QString::number(end.time() - start.time());
            if (start.eventtype() == ETMove)
                addRow(trips,
                    { h.name, QString::number(start.time()), QString::number(end.time()), duration,
                        number(double(end.trip()) - double(start.trip()), 3),
                        QString::number(qRound(maxSpeed(track, start.time(), end.time()))),
                        number(start.lon(), 6), number(start.lat(), 6), QString() });
            else
                addRow(parkings,
                    { h.name, QString::number(start.time()), QString::number(end.time()), duration,
                        number(start.lon(), 6), number(start.lat(), 6), QString() });
        }
    }
}

// The parts of the period: each day's shifts (a partition entry's time is a
// UTC second of the day), or the whole period without a partition.
QList<QPair<uint, uint>> parts(const PBGetDeviceReportList& request)
{
    QList<QPair<uint, uint>> result;
    const uint from = request.timestart();
    const uint to = request.timeend();
    if (request.dutylist_size() == 0) {
        result << qMakePair(from, to);
        return result;
    }
    // Days run from UTC midnights, starting one day before the day that holds from, so a shift
    // that began the day before and runs past midnight still counts: with from at 01:00 and a
    // shift starting at 22:00 and lasting 10 h, the previous day's shift gives 01:00–08:00.
    for (qint64 day = from / 86400 * 86400 - 86400; day < to; day += 86400) {
        for (const PBDuty& duty : request.dutylist()) {
            const qint64 start = qMax<qint64>(day + duty.time(), from);
            const qint64 end = qMin<qint64>(day + duty.time() + duty.duration(), to);
            // Shifts that the clipping leaves empty, because they fall outside the period, are
            // dropped.
            if (start < end)
                result << qMakePair(static_cast<uint>(start), static_cast<uint>(end));
        }
    }
    // Sorted by start and then by end, so the parts come in time order across days and shifts.
    std::sort(result.begin(), result.end());
    return result;
}

QString partText(const QPair<uint, uint>& part)
{
    // Printed in local time; when both ends fall on the same local date, the end shows only hours
    // and minutes.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(part.first);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(part.second);
    return start.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" – ")
        + end.toString(start.date() == end.date() ? QStringLiteral("HH:mm")
                                                  : QStringLiteral("dd.MM.yyyy HH:mm"));
}

void fillSummary(PBReportTable* table, const PBGetDeviceReportList& request, const DemoFleet* fleet)
{
    table->set_name("summary");
    addField(table, "period", RFTString);
    addField(table, "name", RFTString);
    addField(table, "distance", RFTDouble);
    addField(table, "moving", RFTInterval);
    addField(table, "parking", RFTInterval);
    for (const QPair<uint, uint>& part : parts(request)) {
        for (int i = 0; i < request.iddevlist_size(); ++i) {
            // Each part gets its own history, so an object's row sums only that part.
            const History h = historyOf(request.iddevlist(i), part.first, part.second, fleet);
            double km = 0;
            qint64 moving = 0, parking = 0;
            for (const PBGPSSlice& slice : h.events.gpstrack().slices()) {
                const qint64 seconds = qint64(slice.endpoint().time()) - slice.startpoint().time();
                // Moving slices add their time and the difference of their trip counters; all
                // others add their time to parking.
                if (slice.startpoint().eventtype() == ETMove) {
                    moving += seconds;
                    km += double(slice.endpoint().trip()) - double(slice.startpoint().trip());
                } else {
                    parking += seconds;
                }
            }
            addRow(table,
                { partText(part), h.name, number(km, 3), QString::number(moving),
                    QString::number(parking) });
        }
    }
}

void fillGeozones(
    PBReportTable* table, const PBGetDeviceReportList& request, const DemoFleet* fleet)
{
    table->set_name("geozones");
    addField(table, "name", RFTString);
    addField(table, "geozone", RFTString);
    addField(table, "time_in", RFTUnixTime);
    addField(table, "time_out", RFTUnixTime);
    // The parkings of the period stand for the visits: one per checked
    // geozone in turn.
    for (int i = 0; i < request.iddevlist_size(); ++i) {
        const History h
            = historyOf(request.iddevlist(i), request.timestart(), request.timeend(), fleet);
        const int zones = request.idgeolist_size();
        int visit = 0;
        for (const PBGPSSlice& slice : h.events.gpstrack().slices()) {
            // Only parkings of at least 600 s count as visits.
            if (slice.startpoint().eventtype() != ETPark
                || slice.endpoint().time() - slice.startpoint().time() < 600)
                continue;
            // Checked geozones are assigned in turn, restarting for each object: with zones 4 and
            // 9, the visits go to 4, 9, 4. Without zones, or for a zone id of 0, the row reads as
            // a plain parking.
            const int zone = zones ? request.idgeolist(visit % zones) : 0;
            ++visit;
            addRow(table,
                { h.name, zone ? QStringLiteral("Геозона %1").arg(zone) : QStringLiteral("Стоянка"),
                    QString::number(slice.startpoint().time()),
                    QString::number(slice.endpoint().time()) });
        }
    }
}

} // namespace

PBDeviceReportList makeDemoReport(const PBGetDeviceReportList& request, const DemoFleet* fleet)
{
    PBDeviceReportList answer;
    answer.set_timestart(request.timestart());
    answer.set_timeend(request.timeend());
    // Progress 3 of 3 marks the answer complete, following the two progress messages sent before
    // it.
    answer.mutable_progress()->set_current(3);
    answer.mutable_progress()->set_total(3);
    PBDeviceReport* report = answer.add_reports();
    report->set_name(request.name());
    report->set_tag(1);
    const std::string& script = request.script();
    // Any script other than these two, the empty one included, gives the trips and parkings
    // tables.
    if (script == "summary") {
        fillSummary(report->add_tables(), request, fleet);
    } else if (script == "geozones") {
        fillGeozones(report->add_tables(), request, fleet);
    } else {
        QList<History> histories;
        for (int i = 0; i < request.iddevlist_size(); ++i)
            histories << historyOf(
                request.iddevlist(i), request.timestart(), request.timeend(), fleet);
        // Trips is added in a statement of its own, so it is always the first table and parkings
        // the second.
        PBReportTable* trips = report->add_tables();
        fillTrips(trips, report->add_tables(), histories);
    }
    return answer;
}

void installDemoReports(PacketTestServer& server, const DemoFleet* fleet)
{
    server.on(PTGetDeviceReportList, [&server, fleet](QWebSocket* peer, const PBPacket& packet) {
        PBGetDeviceReportList request;
        // An unparsable request gets error code 1 with no body at once, with no progress messages
        // before it.
        if (!request.ParseFromString(packet.data())) {
            server.reply(
                peer, packet, PTDeviceReportList, nullptr, 1, QStringLiteral("Bad report request"));
            return;
        }
        // Tracks the socket, so the delayed replies stop if it closes before the timers fire.
        QPointer<QWebSocket> guard(peer);
        for (int step = 1; step <= 3; ++step) {
            // The steps fire at 300, 600 and 900 ms. Each lambda holds its own copies of the
            // packet and the request, and uses the server as its context so that no step runs once
            // the server is destroyed.
            QTimer::singleShot(300 * step, &server, [&server, guard, packet, request, step, fleet] {
                if (!guard)
                    return;
                if (step < 3) {
                    PBDeviceReportList progress;
                    progress.mutable_progress()->set_current(step);
                    progress.mutable_progress()->set_total(3);
                    server.reply(guard, packet, PTDeviceReportList, &progress);
                } else {
                    // The report is built only at the last step, from the fleet as it stands then.
                    const PBDeviceReportList answer = makeDemoReport(request, fleet);
                    server.reply(guard, packet, PTDeviceReportList, &answer);
                }
            });
        }
    });
}
