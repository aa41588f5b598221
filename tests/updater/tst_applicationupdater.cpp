/*
 * Qt Test cases that drive ApplicationUpdater, UpdateCoordinator and UpdateCheck against a feed
 * folder on local disk, inside a fresh temporary directory that is also made the current
 * directory. init writes Packages.xml with the installed versions, UpdateSources.xml pointing at
 * the feed folder, and a zip package. Each test then writes its own Updates.xml through setUpFeed.
 * It builds a TestHost or a coordinator that records the updater's signals, calls doWork or
 * checkForUpdates, and answers the message boxes with a ModalAnswerer. Afterwards it inspects
 * updates/, updates.json, the settings and the markers the external Updater program leaves behind.
 * Hand-over tests copy that program from TRASVIO_BIN_DIR and wait up to 30 s for its markers.
 */
#include "modalanswerer.h"
#include "settingskeys.h"
#include "testfiles.h"
#include "updater/applicationupdater.h"
#include "updater/updatecheck.h"
#include "updater/updatecoordinator.h"
#include "updater/updaterwidget.h"
#include "zipbuilder.h"

#include <kdupdater/packagesinfo.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the lowercase hex SHA-256 digest, the form the feed's Sha256 element carries, so
// fullCycle can publish the real checksum of m_package.
QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// One Update element of the feed; an empty sha leaves the Sha256 element out, so no checksum is
// checked for that entry.
struct FeedEntry
{
    QString name;
    QString version;
    QString description;
    QString file;
    QString sha;
};

// Values are spliced in as they are, so test data must stay free of XML markup characters. Every
// entry gets the same ReleaseDate. An empty list yields an Updates element with no children, which
// gives a feed with nothing to offer.
QByteArray feedXml(const QList<FeedEntry>& entries)
{
    QByteArray xml = "<Updates>";
    for (const FeedEntry& e : entries) {
        xml += "<Update><Name>" + e.name.toUtf8() + "</Name><Version>" + e.version.toUtf8()
            + "</Version><ReleaseDate>2026-02-01</ReleaseDate><Description>"
            + e.description.toUtf8() + "</Description><File>" + e.file.toUtf8() + "</File>";
        if (!e.sha.isEmpty())
            xml += "<Sha256>" + e.sha.toUtf8() + "</Sha256>";
        xml += "</Update>";
    }
    return xml + "</Updates>";
}

// Installed state: Trasvio 2.1.8 and Maps 1.0. A feed entry counts only when it names one of these
// with a higher version. Tests compare Packages.xml byte for byte with this text to show it was
// left unchanged.
const char kPackages[] = "<?xml version=\"1.0\"?>\n<Packages>"
                         "<Package><Name>Trasvio</Name><Version>2.1.8</Version></Package>"
                         "<Package><Name>Maps</Name><Version>1.0</Version></Package>"
                         "</Packages>\n";

// The window an update check runs over, and what the check asked of it.
class TestHost : public QMainWindow
{
public:
    // Keeps the settings pointer without owning it; the test's m_settings outlives the host.
    explicit TestHost(QSettings* settings)
        : m_settings(settings)
    {
    }

    // The updater is parented to the host, and the tests expect it to be destroyed once its work
    // ends. They therefore watch it through a QPointer rather than holding it.
    ApplicationUpdater* newUpdater(bool userCheck, bool autoInstall)
    {
        auto* updater = new ApplicationUpdater(this, m_settings, userCheck, autoInstall);
        connect(updater, &ApplicationUpdater::hintRequested, this,
            [this](const QString& text, int kind, int showTime, int opacity) {
                // Joining the four arguments into one string lets a single comparison check them
                // all, e.g. "text|1|5000|200".
                hints
                    << QStringLiteral("%1|%2|%3|%4").arg(text).arg(kind).arg(showTime).arg(opacity);
            });
        connect(updater, &ApplicationUpdater::whatsNewRequested, this,
            [this](int delayMs) { whatsNew << delayMs; });
        connect(
            updater, &ApplicationUpdater::installRequested, this, [this] { ++installRequests; });
        connect(
            updater, &ApplicationUpdater::installPostponed, this, [this] { ++installsPostponed; });
        return updater;
    }

