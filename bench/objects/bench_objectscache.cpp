// The objects cache writers on a fleet of 10,000 objects (500 groups, five
// information rows each, live and sensor states) made by the test server's
// demonstration fleet:
//  1. the five jobs of a first log-in, from the moment they are started (as
//     the answers arrive) until the last one has reported, against writing
//     the same rows with bare prepared statements in one transaction;
//  2. a burst of 10,000 live-state pushes of one state each, as jobs.
// Run on demand from build/bench.
#include "benchcache.h"
#include "demofleet.h"
#include "objects/deviceslistdbmanager.h"
#include "useraccount.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// Sets the fleet size, the number of pushes in the burst and the numerator of both rows-per-second
// figures.
const int Objects = 10000;

// The same rows through plain prepared statements, prepared once each.
qint64 writeBare(QSqlDatabase& db, const DemoFleet& fleet)
{
    // All five messages are built before the timer starts, so only the writing is measured.
    const PBDevGroups groups = fleet.groups();
    const PBDeviceList devices = fleet.devices();
    const PBDevicesInfoList infos = fleet.info();
    const PBDevStates states = fleet.states();
    const PBDevStatesSensors sensors = fleet.sensors();
    QElapsedTimer timer;
    timer.start();
    // A single transaction around every insert and update, committed just before the time is read.
    db.transaction();
    QSqlQuery group(db), device(db), info(db), state(db), sensor(db);
    // Each statement is prepared once; per row, addBindValue fills the placeholders by position,
    // so the values must come in column order.
    group.prepare("insert into dev_groups (id_dev_group,name,id_update) values (?,?,?)");
    for (const PBDevGroup& g : groups.groups()) {
        group.addBindValue(g.id());
        group.addBindValue(QString::fromStdString(g.name()));
        group.addBindValue(g.idupdate());
        group.exec();
    }
    device.prepare(
        "insert into device (id_update_base,id_dev,name,id_dev_group,id_icon,serial,sim1,sim2,"
        "id_dev_type,id_profile,tm_install,f_repair,f_downtime,id_profile_parking,f_block) "
        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const PBDevice& d : devices.device()) {
        // Fifteen values for the fifteen columns; id_profile and tm_install are bound as 0 and the
        // three flags as 0 or 1.
        const QVariantList values { d.idupdate(), d.iddev(), QString::fromStdString(d.name()),
            d.iddevgroup(), d.idicon(), QString::fromStdString(d.serial()),
            QString::fromStdString(d.sim1()), QString::fromStdString(d.sim2()), d.iddevtype(), 0, 0,
            int(d.isrepair()), int(d.isdowntime()), d.idprofileparking(), int(d.isblocked()) };
        for (const QVariant& v : values)
            device.addBindValue(v);
        device.exec();
    }
    info.prepare("insert into object_info (id, id_dev, id_field, value) values (?, ?, ?, ?)");
    // Information rows are nested per object, so id_dev comes from the outer entry.
    for (const PBDeviceInfoRows& e : infos.list())
        for (const PBDeviceInfoRow& r : e.rows()) {
            info.addBindValue(r.id());
            info.addBindValue(e.iddev());
            info.addBindValue(r.idfield());
            info.addBindValue(QString::fromStdString(r.value()));
            info.exec();
        }
    // The states are updates keyed by id_dev, so they depend on the device rows inserted above in
    // the same transaction.
    state.prepare(
        "update device set tm_gps=?,lon=?,lat=?,speed=?,sat=?,curs=?,alt=?,odometer=?,tm_move=?,"
        "is_moving=?,tm_event=?,tm_misc=?,battery=?,power=?,gsm=?,temp=?,status=?,d_inputs=?,"
        "d_outputs=?,a_inputs=?,a_inputs_raw=?,motometer=?,id_update=? where id_dev=?");
    for (const PBDevState& s : states.states()) {
        // tm_event and tm_misc both take the misc time, is_moving is bound as the text true or
        // false, and the two analogue input columns as empty strings; id_dev comes last for the
        // where clause.
        const QVariantList values { s.gps().time(), s.gps().lon(), s.gps().lat(),
            double(s.gps().speed()), s.gps().sat(), s.gps().curs(), s.gps().alt(),
            s.gps().odometercr(), s.gps().timemoving(), s.gps().ismoving() ? "true" : "false",
            s.misc().time(), s.misc().time(), double(s.misc().battery()), double(s.misc().power()),
            s.misc().gsm(), s.misc().temp(), s.misc().status(), s.io().dinputs(), s.io().doutputs(),
            QString(), QString(), s.io().motometercr(), qint64(s.gps().idupdate()), s.iddev() };
        for (const QVariant& v : values)
            state.addBindValue(v);
        state.exec();
    }
    sensor.prepare("insert into sensor_events "
                   "(id_dev,id_sensor,name,type,f_hidden,value,id_event,color,message,"
                   "order_num) values (?,?,?,?,?,?,?,?,?,?)");
    for (const PBDevStateSensors& e : sensors.states()) {
        // Restarts for each object, so order_num runs 0, 1, 2 within each object's sensor list.
        int order = 0;
        for (const PBDevStateSensor& s : e.sensors()) {
            // id_event is bound as a null integer, as is color when the sensor has none.
            const QVariantList values { e.iddev(), s.id(), QString::fromStdString(s.name()),
                s.type(), 0, s.value(), QVariant(QVariant::Int),
                s.has_color() ? QVariant(s.color()) : QVariant(QVariant::Int),
                QString::fromStdString(s.message()), order++ };
            for (const QVariant& v : values)
                sensor.addBindValue(v);
            sensor.exec();
        }
    }
    db.commit();
    // Covers the prepares, binds, executions and the commit.
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    DemoFleet fleet(Objects, 500, 5);
    UserAccount account;
    account.idUser = 1;

    // 1. A first log-in's five jobs.
    qint64 jobsNs = 0;
    {
        TemporaryCache cache(QStringLiteral("bench_jobs"), benchTemplate());
        if (!cache.isValid())
            return 1;
        DevicesListDbManager writers(&account);
        writers.setDatabase(cache.database());
        // Spies are attached before any job starts, so no report can be missed.
        QSignalSpy done(&writers, &DevicesListDbManager::jobComplited);
        QSignalSpy sensors(&writers, &DevicesListDbManager::devStatesSensorsUpdated);
        // The messages are built before the timer, as in writeBare, so both figures time the
        // writing alone.
        const PBDevGroups groups = fleet.groups();
        const PBDeviceList devices = fleet.devices();
        const PBDevicesInfoList info = fleet.info();
        const PBDevStates states = fleet.states();
        const PBDevStatesSensors sensorStates = fleet.sensors();
        QElapsedTimer timer;
        timer.start();
        // All five jobs are started back to back, without waiting for one another.
        writers.startDevGroups(groups);
        writers.startDeviceList(devices);
        writers.startDevicesInfoList(info);
        writers.startDevStates(states);
        writers.startDevStatesSensors(sensorStates);
        // Ends on four jobComplited signals plus one devStatesSensorsUpdated; WaitForMoreEvents
        // blocks between events instead of spinning.
        while (done.count() < 4 || sensors.count() < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        jobsNs = timer.nsecsElapsed();
        // The row counts show that the jobs actually wrote the fleet.
        out << "rows: devices " << cache.value("select count(*) from device").toInt() << ", info "
            << cache.value("select count(*) from object_info").toInt() << ", sensors "
            << cache.value("select count(*) from sensor_events").toInt() << Qt::endl;
    }
    qint64 bareNs = 0;
    {
        TemporaryCache cache(QStringLiteral("bench_bare"), benchTemplate());
        // A separate cache from the same template, so the bare writes start from the same empty
        // tables as the jobs.
        bareNs = writeBare(*cache.database(), fleet);
    }
    // A ratio of 2 is the limit: 300 ms of jobs against 150 ms bare meets it.
    out << "first log-in, 10,000 objects: jobs " << jobsNs / 1e6 << " ms, bare statements "
        << bareNs / 1e6 << " ms, ratio " << double(jobsNs) / double(bareNs) << " (target <= 2)"
        << Qt::endl;

    // 2. A burst of live-state pushes, one job each.
    {
        TemporaryCache cache(QStringLiteral("bench_burst"), benchTemplate());
        DevicesListDbManager writers(&account);
        writers.setDatabase(cache.database());
        // The device rows are written directly and untimed, so the state pushes have rows to
        // update.
        DevicesListDbManager::dbUpdateDeviceList(cache.database(), &account, fleet.devices());
        QList<PBDevStates> pushes;
        // Ticks until exactly 10,000 one-state pushes exist; a tick's ids beyond the cap are
        // dropped by the break.
        for (int round = 0; pushes.size() < Objects; ++round) {
            const QList<int> changed = fleet.tick();
            for (int id : changed) {
                if (pushes.size() == Objects)
                    break;
                pushes << fleet.statesOf({ id });
            }
            Q_UNUSED(round);
        }
        // Created after the setup, so it counts only the burst's jobComplited signals.
        QSignalSpy done(&writers, &DevicesListDbManager::jobComplited);
        QElapsedTimer timer;
        timer.start();
        // As the client delivers them: each push handed over at once, the
        // event loop turning between pushes.
        for (const PBDevStates& push : qAsConst(pushes)) {
            writers.startDevStates(push);
            // Lets pending events be handled between pushes, as between deliveries from the
            // client.
            QCoreApplication::processEvents();
        }
        writers.waitForJobs();
        // Read once waitForJobs returns, so the figure includes finishing every queued write.
        const qint64 writtenNs = timer.nsecsElapsed();
        // Untimed; lets signals still pending reach the spy before its count is printed.
        QCoreApplication::processEvents();
        // Rows per second is Objects over the seconds taken: 10,000 rows in 125 ms give 80,000.
        out << "burst of 10,000 live-state pushes: written in " << writtenNs / 1e6 << " ms ("
            << qRound64(Objects / (writtenNs / 1e9)) << " rows/s, target >= 50000) in "
            << done.count() << " transactions" << Qt::endl;

        // The same 10,000 states as one message, for comparison with the burst.
        PBDevStates one = fleet.states();
        timer.restart();
        writers.startDevStates(one);
        writers.waitForJobs();
        const qint64 oneNs = timer.nsecsElapsed();
        out << "one push of 10,000 live states: " << oneNs / 1e6 << " ms ("
            << qRound64(Objects / (oneNs / 1e9)) << " rows/s)" << Qt::endl;
    }
    return 0;
}
