#ifndef KDUPDATER_TASK_H
#define KDUPDATER_TASK_H

#include <QObject>
#include <QString>

class QEventLoop;

namespace KDUpdater {

// A unit of work that the caller runs to its end: run() returns when the task
// has finished or was stopped. While it runs, events keep being processed, so
// a progress dialog stays live and stop() can be called from it.
class Task : public QObject
{
    Q_OBJECT
public:
    enum Error { NoError = 0, StoppedError = 1, SourceError = 2, NetworkError = 3, FileError = 4 };

    ~Task() override;

    // Runs the task; returns when it is over. A task can be run again.
    void run();
    bool isRunning() const { return m_loop != nullptr || m_running; }

    int error() const { return m_error; }
    QString errorString() const { return m_errorString; }

public slots:
    // Ends a running task early; run() then returns with StoppedError.
    void stop();

signals:
    void started();
    void progressValue(int percent);
    void progressText(const QString& text);
    void stopped();
    void finished();

protected:
    explicit Task(QObject* parent = nullptr);

    // Starts the work; the subclass ends it with done() now or later.
    virtual void doRun() = 0;
    // Cancels outstanding work; done() is called by stop() afterwards.
    virtual void doStop() = 0;

    void reportProgress(int percent, const QString& text);
    void done(int error = NoError, const QString& errorString = QString());

private:
    QEventLoop* m_loop = nullptr;
    bool m_running = false;
    bool m_done = false;
    int m_error = NoError;
    QString m_errorString;
};

} // namespace KDUpdater

#endif
