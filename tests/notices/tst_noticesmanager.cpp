/*
 * Tests NoticesManager, which writes notice lists from the server into the notices table of a
 * cache database and lists the stored notices, newest first, in a QmlTreeModel shown through its
 * proxy. init gives each test a fresh TemporaryCache and a logged-in NoticesServer. startedManager
 * wires a manager to both and starts it, which sends a subscription request. The tests then push
 * lists on that subscription and check the listed titles, the table rows, the per-channel update
 * ids of the request, closing, restoring, filtering and clicks. Writes run apart from the GUI
 * thread, so several tests wait for the writer and process events before checking, and one uses a
 * held transaction to make a write span stop().
 */
#include "noticesfixture.h"
#include "notices/noticesmanager.h"
#include "sqlquery.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Titles of the proxy's rows, top to bottom, taken from each row's JSON object.
QStringList titles(NoticesManager& manager)
{
    QStringList result;
    QmlTreeProxyModel* proxy = manager.proxyModel();
    for (int row = 0; row < proxy->rowCount(); ++row)
        result << proxy->data(proxy->index(row, 0), QmlTreeModel::JsonObjectRole)
                      .toJsonObject()
                      .value(QStringLiteral("title"))
                      .toString();
    return result;
}

// A pushed notice list framed as the server frames it on the subscription.
QByteArray frameOf(const PBPacket& subscription, const PBNoticeList& list)
{
    // The copied uid ties the frame to the subscription, so the client takes it as a list pushed
    // there.
    PBPacket p;
    p.set_uid(subscription.uid());
    p.set_type(PTNoticeList);
    p.set_data(list.SerializeAsString());
    return QByteArray::fromStdString(p.SerializeAsString());
}

} // namespace

class TestNoticesManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<NoticesServer> net;

    // The request count is taken before start(), so the wait is for this manager's request and not
    // for one sent by an earlier manager in the same test. nullptr means no request came.
    std::unique_ptr<NoticesManager> startedManager()
    {
        auto manager = std::make_unique<NoticesManager>();
        manager->setClient(net->client.get());
        manager->setDatabase(cache->database());
        manager->setAccount(&net->account);
        manager->setChannelSource(&net->channels);
        const int before = net->server.countOfType(PTGetNoticeList);
        manager->start();
        if (!net->server.waitForType(PTGetNoticeList, before + 1))
            return nullptr;
        return manager;
    }

    // A started manager whose subscription answered with `first`, listed.
    std::unique_ptr<NoticesManager> managerListing(const PBNoticeList& first)
    {
        // firstAnswer is set before start, since the server answers the subscription with it. The
        // wait ends once as many titles are listed as first holds; a timeout gives nullptr.
        net->firstAnswer = first;
        auto manager = startedManager();
        if (manager
            && !QTest::qWaitFor([&] { return titles(*manager).size() == first.notices_size(); }))
            return nullptr;
        return manager;
    }