    // These counters and lists accumulate for as long as the host lives, so when one host serves
    // several updaters (as in fullCycle) they sum over all of them.
    QStringList hints;
    QList<int> whatsNew;
    int installRequests = 0;
    int installsPostponed = 0;

private:
    QSettings* m_settings;
};

// Matches the button text exactly, surrounding spaces included, and returns null when no
// status-bar button carries it. QMainWindow::statusBar creates an empty bar if there was none.
QPushButton* statusButton(QMainWindow* window, const QString& text)
{
    for (QPushButton* b : window->statusBar()->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestApplicationUpdater : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fullCycle();
    void automaticDownloadAsksAtOnce();
    void closingTheListKeepsTheChoice();
    void downloadFailure_data();
    void downloadFailure();
    void nothingFound_data();
    void nothingFound();
    void cancelledSearchEndsQuietly();
    void staleDownloadIsClearedBeforeCheck();
    void handOver_data();
    void handOver();
    void completeRecordsValidMarkers_data();
    void completeRecordsValidMarkers();
    void postponedInstallKeepsItsButton();

private:
    QString path(const QString& rel) const { return m_dir->filePath(rel); }
    void setUpFeed(const QList<FeedEntry>& entries);
    // Bytes of the published archive. Feeds hash it, and the downloaded copy is compared with it.
    QByteArray m_package;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QString m_oldCwd;
    QString m_binDir;
};

// Runs before every test function and every data row, so each case starts from a clean directory
// and an empty options.ini.
void TestApplicationUpdater::init()
{
    m_oldCwd = QDir::currentPath();
    // Read before the working directory changes; it defaults to the directory the test was started
    // in.
    m_binDir = qEnvironmentVariable("TRASVIO_BIN_DIR", m_oldCwd);
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_settings.reset(new QSettings(path("options.ini"), QSettings::IniFormat));
    QVERIFY(writeFile(path("Packages.xml"), kPackages));
    // The source URL is a plain absolute path to the feed folder, so the check needs no network.
    QVERIFY(writeFile(path("UpdateSources.xml"),
        "<UpdateSources><UpdateSource><Url>" + path("feed").toUtf8()
            + "</Url></UpdateSource></UpdateSources>"));

    // The program's installer as published: an archive of files relative to
    // the installation directory.
    const QString kvz = path("feed/Trasvio-2.1.9-2.0.kvz");
    QDir().mkpath(path("feed"));
    // The package holds a file at the top level, a directory entry and a file inside it. After the
    // hand-over, fullCycle expects these to appear in the install directory.
    QVERIFY(writeZip(kvz,
        { { QStringLiteral("version.txt"), "2.1.9" }, { QStringLiteral("data/"), QByteArray() },
            { QStringLiteral("data/notes.txt"), "new notes" } }));
    m_package = readFile(kvz);
}

// Restores the working directory before the temporary one is removed. Settings are destroyed first
// so QSettings can flush options.ini while its directory still exists.
void TestApplicationUpdater::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    m_settings.reset();
    m_dir.reset();
}

// A failing QVERIFY here returns only from this helper; the failure is recorded, but the calling
// test carries on.
void TestApplicationUpdater::setUpFeed(const QList<FeedEntry>& entries)
{
    QVERIFY(writeFile(path("feed/Updates.xml"), feedXml(entries)));
}

