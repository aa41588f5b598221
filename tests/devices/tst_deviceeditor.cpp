/*
 * Qt Test suite that drives DialogDeviceEditor against a temporary SQL cache and a logged-in
 * client whose PacketTestServer can be scripted per packet type. init builds a fresh cache, seeds
 * it with groups, types, parking profiles, an information-field catalogue, three devices, their
 * rows and an icon, and logs in; cleanup drops all of it after each test. openEditor sets the
 * device id in CommonData and then initialises and shows a dialog wired to the cache and client.
 * The tests cover loading, admin mode, the static loaders, which PTSetDevice and
 * PTSetDeviceInfoRows packets a Save sends, error display, and closing or switching objects while
 * a save is still waiting for its answer.
 */
#include "boxanswers.h"
#include "commondata.h"
#include "devices/deviceeditorform.h"
#include "devices/dialogdeviceeditor.h"
#include "devices/iconviewerbutton.h"
#include "devices/infofieldswidget.h"
#include "devices/infotableview.h"
#include "loggedinclient.h"
#include "temporarycache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// Turns rows into short strings for comparison: "-field" for a row without a value (a removal),
// "id:field=value" for a row that carries an id, and "field=value" for a new row. For example, row
// 501 of field 24 gives "501:24=" followed by its value.
QStringList describe(const PBDeviceInfoRows& rows)
{
    QStringList out;
    for (const PBDeviceInfoRow& r : rows.rows()) {
        if (!r.has_value())
            out << QStringLiteral("-%1").arg(r.idfield());
        else if (r.has_id())
            out << QStringLiteral("%1:%2=%3")
                       .arg(r.id())
                       .arg(r.idfield())
                       .arg(QString::fromStdString(r.value()));
        else
            out << QStringLiteral("%1=%2").arg(r.idfield()).arg(QString::fromStdString(r.value()));
    }
    return out;
}

} // namespace

