/*
 * Starts the program: reads the settings before the application object exists, installs pending
 * updates, makes sure the data directory exists, checks OpenGL, then opens the main window and
 * runs the event loop. It exits with 0 after installing updates or when the OpenGL failure handler
 * asks for a restart, and with 1 when the data directory cannot be made.
 */
#include "window/mainwindow.h"
#include "updater/updatecheck.h"
#include "settingskeys.h"
#include "startup/appsetup.h"
#include "app/datadirectory.h"
#include "app/datadirectoryfailure.h"
#include "startup/logging.h"
#include "startup/migrations.h"
#include "startup/openglprobe.h"
#include "startup/programresources.h"
#include "app/settingsfile.h"

#include <QApplication>
#include <QSettings>
#include <QSplashScreen>
#include <QSslSocket>
#include <QTextCodec>
#include <QTranslator>
#include <QVector>

int main(int argc, char* argv[])
{
    // Lets QVector<int> travel through queued signal connections.
    qRegisterMetaType<QVector<int>>();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString settingsPath = startupSettingsFilePath();
    restrictSettingsFile(settingsPath);
    QSettings settings(settingsPath, QSettings::IniFormat);
    configureSettings(settings);
    migrateSettings(settings);

    // Qt honours this attribute only if it is set before QApplication is built, which is why the
    // settings are opened first.
    const bool storedSoftOpenGL = readSetting(settings, SettingsKeys::SoftOpenGL, false).toBool();
    if (storedSoftOpenGL)
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);

    QApplication app(argc, argv);
    initProgramResources();
    initApplicationIdentity();
    applyRussianLocale();
    installMessageHandler(settings);

    if (UpdateCheck::installUpdates())
        return 0;
    UpdateCheck::completeInstallUpdates();

    std::unique_ptr<QSplashScreen> splash = showSplash();
    QApplication::setStyle(QStringLiteral("fusion"));

    if (!ensureDataDirectory(dataDirectoryPath())) {
        reportDataDirectoryFailure(splash.get());
        return 1;
    }

    const bool softwareSelected = QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL);
    // The probe gets both whether software rendering is in effect and whether the settings asked
    // for it.
    if (!probeOpenGL(softwareSelected, storedSoftOpenGL)) {
        splash->close();
        if (handleFailedOpenGLProbe(softwareSelected, settings, defaultLauncherCommand())
            == OpenGLOutcome::Restart)
            return 0;
    }

    applyTlsFlags(settings, QSslSocket::supportsSsl());
    std::unique_ptr<QTranslator> translator = installTranslation();

    MainWindow window;
    if (splash)
        splash->finish(&window);
    applyApplicationFont();
    applyStyleSheet(QStringLiteral("./styles.css"));
    return app.exec();
}