// Of the three feed entries, only Trasvio qualifies: 2.1.9 is newer than the installed 2.1.8.
// Other is not installed, and Maps is at the same version, so the list must show exactly one row.
void TestApplicationUpdater::fullCycle()
{
    setUpFeed({ { "Trasvio", "2.1.9", "Trasvio 2.1.9", "Trasvio-2.1.9-2.0.kvz", sha256(m_package) },
        { "Other", "9.0", "Not installed", "Other.kvz", QString() },
        { "Maps", "1.0", "Same version", "Maps.kvz", QString() } });
    TestHost host(m_settings.get());
    host.show();

    // Check: the list shows the one newer version of an installed package.
    auto* updater = host.newUpdater(false, false);
    QPointer<ApplicationUpdater> alive(updater);
    QSignalSpy announced(updater, &ApplicationUpdater::newUpdatesAvaible);
    bool listedWhenAnnounced = false;
    QByteArray packagesWhenAnnounced;
    // Runs at the moment updatesDownloaded fires. It captures that updates.json already exists
    // then and that Packages.xml has not yet been rewritten.
    connect(updater, &ApplicationUpdater::updatesDownloaded, this, [&]() {
        listedWhenAnnounced = QFile::exists(path("updates.json"));
        packagesWhenAnnounced = readFile(path("Packages.xml"));
    });
    // With a local feed, the list is already visible when doWork returns, so the checks below need
    // no wait.
    updater->doWork();
    QVERIFY(alive);
    auto* list = host.findChild<UpdaterWidget*>();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QCOMPARE(list->windowTitle(), QString::fromUtf8("Доступны обновления программы"));
    QTableWidget* table = list->findChild<QTableWidget*>("tableWidget");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Trasvio 2.1.9"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2.1.9"));
    QCOMPARE(table->item(0, 1)->foreground().color(), QColor(QStringLiteral("#0C457D")));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString::fromUtf8("Обновление"));

    // Download; "later" to the question puts the install off.
    ModalAnswerer answerer;
    QTest::mouseClick(list->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    QCOMPARE(answerer.texts(),
        QStringList {
            QString::fromUtf8("Обновления готовы к установке, обновить программу сейчас?") });
    QVERIFY(listedWhenAnnounced);
    QCOMPARE(packagesWhenAnnounced, QByteArray(kPackages));
    // Downloading from the list announces nothing. Contrast closingTheListKeepsTheChoice, where
    // closing the list emits newUpdatesAvaible once.
    QCOMPARE(announced.count(), 0);
    QCOMPARE(
        host.hints, QStringList { QString::fromUtf8("Загрузка обновлений программы|1|5000|200") });
    QCOMPARE(readFile(path("Packages.xml")), QByteArray(kPackages));
    QVERIFY(!QFile::exists(path("Packages.xml.tmp")));
    // The downloaded copy must equal the published bytes, which also matched the Sha256 from the
    // feed.
    QCOMPARE(readFile(path("updates/Trasvio-2.1.9-2.0.kvz")), m_package);
    // The list stores the choice however it is closed.
    QCOMPARE(m_settings->value(SettingsKeys::AutoInstall), QVariant(false));

    // The list records the description from the feed. The filename is built as name-version plus
    // .exe, here "Trasvio-2.1.9.exe", not the feed's File value.
    const QJsonObject json = QJsonDocument::fromJson(readFile(path("updates.json"))).object();
    const QJsonArray packages = json.value("packages").toArray();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.at(0).toObject().value("name").toString(), QStringLiteral("Trasvio"));
    QCOMPARE(packages.at(0).toObject().value("version").toString(), QStringLiteral("2.1.9"));
    QCOMPARE(
        packages.at(0).toObject().value("description").toString(), QStringLiteral("Trasvio 2.1.9"));
    QCOMPARE(packages.at(0).toObject().value("filename").toString(),
        QStringLiteral("Trasvio-2.1.9.exe"));

    QCOMPARE(host.installsPostponed, 1);
    QCOMPARE(host.installRequests, 0);

    // Hand-over: the external updater installs and leaves its markers.
    QVERIFY(QFile::copy(m_binDir + "/Updater", path("Updater")));
    // Returns true only when it started the external Updater. It leaves .lastupdate and
    // Updater.tmp behind before returning.
    QVERIFY(UpdateCheck::installUpdates());
    QVERIFY(QFile::exists(path(".lastupdate")));
    QVERIFY(QFile::exists(path("Updater.tmp")));
    // The external process runs on its own; it signals completion by writing updates/.installed
    // plus one Name.installed marker per package.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("updates/.installed")), 30000);
    QCOMPARE(readFile(path("version.txt")), QByteArray("2.1.9"));
    QCOMPARE(readFile(path("data/notes.txt")), QByteArray("new notes"));
    QVERIFY(QFile::exists(path("updates/Trasvio.installed")));

    // Next start: no second hand-over; the packages are recorded.
    QVERIFY(!UpdateCheck::installUpdates());
    // Folds the .installed markers into Packages.xml, then removes the markers and updates.json.
    // Trasvio becomes 2.1.9 with a valid release date, while Maps keeps 1.0.
    UpdateCheck::completeInstallUpdates();
    QVERIFY(!QFile::exists(path("updates.json")));
    QVERIFY(!QFile::exists(path("updates/.installed")));
    QVERIFY(!QFile::exists(path("updates/Trasvio.installed")));
    KDUpdater::PackagesInfo info(path("Packages.xml"));
    QVERIFY(info.refresh());
    const int index = info.findPackageInfo("Trasvio");
    QVERIFY(index >= 0);
    QCOMPARE(info.packageInfo(index).version, QStringLiteral("2.1.9"));
    QVERIFY(info.packageInfo(index).releaseDate.isValid());
    QCOMPARE(info.packageInfo(info.findPackageInfo("Maps")).version, QStringLiteral("1.0"));

    // Its first automatic check only tells what happened.
    TestHost next(m_settings.get());
    auto* first = next.newUpdater(false, false);
    QPointer<ApplicationUpdater> firstAlive(first);
    first->doWork();
    QCOMPARE(next.hints,
        QStringList { QString::fromUtf8("Были установлены обновления программы|1|5000|200") });
    QCOMPARE(next.whatsNew, QList<int> { 2000 });
    QVERIFY(!QFile::exists(path(".lastupdate")));
    QVERIFY(QFile::exists(path("updates")));
    QTRY_VERIFY(!firstAlive);

    // And the check after that finds nothing new.
    QVERIFY(writeFile(path("updates/leftover"), "x"));
    auto* again = next.newUpdater(false, false);
    QPointer<ApplicationUpdater> againAlive(again);
    QSignalSpy againAnnounced(again, &ApplicationUpdater::newUpdatesAvaible);
    again->doWork();
    QTRY_VERIFY(!againAlive);
    QCOMPARE(againAnnounced.count(), 0);
    QVERIFY(!QFile::exists(path("updates/leftover")));
}

