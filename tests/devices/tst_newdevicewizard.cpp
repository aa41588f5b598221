/*
 * Drives the new-device wizard page by page against a test server and a seeded cache: the name
 * page, the terminal page with its server-side similarity check, the optional sensors page, and
 * the commit page, which sends the device first and then its info rows and sensor configs under
 * the id the server gave it. init installs the server handlers: the similarity procedure answers
 * with a conflict row only while `conflict` is set, PTSetDevice echoes the device back with id
 * 901, and the other two packet types get a reply without payload. The tests check the packets
 * sent, the commit log, the button states, conflicts and failures.
 */
#include "boxanswers.h"
#include "devices/devicecommitpage.h"
#include "devices/devicenamepage.h"
#include "devices/devicesensorspage.h"
#include "devices/devicetypepage.h"
#include "devices/iconviewerbutton.h"
#include "devices/newdevicewizard.h"
#include "loggedinclient.h"
#include "modalanswerer.h"
#include "protobufjson.h"
#include "temporarycache.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// A sensor configuration as "name|master|type|color|extras".
QString describe(const PBSensorConfig& c)
{
    // Optional fields are listed only when present, so a config with none ends in an empty extras
    // part, as in "Напряжение резерв.|vr|0|10132199|".
    QStringList extras;
    if (c.has_minvalue())
        extras << QStringLiteral("min=%1").arg(c.minvalue());
    if (c.has_dinconfig())
        extras << QStringLiteral("junction=%1").arg(c.dinconfig().junction());
    if (c.has_groupname())
        extras << QStringLiteral("group=%1").arg(QString::fromStdString(c.groupname()));
    if (c.has_z())
        extras << QStringLiteral("z=%1").arg(c.z());
    if (c.has_statlink())
        extras << QStringLiteral("stat=%1").arg(c.statlink());
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(QString::fromStdString(c.name()), QString::fromStdString(c.masterfield()))
        .arg(c.type())
        .arg(c.color())
        .arg(extras.join(','));
}

// Searches check boxes on every wizard page by caption and returns the first match, or nullptr
// when none matches.
QCheckBox* box(QWizard& wizard, const QString& caption)
{
    for (QCheckBox* check : wizard.findChildren<QCheckBox*>())
        if (check->text() == caption)
            return check;
    return nullptr;
}

} // namespace

// The wizard driven through its pages as an operator would, against the
// test server and a seeded cache.
class TestNewDeviceWizard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<LoggedInClient> connection;
    PacketTestServer* server = nullptr;
    // While this is empty the similarity answer has no rows, which the wizard reads as no
    // conflict.
    QString conflict; // what the similarity check answers

    // The database and client are set before init(group), which sets up the pages and the chosen
    // group; the client may be null.
    std::unique_ptr<NewDeviceWizard> openWizard(int group = 3, WebSocketClient* client = nullptr)
    {
        auto wizard = std::make_unique<NewDeviceWizard>();
        wizard->setDatabase(cache->database());
        wizard->setClient(client);
        wizard->init(group);
        wizard->show();
        return wizard;
    }

    static DeviceTypePage* typePage(NewDeviceWizard& w)
    {
        return qobject_cast<DeviceTypePage*>(w.page(NewDeviceWizard::TypePage));
    }

    static bool nextEnabled(NewDeviceWizard& w)
    {
        return w.button(QWizard::NextButton)->isEnabled();
    }

    // Fills the terminal page and waits for the similarity answer.
    void fillTerminal(NewDeviceWizard& w, const QString& serial, const QString& sim1, int typeIndex)
    {
        // The check is started explicitly; the serial edit stays disabled until the answer
        // arrives, which is why the end is awaited.
        DeviceTypePage* page = typePage(w);
        page->serialEdit()->setText(serial);
        page->sim1Edit()->setText(sim1);
        page->checkDeviceSimilarTo();
        page->typeBox()->setCurrentIndex(typeIndex);
        QTRY_VERIFY(page->serialEdit()->isEnabled());
    }

    // Names the object "x", fills the terminal page and skips the sensors:
    // the next Next leads to the commit.
    void fillWithoutSensors(NewDeviceWizard& w)
    {
        // The first line edit of the name page is the object's name, which alone lets Next move
        // on.
        w.findChildren<QLineEdit*>().first()->setText(QStringLiteral("x"));
        w.button(QWizard::NextButton)->click();
        typePage(w)->serialEdit()->setText(QStringLiteral("5"));
        typePage(w)->checkDeviceSimilarTo();
        typePage(w)->typeBox()->setCurrentIndex(1);
        QTRY_VERIFY(nextEnabled(w));
        box(w, "Пропустить настройку датчиков")->setChecked(true);
    }

