// The restart helper: "launcher <program> [arguments]" waits until no process
// runs <program> any more (at most a few seconds) and then starts it again.
// The program uses it to restart itself after switching its OpenGL mode.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

const int kPollMs = 200;
const int kMaxWaitMs = 15000;

// Whether some other process runs the executable at `path`.
bool isRunning(const QString& path)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        if (pid == self || pid.toLongLong() <= 0)
            continue;
        const QString exe
            = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty() && QFileInfo(exe).canonicalFilePath() == path)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString name = args.takeFirst();
    QString program = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
    if (!QFileInfo::exists(program))
        program = QDir::current().absoluteFilePath(name);
    program = QFileInfo(program).canonicalFilePath();
    if (program.isEmpty())
        return 1;

    for (int waited = 0; waited < kMaxWaitMs && isRunning(program); waited += kPollMs)
        QThread::msleep(kPollMs);
    return QProcess::startDetached(program, args, QDir::currentPath()) ? 0 : 1;
}
