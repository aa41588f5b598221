// The guard console against a real client and the scriptable server: alarm
// flags raised and lowered in an objects tree, the alarm details asked for
// and shown, the operator's buttons, questions and report form.
#include "alarms/alarmsmanager.h"
#include "alarms/alarmswidget.h"
#include "app/mainwindowhost.h"

#include "device.pb.h"
#include "general.h"
#include "httptestserver.h"
#include "map/geocoder.h"
#include "loggedinclient.h"
#include "objects/deviceslist.h"
#include "objects/deviceslistdbmanager.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "modalanswerer.h"
#include "packettestserver.h"
#include "qmllistprobe.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "temporarysettings.h"
#include "tablerow.h"
#include "websocketclient.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// Procedure names the scriptable server is set up for. Only AlarmInfo gets a handler in init; the
// cancel and report calls are never answered and are only read back from the calls the server
// records.
const QString AlarmInfo = QStringLiteral("mod_security.get_device_alarm");
const QString CancelAlarm = QStringLiteral("client.pr_cancel_alarm");
const QString ReportAlarm = QStringLiteral("mod_security.set_report_alarm");

// An object's tag, display name and position, which addObject writes into the objects tree as its
// lon and lat keys.
struct Object
{
    int id;
    QString name;
    double lon;
    double lat;
};

// Alarm details as the server keeps them: [id, has data, time, server time,
// event, lon, lat, name].
PBTable alarmTable(int idDev, bool hasData)
{
    // The columns are filled in the order given above. For idDev 1 this gives event 501 and
    // longitude 37.51. The two times are 65 seconds apart, and the first case reads them back as
    // alarmIdEvent and the delay text.
    PBTable table;
    TableRow(table)
        .addInt(idDev)
        .addInt(hasData ? 1 : 0)
        .addUnixTime(1700000000)
        .addUnixTime(1700000065)
        .addInt(500 + idDev)
        .addDouble(37.5 + idDev / 100.0)
        .addDouble(55.7)
        .addString(QStringLiteral("Тревожная кнопка"));
    return table;
}

// A live state as the server pushes it, the alarm input (bit 4) raised or not.
PBDevState pushedState(int id, qint64 idUpdate, qint64 time, bool alarm)
{
    // dinputs is 4 when alarm is set and 0 otherwise. The GPS and IO parts carry the same
    // idUpdate, so one push refreshes both. The longitude moves east by id/100, which puts object
    // 2 at 37.62.
    PBDevState s;
    s.set_iddev(id);
    PBDevStateGPS* gps = s.mutable_gps();
    gps->set_time(static_cast<uint>(time));
    gps->set_lon(37.60 + id / 100.0);
    gps->set_lat(55.75);
    gps->set_idupdate(idUpdate);
    PBDevStateIO* io = s.mutable_io();
    io->set_dinputs(alarm ? 4 : 0);
    io->set_idupdate(idUpdate);
    return s;
}

// Delegates hang in the item tree, not always in the object tree.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    // Walks the tree depth-first, adding a match before its own descendants. The result is in tree
    // order, not screen order, so callers that need the top card sort the items by scene position.
    QList<QQuickItem*> found;
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        if (child->objectName() == name)
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

} // namespace

