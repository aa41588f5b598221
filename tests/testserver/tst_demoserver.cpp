// The local test server's demonstration holds together: every object lives
// one simulated day, and its events, reports and notices are read from it up
// to its last state; checked through the real client and the program's own
// events tree and report database.
#include "demo_events.h"
#include "demo_login.h"
#include "demo_notices.h"
#include "demo_reports.h"
#include "demofleet.h"
#include "demojourney.h"
#include "events/eventslist.h"
#include "notice.pb.h"
#include "packettestserver.h"
#include "qmltreemodel.h"
#include "reports/reportdatabase.h"
#include "websocketclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// The demonstration's afternoon: a working day at 15:10:20 local time.
const QDateTime Afternoon(QDate(2026, 3, 10), QTime(15, 10, 20));

// One trip or parking as start and end in epoch seconds and its distance; equality lets distances
// differ by under 0.0015, so 12.3456 and 12.346 are equal (0.0004) while 12.345 and 12.347 are not
// (0.002).
struct Slice
{
    qint64 start, end;
    double km;
    bool operator==(const Slice& o) const
    {
        return start == o.start && end == o.end && qAbs(km - o.km) < 0.0015;
    }
};

// Prints the times as local HH:mm:ss so a failed comparison shows readable slices.
QDebug operator<<(QDebug d, const Slice& s)
{
    return d << QDateTime::fromSecsSinceEpoch(s.start).toString("HH:mm:ss")
             << QDateTime::fromSecsSinceEpoch(s.end).toString("HH:mm:ss") << s.km;
}

// Builds the failure message of a comparison, both lists one under the other, as UTF-8 for
// QVERIFY2.
QByteArray describe(const QList<Slice>& report, const QList<Slice>& tree)
{
    QString text;
    QDebug(&text) << "report" << report << "\ntree" << tree;
    return text.toUtf8();
}

// A fleet on a fixed clock, served with its events, reports and notices,
// and a real client logged in to it.
struct DemoServer
{
    // Declared before fleet, whose clock lambda reads it, so every object's state is taken at the
    // afternoon.
    qint64 now = Afternoon.toSecsSinceEpoch();
    PacketTestServer server;
    // As in deviceInformationLooksReal, the first number is the count of objects and the third the
    // count of information fields.
    DemoFleet fleet { 36, 6, 3, [this] { return now; } };
    // Null until logIn, which creates a fresh client on each call.
    std::unique_ptr<WebSocketClient> client;

    DemoServer()
    {
        // Only the user demo with password demo gets in, as user 42; wrongPasswordIsRefused relies
        // on both.
        installDemoLogin(server, QStringLiteral("demo"), QStringLiteral("demo"), 42);
        fleet.attach(&server, 100000);
        installDemoEvents(server, &fleet);
        installDemoReports(server, &fleet);
    }

    bool logIn(const QString& password = QStringLiteral("demo"))
    {
        // Replacing the pointer destroys any earlier client, so a second log-in starts from a new
        // connection.
        client = std::make_unique<WebSocketClient>(
            server.url(), QStringLiteral("demo"), password, QStringLiteral("s0"), QString());
        // The spy exists before the client is activated, so an authChanged that comes quickly is
        // not missed.
        QSignalSpy auth(client.get(), &WebSocketClient::authChanged);
        client->setIsActive(true);
        // A refused log-in makes this false either way, by timeout or by isAuth.
        return auth.wait(5000) && client->isAuth();
    }

    // The object's day in the program's events tree.
    bool events(EventsList& list, int id, const QDateTime& from, const QDateTime& to)
    {
        // The list is bound to this fixture's client before init.
        list.setClient(client.get());
        list.init();
        // Set up before getEvents so an answer that arrives at once is still caught.
        QSignalSpy updated(&list, &EventsList::updated);
        list.getEvents(id, from, to);
        // Fails when no update comes within ten seconds or the list ends up holding no events.
        return updated.wait(10000) && list.events();
    }

