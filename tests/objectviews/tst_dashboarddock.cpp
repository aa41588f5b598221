// The object dashboard on the objects list of a real cache: the shown item,
// its address through a scripted HTTP geocoder (late, stale and orphaned
// answers), the data groups with their heights and setting, and the QML
// view loading cleanly under the software backend.
#include "objects/dashboarddock.h"
#include "objects/deviceslist.h"
#include "objectviewsseed.h"

#include "../objects/objectsfixture.h"
#include "httptestserver.h"
#include "logcapture.h"
#include "map/geocoder.h"
#include "map/httpgeocoder.h"
#include "temporarysettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QtTest>

namespace {

// Each answer names its request: "lat <latitude>".
HttpTestServer::Response reverseAnswer(const HttpTestServer::Request& r)
{
    const QJsonObject geocoding { { "street", "lat " + r.query().queryItemValue("lat") } };
    const QJsonObject root { { "type", "FeatureCollection" },
        { "features",
            QJsonArray {
                QJsonObject { { "properties", QJsonObject { { "geocoding", geocoding } } } } } } };
    HttpTestServer::Response response;
    response.contentType = "application/json";
    response.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return response;
}

QString addressFor(double lat)
{
    return "lat " + QString::number(lat, 'f', 6);
}

} // namespace

class TestDashboardDock : public QObject
{
    Q_OBJECT

    HttpTestServer http;
    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<DevicesList> list;
    std::unique_ptr<Geocoder> geocoder;
    qint64 stateUpdate = 100;

    void setState(int id, double lon, double lat, const QString& inputs = "0,1,12.5")
    {
        QVERIFY(cache->exec(
            "update device set tm_event=1700000000, lon=?, lat=?, a_inputs=?, "
            "a_inputs_raw='0,4095', is_moving='true', speed=40, id_update=? where id_dev=?",
            { lon, lat, inputs, ++stateUpdate, id }));
    }
    // The dashboard as the objects tab sets it up.
    std::unique_ptr<DeviceDashboard> makeDashboard(Geocoder* coder)
    {
        auto dash = std::make_unique<DeviceDashboard>();
        dash->setDevicesModel(list->proxyModel());
        dash->setGeocoder(coder);
        dash->init();
        return dash;
    }
    void choose(int tag) { list->treeModel()->setCurrentItemByTag(tag); }
    int reverseRequests() const { return http.requestCount("/reverse/"); }

private slots:
    void initTestCase()
    {
        QVERIFY(http.isListening());
        http.route("/reverse/", reverseAnswer);
    }
    void init()
    {
        http.setDelay("/reverse/", 0);
        http.clearRequests();
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        QVERIFY(seedObjectViewsCache(*cache));
        setState(10, 37.61, 55.75);
        setState(11, 37.61, 55.75); // where 10 is
        setState(12, 37.5, 55.6);
        list = std::make_unique<DevicesList>();
        list->setDatabase(cache->database());
        list->init();
        list->reload(false);
        geocoder = std::make_unique<Geocoder>(http.url("/reverse/").toString());
    }
    void cleanup()
    {
        geocoder.reset();
        list.reset();
        cache.reset();
    }

    void heights_data()
    {
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("height");
        QTest::newRow("nothing") << 0u << 0;
        QTest::newRow("default") << 153u << 42;
        QTest::newRow("everything") << 255u << 225;
        QTest::newRow("address") << 2u << 35;
        QTest::newRow("sensors") << 32u << 120;
        QTest::newRow("status stripe only") << 128u << 0;
    }
    void heights()
    {
        QFETCH(uint, mask);
        QFETCH(int, height);
        DeviceDashboard dash;
        QSignalSpy changed(&dash, &DeviceDashboard::dataMaskChanged);
        dash.setDataMask(mask);
        QCOMPARE(dash.dataMask(), mask);
        QCOMPARE(dash.minimumHeight(), height);
        QCOMPARE(dash.maximumHeight(), 1000);
        QCOMPARE(changed.count(), 1);
    }

