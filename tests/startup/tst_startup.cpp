/*
 * Tests the start-up helpers one by one: the settings file's owner-only permissions, the
 * version-driven migration of stored settings, creation of the data directory and the message
 * shown when that fails, the checks on an OpenGL format and the probe's log, the handling of a
 * failed probe through a launcher and a stored setting, the TLS-dependent map flags, translations,
 * the Russian locale and the style sheet. init gives every test its own settings path,
 * caseN/options.ini, inside one temporary directory shared by the whole run, with N counting up
 * from 1; the caseN directory does not exist until something creates it.
 */
#include "boxanswers.h"
#include "general.h"
#include "modalanswerer.h"
#include "settingskeys.h"
#include "startup/appsetup.h"
#include "app/datadirectory.h"
#include "app/datadirectoryfailure.h"
#include "app/deployment.h"
#include "startup/migrations.h"
#include "startup/openglprobe.h"
#include "app/settingsfile.h"
#include "testfiles.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QSettings>
#include <QSplashScreen>
#include <QSurfaceFormat>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include "logcapture.h"

namespace {

// Builds a format with the given colour and alpha sizes; stencil, samples and swap interval are
// fixed so rows differ only in what they set.
QSurfaceFormat formatWith(int red, int green, int blue, int alpha)
{
    QSurfaceFormat format;
    format.setRedBufferSize(red);
    format.setGreenBufferSize(green);
    format.setBlueBufferSize(blue);
    format.setAlphaBufferSize(alpha);
    format.setStencilBufferSize(8);
    format.setSamples(0);
    format.setSwapInterval(1);
    return format;
}

// A launcher stand-in that writes its arguments to `record`.
QString writeRecordingLauncher(const QString& dir, const QString& record)
{
    // Writes a shell script that echoes its arguments into record; it returns an empty path when
    // the file cannot be opened, and the script is made executable for the owner only.
    const QString path = dir + QStringLiteral("/launcher");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\necho \"$@\" > '" + record.toUtf8() + "'\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The directory caseN is new, so helpers called with m_file must create it themselves.
        m_file = m_dir.filePath(QStringLiteral("case%1/options.ini").arg(++m_counter));
    }

    void settingsFileIsOwnerOnly()
    {
        // Called on a path whose directory does not exist yet, it must create the file as owner
        // read-write with no other bits.
        QVERIFY(restrictSettingsFile(m_file));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QCOMPARE(QFile::permissions(m_file) & 0x7077, ownerOnly);
        {
            QSettings settings(m_file, QSettings::IniFormat);
            configureSettings(settings);
            // Writing through a QSettings prepared by configureSettings and letting it go out of
            // scope saves the file.
            settings.setValue(QStringLiteral("pass"), QStringLiteral("secret"));
        }
        // Saving rewrites the file; the permissions must survive that.
        QCOMPARE(QFile::permissions(m_file) & 0x7077, ownerOnly);

        // Widens the permissions on purpose; a second restrictSettingsFile call must narrow them
        // again without losing the stored value.
        QFile::setPermissions(m_file, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QVERIFY(restrictSettingsFile(m_file));
        QCOMPARE(QFile::permissions(m_file) & 0x7077, ownerOnly);
        QSettings settings(m_file, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("pass")).toString(), QStringLiteral("secret"));
    }

