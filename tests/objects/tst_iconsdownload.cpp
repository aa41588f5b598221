// Icon synchronisation against a real HTTP server on loopback: the table
// follows the server's list, files are fetched only when missing or stale,
// and nothing that fails its checks replaces a good file.
#include "objects/iconsdownloadmanager.h"

#include "httptestserver.h"
#include "logcapture.h"
#include "map/mywebview.h"
#include "packettestserver.h"
#include "temporarycache.h"
#include "testfiles.h"
#include "websocketclient.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds a fake icon from the standard eight-byte PNG signature followed by sixteen copies of the
// tag byte. Different tags give different bytes and different MD5 sums, but every result still
// starts like a PNG, so only the sum check can reject png('x') when png('a') is listed.
QByteArray png(char tag)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(16, tag);
}

// Gives the sum as lowercase hex; the current-icon test uppercases it to show the manager's
// comparison ignores letter case.
QString md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Every entry gets the name "icon 'N'" and the same group, which is exactly what the table check
// after the first download expects to find.
PBDevIcon icon(int id, const QString& source, const QString& hash)
{
    PBDevIcon i;
    i.set_id(id);
    i.set_name(QStringLiteral("icon '%1'").arg(id).toStdString());
    i.set_source(source.toStdString());
    i.set_groupname("Грузовые");
    i.set_hashmd5(hash.toStdString());
    return i;
}

} // namespace

class TestIconsDownload : public QObject
{
    Q_OBJECT

    std::unique_ptr<PacketTestServer> server;
    std::unique_ptr<HttpTestServer> http;
    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<WebSocketClient> client;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<IconsDownloadManager> manager;
    QTemporaryDir data;

    // Registers the reply the packet server sends to the next PTGetDevIcons request, so it must be
    // called before sync() starts.
    void answerIcons(const QList<PBDevIcon>& list)
    {
        PBDevIcons icons;
        for (const PBDevIcon& i : list)
            *icons.add_icons() = i;
        server->answer(PTGetDevIcons, PTDevIcons, icons);
    }

    // Runs one synchronisation to its end.
    bool sync()
    {
        // doWork() refuses to start while a previous run is still busy, as the one-at-a-time test
        // shows. Otherwise the helper polls isBusy() for up to ten seconds and fails the check on
        // timeout.
        if (!manager->doWork())
            return false;
        return QTest::qWaitFor([&] { return !manager->isBusy(); }, 10000);
    }

private slots:
    void init()
    {
        server = std::make_unique<PacketTestServer>();
        server->acceptAnyLogin(42);
        http = std::make_unique<HttpTestServer>();
        cache = std::make_unique<TemporaryCache>();
        // The client is activated and authChanged is awaited before the manager is built, so every
        // test starts with a logged-in connection.
        client = std::make_unique<WebSocketClient>(server->url(), "u", "p", "s0", QString());
        QSignalSpy auth(client.get(), &WebSocketClient::authChanged);
        client->setIsActive(true);
        QVERIFY(auth.wait(5000));
        QVERIFY(data.isValid());
        // The QTemporaryDir member lives for the whole test object, so it is emptied and recreated
        // here to stop icon files from one test or data row leaking into the next.
        QDir(data.path()).removeRecursively();
        QDir().mkpath(data.path());
        settings = std::make_unique<QSettings>(data.path() + "/options.ini", QSettings::IniFormat);
        // Pointing the map page at /map/index.html makes the base URL /map/, so a listed source
        // such as icons/1.png is fetched from /map/icons/1.png.
        settings->setValue("Map/Url", http->url("/map/index.html").toString());
        manager = std::make_unique<IconsDownloadManager>(
            client.get(), cache->database(), settings.get());
        manager->setDataDirectory(data.path());
    }
    void cleanup()
    {
        // The manager goes first because it was given raw pointers to the client, the cache
        // database and the settings.
        manager.reset();
        settings.reset();
        client.reset();
        cache.reset();
        http.reset();
        server.reset();
    }

    void baseUrlDropsThePageName() { QCOMPARE(manager->baseUrl(), http->url("/map/").toString()); }

    // Without "Map/Url" the icons come from the server the map view shows.
    void defaultBaseUrlIsTheMapViews()
    {
        settings->remove("Map/Url");
        // A settings file with no keys makes mapUrl() fall back to its own default, which the
        // manager's base URL must then match.
        const QSettings none(data.path() + "/none.ini", QSettings::IniFormat);
        const QUrl page = MyWebView::mapUrl(none);
        QCOMPARE(
            manager->baseUrl(), page.adjusted(QUrl::RemoveQuery | QUrl::RemoveFilename).toString());
        QVERIFY2(page.scheme().startsWith(QLatin1String("http")), qPrintable(page.toString()));
    }

