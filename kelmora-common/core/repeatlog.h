#ifndef KELMORA_REPEATLOG_H
#define KELMORA_REPEATLOG_H

#include "corelogging.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Keeps a flood of like messages out of the log: the first message of a kind
// is logged in full, later ones of that kind are only counted, and the counts
// are written as one summary line per kind at most once per interval. A kind
// quiet for a whole interval is forgotten, so its next message is logged in
// full again. The number of kinds kept is bounded; beyond it every new kind
// is counted under one shared kind. May be called from any thread; the
// summaries are written on the thread the object lives on.
class RepeatLog : public QObject
{
    Q_OBJECT
public:
    explicit RepeatLog(const QString& tag, int intervalMs = 1000, QObject* parent = nullptr);
    // Logs under `category` instead of the common category.
    RepeatLog(
        const QString& tag, LogCategory category, int intervalMs = 1000, QObject* parent = nullptr);
    ~RepeatLog() override;

    // Logs (debug) `text` when it is the first of `kind`, else counts it.
    void log(const QString& kind, const QString& text);
    // The same, with the text made only when it is logged: a repeat costs
    // no more than a look-up.
    void log(const QString& kind, const std::function<QString()>& text);
    // Writes the pending summaries now.
    void flush();

    static constexpr int kMaxKinds = 16;

private:
    void startSummaryTimer();

    QString m_tag;
    LogCategory m_category;
    QMutex m_mutex;
    // Kinds seen in the current interval, with their unlogged repeats.
    QHash<QString, int> m_repeats;
    bool m_timerPending = false;
    QTimer m_timer;
};

#endif