void TestApplicationUpdater::automaticDownloadAsksAtOnce()
{
    // Version 2.2 beats 2.1.8, and the empty sha means no checksum is checked. With autoInstall
    // set, the download starts without a list, and the "&Yes" answer turns into one
    // installRequested.
    setUpFeed({ { "Trasvio", "2.2", "Trasvio 2.2", "Trasvio-2.1.9-2.0.kvz", QString() } });
    TestHost host(m_settings.get());
    auto* updater = host.newUpdater(false, true);
    QPointer<ApplicationUpdater> alive(updater);
    QSignalSpy downloaded(updater, &ApplicationUpdater::updatesDownloaded);
    ModalAnswerer answerer;
    answerer.setButtonText(QStringLiteral("&Yes"));
    updater->doWork();
    QTRY_VERIFY(!alive);
    QVERIFY(!host.findChild<UpdaterWidget*>());
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(host.installRequests, 1);
    QCOMPARE(host.installsPostponed, 0);
    QVERIFY(QFile::exists(path("updates.json")));
}

// Closing the list without downloading saves the checkbox state and announces the updates once,
// but fetches nothing.
void TestApplicationUpdater::closingTheListKeepsTheChoice()
{
    setUpFeed({ { "Trasvio", "2.1.9", "Trasvio 2.1.9", "Trasvio-2.1.9-2.0.kvz", QString() } });
    TestHost host(m_settings.get());
    auto* updater = host.newUpdater(false, false);
    QPointer<ApplicationUpdater> alive(updater);
    QSignalSpy announced(updater, &ApplicationUpdater::newUpdatesAvaible);
    updater->doWork();
    QPointer<UpdaterWidget> list = host.findChild<UpdaterWidget*>();
    QVERIFY(list);
    QVERIFY(!list->findChild<QCheckBox*>("chbAutoInstall")->isChecked());
    list->findChild<QCheckBox*>("chbAutoInstall")->setChecked(true);
    list->close();
    QTRY_VERIFY(!alive);
    QTRY_VERIFY(!list);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(m_settings->value(SettingsKeys::AutoInstall).toBool(), true);
    QVERIFY(!QFile::exists(path("updates/Trasvio-2.1.9-2.0.kvz")));
    QVERIFY(!QFile::exists(path("updates.json")));
}