// The device editor against a seeded cache made from the template and the
// real client talking to the scriptable test server.
class TestDeviceEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<LoggedInClient> connection;
    // Both point into connection and are valid only between init and cleanup, which recreate and
    // destroy it.
    PacketTestServer* server = nullptr;
    WebSocketClient* client = nullptr;
    std::unique_ptr<CommonData> common;

    void seed()
    {
        // The seed data is built for the checks below: device 79 refers to group, type and profile
        // 99, which are missing; row 801 refers to field 99, which is missing from the catalogue;
        // field type 1 fills the information table, type 2 the parameter table, and field 22 (type
        // 3) holds the description. In SQL, a doubled quote inside a literal stores a single
        // quote.
        QVERIFY(cache->isValid());
        const QStringList statements {
            "insert into dev_groups (id_dev_group, name) values (3, 'Грузовые'), (4, 'Легковые')",
            "insert into dev_types (id_dev_type, name) values (10, 'Galileo'), (11, 'Teltonika')",
            "insert into profile_parking (id, name, max_speed, max_radius, min_satellites, "
            "move_interval, park_interval, min_distance) values "
            "(1, 'Стандарт', 5, 50, 4, 60, 120, 30), (2, 'Город', 3.7, 20.2, 5, 30, 60, 10.9)",
            "insert into object_info_fields (id_field, name, field_type) values "
            "(24, 'Гос. номер', 1), (1, 'Марка', 1), (5, 'Цвет', 1), (30, 'Пробег ТО', 2), "
            "(31, 'Моточасы ТО', 2), (22, 'Анкета', 3)",
            "insert into device (id_dev, name, id_dev_group, id_dev_type, serial, sim1, sim2, "
            "id_icon, id_profile_parking, tm_install) values "
            "(77, 'Камаз 12', 3, 10, '861234', '+79001112233', '', 4, 2, 0), "
            "(78, 'Газель 5', 4, 11, '990001', '', '', 0, 1, 0), "
            "(79, 'Странный', 99, 99, '', '', '', 0, 99, 0)",
            "insert into object_info (id, id_dev, id_field, value) values "
            "(501, 77, 24, 'А123ВС'), (502, 77, 1, 'КамАЗ'), (601, 77, 30, '15000'), "
            "(701, 77, 22, '<p>Водитель \"Иванов\" — тел. ''дом''</p>'), (801, 77, 99, 'вне "
            "каталога')",
            "insert into icons (id, name, source, group_name) values "
            "(4, 'Грузовик', '/images/devices/4.png', 'Авто')",
        };
        // A failing statement is reported by its own text.
        for (const QString& statement : statements)
            QVERIFY2(cache->exec(statement), qPrintable(statement));
    }

    std::unique_ptr<DialogDeviceEditor> openEditor(int idDev)
    {
        // The dialog reads the current id from CommonData, so it is set before init(). The
        // database, common data and client are also all set before init() runs.
        common->setIdDev(idDev);
        auto editor = std::make_unique<DialogDeviceEditor>();
        editor->setDatabase(cache->database());
        editor->setCommonData(common.get());
        editor->setClient(client);
        editor->init();
        editor->show();
        return editor;
    }

    // The test server saves: the device answer echoes the object, the rows
    // answer is empty.
    void acceptSaves()
    {
        // The answer echoes the decoded device back in the PTSetDevice reply.
        server->on(PTSetDevice, [this](QWebSocket* peer, const PBPacket& request) {
            PBDevice device = payloadOf<PBDevice>(request);
            server->reply(peer, request, PTSetDevice, &device);
        });
        server->on(PTSetDeviceInfoRows, [this](QWebSocket* peer, const PBPacket& request) {
            server->reply(peer, request, PTSetDeviceInfoRows);
        });
    }

    // The device answer waits until the test releases it; the rows answer
    // comes at once.
    struct HeldSave
    {
        // The request and the socket are kept so that release() can answer this very request
        // later.
        PBPacket request;
        QWebSocket* peer = nullptr;
    };
    void holdDeviceSaves(HeldSave* held)
    {
        // The handler stores the request and does not answer it, so the editor stays in its saving
        // state until release() is called.
        server->on(PTSetDevice, [held](QWebSocket* peer, const PBPacket& request) {
            held->request = request;
            held->peer = peer;
        });
        server->on(PTSetDeviceInfoRows, [this](QWebSocket* peer, const PBPacket& request) {
            server->reply(peer, request, PTSetDeviceInfoRows);
        });
    }
    // In admin mode: a new name and a new first information row, then Save;
    // returns once the device request reached the server.
    bool startSave(DialogDeviceEditor* editor)
    {
        DeviceEditorForm* f = editor->form();
        f->chBoxAdminMode->setChecked(true);
        f->edDeviceName->setText(QStringLiteral("Камаз 12Б"));
        // Column 1 of row 0 is the value of the first information row (field 24, row id 501), so
        // the rows packet is expected to hold "501:24=Е001КХ".
        info(editor)->infoModel()->item(0, 1)->setText(QStringLiteral("Е001КХ"));
        f->btnSave->click();
        // True once a PTSetDevice packet has reached the server.
        return server->waitForType(PTSetDevice);
    }
    void release(const HeldSave& held)
    {
        // The reply echoes the device, just as acceptSaves does, which lets the editor go on to
        // send its rows.
        PBDevice device = payloadOf<PBDevice>(held.request);
        server->reply(held.peer, held.request, PTSetDevice, &device);
    }

