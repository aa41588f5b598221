// The objects tab against the real client, the scriptable server and a
// cache made from the template: the QML list, the current object, the
// favourite mark and the commands with the packets they send.
#include "objects/devicestab.h"

#include "../objects/objectsfixture.h"
#include "../objectviews/objectviewsseed.h"
#include "app/mainwindowhost.h"
#include "window/monitoringwidget.h"
#include "boxanswers.h"
#include "commondata.h"
#include "devices/devicecommitpage.h"
#include "devices/devicetypepage.h"
#include "devices/dialogdeviceusertag.h"
#include "devices/newdevicewizard.h"
#include "objects/dashboarddock.h"
#include "loggedinclient.h"
#include "logcapture.h"
#include "modalanswerer.h"
#include "titlebar.h"
#include "qmllistprobe.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "objects/deviceslist.h"
#include "temporarysettings.h"
#include "app/settingsfile.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWebSocket>
#include <QtTest>

namespace {

// A table cell as the expected strings spell it: an integer bare, a string wrapped in single
// quotes with its text unchanged, any other kind as "?".
QString cellText(const PBTableCell& cell)
{
    switch (cell.Value_case()) {
    case PBTableCell::kVInt:
        return QString::number(cell.vint());
    case PBTableCell::kVString:
        // Inner quotes stay as typed, so the new group "Самосвалы 'С'" appears as 'Самосвалы 'С''
        // in the expected rows.
        return QStringLiteral("'%1'").arg(QString::fromStdString(cell.vstring()));
    default:
        return QStringLiteral("?");
    }
}

// One line per packet the tab sent, in a form a table row can spell.
QString describe(const PBPacket& packet)
{
    switch (packet.type()) {
    // A procedure call reads as its name with its arguments, for example
    // client.m_change_downtime(42,10,'колесо').
    case PTGetTable: {
        PBGetTable call;
        call.ParseFromString(packet.data());
        QStringList cells;
        for (const PBTableCell& cell : call.values())
            cells << cellText(cell);
        return QString::fromStdString(call.name()) + "(" + cells.join(',') + ")";
    }
    // Each row reads as idfield=value, with "+ids" added when the row carries an id; moving object
    // 10 to group 6 reads "PTSetDeviceInfoRows 10 [28=6]".
    case PTSetDeviceInfoRows: {
        PBDeviceInfoRows rows;
        rows.ParseFromString(packet.data());
        QStringList parts;
        for (const PBDeviceInfoRow& row : rows.rows())
            parts << QStringLiteral("%1=%2%3")
                         .arg(row.idfield())
                         .arg(QString::fromStdString(row.value()))
                         .arg(row.has_id() ? "+ids" : "");
        return QStringLiteral("PTSetDeviceInfoRows %1 [%2]").arg(rows.iddev()).arg(parts.join(';'));
    }
    // The engine command reads as the object id and "on" or "off".
    case PTRunMotorBlock: {
        PBRunMotorBlock block;
        block.ParseFromString(packet.data());
        return QStringLiteral("PTRunMotorBlock %1 %2")
            .arg(block.iddev())
            .arg(block.ison() ? "on" : "off");
    }
    // Any other packet type shows only as its number, so it can never equal an expected command
    // string.
    default:
        return QStringLiteral("type %1").arg(packet.type());
    }
}

// Depth-first search of a menu and its submenus for an action whose text matches exactly, "&"
// mnemonics included; the first match wins.
QAction* findAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Delegates hang in the visual tree only, where findChild does not look.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

class TestDevicesTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<ObjectsFixture> f;
    // A settings store for this test alone, so one run's status mask or filter does not leak into
    // another.
    std::unique_ptr<TemporarySettings> settings;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<MainWindowHost> host;
    // The monitoring dock, without its pages: it parents the tab's dialogs.
    MonitoringWidget* dock = nullptr;
    CommonData common;
    FeatureContext context;
    // Built in init only after the cache, the logged-in client and the context exist, and
    // destroyed in cleanup before the window and the fixture.
    std::unique_ptr<DevicesTab> tab;

    // Goes through the tree model as a click would, so CommonData and the menus follow; the tests
    // use negative tags for group rows.
    void choose(int tag) { tab->devicesList()->treeModel()->setCurrentItemByTag(tag); }

