/*
 * Drives the notice-channel table of DialogSettings against a real WebSocketClient and a
 * PacketTestServer whose answers each test scripts. init() gives every test a fresh temporary
 * working directory, an options.ini QSettings, a listening server that accepts any login and a
 * client that stays inactive until logIn(). A test stores subscriptions under
 * Notices/ListenChannels, optionally logs in and scripts the channel-list answer, then opens the
 * dialog. It reads the table back through rowsOf() and describe() and checks what OK writes back
 * to the same key.
 */
#include "modalanswerer.h"
#include "packettestserver.h"
#include "settings/dialogsettings.h"
#include "app/datadirectory.h"
#include "websocketclient.h"

#include "notice.pb.h"

#include <QInputDialog>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One table row as the tests compare it: column 0 supplies text, the Qt::UserRole pattern,
// foreground colour, check state and enabled flag, and column 1 supplies the description.
struct Row
{
    QString text;
    QString pattern;
    QString colour;
    bool checked;
    bool enabled;
    QString description;
};

// Column 1 may have no item yet, for example before the server's descriptions arrive, so a missing
// item reads as an empty description.
QList<Row> rowsOf(QTableWidget* table)
{
    QList<Row> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, 0);
        const QTableWidgetItem* text = table->item(r, 1);
        rows.append({ item->text(), item->data(Qt::UserRole).toString(),
            item->foreground().color().name(), item->checkState() == Qt::Checked,
            bool(item->flags() & Qt::ItemIsEnabled), text ? text->text() : QString() });
    }
    return rows;
}

// Flattens rows to one line each so a whole table is compared in a single QCOMPARE, and a mismatch
// prints both tables side by side.
QString describe(const QList<Row>& rows)
{
    QStringList lines;
    for (const Row& r : rows)
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(r.text, r.pattern, r.colour)
                     .arg(r.checked)
                     .arg(r.enabled)
                     .arg(r.description);
    return lines.join(QLatin1Char('\n'));
}

// Steel marks channels the server listed and the fixed #ulvex row, even with no connection; green
// marks channels known only from stored settings or typed by the user.
const QString steel = QColor("steelblue").name();
const QString green = QColor("seagreen").name();

// Every channel gets the same id 7, which none of the row comparisons look at.
PBNoticeChannelList channels(const QList<QPair<QString, QString>>& list)
{
    PBNoticeChannelList message;
    for (const auto& c : list) {
        PBNoticeChannel* channel = message.add_channels();
        channel->set_name(c.first.toStdString());
        channel->set_description(c.second.toStdString());
        channel->set_id(7);
    }
    return message;
}

} // namespace

// The channel table against the real client and the scriptable server.
class TestNoticeChannels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFromServerAnswer();
    void okBeforeAnswerKeepsSubscriptions();
    void answerAfterChangesKeepsThem();
    void refusedRequestShowsStoredRows();
    void failedOrGarbledAnswer_data();
    void failedOrGarbledAnswer();
    void defaultSubscriptions();
    void addsTypedChannel();

private:
    bool logIn();
    DialogSettings* open();
    QStringList savedAfterOk(DialogSettings* dialog);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<PacketTestServer> m_server;
    std::unique_ptr<WebSocketClient> m_client;
    QString m_oldCwd;
};

void TestNoticeChannels::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
}

void TestNoticeChannels::init()
{
    // Each test runs in its own temporary working directory with its own options.ini, so stored
    // subscriptions never carry over between tests.
    m_oldCwd = QDir::currentPath();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_settings.reset(new QSettings(m_dir->filePath("options.ini"), QSettings::IniFormat));
    m_server.reset(new PacketTestServer);
    QVERIFY(m_server->isListening());
    m_server->acceptAnyLogin(5);
    // Created here but left inactive, so tests that skip logIn() run with no connection.
    m_client.reset(new WebSocketClient(m_server->url(), "user", "pw", "s0", QString()));
}

void TestNoticeChannels::cleanup()
{
    // Dialogs from open() have no parent, so they are deleted here, before the client they were
    // given is destroyed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<DialogSettings*>(w))
            delete w;
    }
    m_client.reset();
    m_server.reset();
    m_settings.reset();
    // The working directory is restored before the temporary directory is removed, reversing
    // init().
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

bool TestNoticeChannels::logIn()
{
    // The spy is attached before activation so an authChanged emitted during setIsActive() is not
    // missed; success needs the signal within five seconds and isAuth() afterwards.
    QSignalSpy auth(m_client.get(), &WebSocketClient::authChanged);
    m_client->setIsActive(true);
    return auth.wait(5000) && m_client->isAuth();
}

DialogSettings* TestNoticeChannels::open()
{
    // The tests wait for the channel-list request right after open(), so opening a dialog that has
    // a client is what sends it.
    auto* dialog = new DialogSettings(nullptr);
    // Shown, but not modal: the test's own answerer closes modal dialogs.
    dialog->setWindowModality(Qt::NonModal);
    dialog->loadSettings(m_settings.get());
    dialog->setWebSocketClient(m_client.get());
    dialog->show();
    return dialog;
}

