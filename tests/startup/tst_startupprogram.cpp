// Runs the real program through its start-up steps in a private home.
#include "testfiles.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestStartupProgram : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // m_home holds one numbered case directory per test, so runs do not see each other's
        // settings or logs.
        QVERIFY(m_home.isValid());
        m_case = m_home.filePath(QString::number(++m_counter));
        QVERIFY(QDir().mkpath(dataDir()));
    }

    // A stored "SoftOpenGL" never restarts: a failing probe only warns, and
    // the program goes on to build its window.
    void softwareOpenGLGoesOn()
    {
        // Debug=true makes the program write debug.log into its data directory; the stored
        // SoftOpenGL selects software mode.
        writeSettings("[General]\nSoftOpenGL=true\nDebug=true\nHost=ws://127.0.0.1:1\n");
        QProcess program;
        // An empty library directory leaves LD_LIBRARY_PATH as inherited.
        program.setProcessEnvironment(environment(QString()));
        program.setWorkingDirectory(binDir());
        program.start(binDir() + QStringLiteral("/Trasvio"), QStringList());
        const QString logPath = dataDir() + QStringLiteral("/debug.log");
        // Polls the log for up to 60 seconds until initialisation has ended; then the program must
        // still be running.
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromUtf8(readFile(logPath)).contains(QStringLiteral("End application init")),
            60000);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));

        const QString log = QString::fromUtf8(readFile(logPath));
        QVERIFY2(log.contains(QStringLiteral(" debug.log\n")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Hardware mode: false true")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Automatic switching to software OpenGL")));
        // If the attribute check did not pass, the program must have only warned.
        if (!log.contains(QStringLiteral("Check OpenGL attributes: true")))
            QVERIFY(log.contains(QStringLiteral("OpenGL requeriements is not fully supported")));

        QSettings settings(settingsPath(), QSettings::IniFormat);
        // After the run the settings carry the current version, keep SoftOpenGL and are owner
        // read-write with no other bits.
        QCOMPARE(settings.value(QStringLiteral("Version")).toString(), QStringLiteral("2.1.8"));
        QCOMPARE(settings.value(QStringLiteral("SoftOpenGL")).toBool(), true);
        QCOMPARE(QFile::permissions(settingsPath()) & 0x7077,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A failing probe in hardware mode stores "SoftOpenGL", starts the launcher
    // beside the program with the program's name and ends with 0.
    void failingProbeRestartsThroughTheLauncher()
    {
        // A copy of the program beside a launcher stand-in that records its call.
        const QString installDir = m_case + QStringLiteral("/install");
        // The program is copied so that a recording launcher can sit beside it without touching
        // the build directory.
        QVERIFY(QDir().mkpath(installDir));
        QVERIFY(QFile::copy(
            binDir() + QStringLiteral("/Trasvio"), installDir + QStringLiteral("/Trasvio")));
        const QString record = m_case + QStringLiteral("/launched.txt");
        QFile launcher(installDir + QStringLiteral("/launcher"));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\necho \"$@\" > '" + record.toUtf8() + "'\n");
        launcher.close();
        launcher.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        writeSettings("[General]\nDebug=true\n");
        QProcess program;
        // The copy runs outside the build directory, so that directory is given as the library
        // path.
        program.setProcessEnvironment(environment(binDir()));
        program.setWorkingDirectory(binDir());
        program.start(installDir + QStringLiteral("/Trasvio"), QStringList());
        // The program is expected to exit by itself with code 0 after starting the launcher.
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);

        const QString log = QString::fromUtf8(readFile(dataDir() + QStringLiteral("/debug.log")));
        // Where the probe passes there is nothing to switch, so the rest is skipped.
        if (log.contains(QStringLiteral("Check OpenGL attributes: true")))
            QSKIP("OpenGL works here; nothing to switch");
        QVERIFY2(log.contains(QStringLiteral("Automatic switching to software OpenGL")),
            qPrintable(log));
        QSettings settings(settingsPath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("SoftOpenGL")).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(record), QByteArray("Trasvio\n"), 20000);
    }

private:
    QString dataDir() const { return m_case + QStringLiteral("/share/Trasvio"); }
    QString settingsPath() const { return dataDir() + QStringLiteral("/options.ini"); }
    // Read from the environment; an unset variable gives an empty string.
    static QString binDir() { return qEnvironmentVariable("TRASVIO_BIN_DIR"); }

    void writeSettings(const QByteArray& content)
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QProcessEnvironment environment(const QString& libraryDir) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG variables send all of the program's settings and data into the case
        // directory.
        env.insert(QStringLiteral("HOME"), m_case);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_case + QStringLiteral("/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_case + QStringLiteral("/config"));
        // The offscreen platform, with no display variables left, keeps the program away from any
        // real screen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!libraryDir.isEmpty())
            env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryDir);
        return env;
    }

    QTemporaryDir m_home;
    QString m_case;
    int m_counter = 0;
};

QTEST_GUILESS_MAIN(TestStartupProgram)
#include "tst_startupprogram.moc"
