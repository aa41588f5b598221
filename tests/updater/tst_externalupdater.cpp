/*
 * Runs the built Updater and launcher binaries as child processes against a fresh temporary
 * installation, then checks the files they leave behind. For each test, init builds a root holding
 * an app folder with an updates subfolder, a copy of Updater named Updater.tmp, and a version.txt
 * holding 2.1.8; cleanup deletes all of it. Most tests write a zip into updates and an
 * updates.json naming it, call runUpdater, and then compare the exit code, version.txt, the marker
 * files and the log. The launcher test runs the launcher from the installation folder on a small
 * shell script.
 */
#include "testfiles.h"
#include "zipbuilder.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a list with exactly one package, Trasvio 2.1.9, and puts the given name into the filename
// field raw, without JSON escaping. Names must therefore hold no quotes or backslashes: "pack.zip"
// gives ...\"filename\":\"pack.zip\"}]}.
QByteArray updatesJson(const QString& filename)
{
    return "{\"packages\":[{\"name\":\"Trasvio\",\"version\":\"2.1.9\",\"description\":\"d\","
           "\"filename\":\""
        + filename.toUtf8() + "\"}]}";
}

} // namespace

// The external updater and the launcher, run as the programs they are.
class TestExternalUpdater : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void installs_data();
    void installs();
    void rejectsUnsafePackage_data();
    void rejectsUnsafePackage();
    void dropsUnusableList_data();
    void dropsUnusableList();
    void launcherStartsProgram();

private:
    int runUpdater();
    QString path(const QString& rel) const { return m_install->filePath(rel); }

    // Owns the temporary root, so resetting it in cleanup removes every file a test left behind.
    std::unique_ptr<QTemporaryDir> m_root;
    // The app folder below the root; path() resolves names against it.
    std::unique_ptr<QDir> m_install;
    // Folder holding the built Updater and launcher, taken from TRASVIO_BIN_DIR, or else from the
    // current directory.
    QString m_binDir;
};

void TestExternalUpdater::init()
{
    m_binDir = qEnvironmentVariable("TRASVIO_BIN_DIR", QDir::currentPath());
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    // The installation sits one level down, so that an escape via "../"
    // would land in the root, where the test can see it.
    QVERIFY(QDir(m_root->path()).mkpath("app/updates"));
    m_install.reset(new QDir(m_root->filePath("app")));
    // The updater runs from a copy inside the installation, which is where an installed one would
    // sit.
    QVERIFY(QFile::copy(m_binDir + "/Updater", path("Updater.tmp")));
    QVERIFY(writeFile(path("version.txt"), "2.1.8"));
}

void TestExternalUpdater::cleanup()
{
    m_install.reset();
    m_root.reset();
}

// Starts the copied updater with the root as working directory and waits up to 30 seconds. A
// timeout and a crash both give -1, so only the exit code of a normal exit reaches the
// comparisons.
int TestExternalUpdater::runUpdater()
{
    QProcess p;
    p.setWorkingDirectory(m_root->path());
    p.start(path("Updater.tmp"), { "-del", "0" });
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Each row names the file as listed in updates.json and as stored under updates. In the first row
// the two names differ, and the install is still expected to succeed.
void TestExternalUpdater::installs_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("installer named as installed") << "Trasvio-2.1.9.exe"
                                                  << "Trasvio-2.1.9-2.0.kvz";
    QTest::newRow("plain archive") << "pack.zip"
                                   << "pack.zip";
}

