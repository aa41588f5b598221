/*
 * Drives the events page through Qt Test. Each test gets a fresh page from init, built by makeTab
 * from a feature context holding the temporary cache, the account, the shared state and a hint
 * layout on a shown host widget. cleanup destroys the page before its host. Controls are looked up
 * by object name on every ui() call, so they follow a page that makeTab replaced. The tests cover
 * init's preconditions, the guards that keep the start and end of the period in order, the
 * highlighted row of the QML list, and loads that go through a packet test server or are refused,
 * checking widgets, hints and the shared state.
 */
#include "clientlogin.h"
#include "commondata.h"
#include "events/eventslist.h"
#include "events/eventstab.h"
#include "eventsfixture.h"
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "logcapture.h"
#include "packettestserver.h"
#include "qmllistprobe.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "startup/programresources.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "websocketclient.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QQuickWidget>
#include <QQuickItem>
#include <QtTest>

#include <memory>

class TestEventsTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    // Made in init with the host as its parent; it is handed to each page through the context, and
    // hintTexts finds its labels under the host.
    HintLayout* hints = nullptr;
    TemporaryCache cache;
    UserAccount account;
    // Kept across tests rather than rebuilt, so init resets its object id after each new page.
    CommonData common;
    // Replaced by makeTab and reset before the host in cleanup, so the page never outlives the
    // hint layout it was given.
    std::unique_ptr<EventsTab> tab;

    // The page's controls, as the form names them.
    struct Controls
    {
        // Null until ui() sets it, because the brace initializer below fills only this first
        // member.
        EventsTab* tab;
        template <class T> T* get(const char* name) const
        {
            // findChild searches the whole child tree, so controls nested in the page's layouts
            // are found; it gives null when no child has that type and name.
            return tab->page()->findChild<T*>(name);
        }
        QDateEdit* deEventsStart = nullptr;
        QDateEdit* deEventsEnd = nullptr;
        QTimeEdit* teEventsStart = nullptr;
        QTimeEdit* teEventsEnd = nullptr;
        QCheckBox* btnTimeInterval = nullptr;
        QPushButton* btnGetEvents = nullptr;
        QQuickWidget* eventsListView = nullptr;
    } controls { nullptr };
    // Every pointer is refreshed on each call, because makeTab may have replaced the page and left
    // pointers to the old one dangling.
    Controls* ui()
    {
        controls.tab = tab.get();
        controls.deEventsStart = controls.get<QDateEdit>("deEventsStart");
        controls.deEventsEnd = controls.get<QDateEdit>("deEventsEnd");
        controls.teEventsStart = controls.get<QTimeEdit>("teEventsStart");
        controls.teEventsEnd = controls.get<QTimeEdit>("teEventsEnd");
        controls.btnTimeInterval = controls.get<QCheckBox>("btnTimeInterval");
        controls.btnGetEvents = controls.get<QPushButton>("btnGetEvents");
        controls.eventsListView = controls.get<QQuickWidget>("eventsListView");
        return &controls;
    }
    QStringList hintTexts() const
    {
        // Counts every hint label under the host at this moment; periodGuards subtracts the count
        // before a change from the count after it.
        QStringList texts;
        for (HintLabel* label : host->findChildren<HintLabel*>())
            texts << label->text();
        return texts;
    }
    void setStart(const char* text)
    {
        // Sets the whole date and time, not only the date, since the period rows use times such as
        // 08:00.
        ui()->deEventsStart->setDateTime(QDateTime::fromSecsSinceEpoch(localSecs(text)));
    }
    void setEnd(const char* text)
    {
        ui()->deEventsEnd->setDateTime(QDateTime::fromSecsSinceEpoch(localSecs(text)));
    }
    QString shown(QDateEdit* edit)
    {
        // Same layout as the test data, so expected values compare as plain strings.
        return edit->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    // The texts of the list's rows as the page shows them.
    QStringList listTexts()
    {
        QStringList texts;
        // Walks the QML items breadth-first from the root, so texts come level by level rather
        // than strictly in row order.
        QList<QQuickItem*> items { ui()->eventsListView->rootObject() };
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            items << item->childItems();
            // An item with no text property gives an invalid variant, whose string is empty, so it
            // is skipped.
            const QString text = item->property("text").toString();
            if (!text.isEmpty())
                texts << text;
        }
        return texts;
    }

    static bool showsPicture(const QIcon& icon, const QString& file)
    {
        const QImage picture(file);
        // True only when both the file and the icon are non-null and the icon's pixmap at the
        // file's size matches the file pixel for pixel; both sides are converted to one format
        // first, so a difference only in storage format does not fail the compare.
        return !picture.isNull() && !icon.isNull()
            && icon.pixmap(picture.size())
                   .toImage()
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied)
            == picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The page with the cache, the account, the shared state, the hints and
    // `client`.
    void makeTab(WebSocketClient* client = nullptr)
    {
        // Members left unset keep their defaults; with no argument the client stays null, as in
        // every test but the two that use a server.
        FeatureContext context;
        context.client = client;
        context.database = cache.database();
        context.account = &account;
        context.commonData = &common;
        context.hints = hints;
        tab = std::make_unique<EventsTab>(context);
    }