void TestApplicationUpdater::downloadFailure_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sha");
    QTest::newRow("file missing on the server") << "Missing-2.0.kvz" << QString();
    // Sixty-four zeros have the length of a hex SHA-256 digest but do not match the package, so
    // the download must be rejected after transfer.
    QTest::newRow("corrupted in transfer") << "Trasvio-2.1.9-2.0.kvz" << QString(64, QChar('0'));
}

void TestApplicationUpdater::downloadFailure()
{
    QFETCH(QString, file);
    QFETCH(QString, sha);
    setUpFeed({ { "Trasvio", "2.1.9", "Trasvio 2.1.9", file, sha } });
    TestHost host(m_settings.get());
    // autoInstall set makes the download start straight away, so the failure appears without any
    // list to click.
    auto* updater = host.newUpdater(false, true);
    QPointer<ApplicationUpdater> alive(updater);
    QSignalSpy downloaded(updater, &ApplicationUpdater::updatesDownloaded);
    QSignalSpy announced(updater, &ApplicationUpdater::newUpdatesAvaible);
    ModalAnswerer answerer;
    updater->doWork();
    // Ends, so that a later check can run, and still announces the updates.
    QTRY_VERIFY(!alive);
    // Exactly one message box is shown, with the error title and a non-empty explanation.
    QCOMPARE(answerer.titles(), QStringList { QString::fromUtf8("Ошибка загрузки обновлений: ") });
    QVERIFY(!answerer.texts().first().isEmpty());
    QCOMPARE(downloaded.count(), 0);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(readFile(path("Packages.xml")), QByteArray(kPackages));
    QVERIFY(!QFile::exists(path("Packages.xml.tmp")));
    QVERIFY(!QFile::exists(path("updates.json")));
    // Hidden is included so that a leftover dot-file such as .installed would also fail the check.
    QCOMPARE(
        QDir(path("updates")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
    QCOMPARE(host.installRequests + host.installsPostponed, 0);
}

void TestApplicationUpdater::nothingFound_data()
{
    // An empty sources value keeps the UpdateSources.xml written by init. An empty feed value
    // writes no Updates.xml, which matters only for rows that point elsewhere.
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QByteArray>("feed");
    QTest::newRow("no newer version")
        << QByteArray() << feedXml({ { "Trasvio", "2.1.8", "same", "Trasvio-2.1.8-2.0.kvz", "" } });
    QTest::newRow("malformed feed") << QByteArray() << QByteArray("<Updates><Update><Name>Tra");
    QTest::newRow("not a feed") << QByteArray() << QByteArray("<html><body>404</body></html>");
    QTest::newRow("feed folder missing") << QByteArray(
        "<UpdateSources><UpdateSource><Url>/nonexistent/feed</Url></UpdateSource>"
        "</UpdateSources>") << QByteArray();
    // Port 1 on the loopback address is expected to refuse the connection, so the search fails
    // quickly instead of waiting.
    QTest::newRow("server unreachable")
        << QByteArray("<UpdateSources><UpdateSource><Url>http://127.0.0.1:1/release2</Url>"
                      "</UpdateSource></UpdateSources>")
        << QByteArray();
    QTest::newRow("sources file unreadable") << QByteArray("<<<") << QByteArray();
}

void TestApplicationUpdater::nothingFound()
{
    QFETCH(QByteArray, sources);
    QFETCH(QByteArray, feed);
    if (!sources.isEmpty())
        QVERIFY(writeFile(path("UpdateSources.xml"), sources));
    if (!feed.isEmpty())
        QVERIFY(writeFile(path("feed/Updates.xml"), feed));
    TestHost host(m_settings.get());
    // userCheck is set, so even finding nothing must end in a message box telling the user.
    auto* updater = host.newUpdater(true, true);
    QPointer<ApplicationUpdater> alive(updater);
    QSignalSpy announced(updater, &ApplicationUpdater::newUpdatesAvaible);
    ModalAnswerer answerer;
    updater->doWork();
    QTRY_VERIFY(!alive);
    // Filtered by phrase so that other boxes may appear, as long as exactly one says no updates
    // are available and the last one has the update title.
    QCOMPARE(answerer.texts().filter(QString::fromUtf8("Нет доступных обновлений")).size(), 1);
    QCOMPARE(answerer.titles().last(), QString::fromUtf8("Обновление программы"));
    QCOMPARE(announced.count(), 0);
    QCOMPARE(readFile(path("Packages.xml")), QByteArray(kPackages));
    QVERIFY(!QFile::exists(path("Packages.xml.tmp")));
    QVERIFY(!QFile::exists(path("updates.json")));
    QVERIFY(QDir(path("updates")).isEmpty());
}

void TestApplicationUpdater::cancelledSearchEndsQuietly()
{
    // A server that takes the request and never answers keeps the search
    // running until the user cancels it.
    QTcpServer server;
    // The server listens but never accepts or answers, so the request stays pending until it is
    // cancelled.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QVERIFY(writeFile(path("UpdateSources.xml"),
        QStringLiteral("<UpdateSources><UpdateSource><Url>http://127.0.0.1:%1/r</Url>"
                       "</UpdateSource></UpdateSources>")
            .arg(server.serverPort())
            .toUtf8()));
    TestHost host(m_settings.get());
    auto* updater = host.newUpdater(true, false);
    QPointer<ApplicationUpdater> alive(updater);
    QSignalSpy aborted(updater, &ApplicationUpdater::aborted);
    bool progressShown = false;
    // Fires once the event loop runs, either while doWork waits on the search or during the QTRY
    // wait after it. It notes whether the search progress dialog is showing and presses its
    // button.
    QTimer::singleShot(300, this, [&]() {
        auto* progress = host.findChild<QProgressDialog*>();
        progressShown = progress && progress->isVisible()
            && progress->windowTitle() == QString::fromUtf8("Поиск обновлений");
        // findChild returns the first push button under the dialog, which is taken to be its
        // cancel button.
        auto* cancel = progress ? progress->findChild<QPushButton*>() : nullptr;
        if (cancel)
            cancel->click();
    });
    updater->doWork();
    QTRY_VERIFY(!alive);
    QVERIFY(progressShown);
    // Cancelling emits aborted exactly once and shows no list; the progress dialog may disappear
    // only after a later event-loop pass.
    QCOMPARE(aborted.count(), 1);
    QVERIFY(!host.findChild<UpdaterWidget*>());
    QTRY_VERIFY(!host.findChild<QProgressDialog*>());
    QVERIFY(!QFile::exists(path("updates.json")));
}