private slots:
    void init()
    {
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        net = std::make_unique<NoticesServer>();
        QVERIFY(net->connect());
    }
    // net is reset before the cache, so the server and client go before the database.
    void cleanup()
    {
        net.reset();
        cache.reset();
    }

    // onGetNoticeList writes a list straight into the given database. It returns false for no list
    // or an empty one, and true once rows are written.
    void writerStoresRowsAsTheyCome()
    {
        QSqlDatabase* db = cache->database();
        QVERIFY(!NoticesManager::onGetNoticeList(db, nullptr));
        QVERIFY(!NoticesManager::onGetNoticeList(db, new PBNoticeList));

        // channeltag is set only on notice 1; notice 2 leaves it unset.
        PBNotice tagged = notice(1, "ulvex.speed", 3, "<b>Скорость</b>", 10);
        tagged.set_channeltag(5);
        QVERIFY(NoticesManager::onGetNoticeList(
            db, new PBNoticeList(listOf({ tagged, notice(2, "geozones.enter", 1, "Въезд", 11) }))));
        // An unset channeltag is stored as NULL, so row 1 gives 0 for is null and row 2 gives 1.
        QCOMPARE(cache->column("select channel_tag is null from notices order by id"),
            (QVariantList { 0, 1 }));
        QCOMPARE(cache->column("select channel_tag from notices where id = 1").value(0).toInt(), 5);
        QCOMPARE(cache->column("select title from notices where id = 1").value(0).toString(),
            QStringLiteral("<b>Скорость</b>"));
        // A newly written row is open, not removed and has no uid yet; a uid is given when a
        // notice is listed.
        QCOMPARE(cache
                     ->column("select f_closed || '|' || tm_removed || '|' || ifnull(uid, 'null') "
                              "from notices where id = 2")
                     .value(0)
                     .toString(),
            QStringLiteral("0|0|null"));

        // A newer version updates the row; a removal keeps the content.
        PBNotice removed;
        // Only the id, channel, removal time and update id are set on the removal.
        removed.set_id(2);
        removed.set_channel("geozones.enter");
        removed.set_timeremoved(1773200000u);
        removed.set_idupdate(12);
        QVERIFY(NoticesManager::onGetNoticeList(db,
            new PBNoticeList(listOf({ notice(1, "ulvex.speed", 3, "Скорость 2", 13), removed }))));
        QCOMPARE(cache->column("select count(*) from notices").value(0).toInt(), 2);
        QCOMPARE(cache->column("select title from notices where id = 1").value(0).toString(),
            QStringLiteral("Скорость 2"));
        QCOMPARE(cache->column("select tm_removed || '|' || title from notices where id = 2")
                     .value(0)
                     .toString(),
            QStringLiteral("1773200000|Въезд"));
        // A text that looks like SQL is stored as text.
        QVERIFY(NoticesManager::onGetNoticeList(db,
            new PBNoticeList(listOf({ notice(3, "x'); drop table notices; --", 1, "t", 14) }))));
        // The quote in the channel ends no statement: the table still exists and now holds three
        // rows.
        QCOMPARE(cache->column("select count(*) from notices").value(0).toInt(), 3);
    }

    // channelLikePattern turns a listen pattern into a SQL LIKE pattern. A star after a dot
    // becomes %, while an exact name and a lone star come back as they are.
    void channelPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("like");
        QTest::newRow("group") << "ulvex.*"
                               << "ulvex.%";
        QTest::newRow("exact") << "offline.device"
                               << "offline.device";
        QTest::newRow("star alone") << "*"
                                    << "*";
    }
    void channelPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, like);
        QCOMPARE(NoticesManager::channelLikePattern(pattern), like);
    }

    // Each listen pattern in the subscription carries the highest id_update stored for the
    // channels it covers, or 0 when there is none.
    void subscriptionAsksFromTheHighestStoredUpdatePerPattern()
    {
        auto first = startedManager();
        QVERIFY(first);
        PBGetNoticeList request = net->lastRequest();
        // On the first start with an empty cache, the request subscribes, has no top-level
        // idupdate and lists the three channels at 0, in the listen order.
        QVERIFY(request.subscribe());
        QVERIFY(!request.has_idupdate());
        QCOMPARE(request.channels_size(), 3);
        for (const PBNoticeChannel& channel : request.channels())
            QCOMPARE(channel.idupdate(), 0);
        QCOMPARE(request.channels(0).name(), std::string("ulvex.*"));
        first.reset();

        // Stored rows: ulvex.speed 40, ulvex.fuel 41, ulvexx 99, offline.device 7. ulvexx does not
        // match ulvex.%, so ulvex.* asks from 41, not 99. geozones.* has no row and stays at 0,
        // and offline.* asks from 7.
        QVERIFY(NoticesManager::onGetNoticeList(cache->database(),
            new PBNoticeList(
                listOf({ notice(1, "ulvex.speed", 3, "a", 40), notice(2, "ulvex.fuel", 3, "b", 41),
                    notice(3, "ulvexx", 3, "c", 99), notice(4, "offline.device", 2, "d", 7) }))));
        auto second = startedManager();
        QVERIFY(second);
        request = net->lastRequest();
        QCOMPARE(request.channels(0).idupdate(), 41);
        QCOMPARE(request.channels(1).idupdate(), 0);
        QCOMPARE(request.channels(2).idupdate(), 7);
    }

    // A pushed list is written and listed, newest first, and each listed row gets a uid.
    // lastIdUpdate is the highest update id listed, 3 here.
    void pushedNoticesAreWrittenAndListedNewestFirst()
    {
        net->firstAnswer = listOf({ notice(1, "ulvex.speed", 3, "Первое", 1) });
        auto manager = startedManager();
        QVERIFY(manager);
        QAbstractItemModelTester tester(manager->proxyModel());
        QTRY_COMPARE(titles(*manager), QStringList { "Первое" });
        net->push(listOf({ notice(2, "geozones.enter", 1, "Второе", 2),
            notice(3, "offline.device", 2, "Третье", 3) }));
        QTRY_COMPARE(titles(*manager), (QStringList { "Третье", "Второе", "Первое" }));
        QCOMPARE(
            cache->column("select count(*) from notices where uid is not null").value(0).toInt(),
            3);
        QCOMPARE(manager->lastIdUpdate(), 3);

        // Garbage on the subscription is dropped.
        PBPacket garbage;
        garbage.set_uid(net->subscription.uid());
        garbage.set_type(PTNoticeList);
        garbage.set_data(std::string("\x0a\xff\xff", 3));
        net->server.sendPacket(garbage);
        // A valid push after the garbage is still listed, so the bad frame does not end the
        // subscription.
        net->push(listOf({ notice(4, "ulvex.fuel", 3, "Четвёртое", 4) }));
        QTRY_COMPARE(titles(*manager).size(), 4);

        // The JSON of an item is the notice as the protocol names it.
        const QJsonObject json = manager->model()->itemAt(0)->jsonObject();
        QCOMPARE(json.value("id").toInt(), 4);
        QCOMPARE(json.value("channel").toString(), QStringLiteral("ulvex.fuel"));
        // There is no channelTag key when the notice had none, and timeRemoved is 0 for a live
        // notice.
        QVERIFY(!json.contains("channelTag"));
        QCOMPARE(json.value("timeRemoved").toInt(), 0);
        QCOMPARE(json.value("tag").toString(), QStringLiteral("3"));
    }

    // A notice pushed again with the same id and a newer update id replaces the listed item
    // instead of adding one.
    void aRepushedNoticeReplacesItsItem()
    {
        net->firstAnswer = listOf({ notice(1, "ulvex.speed", 3, "Версия 1", 1) });
        auto manager = startedManager();
        QVERIFY(manager);
        QTRY_COMPARE(titles(*manager), QStringList { "Версия 1" });
        net->push(listOf({ notice(1, "ulvex.speed", 3, "Версия 2", 2) }));
        QTRY_COMPARE(titles(*manager), QStringList { "Версия 2" });
        // Closing it closes its row.
        QVERIFY(manager->removeNotice(manager->model()->itemAt(0)->tag().toInt()));
        QCOMPARE(cache->column("select f_closed from notices where id = 1").value(0).toInt(), 1);
    }

    // A removal pushed by the server takes notice 6 off the list, closes its row and clears its
    // uid.
    void aNoticeRemovedByTheServerLeavesTheList()
    {
        auto manager = managerListing(listOf({ notice(5, "ulvex.speed", 3, "Останется", 1),
            notice(6, "ulvex.speed", 3, "Уйдёт", 2) }));
        QVERIFY(manager);
        PBNotice removed;
        removed.set_id(6);
        removed.set_channel("ulvex.speed");
        removed.set_timeremoved(1773200000u);
        removed.set_idupdate(3);
        // The same removal for id 4, a notice that was never listed.
        PBNotice neverListed = removed;
        neverListed.set_id(4);
        net->push(listOf({ removed, neverListed }));
        QTRY_COMPARE(titles(*manager), QStringList { "Останется" });
        QCOMPARE(
            cache->column("select f_closed || '|' || ifnull(uid, 'null') from notices where id = 6")
                .value(0)
                .toString(),
            QStringLiteral("1|null"));
        // The clean-up drops removed rows below the smallest live id.
        QCOMPARE(cache->column("select count(*) from notices where id = 4").value(0).toInt(), 0);
        // The removals' update id 3 does not count: lastIdUpdate stays at 2, the highest among the
        // listed notices.
        QCOMPARE(manager->lastIdUpdate(), 2);
    }

    // removeNotice closes one listed notice by uid or, with -1, every listed notice and every open
    // row. restoreAll lists every stored row again, with new uids.
    void closeOneAllAndRestore()
    {
        auto manager = managerListing(listOf({ notice(1, "ulvex.speed", 3, "A", 1),
            notice(2, "geozones.enter", 1, "B", 2), notice(3, "offline.device", 2, "C", 3) }));
        QVERIFY(manager);
        QSignalSpy removed(manager.get(), &NoticesManager::noticeRemoved);

        // 77 is not a listed uid, so nothing is closed.
        QVERIFY(!manager->removeNotice(77));
        // Model row 1 is B, since the list reads C, B, A.
        const int uidOfB = manager->model()->itemAt(1)->tag().toInt();
        QVERIFY(manager->removeNotice(uidOfB));
        QCOMPARE(titles(*manager), (QStringList { "C", "A" }));
        QCOMPARE(cache->column("select id from notices where f_closed = 1"), QVariantList { 2 });

        // A local notice has no row; a row that is not listed is closed too.
        manager->addNotice(R"({"title":"Local","isLocal":true})", true);
        QVERIFY(cache->exec("insert into notices (id, channel, tm, title, id_update) "
                            "values (9, 'ulvex.x', 1, 'unlisted', 5)"));
        QVERIFY(manager->removeNotice(-1));
        QCOMPARE(manager->model()->itemCount(), 0);
        // One noticeRemoved for B, then three for C, A and the local notice.
        QCOMPARE(removed.count(), 1 + 3);
        QCOMPARE(
            cache->column("select count(*) from notices where f_closed = 0").value(0).toInt(), 0);

        manager->restoreAll();
        // The local notice has no row and is not restored; the unlisted row, with id 9 but time 1,
        // comes last.
        QCOMPARE(titles(*manager), (QStringList { "C", "B", "A", "unlisted" }));
        // New uids from 0, in the order the rows were listed.
        QCOMPARE(manager->model()->itemAt(3)->tag(), QVariant(0));
    }

    // Included types narrow the list to those notice types. The search text keeps notices that
    // match its words, whatever their case, order or spacing; here words are found in a sender
    // name and in a channel.
    void filtersByTypeAndWords()
    {
        auto manager = managerListing(listOf({ notice(1, "ulvex.speed", 3, "Превышение", 1),
            notice(2, "geozones.enter", 1, "Въезд в зону", 2, "{\"name\":\"Грузовик Вольво\"}"),
            notice(3, "offline.device", 2, "Нет связи", 3, "not json at all {"),
            notice(4, "offline.device", 2, "<i>HTML</i>", 4, nullptr) }));
        QVERIFY(manager);
        QSignalSpy changed(manager.get(), &NoticesManager::noticesChanged);

        manager->addIncludedType(2);
        QCOMPARE(titles(*manager), (QStringList { "<i>HTML</i>", "Нет связи" }));
        // Adding a type already included sends no second noticesChanged.
        manager->addIncludedType(2);
        QCOMPARE(changed.count(), 1);
        manager->addIncludedType(1);
        QCOMPARE(titles(*manager).size(), 3);
        manager->setSearchText(QStringLiteral("  вольво   ГРУЗОВИК "));
        QCOMPARE(titles(*manager), QStringList { "Въезд в зону" });
        manager->setSearchText(QStringLiteral("offline"));
        QCOMPARE(titles(*manager), (QStringList { "<i>HTML</i>", "Нет связи" }));
        // With only type 1 left, its one notice does not match offline, so nothing is listed.
        manager->removeIncludedType(2);
        QCOMPARE(titles(*manager), QStringList());
        // With no included types and no search text, every notice is listed again.
        manager->removeIncludedType(1);
        manager->setSearchText(QString());
        QCOMPARE(titles(*manager).size(), 4);
    }

    // leftClick's second argument picks the action: 1 reports the clicked notice through
    // onNoticeClicked, 0 closes it, and 5 does neither.
    void clicksCloseOrOpen()
    {
        auto manager = managerListing(
            listOf({ notice(1, "ulvex.speed", 3, "A", 1), notice(2, "ulvex.speed", 3, "B", 2) }));
        QVERIFY(manager);
        QSignalSpy opened(manager.get(), &NoticesManager::onNoticeClicked);
        // Row 1 is A, below the newer B.
        manager->proxyModel()->leftClick(1, 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toJsonObject().value("title").toString(), QStringLiteral("A"));
        manager->proxyModel()->leftClick(0, 0);
        QCOMPARE(titles(*manager), QStringList { "A" });
        manager->proxyModel()->leftClick(0, 5);
        QCOMPARE(titles(*manager), QStringList { "A" });
    }

    // Closed rows stay closed for a new manager on the same cache file. Uids handed out in the new
    // run address only that run's rows.
    void restartKeepsClosedClosedAndUidsFresh()
    {
        auto manager = managerListing(listOf({ notice(1, "ulvex.speed", 3, "A", 1),
            notice(2, "ulvex.speed", 3, "B", 2), notice(3, "ulvex.speed", 3, "C", 3) }));
        QVERIFY(manager);
        // The rows read C, B, A, so row 2 is A.
        QVERIFY(manager->removeNotice(manager->model()->itemAt(2)->tag().toInt())); // A
        manager->stop();
        manager.reset();

        // The next run of the program: the same file, a new manager.
        QVERIFY(cache->reopen());
        // The new subscription answers nothing, so the list comes from the cache rows alone and
        // the closed A is left out.
        net->firstAnswer = PBNoticeList();
        auto next = startedManager();
        QVERIFY(next);
        QCOMPARE(titles(*next), (QStringList { "C", "B" }));
        // Closing the first listed notice of this run closes only its row.
        QVERIFY(next->removeNotice(next->model()->itemAt(1)->tag().toInt())); // B
        // Only rows 1 and 2 are closed; C, row 3, is still open.
        QCOMPARE(cache->column("select id from notices where f_closed = 1 order by id"),
            (QVariantList { 1, 2 }));
        QCOMPARE(titles(*next), QStringList { "C" });
    }

    // stop() sends isActiveChanged once and empties the list. Later pushes and channel changes
    // neither fill the list nor start the manager again.
    void stopEmptiesAndUnsubscribes()
    {
        auto manager = managerListing(listOf({ notice(1, "ulvex.speed", 3, "A", 1) }));
        QVERIFY(manager);
        QSignalSpy active(manager.get(), &NoticesManager::isActiveChanged);
        manager->stop();
        QVERIFY(!manager->isActive());
        QCOMPARE(active.count(), 1);
        QCOMPARE(manager->model()->itemCount(), 0);
        net->push(listOf({ notice(2, "ulvex.speed", 3, "B", 2) }));
        // The push has been taken up, and any write it started has ended
        // and had its end handled.
        QVERIFY(net->server.roundTrip());
        // waitForWriter blocks until the write has ended; processEvents then delivers its end to
        // the GUI thread before the count is read.
        manager->waitForWriter();
        QCoreApplication::processEvents();
        QCOMPARE(manager->model()->itemCount(), 0);
        // Changing the channels while stopped does not start it.
        net->channels.setListenChannels({ QStringLiteral("ulvex.*") });
        QVERIFY(!manager->isActive());
    }

    // A write that ends after stop() leaves the stopped list empty; after
    // the next start the listed notices are those of the cache rows, so a
    // notice closed then stays closed.
    void aWriteEndingAfterStopChangesNothing()
    {
        auto manager = managerListing(listOf({ notice(1, "ulvex.speed", 3, "A", 1) }));
        QVERIFY(manager);
        {
            // Every statement of the process waits while this lock is held:
            // the writer is held at its first one.
            SqlQuery hold(nullptr);
            hold.transaction();
            net->push(listOf({ notice(2, "ulvex.speed", 3, "B \"%1\" <i>", 2) }));
            // The push has been taken up and its write started.
            QVERIFY(net->server.roundTrip());
            manager->stop();
            hold.commit();
        }
        manager->waitForWriter();
        // The job's end reaches the GUI thread.
        QCoreApplication::processEvents();
        QCOMPARE(manager->model()->itemCount(), 0);
        // Nothing is listed after stop, so lastIdUpdate stays 0.
        QCOMPARE(manager->lastIdUpdate(), 0);
        // The row is written, but not listed.
        QCOMPARE(cache->column("select uid is null from notices where id = 2"), QVariantList { 1 });

        net->firstAnswer = PBNoticeList();
        const int before = net->server.countOfType(PTGetNoticeList);
        // start() lists the stored open rows, so B is listed though the subscription answers
        // nothing.
        manager->start();
        QVERIFY(net->server.waitForType(PTGetNoticeList, before + 1));
        // The quotes, %1 and tag in B's title come back exactly as pushed.
        QCOMPARE(titles(*manager), (QStringList { "B \"%1\" <i>", "A" }));
        QVERIFY(manager->removeNotice(manager->model()->itemAt(0)->tag().toInt())); // B
        QCOMPARE(cache->column("select id from notices where f_closed = 1"), QVariantList { 2 });
        // After a stop and a new start only A is listed: the closed B stays closed.
        manager->stop();
        manager->start();
        QCOMPARE(titles(*manager), QStringList { "A" });
    }

    // A push followed at once by an empty one (both handled in one burst of
    // frames, before the first write's end has reached the GUI thread): the
    // first is still listed.
    void aPushFollowedAtOnceByAnEmptyOneIsListed_data()
    {
        QTest::addColumn<int>("pushes");
        QTest::newRow("one empty push after it") << 1;
        QTest::newRow("three empty pushes after it") << 3;
    }
    void aPushFollowedAtOnceByAnEmptyOneIsListed()
    {
        QFETCH(int, pushes);
        auto manager = managerListing(listOf({ notice(1, "ulvex.speed", 3, "A", 1) }));
        QVERIFY(manager);
        QVERIFY(net->peer);
        // onBinaryData is called directly, so all the frames are handled back to back with no
        // event processing between them; QTRY_COMPARE then lets the write's end arrive.
        net->client->onBinaryData(
            frameOf(net->subscription, listOf({ notice(2, "geozones.enter", 1, "Въезд", 2) })));
        for (int i = 0; i < pushes; ++i)
            net->client->onBinaryData(frameOf(net->subscription, PBNoticeList()));
        QTRY_COMPARE(titles(*manager), (QStringList { "Въезд", "A" }));
        // lastIdUpdate 2 shows that the first push's notice counts despite the empty pushes after
        // it.
        QCOMPARE(manager->lastIdUpdate(), 2);
    }

    // Changing the listen channels while active sends a new subscription. An empty channel list
    // keeps the manager active but sends no request, so the count stays at 2.
    void channelChangeResubscribes()
    {
        auto manager = startedManager();
        QVERIFY(manager);
        net->channels.setListenChannels({ QStringLiteral("offline.*") });
        QVERIFY(net->server.waitForType(PTGetNoticeList, 2));
        QCOMPARE(net->lastRequest().channels_size(), 1);
        QVERIFY(manager->isActive());
        net->channels.setListenChannels({});
        QVERIFY(manager->isActive());
        QVERIFY(net->server.roundTrip());
        QCOMPARE(net->server.countOfType(PTGetNoticeList), 2);
    }
};

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestNoticesManager)
#include "tst_noticesmanager.moc"
