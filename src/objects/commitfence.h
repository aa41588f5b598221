#ifndef TRASVIO_COMMITFENCE_H
#define TRASVIO_COMMITFENCE_H

#include <QAtomicInteger>
#include <QtGlobal>

#include <limits>

// A large answer of live states is written in several transactions, so
// that the GUI thread's own statements never wait long for the SQL lock.
// The objects list reads beside the writer and re-reads only the rows above
// the highest mark it has read; the server numbers the states of one answer
// in no particular order (it lists the objects by id). A read that falls
// between two commits of one answer may thus see rows whose marks lie above
// those of rows still to be committed, and must not move its mark past
// them, or they are never read.
//
// The writer opens the fence, with the lowest mark its write stores, before
// its first commit, and closes it after its last one. A reader takes a
// ticket before its statement starts reading and asks, once the statement
// has read (its snapshot taken), how far it may move its mark.
class CommitFence
{
public:
    using Ticket = quint64;
    // A read that overlapped more than one write may not move its mark.
    static constexpr qint64 kNoAdvance = std::numeric_limits<qint64>::min();
    static constexpr qint64 kAnyMark = std::numeric_limits<qint64>::max();

    // Writer (one thread at a time).
    void open(qint64 lowestMark)
    {
        m_lowest.storeRelease(lowestMark);
        m_sequence.fetchAndAddOrdered(1);
    }
    void close() { m_sequence.fetchAndAddOrdered(1); }

    // Reader.
    Ticket ticket() const { return m_sequence.loadAcquire(); }
    // The highest mark a read that took `ticket` before its statement began
    // may move its mark to: any while no write was between its commits; below
    // the write's marks when the read fell inside one write; kNoAdvance when
    // writes opened or closed meanwhile.
    qint64 limit(Ticket ticket) const
    {
        const Ticket now = m_sequence.loadAcquire();
        const qint64 lowest = m_lowest.loadAcquire();
        if (now != ticket || m_sequence.loadAcquire() != ticket)
            return kNoAdvance;
        if ((now & 1) == 0)
            return kAnyMark;
        return lowest - 1;
    }
    // The mark after a read that saw rows up to `highest`.
    static qint64 advance(const CommitFence* fence, Ticket ticket, qint64 mark, qint64 highest)
    {
        const qint64 limit = fence ? fence->limit(ticket) : kAnyMark;
        return qMax(mark, qMin(highest, limit));
    }

private:
    // Odd while a write is between its first and its last commit.
    QAtomicInteger<quint64> m_sequence { 0 };
    QAtomicInteger<qint64> m_lowest { 0 };
};

#endif
