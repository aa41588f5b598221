/*
 * Tests EventsList, which turns a PBEvents answer into a tree: a root for the whole period, one
 * row per day, the slices under the day they start in, and event codes under the slice that covers
 * them. The tree is flattened by dump into indented text lines that are compared with expected
 * lists. Other tests cover the JSON value kinds, the cleared, updated and QML current-item
 * signals, the static lock, and the full request and answer path through PacketTestServer and
 * WebSocketClient, including failed answers.
 */
#include "events/eventslist.h"
#include "charts/chartdockwidget.h"
#include "clientlogin.h"
#include "eventsfixture.h"
#include "logcapture.h"
#include "packettestserver.h"
#include "websocketclient.h"

#include <QAbstractItemModelTester>
#include <QJsonValue>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>
#include <memory>

// Registers the builder pointer so it can be a QTest data column. A shared pointer lets the rows
// copy it freely.
Q_DECLARE_METATYPE(std::shared_ptr<EventsBuilder>)

namespace {

// Seconds are read as local time and shown as two-digit day and time, e.g. "10 18:30".
QString when(const QJsonValue& value)
{
    return QDateTime::fromSecsSinceEpoch(value.toVariant().toLongLong())
        .toString(QStringLiteral("dd HH:mm"));
}

// Going through QVariant prints a number without a trailing fraction, e.g. 1 rather than 1.0, and
// returns strings unchanged.
QString str(const QJsonValue& value)
{
    return value.toVariant().toString();
}

// The root has no parent, so it has depth 0. Days get 1, slices 2, and events under slices 3.
int depthOf(const QmlTreeModelItem* item)
{
    int depth = 0;
    for (const QmlTreeModelItem* p = item->parent; p; p = p->parent)
        ++depth;
    return depth;
}

// One line per row, indented by depth, with what a reader of the tree sees.
QStringList dump(QmlTreeModel* model)
{
    QStringList lines;
    // The rows come in the model's flat order, which follows the tree depth first.
    for (int row = 0; row < model->itemCount(); ++row) {
        const QmlTreeModelItem* item = model->itemAt(row);
        const QJsonObject o = item->jsonObject();
        const QString type = o.value(QStringLiteral("type")).toString();
        QString line
            = QString(depthOf(item) * 2, QLatin1Char(' ')) + item->name() + QLatin1Char(' ');
        if (type == EventsList::TypeEvent) {
            line += QStringLiteral("%1 code %2 alarm %3")
                        .arg(when(o.value(QStringLiteral("time"))),
                            str(o.value(QStringLiteral("code"))),
                            str(o.value(QStringLiteral("isAlarm"))));
        } else {
            line += when(o.value(QStringLiteral("timeStart"))) + QLatin1Char('-')
                + when(o.value(QStringLiteral("timeEnd")));
            // Slices show their own trip and duration. The root and days show their trip range as
            // start/end.
            if (type == EventsList::TypeSlice)
                line += QStringLiteral(" trip %1 duration %2")
                            .arg(str(o.value(QStringLiteral("trip"))),
                                str(o.value(QStringLiteral("duration"))));
            else
                line += QStringLiteral(" trips %1/%2")
                            .arg(str(o.value(QStringLiteral("tripStart"))),
                                str(o.value(QStringLiteral("tripEnd"))));
        }
        lines << line;
    }
    return lines;
}

} // namespace