QStringList TestNoticeChannels::savedAfterOk(DialogSettings* dialog)
{
    // The answerer must exist while accept() runs, so any modal message raised during saving gets
    // closed; the key is read only after accept() returns.
    ModalAnswerer answerer;
    dialog->accept();
    return m_settings->value("Notices/ListenChannels").toStringList();
}

// Server channels come first in answer order, then stored channels the server did not name. #ulvex
// is checked, disabled and keeps its own description instead of the server's "general". Stored
// patterns are shortened: "geozones.sub.*" checks #geozones with pattern geozones.*, and "abc"
// becomes abc.*. #alarms is offered but unchecked because it was not stored.
void TestNoticeChannels::rowsFromServerAnswer()
{
    m_settings->setValue(
        "Notices/ListenChannels", QStringList { "ulvex.*", "geozones.sub.*", "offline.*", "abc" });
    m_server->answer(PTGetNoticeChannelList, PTNoticeChannelList,
        channels({ { "ulvex", "general" }, { "geozones", QString::fromUtf8("Геозоны") },
            { "alarms", QString::fromUtf8("Тревоги") } }));
    QVERIFY(logIn());
    DialogSettings* dialog = open();
    auto* table = dialog->findChild<QTableWidget*>("tableNoticeChannels");
    QVERIFY(m_server->waitForType(PTGetNoticeChannelList));
    // The request carries no payload.
    QCOMPARE(m_server->lastOfType(PTGetNoticeChannelList).data(), std::string());
    // Five rows: three from the server plus the stored offline and abc.
    QTRY_COMPARE(table->rowCount(), 5);
    const QList<Row> rows = rowsOf(table);
    const QString expected = describe({ { "#ulvex", "ulvex.*", steel, true, false,
                                            QString::fromUtf8("Общий информационный канал") },
        { "#geozones", "geozones.*", steel, true, true, QString::fromUtf8("Геозоны") },
        { "#alarms", "alarms.*", steel, false, true, QString::fromUtf8("Тревоги") },
        { "#offline", "offline.*", green, true, true, QString() },
        { "#abc", "abc.*", green, true, true, QString() } });
    QCOMPARE(describe(rows), expected);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString::fromUtf8("Канал"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString::fromUtf8("Описание"));

    // Checking #alarms and unchecking #offline shows that OK saves only the checked rows, in table
    // order.
    table->item(2, 0)->setCheckState(Qt::Checked);
    table->item(3, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(savedAfterOk(dialog), (QStringList { "ulvex.*", "geozones.*", "alarms.*", "abc.*" }));
}

void TestNoticeChannels::okBeforeAnswerKeepsSubscriptions()
{
    // The server takes the request and never answers.
    m_settings->setValue(
        "Notices/ListenChannels", QStringList { "ulvex.*", "geozones.*", "fleet.sub.*" });
    QVERIFY(logIn());
    DialogSettings* dialog = open();
    QVERIFY(m_server->waitForType(PTGetNoticeChannelList));
    auto* table = dialog->findChild<QTableWidget*>("tableNoticeChannels");
    // Checked as soon as the request arrives, with no answer coming: the stored rows alone give
    // three rows, and OK saves them with fleet.sub.* shortened to fleet.*.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(savedAfterOk(dialog), (QStringList { "ulvex.*", "geozones.*", "fleet.*" }));
}

void TestNoticeChannels::answerAfterChangesKeepsThem()
{
    m_settings->setValue("Notices/ListenChannels", QStringList { "geozones.*", "offline.*" });
    PBPacket request;
    QWebSocket* peer = nullptr;
    // The handler only records the peer and request, holding the answer back so the table can be
    // edited first and the reply sent later.
    m_server->on(PTGetNoticeChannelList, [&](QWebSocket* p, const PBPacket& r) {
        peer = p;
        request = r;
    });
    QVERIFY(logIn());
    DialogSettings* dialog = open();
    QTRY_VERIFY(peer);
    auto* table = dialog->findChild<QTableWidget*>("tableNoticeChannels");
    // Before the answer: the user drops geozones and types a channel.
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("#geozones"));
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    // The zero-delay timer fires inside the event loop of the modal input dialog that
    // addNoticeChannel() opens and answers it; otherwise the call would block.
    QTimer::singleShot(0, this, [] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (input) {
            input->setTextValue("my.own");
            input->accept();
        }
    });
    dialog->addNoticeChannel();
    // The rows are ulvex, geozones, offline and the typed my.own.
    QCOMPARE(table->rowCount(), 4);

    const PBNoticeChannelList list = channels({ { "geozones", "G" }, { "offline", "O" } });
    m_server->reply(peer, request, PTNoticeChannelList, &list);
    // Column 1 may have no item until the answer is applied, hence the null check inside the wait.
    QTRY_COMPARE(table->item(1, 1) ? table->item(1, 1)->text() : QString(), QStringLiteral("G"));
    // The answer does not undo the edits: geozones stays unchecked and my.own stays. Offline turns
    // steel and gains its description because the server now lists it.
    QCOMPARE(describe(rowsOf(table)),
        describe({ { "#ulvex", "ulvex.*", steel, true, false,
                       QString::fromUtf8("Общий информационный канал") },
            { "#geozones", "geozones.*", steel, false, true, "G" },
            { "#offline", "offline.*", steel, true, true, "O" },
            { "#my.own", "my.own.*", green, true, true, QString() } }));
    QCOMPARE(savedAfterOk(dialog), (QStringList { "ulvex.*", "offline.*", "my.own.*" }));
}

