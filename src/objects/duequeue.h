#ifndef TRASVIO_DUEQUEUE_H
#define TRASVIO_DUEQUEUE_H

#include <QHash>
#include <QVector>

#include <utility>
#include <vector>

// Object ids, each held once with the moment (seconds since 1970) it is to
// be looked at next, taken in the order of those moments. A periodic check
// of a large list thus touches only the objects due by then.
//
// Holding an id costs a hash look-up when it is held already: the caller
// keeps an earlier moment and looks again when it comes (see schedule()),
// so a stream of changes to held ids costs no reordering.
class DueQueue
{
public:
    using Entry = std::pair<qint64, int>;

    void clear();
    // Holds exactly these (moment, id) pairs, each id once.
    void assign(std::vector<Entry> entries);
    bool contains(int id) const { return m_due.contains(id); }
    int size() const { return m_due.size(); }
    // Holds the id with this moment; an id already held keeps the earlier
    // of its two moments.
    void schedule(int id, qint64 due);
    void remove(int id) { m_due.remove(id); }
    // Every id due at `now` or earlier, earliest first; they are no longer
    // held.
    QVector<int> takeDue(qint64 now);

private:
    // A min-heap on the moment. Entries that no longer match m_due (the id
    // removed, or held again with an earlier moment) are skipped when they
    // come up, and dropped at once when they come to outnumber the held ids.
    std::vector<Entry> m_heap;
    QHash<int, qint64> m_due;
};

#endif
