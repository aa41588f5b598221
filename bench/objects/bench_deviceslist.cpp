// The objects list model on caches of 1,000 / 10,000 / 100,000 objects from
// the demonstration fleet:
//  - a full rebuild from the cache plus the first filter, with the time of
//    the SQL read alone beside it (the statements a rebuild runs; the
//    target: rebuild + filter of 10,000 objects after the rows are read,
//    within one 16 ms frame);
//  - the periodic offline check (and online recount): with nothing due, as
//    the whole fleet goes offline at once, and the first after a rebuild
//    (which walks every object);
//  - live-state updates applied as they arrive from the client: one state
//    written to the cache, then read into the tree (GUI-thread time each),
//    and the ratio of that cost at 100,000 to 1,000 objects.
// Run on demand from build/bench.
#include "benchcache.h"
#include "demofleet.h"
#include "objects/deviceslist.h"
#include "objects/deviceslistdbmanager.h"
#include "session/sqliterows.h"
#include "useraccount.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Every column of every row, read as the rebuild reads them.
qint64 readAll(QSqlDatabase& db, const QString& sql)
{
    QElapsedTimer timer;
    timer.start();
    SqliteRows rows(&db, sql, QString());
    while (rows.next())
        for (int i = 0; i < rows.columnCount(); ++i)
            rows.value(i);
    return timer.nsecsElapsed();
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    UserAccount account;
    account.idUser = 1;
    double perUpdate1k = 0;
    // Sizes may be given on the command line (e.g. "10000" to profile one).
    QList<int> sizes { 1000, 10000, 100000 };
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QString::fromLatin1(argv[i]).toInt();
    }
    for (int objects : qAsConst(sizes)) {
        DemoFleet fleet(objects, objects / 20, 2);
        TemporaryCache cache(QStringLiteral("bench_list_%1").arg(objects), benchTemplate());
        if (!cache.isValid())
            return 1;
        QSqlDatabase* db = cache.database();
        DevicesListDbManager::dbUpdateDevGroups(db, &account, fleet.groups());
        DevicesListDbManager::dbUpdateDeviceList(db, &account, fleet.devices());
        DevicesListDbManager::dbUpdateDevStates(db, fleet.states());
        DevicesListDbManager::dbUpdateDevStatesSensors(db, fleet.sensors());

        DevicesList list;
        list.setDatabase(db);
        list.init();
        list.reload(false); // warm the file cache
        // BENCH_REPEAT=n: n more rebuilds before the timed ones, for a profiler.
        for (int r = 0; r < qEnvironmentVariableIntValue("BENCH_REPEAT"); ++r) {
            list.reload(false);
            list.setFilter(FilterOnline);
            list.setFilter(FilterNone);
        }
        // Medians of a few rounds: the machine is shared. BENCH_REBUILD_ONLY=1:
        // one rebuild and nothing after it, for a profiler.
        const bool rebuildOnly = !qEnvironmentVariableIsEmpty("BENCH_REBUILD_ONLY");
        const int rounds = rebuildOnly ? 1 : (objects >= 100000 ? 3 : 7);
        std::vector<qint64> sql;
        std::vector<qint64> rebuild;
        QElapsedTimer timer;
        for (int r = 0; r < rounds; ++r) {
            qint64 read = 0;
            for (const QString& statement : DevicesList::rebuildStatements(true))
                read += readAll(*db, statement);
            sql.push_back(read);
            timer.start();
            list.reload(false);
            list.setFilter(FilterOnline);
            rebuild.push_back(timer.nsecsElapsed());
            list.setFilter(FilterNone);
        }
        if (rebuildOnly)
            continue;
        const qint64 sqlNs = median(sql);
        const qint64 rebuildNs = median(rebuild);
        const double ownMs = (rebuildNs - sqlNs) / 1e6;
        out << objects << " objects: rebuild + first filter " << rebuildNs / 1e6
            << " ms, of which SQL read about " << sqlNs / 1e6 << " ms; without it " << ownMs
            << " ms";
        if (objects == 10000)
            out << (ownMs <= 16 ? " (target 16 ms: met)" : " (target 16 ms: NOT met)");
        out << " [median of " << rounds << "]" << Qt::endl;

        // One live read after a tick of the whole fleet: the states of every
        // object that reported, then the sensors that changed with them, as
        // the list reads them after the writers' jobs (GUI-thread time).
        {
            std::vector<qint64> statesRead;
            std::vector<qint64> sensorsRead;
            int changed = 0;
            for (int r = 0; r < 5; ++r) {
                const QList<int> ids = fleet.tick();
                changed = ids.size();
                DevicesListDbManager::dbUpdateDevStates(db, fleet.statesOf(ids));
                DevicesListDbManager::dbUpdateDevStatesSensors(
                    db, fleet.sensors(list.lastSensorsMark()));
                timer.restart();
                list.updateDevStates();
                statesRead.push_back(timer.nsecsElapsed());
                timer.restart();
                list.updateDevStatesSensors();
                sensorsRead.push_back(timer.nsecsElapsed());
            }
            out << objects << " objects: a live read of " << changed << " states "
                << median(statesRead) / 1e6 << " ms, of their sensors " << median(sensorsRead) / 1e6
                << " ms" << Qt::endl;
        }

        // The periodic offline check (with its recount of the online
        // objects) on the GUI thread: nothing due, and when the whole
        // fleet's states have just aged past the offline limit.
        {
            list.reload(false);
            timer.restart();
            list.checkOfflineDevices();
            const qint64 first = timer.nsecsElapsed();
            std::vector<qint64> idle;
            for (int r = 0; r < 7; ++r) {
                timer.restart();
                list.checkOfflineDevices();
                idle.push_back(timer.nsecsElapsed());
            }
            const qint64 later = QDateTime::currentSecsSinceEpoch() + DevicesList::OfflineAfterSecs;
            list.setClock([later] { return later; });
            timer.restart();
            list.checkOfflineDevices();
            const qint64 allOffline = timer.nsecsElapsed();
            list.setClock([] { return QDateTime::currentSecsSinceEpoch(); });
            list.reload(false);
            out << objects << " objects: offline check " << median(idle) / 1e6
                << " ms with nothing due, " << allOffline / 1e6
                << " ms as all go offline, the first after a rebuild " << first / 1e6 << " ms"
                << Qt::endl;
        }

        // Live states as they arrive: each written, then read into the tree.
        const int updates = 2000;
        QList<PBDevStates> pushes;
        while (pushes.size() < updates)
            for (int id : fleet.tick())
                if (pushes.size() < updates)
                    pushes << fleet.statesOf({ id });
        qint64 guiNs = 0;
        for (const PBDevStates& push : qAsConst(pushes)) {
            DevicesListDbManager::dbUpdateDevStates(db, push);
            timer.restart();
            list.updateDevStates();
            guiNs += timer.nsecsElapsed();
        }
        const double perUpdate = guiNs / 1e3 / updates;
        if (objects == 1000)
            perUpdate1k = perUpdate;
        out << objects << " objects: one live state applied in " << perUpdate << " us of GUI time"
            << Qt::endl;
        if (objects == 100000)
            out << "ratio 100k/1k: " << perUpdate / perUpdate1k << Qt::endl;
    }
    return 0;
}