void TestNoticeChannels::refusedRequestShowsStoredRows()
{
    // Not connected: the client answers at once with a local failure.
    m_settings->setValue("Notices/ListenChannels", QStringList { "ulvex.*", "geozones.*" });
    DialogSettings* dialog = open();
    auto* table = dialog->findChild<QTableWidget*>("tableNoticeChannels");
    // With no answer, #ulvex still shows its fixed description and the stored geozones stays
    // green.
    QCOMPARE(describe(rowsOf(table)),
        describe({ { "#ulvex", "ulvex.*", steel, true, false,
                       QString::fromUtf8("Общий информационный канал") },
            { "#geozones", "geozones.*", green, true, true, QString() } }));
    // No request reached the server, yet the stored rows were in the table straight after open().
    QCOMPARE(m_server->countOfType(PTGetNoticeChannelList), 0);
    QCOMPARE(savedAfterOk(dialog), (QStringList { "ulvex.*", "geozones.*" }));
}

// The same test runs once with an error answer and once with a payload that is not a channel list.
void TestNoticeChannels::failedOrGarbledAnswer_data()
{
    QTest::addColumn<bool>("error");
    QTest::newRow("server error") << true;
    QTest::newRow("garbled data") << false;
}

void TestNoticeChannels::failedOrGarbledAnswer()
{
    QFETCH(bool, error);
    m_settings->setValue("Notices/ListenChannels", QStringList { "geozones.*", "offline.*" });
    bool answered = false;
    // The answer is built by hand, keeping the request's uid, so it can carry an error code or an
    // unusable payload instead of a list.
    m_server->on(PTGetNoticeChannelList, [&](QWebSocket* peer, const PBPacket& request) {
        PBPacket answer;
        answer.set_uid(request.uid());
        answer.set_type(PTNoticeChannelList);
        if (error) {
            answer.set_errorcode(2);
            answer.set_errorstring("denied");
        } else {
            answer.set_data(std::string("\xff\xff\xff\x0f", 4));
        }
        Q_UNUSED(peer)
        m_server->sendPacket(answer);
        answered = true;
    });
    QVERIFY(logIn());
    DialogSettings* dialog = open();
    QTRY_VERIFY(answered);
    // Here answered means only that the server sent the packet; the table is read once roundTrip()
    // also succeeds.
    QVERIFY(m_server->roundTrip());
    auto* table = dialog->findChild<QTableWidget*>("tableNoticeChannels");
    // Either failure leaves the stored rows as they were: geozones stays green and the saved list
    // is unchanged, with ulvex.* first.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(1, 0)->foreground().color().name(), green);
    QCOMPARE(savedAfterOk(dialog), (QStringList { "ulvex.*", "geozones.*", "offline.*" }));
}

void TestNoticeChannels::defaultSubscriptions()
{
    DialogSettings* dialog = open();
    // With nothing stored and no connection, these three patterns are what OK saves by default.
    QCOMPARE(savedAfterOk(dialog), (QStringList { "ulvex.*", "geozones.*", "offline.*" }));
}

void TestNoticeChannels::addsTypedChannel()
{
    DialogSettings* dialog = open();
    auto* table = dialog->findChild<QTableWidget*>("tableNoticeChannels");
    const int before = table->rowCount();
    QTimer::singleShot(0, this, [] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(input);
        QCOMPARE(input->windowTitle(), QString::fromUtf8("Каналы уведомлений"));
        QCOMPARE(input->labelText(), QString::fromUtf8("Название канала #:"));
        input->setTextValue(" fleet.north ");
        input->accept();
    });
    dialog->addNoticeChannel();
    QCOMPARE(table->rowCount(), before + 1);
    // Typed text is used as it stands, spaces included: " fleet.north " becomes row text "#
    // fleet.north " and pattern " fleet.north .*".
    QCOMPARE(table->item(before, 0)->text(), QStringLiteral("# fleet.north "));
    QCOMPARE(
        table->item(before, 0)->data(Qt::UserRole).toString(), QStringLiteral(" fleet.north .*"));

    // Cancelled or empty: nothing.
    QTimer::singleShot(0, this, [] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            input->reject();
    });
    dialog->addNoticeChannel();
    QTimer::singleShot(0, this, [] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            input->accept();
    });
    dialog->addNoticeChannel();
    // Checked once after both attempts, so neither the rejected dialog nor the empty accept may
    // have added a row.
    QCOMPARE(table->rowCount(), before + 1);
    QVERIFY(savedAfterOk(dialog).contains(" fleet.north .*"));
}

QTEST_MAIN(TestNoticeChannels)
#include "tst_noticechannels.moc"
