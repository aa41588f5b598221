#ifndef TRASVIO_OPENGLPROBE_H
#define TRASVIO_OPENGLPROBE_H

#include <QString>
#include <QStringList>

class QSettings;
class QSurfaceFormat;

// Creates an OpenGL context with the default format and checks what it got;
// logs every step. `softwareSelected` is whether software OpenGL is in use,
// `storedSoftOpenGL` the "SoftOpenGL" setting.
bool probeOpenGL(bool softwareSelected, bool storedSoftOpenGL);

// At least 8 bits per colour and alpha channel, and sane other attributes.
bool isOpenGLFormatUsable(const QSurfaceFormat& format);

// The restart helper and its argument: the helper beside the program, given
// the program's executable name.
struct LauncherCommand
{
    QString program;
    QStringList arguments;
};
LauncherCommand defaultLauncherCommand();

enum class OpenGLOutcome { GoOn, Restart };

// What start-up does after a failed probe. With software OpenGL already in
// use it warns and goes on. Otherwise it stores "SoftOpenGL", starts the
// launcher, asks the application to quit and returns Restart; main() then
// returns 0. When the setting cannot be stored or the launcher cannot be
// started it goes on instead, so the program never restarts in a loop and
// never vanishes without a trace.
OpenGLOutcome handleFailedOpenGLProbe(
    bool softwareSelected, QSettings& settings, const LauncherCommand& launcher);

#endif
