#ifndef TRASVIO_REPORTPROGRAM_H
#define TRASVIO_REPORTPROGRAM_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// The report program of each run, started and watched. It runs on its own
// (a preview stays open as long as the user likes), so the program never
// waits for it; but when it cannot be started, crashes or ends with an error,
// `failed` says so in words for the user, with what the report program
// wrote on its error stream. A report program still running when this
// object goes (the main program ends) is left running.
class ReportProgram : public QObject
{
    Q_OBJECT
public:
    explicit ReportProgram(QObject* parent = nullptr);
    ~ReportProgram() override;

    void start(const QString& program, const QStringList& arguments);
    // Report programs started here that have not ended yet.
    int runningCount() const { return m_processes.size(); }

signals:
    void failed(const QString& text);

private:
    void onFinished(QProcess* process, int exitCode, int exitStatus);
    void forget(QProcess* process);

    QList<QProcess*> m_processes;
};

#endif
