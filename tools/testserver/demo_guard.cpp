/*
 * Backs the guard console's procedures on the packet test server with made-up data. One logbook,
 * kept for the life of the program, gives each object three entries the first time it is read or
 * written, and hands out ids from a single counter, so the highest id a client already holds picks
 * out only newer entries. With a fleet, DemoAlarms raises one object's alarm after 15 s and then
 * every 90 s, and lowers it on the operator's cancel or 150 s later. Alarm details are built fresh
 * on each call; cancellations and reports are only printed.
 */
#include "demo_guard.h"

#include "demofleet.h"
#include "packettestserver.h"
#include "tablerow.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

namespace {

struct LogbookEntry
{
    int id;
    int idDev;
    quint32 time;
    // 1 for the seeded entries, 2 for comments added through client.m_add_logbook_comment.
    int opType;
    QString comment;
};

// Every object's logbook, started with a few entries when first asked for.
class DemoLogbook
{
public:
    // Returns the object's entries with an id above maxId, in the order they were added; a maxId
    // of 0 gives them all, since ids start at 1.
    QList<LogbookEntry> newerThan(int idDev, int maxId)
    {
        seed(idDev);
        QList<LogbookEntry> result;
        for (const LogbookEntry& e : qAsConst(m_entries)) {
            if (e.idDev == idDev && e.id > maxId)
                result.append(e);
        }
        return result;
    }

    void add(int idDev, int opType, const QString& comment)
    {
        // Seeding first gives the new comment a higher id than the object's seeded entries, so a
        // client that has already read those still sees it as newer.
        seed(idDev);
        m_entries.append(
            { m_nextId++, idDev, quint32(QDateTime::currentSecsSinceEpoch()), opType, comment });
    }

private:
    void seed(int idDev)
    {
        // Each object is seeded once, whether its first call was a read or an add; m_seeded
        // records which objects have been.
        if (m_seeded.contains(idDev))
            return;
        m_seeded.append(idDev);
        static const QStringList texts
            = { QStringLiteral("Выезд на линию"), QStringLiteral("Заправка 40 л"),
                  QStringLiteral("Плановое ТО пройдено"), QStringLiteral("Смена водителя") };
        const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
        for (int k = 0; k < 3; ++k) {
            // Texts are taken in turn from the object's id: object 6 gets texts 2, 3 and 0.
            const int pick = (idDev + k) % texts.size();
            // The entries lie three, two and one hours back, shifted a further minute per unit of
            // id: object 6's are 3 h 6 min, 2 h 6 min and 1 h 6 min old.
            m_entries.append({ m_nextId++, idDev, now - quint32((3 - k) * 3600 + idDev * 60), 1,
                texts.at(pick) });
        }
    }

    QList<LogbookEntry> m_entries;
    QList<int> m_seeded;
    int m_nextId = 1;
};

// Parses an array cell such as "{3,17,42}" into 3, 17 and 42; "{}" or an empty text gives an empty
// list, and a part that is no number counts as 0.
QList<int> arrayLiteral(const std::string& text)
{
    QList<int> values;
    const QString inner = QString::fromStdString(text).remove('{').remove('}');
    for (const QString& part : inner.split(',', Qt::SkipEmptyParts))
        values.append(part.toInt());
    return values;
}

// Every so often the next object of the fleet raises its alarm; it goes
// down when the operator cancels it or after a couple of minutes.
class DemoAlarms : public QObject
{
public:
    DemoAlarms(DemoFleet* fleet, QObject* parent)
        : QObject(parent)
        , m_fleet(fleet)
    {
        connect(&m_raise, &QTimer::timeout, this, &DemoAlarms::raiseNext);
        // The first alarm comes after FirstAlarmMs; raiseNext then switches the timer to EveryMs
        // for every later one.
        m_raise.start(FirstAlarmMs);
    }

    void cancel(int idDev)
    {
        // Lowers the alarm only if this class raised it and it is still up, so the timeout after
        // an operator's cancel, or a cancel for any other object, changes nothing.
        if (m_raised.removeOne(idDev))
            m_fleet->setAlarm(idDev, false);
    }

private:
    static const int FirstAlarmMs = 15000;
    static const int EveryMs = 90000;
    static const int LastsMs = 150000;