    void settingsFileWhereNoneCanBe()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogCapture log;
        // A plain file stands where a directory is needed, so the settings file cannot be created
        // and the call returns false.
        QVERIFY(!restrictSettingsFile(blocker.fileName() + QStringLiteral("/options.ini")));
    }

    void migration_data()
    {
        const QString former = QLatin1String(Deployment::FormerServerAddress);
        const QString host = QLatin1String(Deployment::ServerHostName);
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QVariant>("host");
        QTest::addColumn<QVariant>("mask");
        const QVariant absent;
        // Columns: starting content, the version read after migration, and the Host and
        // DeviceStatusMask values expected afterwards, an invalid QVariant meaning the key is
        // absent.
        QTest::newRow("empty file runs both") << QByteArray() << "2.1.8" << absent << absent;
        // Version 1.5.0 runs both steps: the former server address becomes ServerHostName with the
        // port kept, and mask 7 becomes 135, that is 7 plus 128.
        QTest::newRow("old file, numeric host, mask 7")
            << QByteArray("[General]\nVersion=1.5.0\nHost=ws://" + former.toLatin1()
                   + ":43210\n"
                     "[DevicesTab]\nDeviceStatusMask=7\n")
            << "2.1.8" << QVariant("ws://" + host + ":43210") << QVariant("135");
        QTest::newRow("host without the old address is rewritten unchanged")
            << QByteArray("[General]\nHost=wss://other.example/wss\n") << "2.1.8"
            << QVariant("wss://other.example/wss") << absent;
        // Only the address is replaced; the scheme keeps its capitals as written.
        QTest::newRow("address match is case-sensitive")
            << QByteArray("[General]\nVersion=2.0.0\nHost=WS://" + former.toLatin1() + "\n")
            << "2.1.8" << QVariant("WS://" + host) << absent;
        // Nonzero masks get 128 added, as 1 gives 129 and 3 gives 131, while 0 is kept as 0.
        QTest::newRow("mask 0 stays 0") << QByteArray("[DevicesTab]\nDeviceStatusMask=0\n")
                                        << "2.1.8" << absent << QVariant("0");
        QTest::newRow("2.0.8 runs only the second")
            << QByteArray("[General]\nVersion=2.0.8\nHost=ws://" + former.toLatin1()
                   + "\n"
                     "[DevicesTab]\nDeviceStatusMask=1\n")
            << "2.1.8" << QVariant("ws://" + former) << QVariant("129");
        // At 2.1.3 or later nothing runs and the stored version is left as it was.
        QTest::newRow("2.1.3 runs neither")
            << QByteArray("[General]\nVersion=2.1.3\n[DevicesTab]\nDeviceStatusMask=7\n") << "2.1.3"
            << absent << QVariant("7");
        QTest::newRow("current file runs neither")
            << QByteArray("[General]\nVersion=2.1.8\n[DevicesTab]\nDeviceStatusMask=7\n") << "2.1.8"
            << absent << QVariant("7");
        QTest::newRow("version in other capitals")
            << QByteArray("[General]\nversion=2.1.3\n[DevicesTab]\nDeviceStatusMask=7\n") << "2.1.3"
            << absent << QVariant("7");
        // An unreadable version is treated as older than any, yet with no Host key nothing about
        // the host is written.
        QTest::newRow("garbage version counts as oldest")
            << QByteArray("[General]\nVersion=abc\n[DevicesTab]\nDeviceStatusMask=3\n") << "2.1.8"
            << absent << QVariant("131");
        QTest::newRow("garbage mask left alone")
            << QByteArray("[DevicesTab]\nDeviceStatusMask=xyz\n") << "2.1.8" << absent
            << QVariant("xyz");
        // In INI format an unquoted comma makes a value a list; the list version still counts as
        // old and the list host is kept.
        QTest::newRow("list where a text belongs")
            << QByteArray("[General]\nVersion=1, 2\nHost=a, b\n") << "2.1.8" << QVariant("a, b")
            << absent;
    }
    void migration()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, version);
        QFETCH(QVariant, host);
        QFETCH(QVariant, mask);
        QVERIFY(restrictSettingsFile(m_file));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The second pass runs on an already migrated file and must give the same result, so
        // migration can be repeated.
        for (int run = 0; run < 2; ++run) {
            {
                // The inner scope destroys this QSettings, saving the migrated values before a
                // fresh object reads them back.
                QSettings settings(m_file, QSettings::IniFormat);
                configureSettings(settings);
                migrateSettings(settings);
            }
            QSettings settings(m_file, QSettings::IniFormat);
            QCOMPARE(readSetting(settings, SettingsKeys::Version).toString(), version);
            const QVariant storedHost = settings.value(SettingsKeys::Host);
            QCOMPARE(storedHost.isValid(), host.isValid());
            if (host.isValid()) {
                // A list value is joined with comma and space so it can be compared with the
                // expected text.
                const QString text = storedHost.type() == QVariant::StringList
                    ? storedHost.toStringList().join(QStringLiteral(", "))
                    : storedHost.toString();
                QCOMPARE(text, host.toString());
            }
            const QVariant storedMask = settings.value(SettingsKeys::DeviceStatusMask);
            QCOMPARE(storedMask.isValid(), mask.isValid());
            if (mask.isValid())
                QCOMPARE(storedMask.toString(), mask.toString());
        }
    }

    void dataDirectoryCreatedWithParents()
    {
        ModalAnswerer answerer;
        const QString path = m_dir.filePath(QStringLiteral("a/b/Trasvio"));
        QVERIFY(ensureDataDirectory(path));
        QVERIFY(QFileInfo(path).isDir());
        // A second call on an existing directory also succeeds, and neither call opens a dialog.
        QVERIFY(ensureDataDirectory(path));
        QCOMPARE(answerer.count(), 0);
        // Every folder made on the way is the user's alone; the existing
        // base keeps its permissions.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        for (const char* made : { "a", "a/b", "a/b/Trasvio" })
            QCOMPARE(QFileInfo(m_dir.filePath(QLatin1String(made))).permissions() & others,
                QFileDevice::Permissions());
    }

    void dataDirectoryImpossible()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("file-in-the-way")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BoxAnswers boxes;
        QSplashScreen splash;
        splash.show();
        LogCapture log;
        // ensureDataDirectory only logs the failure; the message box comes from
        // reportDataDirectoryFailure, which also hides the splash screen.
        QVERIFY(!ensureDataDirectory(blocker.fileName() + QStringLiteral("/Trasvio")));
        QVERIFY(log.contains(QStringLiteral("[Data directory] cannot create")));
        QCOMPARE(boxes.count(), 0);
        reportDataDirectoryFailure(&splash);
        QVERIFY(!splash.isVisible());
        QCOMPARE(boxes.titles(), QStringList { QStringLiteral("Критическая ошибка") });
        QCOMPARE(boxes.texts(),
            QStringList { QStringLiteral("Нет прав доступа, обратитесь к администратору") });
    }

    void openGLFormat_data()
    {
        QTest::addColumn<QSurfaceFormat>("format");
        QTest::addColumn<bool>("usable");
        QTest::newRow("8 bits each") << formatWith(8, 8, 8, 8) << true;
        QTest::newRow("10 bits colour") << formatWith(10, 10, 10, 8) << true;
        QTest::newRow("alpha 7") << formatWith(8, 8, 8, 7) << false;
        QTest::newRow("no alpha") << formatWith(8, 8, 8, 0) << false;
        QTest::newRow("red 5") << formatWith(5, 6, 5, 8) << false;
        // A default QSurfaceFormat has no buffer sizes set, which is not usable.
        QTest::newRow("unset") << QSurfaceFormat() << false;
        QSurfaceFormat negativeStencil = formatWith(8, 8, 8, 8);
        negativeStencil.setStencilBufferSize(-1);
        QTest::newRow("stencil unset") << negativeStencil << false;
    }
    void openGLFormat()
    {
        QFETCH(QSurfaceFormat, format);
        QFETCH(bool, usable);
        QCOMPARE(isOpenGLFormatUsable(format), usable);
    }

    void probeLogsItsSteps()
    {
        LogCapture log;
        // The result depends on the machine's OpenGL, so the checks below hold for both outcomes.
        const bool passed = probeOpenGL(false, false);
        const QStringList texts = log.texts();
        QVERIFY(texts.value(0).startsWith(QStringLiteral("Trying to create OpenGL context...")));
        QVERIFY(texts.value(1).startsWith(QStringLiteral("Hardware mode: true false")));
        QVERIFY(texts.value(2).startsWith(QStringLiteral("Format:")));
        QVERIFY(texts.value(3).startsWith(QStringLiteral("Success:")));
        // The attributes line is logged exactly when the probe reports success.
        QCOMPARE(log.contains(QStringLiteral("Check OpenGL attributes:")),
            texts.value(3) == QStringLiteral("Success: true"));
        if (!passed)
            QVERIFY(!log.contains(QStringLiteral("Check OpenGL attributes: true")));
    }

    void failedProbe_data()
    {
        QTest::addColumn<bool>("softwareSelected");
        QTest::addColumn<bool>("launcherPresent");
        QTest::addColumn<bool>("settingsWritable");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("storedSoft");
        QTest::addColumn<QString>("warning");
        // Software already selected: nothing is stored or started, only a warning is logged.
        QTest::newRow("software already in use") << true << true << true << false << false
                                                 << "OpenGL requeriements is not fully supported";
        QTest::newRow("switch and restart")
            << false << true << true << true << true << "Automatic switching to software OpenGL";
        // With the launcher missing the setting is still stored, but there is no restart.
        QTest::newRow("launcher missing")
            << false << false << true << false << true << "cannot start the launcher";
        // When the setting cannot be saved no restart happens, even though a launcher exists.
        QTest::newRow("setting cannot be stored")
            << false << true << false << false << false << "cannot store";
    }
    void failedProbe()
    {
        QFETCH(bool, softwareSelected);
        QFETCH(bool, launcherPresent);
        QFETCH(bool, settingsWritable);
        QFETCH(bool, restart);
        QFETCH(bool, storedSoft);
        QFETCH(QString, warning);

        const QString caseDir = QFileInfo(m_file).absolutePath();
        QVERIFY(QDir().mkpath(caseDir));
        const QString record = caseDir + QStringLiteral("/launched.txt");
        LauncherCommand launcher;
        launcher.program = launcherPresent ? writeRecordingLauncher(caseDir, record)
                                           : caseDir + QStringLiteral("/no-launcher");
        launcher.arguments << QStringLiteral("Trasvio");
        QString settingsPath = m_file;
        // With settingsWritable false a directory is made at m_file itself.
        if (!settingsWritable) {
            // A directory where the file should be: the save fails.
            QVERIFY(QDir().mkpath(m_file));
            settingsPath = m_file;
        }
        LogCapture log;
        OpenGLOutcome outcome;
        {
            QSettings settings(settingsPath, QSettings::IniFormat);
            outcome = handleFailedOpenGLProbe(softwareSelected, settings, launcher);
        }
        QCOMPARE(outcome == OpenGLOutcome::Restart, restart);
        QVERIFY2(log.contains(warning), qPrintable(log.texts().join('\n')));
        if (settingsWritable) {
            QSettings reread(settingsPath, QSettings::IniFormat);
            QCOMPARE(reread.value(SettingsKeys::SoftOpenGL, false).toBool(), storedSoft);
        }
        if (restart) {
            // The launcher runs as a separate process, so its record is polled for up to ten
            // seconds.
            QTRY_COMPARE_WITH_TIMEOUT(readFile(record), QByteArray("Trasvio\n"), 10000);
        } else if (launcherPresent) {
            // A launcher started would have recorded its call by now: nothing
            // within the time is the point.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(record));
        }
    }

    void launcherBesideTheProgram()
    {
        // The launcher is expected beside the executable and is given the executable's own name,
        // here the test binary's.
        const LauncherCommand command = defaultLauncherCommand();
        QCOMPARE(
            command.program, QCoreApplication::applicationDirPath() + QStringLiteral("/launcher"));
        QCOMPARE(command.arguments, QStringList { QStringLiteral("tst_startup") });
    }

    void tlsFlags_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("without TLS") << false << QVariant(true);
        QTest::newRow("with TLS") << true << QVariant(false);
    }
    void tlsFlags()
    {
        QFETCH(bool, tls);
        QFETCH(QVariant, expected);
        QSettings settings(m_file, QSettings::IniFormat);
        settings.setValue(SettingsKeys::MapNoYandex, false);
        settings.setValue(SettingsKeys::MapNoGoogle, false);
        // Both map flags end as the opposite of tls: true without TLS, false with it.
        applyTlsFlags(settings, tls);
        QCOMPARE(settings.value(SettingsKeys::MapNoYandex).toBool(), expected.toBool());
        QCOMPARE(settings.value(SettingsKeys::MapNoGoogle).toBool(), expected.toBool());
    }

    void translationFromWorkingDirectory()
    {
        // The build puts qtbase_ru.qm beside the program, the tests' working directory.
        QVERIFY(QFile::exists(QStringLiteral("./qtbase_ru.qm")));
        // Loads the Qt base translation found in the working directory; the translator is removed
        // afterwards so later tests see untranslated text.
        std::unique_ptr<QTranslator> translator = installTranslation();
        QVERIFY(!translator->isEmpty());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCoreApplication::removeTranslator(translator.get());
    }

    // The machine's language here is not Russian; calendars and date edits
    // still show Russian names, and numbers sent anywhere keep their dot.
    void russianDatesOnAnyMachine()
    {
        // The test only means something when the system language is not Russian.
        QVERIFY(QLocale::system().language() != QLocale::Russian);
        applyRussianLocale();
        QDateEdit edit;
        edit.setCalendarPopup(true);
        edit.setDisplayFormat(QStringLiteral("d MMMM yyyy, dddd"));
        edit.setDate(QDate(2026, 12, 12));
        QCOMPARE(edit.text(), QStringLiteral("12 декабря 2026, суббота"));
        QCalendarWidget* calendar = edit.calendarWidget();
        calendar->setSelectedDate(QDate(2026, 12, 12));
        QCOMPARE(
            calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"))->text(),
            QStringLiteral("декабрь"));
        auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        QStringList weekDays;
        for (int column = 0; column < days->model()->columnCount(); ++column)
            weekDays << days->model()->index(0, column).data().toString();
        QVERIFY2(weekDays.contains(QStringLiteral("пн")) && weekDays.contains(QStringLiteral("сб")),
            qPrintable(weekDays.join(QLatin1Char('|'))));
        // 1536 bytes is 1536 / 1024 = 1.5 kilobytes, shown with two decimals and a dot.
        QCOMPARE(formatFileSize(1536), QStringLiteral("1.50 Кб"));
        QCOMPARE(QStringLiteral("%1").arg(12.5), QStringLiteral("12.5"));
        // Restores the C locale as default so later tests are not affected.
        QLocale::setDefault(QLocale::c());
    }

    void styleSheet()
    {
        const QString path = m_dir.filePath(QStringLiteral("styles.css"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString css = QStringLiteral("/* Основной стиль */\nQLabel { color: #0C457D; }\n");
        file.write(css.toUtf8());
        file.close();
        // The sheet is read as UTF-8 and applied exactly as written, comment included.
        QVERIFY(applyStyleSheet(path));
        QCOMPARE(qApp->styleSheet(), css);
        // A missing file returns false and leaves the current sheet in place.
        QVERIFY(!applyStyleSheet(m_dir.filePath(QStringLiteral("missing.css"))));
        QCOMPARE(qApp->styleSheet(), css);
        qApp->setStyleSheet(QString());
    }

private:
    // One temporary directory for the whole run, holding every case's subdirectory.
    QTemporaryDir m_dir;
    QString m_file;
    int m_counter = 0;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
