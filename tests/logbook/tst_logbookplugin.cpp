// The logbook plug-in as the program meets it: the real module loaded from
// <bin>/plugins by the program's loader, its window polling a real client
// against the scriptable server and writing a cache made from the template.
#include "window/monitoringwidget.h"

#include "app/mainwindowhost.h"
#include "ifacewidgetplugin.h"
#include "loggedinclient.h"
#include "packettestserver.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "tablerow.h"
#include "temporarycache.h"
#include "websocketclient.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDockWidget>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPluginLoader>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// These procedure names key the server's handlers, and the same strings are used to count the
// calls made to them.
const QString Poll = QStringLiteral("client.get_dev_logbook");
const QString AddComment = QStringLiteral("client.m_add_logbook_comment");

// The fields follow the column order that entriesTable writes for each row of a reply.
struct Entry
{
    int id;
    int idDev;
    quint32 time;
    int opType;
    QString comment;
};

// Builds a reply table with one row per entry: id, device, time as unix time, operation type and
// comment.
PBTable entriesTable(const QList<Entry>& entries)
{
    PBTable table;
    for (const Entry& e : entries)
        TableRow(table).addInt(e.id).addInt(e.idDev).addUnixTime(e.time).addInt(e.opType).addString(
            e.comment);
    return table;
}

// Reads one value of the call as a string. An index past the end gives an empty string, so a short
// call fails the comparison instead of crashing.
QString cellText(const PBGetTable& call, int cell)
{
    return cell < call.values_size() ? QString::fromStdString(call.values(cell).vstring())
                                     : QString();
}

} // namespace

// init rebuilds everything before each test and cleanup tears it down, so each slot starts with a
// fresh server, cache, tree and window.
class TestLogbookPlugin : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoggedInClient> net;
    // server and client point into net and are valid only while net lives.
    PacketTestServer* server = nullptr;
    WebSocketClient* client = nullptr;
    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<QmlTreeProxyModel> tree;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<MainWindowHost> host;
    MonitoringWidget* dock = nullptr;
    IfaceWidgetPlugin* plugin = nullptr;
    QList<Entry> serverEntries;

    QmlTreeModel* source() const { return qobject_cast<QmlTreeModel*>(tree->sourceModel()); }

    // Expects exactly one push button in the status bar, the plug-in's; any other count gives
    // null.
    QPushButton* toggleButton() const
    {
        const auto buttons = window->statusBar()->findChildren<QPushButton*>();
        return buttons.size() == 1 ? buttons.first() : nullptr;
    }

    QDockWidget* logbook() const
    {
        return window->findChild<QDockWidget*>(QStringLiteral("LogbookWidget"));
    }

    // Tags are the item ids of the tree built in init. Making an item current starts a poll even
    // when it is already current, which pollStoresEachEntryOnce counts on.
    void makeCurrent(int tag) { source()->setCurrentItem(source()->itemByTag(tag), true); }

    int pollCount() const { return server->procedureCalls(Poll).size(); }

    // Waits up to five seconds and returns false if the count is not reached.
    bool waitForPolls(int count)
    {
        return QTest::qWaitFor([&] { return pollCount() >= count; }, 5000);
    }

    // Opens the window with the status-bar button and waits for its first poll.
    QDockWidget* openWindow()
    {
        // Counting before the click makes the wait cover only the poll that this opening causes.
        const int before = pollCount();
        toggleButton()->click();
        QDockWidget* w = logbook();
        // No poll is awaited without a window or a current item. The wait's result is ignored, so
        // for an empty group, which sends nothing, this returns only after the timeout.
        if (w && source()->currentItem())
            waitForPolls(before + 1);
        return w;
    }

