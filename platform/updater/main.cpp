// The external updater: started by the program (as a copy named
// "Updater.tmp", so that this file itself can be updated) with "-del N".
// It waits N seconds for the program to end, installs what the program
// downloaded and starts the program again.
#include "updateapplier.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int delay = 0;
    const int i = args.indexOf(QStringLiteral("-del"));
    if (i > 0 && i + 1 < args.size())
        delay = qBound(0, args.at(i + 1).toInt(), 60);
    if (delay > 0)
        QThread::sleep(static_cast<unsigned long>(delay));

    const QString dir = QCoreApplication::applicationDirPath();
    UpdateApplier applier(dir);
    const bool ok = applier.run();

    const QString program = dir + QStringLiteral("/Trasvio");
    if (QFile::exists(program))
        QProcess::startDetached(program, QStringList(), dir);
    return ok ? 0 : 1;
}