    // Missing files are simply fetched; the sync then announces the change.
    void missingIconsAreDownloaded()
    {
        http->serve("/map/icons/1.png", png('a'));
        http->serve("/map/icons/2.png", png('b'));
        // Icon 2 is listed without a sum, so there is nothing to compare its file against and the
        // second sync fetches it again.
        answerIcons({ icon(1, "icons/1.png", md5(png('a'))), icon(2, "icons/2.png", QString()) });
        QSignalSpy updated(manager.get(), &IconsDownloadManager::iconsUpdated);
        QVERIFY(sync());
        QCOMPARE(updated.count(), 1);
        QCOMPARE(readFile(manager->iconFile(1)), png('a'));
        QCOMPARE(readFile(manager->iconFile(2)), png('b'));
        QCOMPARE(cache->rows("select id, name, source, group_name from icons order by id"),
            (QStringList { "1|icon '1'|icons/1.png|Грузовые", "2|icon '2'|icons/2.png|Грузовые" }));

        // Second time: the current icon is left alone, the one without a sum is fetched again.
        http->clearRequests();
        QVERIFY(sync());
        QCOMPARE(http->requestCount("/map/icons/1.png"), 0);
        QCOMPARE(http->requestCount("/map/icons/2.png"), 1);
    }

    void currentIconsAreNotFetched()
    {
        QVERIFY(writeFile(manager->iconFile(1), png('a')));
        answerIcons({ icon(1, "icons/1.png", md5(png('a')).toUpper()) });
        QSignalSpy updated(manager.get(), &IconsDownloadManager::iconsUpdated);
        QVERIFY(sync());
        // The file on disk already matches the listed sum, so not a single HTTP request is made
        // and no update is announced.
        QCOMPARE(http->requestCount(), 0);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(cache->value("select count(*) from icons").toInt(), 1);
    }

    // A download that fails its checks never replaces the icon on disk.
    void badDownloadsAreNotKept_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<int>("status");
        QTest::newRow("sum differs") << png('x') << md5(png('a')) << 200;
        QTest::newRow("not a png") << QByteArray("<html>oops</html>") << QString() << 200;
        QTest::newRow("http error") << png('a') << md5(png('a')) << 404;
    }
    void badDownloadsAreNotKept()
    {
        QFETCH(QByteArray, served);
        QFETCH(QString, listed);
        QFETCH(int, status);
        // A good file is placed first; each row then checks that it survives byte for byte.
        QVERIFY(writeFile(manager->iconFile(1), png('o')));
        // For the 404 row nothing is served at that path, so the download fails at the HTTP level.
        if (status == 200)
            http->serve("/map/icons/1.png", served);
        answerIcons({ icon(1, "icons/1.png", listed) });
        QSignalSpy updated(manager.get(), &IconsDownloadManager::iconsUpdated);
        LogCapture log;
        QVERIFY(sync());
        QCOMPARE(updated.count(), 0);
        QVERIFY(log.contains("Error while downloading icons"));
        QCOMPARE(readFile(manager->iconFile(1)), png('o'));
    }

    // An empty or failed list leaves the table and the files as they are.
    void emptyListChangesNothing()
    {
        // The row is inserted directly into the table; it must survive both an empty list and an
        // error answer.
        cache->exec("insert into icons values (5,'old','x','y')");
        answerIcons({});
        QVERIFY(sync());
        server->answerError(PTGetDevIcons, 1, "nope");
        QVERIFY(sync());
        QCOMPARE(cache->value("select count(*) from icons").toInt(), 1);
    }

    void oneSynchronisationAtATime()
    {
        // With the server silent the first request gets no reply, so the first sync stays busy
        // while the second doWork() call is attempted.
        server->setSilent(true);
        QVERIFY(manager->doWork());
        QVERIFY(!manager->doWork());
        QVERIFY(server->waitForType(PTGetDevIcons));
        QVERIFY(server->roundTrip());
        // Only one request reached the server, proving the refused call sent nothing.
        QCOMPARE(server->countOfType(PTGetDevIcons), 1);
    }
};

QTEST_GUILESS_MAIN(TestIconsDownload)
#include "tst_iconsdownload.moc"
