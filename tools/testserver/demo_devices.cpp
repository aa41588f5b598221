/*
 * Fakes the server side of object editing and SMS/GPRS commands for the local test server.
 * installDemoDevices creates one shared DemoDevices state and registers handlers on
 * PacketTestServer that each hold a shared pointer to it, so the state lives as long as any
 * handler does. Saved objects are recorded by identifier and first SIM, which lets the similarity
 * procedure report a conflict for a second terminal. A reserved object is recorded at start for
 * the same purpose. Each SMS command is stored in an exchange list and, once the panel has
 * subscribed, pushed to it as it changes over the next two seconds.
 */
#include "demo_devices.h"

#include "configs.pb.h"
#include "device.pb.h"
#include "modem.pb.h"
#include "demofleet.h"
#include "packettestserver.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// State shared by every handler installed below; all access happens from the server's handlers and
// timers.
struct DemoDevices
{
    PacketTestServer* server = nullptr;
    // New objects get ids by pre-increment, so the first one saved gets 5001.
    int nextDevice = 5000;
    // SMS ids are post-incremented, so the first message gets id 1, and each answer takes the next
    // one.
    int nextSms = 1;
    // Terminals the server knows: identifier and first SIM of every saved
    // object, so the wizard's check finds a conflict for a second one.
    QHash<QString, QString> serials; // identifier -> object name
    // QHash::insert replaces an existing key, so a later object with the same SIM takes over the
    // name that the conflict message shows. No entry is ever removed.
    QHash<QString, QString> sims; // SIM number -> object name
    QList<PBSMS> exchanges;
    // Only one subscription is kept; a new subscribing request replaces the uid, and 0 means
    // pushes are skipped.
    int subscription = 0; // uid of the panel's SMS-list subscription

    // An empty identifier or SIM is not recorded, so an object without one can never be reported
    // as a conflict for it.
    void remember(const PBDevice& device)
    {
        const QString name = QString::fromStdString(device.name());
        if (!device.serial().empty())
            serials.insert(QString::fromStdString(device.serial()), name);
        if (!device.sim1().empty())
            sims.insert(QString::fromStdString(device.sim1()), name);
    }

    // Replaces a stored message with the same id, which is how a delivery status update reaches
    // the log. Otherwise it appends the message. Then it pushes only this message, not the whole
    // list, under the subscription uid.
    void publish(const PBSMS& sms)
    {
        bool known = false;
        for (PBSMS& stored : exchanges) {
            if (stored.id() == sms.id()) {
                stored = sms;
                known = true;
            }
        }
        if (!known)
            exchanges << sms;
        if (subscription == 0)
            return;
        PBSMSList list;
        *list.add_sms() = sms;
        server->push(PTSMSList, list, subscription);
    }
};

} // namespace

