#pragma once
// The main thread's long slices of work, for the benchmarks that run the
// program's own event loop.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QVector>

#include <cstdio>

namespace benchsupport {

// The main thread's long slices of work: each event it handled at the top
// of its event loop (timers, queued calls, socket input, the page's own
// timers) that took longer than a threshold, with what it was.
class ProbedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Slice
    {
        double at; // seconds since the probe was started
        double ms;
        QByteArray what;
    };

    void startProbe(double thresholdMs)
    {
        m_threshold = thresholdMs;
        m_slices.clear();
        m_clock.start();
    }
    QVector<Slice> slices() const { return m_slices; }
    // The longest slice since the probe was started, in ms (0 when none
    // reached the threshold).
    double longestMs() const
    {
        double longest = 0;
        for (const Slice& s : m_slices)
            longest = qMax(longest, s.ms);
        return longest;
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || !m_clock.isValid())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        --m_depth;
        if (ms >= m_threshold) {
            QByteArray what = receiver->metaObject()->className();
            if (receiver->parent())
                what += QByteArray(" in ") + receiver->parent()->metaObject()->className();
            what += " event " + QByteArray::number(int(event->type()));
            m_slices.append({ m_clock.elapsed() / 1000.0 - ms / 1000.0, ms, what });
            if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
                std::fprintf(
                    stderr, "slice %.1f s: %.0f ms %s\n", m_slices.last().at, ms, what.constData());
        }
        return handled;
    }

private:
    QElapsedTimer m_clock;
    double m_threshold = 200;
    int m_depth = 0;
    QVector<Slice> m_slices;
};

} // namespace benchsupport