// init builds a fresh logged-in client, objects tree, shown window and manager for each case, and
// cleanup tears them down. No state carries from one case to the next except the HTTP route table
// of the member server.
class TestAlarmsManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoggedInClient> net;
    // Borrowed from net. They point into the LoggedInClient and are only valid until cleanup
    // resets it.
    PacketTestServer* server = nullptr;
    WebSocketClient* client = nullptr;
    // The objects tree the manager watches through setDevicesModel. Its source tree, reached with
    // source(), is what setKey, raise and lower edit.
    std::unique_ptr<QmlTreeProxyModel> devices;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<MainWindowHost> host;
    std::unique_ptr<TemporarySettings> settings;
    std::unique_ptr<AlarmsManager> manager;
    HttpTestServer http;
    std::unique_ptr<Geocoder> geocoder;
    // While false, the AlarmInfo handler parks each request in heldDetails instead of replying.
    // answerHeldDetails later replies to all of them with data.
    bool answerDetails = true;
    // Ids whose details come back with the has-data column at 0, which the manager shows as having
    // no alarm data.
    QList<int> noDataFor;
    // Details requests the server keeps unanswered while answerDetails is off.
    struct HeldDetails
    {
        QWebSocket* peer;
        PBPacket request;
        int idDev;
    };
    // The peer and packet are kept so the reply can go to the exact request later. init clears the
    // list, so parked requests from one case do not leak into the next.
    QList<HeldDetails> heldDetails;

    // Copies the list and clears it before replying. Any request that arrives while the replies go
    // out then lands in the emptied member, not in the list being iterated. Every parked request
    // is answered with data, whatever noDataFor holds.
    void answerHeldDetails()
    {
        const QList<HeldDetails> held = heldDetails;
        heldDetails.clear();
        for (const HeldDetails& h : held) {
            const PBTable table = alarmTable(h.idDev, true);
            server->reply(h.peer, h.request, PTTable, &table);
        }
    }

    // Cases act on the objects through the source tree and read results from the manager's own
    // alarm model, whose row tags are object ids.
    QmlTreeModel* source() const { return qobject_cast<QmlTreeModel*>(devices->sourceModel()); }
    QmlTreeModel* alarms() const { return manager->alarmModel(); }

    // An edit here reaches the manager the way a live update of the objects list would. raise and
    // lower are this call on f_alarm.
    void setKey(int id, const QString& key, const QVariant& value)
    {
        source()->setItemJsonValue(id, key, value);
    }
    // Flags are 0 and 1, as the objects list keeps them.
    void raise(int id) { setKey(id, QStringLiteral("f_alarm"), 1); }
    void lower(int id) { setKey(id, QStringLiteral("f_alarm"), 0); }

    // Alarm rows in model order. Cases compare this with the order the alarms were raised, so {3,
    // 1, 2} must stay in that order, not sorted by id.
    QList<int> alarmIds() const
    {
        QList<int> ids;
        for (int row = 0; row < alarms()->rowCount(); ++row)
            ids << alarms()->itemAt(row)->tag().toInt();
        return ids;
    }
    // Gives an empty object when the id has no row. Lookups on it then return undefined values
    // instead of dereferencing null, so polling before the row exists just fails the comparison.
    QJsonObject alarmRow(int id) const
    {
        const QmlTreeModelItem* item = alarms()->itemByTag(id);
        return item ? item->jsonObject() : QJsonObject();
    }
    // Dereferences the item without a check, so it is meant only for the ids that init adds.
    int favorite(int id) const
    {
        return source()->itemByTag(id)->jsonValue(QStringLiteral("f_favorite")).toInt();
    }
    // Details count as in once alarmName is set and differs from the text shown while the request
    // is out. The no-data text also counts, since it too ends the wait.
    bool detailsIn(int id) const
    {
        const QString name = alarmRow(id).value(QStringLiteral("alarmName")).toString();
        return !name.isEmpty() && name != QStringLiteral("Запрос информации...");
    }

    // Every object starts with the same event time and speed 42, and with its alarm, engine-lock
    // and favourite flags at 0. online is stored inverted as f_offline. The model holds the item
    // once it is appended.
    QmlTreeModelItem* addObject(const Object& o, QmlTreeModelItem* group, bool online = true)
    {
        auto* item = new QmlTreeModelItem(o.id, o.name);
        item->setJsonValue(QStringLiteral("lon"), o.lon);
        item->setJsonValue(QStringLiteral("lat"), o.lat);
        item->setJsonValue(QStringLiteral("tm_event"), qlonglong(1700000100));
        item->setJsonValue(QStringLiteral("speed"), 42);
        item->setJsonValue(QStringLiteral("f_offline"), online ? 0 : 1);
        item->setJsonValue(QStringLiteral("f_alarm"), 0);
        item->setJsonValue(QStringLiteral("f_engine_lock"), 0);
        item->setJsonValue(QStringLiteral("f_favorite"), 0);
        source()->appendItem(item, group);
        return item;
    }

    // The row's button as the list view presses it.
    void pressButton(int id, int button)
    {
        // Finds the row from the id's place in alarmIds, so an id with no alarm row gives row -1.
        // The cases use button 1 to block the engine, 2 to unblock it and 3 to open the cancel
        // report form.
        manager->alarmList()->onRowClicked(alarmIds().indexOf(id), 0, button);
    }

    // Decodes every PTRunMotorBlock packet the server received. These are the commands the pressed
    // buttons sent, in the order the server lists them.
    QList<PBRunMotorBlock> motorCommands() const
    {
        QList<PBRunMotorBlock> result;
        for (const PBPacket& p : server->receivedOfType(PTRunMotorBlock)) {
            PBRunMotorBlock command;
            command.ParseFromString(p.data());
            result << command;
        }
        return result;
    }

    // Null while there is no dock, as after the last alarm is lowered and the dock is deleted.
    QDialog* reportDialog() const
    {
        return manager->alarmsWidget() ? manager->alarmsWidget()->dialogReport() : nullptr;
    }

    // Presses Ok as the operator would, so the dialog's own checks run, including the warning
    // about a missing decision.
    void confirmReport(QDialog* dialog)
    {
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("btnBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
    }

private slots:
    // Every case goes through this: fresh settings, client, tree, geocoder, window and manager,
    // built in the order the manager needs them.
    void init()
    {
        // Each case starts with default settings.
        settings = std::make_unique<TemporarySettings>();
        // These three members are reset by hand because the handler below reads them for the whole
        // case.
        answerDetails = true;
        noDataFor.clear();
        heldDetails.clear();
        // A failed QVERIFY returns from init, so nothing below runs against a client that did not
        // log in.
        net = std::make_unique<LoggedInClient>(7);
        QVERIFY(net->isLoggedIn());
        server = &net->server();
        client = &net->client();
        // The object id is the call's second value; the first is the user id, which the first case
        // checks. A call with fewer than two values asks for id 0.
        server->onProcedure(
            AlarmInfo, [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
                const int id = call.values_size() > 1 ? call.values(1).vint() : 0;
                if (!answerDetails) {
                    heldDetails.append({ peer, request, id });
                    return;
                }
                const PBTable table = alarmTable(id, !noDataFor.contains(id));
                server->reply(peer, request, PTTable, &table);
            });

        // The tree is set up before the manager gets it. addObject and source() need a source
        // tree, which they reach right after setSourceModel(nullptr).
        devices = std::make_unique<QmlTreeProxyModel>();
        devices->setSourceModel(nullptr);
        // Group rows get negative tags, so they never clash with object ids, which are positive.
        auto* clients = new QmlTreeModelItem(-1, QStringLiteral("Клиенты"));
        source()->appendItem(clients);
        addObject({ 1, QStringLiteral("Лада"), 37.60, 55.75 }, clients);
        // The markup in this name lets objectNameIsShownAsText check that the question shows it
        // escaped.
        addObject({ 2, QStringLiteral("Газель <b>"), 37.62, 55.76 }, clients);
        addObject({ 3, QStringLiteral("Камаз"), 37.64, 55.77 }, clients);
        auto* guards = new QmlTreeModelItem(-2, QStringLiteral("ГБР"));
        source()->appendItem(guards);
        // Two guard units: 10 is online and 11 offline, so an alarm first lists only unit 10.
        addObject({ 10, QStringLiteral("ГБР-1"), 37.61, 55.75 }, guards);
        addObject({ 11, QStringLiteral("ГБР-2"), 37.70, 55.80 }, guards, false);

        // The geocoder names each place by its latitude.
        http.route(QStringLiteral("/reverse/"), [](const HttpTestServer::Request& r) {
            // The house number echoes the queried latitude, which makes each address name its
            // point. For example, lat 55.75 comes back as "Тверская улица, 55.750000".
            const QJsonObject geocoding { { "street", "Тверская улица" },
                { "housenumber", r.query().queryItemValue("lat") } };
            const QJsonObject root { { "type", "FeatureCollection" },
                { "features",
                    QJsonArray { QJsonObject { { "type", "Feature" },
                        { "properties", QJsonObject { { "geocoding", geocoding } } } } } } };
            HttpTestServer::Response response;
            response.contentType = "application/json";
            response.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
            return response;
        });
        // Starts the request counts at zero for this case, so requestCount compares only this
        // case's lookups.
        http.clearRequests();
        geocoder = std::make_unique<Geocoder>(http.url(QStringLiteral("/reverse/")).toString());

        // The window must be exposed before the QML list view can lay out, draw, take clicks and
        // have its framebuffer grabbed.
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        window->resize(1300, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        host = std::make_unique<MainWindowHost>(window.get());
        FeatureContext context;
        context.settings = settings->settings();
        context.client = client;
        context.geocoder = geocoder.get();
        // The manager gets the settings, client and geocoder through the context. host gives it
        // the main window in which its dock appears.
        manager = std::make_unique<AlarmsManager>(context, host.get());
        manager->setDevicesModel(devices.get());
        // The window has the objects list set the mark the same way.
        connect(manager.get(), &AlarmsManager::favoriteMarkRequested, this,
            [this](int id, bool marked) { setKey(id, QStringLiteral("f_favorite"), int(marked)); });
    }

    // The manager goes first, while the models, geocoder and client it uses still exist. Deferred
    // deletes are flushed after the window goes, so widgets queued with deleteLater are gone
    // before the devices model and the client are destroyed.
    void cleanup()
    {
        manager.reset();
        geocoder.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        devices.reset();
        net.reset();
        settings.reset();
    }

    // The model tester watches the manager's proxy for badly ordered or inconsistent signals for
    // the whole case, and reports through QtTest.
    void alarmUpCreatesOneRowWithDetails()
    {
        QAbstractItemModelTester tester(
            manager->alarmList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Raising the flag builds the row, shows the dock, starts the siren and marks the object
        // as a favourite, all at once and without waiting.
        raise(1);
        QCOMPARE(alarmIds(), QList<int>({ 1 }));
        QVERIFY(manager->alarmsWidget());
        QVERIFY(manager->alarmsWidget()->isVisible());
        QCOMPARE(manager->alarmsWidget()->widget(), manager->listView());
        // The dock's first content, an empty QML view, stays behind it hidden.
        QList<QQuickWidget*> placeholders = manager->alarmsWidget()->findChildren<QQuickWidget*>();
        placeholders.removeAll(manager->listView());
        QCOMPARE(placeholders.size(), 1);
        QVERIFY(placeholders.first()->isHidden());
        QVERIFY(!placeholders.first()->source().isValid());
        QCOMPARE(manager->alarmsWidget()->windowTitle(), QStringLiteral("Активные тревоги [1]"));
        QVERIFY(manager->isSirenOn());
        QCOMPARE(favorite(1), 1);

        // The details request is answered asynchronously, so the case polls. The addresses come
        // later still, after the geocoder answers.
        QTRY_VERIFY(detailsIn(1));
        const PBGetTable call = server->procedureCalls(AlarmInfo).first();
        QCOMPARE(call.values(0).vdefined(), DFIdUser);
        QCOMPARE(call.values(1).vint(), 1);
        QTRY_VERIFY(alarmRow(1).contains(QStringLiteral("alarmAddress")));
        const QJsonObject row = alarmRow(1);
        QCOMPARE(
            row.value(QStringLiteral("alarmName")).toString(), QStringLiteral("Тревожная кнопка"));
        // 501 is 500 plus the id, from alarmTable.
        QCOMPARE(row.value(QStringLiteral("alarmIdEvent")).toInt(), 501);
        // 65 seconds is the gap between the server time and the alarm time in alarmTable.
        QCOMPARE(row.value(QStringLiteral("alarmIntrevalDelay")).toString(),
            formatDuration(65, QStringLiteral("дн"), QStringLiteral("час"), QStringLiteral("мин"),
                QStringLiteral("сек")));
        QCOMPARE(row.value(QStringLiteral("devSpeed")).toInt(), 42);
        // devAddress is looked up at the object's latitude, 55.75. alarmAddress is looked up at
        // the alarm table's latitude, 55.7. The echoed latitude tells the two apart.
        QTRY_COMPARE(alarmRow(1).value(QStringLiteral("devAddress")).toString(),
            QStringLiteral("Тверская улица, 55.750000"));
        QCOMPARE(alarmRow(1).value(QStringLiteral("alarmAddress")).toString(),
            QStringLiteral("Тверская улица, 55.700000"));
        // Only the online guard unit, with its distance.
        const QJsonArray guards = row.value(QStringLiteral("guards")).toArray();
        QCOMPARE(guards.size(), 1);
        QCOMPARE(guards.first().toObject().value(QStringLiteral("idDev")).toInt(), 10);
        // The alarm point (37.51, 55.7) lies well away from unit 10 (37.61, 55.75), hence a
        // distance above 500.
        QVERIFY(guards.first().toObject().value(QStringLiteral("distance")).toDouble() > 500);

        // Later changes of the object update its one row; the same place
        // is not looked up again.
        const int before = http.requestCount(QStringLiteral("/reverse/"));
        setKey(1, QStringLiteral("speed"), 7);
        QCOMPARE(alarmIds(), QList<int>({ 1 }));
        QCOMPARE(alarmRow(1).value(QStringLiteral("devSpeed")).toInt(), 7);
        // A lookup would reach the address server within the time.
        QTest::qWait(50);
        QCOMPARE(http.requestCount(QStringLiteral("/reverse/")), before);
        // A move is looked up again.
        setKey(1, QStringLiteral("lat"), 55.9);
        QTRY_COMPARE(alarmRow(1).value(QStringLiteral("devAddress")).toString(),
            QStringLiteral("Тверская улица, 55.900000"));
    }

    void rowFollowsTheEngineLockKey()
    {
        // The flag is set before the alarm, so the row starts with the lock state and then follows
        // later changes of it.
        setKey(1, QStringLiteral("f_engine_lock"), 1);
        raise(1);
        QTRY_VERIFY(detailsIn(1));
        QCOMPARE(alarmRow(1).value(QStringLiteral("devIsEngineLock")).toInt(), 1);
        setKey(1, QStringLiteral("f_engine_lock"), 0);
        QCOMPARE(alarmRow(1).value(QStringLiteral("devIsEngineLock")).toInt(), 0);
    }

    void alarmsInQuickSuccessionAreAllListed_data()
    {
        // raised is the order the flags go up in. waitBetween makes the case wait for each alarm's
        // details before raising the next.
        QTest::addColumn<QList<int>>("raised");
        QTest::addColumn<bool>("waitBetween");
        QTest::newRow("second right after the first") << QList<int> { 1, 2 } << false;
        QTest::newRow("three at once") << QList<int> { 3, 1, 2 } << false;
        QTest::newRow("one after another") << QList<int> { 2, 1 } << true;
    }
    void alarmsInQuickSuccessionAreAllListed()
    {
        QFETCH(QList<int>, raised);
        QFETCH(bool, waitBetween);
        for (int id : raised) {
            raise(id);
            if (waitBetween)
                QTRY_VERIFY(detailsIn(id));
        }
        // Rows keep the order the alarms were raised in. The second data row checks this with ids
        // out of order.
        QTRY_COMPARE(alarmIds(), raised);
        for (int id : raised)
            QTRY_VERIFY(detailsIn(id));
        // One request per object: the queue holds no duplicates.
        QCOMPARE(server->procedureCalls(AlarmInfo).size(), raised.size());
        QCOMPARE(manager->alarmsWidget()->windowTitle(),
            QStringLiteral("Активные тревоги [%1]").arg(raised.size()));
    }

    // A change announced for a run of the objects list's rows at once (a
    // proxy, a bulk change) lists every alarmed object in the run, each
    // asked about once, and none outside it.
    void rangedChangeListsEveryAlarmInIt_data()
    {
        // 0 stands for the group row, object 1's parent. Any other value names an object whose row
        // starts or ends the announced run.
        QTest::addColumn<int>("first"); // an object's id; 0: the group's row
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("listed");
        // Objects 2, 3 and 5 are alarmed. A run from the group row covers all five objects, and a
        // run from 1 to 4 leaves out object 5.
        QTest::newRow("the group and all its objects") << 0 << 5 << QList<int> { 2, 3, 5 };
        QTest::newRow("a run from a quiet object") << 1 << 4 << QList<int> { 2, 3 };
        QTest::newRow("a run of alarms") << 2 << 3 << QList<int> { 2, 3 };
        QTest::newRow("one row") << 5 << 5 << QList<int> { 5 };
    }
    void rangedChangeListsEveryAlarmInIt()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<int>, listed);
        // Five objects in a real cached database, with alarms on 2, 3 and 5.
        const int count = 5;
        const QList<int> alarmed { 2, 3, 5 };
        TemporaryCache cache(QStringLiteral("alarms_ranged"));
        QVERIFY(cache.isValid());
        UserAccount account;
        account.idUser = 1;
        PBDeviceList objects;
        for (int id = 1; id <= count; ++id) {
            PBDevice* d = objects.add_device();
            d->set_iddev(id);
            // Quotes and markup in the stored names exercise the path from the database into the
            // rows.
            d->set_name(QStringLiteral("Объект \"%1\" <b>").arg(id).toStdString());
            d->set_iddevtype(1);
            d->set_idupdate(1);
        }
        DevicesListDbManager::dbUpdateDeviceList(cache.database(), &account, objects);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        PBDevStates quiet;
        for (int id = 1; id <= count; ++id)
            *quiet.add_states() = pushedState(id, 10 + id, now - 60, false);
        QVERIFY(DevicesListDbManager::dbUpdateDevStates(cache.database(), quiet));
        DevicesList list;
        list.setDatabase(cache.database());
        list.init();
        list.reload(false);
        // The manager is pointed at the real list's proxy. The scope guard puts the test tree back
        // on every exit, including a failed QVERIFY, which returns early.
        manager->setDevicesModel(list.proxyModel());
        const auto detach = qScopeGuard([this] { manager->setDevicesModel(devices.get()); });
        // The lambda from init would write marks into the test tree, so marks are routed to the
        // real list instead.
        disconnect(manager.get(), &AlarmsManager::favoriteMarkRequested, this, nullptr);
        connect(manager.get(), &AlarmsManager::favoriteMarkRequested, &list,
            &DevicesList::setFavoriteMark);

        // The alarms go up; the list reads the states quietly and the run is
        // then announced in one change.
        PBDevStates raised;
        for (int id : alarmed)
            *raised.add_states() = pushedState(id, 20 + id, now, true);
        QVERIFY(DevicesListDbManager::dbUpdateDevStates(cache.database(), raised));
        QmlTreeModel* model = list.treeModel();
        {
            // updateDevStates changes the rows while the model's signals are blocked. The manager
            // learns of the alarms only from the ranged dataChanged below.
            const QSignalBlocker quietly(model);
            list.updateDevStates();
        }
        // For first == 0, object 1's parent row stands for the group. The run then starts above
        // every object.
        QmlTreeModelItem* firstItem = model->itemByTag(first == 0 ? 1 : first);
        if (first == 0)
            firstItem = firstItem->parent;
        // An empty roles list announces every role for the run from firstItem's row to the last
        // object's row.
        emit model->dataChanged(
            model->indexOfItem(firstItem), model->indexOfItem(model->itemByTag(last)), {});

        QTRY_COMPARE(alarmIds(), listed);
        for (int id : listed)
            QTRY_VERIFY(detailsIn(id));
        // One details call for each listed alarm: the run did not ask twice about anything.
        QCOMPARE(server->procedureCalls(AlarmInfo).size(), listed.size());
        // Checked again after all details are in, so late answers have not reordered or added
        // rows.
        QCOMPARE(alarmIds(), listed);
    }

    // An object's alarm goes up while another alarm's details are being
    // fetched, so it waits its turn, and goes down again before its turn
    // comes: when it is taken up, its flag is down and no alarm is raised.
    // The real objects list announces a favourite mark at once, so marking
    // the object would remove the row being made.
    void alarmClearedWhileWaitingIsNotRaised_data()
    {
        QTest::addColumn<bool>("favourite");
        QTest::newRow("not a favourite") << false;
        QTest::newRow("a favourite already") << true;
    }
    void alarmClearedWhileWaitingIsNotRaised()
    {
        QFETCH(bool, favourite);
        TemporaryCache cache(QStringLiteral("alarms_cleared_waiting"));
        QVERIFY(cache.isValid());
        UserAccount account;
        account.idUser = 1;
        PBDeviceList objects;
        for (int id = 1; id <= 3; ++id) {
            PBDevice* d = objects.add_device();
            d->set_iddev(id);
            d->set_name(QStringLiteral("Объект \"%1\" <b>%1%</b>").arg(id).toStdString());
            d->set_iddevtype(1);
            d->set_idupdate(1);
        }
        DevicesListDbManager::dbUpdateDeviceList(cache.database(), &account, objects);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Each pushAlarm pre-increments the counter, so every pushed state is newer than the last
        // one stored.
        qint64 idUpdate = 10;
        auto pushAlarm = [&](int id, bool alarm) {
            PBDevStates states;
            *states.add_states() = pushedState(id, ++idUpdate, now, alarm);
            return DevicesListDbManager::dbUpdateDevStates(cache.database(), states);
        };
        for (int id = 1; id <= 3; ++id)
            QVERIFY(pushAlarm(id, false));
        DevicesList list;
        list.setDatabase(cache.database());
        list.init();
        list.reload(false);
        // The mark is set before the manager is attached, so it is already in place when object
        // 2's alarm is taken up.
        if (favourite)
            list.setFavoriteMark(2, true);
        manager->setDevicesModel(list.proxyModel());
        const auto detach = qScopeGuard([this] { manager->setDevicesModel(devices.get()); });
        disconnect(manager.get(), &AlarmsManager::favoriteMarkRequested, this, nullptr);
        connect(manager.get(), &AlarmsManager::favoriteMarkRequested, &list,
            &DevicesList::setFavoriteMark);
        auto listFavorite = [&list](int id) {
            return list.treeModel()->itemByTag(id)->jsonValue(QStringLiteral("f_favorite")).toInt();
        };

        // Object 1's alarm: its details are asked for and held back.
        answerDetails = false;
        QVERIFY(pushAlarm(1, true));
        list.updateDevStates();
        QCOMPARE(alarmIds(), QList<int>({ 1 }));
        // The request travels to the server asynchronously, so the case polls until the handler
        // has parked it.
        QTRY_COMPARE(heldDetails.size(), 1);

        // Object 2's alarm goes up and down while object 1's details are out.
        QVERIFY(pushAlarm(2, true));
        list.updateDevStates();
        QVERIFY(pushAlarm(2, false));
        list.updateDevStates();
        // Object 2 gets no row yet: it waits behind object 1's outstanding details.
        QCOMPARE(alarmIds(), QList<int>({ 1 }));

        // Object 1's details come in; object 2 is taken up with its flag down.
        answerDetails = true;
        // Replying lets the manager take up object 2. Its flag is down by then, so no row and no
        // details call follow.
        answerHeldDetails();
        QTRY_VERIFY(detailsIn(1));
        // Lets pending traffic settle before the calls are counted, so a request for object 2
        // would show up.
        QVERIFY(server->roundTrip());
        QCOMPARE(alarmIds(), QList<int>({ 1 }));
        QCOMPARE(manager->alarmsWidget()->windowTitle(), QStringLiteral("Активные тревоги [1]"));
        QCOMPARE(server->procedureCalls(AlarmInfo).size(), 1);
        // Object 2's mark is left as it was, set or not, because no alarm was raised for it.
        QCOMPARE(listFavorite(2), favourite ? 1 : 0);
        QCOMPARE(listFavorite(1), 1);

        // Object 2's next alarm is raised as usual.
        QVERIFY(pushAlarm(2, true));
        list.updateDevStates();
        QTRY_COMPARE(alarmIds(), QList<int>({ 1, 2 }));
        QTRY_VERIFY(detailsIn(2));
        QCOMPARE(listFavorite(2), 1);
        QVERIFY(manager->isSirenOn());
    }

    void alarmWithoutDataSaysSo()
    {
        // Object 2's details come back with the has-data column at 0.
        noDataFor = { 2 };
        raise(2);
        QTRY_COMPARE(alarmRow(2).value(QStringLiteral("alarmName")).toString(),
            QStringLiteral("Нет данных о тревоге"));
        // Without alarm data there is no alarm point to look up, so no alarmAddress is added.
        QVERIFY(!alarmRow(2).contains(QStringLiteral("alarmAddress")));
    }

    void alarmDownRemovesItsRow()
    {
        raise(1);
        raise(2);
        QTRY_COMPARE(alarmIds(), QList<int>({ 1, 2 }));
        QTRY_VERIFY(detailsIn(2));
        // Lowering one flag removes only its row, drops the favourite mark the manager set, and
        // updates the count in the title.
        lower(1);
        QCOMPARE(alarmIds(), QList<int>({ 2 }));
        QCOMPARE(favorite(1), 0);
        QCOMPARE(manager->alarmsWidget()->windowTitle(), QStringLiteral("Активные тревоги [1]"));

        // QPointer turns null when the dock is deleted, which happens once the last alarm goes.
        QPointer<AlarmsWidget> dock = manager->alarmsWidget();
        lower(2);
        QVERIFY(alarmIds().isEmpty());
        QVERIFY(!dock);
        QVERIFY(!manager->isSirenOn());
        QCOMPARE(favorite(2), 0);
        // The list view survives the dock and comes back in the next one.
        QVERIFY(manager->listView()->parentWidget() == nullptr);
        raise(3);
        QVERIFY(manager->alarmsWidget());
        QCOMPARE(manager->alarmsWidget()->widget(), manager->listView());
    }

    void operatorsFavouriteIsKept()
    {
        // The operator marked this object before the alarm. Lowering the alarm must not remove a
        // mark the manager did not set.
        setKey(3, QStringLiteral("f_favorite"), 1);
        raise(3);
        QTRY_VERIFY(detailsIn(3));
        lower(3);
        QCOMPARE(favorite(3), 1);
    }

    void guardUnitsFollowTheirState()
    {
        raise(1);
        QTRY_VERIFY(detailsIn(1));
        auto guardIds = [this] {
            QList<int> ids;
            for (const QJsonValue& g : alarmRow(1).value(QStringLiteral("guards")).toArray())
                ids << g.toObject().value(QStringLiteral("idDev")).toInt();
            return ids;
        };
        QCOMPARE(guardIds(), QList<int>({ 10 }));
        // Units follow f_offline live. A unit coming online is added after those already listed,
        // so unit 10 returns behind unit 11.
        setKey(11, QStringLiteral("f_offline"), 0);
        QCOMPARE(guardIds(), QList<int>({ 10, 11 }));
        setKey(10, QStringLiteral("f_offline"), 1);
        QCOMPARE(guardIds(), QList<int>({ 11 }));
        setKey(10, QStringLiteral("f_offline"), 0);
        QCOMPARE(guardIds(), QList<int>({ 11, 10 }));
    }

    void newestRowBecomesCurrentAndSelectsTheObject()
    {
        // Counts showObjectInfo emissions, which come from the delayed choice of the newest row.
        QSignalSpy shown(manager.get(), &AlarmsManager::showObjectInfo);
        raise(3);
        raise(1);
        QTRY_COMPARE(alarmIds(), QList<int>({ 3, 1 }));
        // A second after the last new row it is made current, which shows
        // the object and selects it in the objects list.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toInt(), 1);
        QTRY_VERIFY(source()->currentItem());
        QCOMPARE(source()->currentItem()->tag().toInt(), 1);

        // A guard unit clicked in a row selects that unit.
        manager->alarmList()->leftClick(0, QStringLiteral("{\"idDev\": 10}"));
        QCOMPARE(source()->currentItem()->tag().toInt(), 10);
    }

    void muteSilencesTheSiren()
    {
        QSignalSpy muted(manager.get(), &AlarmsManager::muteSoundChanged);
        // A mute set before the alarm keeps the siren off. Unmuting turns it on while an alarm is
        // active.
        manager->setMuteSound(true);
        raise(1);
        QVERIFY(!manager->isSirenOn());
        manager->setMuteSound(false);
        QVERIFY(manager->isSirenOn());
        manager->setMuteSound(true);
        QVERIFY(!manager->isSirenOn());
        // The last alarm gone: the mute is reset for the next one.
        lower(1);
        QVERIFY(!manager->isMuted());
        QCOMPARE(muted.last().first().toBool(), false);
    }

    void resetOfTheObjectsListClearsEverything()
    {
        raise(1);
        QPointer<AlarmsWidget> dock = manager->alarmsWidget();
        // Clearing the source tree removes every row, deletes the dock and stops the siren.
        source()->clear();
        QVERIFY(alarmIds().isEmpty());
        QVERIFY(!dock);
        QVERIFY(!manager->isSirenOn());
    }

    void dockRefusesToClose()
    {
        raise(1);
        // Answers the message box the close attempt opens and records its title and text. The dock
        // must stay open while an alarm is active.
        ModalAnswerer answerer;
        manager->alarmsWidget()->close();
        QTRY_COMPARE(answerer.count(), 1);
        QCOMPARE(answerer.titles().first(), QStringLiteral("Невозможно закрыть окно"));
        QCOMPARE(answerer.texts().first(), QStringLiteral("Есть активные тревоги!"));
        QVERIFY(manager->alarmsWidget()->isVisible());
    }

    // A button pressed on one row, then, while its question is open, another
    // row becomes current (or every alarm clears); the command must still go
    // to the object of the pressed row.
    void engineCommandGoesToThePressedRow_data()
    {
        // button 1 blocks and 2 unblocks. answer is the text of the button pressed in the
        // question. meanwhile is what happens while the question is open. expectedCommands is how
        // many commands should reach the server.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("expectedCommands");
        QTest::newRow("block, yes") << 1 << "&Yes"
                                    << "" << 1;
        QTest::newRow("unblock, yes") << 2 << "&Yes"
                                      << "" << 1;
        QTest::newRow("block, no") << 1 << "&No"
                                   << "" << 0;
        QTest::newRow("block, other row current") << 1 << "&Yes"
                                                  << "select" << 1;
        QTest::newRow("unblock, other row current") << 2 << "&Yes"
                                                    << "select" << 1;
        QTest::newRow("block, alarms cleared") << 1 << "&Yes"
                                               << "clear" << 1;
    }
    void engineCommandGoesToThePressedRow()
    {
        QFETCH(int, button);
        QFETCH(QString, answer);
        QFETCH(QString, meanwhile);
        QFETCH(int, expectedCommands);
        raise(1);
        raise(2);
        QTRY_VERIFY(detailsIn(1) && detailsIn(2));

        ModalAnswerer answerer;
        answerer.setButtonText(answer);
        QString question;
        // Runs while the question is modal. This is where another row is made current or both
        // alarms are lowered before the answer is given.
        answerer.setBeforeAnswer([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                question = box->text();
            if (meanwhile == QLatin1String("select"))
                alarms()->setCurrentItem(alarms()->itemByTag(2), true);
            else if (meanwhile == QLatin1String("clear")) {
                lower(1);
                lower(2);
            }
            return true;
        });
        pressButton(1, button);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.titles().first(),
            button == 1 ? QStringLiteral("Блокировка двигателя")
                        : QStringLiteral("Разблокировка двигателя"));
        // The question names the pressed row's object as [id] name, fixed before anything changes
        // meanwhile.
        QVERIFY(question.contains(QStringLiteral("[1] Лада")));

        // Polls, since the commands travel asynchronously. With No pressed the count stays at 0.
        QTRY_COMPARE(server->countOfType(PTRunMotorBlock), expectedCommands);
        QVERIFY(server->roundTrip());
        const auto commands = motorCommands();
        QCOMPARE(commands.size(), expectedCommands);
        // Every command goes to object 1, the pressed row, whatever became current meanwhile. ison
        // is true only for the block button.
        for (const PBRunMotorBlock& c : commands) {
            QCOMPARE(c.iddev(), 1);
            QCOMPARE(c.ison(), button == 1);
        }
    }

    void objectNameIsShownAsText()
    {
        raise(2);
        QTRY_VERIFY(detailsIn(2));
        ModalAnswerer answerer;
        QString question;
        answerer.setBeforeAnswer([&](QWidget* modal) {
            // The cast is unchecked because the block button's question is expected to be a
            // message box.
            question = qobject_cast<QMessageBox*>(modal)->text();
            return true;
        });
        pressButton(2, 1);
        // The markup in object 2's name appears escaped in the question's text.
        QVERIFY(question.contains(QStringLiteral("Газель &lt;b&gt;")));
    }

    void cancelGoesToTheObjectOfTheForm_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "";
        QTest::newRow("other row current") << "select";
        QTest::newRow("other row's cancel pressed") << "press";
    }
    void cancelGoesToTheObjectOfTheForm()
    {
        QFETCH(QString, meanwhile);
        raise(1);
        raise(2);
        QTRY_VERIFY(detailsIn(1) && detailsIn(2));
        QTRY_VERIFY(alarmRow(1).contains(QStringLiteral("alarmAddress")));

        // Button 3 opens the report form for row 1, carrying the object's id as a property.
        pressButton(1, 3);
        QPointer<QDialog> dialog = reportDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->property("idDev").toInt(), 1);
        // The report box starts unchecked because each case begins with fresh settings.
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("chBoxReport"))->isChecked());
        if (meanwhile == QLatin1String("select"))
            alarms()->setCurrentItem(alarms()->itemByTag(2), true);
        else if (meanwhile == QLatin1String("press"))
            pressButton(2, 3); // a second form is refused
        QCOMPARE(reportDialog(), dialog.data());

        // Confirming sends the cancel and the report for object 1, not for the current or the
        // other pressed row.
        confirmReport(dialog);
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(server->procedureCalls(ReportAlarm).size(), 1);
        // The cancel call takes the object id first and the user id second, the reverse of the
        // report call.
        const PBGetTable cancel = server->procedureCalls(CancelAlarm).first();
        QCOMPARE(cancel.values(0).vint(), 1);
        QCOMPARE(cancel.values(1).vdefined(), DFIdUser);
        const PBGetTable report = server->procedureCalls(ReportAlarm).first();
        // The checks cover the user id, object id, alarm time, event id and, last, the JSON. The
        // third value is not checked.
        QCOMPARE(report.values_size(), 6);
        QCOMPARE(report.values(0).vdefined(), DFIdUser);
        QCOMPARE(report.values(1).vint(), 1);
        QCOMPARE(report.values(3).vunixtime(), 1700000000u);
        QCOMPARE(report.values(4).vint(), 501);
        const QJsonObject json
            = QJsonDocument::fromJson(QByteArray::fromStdString(report.values(5).vstring()))
                  .object();
        // With the report box unchecked, the JSON holds only these five keys. QJsonObject::keys
        // returns them sorted.
        QCOMPARE(json.keys(), QStringList({ "address", "lat", "lon", "name", "tmServ" }));
        QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Тревожная кнопка"));
        // tmServ is the server time from alarmTable, 65 seconds after the alarm time.
        QCOMPARE(json.value(QStringLiteral("tmServ")).toInt(), 1700000065);
        // The row stays until the objects list lowers the flag.
        QCOMPARE(alarmIds(), QList<int>({ 1, 2 }));
    }

    void reportFormNeedsADecision()
    {
        raise(1);
        QTRY_VERIFY(detailsIn(1));
        pressButton(1, 3);
        QPointer<QDialog> dialog = reportDialog();
        QVERIFY(dialog);
        auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("chBoxReport"));
        auto* decision = dialog->findChild<QComboBox*>(QStringLiteral("cmBoxResult"));
        auto* op = dialog->findChild<QComboBox*>(QStringLiteral("cmBoxOperator"));
        auto* comment = dialog->findChild<QLineEdit*>(QStringLiteral("edComment"));
        // Checking the box enables the report form, whose decision list starts on its placeholder
        // entry.
        check->setChecked(true);
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("formReport"))->isEnabled());
        QCOMPARE(decision->currentText(), QStringLiteral("Выберите..."));
        QCOMPARE(decision->count(), 3);

        {
            ModalAnswerer answerer;
            // The answerer skips the report dialog itself and answers only the warning it opens.
            answerer.setBeforeAnswer([&](QWidget* modal) { return modal != dialog; });
            confirmReport(dialog);
            QCOMPARE(answerer.count(), 1);
            QCOMPARE(answerer.titles().first(), QStringLiteral("Рапорт"));
            QCOMPARE(answerer.texts().first(), QStringLiteral("Необходимо указать решение"));
        }
        // The refused form stays open, and no cancel has been sent.
        QVERIFY(dialog);
        QCOMPARE(server->procedureCalls(CancelAlarm).size(), 0);

        decision->setEditText(QStringLiteral("Выехал наряд"));
        // An operator left at the placeholder is left out of the JSON. A blank comment is sent
        // exactly as typed.
        op->setEditText(QStringLiteral("Выберите..."));
        comment->setText(QStringLiteral("   "));
        confirmReport(dialog);
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(server->procedureCalls(ReportAlarm).size(), 1);
        const QJsonObject json = QJsonDocument::fromJson(
            QByteArray::fromStdString(
                server->procedureCalls(ReportAlarm).first().values(5).vstring()))
                                     .object();
        QCOMPARE(json.value(QStringLiteral("solution")).toString(), QStringLiteral("Выехал наряд"));
        QVERIFY(!json.contains(QStringLiteral("operator")));
        QCOMPARE(json.value(QStringLiteral("comment")).toString(), QStringLiteral("   "));

        // The check box state is remembered for the next form.
        pressButton(1, 3);
        QVERIFY(reportDialog());
        QVERIFY(reportDialog()->findChild<QCheckBox*>(QStringLiteral("chBoxReport"))->isChecked());
        // Reject closes the form without sending anything.
        reportDialog()->reject();
    }

    void alarmClearingWhileTheWarningIsOpen()
    {
        raise(1);
        QTRY_VERIFY(detailsIn(1));
        pressButton(1, 3);
        QPointer<QDialog> dialog = reportDialog();
        QPointer<AlarmsWidget> dock = manager->alarmsWidget();
        dialog->findChild<QCheckBox*>(QStringLiteral("chBoxReport"))->setChecked(true);
        ModalAnswerer answerer;
        // The warning about the missing decision is open when the last alarm is lowered. The dock
        // and form must close, and no cancel may be sent.
        answerer.setBeforeAnswer([&](QWidget* modal) {
            if (modal == dialog)
                return false;
            lower(1);
            return true;
        });
        confirmReport(dialog);
        QCOMPARE(answerer.count(), 1);
        QVERIFY(alarmIds().isEmpty());
        QTRY_VERIFY(!dock);
        QVERIFY(!dialog);
        QCOMPARE(server->procedureCalls(CancelAlarm).size(), 0);
        // The console works on.
        raise(2);
        QVERIFY(manager->alarmsWidget());
    }

    void listButtonsReachTheManager_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("block") << "btnLock"
                               << "Блокировка двигателя";
        QTest::newRow("unblock") << "btnUnlock"
                                 << "Разблокировка двигателя";
        QTest::newRow("cancel") << "btnCancel"
                                << "Отбой тревоги";
    }
    void listButtonsReachTheManager()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        raise(1);
        raise(2);
        QTRY_VERIFY(detailsIn(1) && detailsIn(2));
        QQuickWidget* view = manager->listView();
        QTRY_VERIFY(view->rootObject());
        // The first card's button while the second row is current: the
        // press makes its own row current first.
        QTest::qWait(1100); // past the newest-row selection's one-second timer itself
        // Room for both cards.
        manager->alarmsWidget()->setFloating(true);
        manager->alarmsWidget()->resize(1000, 600);
        QTRY_VERIFY(view->height() > 400);
        alarms()->setCurrentItem(alarms()->itemByTag(2), true);
        QList<QQuickItem*> buttons;
        // One button of the given name per card, two cards, found by polling until both delegates
        // exist.
        QTRY_COMPARE((buttons = itemsNamed(view->rootObject(), button)).size(), 2);
        // Sorted by scene y, so the first button sits on the top card, row 1.
        std::sort(buttons.begin(), buttons.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QQuickItem* target = buttons.first();
        const QPoint at
            = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        // The click point must lie inside the view, or the click would miss the delegate.
        QVERIFY(view->rect().contains(at));
        ModalAnswerer answerer;
        // The report form stays open for inspection. Only other modals, such as the block
        // question, are answered.
        answerer.setBeforeAnswer([&](QWidget* modal) { return modal != reportDialog(); });
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(alarms()->currentItem());
        // The press makes its own card's row current before acting, though row 2 was current.
        QCOMPARE(alarms()->currentItem()->tag().toInt(), 1);
        if (button == QLatin1String("btnCancel")) {
            QVERIFY(reportDialog());
            QCOMPARE(reportDialog()->windowTitle(), title);
            QCOMPARE(reportDialog()->property("idDev").toInt(), 1);
        } else {
            QTRY_COMPARE(answerer.count(), 1);
            QCOMPARE(answerer.titles().first(), title);
        }
    }

    // The card drawn as current is the alarm the console acts on: after a
    // click on a card, after the program chooses the newest alarm, and after
    // the clicked alarm ends and the program chooses the one in its place.
    void highlightedCardIsTheCurrentAlarm()
    {
        raise(1);
        raise(2);
        raise(3);
        QTRY_VERIFY(detailsIn(1) && detailsIn(2) && detailsIn(3));
        QQuickWidget* view = manager->listView();
        QTRY_VERIFY(view->rootObject());
        manager->alarmsWidget()->setFloating(true);
        manager->alarmsWidget()->resize(1000, 700);
        QTRY_VERIFY(view->height() > 500);
        auto* list = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("alarmsList"));
        QVERIFY(list);
        // The probe reads the QML list's current index and the rows drawn in the highlight colour.
        QmlListProbe probe(view, list, QColor("#FFF3F0"));
        QmlTreeProxyModel* proxy = manager->alarmList();
        QTRY_COMPARE(probe.count(), 3);
        // An alarm is shown as current only when the model's current item, the proxy's row, the
        // view's current index and the single highlighted row all agree on it.
        const auto shows = [&](int id) {
            const int row = alarmIds().indexOf(id);
            return row >= 0 && alarms()->currentItem()
                && alarms()->currentItem()->tag().toInt() == id && proxy->rowIndex() == row
                && probe.currentIndex() == row && probe.highlightedRows() == QList<int> { row };
        };
        // The newest alarm is chosen a moment after it came.
        QTRY_VERIFY(shows(3));

        QVERIFY(probe.click(0));
        QTRY_VERIFY(shows(1));
        QVERIFY(probe.click(1));
        QTRY_VERIFY(shows(2));
        // The clicked alarm ends: the one now in its place is chosen.
        lower(2);
        QTRY_COMPARE(alarmIds(), (QList<int> { 1, 3 }));
        QTRY_VERIFY(shows(3));
        QVERIFY(probe.click(0));
        QTRY_VERIFY(shows(1));
        // A new alarm: the newest is chosen again.
        raise(2);
        QTRY_COMPARE(alarmIds(), (QList<int> { 1, 3, 2 }));
        QTRY_VERIFY(shows(2));
        QVERIFY(probe.click(0));
        QTRY_VERIFY(shows(1));
    }

    void listViewShowsTheRows()
    {
        raise(1);
        raise(2);
        QTRY_VERIFY(detailsIn(1) && detailsIn(2));
        QTRY_VERIFY(alarmRow(1).contains(QStringLiteral("alarmAddress")));
        // On failure, the first QML error is printed.
        QVERIFY2(manager->listView()->errors().isEmpty(),
            qPrintable(manager->listView()->errors().value(0).toString()));
        QQuickItem* root = manager->listView()->rootObject();
        QVERIFY(root);
        auto* list = root->findChild<QQuickItem*>();
        QVERIFY(list);
        // The first child of the root is expected to report one delegate per alarm row.
        QTRY_COMPARE(QQmlProperty::read(root->childItems().first(), "count").toInt(), 2);
        // A non-null framebuffer shows that the view drew the rows.
        const QImage image = manager->listView()->grabFramebuffer();
        QVERIFY(!image.isNull());
        // When ALARMS_SCREENSHOT names a file, the whole window is saved there for viewing.
        const QString shot = qEnvironmentVariable("ALARMS_SCREENSHOT");
        if (!shot.isEmpty())
            window->grab().save(shot);
    }
};

QTEST_MAIN(TestAlarmsManager)
#include "tst_alarmsmanager.moc"