void TestApplicationUpdater::staleDownloadIsClearedBeforeCheck()
{
    setUpFeed({});
    QVERIFY(writeFile(path("updates/old-2.0.kvz"), "old"));
    QVERIFY(writeFile(path("updates.json"), "{\"packages\":[{\"name\":\"Trasvio\"}]}"));
    // Built with no parent and no settings, so the stale-download cleanup is exercised without any
    // window.
    auto* updater = new ApplicationUpdater(nullptr, nullptr, false, false);
    QPointer<ApplicationUpdater> alive(updater);
    updater->doWork();
    QTRY_VERIFY(!alive);
    QVERIFY(QDir(path("updates")).isEmpty());
    // The list named files that are gone now: no hand-over may follow.
    QVERIFY(!QFile::exists(path("updates.json")));
    QVERIFY(!UpdateCheck::installUpdates());
}

void TestApplicationUpdater::handOver_data()
{
    // list: updates.json exists; marker: updates/.installed exists; program: Updater was copied
    // in; started: expected result. Only the row with a list, no marker and the program present
    // starts a hand-over.
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("started");
    QTest::newRow("nothing downloaded") << false << false << true << false;
    QTest::newRow("already installed") << true << true << true << false;
    QTest::newRow("updater program missing") << true << false << false << false;
    QTest::newRow("hand-over") << true << false << true << true;
}

