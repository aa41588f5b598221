/*
 * Tests the SMS/GPRS command panel (DeviceCmdWidget) against a LoggedInClient talking to a
 * PacketTestServer. A temporary install directory holds the sms.ini macro file, and a
 * TemporaryCache database is seeded with devices and GPRS commands. Before each test, init builds
 * fresh fixtures. openPanel then gives the panel its common data, database, client and objects
 * model, and calls init and show. Each test drives the form through its Ui widgets and menus, or
 * emits menu signals, and checks the PTRunDevSendSMS and PTGetSMSList packets that reached the
 * server.
 */
#include "commands/devicecmdwidget.h"
#include "boxanswers.h"
#include "commondata.h"
#include "objects/deviceslist.h"
#include "loggedinclient.h"
#include "qmltreemodel.h"
#include "qmltreemodelitem.h"
#include "temporarycache.h"
#include "temporaryinstalldir.h"
#include "testfiles.h"
#include "ui_devicecmdform.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

namespace {

// SMS group 2 has no name and holds one macro with a placeholder. Group 3 has a name but no
// macros. GPRS entries 1 and 3 share id 1, and the tests expect the presets of entry 3 ("10",
// "20", "40").
const QByteArray Macros = R"(
[SMSMacros]
size=3
1\name=Запросы
1\macros="STATUS", "WHERE", ""
2\macros="APN {apn}"
3\name=Пустая

[GPRSMacros]
size=3
1\id=1
1\macros="30", "60"
2\id=2
3\id=1
3\macros="10", "20", "40"
)";

// Returns an empty list for a null menu, so a panel without a menu compares equal to an empty
// expected list.
QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    if (!menu)
        return out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Returns the first action whose text matches exactly, or nullptr. The menu must not be null.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// The command panel against the real client and the test server, with the
// macro file and the cache of a private installation directory.
class TestDeviceCmdWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryInstallDir> install;
    // The seeded database holds the device, gprs_commands and gprs_devtypes rows the panel reads.
    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<LoggedInClient> connection;
    // Not owned. Both pointers refer into connection and are valid only until cleanup resets it.
    PacketTestServer* server = nullptr;
    WebSocketClient* client = nullptr;
    // Holds the current device id and device type. Tests change these to make the panel react.
    std::unique_ptr<CommonData> common;
    std::unique_ptr<DevicesList> objects;

    // All dependencies are set before init(). The caller owns the panel, so it is destroyed when
    // the test function returns.
    std::unique_ptr<DeviceCmdWidget> openPanel()
    {
        auto panel = std::make_unique<DeviceCmdWidget>();
        panel->setCommonData(common.get());
        panel->setDatabase(cache->database());
        panel->setClient(client);
        panel->setDevicesModel(objects->treeModel());
        panel->init();
        panel->show();
        return panel;
    }

    // Reaches the generated form widgets through form()->ui.
    static Ui::DeviceCmdForm* ui(DeviceCmdWidget* panel) { return panel->form()->ui; }

