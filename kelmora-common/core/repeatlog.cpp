/*
 * Counts repeated log messages per kind in a hash guarded by one mutex. log() logs the first
 * message of a kind in full and counts the later ones. It starts the single-shot timer only when
 * none is pending. flush() writes one line per counted kind, zeroes the counts and forgets the
 * kinds that stayed at zero. It starts the timer again while anything repeated.
 */
#include "repeatlog.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

namespace {
const QString kOtherKinds = QStringLiteral("(other kinds)");
}

RepeatLog::RepeatLog(const QString& tag, int intervalMs, QObject* parent)
    : RepeatLog(tag, lcCommon, intervalMs, parent)
{
}

RepeatLog::RepeatLog(const QString& tag, LogCategory category, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_tag(tag)
    , m_category(category ? category : lcCommon)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RepeatLog::flush);
}

RepeatLog::~RepeatLog()
{
    flush();
}

void RepeatLog::log(const QString& kind, const QString& text)
{
    // The reference to text is safe because the call logs or counts before it returns.
    log(kind, [&text] { return text; });
}

void RepeatLog::log(const QString& kind, const std::function<QString()>& text)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_repeats.find(kind);
    if (it == m_repeats.end()) {
        if (m_repeats.size() >= kMaxKinds) {
            // Once 16 kinds are known, new kinds count under the shared key, which makes a 17th
            // entry and is never logged in full.
            ++m_repeats[kOtherKinds];
        } else {
            m_repeats.insert(kind, 0);
            // The text is built under the lock, and only for the first message of a kind.
            qCDebug(m_category).noquote() << m_tag << text();
        }
    } else {
        ++it.value();
    }
    if (!m_timerPending) {
        m_timerPending = true;
        // m_timerPending was set under the lock, so only one caller starts the timer.
        lock.unlock();
        startSummaryTimer();
    }
}

void RepeatLog::startSummaryTimer()
{
    // The timer is started on its own thread; from another thread the start is queued.
    if (QThread::currentThread() == thread())
        m_timer.start();
    else
        QMetaObject::invokeMethod(
            &m_timer, static_cast<void (QTimer::*)()>(&QTimer::start), Qt::QueuedConnection);
}

void RepeatLog::flush()
{
    QMutexLocker lock(&m_mutex);
    m_timerPending = false;
    bool repeated = false;
    for (auto it = m_repeats.begin(); it != m_repeats.end();) {
        // A kind still at zero saw no message for a whole interval.
        if (it.value() == 0) {
            it = m_repeats.erase(it);
            continue;
        }
        qCDebug(m_category).noquote() << m_tag
                                      << QStringLiteral("%1 more in the last %2 ms like: %3")
                                             .arg(it.value())
                                             .arg(m_timer.interval())
                                             .arg(it.key());
        // For a kind logged 5 times, the line says 4 more, and its count of zero keeps the kind
        // known for one more interval.
        it.value() = 0;
        repeated = true;
        ++it;
    }
    // While the repeats go on, the kinds stay known and are summarised again
    // after the next interval.
    if (repeated) {
        m_timerPending = true;
        lock.unlock();
        startSummaryTimer();
    }
}