    // Every command packet sent after the last clear, fenced by a request of
    // our own so that "nothing" is a real answer and not an early look.
    QStringList sentSinceClear()
    {
        // The fence is a table call of its own name. Its packet arrives after every command the
        // tab sent before it, so the packets received ahead of it are the complete answer.
        PBGetTable fenceCall;
        fenceCall.set_name("fence");
        const int fence = f->client->sendRequest(PTGetTable, fenceCall, nullptr, nullptr);
        // A uid of 0 means the client would not send; the caller then sees one line saying so
        // instead of an empty list.
        if (!fence)
            return { QStringLiteral("fence refused") };
        QStringList sent;
        bool fenced = false;
        const auto arrived = [&] {
            for (const PBPacket& p : f->server.received())
                if (static_cast<int>(p.uid()) == fence)
                    return true;
            return false;
        };
        // A fence that never arrives is reported below as "fence missing".
        static_cast<void>(QTest::qWaitFor(arrived, 5000));
        // Packets are read in the order the server received them, and the scan stops at the fence.
        // Anything arriving later belongs to the next call.
        for (const PBPacket& p : f->server.received()) {
            if (static_cast<int>(p.uid()) == fence) {
                fenced = true;
                break;
            }
            // The list's own requests (an unnamed group's name) are not commands.
            if (p.type() == PTGetTable || p.type() == PTSetDeviceInfoRows
                || p.type() == PTRunMotorBlock)
                sent << describe(p);
        }
        if (!fenced)
            sent << QStringLiteral("fence missing");
        return sent;
    }

private slots:
    void init()
    {
        f = std::make_unique<ObjectsFixture>();
        // Log in first, so the client is connected before the tab is given it.
        QVERIFY(f->logIn());
        // The shared object-views seed supplies the groups and the objects 10 to 14 that the rows
        // below name.
        QVERIFY(seedObjectViewsCache(f->cache));
        // Every object gets icon 0.
        QVERIFY(f->cache.exec("update device set id_icon = 0"));
        // Object 11 starts in downtime. That is why its downtime dialog asks to remove the mark
        // and why its mark call carries no comment.
        QVERIFY(f->cache.exec("update device set f_downtime = 1 where id_dev = 11"));
        settings = std::make_unique<TemporarySettings>();
        // Removes any settings file left on disk, so the tab starts from its defaults, such as
        // status mask 135.
        QFile::remove(settingsFilePath());
        window = std::make_unique<QMainWindow>();
        host = std::make_unique<MainWindowHost>(window.get());
        dock = new MonitoringWidget(FeatureContext(), host.get());
        // CommonData is a member reused across tests, so demo mode and the current object are
        // reset by hand here.
        common.demo = false;
        common.setIdDev(0);
        context = FeatureContext();
        context.settings = settings->settings();
        context.database = f->cache.database();
        context.account = &f->account;
        context.commonData = &common;
        context.client = f->client.get();
        tab = std::make_unique<DevicesTab>(context, host.get(), dock);
        // init must succeed before the list is read; reload(false) then fills the tree, and object
        // 10 must be in it.
        QVERIFY(tab->init());
        tab->devicesList()->reload(false);
        QVERIFY(tab->devicesList()->treeModel()->itemByTag(10));
        // Clears what the log-in and the list's first reads sent, so sentSinceClear sees only what
        // a test does.
        f->server.clearReceived();
    }

    void cleanup()
    {
        // Drops any answerer a test installed by hand, such as the one in
        // engineCommandKeepsItsObject, so it cannot answer the next test's boxes.
        ModalBox::setAnswerer({});
        // The tab goes first, while the window and the client it uses still exist.
        tab.reset();
        window.reset();
        f.reset();
    }

    // Every command of the menus and keys, what it asks and what it sends.
    void commands_data()
    {
        // The current tag to choose before the command. "command" is a menu text, "key N" with a
        // Qt key code, or "move N" with the group id stored in the move menu entry's data.
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        // "sent" is the expected command packets as describe spells them; "boxes" is the expected
        // message boxes as "title|text".
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("boxes");

        const QString lockText
            = QStringLiteral("Вы действительно хотите заблокировать двигатель\nКАМАЗ 1?");
        QTest::newRow("downtime mark")
            << 10 << "Установить/снять метку простоя (&D)"
            << "колесо" << QStringList { "client.m_change_downtime(42,10,'колесо')" }
            << QStringList();
        // 68 is Qt::Key_D. Object 11 is already in downtime, and with an empty typed text the call
        // carries no comment argument.
        QTest::newRow("downtime mark, no comment")
            << 11 << "key 68"
            << "" << QStringList { "client.m_change_downtime(42,11)" } << QStringList();
        // 1042 and 1050 are the Unicode values of Cyrillic В and К, which sit on the D and R keys
        // of a Russian layout; they must act as D and R.
        QTest::newRow("downtime by Cyrillic key")
            << 10 << "key 1042"
            << "x" << QStringList { "client.m_change_downtime(42,10,'x')" } << QStringList();
        QTest::newRow("repair mark")
            << 12 << "Установить/снять метку ремонта (&R)"
            << "ТО" << QStringList { "client.m_change_repair(42,12,'ТО')" } << QStringList();
        QTest::newRow("repair by key R")
            << 12 << "key 82"
            << "" << QStringList { "client.m_change_repair(42,12)" } << QStringList();
        QTest::newRow("repair by Cyrillic key")
            << 12 << "key 1050"
            << "" << QStringList { "client.m_change_repair(42,12)" } << QStringList();
        // 65 is Qt::Key_A, which has no command.
        QTest::newRow("other key") << 10 << "key 65"
                                   << "" << QStringList() << QStringList();
        QTest::newRow("marks on a group row") << -5 << "key 68"
                                              << "" << QStringList() << QStringList();
        // Field 28 carries the new group id; 0 is the "Без группы" entry.
        QTest::newRow("move to group 6")
            << 10 << "move 6"
            << "" << QStringList { "PTSetDeviceInfoRows 10 [28=6]" } << QStringList();
        QTest::newRow("move out of groups")
            << 10 << "move 0"
            << "" << QStringList { "PTSetDeviceInfoRows 10 [28=0]" } << QStringList();
        // Entry -1 is "Новая группа": the name comes from the text asker and is sent as the name
        // argument.
        QTest::newRow("new group")
            << 10 << "move -1"
            << "Самосвалы 'С'" << QStringList { "client.pr_new_dev_group(42,'Самосвалы 'С'')" }
            << QStringList();
        // The name is not trimmed, so a name of spaces is still sent.
        QTest::newRow("new group, spaces sent as typed")
            << 10 << "move -1"
            << "  " << QStringList { "client.pr_new_dev_group(42,'  ')" } << QStringList();
        // An empty name sends nothing.
        QTest::newRow("new group, empty name") << 10 << "move -1"
                                               << "" << QStringList() << QStringList();
        QTest::newRow("rename group")
            << -5 << "Переименовать группу"
            << "Самосвалы" << QStringList { "client.pr_rename_dev_group(42,5,'Самосвалы')" }
            << QStringList();
        QTest::newRow("rename, empty name") << -5 << "Переименовать группу"
                                            << "" << QStringList() << QStringList();
        // Tag 0 is the "Без группы" row, and neither it nor the root can be renamed: nothing is
        // sent, even with a name typed.
        QTest::newRow("rename Без группы") << 0 << "Переименовать группу"
                                           << "x" << QStringList() << QStringList();
        QTest::newRow("rename the root") << DevicesList::RootTag << "Переименовать группу"
                                         << "x" << QStringList() << QStringList();
        // Deleting asks first; BoxAnswers says Yes, so the call follows.
        QTest::newRow("delete")
            << 10 << "Удалить"
            << "" << QStringList { "client.pr_delete_device(10,42)" }
            << QStringList { "Удаление объекта ID 10|Вы действительно хотите удалить объект?" };
        QTest::newRow("delete on a group row") << -5 << "Удалить"
                                               << "" << QStringList() << QStringList();
        QTest::newRow("lock engine") << 10 << "Блокировка двигателя"
                                     << "" << QStringList { "PTRunMotorBlock 10 on" }
                                     << QStringList { "Предупреждение|" + lockText };
        // Object 13 is the one named Трактор in the seed, as its question shows.
        QTest::newRow("unlock engine")
            << 13 << "Разблокировка двигателя"
            << "" << QStringList { "PTRunMotorBlock 13 off" }
            << QStringList { "Разблокировка двигателя|Вы действительно хотите разблокировать "
                             "двигатель\nТрактор?" };
        QTest::newRow("lock on a group row") << -6 << "Блокировка двигателя"
                                             << "" << QStringList() << QStringList();
    }
    void commands()
    {
        QFETCH(int, current);
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, boxes);

