/*
 * Decides at start-up whether the OpenGL context the driver gives is good enough, and what to do
 * when it is not. probeOpenGL creates a context with the default format, logs it and passes its
 * format to isOpenGLFormatUsable. On failure handleFailedOpenGLProbe either goes on or stores
 * "SoftOpenGL", starts the helper described by defaultLauncherCommand and asks the application to
 * quit. The setting must be on disk before the helper starts, because the restarted program reads
 * it from there.
 */
#include "openglprobe.h"
#include "applogging.h"

#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QProcess>
#include <QSettings>
#include <QSurfaceFormat>

bool isOpenGLFormatUsable(const QSurfaceFormat& format)
{
    // Sizes are read back from the created context: an RGB context with an alpha size of 0 fails.
    // The last four tests reject only negative values.
    return format.redBufferSize() >= 8 && format.greenBufferSize() >= 8
        && format.blueBufferSize() >= 8 && format.alphaBufferSize() >= 8
        && format.stencilBufferSize() >= 0 && format.samples() >= 0
        && int(format.swapBehavior()) >= 0 && format.swapInterval() >= 0;
}

bool probeOpenGL(bool softwareSelected, bool storedSoftOpenGL)
{
    qCDebug(lcStartup) << "Trying to create OpenGL context...";
    // The context is created only to read back its format, and it is deleted before returning
    // whether or not create() succeeded.
    auto* context = new QOpenGLContext();
    const bool created = context->create();
    qCDebug(lcStartup) << "Hardware mode:" << !softwareSelected << storedSoftOpenGL;
    qCDebug(lcStartup) << "Format:" << context->format();
    qCDebug(lcStartup) << "Success:" << created;
    bool passed = false;
    if (created) {
        passed = isOpenGLFormatUsable(context->format());
        qCDebug(lcStartup) << "Check OpenGL attributes:" << passed;
    }
    delete context;
    return passed;
}

LauncherCommand defaultLauncherCommand()
{
    LauncherCommand command;
#ifdef Q_OS_WIN
    // On Windows only a bare file name is given; elsewhere the path is absolute, beside the
    // running executable.
    command.program = QStringLiteral("launcher.exe");
#else
    command.program = QCoreApplication::applicationDirPath() + QStringLiteral("/launcher");
#endif
    // Only the file name is passed, e.g. "/opt/x/prog" gives "prog".
    command.arguments << QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return command;
}

OpenGLOutcome handleFailedOpenGLProbe(
    bool softwareSelected, QSettings& settings, const LauncherCommand& launcher)
{
    if (softwareSelected) {
        qCWarning(lcStartup) << "OpenGL requeriements is not fully supported";
        return OpenGLOutcome::GoOn;
    }
    qCWarning(lcStartup) << "Automatic switching to software OpenGL";
    writeSetting(settings, SettingsKeys::SoftOpenGL, true);
    settings.sync();
    // Restarting without the setting on disk would fail the same way again.
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcStartup) << "[OpenGL] cannot store \"SoftOpenGL\", going on without restart";
        return OpenGLOutcome::GoOn;
    }
    if (!QProcess::startDetached(launcher.program, launcher.arguments)) {
        qCWarning(lcStartup) << "[OpenGL] cannot start the launcher" << launcher.program
                             << ", going on without restart";
        return OpenGLOutcome::GoOn;
    }
    // quit() does not stop the code that follows; the Restart result is what makes start-up stop.
    QCoreApplication::quit();
    return OpenGLOutcome::Restart;
}