    void inputsDisplayForm_data()
    {
        QTest::addColumn<QJsonValue>("inputs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("example") << QJsonValue("0,1,12.5") << "2=1 3=12.5 ";
        QTest::newRow("zeros") << QJsonValue("0,0,0") << "";
        QTest::newRow("empty") << QJsonValue("") << "";
        QTest::newRow("unreadable and empty parts") << QJsonValue("x,,3") << "3=3 ";
        QTest::newRow("six digits") << QJsonValue("1234.5678,-0.5") << "1=1234.57 2=-0.5 ";
        QTest::newRow("not a text") << QJsonValue(5) << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    }
    void inputsDisplayForm()
    {
        QFETCH(QJsonValue, inputs);
        QFETCH(QString, shown);
        DeviceDashboard dash;
        QSignalSpy changed(&dash, &DeviceDashboard::itemChanged);
        QJsonObject item { { "tag", "10" }, { "a_inputs_raw", "7" } };
        if (!inputs.isUndefined())
            item.insert("a_inputs", inputs);
        dash.setItem(item);
        QCOMPARE(dash.item().value("a_inputs").toString(), shown);
        QCOMPARE(dash.item().value("a_inputs_raw").toString(), QStringLiteral("1=7 "));
        QCOMPARE(changed.count(), 1);
    }

    // Choosing an object says "не найден" at once and the answer replaces
    // it; the same coordinates ask nothing; a live move asks again without
    // the intermediate text.
    void addressFlow()
    {
        auto dash = makeDashboard(geocoder.get());
        // A group row right after construction: no coordinates, no request.
        choose(-5);
        QCOMPARE(dash->item().value("tag").toString(), QStringLiteral("-5"));
        QCOMPARE(dash->address(), QString());

        QSignalSpy address(dash.get(), &DeviceDashboard::addressChanged);
        choose(10);
        QCOMPARE(dash->item().value("name").toString(), QStringLiteral("КАМАЗ 1"));
        QCOMPARE(dash->address(), QStringLiteral("не найден"));
        QTRY_COMPARE(dash->address(), addressFor(55.75));
        QCOMPARE(reverseRequests(), 1);
        QCOMPARE(address.count(), 2);

        choose(11); // at the same place
        QCOMPARE(dash->item().value("name").toString(), QStringLiteral("камаз 2"));
        QCOMPARE(dash->address(), addressFor(55.75));
        QCOMPARE(reverseRequests(), 1);

        // The shown object moves: asked again, the old address stays meanwhile.
        address.clear();
        setState(11, 37.62, 55.76);
        list->updateDevStates();
        QCOMPARE(dash->item().value("lat").toDouble(), 55.76);
        QCOMPARE(dash->address(), addressFor(55.75));
        QTRY_COMPARE(dash->address(), addressFor(55.76));
        QCOMPARE(address.count(), 1);
        QCOMPARE(reverseRequests(), 2);
    }

    // Changes of other rows, and of "Без группы", leave the dashboard alone.
    void otherRowsDoNotTouchIt()
    {
        auto dash = makeDashboard(nullptr);
        choose(10);
        QSignalSpy item(dash.get(), &DeviceDashboard::itemChanged);
        setState(12, 37.7, 55.8);
        list->updateDevStates();
        const QModelIndex noGroup = list->treeModel()->indexOfItem(list->treeModel()->itemByTag(0));
        QVERIFY(noGroup.isValid());
        emit list->treeModel()->dataChanged(noGroup, noGroup);
        QCOMPARE(item.count(), 0);
        QCOMPARE(dash->item().value("lat").toDouble(), 55.75);

        setState(10, 37.9, 55.9, "0,0");
        list->updateDevStates();
        QCOMPARE(item.count(), 1);
        QCOMPARE(dash->item().value("lat").toDouble(), 55.9);
        QCOMPARE(dash->item().value("a_inputs").toString(), QString());
        // Without a geocoder the address is never set.
        QCOMPARE(dash->address(), QString());
    }

    // Only the answer for the coordinates asked last is shown.
    void staleAnswerIsDropped()
    {
        auto dash = makeDashboard(geocoder.get());
        http.setDelay("/reverse/", 400);
        choose(10);
        QTRY_COMPARE(reverseRequests(), 1);
        http.setDelay("/reverse/", 0);
        choose(12);
        QTRY_COMPARE(dash->address(), addressFor(55.6));
        QTRY_COMPARE(geocoder->httpGeocoder()->pendingCount(), 0);
        QCOMPARE(dash->address(), addressFor(55.6));
    }

    // An answer that arrives after the dashboard was closed goes nowhere.
    void answerAfterCloseIsDropped()
    {
        QPointer<DeviceDashboard> dash = makeDashboard(geocoder.get()).release();
        http.setDelay("/reverse/", 300);
        dash->show();
        choose(10);
        QTRY_COMPARE(reverseRequests(), 1);
        QVERIFY(dash->close());
        QTRY_VERIFY(dash.isNull());
        QTRY_COMPARE(geocoder->httpGeocoder()->pendingCount(), 0);
        // The list goes on without it.
        choose(12);
    }

    // The context menu: entries in order, the setting written at each toggle
    // and the view reloaded.
    void menuTogglesGroups()
    {
        TemporarySettings settings;
        auto dash = makeDashboard(nullptr);
        dash->buildMenu(settings.settings());
        QCOMPARE(dash->dataMask(), 153u);
        QCOMPARE(dash->minimumHeight(), 42);
        const QList<QAction*> actions = dash->contextMenu()->actions();
        QStringList titles;
        for (QAction* a : actions)
            titles << a->text() + (a->isChecked() ? "+" : "");
        QCOMPARE(titles,
            (QStringList { "Адрес", "Время+", "Датчики", "Координаты", "Сост. входов+",
                "Сост. входов (raw)+", "Стоянка/Движение" }));

        QQuickItem* before = dash->view()->rootObject();
        QVERIFY(before);
        QPointer<QQuickItem> oldRoot = before;
        actions.at(2)->trigger(); // "Датчики"
        QCOMPARE(dash->dataMask(), 185u);
        QCOMPARE(settings.storedValue("DashboardMask").toUInt(), 185u);
        QCOMPARE(dash->minimumHeight(), 162);
        QVERIFY(oldRoot.isNull()); // the view was reloaded
        QVERIFY(dash->view()->rootObject());
        actions.at(2)->trigger();
        QCOMPARE(dash->dataMask(), 153u);
        QCOMPARE(settings.storedValue("DashboardMask").toUInt(), 153u);
        QCOMPARE(dash->minimumHeight(), 42);

        // A stored mask is read back by the next dashboard.
        actions.at(0)->trigger();
        DeviceDashboard next;
        next.buildMenu(settings.settings());
        QCOMPARE(next.dataMask(), 155u);
        QVERIFY(next.contextMenu()->actions().at(0)->isChecked());
    }

    // The view loads without a single QML warning, empty or full, and shows
    // what the properties hold.
    void viewLoadsCleanly_data()
    {
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("tag");
        QTest::newRow("default, no object") << 153u << 0;
        QTest::newRow("everything, a group") << 255u << -5;
        QTest::newRow("everything, an object") << 255u << 10;
        QTest::newRow("nothing") << 0u << 10;
    }
    void viewLoadsCleanly()
    {
        QFETCH(uint, mask);
        QFETCH(int, tag);
        QVERIFY(cache->exec(
            "insert into sensor_events (id_dev,id_sensor,name,type,value,color,message,order_num) "
            "values (10,1,'Зажигание',2,1,5614080,NULL,0),(10,2,'Топливо',1,NULL,NULL,'нет "
            "связи',1)"));
        QVERIFY(cache->exec("update device set id_update_sensors = 900 where id_dev = 10"));
        list->updateDevStatesSensors();
        LogCapture log;
        DeviceDashboard dash;
        dash.setDevicesModel(list->proxyModel());
        dash.setDataMask(mask);
        if (tag)
            choose(tag);
        dash.init();
        dash.resize(360, 260);
        dash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dash));
        QCOMPARE(dash.view()->status(), QQuickWidget::Ready);
        QQuickItem* root = dash.view()->rootObject();
        QVERIFY(root);
        QCOMPARE(root->findChild<QQuickItem*>("sensorsList")->isVisible(), bool(mask & 32));
        QCOMPARE(root->findChild<QQuickItem*>("timeLine")->isVisible(), bool(mask & 1));
        QCOMPARE(root->findChild<QQuickItem*>("statusStripe")->isVisible(), bool(mask & 128));
        if (tag == 10 && (mask & 32))
            QTRY_COMPARE(root->findChild<QQuickItem*>("sensorsList")->property("count").toInt(), 2);
        dash.setAddress("Москва, Тверская улица, 7");
        const QImage shot = dash.grab().toImage();
        QVERIFY(!shot.isNull());
        QCoreApplication::processEvents();
        QStringList problems;
        for (const LogCapture::Entry& e : log.entries())
            // The offscreen platform's own notes on window handling are not the view's.
            if (e.type != QtDebugMsg && e.type != QtInfoMsg
                && !e.text.startsWith("This plugin does not support"))
                problems << e.text;
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // A missing view file leaves an empty dock and nothing else fails.
    void missingViewFile()
    {
        const QString saved = QDir::currentPath();
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        DeviceDashboard dash;
        dash.setDevicesModel(list->proxyModel());
        dash.init();
        QVERIFY(QDir::setCurrent(saved));
        QVERIFY(!dash.view()->rootObject());
        choose(10);
        QCOMPARE(dash.item().value("name").toString(), QStringLiteral("КАМАЗ 1"));
    }