void TestApplicationUpdater::handOver()
{
    QFETCH(bool, list);
    QFETCH(bool, marker);
    QFETCH(bool, program);
    QFETCH(bool, started);
    if (list)
        QVERIFY(writeFile(path("updates.json"), "{\"packages\":[]}"));
    if (marker)
        QVERIFY(writeFile(path("updates/.installed"), ""));
    if (program)
        QVERIFY(QFile::copy(m_binDir + "/Updater", path("Updater")));
    QCOMPARE(UpdateCheck::installUpdates(), started);
    // The next start skips its check only after a hand-over that happened.
    QCOMPARE(QFile::exists(path(".lastupdate")), started);
    if (started) {
        // .lastupdate holds an ISO 8601 date-time written at the hand-over.
        const QDateTime stamp = QDateTime::fromString(
            QString::fromLatin1(readFile(path(".lastupdate"))), Qt::ISODate);
        QVERIFY(stamp.isValid());
        // The updater finds an empty list and drops it, so no loop follows.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path("updates.json")), 30000);
    }
}

void TestApplicationUpdater::completeRecordsValidMarkers_data()
{
    // A Name.installed marker changes Packages.xml only when it has both Version and a parseable
    // ReleaseDate. Otherwise Maps stays at 1.0. Markers and the list are removed in every row.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("version");
    QTest::newRow("complete") << QByteArray(
        "[Package]\nName=Maps\nVersion=1.5\nReleaseDate=2026-01-31\n")
                              << "1.5";
    QTest::newRow("no version") << QByteArray("[Package]\nName=Maps\nReleaseDate=2026-01-31\n")
                                << "1.0";
    QTest::newRow("no date") << QByteArray("[Package]\nName=Maps\nVersion=1.5\n") << "1.0";
    QTest::newRow("bad date") << QByteArray(
        "[Package]\nName=Maps\nVersion=1.5\nReleaseDate=someday\n")
                              << "1.0";
}

void TestApplicationUpdater::completeRecordsValidMarkers()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, version);
    QVERIFY(writeFile(path("updates/Maps.installed"), ini));
    QVERIFY(writeFile(path("updates/.installed"), ""));
    // An updates.json with no packages key is removed as well.
    QVERIFY(writeFile(path("updates.json"), "{}"));
    UpdateCheck::completeInstallUpdates();
    KDUpdater::PackagesInfo info(path("Packages.xml"));
    QVERIFY(info.refresh());
    QCOMPARE(info.packageInfo(info.findPackageInfo("Maps")).version, version);
    // Trasvio has no marker, so its recorded 2.1.8 must stay untouched.
    QCOMPARE(info.packageInfo(info.findPackageInfo("Trasvio")).version, QStringLiteral("2.1.8"));
    QVERIFY(!QFile::exists(path("updates/Maps.installed")));
    QVERIFY(!QFile::exists(path("updates/.installed")));
    QVERIFY(!QFile::exists(path("updates.json")));
}