class TestEventsList : public QObject
{
    Q_OBJECT

private slots:
    void tree_data()
    {
        QTest::addColumn<std::shared_ptr<EventsBuilder>>("answer");
        QTest::addColumn<QStringList>("expected");

        // With no track, the codes sit straight under the day. Code 504 has an alarm type, and 505
        // has none.
        auto oneDay = std::make_shared<EventsBuilder>("2026-03-10 00:00", "2026-03-11 00:00");
        oneDay->type(504, "Превышение скорости", true).type(505, "Конец превышения");
        oneDay->code("2026-03-10 09:00", 504).code("2026-03-10 09:05", 505);
        QTest::newRow("one day from midnight, no track, speeding pair under the day")
            << oneDay
            << QStringList { "Все данные 10 00:00-11 00:00 trips 0/0",
                   "  Дата 10 00:00-11 00:00 trips 0/0",
                   "    Превышение скорости 10 09:00 code 504 alarm 1",
                   "    Конец превышения 10 09:05 code 505 alarm 0" };

        // The root's 100/180 comes from the first and last track points. Days chain their ranges:
        // the first starts at 0, and each later day starts where the one before ended (130, then
        // 150). The night parking stays under the day it starts in, and so does code 999 at 03:00,
        // under it with an empty name. A slice trip is end minus start (130 - 100 = 30). The last
        // parking lasts 24h45m, shown as one day and 45 minutes with no hours. The 09:50 code
        // falls after the last slice and appears nowhere.
        auto crossing = std::make_shared<EventsBuilder>("2026-03-10 12:00", "2026-03-12 10:00");
        crossing->point("2026-03-10 18:00", 40, 9, 100).point("2026-03-12 09:40", 0, 9, 180);
        crossing->slice("2026-03-10 18:00", "2026-03-10 19:00", false, 100, 130)
            .slice("2026-03-10 19:00", "2026-03-11 07:30", true, 130, 130)
            .slice("2026-03-11 07:30", "2026-03-11 08:15", false, 130, 150)
            .slice("2026-03-11 08:15", "2026-03-12 09:00", true, 150, 150)
            .slice("2026-03-12 09:00", "2026-03-12 09:40", false, 150, 180);
        crossing->type(504, "Превышение скорости", true);
        crossing->code("2026-03-10 18:30", 504)
            .code("2026-03-11 03:00", 999)
            .code("2026-03-12 09:50", 504);
        QTest::newRow("midnight crossing, parking across days, unknown code, event past the end")
            << crossing
            << QStringList { "Все данные 10 12:00-12 10:00 trips 100/180",
                   "  Дата 10 12:00-11 00:00 trips 0/130",
                   "    Движение 10 18:00-10 19:00 trip 30 duration 1час",
                   "      Превышение скорости 10 18:30 code 504 alarm 1",
                   "    Стоянка 10 19:00-11 07:30 trip 0 duration 12час 30мин",
                   "       11 03:00 code 999 alarm 0", "  Дата 11 00:00-12 00:00 trips 130/150",
                   "    Движение 11 07:30-11 08:15 trip 20 duration 45мин",
                   "    Стоянка 11 08:15-12 09:00 trip 0 duration 1дн 45мин",
                   "  Дата 12 00:00-12 10:00 trips 150/180",
                   "    Движение 12 09:00-12 09:40 trip 30 duration 40мин" };

        // With no track points the root shows 0/0 even though slices exist. The empty middle day
        // keeps 10/10 and holds its code directly.
        auto gap = std::make_shared<EventsBuilder>("2026-03-10 00:00", "2026-03-13 00:00");
        gap->slice("2026-03-10 10:00", "2026-03-10 11:00", false, 0, 10)
            .slice("2026-03-12 10:00", "2026-03-12 11:00", false, 10, 25);
        gap->type(504, "Превышение скорости", true).code("2026-03-11 12:00", 504);
        QTest::newRow("a day without slices between days with slices")
            << gap
            << QStringList { "Все данные 10 00:00-13 00:00 trips 0/0",
                   "  Дата 10 00:00-11 00:00 trips 0/10",
                   "    Движение 10 10:00-10 11:00 trip 10 duration 1час",
                   "  Дата 11 00:00-12 00:00 trips 10/10",
                   "    Превышение скорости 11 12:00 code 504 alarm 1",
                   "  Дата 12 00:00-13 00:00 trips 10/25",
                   "    Движение 12 10:00-12 11:00 trip 15 duration 1час" };

        // The day is clipped to the period, 08:30 to 20:15. The second type with id 7 gives both
        // the name and the non-alarm flag.
        auto twoTypes = std::make_shared<EventsBuilder>("2026-03-10 08:30", "2026-03-10 20:15");
        twoTypes->type(7, "Первое", true).type(7, "Второе", false).code("2026-03-10 09:00", 7);
        QTest::newRow("mid-day period, the later of two equal type ids names the event")
            << twoTypes
            << QStringList { "Все данные 10 08:30-10 20:15 trips 0/0",
                   "  Дата 10 08:30-10 20:15 trips 0/0", "    Второе 10 09:00 code 7 alarm 0" };

        // The start comes after the end, so the slice and code are dropped and no day is made.
        auto reversed = std::make_shared<EventsBuilder>("2026-03-11 00:00", "2026-03-10 00:00");
        reversed->slice("2026-03-10 10:00", "2026-03-10 11:00", false, 0, 10);
        reversed->code("2026-03-10 10:30", 1);
        QTest::newRow("reversed period: only the root")
            << reversed << QStringList { "Все данные 11 00:00-10 00:00 trips 0/0" };

        auto empty = std::make_shared<EventsBuilder>("2026-03-10 00:00", "2026-03-10 00:00");
        QTest::newRow("zero-length period at midnight: no day")
            << empty << QStringList { "Все данные 10 00:00-10 00:00 trips 0/0" };

        auto zeroMidday = std::make_shared<EventsBuilder>("2026-03-10 10:00", "2026-03-10 10:00");
        QTest::newRow("zero-length period at mid-day: no day")
            << zeroMidday << QStringList { "Все данные 10 10:00-10 10:00 trips 0/0" };

        // The second slice starts after the period ends, so it gets no row.
        auto late = std::make_shared<EventsBuilder>("2026-03-10 00:00", "2026-03-10 12:00");
        late->slice("2026-03-10 09:00", "2026-03-10 10:00", false, 0, 5)
            .slice("2026-03-11 01:00", "2026-03-11 02:00", false, 5, 9);
        QTest::newRow("a slice after the last day is left out")
            << late
            << QStringList { "Все данные 10 00:00-10 12:00 trips 0/0",
                   "  Дата 10 00:00-10 12:00 trips 0/9",
                   "    Движение 10 09:00-10 10:00 trip 5 duration 1час" };
    }
    void tree()
    {
        QFETCH(std::shared_ptr<EventsBuilder>, answer);
        QFETCH(QStringList, expected);

        EventsList list;
        list.init();
        // The tester checks the model's structure and signals while the answer is loaded.
        QAbstractItemModelTester tester(list.model());
        QSignalSpy updated(&list, &EventsList::updated);
        list.onEventsLoaded(answer->take());
        // A single load emits exactly one updated.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(dump(list.model()), expected);
        // rowCount matches itemCount, so the model exposes every flattened item as a row.
        QCOMPARE(list.model()->rowCount(), list.model()->itemCount());
        // The root is current and open, so the days show.
        QVERIFY(list.model()->currentItem() == list.model()->itemAt(0));
        // The proxy shows only the open rows: the root plus its days, e.g. 1 + 3 = 4 for the
        // midnight-crossing case.
        QCOMPARE(list.proxyModel()->rowCount(), 1 + list.model()->itemAt(0)->children().size());
    }