private slots:
    void init()
    {
        net = std::make_unique<LoggedInClient>(7);
        QVERIFY(net->isLoggedIn());
        server = &net->server();
        client = &net->client();
        // The server keeps a logbook and answers what is newer than asked.
        server->onProcedure(
            Poll, [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
                // Cell 1 lists the device ids and cell 2 the highest id already held for each
                // device, in the same order, as {12,15} and {101,0}. With those, entry 102 of
                // device 12 is sent because 102 > 101, and 201 of device 15 because 201 > 0.
                const QString ids = cellText(call, 1).remove('{').remove('}');
                const QString maxIds = cellText(call, 2).remove('{').remove('}');
                const QStringList idList = ids.split(',');
                const QStringList maxList = maxIds.split(',');
                QList<Entry> answer;
                for (const Entry& e : qAsConst(serverEntries)) {
                    const int at = idList.indexOf(QString::number(e.idDev));
                    // A device that was not asked for is skipped. A missing maximum reads as 0
                    // through value() and toInt().
                    if (at >= 0 && e.id > maxList.value(at).toInt())
                        answer.append(e);
                }
                const PBTable table = entriesTable(answer);
                server->reply(peer, request, PTTable, &table);
            });
        // A comment is answered with an empty table. commentGoesToTheShownObject then waits for
        // the poll that follows.
        server->answerProcedure(AddComment, PBTable());

        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        // The objects list keeps the names; only the two columns read here.
        QVERIFY(cache->exec(QStringLiteral(
            "create table if not exists device (id_dev integer primary key, name text)")));
        QVERIFY(cache->exec(QStringLiteral(
            "insert into device (id_dev, name) values (12, 'Самосвал 12'), (15, 'Фургон 15')")));

        // The tree is handed to the plug-in below, so cleanup resets it only after the window is
        // gone.
        tree = std::make_unique<QmlTreeProxyModel>();
        // The calls below rely on source() returning a QmlTreeModel after this.
        tree->setSourceModel(nullptr);
        // Groups have negative tags: -3 holds devices 12 and 15, and -4 is empty. Item 20 is a
        // device with no entries on the server.
        auto* group = new QmlTreeModelItem(-3, QStringLiteral("Стройка"));
        source()->appendItem(group);
        source()->appendItem(new QmlTreeModelItem(12, QStringLiteral("Самосвал 12")), group);
        source()->appendItem(new QmlTreeModelItem(15, QStringLiteral("Фургон 15")), group);
        source()->appendItem(new QmlTreeModelItem(-4, QStringLiteral("Пустая")));
        source()->appendItem(new QmlTreeModelItem(20, QStringLiteral("Без журнала")));

        // Entries 101 and 102 belong to device 12, and 201 belongs to device 15.
        // pollStoresEachEntryOnce checks that 1700000000 is stored as 2023-11-14T22:13:20Z.
        serverEntries = {
            { 101, 12, 1700000000, 1, QStringLiteral("Выезд на линию") },
            { 102, 12, 1700003600, 2, QStringLiteral("Заправка <b>50</b> л") },
            { 201, 15, 1700001800, 1, QStringLiteral("Ремонт") },
        };

        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        window->resize(1200, 800);
        // The dock is built on this host and gets the client and the cache through the context.
        host = std::make_unique<MainWindowHost>(window.get());
        FeatureContext context;
        context.client = client;
        context.database = cache->database();
        dock = new MonitoringWidget(context, host.get());
        // TRASVIO_BIN_DIR must name the build output holding plugins, and exactly one plug-in is
        // expected there.
        QVERIFY(dock->loadPlugins(
            QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR")) + QStringLiteral("/plugins")));
        QCOMPARE(dock->plugins().size(), 1);
        plugin = dock->plugins().first();
        // The loader does not hand over the objects tree yet; the window of
        // the program will. Until then the test gives it.
        plugin->setDevicesTree(tree.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        // The window goes first, then pending deleteLater deletions run. This way nothing left
        // from the dock outlives the tree, cache and client that are reset after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tree.reset();
        cache.reset();
        net.reset();
    }

    void loadedFromPluginsDirectory()
    {
        // Reads the metadata from the file directly, then the instance. QPluginLoader shares one
        // root instance per library, so equality with plugin shows the dock loaded this very file.
        const QString path = QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR"))
            + QStringLiteral("/plugins/Quendrix.so");
        QPluginLoader loader(path);
        const QJsonObject meta = loader.metaData();
        QCOMPARE(meta.value(QStringLiteral("IID")).toString(),
            QStringLiteral("ru.trasvio.Qt.widgetPlugin"));
        QCOMPARE(meta.value(QStringLiteral("className")).toString(), QStringLiteral("Quendrix"));
        QCOMPARE(qobject_cast<IfaceWidgetPlugin*>(loader.instance()), plugin);

        QCOMPARE(plugin->name(), QStringLiteral("Бортовой журнал"));
        QCOMPARE(plugin->shortName(), QStringLiteral("Журнал"));
        QCOMPARE(plugin->ifaceVersion(), QStringLiteral("1.12"));
        QCOMPARE(plugin->version(), QStringLiteral("2.7"));
        QVERIFY(!plugin->icon().isNull());

        // The status-bar button shows only the icon, with the short name as its tool tip. The menu
        // entry joins the name and the version.
        QPushButton* button = toggleButton();
        QVERIFY(button);
        QVERIFY(button->text().isEmpty());
        QCOMPARE(button->toolTip(), QStringLiteral("Журнал"));
        const auto actions = dock->pluginsMenu()->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first()->text(), QStringLiteral("Бортовой журнал [2.7]"));
    }

    void togglesItsWindow()
    {
        QPushButton* button = toggleButton();
        QAction* action = dock->pluginsMenu()->actions().first();
        QVERIFY(!logbook());

        button->click();
        // A QPointer turns null once the dock is deleted. Deletion is deferred, so the QTRY checks
        // below wait for it.
        QPointer<QDockWidget> first = logbook();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Бортовой журнал"));
        QVERIFY(button->isChecked());
        QVERIFY(action->isChecked());

        // Its own close button switches the plug-in off.
        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(!button->isChecked());
        QVERIFY(!action->isChecked());

        // The menu entry opens a new window.
        action->trigger();
        QTRY_VERIFY(logbook());
        QVERIFY(logbook() != nullptr);
        QVERIFY(button->isChecked());
        QPointer<QDockWidget> second = logbook();
        action->trigger();
        QTRY_VERIFY(!second);
        QVERIFY(!button->isChecked());
    }

    void pollStoresEachEntryOnce()
    {
        makeCurrent(12);
        QDockWidget* w = openWindow();
        QVERIFY(w);
        QCOMPARE(pollCount(), 1);
        // The first poll has three cells: a user placeholder, the device ids in braces, and the
        // highest stored id per device, which is 0 while the cache is empty.
        PBGetTable first = server->procedureCalls(Poll).last();
        QCOMPARE(first.values_size(), 3);
        QCOMPARE(first.values(0).vdefined(), DFIdUser);
        QCOMPARE(cellText(first, 1), QStringLiteral("{12}"));
        QCOMPARE(cellText(first, 2), QStringLiteral("{0}"));

        QTRY_COMPARE(cache->column(QStringLiteral("select id from dev_logbook order by id")),
            QVariantList({ 101, 102 }));
        QCOMPARE(cache->column(QStringLiteral("select tm from dev_logbook where id = 101")),
            QVariantList({ QStringLiteral("2023-11-14T22:13:20Z") }));

        // Two polls in flight with the same maximum: both answers carry the
        // new entry, and it is stored once.
        serverEntries.append({ 103, 12, 1700007200, 3, QStringLiteral("Возврат") });
        // Removing 102 from the cache puts the stored maximum for device 12 back to 101, so each
        // answer carries 102 along with 103.
        cache->exec(QStringLiteral("delete from dev_logbook where id = 102"));
        // Two calls in a row start two polls before either answer is stored.
        makeCurrent(12);
        makeCurrent(12);
        QVERIFY(waitForPolls(3));
        const auto calls = server->procedureCalls(Poll);
        QCOMPARE(cellText(calls.at(1), 2), QStringLiteral("{101}"));
        QCOMPARE(cellText(calls.at(2), 2), QStringLiteral("{101}"));
        QTRY_COMPARE(cache->column(QStringLiteral("select id from dev_logbook order by id")),
            QVariantList({ 101, 102, 103 }));
        // The count is read again once roundTrip succeeds, and still finds three rows, not a
        // duplicate.
        QVERIFY(server->roundTrip());
        QCOMPARE(
            cache->column(QStringLiteral("select count(*) from dev_logbook")), QVariantList({ 3 }));

        // The next poll asks only for what is newer.
        makeCurrent(12);
        QVERIFY(waitForPolls(4));
        QCOMPARE(cellText(server->procedureCalls(Poll).last(), 2), QStringLiteral("{103}"));
    }

    void tableShowsTheEntries()
    {
        makeCurrent(12);
        QDockWidget* w = openWindow();
        QVERIFY(w);
        auto* view = w->findChild<QTableView*>(QStringLiteral("tableView"));
        QVERIFY(view);
        // Two rows are expected, 101 and 102 of device 12. The count waits for the first poll's
        // answer to be stored.
        QTRY_COMPARE(view->model()->rowCount(), 2);
        QAbstractItemModelTester tester(
            view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex time = view->model()->index(0, 0);
        // Russian month names on a machine whose language is not Russian.
        QCOMPARE(time.data().toString(), QStringLiteral("15 нояб. 2023 01:13"));
        // Column 1 shows the device name from the device table made in init.
        QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("Самосвал 12"));
        // A comment reads exactly as typed, also in its tool tip.
        const QModelIndex comment = view->model()->index(1, 2);
        QCOMPARE(comment.data().toString(), QStringLiteral("Заправка <b>50</b> л"));
        // The tool tip escapes the markup, so the tag shows there as text too.
        const QString tip = comment.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;50&lt;/b&gt;")), qPrintable(tip));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        // Setting LOGBOOK_SCREENSHOT to a file path saves an image of the window.
        const QString shot = qEnvironmentVariable("LOGBOOK_SCREENSHOT");
        if (!shot.isEmpty())
            w->grab().save(shot);
    }

    void currentItemChoosesTheObjects_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<bool>("commentEnabled");
        QTest::addColumn<int>("rows");
        // A group sends all of its devices and disables commenting, and shows the three entries of
        // both. Device 20 is polled even though the cache has no device row for it.
        QTest::newRow("object") << 12 << "{12}" << true << 2;
        QTest::newRow("group") << -3 << "{12,15}" << false << 3;
        QTest::newRow("object without entries") << 20 << "{20}" << true << 0;
    }
    void currentItemChoosesTheObjects()
    {
        QFETCH(int, current);
        QFETCH(QString, ids);
        QFETCH(bool, commentEnabled);
        QFETCH(int, rows);
        makeCurrent(current);
        QDockWidget* w = openWindow();
        QVERIFY(w);
        QCOMPARE(cellText(server->procedureCalls(Poll).last(), 1), ids);
        QCOMPARE(
            w->findChild<QLineEdit*>(QStringLiteral("edComment"))->isEnabled(), commentEnabled);
        QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("btnAddComment"))->isEnabled(),
            commentEnabled);
        auto* view = w->findChild<QTableView*>(QStringLiteral("tableView"));
        QTRY_COMPARE(view->model()->rowCount(), rows);
    }

    void emptyGroupSendsNothing()
    {
        // Group -4 has no devices, so no poll goes out, and openWindow waits out its timeout.
        makeCurrent(-4);
        QVERIFY(openWindow());
        QVERIFY(server->roundTrip());
        QCOMPARE(pollCount(), 0);
    }

    void commentGoesToTheShownObject()
    {
        makeCurrent(15);
        QDockWidget* w = openWindow();
        QVERIFY(w);
        const int polls = pollCount();
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("edComment"));
        // Spaces at both ends are kept in what is sent.
        edit->setText(QStringLiteral("  на мойку "));
        w->findChild<QPushButton*>(QStringLiteral("btnAddComment"))->click();
        // The edit is cleared at once on the click, before any answer arrives.
        QVERIFY(edit->text().isEmpty());
        QTRY_COMPARE(server->procedureCalls(AddComment).size(), 1);
        const PBGetTable call = server->procedureCalls(AddComment).first();
        QCOMPARE(call.values_size(), 3);
        // Cell 0 holds the device id as an integer, cell 1 the user placeholder, and cell 2 the
        // text.
        QCOMPARE(call.values(0).vint(), 15);
        QCOMPARE(call.values(1).vdefined(), DFIdUser);
        QCOMPARE(cellText(call, 2), QStringLiteral("  на мойку "));
        // The answer fetches the new entry.
        QVERIFY(waitForPolls(polls + 1));

        // Nothing is sent for an empty text.
        edit->clear();
        // Pressing Return on the empty edit sends nothing either.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(server->roundTrip());
        QCOMPARE(server->procedureCalls(AddComment).size(), 1);
    }

    void failedAnswerKeepsTheCache()
    {
        makeCurrent(12);
        QVERIFY(openWindow());
        QTRY_COMPARE(
            cache->column(QStringLiteral("select count(*) from dev_logbook")), QVariantList({ 2 }));
        server->onProcedure(
            Poll, [this](QWebSocket* peer, const PBPacket& request, const PBGetTable&) {
                // From here on, every poll gets an error reply with no table.
                server->reply(peer, request, PTTable, nullptr, 5, QStringLiteral("refused"));
            });
        const int polls = pollCount();
        makeCurrent(12);
        QVERIFY(waitForPolls(polls + 1));
        QVERIFY(server->roundTrip());
        // After the error reply, the two stored rows remain.
        QCOMPARE(
            cache->column(QStringLiteral("select count(*) from dev_logbook")), QVariantList({ 2 }));
    }
};

QTEST_MAIN(TestLogbookPlugin)
#include "tst_logbookplugin.moc"