private slots:
    void init()
    {
        // QTest calls init before every test function, so each test starts with a fresh cache, a
        // fresh login and packet counts at zero.
        cache = std::make_unique<TemporaryCache>();
        seed();
        connection = std::make_unique<LoggedInClient>();
        QVERIFY(connection->isLoggedIn());
        // The server and client belong to the connection; these are borrowed pointers.
        server = &connection->server();
        client = &connection->client();
        common = std::make_unique<CommonData>();
    }

    void cleanup()
    {
        // The connection goes first, so the borrowed server and client pointers are not used after
        // this point.
        connection.reset();
        common.reset();
        cache.reset();
    }

    void loadsTheObject()
    {
        auto editor = openEditor(77);
        DeviceEditorForm* f = editor->form();
        // The title carries the device id in brackets.
        QCOMPARE(editor->windowTitle(), QStringLiteral("Свойства объекта [77]"));
        QVERIFY(f->tabWidget->isEnabled());
        QCOMPARE(f->edDeviceName->text(), QStringLiteral("Камаз 12"));
        QCOMPARE(f->cmBoxDeviceGroup->currentData().toInt(), 3);
        // Entry 0 of the group combo is an extra "no group" item, added ahead of the groups from
        // the cache.
        QCOMPARE(f->cmBoxDeviceGroup->itemText(0), QStringLiteral("Без группы"));
        QCOMPARE(f->cmBoxDeviceType->currentText(), QStringLiteral("Galileo"));
        QCOMPARE(f->lbDeviceType->text(), QStringLiteral("Galileo"));
        QCOMPARE(f->lbDeviceSerial->text(), QStringLiteral("861234"));
        QCOMPARE(f->lbDeviceSim0->text(), QStringLiteral("+79001112233"));
        QCOMPARE(f->cmBoxDeviceParkingConfig->currentData().toInt(), 2);
        QCOMPARE(editor->iconButton()->idIcon(), 4);
        // The icon source comes from the icons row whose id matches the device's id_icon.
        QVERIFY(editor->iconButton()
                    ->property("iconSource")
                    .toString()
                    .endsWith("/images/devices/4.png"));
        // Only rows that have a value are listed: field 5 has none, and the row for field 99 is
        // absent because that field is not in the catalogue.
        QCOMPARE(
            describe(editor->infoFields()->infoRows()), QStringList({ "24=А123ВС", "1=КамАЗ" }));
        QCOMPARE(describe(editor->paramFields()->infoRows()), QStringList { "30=15000" });
        // The doubled quote stored in SQL comes back as a single quote, and the double quotes are
        // kept as they are.
        QVERIFY(
            f->tEdDeviceDescription->toPlainText().contains(QStringLiteral("Водитель \"Иванов\"")));
        // Outside admin mode the terminal shows as labels and the tables are read-only.
        QVERIFY(!f->lbDeviceSerial->isHidden());
        QVERIFY(f->edDeviceSerial->isHidden());
        QVERIFY(editor->infoFields()->table()->isReadOnly());
        QVERIFY(f->tEdDeviceDescription->isReadOnly());
        // Turning admin mode on swaps the labels for edit fields and makes the tables editable.
        f->chBoxAdminMode->setChecked(true);
        QVERIFY(f->lbDeviceSerial->isHidden());
        QVERIFY(!f->edDeviceSerial->isHidden());
        QVERIFY(!editor->infoFields()->table()->isReadOnly());
    }

    void noObjectAndMissingObject()
    {
        // With id 0 the title shows a placeholder text and the tabs are disabled.
        auto none = openEditor(0);
        QCOMPARE(none->windowTitle(), QStringLiteral("Свойства объекта [выберите объект]"));
        QVERIFY(!none->form()->tabWidget->isEnabled());

        // BoxAnswers records every message box that is shown, so its count proves that no question
        // was asked.
        BoxAnswers answerer;
        auto missing = openEditor(4242);
        QCOMPARE(missing->windowTitle(), QStringLiteral("Свойства объекта [4242]"));
        QVERIFY(missing->form()->edDeviceName->text().isEmpty());
        missing->form()->edDeviceName->setText(QStringLiteral("новое"));
        // Saving it must not create an object on the server.
        QSignalSpy done(missing.get(), &DialogDeviceEditor::saveComplited);
        missing->form()->btnSave->click();
        // saveComplited has already fired by the time click() returns, with nothing sent.
        QCOMPARE(done.count(), 1);
        // The round trip flushes anything in flight, so the zero counts below are final.
        QVERIFY(server->roundTrip());
        QCOMPARE(server->countOfType(PTSetDevice), 0);
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), 0);
        common->setIdDev(77);
        missing->onIdDevChanged(true);
        QCOMPARE(answerer.count(), 0); // nothing to ask about an object the cache lacks
        QCOMPARE(missing->form()->edDeviceName->text(), QStringLiteral("Камаз 12"));
    }

    void unknownIdsLeaveCombosEmpty()
    {
        auto editor = openEditor(79);
        DeviceEditorForm* f = editor->form();
        // Ids with no matching entry leave the group and profile combos with no current item (-1),
        // while the type combo falls back to its "not set" entry.
        QCOMPARE(f->cmBoxDeviceGroup->currentIndex(), -1);
        QCOMPARE(f->cmBoxDeviceType->currentText(), QStringLiteral("Не задан"));
        QCOMPARE(f->cmBoxDeviceParkingConfig->currentIndex(), -1);
    }

    void loaders()
    {
        PBInfoFields fields;
        // The third argument selects a field type, and -1 selects all: 6 fields in all, 2 of type
        // 2, and none of type 7.
        DialogDeviceEditor::dbLoadInfoFields(cache->database(), &fields, -1);
        QCOMPARE(fields.fields_size(), 6);
        DialogDeviceEditor::dbLoadInfoFields(cache->database(), &fields, 2);
        QCOMPARE(fields.fields_size(), 2); // no accumulation across calls
        DialogDeviceEditor::dbLoadInfoFields(cache->database(), &fields, 7);
        QCOMPARE(fields.fields_size(), 0);
        PBDeviceInfoRows rows;
        DialogDeviceEditor::dbLoadDeviceInfoRows(cache->database(), &rows, 77, -1);
        QCOMPARE(rows.rows_size(), 4); // the row of an unknown field is not joined
        QList<PBParkingConfig> profiles;
        // The profile with id 2 comes first, so the list is not ordered by id.
        DialogDeviceEditor::dbLoadParkingConfigs(cache->database(), &profiles);
        QCOMPARE(profiles.size(), 2);
        QCOMPARE(QString::fromStdString(profiles[0].name()), QStringLiteral("Город"));
        QCOMPARE(profiles[0].minsatellites(), 5);
        PBDevice device;
        DialogDeviceEditor::dbLoadDevice(cache->database(), &device, 4242);
        // A device that is not in the cache leaves iddev unset.
        QVERIFY(!device.has_iddev());
        // A null database also leaves the device untouched.
        DialogDeviceEditor::dbLoadDevice(nullptr, &device, 77);
        QVERIFY(!device.has_iddev());
    }

    // A save sends PTSetDevice when the object changed, then
    // PTSetDeviceInfoRows with exactly the changed rows.
    void saveSendsTheChanges_data()
    {
        // The edit key picks which changes the test makes. "name+info" matches both the "name" and
        // the "info" branches, because those two use contains().
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("deviceSent");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("name") << "name" << true << QStringList();
        QTest::newRow("group and profile") << "group" << true << QStringList();
        QTest::newRow("information value") << "info" << false << QStringList { "501:24=В777ОР" };
        QTest::newRow("parameter added") << "param" << false << QStringList { "31=420" };
        // The deletion removes row 1 of the table, the row for field 1, so the packet holds "-1".
        QTest::newRow("information row deleted") << "delete" << false << QStringList { "-1" };
        QTest::newRow("name and information")
            << "name+info" << true << QStringList { "501:24=В777ОР" };
        QTest::newRow("nothing") << "none" << false << QStringList();
    }

    void saveSendsTheChanges()
    {
        QFETCH(QString, edit);
        QFETCH(bool, deviceSent);
        QFETCH(QStringList, rows);
        acceptSaves();
        // Any message box raised during the edit or the save is answered Yes.
        BoxAnswers answerer(QMessageBox::Yes);
        auto editor = openEditor(77);
        DeviceEditorForm* f = editor->form();
        // Admin mode makes the tables editable; without it the edits below would not be possible
        // in the interface.
        f->chBoxAdminMode->setChecked(true);
        InfoTableView* info = editor->infoFields()->table();
        if (edit.contains("name"))
            f->edDeviceName->setText(QStringLiteral("Камаз 12 (ремонт)"));
        if (edit == "group") {
            f->cmBoxDeviceGroup->setCurrentIndex(f->cmBoxDeviceGroup->findData(4));
            f->cmBoxDeviceParkingConfig->setCurrentIndex(f->cmBoxDeviceParkingConfig->findData(1));
        }
        if (edit.contains("info"))
            info->infoModel()
                ->item(0, InfoTableView::ValueColumn)
                ->setText(QStringLiteral("В777ОР"));
        if (edit == "param") {
            InfoTableView* params = editor->paramFields()->table();
            // The last row of the parameter table serves as the blank row for a new entry. Column
            // 0 takes the field id in Qt::UserRole and its name as display text.
            const int last = params->infoModel()->rowCount() - 1;
            QMap<int, QVariant> chosen { { Qt::UserRole, 31 }, { Qt::DisplayRole, "Моточасы ТО" } };
            params->infoModel()->setItemData(params->infoModel()->index(last, 0), chosen);
            params->infoModel()
                ->item(last, InfoTableView::ValueColumn)
                ->setText(QStringLiteral("420"));
        }
        if (edit == "delete") {
            const QRect cell
                = info->visualRect(info->infoModel()->index(1, InfoTableView::DeleteColumn));
            // The click goes to the centre of the delete cell of row 1, as a user's click would.
            QTest::mouseClick(info->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        }
        QSignalSpy done(editor.get(), &DialogDeviceEditor::saveComplited);
        f->btnSave->click();
        // wait() returns false when the signal already fired during click(), so an emitted signal
        // is also accepted as a pass.
        QVERIFY(done.wait(5000) || done.count() == 1);
        QCOMPARE(done.count(), 1);
        // After the save, the button shows its normal label again and is enabled.
        QCOMPARE(f->btnSave->text(), QStringLiteral("Сохранить"));
        QVERIFY(f->btnSave->isEnabled());
        QCOMPARE(server->countOfType(PTSetDevice), deviceSent ? 1 : 0);
        if (deviceSent) {
            // Fields that were not edited (type 10, serial, icon 4) must go out unchanged with the
            // device.
            const PBDevice sent = payloadOf<PBDevice>(server->lastOfType(PTSetDevice));
            QCOMPARE(sent.iddev(), 77);
            QCOMPARE(QString::fromStdString(sent.name()), f->edDeviceName->text());
            QCOMPARE(sent.iddevgroup(), f->cmBoxDeviceGroup->currentData().toInt());
            QCOMPARE(sent.idprofileparking(), f->cmBoxDeviceParkingConfig->currentData().toInt());
            QCOMPARE(sent.iddevtype(), 10);
            QCOMPARE(QString::fromStdString(sent.serial()), QStringLiteral("861234"));
            QCOMPARE(sent.idicon(), 4);
        }
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), rows.isEmpty() ? 0 : 1);
        if (!rows.isEmpty()) {
            const PBDeviceInfoRows sent
                = payloadOf<PBDeviceInfoRows>(server->lastOfType(PTSetDeviceInfoRows));
            QCOMPARE(sent.iddev(), 77);
            QCOMPARE(describe(sent), rows);
        }
    }

    // The description goes as the editor wrote it: quotes are not escaped,
    // so saving twice never grows backslashes; an unchanged one is not sent.
    void descriptionSentAsWritten()
    {
        acceptSaves();
        auto editor = openEditor(77);
        DeviceEditorForm* f = editor->form();
        f->chBoxAdminMode->setChecked(true);
        // The quotes, the entity and the script tag check that the text is not altered on the way
        // out.
        f->tEdDeviceDescription->setHtml(
            QStringLiteral("<p>Смена <b>'ночь'</b> &amp; \"день\" <script>x</script></p>"));
        // QTextEdit normalises the HTML it is given, so the expected value is what toHtml()
        // returns, not the string that was set.
        const QString html = f->tEdDeviceDescription->toHtml();
        QSignalSpy done(editor.get(), &DialogDeviceEditor::saveComplited);
        f->btnSave->click();
        QVERIFY(done.wait(5000));
        // Only the description changed, so no device packet is sent.
        QCOMPARE(server->countOfType(PTSetDevice), 0);
        const PBDeviceInfoRows sent
            = payloadOf<PBDeviceInfoRows>(server->lastOfType(PTSetDeviceInfoRows));
        QCOMPARE(sent.rows_size(), 1);
        QCOMPARE(sent.rows(0).idfield(), 22);
        QCOMPARE(QString::fromStdString(sent.rows(0).value()), html);
        QVERIFY(!html.contains(QStringLiteral("\\'")));

        // The cache catches up with what was sent; a reload and a second
        // save send nothing.
        QVERIFY(cache->exec("update object_info set value = ? where id = 701", { html }));
        // Reloading device 77 from the cache makes the stored description match what is on screen.
        editor->onChangedDevices({ { 77, 1 } });
        // clearReceived resets the packet counts, so the zero checked below refers to the second
        // save only.
        server->clearReceived();
        f->btnSave->click();
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), 0);

        // Emptying it removes the row on the server.
        f->tEdDeviceDescription->clear();
        f->btnSave->click();
        QVERIFY(done.wait(5000));
        const PBDeviceInfoRows removal
            = payloadOf<PBDeviceInfoRows>(server->lastOfType(PTSetDeviceInfoRows));
        // An empty description is sent as a removal of field 22.
        QCOMPARE(describe(removal), QStringList { "-22" });
    }

    void refusalShowsTheServerText_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("text");
        QTest::newRow("server refusal") << true << "Недостаточно прав";
        QTest::newRow("no connection") << false << "Connection error";
    }

    void refusalShowsTheServerText()
    {
        QFETCH(bool, connected);
        QFETCH(QString, text);
        // Every PTSetDevice request is answered with error code 3 and this text.
        server->answerError(PTSetDevice, 3, QStringLiteral("Недостаточно прав"));
        BoxAnswers answerer;
        auto editor = openEditor(77);
        DeviceEditorForm* f = editor->form();
        f->chBoxAdminMode->setChecked(true);
        f->edDeviceName->setText(QStringLiteral("другое"));
        // A changed row makes sure a rows packet would be sent if the device save went through.
        info(editor.get())->infoModel()->item(0, 1)->setText(QStringLiteral("X"));
        if (!connected) {
            // Deactivating the client drops the connection, so the save fails on the client side
            // rather than on the server.
            client->setIsActive(false);
            QTRY_VERIFY(!client->isConnected());
        }
        QSignalSpy done(editor.get(), &DialogDeviceEditor::saveComplited);
        f->btnSave->click();
        QTRY_COMPARE(done.count(), 1);
        // Exactly one message box is shown, with the save-error title.
        QCOMPARE(answerer.titles(), QStringList { "Ошибка сохранения" });
        // Only the start of the text is fixed; the full text is printed if the check fails.
        QVERIFY2(answerer.texts().value(0).startsWith(text), qPrintable(answerer.texts().value(0)));
        // After a refused device save, the rows are not sent.
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), 0);
        QCOMPARE(f->btnSave->text(), QStringLiteral("Сохранить"));
        // The edit is kept for another try.
        QCOMPARE(f->edDeviceName->text(), QStringLiteral("другое"));
    }

    // Closing while a save is under way waits for it, so the object is never
    // left half saved (device sent, information rows dropped).
    void closingWaitsForTheSave_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("escape") << true;
    }

    void closingWaitsForTheSave()
    {
        QFETCH(bool, escape);
        HeldSave held;
        holdDeviceSaves(&held);
        BoxAnswers answerer;
        // The dialog is handed to a QPointer because it deletes itself when it closes; the
        // QPointer then becomes null.
        QPointer<DialogDeviceEditor> editor = openEditor(77).release();
        QVERIFY(startSave(editor));
        if (escape)
            QTest::keyClick(editor.data(), Qt::Key_Escape);
        else
            editor->form()->btnClose->click();
        // A deletion the close may have scheduled would happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor.isNull());
        // Closing during a save asks nothing.
        QCOMPARE(answerer.count(), 0);
        release(held);
        // Only after the held device answer is released do the rows go out, for the object that
        // was being saved.
        QVERIFY(server->waitForType(PTSetDeviceInfoRows));
        QCOMPARE(describe(payloadOf<PBDeviceInfoRows>(server->lastOfType(PTSetDeviceInfoRows))),
            QStringList { "501:24=Е001КХ" });
        // Once the save has finished, the closed dialog deletes itself.
        QTRY_VERIFY(editor.isNull());
    }

    // A save finishes on the object it started on, with what was edited
    // there, even when the operator moves to another object before the
    // server answers. A server may mark its answer with errorCode 0.
    void switchingObjectsDuringASave_data()
    {
        QTest::addColumn<bool>("markSuccess");
        QTest::newRow("answer without errorCode") << false;
        QTest::newRow("answer with errorCode 0") << true;
    }

    void switchingObjectsDuringASave()
    {
        QFETCH(bool, markSuccess);
        // This decides whether the server's answers carry an explicit errorCode of 0 or no
        // errorCode at all.
        server->setMarkSuccess(markSuccess);
        HeldSave held;
        holdDeviceSaves(&held);
        BoxAnswers answerer;
        auto editor = openEditor(77);
        DeviceEditorForm* f = editor->form();
        QVERIFY(startSave(editor.get()));

        // Switching objects during a save loads the new object at once and asks no question.
        common->setIdDev(78);
        editor->onIdDevChanged();
        QCOMPARE(editor->windowTitle(), QStringLiteral("Свойства объекта [78]"));
        QCOMPARE(f->edDeviceName->text(), QStringLiteral("Газель 5"));
        f->tEdDeviceDescription->setHtml(QStringLiteral("<p>Водитель 'Петров'</p>"));

        // The held request still belongs to the first object.
        QCOMPARE(payloadOf<PBDevice>(held.request).iddev(), 77);
        release(held);
        QVERIFY(server->waitForType(PTSetDeviceInfoRows));
        const PBDeviceInfoRows sent
            = payloadOf<PBDeviceInfoRows>(server->lastOfType(PTSetDeviceInfoRows));
        QCOMPARE(sent.iddev(), 77);
        // The rows that were edited on object 77 go out under id 77, even though 78 is now on
        // screen.
        QCOMPARE(describe(sent), QStringList { "501:24=Е001КХ" });
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(server->countOfType(PTSetDeviceInfoRows), 1);
        // The second object's edit stays on screen, still to be saved.
        QVERIFY(f->tEdDeviceDescription->toPlainText().contains(QStringLiteral("Петров")));
    }

    void closeWithChangesAsks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("saves");
        QTest::newRow("yes saves then closes") << "&Yes" << 1;
        QTest::newRow("no closes") << "&No" << 0;
    }

    void closeWithChangesAsks()
    {
        QFETCH(QString, button);
        QFETCH(int, saves);
        acceptSaves();
        // BoxAnswers picks the button named in the row.
        BoxAnswers answerer(button == "&Yes" ? QMessageBox::Yes : QMessageBox::No);
        QPointer<DialogDeviceEditor> editor = openEditor(77).release();
        QSignalSpy finished(editor.data(), &QDialog::finished);
        QSignalSpy accepted(editor.data(), &QDialog::accepted);
        editor->form()->edDeviceName->setText(QStringLiteral("Камаз 12В"));
        editor->form()->btnClose->click();
        // The dialog deletes itself whichever answer is given.
        QTRY_VERIFY(editor.isNull());
        // The close button ends the dialog accepted, with the code 0.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(answerer.texts(), QStringList { "Сохранить изменения?" });
        QCOMPARE(answerer.titles(), QStringList { "Редактор" });
        // A Yes answer sends one device save before closing; a No answer sends none.
        QCOMPARE(server->countOfType(PTSetDevice), saves);
    }

    void anotherObjectAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<int>("saves");
        QTest::newRow("no drops the edit") << "&No"
                                           << "Газель 5" << 0;
        QTest::newRow("yes saves and stays") << "&Yes"
                                             << "Камаз 12Г" << 1;
    }

    void anotherObjectAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(QString, shownName);
        QFETCH(int, saves);
        acceptSaves();
        BoxAnswers answerer(button == "&Yes" ? QMessageBox::Yes : QMessageBox::No);
        auto editor = openEditor(77);
        editor->form()->edDeviceName->setText(QStringLiteral("Камаз 12Г"));
        common->setIdDev(78);
        editor->onIdDevChanged();
        // Unsaved edits make the switch ask once before it goes ahead.
        QCOMPARE(answerer.count(), 1);
        // No drops the edit and shows object 78; Yes saves and keeps object 77 with its edited
        // name.
        QCOMPARE(editor->form()->edDeviceName->text(), shownName);
        // The save goes through the network, so the count is polled.
        QTRY_COMPARE(server->countOfType(PTSetDevice), saves);
        QTRY_VERIFY(!editor->isSaving());
    }

    void serverChangeReloadsWithoutAsking()
    {
        BoxAnswers answerer;
        auto editor = openEditor(77);
        editor->form()->edDeviceName->setText(QStringLiteral("местная правка"));
        QVERIFY(cache->exec("update device set name = 'Камаз 12 новый' where id_dev = 77"));
        // A change notice for another object leaves the local edit alone.
        editor->onChangedDevices({ { 78, 0 } });
        QCOMPARE(editor->form()->edDeviceName->text(), QStringLiteral("местная правка"));
        // A change notice for the object on screen reloads it from the cache and drops the local
        // edit without asking.
        editor->onChangedDevices({ { 77, 0 } });
        QCOMPARE(editor->form()->edDeviceName->text(), QStringLiteral("Камаз 12 новый"));
        QCOMPARE(answerer.count(), 0);
    }

private:
    // Shortcut to the information table, the one holding the field 24 and field 1 rows.
    static InfoTableView* info(DialogDeviceEditor* editor) { return editor->infoFields()->table(); }
};

QTEST_MAIN(TestDeviceEditor)
#include "tst_deviceeditor.moc"