    void raiseNext()
    {
        m_raise.setInterval(EveryMs);
        const QList<int> ids = m_fleet->objectIds();
        if (ids.isEmpty())
            return;
        // Objects are taken in turn from index 3: with five objects, 3, 4, 0, 1, 2. An object
        // whose alarm is still up is skipped, and its turn is used up all the same.
        const int idDev = ids.at(m_next++ % ids.size());
        if (m_raised.contains(idDev))
            return;
        m_raised.append(idDev);
        m_fleet->setAlarm(idDev, true);
        QTextStream(stdout) << "alarm raised by object " << idDev << Qt::endl;
        // The timeout is tied to this object, so it never fires once DemoAlarms is gone. Since
        // LastsMs exceeds EveryMs, the previous alarm is still up for another minute when the next
        // one rises.
        QTimer::singleShot(LastsMs, this, [this, idDev] { cancel(idDev); });
    }

    DemoFleet* m_fleet;
    QTimer m_raise;
    QList<int> m_raised;
    int m_next = 3;
};

} // namespace

void installGuardDemo(PacketTestServer& server, DemoFleet* fleet)
{
    // A single logbook shared by every server installed in the program; being static, the handlers
    // reach it without capturing it.
    static DemoLogbook logbook;
    PacketTestServer* s = &server;

    s->onProcedure(QStringLiteral("client.get_dev_logbook"),
        [s](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            // Cell 1 holds the object ids and cell 2 the highest entry id the client already has
            // for each, both as array literals; a missing max id counts as 0 and returns that
            // object's whole logbook.
            const QList<int> ids
                = call.values_size() > 1 ? arrayLiteral(call.values(1).vstring()) : QList<int>();
            const QList<int> maxIds
                = call.values_size() > 2 ? arrayLiteral(call.values(2).vstring()) : QList<int>();
            PBTable table;
            for (int i = 0; i < ids.size(); ++i) {
                for (const LogbookEntry& e : logbook.newerThan(ids.at(i), maxIds.value(i))) {
                    // Row cells: entry id, object id, time, operation type, comment.
                    TableRow(table)
                        .addInt(e.id)
                        .addInt(e.idDev)
                        .addUnixTime(e.time)
                        .addInt(e.opType)
                        .addString(e.comment);
                }
            }
            s->reply(peer, request, PTTable, &table);
        });

    s->onProcedure(QStringLiteral("client.m_add_logbook_comment"),
        [s](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            // Cell 0 is the object and cell 2 the text; with fewer than three cells nothing is
            // stored, yet the call is still answered with an empty table.
            if (call.values_size() > 2)
                logbook.add(
                    call.values(0).vint(), 2, QString::fromStdString(call.values(2).vstring()));
            const PBTable empty;
            s->reply(peer, request, PTTable, &empty);
        });

    // Alarm details: a panic button pressed a minute before the server
    // heard of it, a little away from the object.
    s->onProcedure(QStringLiteral("mod_security.get_device_alarm"),
        [s](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            const int idDev = call.values_size() > 1 ? call.values(1).vint() : 0;
            const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
            PBTable table;
            // The two coordinates shift by 0.01 per step of the id modulo 7 and modulo 5: object 8
            // gets 37.63 and 55.78.
            TableRow(table)
                .addInt(idDev)
                .addInt(1)
                .addUnixTime(now - 75)
                .addUnixTime(now - 10)
                .addInt(9000 + idDev)
                .addDouble(37.62 + (idDev % 7) * 0.01)
                .addDouble(55.75 + (idDev % 5) * 0.01)
                .addString(QStringLiteral("Тревожная кнопка"));
            s->reply(peer, request, PTTable, &table);
        });

    // Cancellation and report need no answer; the console shows them.
    const auto logCall = [](const char* what, int cell) {
        // The returned handler reads the object id from the given cell (0 when absent), prints it
        // and sends no reply.
        return [what, cell](QWebSocket*, const PBPacket&, const PBGetTable& call) {
            const int idDev = call.values_size() > cell ? call.values(cell).vint() : 0;
            QTextStream(stdout) << what << " for object " << idDev << Qt::endl;
        };
    };
    // Parented to the server, so it is deleted along with it; without a fleet no alarm is ever
    // raised and a cancel is only printed.
    DemoAlarms* alarms = fleet ? new DemoAlarms(fleet, s) : nullptr;
    s->onProcedure(QStringLiteral("client.pr_cancel_alarm"),
        [alarms, logCall](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            logCall("alarm cancelled", 0)(peer, request, call);
            if (alarms && call.values_size() > 0)
                alarms->cancel(call.values(0).vint());
        });
    // Reports carry the object in cell 1, cancellations in cell 0.
    s->onProcedure(QStringLiteral("mod_security.set_report_alarm"), logCall("alarm report", 1));
}