        choose(current);
        // The chosen row reaches CommonData at once; the root maps to 0 and any other row to its
        // own tag.
        QCOMPARE(common.idDev, current == DevicesList::RootTag ? 0 : current);
        QStringList asked;
        // Stands in for the text dialog. It records the title and preset, hands back the row's
        // typed text and reports the dialog as accepted.
        tab->setTextAsker(
            [&](const QString& title, const QString&, const QString& preset, QString* text) {
                asked << title + "|" + preset;
                *text = typed;
                return true;
            });
        // Every message box is answered Yes and recorded, so the boxes column can be checked
        // afterwards.
        BoxAnswers answers(QMessageBox::Yes);
        if (command.startsWith("key "))
            tab->onListKeyPressed(command.mid(4).toInt());
        else if (command.startsWith("move ")) {
            QAction* entry = nullptr;
            // Separators are skipped. If several entries carried the same id, the last one would
            // win.
            for (QAction* a : tab->moveMenu()->actions())
                if (!a->isSeparator() && a->data().toInt() == command.mid(5).toInt())
                    entry = a;
            QVERIFY(entry);
            entry->trigger();
        } else {
            // The object menu is searched first, then the group menu, because some texts live only
            // on group rows.
            QAction* action = findAction(tab->objectMenu(), command);
            if (!action)
                action = findAction(tab->groupMenu(), command);
            QVERIFY2(action, qPrintable(command));
            action->trigger();
        }
        // The mark dialogs are not modal: the operator types and confirms.
        const auto dialogs = tab->page()->findChildren<DialogDeviceUserTag*>();
        // Only rows that expect a mark call open the non-modal mark dialog. The test types the
        // comment there and accepts it, which is what sends the call.
        if (!sent.isEmpty() && sent.first().contains("m_change_")) {
            QCOMPARE(dialogs.size(), 1);
            dialogs.first()->findChild<QLineEdit*>()->setText(typed);
            dialogs.first()->accept();
        }
        QStringList shown;
        for (const ModalBox::Request& r : answers.boxes())
            shown << r.title + "|" + r.text;
        QCOMPARE(shown, boxes);
        // Joining with " / " turns a mismatch into one readable line per side.
        QCOMPARE(sentSinceClear().join(" / "), sent.join(" / "));
    }

    // The group's new name is asked for in a box that shows its title whole,
    // and the name typed goes to the server.
    void renameAsksUnderAWholeTitle()
    {
        choose(-5);
        // Answers each input box with the given text and records the box's title and width.
        ModalAnswerer answerer;
        QString title;
        int width = 0;
        answerer.answerInputs([] { return QStringLiteral("Доставка \"Юг\""); }, &title, &width);
        QAction* rename = findAction(tab->groupMenu(), QStringLiteral("Переименовать группу"));
        QVERIFY(rename);
        rename->trigger();
        QCOMPARE(title, QStringLiteral("Переименование группы"));
        // The box must be at least as wide as its title bar needs, so the title is not cut.
        QVERIFY2(width >= titleBarWidth(title),
            qPrintable(QStringLiteral("%1 px, the title needs %2 px")
                           .arg(width)
                           .arg(titleBarWidth(title))));
        // Only the rename call is sent.
        QCOMPARE(sentSinceClear().size(), 1);
    }

    // The mark dialog's question follows the object's mark.
    void markDialogTexts()
    {
        // Object 11 is in downtime, so its dialog asks to remove the mark; object 10 gets two
        // dialogs that ask to set marks.
        choose(11); // in downtime
        tab->changeDowntimeState();
        choose(10);
        tab->changeDowntimeState();
        tab->changeRepairState();
        QStringList labels;
        for (DialogDeviceUserTag* d : tab->page()->findChildren<DialogDeviceUserTag*>()) {
            QStringList texts;
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts << l->text();
            labels << d->windowTitle() + "|" + texts.join('|');
        }
        // Sorted so the comparison does not depend on the order findChildren returns.
        labels.sort();
        QCOMPARE(labels,
            (QStringList { "КАМАЗ 1|Установить метку 'В простое'",
                "КАМАЗ 1|Установить метку 'На ремонте'", "камаз 2|Снять метку 'В простое'" }));
    }

    // An engine command goes to the object named in its question, even when
    // another row becomes current while the question is open.
    void engineCommandKeepsItsObject()
    {
        choose(10);
        // While the question is open, the answerer makes row 12 current and then confirms.
        ModalBox::setAnswerer([this](const ModalBox::Request&) {
            choose(12);
            return QMessageBox::Yes;
        });
        tab->lockEngine();
        // CommonData follows the new row, but the command still goes to object 10, the one named
        // when the question was asked.
        QCOMPARE(common.idDev, 12);
        QCOMPARE(sentSinceClear(), QStringList { "PTRunMotorBlock 10 on" });
    }

    // Demonstration mode: marks and engine commands refuse with the box and
    // send nothing; deleting and moving still work.
    void demoMode_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("refused");
        QTest::newRow("downtime") << "Установить/снять метку простоя (&D)" << true;
        QTest::newRow("repair") << "Установить/снять метку ремонта (&R)" << true;
        QTest::newRow("key D") << "key 68" << true;
        QTest::newRow("key К") << "key 1050" << true;
        QTest::newRow("lock") << "Блокировка двигателя" << true;
        QTest::newRow("unlock") << "Разблокировка двигателя" << true;
        // The command panel is refused with the box, and commandPanelRequested must not fire.
        QTest::newRow("command panel") << "SMS/GPRS команды" << true;
        // The editor shows no demo box but still does not open.
        QTest::newRow("editor, silently") << "Свойства объекта" << false;
        // Delete is allowed in demo mode; its own question is answered No, so nothing is sent.
        QTest::newRow("delete") << "Удалить" << false;
    }
    void demoMode()
    {
        QFETCH(QString, command);
        QFETCH(bool, refused);
        common.demo = true;
        choose(10);
        // No answers every box: demo refusals are only told, and any real question is declined.
        BoxAnswers answers(QMessageBox::No);
        QSignalSpy commandPanel(tab.get(), &DevicesTab::commandPanelRequested);
        if (command.startsWith("key "))
            tab->onListKeyPressed(command.mid(4).toInt());
        else
            findAction(tab->objectMenu(), command)->trigger();
        // Whether the "Демо режим" box appeared must match the row's refused flag.
        QCOMPARE(answers.titles().contains("Демо режим"), refused);
        QVERIFY(tab->page()->findChildren<DialogDeviceUserTag*>().isEmpty());
        QVERIFY(commandPanel.isEmpty());
        QVERIFY(!tab->editor());
        QCOMPARE(sentSinceClear(), QStringList());
    }

    // A command that the client cannot send is reported, not lost silently.
    void refusedSendIsReported()
    {
        choose(10);
        // The client stops and the test waits until it is really disconnected, so every send below
        // is refused.
        f->client->setIsActive(false);
        QTRY_VERIFY(!f->client->isConnected());
        BoxAnswers answers(QMessageBox::Yes);
        // The lock question is answered Yes before the send fails, which gives "Предупреждение"
        // and then one "Команда не отправлена"; accepting the repair dialog gives the second.
        tab->lockEngine();
        tab->changeRepairState();
        auto dialogs = tab->page()->findChildren<DialogDeviceUserTag*>();
        QCOMPARE(dialogs.size(), 1);
        dialogs.first()->accept();
        QCOMPARE(answers.titles(),
            (QStringList { "Предупреждение", "Команда не отправлена", "Команда не отправлена" }));
    }

    // The current row goes to CommonData: object, group and type.
    void currentObjectFollowsTheList_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("idDev");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("type");
        // Object 11 belongs to group 5 and has type 2.
        QTest::newRow("object") << 11 << 11 << 5 << 2;
        QTest::newRow("object without group") << 13 << 13 << 0 << 2;
        // A group row keeps its own negative tag as idDev, reports the group id itself as its
        // group, and has type 0.
        QTest::newRow("group") << -6 << -6 << 6 << 0;
        // The root clears all three to 0.
        QTest::newRow("root") << int(DevicesList::RootTag) << 0 << 0 << 0;
    }
    void currentObjectFollowsTheList()
    {
        QFETCH(int, tag);
        QFETCH(int, idDev);
        QFETCH(int, group);
        QFETCH(int, type);
        // Starts on object 12, which no row below uses, so every choice is a real change and
        // idDevChanged must fire exactly once.
        choose(12);
        QSignalSpy devChanged(&common, &CommonData::idDevChanged);
        choose(tag);
        QCOMPARE(common.idDev, idDev);
        QCOMPARE(common.idDevGroup, group);
        QCOMPARE(common.idDevType, type);
        QCOMPARE(devChanged.count(), 1);
    }

    // The move menu: "Новая группа", then every group with its id, "Без
    // группы" as 0 and never the root; flat lists disable both menus.
    void moveMenu()
    {
        // Each entry reads "text=data"; separators are skipped.
        QStringList entries;
        for (QAction* a : tab->moveMenu()->actions())
            if (!a->isSeparator())
                entries << QStringLiteral("%1=%2").arg(a->text()).arg(a->data().toInt());
        // "Новая группа" (data -1) must come first; the message lists every entry on failure.
        QVERIFY2(entries.first() == "Новая группа=-1", qPrintable(entries.join(", ")));
        QVERIFY(entries.contains("Грузовые=5"));
        // Two groups share the name Грузовые and are told apart by their ids 5 and 6.
        QVERIFY(entries.contains("Грузовые=6"));
        QVERIFY(entries.contains("Без группы=0"));
        QVERIFY(tab->moveMenu()->isEnabled());
        // false builds the menus for a flat list: the move menu ends up empty, and both it and the
        // group menu are disabled.
        tab->loadMenuGroupList(false);
        QVERIFY(tab->moveMenu()->actions().isEmpty());
        QVERIFY(!tab->moveMenu()->isEnabled());
        QVERIFY(!tab->groupMenu()->isEnabled());
    }

    // The status filter menu sets the list's filter and the button.
    void statusFilter()
    {
        // actions() also returns separators and submenu entries, so 13 counts every entry of the
        // menu.
        QCOMPARE(tab->filterMenu()->actions().size(), 13);
        QAction* favourites = findAction(tab->filterMenu(), "Избранное");
        QVERIFY(favourites);
        favourites->trigger();
        // Избранное sets filter value 8.
        QCOMPARE(int(tab->devicesList()->filter()), 8);
        auto* button = tab->page()->findChild<QToolButton*>("btnFilter");
        QVERIFY(button->isChecked());
        QCOMPARE(button->text(), QStringLiteral("Избранное"));
        // reset brings back filter 0 and the button's "Все" text, unchecked.
        tab->reset();
        QCOMPARE(int(tab->devicesList()->filter()), 0);
        QVERIFY(!button->isChecked());
        QCOMPARE(button->text(), QStringLiteral("Все"));
    }

    // The status mask: default 135, toggled by the window's menu, written
    // back at exit and read by the next tab (0 stays 0).
    void statusMask()
    {
        // Each action's data is a set of bits cleared when it is unchecked: 135 with bit 1 cleared
        // is 134, and clearing the 255 bits leaves 0.
        QCOMPARE(tab->messages()->deviceStatusMask(), 135);
        QAction speed("Скорость", nullptr);
        speed.setCheckable(true);
        speed.setData(1u);
        speed.setChecked(false);
        tab->onStatusMenuClicked(&speed);
        QCOMPARE(tab->messages()->deviceStatusMask(), 134);
        QAction all("all", nullptr);
        all.setCheckable(true);
        all.setData(255u);
        all.setChecked(false);
        tab->onStatusMenuClicked(&all);
        QCOMPARE(tab->messages()->deviceStatusMask(), 0);
        // Destroying the tab writes the mask to the settings, and a new tab on the same context
        // reads 0 back instead of the default 135.
        tab.reset();
        DevicesTab next(context, host.get(), dock);
        QCOMPARE(next.messages()->deviceStatusMask(), 0);
    }

    // The QML list loads without a warning under the software backend,
    // shows the objects, and its star writes the favourite mark.
    void listViewAndFavourite()
    {
        // Collects every message logged from here on, so QML warnings can be checked at the end.
        LogCapture log;
        // A name with markup, quotes and a backslash: row 14 must still be built.
        QVERIFY(f->cache.exec(
            "update device set name = '<b>Жирный</b> \"кавычки\" \\ конец' where id_dev = 14"));
        tab->devicesList()->reload(false);
        QQuickWidget* view = tab->listView();
        tab->page()->resize(320, 600);
        tab->page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab->page()));
        QCOMPARE(view->status(), QQuickWidget::Ready);
        QQuickItem* root = view->rootObject();
        QVERIFY(root);
        QmlTreeModel* tree = tab->devicesList()->treeModel();
        // Expands each group row of the tree, so the object rows exist in the view.
        for (int i = 0; i < tree->rowCount(); ++i)
            if (tree->index(i).data(QmlTreeModel::HasChildrenRole).toBool())
                tree->expandRow(tree->index(i));
        QQuickItem* list = root->findChild<QQuickItem*>("devicesList");
        QVERIFY(list);
        QTRY_VERIFY(list->property("count").toInt() >= 10);

        QQuickItem* row = nullptr;
        // Delegates are created after the list's count changes, so this waits for row 10's item.
        QTRY_VERIFY((row = findItem(root, "row_10")) != nullptr);
        QQuickItem* starArea = findItem(row, "favoriteArea");
        QVERIFY(starArea);
        QVERIFY(findItem(root, "row_14"));
        // The scene point of the star's centre is used as the click position on the QQuickWidget,
        // whose scene coordinates match its own.
        const QPointF centre
            = starArea->mapToScene(QPointF(starArea->width() / 2, starArea->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // The first click writes 1 to the cache and makes 10 current; the second click clears the
        // mark again.
        QTRY_COMPARE(f->cache.value("select f_favorite from device where id_dev = 10").toInt(), 1);
        QCOMPARE(common.idDev, 10);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_COMPARE(f->cache.value("select f_favorite from device where id_dev = 10").toInt(), 0);

        // Keys reach the tab through the root's signal.
        BoxAnswers answers;
        common.demo = true;
        // The key reaches the tab through the QML root's signal; in demo mode D only brings the
        // demo box.
        QTest::keyClick(view, Qt::Key_D);
        QCOMPARE(answers.titles(), QStringList { "Демо режим" });

        // The grab forces a frame, so any warnings from rendering are logged before the check.
        const QImage shot = view->grab().toImage();
        QVERIFY(!shot.isNull());
        QStringList problems;
        // Debug and info lines, and the one backend notice, are allowed; any other message fails
        // the test.
        for (const LogCapture::Entry& e : log.entries())
            if (e.type != QtDebugMsg && e.type != QtInfoMsg
                && !e.text.startsWith("This plugin does not support"))
                problems << e.text;
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The row a dispatcher sees highlighted is the current object, the one
    // the map, the commands and the reports act on: after every click, left
    // or right, and after every choice of the program (by tag, after a
    // search, after a rebuild), in any order.
    void highlightedRowIsTheCurrentObject()
    {
        tab->page()->resize(320, 600);
        tab->page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab->page()));
        QQuickWidget* view = tab->listView();
        QCOMPARE(view->status(), QQuickWidget::Ready);
        QmlTreeModel* tree = tab->devicesList()->treeModel();
        QmlTreeProxyModel* proxy = tab->devicesList()->proxyModel();
        const auto expandAll = [&] {
            for (int i = 0; i < tree->rowCount(); ++i)
                if (tree->index(i).data(QmlTreeModel::HasChildrenRole).toBool())
                    tree->expandRow(tree->index(i));
        };
        expandAll();
        QQuickItem* list = view->rootObject()->findChild<QQuickItem*>("devicesList");
        QVERIFY(list);
        // The probe reads the QML list's current index and the rows painted in this highlight
        // colour.
        QmlListProbe probe(view, list, QColor("#DCE6F2"));
        // The proxy row of an object; -1 when its row is filtered out or inside a collapsed group.
        const auto rowOf = [&](int tag) {
            return proxy->mapFromSource(tree->indexOfItem(tree->itemByTag(tag))).row();
        };
        QTRY_VERIFY(probe.count() >= 8 && rowOf(13) >= 0);
        const auto shows = [&](int tag) {
            const int row = rowOf(tag);
            // Proxy, QML list and painted highlight must agree on the one row. CommonData must
            // name the object, or hold a value below 1 for a group row.
            return row >= 0 && proxy->rowIndex() == row && probe.currentIndex() == row
                && probe.highlightedRows() == QList<int> { row }
            && (tag > 0 ? common.idDev == tag : common.idDev < 1);
        };
        // Whichever row the program chose.
        const auto showsCurrent = [&] {
            // False when nothing is current, so a choice that leaves no row current fails.
            const QmlTreeModelItem* current = tree->currentItem();
            return current && shows(current->tag().toInt());
        };

        choose(10);
        QTRY_VERIFY(shows(10));
        QVERIFY(probe.click(rowOf(12)));
        QTRY_VERIFY(shows(12));
        // The program chooses the row it chose before the click.
        choose(10);
        QTRY_VERIFY(shows(10));
        QVERIFY(probe.click(rowOf(12)));
        QTRY_VERIFY(shows(12));
        QVERIFY(probe.click(rowOf(13)));
        QTRY_VERIFY(shows(13));
        // A right click makes its row current for the menu it opens.
        QVERIFY(probe.click(rowOf(11), Qt::RightButton));
        QTRY_VERIFY(shows(11));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->close();
        // A search chooses a row of its own; the highlight goes with the
        // program's choice, and with the next click.
        tab->devicesList()->setSearchText(QStringLiteral("КАМАЗ"));
        QTRY_VERIFY(showsCurrent());
        QVERIFY(probe.click(rowOf(11)));
        QTRY_VERIFY(shows(11));
        tab->devicesList()->setSearchText(QString());
        QTRY_VERIFY(showsCurrent());
        // A rebuild chooses again.
        expandAll();
        QTRY_VERIFY(rowOf(14) >= 0);
        QVERIFY(probe.click(rowOf(14)));
        QTRY_VERIFY(shows(14));
        tab->devicesList()->reload();
        QTRY_VERIFY(showsCurrent());
        choose(12);
        QTRY_VERIFY(shows(12));
    }

    // The dashboard opens inside the top-right corner of the map (the main
    // window's central widget) of a window of a real size, with the objects
    // dock on the left, as a dispatcher has it.
    void dashboardOpensInTheMapCorner()
    {
        // A plain widget stands in for the map as the central widget, with the objects dock on its
        // left.
        window->setCentralWidget(new QWidget);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        window->resize(1280, 800);
        window->move(0, 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget* map = window->centralWidget();
        // Waits until the dock has pushed the map to the right, so the map's geometry is final.
        QTRY_VERIFY(map->x() > 100);
        choose(10);
        tab->showDashboard();
        DeviceDashboard* dashboard = tab->dashboard();
        QVERIFY(dashboard);
        QVERIFY(dashboard->isFloating());
        QVERIFY(dashboard->isVisible());
        const QRect mapRect(map->mapToGlobal(QPoint(0, 0)), map->size());
        const QRect placed = dashboard->frameGeometry();
        const auto describe = [&] {
            return QStringLiteral("map %1,%2 %3x%4, dashboard %5,%6 %7x%8")
                .arg(mapRect.x())
                .arg(mapRect.y())
                .arg(mapRect.width())
                .arg(mapRect.height())
                .arg(placed.x())
                .arg(placed.y())
                .arg(placed.width())
                .arg(placed.height());
        };
        // The dashboard must have a usable width and both top corners inside the map; the message
        // gives both rectangles.
        QVERIFY2(placed.width() >= 300, qPrintable(describe()));
        QVERIFY2(mapRect.contains(placed.topLeft()) && mapRect.contains(placed.topRight()),
            qPrintable(describe()));
        // It touches the map's top-right corner exactly.
        QCOMPARE(placed.right(), mapRect.right());
        QCOMPARE(placed.top(), mapRect.top());
        dashboard->close();
    }

    // Quick searches, status filters, list rebuilds and reconnects change
    // the rows under a shown QML list: the view never reads a row that is
    // gone, so the QML engine reports nothing.
    void searchesAndFiltersLeaveNoQmlWarnings()
    {
        QStringList values;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Objects 100 to 159 with varied states. Group is 0 when id%3 is 0, 5 for odd ids, 6
        // otherwise; tm_event is two hours old when id%4 is 0; speed is id%5*10. For example, 105
        // gives group 0, an event 30 s old, speed 0, not moving and d_inputs 5.
        for (int id = 100; id < 160; ++id)
            values << QStringLiteral(
                "(%1,'Газель %1',%2,1,0,'%1','',NULL,1,%3,37.6,55.7,%4,%5,%6,%1)")
                          .arg(id)
                          .arg(id % 3 == 0 ? 0 : (id % 2 ? 5 : 6))
                          .arg(id % 4 == 0 ? now - 7200 : now - 30)
                          .arg(id % 5 * 10)
                          .arg(id % 5 ? 1 : 0)
                          .arg(id % 7 == 0 ? 5 : 0);
        QVERIFY(f->cache.exec(
            "insert into device (id_dev, name, id_dev_group, id_dev_type, id_icon, serial, "
            "sim1, sim2, id_update_base, tm_event, lon, lat, speed, is_moving, d_inputs, "
            "id_update) values "
            + values.join(',')));
        tab->devicesList()->reload(false);
        tab->page()->resize(320, 600);
        tab->page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab->page()));
        QQuickWidget* view = tab->listView();
        QCOMPARE(view->status(), QQuickWidget::Ready);
        QQuickItem* list = view->rootObject()->findChild<QQuickItem*>("devicesList");
        QVERIFY(list);

        QStringList warnings;
        // Collects the QML engine's own warnings, which may not all go through the message
        // handler.
        connect(view->engine(), &QQmlEngine::warnings, this, [&](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors)
                warnings << e.toString();
        });
        LogCapture log;
        // Each change reaches the screen before the next one.
        const auto settle = [&] {
            QCoreApplication::processEvents();
            QVERIFY(!view->grabFramebuffer().isNull());
            QCoreApplication::processEvents();
        };
        auto* search = tab->page()->findChild<QLineEdit*>("searchEdit");
        QVERIFY(search);
        // The texts narrow, widen, match nothing and clear, so rows are removed and brought back
        // under the view.
        const QStringList texts = { "Г", "Га", "Газ", "Газель 1", "Газель 15", "", "КАМАЗ", "zzz",
            "", "Газель", "Газель 10", "Газ", "" };
        for (int round = 0; round < 2; ++round) {
            for (const QString& text : texts) {
                search->setText(text);
                settle();
                // Scrolls to the middle, so delegates in the middle of the list are live when
                // their rows change.
                list->setProperty(
                    "contentY", qMax(0.0, list->property("contentHeight").toDouble() / 2));
                settle();
            }
            for (QAction* action : tab->filterMenu()->actions()) {
                // Separators and submenu entries are not filters and are skipped.
                if (action->isSeparator() || action->menu())
                    continue;
                action->trigger();
                settle();
                search->setText("Газель 1");
                settle();
                search->clear();
                settle();
            }
            tab->devicesList()->reload(true);
            settle();
            // stopUpdate and resumeUpdate stand in for a reconnect.
            tab->stopUpdate();
            settle();
            tab->resumeUpdate();
            settle();
            search->setText("Газель");
            settle();
            tab->devicesList()->reload(true);
            settle();
            search->clear();
            settle();
        }
        QTRY_VERIFY(list->property("count").toInt() > 0);
        // Besides debug and info lines and the backend notice, messages containing "already
        // stopped" are allowed.
        for (const LogCapture::Entry& e : log.entries())
            if (e.type != QtDebugMsg && e.type != QtInfoMsg
                && !e.text.startsWith("This plugin does not support")
                && !e.text.contains("already stopped"))
                warnings << e.text;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // A favourite that cannot be written is reported and the mark stays.
    void favouriteWriteFailure()
    {
        // The trigger aborts any update of f_favorite, so the write fails inside the cache.
        QVERIFY(f->cache.exec("create trigger no_fav before update of f_favorite on device "
                              "begin select raise(abort, 'read only'); end"));
        choose(10);
        tab->devicesList()->changeFavorite();
        // Both the cache row and the model's copy keep 0 after the failed write.
        QCOMPARE(f->cache.value("select f_favorite from device where id_dev = 10").toInt(), 0);
        const QJsonObject json = tab->devicesList()->treeModel()->itemCopyByTag(10).jsonObject();
        QCOMPARE(json.value("f_favorite").toVariant().toInt(), 0);
    }

    // The new-device wizard closed while it saves (Escape, or the window's
    // close): the save goes on to its end, so the object is never left made
    // without its information rows and sensors; then the wizard ends as
    // asked, and a failure is told in a box.
    void wizardClosedDuringItsSave_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("sensorsRefused");
        QTest::newRow("escape") << true << false;
        QTest::newRow("window close") << false << false;
        QTest::newRow("escape, the sensors refused") << true << true;
        QTest::newRow("window close, the sensors refused") << false << true;
    }
    void wizardClosedDuringItsSave()
    {
        QFETCH(bool, escape);
        QFETCH(bool, sensorsRefused);
        PacketTestServer& server = f->server;
        // An empty table answers the check for a similar device.
        server.answerProcedure(QStringLiteral("server.get_device_similar_to"), PBTable());
        // The object's creation is held until the wizard has been closed.
        PBPacket heldRequest;
        QWebSocket* heldPeer = nullptr;
        // Records the create request without replying, which holds the save at its first step
        // until the test answers.
        server.on(PTSetDevice, [&](QWebSocket* peer, const PBPacket& request) {
            heldPeer = peer;
            heldRequest = request;
        });
        // Information rows and sensor configs are acknowledged by echoing their type, unless the
        // row refuses the sensors.
        server.on(PTSetDeviceInfoRows, [&server](QWebSocket* peer, const PBPacket& request) {
            server.reply(peer, request, request.type());
        });
        if (sensorsRefused)
            server.answerError(PTSetDevSensorConfigs, 5, QStringLiteral("Нет прав"));
        else
            server.on(PTSetDevSensorConfigs, [&server](QWebSocket* peer, const PBPacket& request) {
                server.reply(peer, request, request.type());
            });
        // Every box is answered Yes; the first one is "Сохранить объект?".
        BoxAnswers answerer(QMessageBox::Yes);

        tab->showNewDeviceWizard();
        QPointer<NewDeviceWizard> wizard = tab->wizard();
        QVERIFY(wizard);
        QVERIFY(QTest::qWaitForWindowExposed(wizard.data()));
        // The name page's edits in order. The second and third values are sent as fields 24 and 1
        // of the information rows.
        const QList<QLineEdit*> names
            = wizard->page(NewDeviceWizard::NamePage)->findChildren<QLineEdit*>();
        names[0]->setText(QStringLiteral("Самосвал \"7\" <b>%1</b>"));
        names[1]->setText(QStringLiteral("А001АА77"));
        names[2]->setText(QStringLiteral("КамАЗ"));
        wizard->button(QWizard::NextButton)->click();
        auto* terminal = qobject_cast<DeviceTypePage*>(wizard->page(NewDeviceWizard::TypePage));
        terminal->serialEdit()->setText(QStringLiteral("866001"));
        terminal->checkDeviceSimilarTo();
        terminal->typeBox()->setCurrentIndex(1);
        QTRY_VERIFY(wizard->button(QWizard::NextButton)->isEnabled());
        // Checking every box on the type page skips the sensor setup.
        for (QCheckBox* check : terminal->findChildren<QCheckBox*>())
            check->setChecked(true); // "Пропустить настройку датчиков"
        wizard->button(QWizard::NextButton)->click();
        QCOMPARE(wizard->currentId(), int(NewDeviceWizard::CommitPage));
        QCOMPARE(answerer.texts(), QStringList { "Сохранить объект?" });
        // The wizard is on its commit page and the create request has arrived, so the save is in
        // progress while the wizard is closed.
        QVERIFY(server.waitForType(PTSetDevice));

        if (escape)
            QTest::keyClick(wizard.data(), Qt::Key_Escape);
        else
            wizard->close();
        // A deletion the close may have scheduled would happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!wizard.isNull());
        QVERIFY(wizard->isVisible());

        // Replying with id 901 lets the save go on: the information rows and sensor configs must
        // then name object 901.
        PBDevice created = payloadOf<PBDevice>(heldRequest);
        created.set_iddev(901);
        server.reply(heldPeer, heldRequest, PTSetDevice, &created);
        QVERIFY(server.waitForType(PTSetDevSensorConfigs));
        QCOMPARE(describe(server.lastOfType(PTSetDeviceInfoRows)),
            QStringLiteral("PTSetDeviceInfoRows 901 [24=А001АА77;1=КамАЗ]"));
        QCOMPARE(
            payloadOf<PBDevSensorConfigs>(server.lastOfType(PTSetDevSensorConfigs)).iddev(), 901);
        // The save has ended: the wizard ends as it was asked to.
        QTRY_VERIFY(wizard.isNull());
        QVERIFY(!tab->wizard());
        if (sensorsRefused) {
            // mid(1) skips the save question; a refused sensor write adds one "Ошибка сохранения"
            // box.
            QCOMPARE(answerer.titles().mid(1), QStringList { "Ошибка сохранения" });
            QCOMPARE(answerer.texts().mid(1), QStringList { "Ошибка сохранения датчиков" });
        } else {
            // Without a failure, the save question is the only box.
            QCOMPARE(answerer.count(), 1);
        }
    }
};

QTEST_MAIN(TestDevicesTab)
#include "tst_devicestab.moc"