    // The whole road: a state pushed by the server reaches the cache, the
    // list and the dashboard, which asks the address of the new place.
    void followsAPushedState()
    {
        list.reset();
        cache.reset(); // the fixture brings its own cache
        ObjectsFixture f;
        QVERIFY(f.logIn());
        PBDeviceList devices;
        *devices.add_device() = makeDevice(1, "A");
        f.server.answer(PTGetDeviceList, PTDeviceList, devices);
        DevicesList l;
        l.setDatabase(f.cache.database());
        l.setClient(f.client.get());
        l.setAccount(&f.account);
        l.init();
        l.start();
        QTRY_VERIFY(l.treeModel()->itemByTag(1));
        DeviceDashboard dash;
        dash.setDevicesModel(l.proxyModel());
        dash.setGeocoder(geocoder.get());
        dash.init();
        l.treeModel()->setCurrentItemByTag(1);
        QCOMPARE(dash.item().value("name").toString(), QStringLiteral("A"));

        QVERIFY(f.server.waitForType(PTGetDevStates));
        PBDevStates states;
        *states.add_states()
            = makeState(1, 500, static_cast<uint>(QDateTime::currentSecsSinceEpoch()), 38.5, 56.25);
        f.server.push(PTDevStates, states, l.netManager()->uidDevStates());
        QTRY_COMPARE(dash.item().value("lon").toDouble(), 38.5);
        QTRY_COMPARE(dash.address(), addressFor(56.25));
        l.stop();
    }
};

QTEST_MAIN(TestDashboardDock)
#include "tst_dashboarddock.moc"
