#include "reports/reportprogram.h"
#include "applogging.h"

#include <QDebug>
#include <QProcess>

namespace {

// Report programs let go by a ReportProgram that went first. They may still
// end while the main program runs; each then frees itself.
QList<QProcess*>& letGo()
{
    static auto* processes = new QList<QProcess*>;
    return *processes;
}

// What the report program said about its failure: its error lines without
// its name in front, the last few if it said much.
QString reporterText(const QByteArray& errorStream)
{
    QStringList lines;
    for (QString line : QString::fromLocal8Bit(errorStream).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("reporter: ")))
            line = line.mid(10);
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.mid(qMax(0, lines.size() - 5)).join(QLatin1Char('\n'));
}

} // namespace

ReportProgram::ReportProgram(QObject* parent)
    : QObject(parent)
{
}

ReportProgram::~ReportProgram()
{
    // Deleting a running QProcess kills it, and with it the user's preview
    // or the file it is writing: it is let go instead.
    for (QProcess* process : qAsConst(m_processes)) {
        disconnect(process, nullptr, this, nullptr);
        process->setParent(nullptr);
        letGo() << process;
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
            [process] {
                letGo().removeOne(process);
                process->deleteLater();
            });
    }
}

void ReportProgram::start(const QString& program, const QStringList& arguments)
{
    auto* process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this,
        [this, process, program](QProcess::ProcessError error) {
            // A crash ends in finished() as well and is told there.
            if (error != QProcess::FailedToStart)
                return;
            qCWarning(lcReports) << "[ReportsTab] report program not started:" << program
                                 << process->errorString();
            forget(process);
            emit failed(tr("Не удалось запустить генератор отчетов: %1").arg(program));
        });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        [this, process](
            int exitCode, QProcess::ExitStatus status) { onFinished(process, exitCode, status); });
    m_processes << process;
    process->start(program, arguments);
}

void ReportProgram::onFinished(QProcess* process, int exitCode, int exitStatus)
{
    const QString said = reporterText(process->readAllStandardError());
    forget(process);
    QString text;
    if (exitStatus == QProcess::CrashExit)
        text = tr("Генератор отчетов аварийно завершил работу, отчет не создан.");
    else if (exitCode != 0)
        text = tr("Генератор отчетов завершил работу с ошибкой (код %1).").arg(exitCode);
    else
        return;
    qCWarning(lcReports) << "[ReportsTab] report program failed:" << text << said;
    if (!said.isEmpty())
        text += QLatin1Char('\n') + said;
    emit failed(text);
}

void ReportProgram::forget(QProcess* process)
{
    m_processes.removeOne(process);
    process->disconnect(this);
    process->deleteLater();
}