private slots:
    void initTestCase() { initProgramResources(); }

    void init()
    {
        host = std::make_unique<QWidget>();
        host->resize(600, 600);
        hints = new HintLayout(host.get());
        host->show();
        makeTab();
        // Clears an object chosen by an earlier test, for example 9 in
        // loadAPeriodThroughTheServer, so each test starts with no object chosen.
        common.setIdDev(0);
    }
    void cleanup()
    {
        // The page goes first because it holds the hint layout that the host owns.
        tab.reset();
        host.reset();
    }

    void initNeedsCacheAndAccount()
    {
        // Neither an empty context nor one with only a cache is enough for init, and the failed
        // init leaves no events list.
        EventsTab bare { FeatureContext() };
        QVERIFY(!bare.init());
        FeatureContext cacheOnly;
        cacheOnly.database = cache.database();
        EventsTab withCache(cacheOnly);
        QVERIFY(!withCache.init());
        QVERIFY(!withCache.eventsList());
    }

    void initialStateAndCleanQml()
    {
        // Captures from before init, so any warning or error raised while the page or its QML
        // loads fails the test.
        LogCapture log;
        QVERIFY(tab->init());
        QVERIFY(tab->eventsList());
        QVERIFY(ui()->eventsListView->rootObject());
        QVERIFY(ui()->eventsListView->errors().isEmpty());
        for (const LogCapture::Entry& entry : log.entries())
            QVERIFY2(entry.type == QtDebugMsg || entry.type == QtInfoMsg, qPrintable(entry.text));
        // The default period runs from today's midnight to the next midnight, and the end edits
        // stay disabled until the interval box is checked.
        QCOMPARE(ui()->deEventsStart->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
        QCOMPARE(
            ui()->deEventsEnd->dateTime(), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
        QVERIFY(!ui()->deEventsEnd->isEnabled());
        QVERIFY(!ui()->teEventsEnd->isEnabled());
        ui()->btnTimeInterval->setChecked(true);
        QVERIFY(ui()->deEventsEnd->isEnabled() && ui()->teEventsEnd->isEnabled());
        QCOMPARE(ui()->deEventsStart->calendarWidget()->firstDayOfWeek(), Qt::Monday);
        QVERIFY(!tab->chartsButton()->isChecked());
        QVERIFY(tab->chartsButton()->isCheckable());
        // The time edit feeds the time of its date edit.
        ui()->teEventsStart->setTime(QTime(7, 30));
        QCOMPARE(ui()->deEventsStart->time(), QTime(7, 30));
    }

    // Both buttons show their pictures before anything was loaded.
    void buttonsShowTheirPicturesFromTheStart()
    {
        // Checked both before and after init, so the pictures do not depend on a load or on init.
        QVERIFY(showsPicture(tab->chartsButton()->icon(), QStringLiteral(":/img/graph-16.png")));
        QVERIFY(showsPicture(ui()->btnGetEvents->icon(), QStringLiteral(":/img/download-16.png")));
        QVERIFY(tab->init());
        QVERIFY(showsPicture(tab->chartsButton()->icon(), QStringLiteral(":/img/graph-16.png")));
        QVERIFY(showsPicture(ui()->btnGetEvents->icon(), QStringLiteral(":/img/download-16.png")));
        // As narrow as the monitoring dock: the picture is not cut off.
        tab->page()->resize(280, 400);
        tab->page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab->page()));
        QPushButton* load = ui()->btnGetEvents;
        // The button must be at least as wide as its size hint; the message prints both widths
        // when it is not.
        QVERIFY2(load->width() >= load->sizeHint().width(),
            qPrintable(QStringLiteral("%1 < %2").arg(load->width()).arg(load->sizeHint().width())));
    }

    void periodGuards_data()
    {
        // interval is the box's state after both ends are set; changeStart picks the edit that
        // gets value; hintsShown is how many hint labels the change must add.
        QTest::addColumn<bool>("interval");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("changeStart");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expectedStart");
        QTest::addColumn<QString>("expectedEnd");
        QTest::addColumn<int>("hintsShown");

        // Unchecked, the end snaps to the midnight after the new start: 03-10 08:00 gives 03-11
        // 00:00.
        QTest::newRow("box unchecked: the end follows the start")
            << false << "2026-03-01 00:00"
            << "2026-03-02 00:00" << true << "2026-03-10 08:00"
            << "2026-03-10 08:00"
            << "2026-03-11 00:00" << 0;
        QTest::newRow("box checked: a start after the end moves the end")
            << true << "2026-03-01 00:00"
            << "2026-03-05 00:00" << true << "2026-03-08 00:00"
            << "2026-03-08 00:00"
            << "2026-03-09 00:00" << 0;
        QTest::newRow("box checked: a start before the end stays")
            << true << "2026-03-01 00:00"
            << "2026-03-05 00:00" << true << "2026-03-03 10:00"
            << "2026-03-03 10:00"
            << "2026-03-05 00:00" << 0;
        // From 01-24 to 03-05 is 40 days, so the end is pulled back to 31 days after the start,
        // 02-24, and one hint is raised.
        QTest::newRow("box checked: a start 40 days back pulls the end to 31 days")
            << true << "2026-03-01 00:00"
            << "2026-03-05 00:00" << true << "2026-01-24 00:00"
            << "2026-01-24 00:00"
            << "2026-02-24 00:00" << 1;
        // The end 03-10 06:00 is not after the start 03-10 12:00, so the start moves one day back
        // to 03-09 12:00.
        QTest::newRow("an end not after the start moves the start back a day")
            << true << "2026-03-10 12:00"
            << "2026-03-11 00:00" << false << "2026-03-10 06:00"
            << "2026-03-09 12:00"
            << "2026-03-10 06:00" << 0;
        // From 03-01 to 04-10 is 40 days, so the start is pulled forward to 31 days before the
        // end, 03-10.
        QTest::newRow("an end 40 days on pulls the start to 31 days")
            << true << "2026-03-01 00:00"
            << "2026-03-02 00:00" << false << "2026-04-10 00:00"
            << "2026-03-10 00:00"
            << "2026-04-10 00:00" << 1;
        // 03-01 to 04-01 is 31 days, the limit itself, so nothing moves and no hint appears.
        QTest::newRow("exactly 31 days is allowed")
            << true << "2026-03-01 00:00"
            << "2026-03-02 00:00" << false << "2026-04-01 00:00"
            << "2026-03-01 00:00"
            << "2026-04-01 00:00" << 0;
    }
    void periodGuards()
    {
        QFETCH(bool, interval);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, changeStart);
        QFETCH(QString, value);
        QFETCH(QString, expectedStart);
        QFETCH(QString, expectedEnd);
        QFETCH(int, hintsShown);

        QVERIFY(tab->init());
        // Checked while both ends are set so the end does not follow the start, as it would in the
        // first row; the row's state is applied afterwards.
        ui()->btnTimeInterval->setChecked(true);
        setStart(start.toLatin1());
        setEnd(end.toLatin1());
        ui()->btnTimeInterval->setChecked(interval);
        // Confirms the setup held before the change under test.
        QCOMPARE(shown(ui()->deEventsStart), start);
        QCOMPARE(shown(ui()->deEventsEnd), end);
        const int before = hintTexts().size();
        if (changeStart)
            setStart(value.toLatin1());
        else
            setEnd(value.toLatin1());
        QCOMPARE(shown(ui()->deEventsStart), expectedStart);
        QCOMPARE(shown(ui()->deEventsEnd), expectedEnd);
        QCOMPARE(hintTexts().size() - before, hintsShown);
        if (hintsShown)
            QVERIFY(
                hintTexts().contains(QStringLiteral("Период запроса не может превышать 31 суток")));
    }

    // The highlighted row is the current one after every click, and after
    // every choice of the program: the period's row after a load, and after
    // the page is entered again (resetView) whichever row was clicked.
    void highlightedRowIsTheCurrentOne()
    {
        QVERIFY(tab->init());
        // An answer of three days, fed straight to the list without a server.
        EventsBuilder answer("2026-03-10 00:00", "2026-03-13 00:00", 9);
        answer.slice("2026-03-11 08:00", "2026-03-11 09:00", false, 0, 30);
        answer.slice("2026-03-11 09:00", "2026-03-11 10:00", true, 30, 30);
        tab->eventsList()->onEventsLoaded(answer.take());
        tab->page()->resize(360, 500);
        tab->page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab->page()));
        QQuickWidget* view = ui()->eventsListView;
        QQuickItem* list = view->rootObject()->findChild<QQuickItem*>("eventsList");
        QVERIFY(list);
        // The probe is given the highlight colour that it looks for in the painted rows.
        QmlListProbe probe(view, list, QColor("#DCE6F2"));
        QmlTreeModel* tree = tab->eventsList()->model();
        QmlTreeProxyModel* proxy = tab->eventsList()->proxyModel();
        // The period, then its three days (the second with a trip and a parking).
        QTRY_COMPARE(probe.count(), 4);
        const auto shows = [&](int row) {
            QmlTreeModelItem* current = tree->currentItem();
            // A row counts as shown only when the proxy, the QML list's current index, the painted
            // highlight (on that row alone) and the tree's current item, mapped through the proxy,
            // all agree.
            return proxy->rowIndex() == row && probe.currentIndex() == row
                && probe.highlightedRows() == QList<int> { row } && current
                && proxy->mapFromSource(tree->indexOfItem(current)).row() == row;
        };
        QTRY_VERIFY(shows(0));

        QVERIFY(probe.click(2));
        QTRY_VERIFY(shows(2));
        // The page entered again: the period's row, as if clicked.
        tab->eventsList()->resetView();
        QTRY_VERIFY(shows(0));
        QVERIFY(probe.click(3));
        QTRY_VERIFY(shows(3));
        // A choice made by the program, not a click, must also move the highlight.
        tree->setCurrentItemByTag(0);
        QTRY_VERIFY(shows(0));
        // The open mark of the second day: it becomes current and opens.
        QVERIFY(probe.click(2, Qt::LeftButton, 4 + 14 + 5));
        // Opening the second day adds its two slices, so the four rows become six.
        QTRY_COMPARE(probe.count(), 6);
        QTRY_VERIFY(shows(2));
        QVERIFY(probe.click(4));
        QTRY_VERIFY(shows(4));
        // A new load chooses the period's row again.
        tab->eventsList()->onEventsLoaded(answer.take());
        QTRY_VERIFY(shows(0));
        QVERIFY(probe.click(1));
        QTRY_VERIFY(shows(1));
    }

    void loadWithoutObjectOnlyHints()
    {
        QVERIFY(tab->init());
        // With the object id still 0 from init, the click starts no load; the only hint asks for
        // an object to be chosen.
        ui()->btnGetEvents->click();
        QVERIFY(!tab->loading());
        QCOMPARE(hintTexts(), QStringList { "Выберите объект в списке" });
    }

    void loadAPeriodThroughTheServer()
    {
        PacketTestServer server;
        server.acceptAnyLogin(42);
        EventsBuilder answer("2026-03-10 00:00", "2026-03-11 00:00", 9);
        answer.slice("2026-03-10 08:00", "2026-03-10 09:00", false, 0, 30);
        PBPacket held;
        QWebSocket* heldPeer = nullptr;
        // The request is held and not answered, so the loading state can be checked before the
        // reply.
        server.on(PTGetEvents, [&](QWebSocket* peer, const PBPacket& request) {
            held = request;
            heldPeer = peer;
        });
        WebSocketClient client(server.url(), "u", "p", "db", QString());
        QVERIFY(logInClient(client));

        makeTab(&client);
        QVERIFY(tab->init());
        common.setIdDev(9);
        QSignalSpy range(&common, &CommonData::timeRangeChanged);
        setStart("2026-03-10 00:00");
        ui()->btnGetEvents->click();
        QVERIFY(tab->loading());
        // Setting the start and the click together emit the range signal twice.
        QCOMPARE(range.count(), 2);
        QCOMPARE(common.timeFrom.toSecsSinceEpoch(), qint64(localSecs("2026-03-10 00:00")));
        // With the box unchecked the end followed the start to the next midnight, so the period
        // sent is 03-10 to 03-11.
        QCOMPARE(common.timeTo.toSecsSinceEpoch(), qint64(localSecs("2026-03-11 00:00")));
        QCOMPARE(ui()->btnGetEvents->text(), QStringLiteral("Загрузка..."));
        QVERIFY(!ui()->deEventsStart->isEnabled());
        // While loading, the start edit is disabled but the button stays enabled, showing the
        // loading text.
        QVERIFY(ui()->btnGetEvents->isEnabled());
        QVERIFY(server.waitForType(PTGetEvents));
        // A second click while loading sends nothing.
        ui()->btnGetEvents->click();
        // A round trip completes before the count, so a second request, had one been sent, would
        // already have been counted.
        QVERIFY(server.roundTrip());
        QCOMPARE(server.countOfType(PTGetEvents), 1);

        server.reply(heldPeer, held, PTEvents, &answer.events());
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(ui()->btnGetEvents->text(), QStringLiteral("Загрузить"));
        QVERIFY(ui()->deEventsStart->isEnabled());
        // The box is still unchecked, so after the load only the end edit stays disabled.
        QVERIFY(!ui()->deEventsEnd->isEnabled());
        QCOMPARE(tab->eventsList()->model()->itemCount(), 3);
        QVERIFY(showsPicture(ui()->btnGetEvents->icon(), QStringLiteral(":/img/download-16.png")));

        // The page as the dispatcher sees it.
        tab->page()->resize(360, 400);
        tab->page()->show();
        // Let the list follow the page's size before it is painted (only for
        // the picture; nothing is checked on it).
        QTest::qWait(200);
        tab->page()->grab().save(QDir::temp().filePath(QStringLiteral("trasvio-events-tab.png")));
        // The day's week day is Russian on a machine whose language is not.
        QTRY_VERIFY2(listTexts().contains(QStringLiteral("10.03.2026, вторник")),
            qPrintable(listTexts().join(QLatin1Char('|'))));
    }

    void aRefusedRequestStillEndsTheLoad()
    {
        PacketTestServer server;
        // This server is not told to accept the log-in and the client is never logged in, yet the
        // load must still end and re-enable the start edit.
        WebSocketClient client(server.url(), "u", "p", "db", QString());
        makeTab(&client);
        QVERIFY(tab->init());
        common.setIdDev(3);
        ui()->btnGetEvents->click();
        QTRY_VERIFY(!tab->loading());
        QVERIFY(ui()->deEventsStart->isEnabled());
    }
};

QTEST_MAIN(TestEventsTab)
#include "tst_eventstab.moc"
