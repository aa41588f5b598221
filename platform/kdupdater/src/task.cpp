#include "kdupdater/task.h"

#include <QEventLoop>
#include <QPointer>

namespace KDUpdater {

Task::Task(QObject* parent)
    : QObject(parent)
{
}

Task::~Task()
{
    // Deleted while run() waits (its owner went away in a nested event
    // loop): let run() return; it notices that the task is gone.
    if (m_loop)
        m_loop->quit();
}

void Task::run()
{
    if (isRunning())
        return;
    m_running = true;
    m_done = false;
    m_error = NoError;
    m_errorString.clear();

    QPointer<Task> alive(this);
    emit started();
    doRun();
    if (!alive)
        return;
    if (!m_done) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        if (!alive)
            return;
        m_loop = nullptr;
    }
    m_running = false;
    if (m_error == StoppedError)
        emit stopped();
    else
        emit finished();
}

void Task::stop()
{
    if (!isRunning() || m_done)
        return;
    doStop();
    done(StoppedError, tr("Задача прервана"));
}

void Task::reportProgress(int percent, const QString& text)
{
    emit progressValue(percent);
    if (!text.isEmpty())
        emit progressText(text);
}

void Task::done(int error, const QString& errorString)
{
    if (m_done)
        return;
    m_done = true;
    m_error = error;
    m_errorString = errorString;
    if (m_loop)
        m_loop->quit();
}

} // namespace KDUpdater
