#ifndef TRASVIO_TEST_OBJECTSFIXTURE_H
#define TRASVIO_TEST_OBJECTSFIXTURE_H

#include "objects/deviceslistdbmanager.h"
#include "objects/deviceslistnetmanager.h"
#include "packettestserver.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "websocketclient.h"

#include <QMap>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A logged-in client against the scriptable server, a cache from the
// template and a network manager wired to both, as the objects list sets
// them up.
struct ObjectsFixture
{
    PacketTestServer server;
    TemporaryCache cache;
    UserAccount account;
    std::unique_ptr<WebSocketClient> client;
    std::unique_ptr<DevicesListNetManager> manager;

    ObjectsFixture()
    {
        server.acceptAnyLogin(42);
        account.idUser = 42;
        client = std::make_unique<WebSocketClient>(server.url(), QStringLiteral("user"),
            QStringLiteral("pw"), QStringLiteral("s0"), QString());
        client->setReconnectTimeout(200);
    }
    ~ObjectsFixture()
    {
        manager.reset();
        client.reset();
    }

    bool logIn()
    {
        QSignalSpy auth(client.get(), &WebSocketClient::authChanged);
        client->setIsActive(true);
        return (client->isAuth() || auth.wait(5000)) && client->isAuth();
    }

    void makeManager()
    {
        manager = std::make_unique<DevicesListNetManager>();
        manager->setDatabase(cache.database());
        manager->setClient(client.get());
        manager->setAccount(&account);
        manager->createDbManager();
        manager->setDatabase(cache.database());
    }

    // Every queued cache job has run and its signals have arrived.
    void settle()
    {
        if (manager && manager->dbManager())
            manager->dbManager()->waitForJobs();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Until the cache answers `sql` with `wanted` (false after 30 s).
    bool waitForValue(const QString& sql, const QString& wanted)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            settle();
            if (cache.value(sql).toString() == wanted)
                return true;
            QTest::qWait(10);
        }
        return false;
    }

    // Lists objects 1 to `count` in full on the manager's subscription.
    bool listObjects(int count);
};

inline PBDevice makeDevice(int id, const QString& name, int group = 0, int idUpdate = 1)
{
    PBDevice d;
    d.set_iddev(id);
    d.set_name(name.toStdString());
    d.set_iddevgroup(group);
    d.set_idupdate(idUpdate);
    d.set_iddevtype(1);
    d.set_sim1("7900" + std::to_string(id));
    return d;
}

inline PBDevState makeState(
    int id, qint64 idUpdate, uint time, double lon = 37.6, double lat = 55.7)
{
    PBDevState s;
    s.set_iddev(id);
    PBDevStateGPS* gps = s.mutable_gps();
    gps->set_time(time);
    gps->set_lon(lon);
    gps->set_lat(lat);
    gps->set_speed(42.0f);
    gps->set_sat(9);
    gps->set_idupdate(idUpdate);
    gps->set_ismoving(true);
    PBDevStateMisc* misc = s.mutable_misc();
    misc->set_time(time);
    misc->set_idupdate(idUpdate);
    misc->set_power(12.5f);
    return s;
}

// The rows of each object before and after some pushes (keyed by object
// id, without the object that carried the fence): those in `mustChange`
// changed, those not in `mayChange` did not, and no object came or went.
inline void verifyChangedRows(QMap<int, QString> before, QMap<int, QString> after, int fenceId,
    const QList<int>& mustChange, const QList<int>& mayChange)
{
    before.remove(fenceId);
    after.remove(fenceId);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const bool changed = after.value(it.key()) != it.value();
        if (mustChange.contains(it.key()))
            QVERIFY2(changed, qPrintable(it.value()));
        else if (!mayChange.contains(it.key()))
            QVERIFY2(
                !changed, qPrintable(it.value() + QStringLiteral(" -> ") + after.value(it.key())));
    }
}

inline bool ObjectsFixture::listObjects(int count)
{
    PBDeviceList list;
    list.set_isfull(true);
    for (int id = 1; id <= count; ++id)
        *list.add_device() = makeDevice(id, QStringLiteral("Объект %1").arg(id));
    QSignalSpy done(manager->dbManager(), &DevicesListDbManager::jobComplited);
    server.push(PTDeviceList, list, manager->uidDeviceList());
    return done.wait(10000);
}

#endif