void installDemoDevices(PacketTestServer& server, DemoFleet* fleet)
{
    auto demo = std::make_shared<DemoDevices>();
    demo->server = &server;
    // The reserved object is only remembered and never handed to the fleet, so it shows up solely
    // as a conflict in the wizard's check.
    PBDevice reserved;
    reserved.set_iddev(1);
    reserved.set_name("Склад (резерв)");
    reserved.set_serial("000000");
    reserved.set_sim1("+70000000000");
    demo->remember(reserved);

    // QPointer becomes null if the fleet is destroyed, so the handler then skips saving instead of
    // touching a deleted object.
    QPointer<DemoFleet> list(fleet);
    server.on(PTSetDevice, [demo, list, &server](QWebSocket* peer, const PBPacket& request) {
        PBDevice device;
        // An unreadable body gets error code 2 and nothing is remembered.
        if (!device.ParseFromString(request.data())) {
            server.reply(peer, request, PTSetDevice, nullptr, 2, QStringLiteral("Неверный запрос"));
            return;
        }
        // An id of 0 marks a new object; the reply carries the assigned id back to the client.
        if (device.iddev() == 0)
            device.set_iddev(++demo->nextDevice);
        demo->remember(device);
        server.reply(peer, request, PTSetDevice, &device);
        if (list)
            list->saveDevice(device);
    });
    // With a fleet its own handler saves the rows (and moves objects).
    if (!fleet)
        server.on(PTSetDeviceInfoRows, [&server](QWebSocket* peer, const PBPacket& request) {
            // Without a fleet, information rows are acknowledged with an empty reply and not kept
            // anywhere.
            server.reply(peer, request, PTSetDeviceInfoRows);
        });
    server.on(PTSetDevSensorConfigs, [&server](QWebSocket* peer, const PBPacket& request) {
        server.reply(peer, request, PTSetDevSensorConfigs);
    });

    server.onProcedure(QStringLiteral("server.get_device_similar_to"),
        [demo, &server](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
            // Arguments are read by position, with cell 1 the identifier and cell 2 the SIM; a
            // missing cell reads as empty and so is not checked.
            const QString serial = call.values_size() > 1
                ? QString::fromStdString(call.values(1).vstring())
                : QString();
            const QString sim = call.values_size() > 2
                ? QString::fromStdString(call.values(2).vstring())
                : QString();
            PBTable table;
            QString conflict;
            // The identifier is checked before the SIM, so when both are taken only the
            // identifier's conflict is reported.
            if (!serial.isEmpty() && demo->serials.contains(serial))
                conflict = QStringLiteral("Идентификатор %1 уже используется объектом \"%2\"")
                               .arg(serial, demo->serials.value(serial));
            else if (!sim.isEmpty() && demo->sims.contains(sim))
                conflict = QStringLiteral("Сим-карта %1 уже установлена в объекте \"%2\"")
                               .arg(sim, demo->sims.value(sim));
            // An empty table means no conflict. Otherwise it is one row holding 1 and the message.
            if (!conflict.isEmpty()) {
                PBTableRow* row = table.add_rows();
                row->add_values()->set_vint(1);
                row->add_values()->set_vstring(conflict.toStdString());
            }
            server.reply(peer, request, PTTable, &table);
        });

    server.on(PTGetSMSList, [demo, &server](QWebSocket* peer, const PBPacket& request) {
        PBGetSMSList get;
        get.ParseFromString(request.data());
        // An explicit subscribe of false cancels the subscription and sends no reply.
        if (get.has_subscribe() && !get.subscribe()) {
            demo->subscription = 0;
            return;
        }
        PBSMSList list;
        // Walked from the end because messages are appended as they happen, so the list goes out
        // newest first.
        for (int i = demo->exchanges.size() - 1; i >= 0; --i) {
            // A device id of 0 selects the exchanges of every device.
            if (get.iddev() == 0 || demo->exchanges[i].iddev() == get.iddev())
                *list.add_sms() = demo->exchanges[i];
        }
        // Later pushes from publish are sent under this request's uid.
        if (get.subscribe())
            demo->subscription = int(request.uid());
        server.reply(peer, request, PTSMSList, &list);
    });

    // A command: queued at once, delivered a moment later, then the device
    // answers.
    server.on(PTRunDevSendSMS, [demo](QWebSocket*, const PBPacket& request) {
        PBRunDevSendSMS command;
        if (!command.ParseFromString(request.data()))
            return;
        PBSMS sms;
        sms.set_id(demo->nextSms++);
        sms.set_iddev(command.iddev());
        sms.set_phone("+79990000000");
        sms.set_time(uint(QDateTime::currentSecsSinceEpoch()));
        sms.set_deliverystatus(0);
        // A GPRS command is shown as its number and payload: idgprs 3 with payload "ping" becomes
        // "GPRS #3 ping". Any other command shows its text.
        const QString text = command.has_idgprs()
            ? QStringLiteral("GPRS #%1 %2")
                  .arg(command.idgprs())
                  .arg(QString::fromStdString(command.payload()))
            : QString::fromStdString(command.text());
        sms.set_message(text.trimmed().toStdString());
        // The outgoing message is published at once with delivery status 0.
        demo->publish(sms);
        // The server is the timers' context object, so a timer whose server is gone never runs.
        // The lambda is mutable because it changes its own copy of the message. Since the copy
        // keeps the same id, publish replaces the stored entry with status 2.
        QTimer::singleShot(1000, demo->server, [demo, sms]() mutable {
            sms.set_deliverystatus(2);
            demo->publish(sms);
        });
        // The device's incoming answer gets a fresh id and echoes the untrimmed text after "OK: ".
        QTimer::singleShot(2000, demo->server, [demo, sms, text] {
            PBSMS answer;
            answer.set_id(demo->nextSms++);
            answer.set_iddev(sms.iddev());
            answer.set_phone(sms.phone());
            answer.set_isincoming(true);
            answer.set_time(uint(QDateTime::currentSecsSinceEpoch()));
            answer.set_message(QStringLiteral("OK: %1").arg(text).toStdString());
            demo->publish(answer);
        });
    });
}