private slots:
    // Qt Test runs this before every test function, so each test starts with a fresh directory,
    // database, connection and objects list.
    void init()
    {
        install = std::make_unique<TemporaryInstallDir>();
        QVERIFY(install->isValid());
        QVERIFY(writeFile(install->filePath("sms.ini"), Macros));
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        // Device 77 has type 10 and device 78 has type 11. Type 11 is used by the type-change
        // test.
        QVERIFY(cache->exec("insert into device (id_dev, name, id_dev_type) values "
                            "(77, 'Камаз 12', 10), (78, 'Газель 5', 11)"));
        // payload_mode, as the tests use it: 1 = data required (Интервал), 2 = data optional
        // (Выход 1), 0 = no data, field disabled (Перезагрузка).
        QVERIFY(cache->exec("insert into gprs_commands (id, name, tag, data, payload_mode) values "
                            "(1, 'Интервал', 'interval', '', 1), (2, 'Выход 1', 'out1', '', 2), "
                            "(3, 'Перезагрузка', 'reboot', '', 0), (4, 'Чужая', 'x', '', 0)"));
        // Commands 1–3 belong to type 10 and command 4 to type 11, so a type-10 panel never lists
        // "Чужая".
        QVERIFY(cache->exec("insert into gprs_devtypes (id, id_gprs, id_dev_type) values "
                            "(1, 1, 10), (2, 2, 10), (3, 3, 10), (4, 4, 11)"));
        connection = std::make_unique<LoggedInClient>();
        QVERIFY(connection->isLoggedIn());
        server = &connection->server();
        client = &connection->client();
        common = std::make_unique<CommonData>();
        // The panel opens on device 77 of type 10.
        common->setIdDev(77);
        common->setIdDevType(10);
        objects = std::make_unique<DevicesList>();
        // These items let log links and anchorClicked select objects 77 and 78.
        objects->treeModel()->appendItem(new QmlTreeModelItem(77, QStringLiteral("Камаз 12")));
        objects->treeModel()->appendItem(new QmlTreeModelItem(78, QStringLiteral("Газель 5")));
    }

    // Runs after every test. The connection goes first, so server and client stop being used
    // before the other fixtures are released.
    void cleanup()
    {
        connection.reset();
        objects.reset();
        common.reset();
        cache.reset();
        install.reset();
    }

    void startsInSmsModeWithMacros()
    {
        auto panel = openPanel();
        QCOMPARE(panel->windowTitle(), QStringLiteral("SMS/GPRS команды"));
        QVERIFY(!ui(panel.get())->chBoxGPRS->isChecked());
        QVERIFY(!ui(panel.get())->chBoxGPRS->isVisible());
        QCOMPARE(ui(panel.get())->edMessage->placeholderText(), QStringLiteral("SMS команда"));
        // The top menu holds exactly the log entry and the two command submenus.
        QCOMPARE(actionTexts(panel->menu()), QStringList({ "Журнал", "SMS", "GPRS" }));
        // The unnamed group 2 is listed as "noname". Groups keep the file's order.
        QCOMPARE(actionTexts(panel->smsMenu()), QStringList({ "Запросы", "noname", "Пустая" }));
        // Every entry of the file is offered, an empty one too.
        QCOMPARE(actionTexts(actionNamed(panel->smsMenu(), "Запросы")->menu()),
            QStringList({ "STATUS", "WHERE", "" }));
        // A group with a name but no macros is still listed, with no entries under it.
        QVERIFY(actionTexts(actionNamed(panel->smsMenu(), "Пустая")->menu()).isEmpty());
        // Commands of type 10, by name; presets of the later entry for id 1.
        QVERIFY(panel->gprsAction()->isEnabled());
        // Only type-10 commands appear, sorted by name rather than by id.
        QCOMPARE(
            actionTexts(panel->gprsMenu()), QStringList({ "Выход 1", "Интервал", "Перезагрузка" }));
        QCOMPARE(actionTexts(actionNamed(panel->gprsMenu(), "Интервал")->menu()),
            QStringList({ "10", "20", "40" }));
        // The standing subscription.
        QVERIFY(server->waitForType(PTGetSMSList));
        const PBGetSMSList request = payloadOf<PBGetSMSList>(server->lastOfType(PTGetSMSList));
        QVERIFY(request.subscribe());
        QVERIFY(request.has_idupdate());
        QVERIFY(!request.has_iddev());
        QVERIFY(panel->smsListUid() > 0);
    }

    // Whitespace is trimmed before sending. An empty "sent" means that a whitespace-only text must
    // produce no packet.
    void smsSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("trimmed") << "  STATUS "
                                 << "STATUS";
        QTest::newRow("empty sends nothing") << "   "
                                             << "";
    }

    void smsSend()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        BoxAnswers answerer;
        auto panel = openPanel();
        ui(panel.get())->edMessage->setText(typed);
        QTest::keyClick(ui(panel.get())->edMessage, Qt::Key_Return);
        // roundTrip lets any stray packet arrive before counting zero. No message box may appear
        // for a blank text either.
        if (sent.isEmpty()) {
            QVERIFY(server->roundTrip());
            QCOMPARE(server->countOfType(PTRunDevSendSMS), 0);
            QCOMPARE(answerer.count(), 0);
            return;
        }
        QVERIFY(server->waitForType(PTRunDevSendSMS));
        const PBRunDevSendSMS command
            = payloadOf<PBRunDevSendSMS>(server->lastOfType(PTRunDevSendSMS));
        QCOMPARE(command.iddev(), 77);
        QCOMPARE(QString::fromStdString(command.text()), sent);
        // A plain SMS carries no GPRS id, payload, modem or SIM index.
        QVERIFY(!command.has_idgprs() && !command.has_payload());
        QVERIFY(!command.has_modemindex() && !command.has_simindex());
        // After a successful send the field is cleared for the next command.
        QVERIFY(ui(panel.get())->edMessage->text().isEmpty());
    }

    void smsMacroFillsTheFieldOnly()
    {
        BoxAnswers answerer;
        auto panel = openPanel();
        // Group "noname" has the single macro "APN {apn}".
        QMenu* group = actionNamed(panel->smsMenu(), "noname")->menu();
        // Emitting triggered on the submenu stands for the operator picking the macro.
        emit group->triggered(group->actions().first());
        // The placeholder is copied verbatim into the field and nothing is sent until the operator
        // sends.
        QCOMPARE(ui(panel.get())->edMessage->text(), QStringLiteral("APN {apn}"));
        QVERIFY(server->roundTrip());
        QCOMPARE(server->countOfType(PTRunDevSendSMS), 0);
        // The operator fills in the value and sends.
        ui(panel.get())->edMessage->setText(QStringLiteral("APN internet.mts.ru"));
        ui(panel.get())->btnSend->click();
        QVERIFY(server->waitForType(PTRunDevSendSMS));
        QCOMPARE(QString::fromStdString(
                     payloadOf<PBRunDevSendSMS>(server->lastOfType(PTRunDevSendSMS)).text()),
            QStringLiteral("APN internet.mts.ru"));
    }

    // An empty preset means the top-level command action is triggered. A payload of "-" means the
    // packet must lack the payload field.
    void gprsCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("dataEnabled");
        QTest::addColumn<int>("idGprs");
        QTest::addColumn<QString>("payload"); // "-" = none sent
        // The mode-0 command disables the data field and sends no payload.
        QTest::newRow("plain command") << "Перезагрузка"
                                       << ""
                                       << "" << false << 3 << "-";
        QTest::newRow("preset") << "Интервал"
                                << "20"
                                << "" << true << 1 << "20";
        // Optional data is trimmed, so " 1 " is sent as "1". Left empty, it is omitted.
        QTest::newRow("optional data given") << "Выход 1"
                                             << ""
                                             << " 1 " << true << 2 << "1";
        QTest::newRow("optional data left out") << "Выход 1"
                                                << ""
                                                << "" << true << 2 << "-";
    }

    void gprsCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, preset);
        QFETCH(QString, typed);
        QFETCH(bool, dataEnabled);
        QFETCH(int, idGprs);
        QFETCH(QString, payload);
        auto panel = openPanel();
        QAction* entry = actionNamed(panel->gprsMenu(), command);
        if (!preset.isEmpty())
            entry = actionNamed(entry->menu(), preset);
        // Emitted on the top GPRS menu even for a preset inside a submenu, matching how Qt
        // propagates triggered from submenus to their parent menu.
        emit panel->gprsMenu()->triggered(entry);
        Ui::DeviceCmdForm* f = ui(panel.get());
        QVERIFY(f->chBoxGPRS->isChecked());
        QVERIFY(f->chBoxGPRS->isVisible());
        // For example, the preset row gives "GPRS [1]: Интервал".
        QCOMPARE(f->chBoxGPRS->text(), QStringLiteral("GPRS [%1]: %2").arg(idGprs).arg(command));
        QCOMPARE(f->edMessage->placeholderText(), QStringLiteral("Данные"));
        QCOMPARE(f->edMessage->isEnabled(), dataEnabled);
        // A chosen preset pre-fills the data field; otherwise the field starts empty.
        QCOMPARE(f->edMessage->text(), preset);
        if (!typed.isEmpty())
            f->edMessage->setText(typed);
        f->btnSend->click();
        QVERIFY(server->waitForType(PTRunDevSendSMS));
        const PBRunDevSendSMS sent
            = payloadOf<PBRunDevSendSMS>(server->lastOfType(PTRunDevSendSMS));
        QCOMPARE(sent.iddev(), 77);
        QCOMPARE(sent.idgprs(), idGprs);
        // A GPRS send uses idgprs and payload and never text.
        QVERIFY(!sent.has_text());
        QCOMPARE(sent.has_payload(), payload != "-");
        if (payload != "-")
            QCOMPARE(QString::fromStdString(sent.payload()), payload);
        // Each GPRS send returns the panel to SMS mode and re-enables the field.
        QVERIFY(!f->chBoxGPRS->isChecked()); // back to SMS mode
        QVERIFY(f->edMessage->isEnabled());
    }

    // Picks the first Интервал preset ("10"), then clears it. Sending with required data missing
    // must show one message box, stay in GPRS mode and send nothing.
    void mandatoryDataIsAsked()
    {
        BoxAnswers answerer;
        auto panel = openPanel();
        emit panel->gprsMenu()->triggered(
            actionNamed(panel->gprsMenu(), "Интервал")->menu()->actions().first());
        ui(panel.get())->edMessage->clear();
        ui(panel.get())->btnSend->click();
        QCOMPARE(answerer.texts(), QStringList { "Для данной команды данные обязательны" });
        QVERIFY(ui(panel.get())->chBoxGPRS->isChecked());
        QVERIFY(server->roundTrip());
        QCOMPARE(server->countOfType(PTRunDevSendSMS), 0);
    }

    void typeChangeLeavesGprsMode()
    {
        auto panel = openPanel();
        emit panel->gprsMenu()->triggered(actionNamed(panel->gprsMenu(), "Перезагрузка"));
        QVERIFY(ui(panel.get())->chBoxGPRS->isChecked());
        // A device type change leaves GPRS mode and rebuilds the menu for type 11.
        common->setIdDevType(11);
        QVERIFY(!ui(panel.get())->chBoxGPRS->isChecked());
        QCOMPARE(actionTexts(panel->gprsMenu()), QStringList { "Чужая" });
        // Type 12 has no commands, so the GPRS submenu is null and its action is disabled.
        common->setIdDevType(12);
        QVERIFY(!panel->gprsMenu());
        QVERIFY(!panel->gprsAction()->isEnabled());
    }

    // The command goes to the current object.
    void commandsFollowTheShownObject()
    {
        auto panel = openPanel();
        common->setIdDev(78);
        QCOMPARE(panel->windowTitle(), QStringLiteral("SMS/GPRS команды"));
        ui(panel.get())->edMessage->setText(QStringLiteral("WHERE"));
        ui(panel.get())->btnSend->click();
        QVERIFY(server->waitForType(PTRunDevSendSMS));
        QCOMPARE(payloadOf<PBRunDevSendSMS>(server->lastOfType(PTRunDevSendSMS)).iddev(), 78);
        // With no device selected, both the button and Return are blocked. The count stays at the
        // one send made for 78.
        common->setIdDev(0);
        QVERIFY(!ui(panel.get())->btnSend->isEnabled());
        ui(panel.get())->edMessage->setText(QStringLiteral("WHERE"));
        QTest::keyClick(ui(panel.get())->edMessage, Qt::Key_Return);
        QVERIFY(server->roundTrip());
        QCOMPARE(server->countOfType(PTRunDevSendSMS), 1);
    }

    void noConnectionKeepsTheText()
    {
        BoxAnswers answerer;
        auto panel = openPanel();
        // Deactivating the client drops the connection; QTRY_VERIFY waits until it is down.
        client->setIsActive(false);
        QTRY_VERIFY(!client->isConnected());
        ui(panel.get())->edMessage->setText(QStringLiteral("STATUS"));
        ui(panel.get())->btnSend->click();
        // A failed send shows exactly one message box and keeps the text so it can be resent.
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(ui(panel.get())->edMessage->text(), QStringLiteral("STATUS"));
    }

    void subscriptionAndHistoryFillTheLog()
    {
        auto panel = openPanel();
        QVERIFY(server->waitForType(PTGetSMSList));
        // The pushed list reuses the subscription's uid so the panel routes it to the log.
        const int uid = int(server->lastOfType(PTGetSMSList).uid());
        PBSMSList list;
        auto add = [&](int id, const char* text, int status) {
            PBSMS* s = list.add_sms();
            s->set_id(id);
            s->set_message(text);
            s->set_iddev(77);
            s->set_deliverystatus(status);
            s->set_time(uint(QDateTime::currentSecsSinceEpoch()));
        };
        // Two entries share id 1, and the log shows one line per id. The test expects
        // "first-newest", the earlier entry in the list, to be the one shown.
        add(2, "second", 1);
        add(1, "first-newest", 2);
        add(1, "first-older", 1);
        server->push(PTSMSList, list, uid);
        QTRY_COMPARE(panel->log()->document()->blockCount(), 2);
        QVERIFY(panel->log()->toPlainText().contains("first-newest"));
        QVERIFY(!panel->log()->toPlainText().contains("first-older"));

        // From now on the server answers each PTGetSMSList with a one-entry history for id 2.
        server->on(PTGetSMSList, [this](QWebSocket* peer, const PBPacket& request) {
            PBSMSList history;
            PBSMS* s = history.add_sms();
            s->set_id(2);
            s->set_message("second-history");
            s->set_iddev(77);
            server->reply(peer, request, PTSMSList, &history);
        });
        // A history request is the second PTGetSMSList. It names device 77 and does not subscribe.
        panel->getHistory();
        QVERIFY(server->waitForType(PTGetSMSList, 2));
        const PBGetSMSList request = payloadOf<PBGetSMSList>(server->lastOfType(PTGetSMSList));
        QCOMPARE(request.iddev(), 77);
        QVERIFY(!request.subscribe());
        // The history entry for an id already shown ends up as the last line.
        QTRY_VERIFY(panel->log()->toPlainText().endsWith("second-history"));
        // The object's name is a link that selects it in the objects list.
        emit panel->log()->anchorClicked(QUrl(QStringLiteral("78")));
        QCOMPARE(objects->currentItemCopy().tag().toInt(), 78);
    }

    // The "shipped" row copies the real sms.ini from TRASVIO_BIN_DIR. Empty content means no file
    // is written at all.
    void macroFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("smsGroups");
        QTest::newRow("garbage") << QByteArray("\x01\x02[[[=\n=== size=x\n\\\\") << QStringList();
        QTest::newRow("negative size") << QByteArray("[SMSMacros]\nsize=-3\n") << QStringList();
        QTest::newRow("missing file") << QByteArray() << QStringList();
        QTest::newRow("shipped file")
            << QByteArray("shipped") << QStringList({ "Запросы", "Настройка связи", "Управление" });
    }

    // A broken or missing macro file leaves a working panel without macros.
    void macroFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, smsGroups);
        // Removes the file init wrote, so each row sees only its own content.
        QFile::remove(install->filePath("sms.ini"));
        if (content == "shipped")
            QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR")) + "/sms.ini",
                install->filePath("sms.ini")));
        else if (!content.isEmpty())
            QVERIFY(writeFile(install->filePath("sms.ini"), content));
        auto panel = openPanel();
        QCOMPARE(actionTexts(panel->smsMenu()), smsGroups);
        // Every macro offered has visible text. The null check covers rows where no SMS menu is
        // built.
        for (QAction* group : panel->smsMenu() ? panel->smsMenu()->actions() : QList<QAction*>())
            for (QAction* macro : group->menu()->actions())
                QVERIFY(!macro->text().trimmed().isEmpty());
        // Without usable macros, GPRS commands and plain SMS sending still work.
        QVERIFY(panel->gprsAction()->isEnabled());
        ui(panel.get())->edMessage->setText(QStringLiteral("STATUS"));
        ui(panel.get())->btnSend->click();
        QVERIFY(server->waitForType(PTRunDevSendSMS));
    }

    void closingUnsubscribes()
    {
        // Ownership passes to a QPointer because the panel deletes itself after close, which
        // QTRY_VERIFY then observes.
        QPointer<DeviceCmdWidget> panel = openPanel().release();
        QVERIFY(server->waitForType(PTGetSMSList));
        panel->close();
        QVERIFY(server->waitForType(PTGetSMSList, 2));
        const PBGetSMSList request = payloadOf<PBGetSMSList>(server->lastOfType(PTGetSMSList));
        // Closing sends a second PTGetSMSList with subscribe present and set to false.
        QVERIFY(request.has_subscribe() && !request.subscribe());
        QTRY_VERIFY(panel.isNull());
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDeviceCmdWidget)
#include "tst_devicecmdwidget.moc"
