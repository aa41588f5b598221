/*
 * A process-wide handler appends every Qt message, under one mutex, to a shared list. Each
 * LogCapture clears that list when created and reinstalls the previous handler when destroyed.
 * Captures alive at the same time therefore read the same entries.
 */
#include "logcapture.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex captureMutex;
QList<LogCapture::Entry> captured;

void captureHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    QMutexLocker locker(&captureMutex);
    captured.append({ type, text });
}

} // namespace

LogCapture::LogCapture()
{
    // The list is shared by all instances, so entries from an earlier capture are dropped before
    // this one starts.
    clear();
    m_previous = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker locker(&captureMutex);
    return captured;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const Entry& entry : entries())
        result << entry.text;
    return result;
}

bool LogCapture::contains(const QString& part) const
{
    return indexOf(part) >= 0;
}

int LogCapture::indexOf(const QString& part) const
{
    // Searches a snapshot copied under the lock; messages logged during the search are not seen.
    const QStringList all = texts();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).contains(part))
            return i;
    }
    return -1;
}

void LogCapture::clear()
{
    QMutexLocker locker(&captureMutex);
    captured.clear();
}