    // The final report answer, through the client's standing request.
    PBDeviceReportList report(
        const QString& script, const QList<int>& ids, const QDateTime& from, const QDateTime& to)
    {
        PBGetDeviceReportList request;
        request.set_name("Отчет");
        request.set_script(script.toStdString());
        for (int id : ids)
            request.add_iddevlist(id);
        request.set_timestart(static_cast<uint>(from.toSecsSinceEpoch()));
        request.set_timeend(static_cast<uint>(to.toSecsSinceEpoch()));
        // Answers that do not parse or carry no reports, such as progress, are passed over; the
        // first one with reports ends the wait.
        request.set_subscribeprogress(true);
        PBDeviceReportList final;
        bool done = false;
        // Lives only for this call, as do the locals the callback writes to.
        QObject context;
        client->subscribe(PTGetDeviceReportList, request, &context, [&](const PBPacket& packet) {
            PBDeviceReportList answer;
            if (answer.ParseFromString(packet.data()) && answer.reports_size() > 0) {
                final = answer;
                done = true;
            }
        });
        // On timeout only a warning is logged and an empty answer returned, so the caller's own
        // checks fail.
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            qWarning() << "no report answer";
        return final;
    }
};

// The slices of the tree, trips or parkings.
QList<Slice> treeSlices(EventsList& list, bool moving)
{
    QList<Slice> slices;
    QmlTreeModel* model = list.model();
    for (int row = 0; row < model->itemCount(); ++row) {
        const QJsonObject o = model->itemAt(row)->jsonObject();
        // Only slice rows count; the tree's other rows are skipped.
        if (o.value(QStringLiteral("type")).toString() != EventsList::TypeSlice)
            continue;
        // ETMove slices are trips, all others parkings; moving picks which kind is kept.
        if ((o.value(QStringLiteral("idEvent")).toInt() == ETMove) != moving)
            continue;
        // JSON numbers go through QVariant to reach qint64 and double; trip is the slice's
        // distance.
        slices << Slice { o.value(QStringLiteral("timeStart")).toVariant().toLongLong(),
            o.value(QStringLiteral("timeEnd")).toVariant().toLongLong(),
            o.value(QStringLiteral("trip")).toVariant().toDouble() };
    }
    return slices;
}

// The report database the program writes, from the report answer.
QList<Slice> reportSlices(const PBDeviceReportList& report, int table, QStringList* names = nullptr)
{
    QList<Slice> slices;
    // Named after the table so each call gets its own connection.
    const QString connection = QStringLiteral("demoreport%1").arg(table);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // In memory, so each call builds a fresh database and nothing touches disk.
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            return slices;
        ReportInfo info;
        info.name = QStringLiteral("Отчет");
        info.start = QDateTime::fromSecsSinceEpoch(report.timestart());
        info.end = QDateTime::fromSecsSinceEpoch(report.timeend());
        // Writes the report answer into tbl_N tables; table 0 is read as trips with a distance,
        // any other as parkings whose distance stays 0.
        ReportDatabase(&db).build(report, info);
        QSqlQuery query(db);
        query.exec(QStringLiteral("select * from tbl_%1").arg(table));
        while (query.next()) {
            const bool trip = table == 0;
            slices << Slice { query.value(QStringLiteral("time_start")).toLongLong(),
                query.value(QStringLiteral("time_end")).toLongLong(),
                trip ? query.value(QStringLiteral("distance")).toDouble() : 0.0 };
            if (names)
                *names << query.value(QStringLiteral("name")).toString();
        }
    }
    // Outside the block, once every handle on the connection is gone.
    QSqlDatabase::removeDatabase(connection);
    return slices;
}

// Objects that drive on the demonstration's afternoon, and one that stands.
QList<int> movingIds(const DemoFleet& fleet)
{
    QList<int> ids;
    for (int id : fleet.objectIds()) {
        const DemoFleet::Object* o = fleet.object(id);
        // An object counts as moving when its journey is not parked and silentSince is unset, that
        // is, it still reports.
        if (!o->journey.parked() && !o->silentSince)
            ids << id;
    }
    return ids;
}

} // namespace