void TestExternalUpdater::installs()
{
    QFETCH(QString, listed);
    QFETCH(QString, stored);
    // The archive holds a new version.txt, a bin/ folder entry and a shell script stored with
    // owner execute permission; that permission must survive extraction.
    QVERIFY(writeZip(path("updates/" + stored),
        { { "version.txt", "2.1.9" }, { "bin/", "" }, { "bin/tool", "#!/bin/sh\n" } },
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(path("updates.json"), updatesJson(listed)));
    QCOMPARE(runUpdater(), 0);
    QCOMPARE(readFile(path("version.txt")), QByteArray("2.1.9"));
    QCOMPARE(readFile(path("bin/tool")), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(path("bin/tool")).isExecutable());
    // After a successful install the list stays, and two markers appear in updates: .installed and
    // an INI file named after the package.
    QVERIFY(QFile::exists(path("updates/.installed")));
    QVERIFY(QFile::exists(path("updates.json")));
    QSettings marker(path("updates/Trasvio.installed"), QSettings::IniFormat);
    QCOMPARE(marker.value("Package/Name").toString(), QStringLiteral("Trasvio"));
    QCOMPARE(marker.value("Package/Version").toString(), QStringLiteral("2.1.9"));
    // The recorded release date is the day of the run.
    QCOMPARE(marker.value("Package/ReleaseDate").toDate(), QDate::currentDate());
}

void TestExternalUpdater::rejectsUnsafePackage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("parent folder") << "../escaped.txt";
    QTest::newRow("parent inside a path") << "data/../../escaped.txt";
    QTest::newRow("backslash parent") << "..\\escaped.txt";
    // QtTest calls a data function before init, so m_root may be unset here; the test rewrites
    // this row against the root that exists by then.
    QTest::newRow("absolute") << QString(m_root ? m_root->filePath("escaped.txt") : "/escaped.txt");
}

void TestExternalUpdater::rejectsUnsafePackage()
{
    QFETCH(QString, entry);
    // Points the absolute row at this run's root, so a write there would show up in the
    // escaped.txt check below.
    if (entry.startsWith('/'))
        entry = m_root->filePath("escaped.txt");
    // version.txt comes first in the archive and still must not be installed: the whole package is
    // refused, not just the bad entry.
    QVERIFY(writeZip(path("updates/pack.zip"), { { "version.txt", "2.1.9" }, { entry, "evil" } }));
    QVERIFY(writeFile(path("updates.json"), updatesJson("pack.zip")));
    QCOMPARE(runUpdater(), 1);
    QVERIFY(!QFile::exists(m_root->filePath("escaped.txt")));
    // Nothing of the package is installed, and nothing is handed over again.
    QCOMPARE(readFile(path("version.txt")), QByteArray("2.1.8"));
    QVERIFY(!QFile::exists(path("updates/.installed")));
    QVERIFY(!QFile::exists(path("updates/Trasvio.installed")));
    QVERIFY(!QFile::exists(path("updates.json")));
    // The refusal is written to updates/updater.log.
    QVERIFY(readFile(path("updates/updater.log")).contains("entry rejected"));
}

// Four ways the list can be unusable: broken JSON, an empty package array, a named file that does
// not exist, and a name leaving updates through ../. The last one names version.txt, which does
// exist, so it fails only because of where it points.
void TestExternalUpdater::dropsUnusableList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("{\"packages\":[");
    QTest::newRow("no packages") << QByteArray("{\"packages\":[]}");
    QTest::newRow("file missing") << updatesJson("gone.zip");
    QTest::newRow("file outside updates") << updatesJson("../version.txt");
}

void TestExternalUpdater::dropsUnusableList()
{
    QFETCH(QByteArray, json);
    QVERIFY(writeFile(path("updates.json"), json));
    // Every case exits with 1, deletes the list and leaves the installation at 2.1.8.
    QCOMPARE(runUpdater(), 1);
    QVERIFY(!QFile::exists(path("updates.json")));
    QVERIFY(!QFile::exists(path("updates/.installed")));
    QCOMPARE(readFile(path("version.txt")), QByteArray("2.1.8"));
}

void TestExternalUpdater::launcherStartsProgram()
{
    const QString program = path("prog");
    // The script writes its first argument to started.txt in its working directory. The launcher
    // runs in the installation folder, and the test expects the file there.
    QVERIFY(writeFile(program, "#!/bin/sh\necho \"$1\" > started.txt\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess launcher;
    launcher.setWorkingDirectory(m_install->path());
    launcher.start(m_binDir + "/launcher", { "prog", "again" });
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitCode(), 0);
    // Polled for up to ten seconds, because the launcher may exit before the started program has
    // written the file.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path("started.txt")), QByteArray("again\n"), 10000);

    // The same QProcess is started again once it has finished. A name with no program behind it
    // must give a nonzero exit code.
    launcher.start(m_binDir + "/launcher", { "no-such-program" });
    QVERIFY(launcher.waitForFinished(30000));
    QVERIFY(launcher.exitCode() != 0);
}

QTEST_MAIN(TestExternalUpdater)
#include "tst_externalupdater.moc"