    // Where daylight saving starts at midnight the clock goes from 23:59:59
    // straight to 01:00: the day starts then, and the day before keeps its
    // last hour. Zones without such a change keep their midnights.
    void daysAtAClockChange_data()
    {
        // The zone goes into TZ. dayStart is when the given day begins locally, and parking is the
        // length of the night parking.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("dayStart");
        QTest::addColumn<QString>("parking");
        QTest::newRow("Havana, midnight skipped")
            << QByteArray("America/Havana") << QDate(2026, 3, 8) << "01:00"
            << "8час 20мин";
        QTest::newRow("Santiago, midnight skipped")
            << QByteArray("America/Santiago") << QDate(2026, 9, 6) << "01:00"
            << "8час 20мин";
        QTest::newRow("Berlin, change at two o'clock")
            << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << "00:00"
            << "8час 20мин";
        // 23:40 to 09:00 is 9h20 on a normal night. A skipped hour inside it leaves 8h20, as in
        // the three rows before.
        QTest::newRow("Moscow, no change")
            << QByteArray("Europe/Moscow") << QDate(2026, 3, 8) << "00:00"
            << "9час 20мин";
    }
    void daysAtAClockChange()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QString, dayStart);
        QFETCH(QString, parking);
        // The old TZ is kept so the guard can put it back. tzset makes the C library read the new
        // value.
        const QByteArray pinned = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        // The guard restores TZ even when a failed check leaves the test early.
        const auto restore = qScopeGuard([&pinned] {
            qputenv("TZ", pinned);
            tzset();
        });
        const QByteArray before = day.addDays(-1).toString(Qt::ISODate).toLatin1();
        const QByteArray on = day.toString(Qt::ISODate).toLatin1();
        const QByteArray after = day.addDays(1).toString(Qt::ISODate).toLatin1();
        // Each text lives until the end of the test.
        QList<QByteArray> texts;
        // Each built string is stored so the pointer handed to the builder stays valid.
        const auto at = [&texts](const QByteArray& date, const char* time) {
            texts << date + ' ' + time;
            return texts.last().constData();
        };
        // The period spans the day before to the day after, so the parking crosses the chosen
        // midnight.
        EventsBuilder answer(at(before, "00:00"), at(after, "00:00"));
        answer.slice(at(before, "22:30"), at(before, "23:40"), false, 10, 25)
            .slice(at(before, "23:40"), at(on, "09:00"), true, 25, 25)
            .slice(at(on, "09:00"), at(on, "10:00"), false, 25, 40);
        // The 23:30 code falls inside the evening move and the 09:30 code inside the morning move,
        // so each lands under its slice.
        answer.type(504, "Превышение скорости", true)
            .code(at(before, "23:30"), 504)
            .code(at(on, "09:30"), 504);

        EventsList list;
        list.init();
        ChartDockWidget dock(nullptr, nullptr);
        // The dock is attached before the load so it follows the list's current item.
        dock.setEventsList(&list);
        list.onEventsLoaded(answer.take());
        // The last two characters of an ISO date are the day of the month, as dump prints it.
        const QString b = before.right(2), d = on.right(2), a = after.right(2);
        const QStringList expected {
            QStringLiteral("Все данные %1 00:00-%2 00:00 trips 0/0").arg(b, a),
            QStringLiteral("  Дата %1 00:00-%2 %3 trips 0/25").arg(b, d, dayStart),
            QStringLiteral("    Движение %1 22:30-%1 23:40 trip 15 duration 1час 10мин").arg(b),
            QStringLiteral("      Превышение скорости %1 23:30 code 504 alarm 1").arg(b),
            QStringLiteral("    Стоянка %1 23:40-%2 09:00 trip 0 duration %3").arg(b, d, parking),
            QStringLiteral("  Дата %1 %2-%3 00:00 trips 25/40").arg(d, dayStart, a),
            QStringLiteral("    Движение %1 09:00-%1 10:00 trip 15 duration 1час").arg(d),
            QStringLiteral("      Превышение скорости %1 09:30 code 504 alarm 1").arg(d)
        };
        QCOMPARE(dump(list.model()), expected);

        // The chart dock shows the chosen day from its first moment.
        list.model()->setCurrentItemByTag(2);
        QCOMPARE(qint64(dock.axis()->min()), localSecs(at(on, qPrintable(dayStart))));
        QCOMPARE(qint64(dock.axis()->max()), localSecs(at(after, "00:00")));
    }

    void jsonKinds()
    {
        EventsList list;
        list.init();
        EventsBuilder answer("2026-03-10 00:00", "2026-03-11 00:00");
        answer.point("2026-03-10 10:00", 10, 5, 1.5).point("2026-03-10 10:30", 0, 5, 4.5);
        answer.slice("2026-03-10 10:00", "2026-03-10 10:30", false, 1.5, 4.5);
        answer.type(3, "Тревога", true).code("2026-03-10 10:10", 3);
        list.onEventsLoaded(answer.take());
        // The four items are the root, one day, one slice and one event.
        QCOMPARE(list.model()->itemCount(), 4);
        const QJsonObject root = list.model()->itemAt(0)->jsonObject();
        const QJsonObject slice = list.model()->itemAt(2)->jsonObject();
        const QJsonObject event = list.model()->itemAt(3)->jsonObject();
        // Times, trips, durations and codes must reach QML as strings. The loop prints any value
        // that is not one.
        for (const QJsonValue& text : { root["timeStart"], root["tripEnd"], slice["timeStart"],
                 slice["trip"], slice["duration"], event["time"], event["code"] })
            QVERIFY2(text.isString(), qPrintable(str(text)));
        // Coordinates, idEvent and the alarm flag stay numbers.
        for (const QJsonValue& number :
            { slice["lon"], slice["lat"], slice["idEvent"], event["isAlarm"] })
            QVERIFY(number.isDouble());
        QCOMPARE(slice["idEvent"].toInt(), 904);
        // The root's trip end comes from the last track point, 4.5, and is kept as text.
        QCOMPARE(root["tripEnd"].toString(), QStringLiteral("4.5"));
        // The day and the slice carry tags. The event has none.
        QCOMPARE(list.model()->itemAt(1)->tag(), QVariant(1));
        QCOMPARE(list.model()->itemAt(2)->tag(), QVariant(2));
        QVERIFY(!list.model()->itemAt(3)->tag().isValid());
    }

    void clearSignals()
    {
        EventsList list;
        list.init();
        QSignalSpy cleared(&list, &EventsList::cleared);
        // Clearing an empty list emits nothing. Requesting with no client set does not emit
        // cleared either.
        list.clear();
        QCOMPARE(cleared.count(), 0);
        list.getEvents(1, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        QCOMPARE(cleared.count(), 0);

        EventsBuilder answer("2026-03-10 00:00", "2026-03-11 00:00");
        list.onEventsLoaded(answer.take());
        QVERIFY(list.events());
        // A new answer replaces the held one and says so first.
        list.onEventsLoaded(answer.take());
        QCOMPARE(cleared.count(), 1);
        list.clear();
        QCOMPARE(cleared.count(), 2);
        QVERIFY(!list.events());
        QCOMPARE(list.model()->itemCount(), 0);
        // A null answer leaves the model empty and does not fail.
        list.onEventsLoaded(nullptr);
        QCOMPARE(list.model()->itemCount(), 0);
    }

    void resetViewSelectsRootFromQml()
    {
        EventsList list;
        list.init();
        EventsBuilder answer("2026-03-10 00:00", "2026-03-12 00:00");
        list.onEventsLoaded(answer.take());
        // The current item is moved off the root first, so resetView has something to change.
        list.model()->setCurrentItem(list.model()->itemAt(2), false);
        QSignalSpy fromQml(list.model(), &QmlTreeModel::currentItemChangedQML);
        list.resetView();
        // resetView moves the current item back to the root and reports it through the QML signal
        // once.
        QCOMPARE(fromQml.count(), 1);
        QVERIFY(list.model()->currentItem() == list.model()->itemAt(0));
    }

    void lockGuardsTheAnswerAgainstAReader()
    {
        EventsList list;
        list.init();
        EventsBuilder answer("2026-03-10 00:00", "2026-03-11 00:00");
        list.onEventsLoaded(answer.take());
        // A reader on another thread holds the lock: a replacement waits for it.
        EventsList::lock();
        QAtomicInt readerDone = 0;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            QThread::msleep(50);
            QCOMPARE(list.events()->timestart(), localSecs("2026-03-10 00:00"));
            readerDone = 1;
            EventsList::unlock();
        }));
        reader->start();
        // clear must block until the reader unlocks, so readerDone is already 1 when it returns.
        list.clear();
        QCOMPARE(int(readerDone), 1);
        reader->wait();
        QVERIFY(!list.events());
    }

    // --- through the real client and server ----------------------------------

    void requestAndAnswer()
    {
        PacketTestServer server;
        server.acceptAnyLogin(42);
        EventsBuilder answer("2026-03-10 00:00", "2026-03-11 00:00");
        answer.slice("2026-03-10 10:00", "2026-03-10 11:00", true, 0, 0);
        // Every PTGetEvents request is answered with this builder's answer as a PTEvents packet.
        server.answer(PTGetEvents, PTEvents, answer.events());
        WebSocketClient client(server.url(), "u", "p", "db", QString());
        QVERIFY(logInClient(client));

        EventsList list;
        // The client is set before init, and getEvents sends its request through it.
        list.setClient(&client);
        list.init();
        QSignalSpy updated(&list, &EventsList::updated);
        const QDateTime from = QDateTime::fromSecsSinceEpoch(localSecs("2026-03-10 00:00"));
        list.getEvents(77, from, from.addDays(1));
        QVERIFY(updated.wait(5000));

        PBGetEvents sent;
        // The request the server last received is decoded to check what the list asked for.
        QVERIFY(sent.ParseFromString(server.lastOfType(PTGetEvents).data()));
        QCOMPARE(sent.iddev(), 77u);
        QCOMPARE(sent.timestart(), localSecs("2026-03-10 00:00"));
        QCOMPARE(sent.timeend(), localSecs("2026-03-11 00:00"));
        QCOMPARE(sent.datasets(), 31);
        // The rows are the root, one day and the parking slice.
        QCOMPARE(dump(list.model()).size(), 3);
        QCOMPARE(list.model()->itemAt(2)->name(), QStringLiteral("Стоянка"));
    }

    void failedAnswers()
    {
        PacketTestServer server;
        server.acceptAnyLogin(42);
        WebSocketClient client(server.url(), "u", "p", "db", QString());
        QVERIFY(logInClient(client));
        EventsList list;
        list.setClient(&client);
        list.init();
        QSignalSpy updated(&list, &EventsList::updated);
        const QDateTime now = QDateTime::currentDateTime();

        // An error answer parses as an empty one: the root alone, period 0..0.
        server.answerError(PTGetEvents, 3, QStringLiteral("no rights"));
        list.getEvents(5, now.addDays(-1), now);
        QVERIFY(updated.wait(5000));
        QCOMPARE(list.model()->itemCount(), 1);
        QCOMPARE(list.model()->itemAt(0)->jsonValue(QStringLiteral("timeStart")).toString(),
            QStringLiteral("0"));

        // Bytes that do not parse leave the list empty, and still end the load.
        server.on(PTGetEvents, [&server](QWebSocket*, const PBPacket& request) {
            PBPacket packet;
            // The uid is copied from the request so the client can match the reply.
            packet.set_uid(request.uid());
            packet.set_type(PTEvents);
            packet.set_data(std::string("\x0a\xff\xff\xff", 4));
            server.sendPacket(packet);
        });
        list.getEvents(5, now.addDays(-1), now);
        QVERIFY(updated.wait(5000));
        // An answer that fails to parse leaves no rows and no held answer, unlike the error answer
        // above.
        QCOMPARE(list.model()->itemCount(), 0);
        QVERIFY(!list.events());

        // Without a connection the local refusal ends the load the same way.
        server.dropConnections();
        // Either flag going false is enough to treat the client as offline.
        QTRY_VERIFY(!client.isAuth() || !client.isConnected());
        list.getEvents(5, now.addDays(-1), now);
        // The refused request still emits updated, the third one in this test.
        QTRY_COMPARE(updated.count(), 3);
    }
};

QTEST_MAIN(TestEventsList)
#include "tst_eventslist.moc"