// Each test that talks to the server builds its own DemoServer, so server, fleet and client start
// fresh every time.
class TestDemoServer : public QObject
{
    Q_OBJECT

private slots:
    // The objects' information rows read as a dispatcher would have entered
    // them: a driver, a number plate, a mobile number..., each under a field
    // of the configuration, different from object to object.
    void deviceInformationLooksReal_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("the demonstration's three") << 3;
        QTest::newRow("seven") << 7;
    }
    void deviceInformationLooksReal()
    {
        QFETCH(int, rows);
        // The same object count as the DemoServer fleet.
        const int objects = 36;
        DemoFleet fleet(objects, 6, rows);
        QHash<int, QString> fields;
        const PBMonitoringConfig config = fleet.config();
        for (const PBInfoField& f : config.infofields())
            fields.insert(f.id(), QString::fromStdString(f.name()));
        // Each information row has its own field, so there are exactly as many fields as rows
        // asked for.
        QCOMPARE(fields.size(), rows);

        // The shape each field's value must have; a field outside this map fails the test.
        const QHash<QString, QRegularExpression> shapes {
            { "Водитель", QRegularExpression("^[А-ЯЁ][а-яё]+ [А-Я]\\. [А-Я]\\.$") },
            { "Гос. номер",
                QRegularExpression("^[АВЕКМНОРСТУХ]\\d{3}[АВЕКМНОРСТУХ]{2} \\d{2,3}$") },
            { "Телефон водителя", QRegularExpression("^\\+7 \\(9\\d\\d\\) \\d{3}-\\d{2}-\\d{2}$") },
            { "Ответственный", QRegularExpression("^[А-ЯЁ][а-яё]+ [А-Я]\\. [А-Я]\\.$") },
            { "Год выпуска", QRegularExpression("^20[12]\\d$") },
            { "Цвет кузова", QRegularExpression("^[а-яё]+$") },
            { "VIN", QRegularExpression("^[A-HJ-NPR-Z0-9]{17}$") }
        };
        QHash<QString, QSet<QString>> values;
        const PBDevicesInfoList info = fleet.info();
        QCOMPARE(info.list_size(), objects);
        for (const PBDeviceInfoRows& object : info.list()) {
            QCOMPARE(object.rows_size(), rows);
            for (const PBDeviceInfoRow& row : object.rows()) {
                const QString field = fields.value(row.idfield());
                const QString value = QString::fromStdString(row.value());
                QVERIFY2(shapes.contains(field), qPrintable(field));
                QVERIFY2(
                    shapes.value(field).match(value).hasMatch(), qPrintable(field + ": " + value));
                values[field].insert(value);
            }
        }
        // Every object has its own driver's number and plate; the names vary.
        QCOMPARE(values.value("Телефон водителя").size(), objects);
        QCOMPARE(values.value("Гос. номер").size(), objects);
        // Names may repeat, but at least half the objects, 18 of 36, need different drivers.
        QVERIFY(values.value("Водитель").size() >= objects / 2);
    }

    // Each day runs from midnight to midnight without a gap or a jump: every
    // segment starts where and when the one before it ended, and the
    // odometer never runs back.
    void daysHoldTogether_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QDate>("date");
        QTest::newRow("driving") << 1001 << QDate(2026, 3, 10);
        QTest::newRow("another") << 1004 << QDate(2026, 3, 10);
        QTest::newRow("night shift") << 1009 << QDate(2026, 3, 10);
        QTest::newRow("parked all day") << 1002 << QDate(2026, 3, 10);
        QTest::newRow("a Sunday") << 1010 << QDate(2026, 3, 15);
        QTest::newRow("the clocks change elsewhere") << 1013 << QDate(2026, 10, 25);
    }
    void daysHoldTogether()
    {
        QFETCH(int, id);
        QFETCH(QDate, date);
        const DemoJourney journey(id);
        const QVector<DemoJourney::Segment>& day = journey.day(date);
        QVERIFY(!day.isEmpty());
        // A day spans from its dayStart to the next day's dayStart, which need not be midnight.
        QCOMPARE(day.first().start, journey.dayStart(date));
        QCOMPARE(day.last().end, journey.dayStart(date.addDays(1)));
        // Every day begins at home.
        QCOMPARE(day.first().path.first(), journey.home());
        for (int i = 1; i < day.size(); ++i) {
            QCOMPARE(day.at(i).start, day.at(i - 1).end);
            // Segments alternate between moving and standing, so two parkings never touch.
            QVERIFY(day.at(i).moving != day.at(i - 1).moving);
            // Where the earlier segment is at the boundary must be where the next one starts: no
            // jump.
            const QPointF left = DemoJourney::sample(day.at(i - 1), day.at(i).start).position;
            QCOMPARE(DemoJourney::sample(day.at(i), day.at(i).start).position, left);
        }
        double last = journey.odometer(day.first().start);
        // Sampled every 300 seconds, about 288 samples over a day.
        for (qint64 t = day.first().start; t < day.last().end; t += 300) {
            const double odometer = journey.odometer(t);
            QVERIFY2(odometer >= last, qPrintable(QDateTime::fromSecsSinceEpoch(t).toString()));
            last = odometer;
        }
        // The next day's start closes the last interval, which the loop's step may fall short of.
        QVERIFY(journey.odometer(journey.dayStart(date.addDays(1))) >= last);
        // A parked object has one segment for the whole day; a driving one at least three
        // alternating segments.
        if (journey.parked())
            QCOMPARE(day.size(), 1);
        else
            QVERIFY(day.size() >= 3);
    }

    // A parking that began the day before goes on across the day's start:
    // the live state counts its time from when the vehicle stopped.
    void parkingGoesOnAcrossTheDaysStart()
    {
        const QDate date = Afternoon.date();
        const DemoJourney nightShift(1001);
        const qint64 noon = nightShift.dayStart(date);
        // For this object a day begins at noon, twelve hours after midnight.
        QCOMPARE(noon, DemoJourney::midnight(date) + 12 * 3600);
        // An hour into its day it still stands, in the parking that closed the previous day.
        QVERIFY(!nightShift.at(noon + 3600).moving);
        QCOMPARE(
            nightShift.segmentStart(noon + 3600), nightShift.day(date.addDays(-1)).last().start);
        QVERIFY(nightShift.segmentStart(noon + 3600) < noon);
        const DemoJourney parked(1002);
        QVERIFY(parked.parked());
        // The parked object has stood since before five days ago.
        QVERIFY(parked.segmentStart(Afternoon.toSecsSinceEpoch())
            < DemoJourney::midnight(date.addDays(-5)));
    }

    // The events of the day asked for end at the object's last state, as a
    // server's do: not at the end of the day.
    void eventsEndAtTheLastState()
    {
        DemoServer demo;
        QVERIFY(demo.logIn());
        // The first moving object.
        const int driving = movingIds(demo.fleet).first();
        int silent = 0;
        // The last object that is silent but not parked: its final state lies before now, not at
        // it.
        for (int id : demo.fleet.objectIds())
            if (demo.fleet.object(id)->silentSince && !demo.fleet.object(id)->journey.parked())
                silent = id;
        QVERIFY(silent);
        const QDateTime from(Afternoon.date(), QTime(0, 0));
        const QDateTime to(Afternoon.date(), QTime(23, 59, 59));
        for (int id : { driving, silent }) {
            EventsList list;
            QVERIFY(demo.events(list, id, from, to));
            // The time of the object's last reported state; track, slices and codes must all stop
            // there.
            const qint64 last = demo.fleet.reportedUntil(id);
            const PBGPSTrack& track = list.events()->gpstrack();
            QVERIFY(track.points_size() > 100);
            // The track's last point lies exactly at that time.
            QCOMPARE(qint64(track.points(track.points_size() - 1).time()), last);
            // Trips and parkings together, each checked against the last state below.
            QList<Slice> slices = treeSlices(list, true) + treeSlices(list, false);
            QVERIFY(slices.size() >= 3);
            for (const Slice& s : slices)
                QVERIFY2(
                    s.end <= last, qPrintable(QDateTime::fromSecsSinceEpoch(s.end).toString()));
            for (const PBEventCode& code : list.events()->eventcodes().codes())
                QVERIFY(code.time() <= last);
            // The live state the list is given is where the track ends.
            const PBGPSPoint& end = track.points(track.points_size() - 1);
            // One id asked for, so states(0) is its state.
            const PBDevStates state = demo.fleet.statesOf({ id });
            QCOMPARE(state.states(0).gps().lon(), end.lon());
            QCOMPARE(state.states(0).gps().lat(), end.lat());
        }
    }

    // A report for an object holds its trips, parkings and distances as its
    // events tree shows them, and another object's report differs.
    void reportHoldsTheObjectsDay()
    {
        DemoServer demo;
        QVERIFY(demo.logIn());
        // The first two moving objects, compared at the end with each other.
        const QList<int> ids = movingIds(demo.fleet);
        const QDateTime from(Afternoon.date(), QTime(0, 0));
        const QDateTime to(Afternoon.date(), QTime(23, 59, 59));
        QList<QList<Slice>> tripsOf;
        for (int id : { ids.at(0), ids.at(1) }) {
            EventsList list;
            QVERIFY(demo.events(list, id, from, to));
            const PBDeviceReportList report
                = demo.report(QStringLiteral("trips"), { id }, from, to);
            QCOMPARE(report.reports_size(), 1);
            QStringList names;
            // Table 0 holds the trips, each row named after the object it belongs to.
            const QList<Slice> trips = reportSlices(report, 0, &names);
            QVERIFY(trips.size() >= 2);
            // Trips must match the tree's trips to the second and within 0.0015 km.
            QVERIFY2(trips == treeSlices(list, true),
                describe(trips, treeSlices(list, true)).constData());
            // Every row names this object and no other.
            QCOMPARE(
                QSet<QString>(names.begin(), names.end()), QSet<QString> { demo.fleet.name(id) });
            // Parkings are compared by times only, since reportSlices sets their distance to 0.
            const QList<Slice> parkings = reportSlices(report, 1);
            QList<Slice> treeParkings = treeSlices(list, false);
            QCOMPARE(parkings.size(), treeParkings.size());
            for (int i = 0; i < parkings.size(); ++i) {
                QCOMPARE(parkings.at(i).start, treeParkings.at(i).start);
                QCOMPARE(parkings.at(i).end, treeParkings.at(i).end);
            }
            tripsOf << trips;
        }
        // Two objects with the same trips would mean the report does not follow the object asked
        // for.
        QVERIFY(tripsOf.at(0) != tripsOf.at(1));
    }

    // The summary's distance of an object is the sum of its trips.
    void summaryAddsUpTheTrips()
    {
        DemoServer demo;
        QVERIFY(demo.logIn());
        const int id = movingIds(demo.fleet).first();
        const QDateTime from(Afternoon.date(), QTime(0, 0));
        const QDateTime to(Afternoon.date(), QTime(23, 59, 59));
        EventsList list;
        QVERIFY(demo.events(list, id, from, to));
        // The sum of the tree's trip distances for the day.
        double km = 0;
        for (const Slice& s : treeSlices(list, true))
            km += s.km;
        const PBDeviceReportList summary = demo.report(QStringLiteral("summary"), { id }, from, to);
        // The summary has one row for the object: column 1 holds its name and column 2 its
        // distance as text.
        const PBReportTable& table = summary.reports(0).tables(0);
        QCOMPARE(table.rows_size(), 1);
        QCOMPARE(QString::fromStdString(table.rows(0).values(1)), demo.fleet.name(id));
        // The summary's distance must match the summed trips within 0.01 km.
        QVERIFY(qAbs(QString::fromStdString(table.rows(0).values(2)).toDouble() - km) < 0.01);
        // Keeps the test from passing on two zeros: the object must have driven over 1 km.
        QVERIFY(km > 1);
    }

    // Only the demonstration's own log-in gets in; another password is
    // refused as the server refuses it.
    void wrongPasswordIsRefused()
    {
        DemoServer demo;
        // A refused log-in leaves iduser at -1 and the client's last error equal to the
        // demonstration's refusal text.
        QVERIFY(!demo.logIn(QStringLiteral("secret")));
        QCOMPARE(demo.client->auth().iduser(), -1);
        QCOMPARE(demo.client->lastError(), demoLoginRefusal());
        // The same fixture lets the right password in afterwards, since logIn makes a fresh
        // client.
        QVERIFY(demo.logIn());
        QCOMPARE(demo.client->auth().iduser(), 42);
    }

    // Notices name objects of the fleet, where they are.
    void noticesNameObjectsOfTheFleet()
    {
        DemoServer demo;
        // Installed before logIn so the notice requests that follow are answered.
        installDemoNotices(demo.server, 50, &demo.fleet);
        QVERIFY(demo.logIn());
        QStringList names;
        QObject context;
        PBGetNoticeList get;
        demo.client->subscribe(PTGetNoticeList, get, &context, [&](const PBPacket& packet) {
            PBNoticeList list;
            list.ParseFromString(packet.data());
            for (const PBNotice& notice : list.notices()) {
                // senderdata and receiverdata are JSON texts; the sender's name must be the
                // fleet's name for the receiver's idDev.
                const QJsonObject sender
                    = QJsonDocument::fromJson(QByteArray::fromStdString(notice.senderdata()))
                          .object();
                const int id
                    = QJsonDocument::fromJson(QByteArray::fromStdString(notice.receiverdata()))
                          .object()
                          .value(QStringLiteral("idDev"))
                          .toInt();
                names << sender.value(QStringLiteral("name")).toString();
                QCOMPARE(sender.value(QStringLiteral("name")).toString(), demo.fleet.name(id));
                // The named object has to exist in the fleet.
                QVERIFY(demo.fleet.object(id));
            }
        });
        // Waits up to ten seconds for at least eight notices, gathered over however many answers
        // come.
        QTRY_VERIFY_WITH_TIMEOUT(names.size() >= 8, 10000);
        // More than three different names: the notices are spread over the fleet.
        QVERIFY(QSet<QString>(names.begin(), names.end()).size() > 3);
    }
};

// Supplies main and the application object whose event loop the waits above spin.
QTEST_MAIN(TestDemoServer)
#include "tst_demoserver.moc"