private slots:
    void init()
    {
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->exec(
            "insert into dev_groups (id_dev_group, name) values (3, 'Грузовые'), (4, 'Автобусы')"));
        QVERIFY(cache->exec(
            "insert into dev_types (id_dev_type, name) values (10, 'Galileo'), (11, 'Teltonika')"));
        connection = std::make_unique<LoggedInClient>();
        QVERIFY(connection->isLoggedIn());
        server = &connection->server();
        conflict.clear();
        // A conflict is answered as one row of an integer and the message text.
        server->onProcedure(QStringLiteral("server.get_device_similar_to"),
            [this](QWebSocket* peer, const PBPacket& request, const PBGetTable&) {
                PBTable table;
                if (!conflict.isEmpty()) {
                    PBTableRow* row = table.add_rows();
                    row->add_values()->set_vint(12);
                    row->add_values()->set_vstring(conflict.toStdString());
                }
                server->reply(peer, request, PTTable, &table);
            });
        server->on(PTSetDevice, [this](QWebSocket* peer, const PBPacket& request) {
            PBDevice device = payloadOf<PBDevice>(request);
            device.set_iddev(901);
            server->reply(peer, request, PTSetDevice, &device);
        });
        // These two packet types are acknowledged with an empty reply of the same type.
        for (PacketTypes type : { PTSetDeviceInfoRows, PTSetDevSensorConfigs })
            server->on(type, [this](QWebSocket* peer, const PBPacket& request) {
                server->reply(peer, request, request.type());
            });
    }

    void cleanup()
    {
        connection.reset();
        cache.reset();
    }

    // A whole run: the three packets, with the sensors as chosen.
    void run_data()
    {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("make");
        QTest::addColumn<bool>("skipSensors");
        QTest::addColumn<QStringList>("boxes"); // toggled on the sensors page
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("sensors");
        // In the default run the plate and make become info rows for fields 24 and 1, and skipping
        // the sensor setup still sends one default onboard-voltage sensor.
        QTest::newRow("default run")
            << "А001АА77"
            << "КамАЗ" << true << QStringList() << QStringList({ "24=А001АА77", "1=КамАЗ" })
            << QStringList { "Напряжение борт.|vb|6|43647|min=10" };
        // Toggling "Напряжение борт." switches off the default sensor, so it is absent from the
        // expected configs; an empty plate leaves out the row for field 24.
        QTest::newRow("tanks with both sensors")
            << ""
            << "МАЗ" << false
            << QStringList({ "Напряжение борт.", "Напряжение резерв.", "Зажигание", "ДУТ 2",
                   "Температура ДУТ 2", "ДУТ 4", "Температура ДУТ 4" })
            << QStringList({ "1=МАЗ" })
            << QStringList(
                   { "Напряжение резерв.|vr|0|10132199|", "Зажигание|vb|2|5614080|junction=13.8",
                       "Температура ДУТ2|fuel_temp[2]|0|22015|group=Доп.,z=0",
                       "ДУТ2|fuel_l[2]|1|22015|z=1,stat=2",
                       "Температура ДУТ4|fuel_temp[4]|0|16741379|group=Доп.,z=0",
                       "ДУТ4|fuel_l[4]|1|16741379|z=1,stat=4" });
        // Turning off the only default sensor with no plate and no make means that neither the
        // info rows nor the sensor configs are sent.
        QTest::newRow("empty plate and make, no sensors")
            << ""
            << "" << false << QStringList { "Напряжение борт." } << QStringList() << QStringList();
    }

    void run()
    {
        QFETCH(QString, plate);
        QFETCH(QString, make);
        QFETCH(bool, skipSensors);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, sensors);
        BoxAnswers answerer(QMessageBox::Yes);
        // The cancelled ignition threshold dialog leaves the default 13.8, which shows up as
        // junction=13.8.
        ModalAnswerer dialogs; // cancels the ignition threshold dialog: 13.8
        auto wizard = openWizard(3, &connection->client());
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Мастер добавления объекта"));

        auto* names = qobject_cast<DeviceNamePage*>(wizard->page(NewDeviceWizard::NamePage));
        // Next is disabled until the object has a name.
        QVERIFY(!nextEnabled(*wizard));
        QList<QLineEdit*> edits = names->findChildren<QLineEdit*>();
        edits[0]->setText(QStringLiteral("Самосвал 7"));
        edits[1]->setText(plate);
        edits[2]->setText(make);
        names->iconButton()->setIdIcon(14);
        QVERIFY(nextEnabled(*wizard));
        wizard->button(QWizard::NextButton)->click();
        QCOMPARE(wizard->currentId(), int(NewDeviceWizard::TypePage));

        QVERIFY(!nextEnabled(*wizard));
        fillTerminal(*wizard, QStringLiteral("866001"), QStringLiteral("+79005556677"), 1);
        QVERIFY(nextEnabled(*wizard));
        // The similarity call carries three values: id 0 for a new device, then the serial and the
        // first SIM.
        const PBGetTable call = server->procedureCalls("server.get_device_similar_to").value(0);
        QCOMPARE(call.values_size(), 3);
        QCOMPARE(call.values(0).vint(), 0);
        QCOMPARE(QString::fromStdString(call.values(1).vstring()), QStringLiteral("866001"));
        QCOMPARE(QString::fromStdString(call.values(2).vstring()), QStringLiteral("+79005556677"));
        box(*wizard, "Пропустить настройку датчиков")->setChecked(skipSensors);
        wizard->button(QWizard::NextButton)->click();
        if (!skipSensors) {
            QCOMPARE(wizard->currentId(), int(NewDeviceWizard::SensorsPage));
            for (const QString& caption : boxes)
                box(*wizard, caption)->toggle(); // the ignition threshold dialog is cancelled: 13.8
            wizard->button(QWizard::NextButton)->click();
        }
        QCOMPARE(wizard->currentId(), int(NewDeviceWizard::CommitPage));
        // Entering the commit page first asks to confirm the save.
        QCOMPARE(answerer.texts().last(), QStringLiteral("Сохранить объект?"));
        // Finish is enabled once saving ends; after a successful commit Back stays disabled.
        QTRY_VERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
        QVERIFY(!wizard->button(QWizard::BackButton)->isEnabled());

        const PBDevice device = payloadOf<PBDevice>(server->lastOfType(PTSetDevice));
        // The device goes out with id 0; type index 1 in the combo arrives as type id 10, and the
        // icon id and group id are the ones chosen on the name page.
        QCOMPARE(QString::fromStdString(messageToJson(device)),
            QStringLiteral(
                "{\"idDev\":0,\"name\":\"Самосвал 7\",\"idDevType\":10,"
                "\"serial\":\"866001\",\"sim1\":\"+79005556677\",\"idDevGroup\":3,\"idIcon\":14}"));
        // Info rows are sent only when there are any, under the server's id 901 and without row
        // ids, since they are all new.
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), rows.isEmpty() ? 0 : 1);
        if (!rows.isEmpty()) {
            const PBDeviceInfoRows sent
                = payloadOf<PBDeviceInfoRows>(server->lastOfType(PTSetDeviceInfoRows));
            QCOMPARE(sent.iddev(), 901);
            QStringList got;
            for (const PBDeviceInfoRow& r : sent.rows()) {
                QVERIFY(!r.has_id());
                got << QStringLiteral("%1=%2")
                           .arg(r.idfield())
                           .arg(QString::fromStdString(r.value()));
            }
            QCOMPARE(got, rows);
        }
        QCOMPARE(server->countOfType(PTSetDevSensorConfigs), sensors.isEmpty() ? 0 : 1);
        if (!sensors.isEmpty()) {
            const PBDevSensorConfigs sent
                = payloadOf<PBDevSensorConfigs>(server->lastOfType(PTSetDevSensorConfigs));
            QCOMPARE(sent.iddev(), 901);
            QStringList got;
            for (const PBSensorConfig& c : sent.configs()) {
                QCOMPARE(c.id(), 0);
                got << describe(c);
            }
            QCOMPARE(got, sensors);
        }
        // Page 3 is the commit page; its log always starts with the device step and the id the
        // server gave back.
        const QString log = qobject_cast<DeviceCommitPage*>(wizard->page(3))->log()->toPlainText();
        QVERIFY2(log.startsWith(QStringLiteral("Добавление объекта на сервер...\nУспешно! [901]")),
            qPrintable(log));
        if (rows.isEmpty() && !sensors.isEmpty())
            QVERIFY(log.contains(QStringLiteral("Успешно! [901]\nСохранение датчиков...")));
    }

    // A conflict blocks the step until a check of changed values finds none;
    // another device type does not unblock it.
    void similarityConflict_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("simMarked");
        QTest::newRow("identifier") << "Идентификатор занят объектом Газель" << false;
        QTest::newRow("sim card") << "Сим-карта уже в объекте Газель" << true;
    }

    // A conflict is shown in an error box, blocks Next, and marks in red the label of the field it
    // names: the SIM label for the SIM-card message, otherwise the identifier label.
    void similarityConflict()
    {
        QFETCH(QString, message);
        QFETCH(bool, simMarked);
        BoxAnswers answerer;
        auto wizard = openWizard(3, &connection->client());
        wizard->findChildren<QLineEdit*>().first()->setText(QStringLiteral("x"));
        wizard->button(QWizard::NextButton)->click();
        DeviceTypePage* page = typePage(*wizard);
        conflict = message;
        fillTerminal(*wizard, QStringLiteral("111"), QStringLiteral("+7222"), 1);
        QTRY_COMPARE(answerer.texts(), QStringList { message });
        QCOMPARE(answerer.titles(), QStringList { "Ошибка" });
        QVERIFY(page->isSimilarityBlocked());
        QVERIFY(!nextEnabled(*wizard));
        QLabel* marked = simMarked ? page->sim1Label() : page->serialLabel();
        QLabel* other = simMarked ? page->serialLabel() : page->sim1Label();
        QVERIFY(marked->text().startsWith("<font color='red'>"));
        QVERIFY(!other->text().contains("red"));
        // Choosing another device type does not clear the block.
        page->typeBox()->setCurrentIndex(2);
        QVERIFY(!nextEnabled(*wizard));
        // The same values are not checked again.
        page->checkDeviceSimilarTo();
        // Checking unchanged values again sends no second request.
        QCOMPARE(server->procedureCalls("server.get_device_similar_to").size(), 1);
        // Values typed after a check are not vetted until checked.
        conflict.clear();
        page->serialEdit()->setText(QStringLiteral("112"));
        QVERIFY(!nextEnabled(*wizard));
        page->checkDeviceSimilarTo();
        // While a check is pending the serial edit is disabled and Next stays off.
        QVERIFY(!page->serialEdit()->isEnabled());
        QVERIFY(!nextEnabled(*wizard));
        QTRY_VERIFY(page->serialEdit()->isEnabled());
        QVERIFY(!page->isSimilarityBlocked());
        QVERIFY(nextEnabled(*wizard));
        // A check without conflict restores the marked label's plain text and enables Next; any
        // later edit disables Next until the next check.
        QCOMPARE(marked->text(),
            simMarked ? QStringLiteral("Сим-карта 1") : QStringLiteral("Идентификатор*"));
        page->serialEdit()->setText(QStringLiteral("113"));
        QVERIFY(!nextEnabled(*wizard));
    }

    void groupSelection_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("field");
        // A cached group shows its name and sets the field; group 0 shows "Без группы"; an unknown
        // id shows empty text, and both of the latter leave the field at 0.
        QTest::newRow("cached group") << 4 << "Автобусы" << 4;
        QTest::newRow("no group") << 0 << "Без группы" << 0;
        QTest::newRow("unknown group") << 99 << "" << 0;
    }

    void groupSelection()
    {
        QFETCH(int, group);
        QFETCH(QString, shown);
        QFETCH(int, field);
        auto wizard = openWizard(group, &connection->client());
        auto* names = qobject_cast<DeviceNamePage*>(wizard->page(NewDeviceWizard::NamePage));
        QCOMPARE(names->groupBox()->currentText(), shown);
        QCOMPARE(wizard->field("deviceGroup").toInt(), field);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("line");
        QTest::newRow("server refusal") << "refuse"
                                        << "Ошибка: Нет прав";
        QTest::newRow("not connected") << "offline"
                                       << "Ошибка: Connection error";
    }

    // Every failed commit ends the waiting state: Finish is enabled again.
    void failures()
    {
        QFETCH(QString, how);
        QFETCH(QString, line);
        BoxAnswers answerer(QMessageBox::Yes);
        // The server answers PTSetDevice with error 7 and a text, which must appear in the log.
        if (how == "refuse")
            server->answerError(PTSetDevice, 7, QStringLiteral("Нет прав"));
        auto wizard = openWizard(3, &connection->client());
        fillWithoutSensors(*wizard);
        if (how == "offline") {
            // Deactivating the client drops the connection before the commit, so sending fails
            // with a connection error.
            connection->client().setIsActive(false);
            QTRY_VERIFY(!connection->client().isConnected());
        }
        wizard->button(QWizard::NextButton)->click();
        QTRY_VERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
        const QString log = wizard->commitPage()->log()->toPlainText();
        QVERIFY2(log.contains(line), qPrintable(log));
        // After a failed device save nothing further is sent.
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), 0);
    }

    // A commit page without a client sends nothing and writes nothing.
    void withoutAClientNothingHappens()
    {
        BoxAnswers answerer(QMessageBox::Yes);
        // Without a client the confirmation is still asked once, but nothing is sent, logged or
        // signalled; the short wait gives any signal time to arrive.
        auto wizard = openWizard(3, nullptr);
        QSignalSpy done(wizard->commitPage(), &DeviceCommitPage::saveComplited);
        fillWithoutSensors(*wizard);
        wizard->button(QWizard::NextButton)->click();
        QCOMPARE(wizard->currentId(), int(NewDeviceWizard::CommitPage));
        QCOMPARE(answerer.count(), 1);
        QTest::qWait(100);
        QCOMPARE(done.count(), 0);
        QVERIFY(wizard->commitPage()->log()->toPlainText().isEmpty());
        QCOMPARE(server->countOfType(PTSetDevice), 0);
    }

    void answeringNoSavesNothing()
    {
        // Answering No leaves the wizard on the commit page with Back still enabled; the round
        // trip is awaited so a device packet already sent would be counted.
        BoxAnswers answerer(QMessageBox::No);
        auto wizard = openWizard(3, &connection->client());
        wizard->findChildren<QLineEdit*>().first()->setText(QStringLiteral("x"));
        wizard->button(QWizard::NextButton)->click();
        fillTerminal(*wizard, QStringLiteral("7"), QString(), 1);
        box(*wizard, "Пропустить настройку датчиков")->setChecked(true);
        wizard->button(QWizard::NextButton)->click();
        QCOMPARE(wizard->currentId(), int(NewDeviceWizard::CommitPage));
        QCOMPARE(answerer.count(), 1);
        QVERIFY(server->roundTrip());
        QCOMPARE(server->countOfType(PTSetDevice), 0);
        QVERIFY(wizard->button(QWizard::BackButton)->isEnabled());
    }

    void ignitionThreshold_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("threshold");
        QTest::newRow("default") << "Зажигание: 13.8" << 13.8;
        QTest::newRow("zero") << "Зажигание: 0.0" << 0.0;
        QTest::newRow("unchecked") << "Зажигание" << 0.0;
        QTest::newRow("garbage") << "Зажигание: abc" << 0.0;
    }

    // The threshold is parsed from the text after "Зажигание: "; a caption without a number, or
    // with a non-numeric one, gives 0.
    void ignitionThreshold()
    {
        QFETCH(QString, caption);
        QFETCH(double, threshold);
        QCOMPARE(DeviceCommitPage::ignitionThreshold(caption), threshold);
    }

    // Checking the ignition box opens a dialog titled "Настройка"; cancelled, it leaves the
    // default 13.8 in the caption, and unchecking restores the plain caption.
    void ignitionCaption()
    {
        ModalAnswerer dialogs; // cancels the threshold dialog
        DeviceSensorsPage page;
        page.ignitionBox()->setChecked(true);
        QCOMPARE(dialogs.titles(), QStringList { "Настройка" });
        QCOMPARE(page.ignitionBox()->text(), QStringLiteral("Зажигание: 13.8"));
        page.ignitionBox()->setChecked(false);
        QCOMPARE(page.ignitionBox()->text(), QStringLiteral("Зажигание"));
    }
};

QTEST_MAIN(TestNewDeviceWizard)
#include "tst_newdevicewizard.moc"