void TestApplicationUpdater::postponedInstallKeepsItsButton()
{
    setUpFeed(
        { { "Trasvio", "2.1.9", "Trasvio 2.1.9", "Trasvio-2.1.9-2.0.kvz", sha256(m_package) } });
    // The surrounding spaces belong to the button text, and statusButton matches it exactly.
    const QString installText = QString::fromUtf8(" Установить обновления ");
    QMainWindow window;
    window.show();
    UpdateCoordinator coordinator(&window, m_settings.get());
    QSignalSpy hints(&coordinator, &UpdateCoordinator::hintRequested);
    QSignalSpy installs(&coordinator, &UpdateCoordinator::installRequested);

    coordinator.checkForUpdates(false, false);
    QVERIFY(coordinator.isChecking());
    auto* list = window.findChild<UpdaterWidget*>();
    QVERIFY(list);
    {
        ModalAnswerer later;
        QTest::mouseClick(list->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
        QTRY_VERIFY(!coordinator.isChecking());
        QCOMPARE(later.count(), 1);
    }
    // After a postponed download the coordinator reports updates as ready and has sent one hint:
    // the download one.
    QVERIFY(coordinator.updatesReady());
    QCOMPARE(hints.count(), 1);
    QCOMPARE(hints.first().first().toString(), QString::fromUtf8("Загрузка обновлений программы"));
    QCOMPARE(installs.count(), 0);

    // The button outlives the check that put the install off.
    QPointer<QPushButton> install = statusButton(&window, installText);
    QVERIFY(install);
    QVERIFY(install->isVisible());

    // A new check while the updates wait asks to install them and starts none.
    {
        ModalAnswerer yes;
        yes.setButtonText(QStringLiteral("&Yes"));
        // While downloaded updates wait, a new check asks the install question at once and runs no
        // search. "&Yes" emits installRequested, and the status button emits it a second time.
        coordinator.checkForUpdates(true, false);
        QCOMPARE(yes.texts(),
            QStringList {
                QString::fromUtf8("Обновления готовы к установке, обновить программу сейчас?") });
    }
    QVERIFY(!coordinator.isChecking());
    QCOMPARE(installs.count(), 1);
    install->click();
    QCOMPARE(installs.count(), 2);

    // Asked for, the install happens as the program ends.
    QVERIFY(QFile::copy(m_binDir + "/Updater", path("Updater")));
    // Because an install was requested, this starts the hand-over, shown by .lastupdate appearing
    // at once; shutDown then removes the status button.
    coordinator.installIfRequested();
    QVERIFY(QFile::exists(path(".lastupdate")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("updates/.installed")), 30000);
    coordinator.shutDown();
    QVERIFY(!install);

    // The next start tells what happened, through the coordinator's signals.
    UpdateCheck::completeInstallUpdates();
    QMainWindow next;
    UpdateCoordinator nextCoordinator(&next, m_settings.get());
    QSignalSpy nextHints(&nextCoordinator, &UpdateCoordinator::hintRequested);
    QSignalSpy whatsNew(&nextCoordinator, &UpdateCoordinator::whatsNewRequested);
    // The hint and the whatsNew request arrive before checkForUpdates returns, while the check
    // itself finishes only later.
    nextCoordinator.checkForUpdates(false, true);
    QCOMPARE(nextHints.count(), 1);
    QCOMPARE(nextHints.first().first().toString(),
        QString::fromUtf8("Были установлены обновления программы"));
    QCOMPARE(whatsNew.count(), 1);
    QCOMPARE(whatsNew.first().first().toInt(), 2000);
    QTRY_VERIFY(!nextCoordinator.isChecking());
}

// QTEST_MAIN supplies the application object and main. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestApplicationUpdater)
#include "tst_applicationupdater.moc"
