/*
 * Keeps a min-heap of (moment, id) entries next to a hash of each id's current moment. The hash is
 * what counts: heap entries that disagree with it are skipped by takeDue and dropped when the heap
 * is rebuilt.
 */
#include "duequeue.h"

#include <algorithm>
#include <functional>

void DueQueue::clear()
{
    m_heap.clear();
    m_due.clear();
}

// The hash is filled before the vector is moved into the heap, since the move leaves entries
// unusable.
void DueQueue::assign(std::vector<Entry> entries)
{
    m_due.clear();
    m_due.reserve(int(entries.size()));
    for (const Entry& entry : entries)
        m_due.insert(entry.second, entry.first);
    m_heap = std::move(entries);
    std::make_heap(m_heap.begin(), m_heap.end(), std::greater<Entry>());
}

void DueQueue::schedule(int id, qint64 due)
{
    auto held = m_due.find(id);
    if (held != m_due.end()) {
        // A later or equal moment is ignored; an earlier one makes the id's old heap entry stale.
        if (*held <= due)
            return;
        *held = due;
    } else {
        m_due.insert(id, due);
    }
    m_heap.emplace_back(due, id);
    std::push_heap(m_heap.begin(), m_heap.end(), std::greater<Entry>());
    // Rebuilds from the hash once stale entries pile up; with 10 held ids that happens when the
    // heap reaches 85 entries.
    if (m_heap.size() > 2 * size_t(m_due.size()) + 64) {
        m_heap.clear();
        for (auto it = m_due.cbegin(); it != m_due.cend(); ++it)
            m_heap.emplace_back(it.value(), it.key());
        std::make_heap(m_heap.begin(), m_heap.end(), std::greater<Entry>());
    }
}

QVector<int> DueQueue::takeDue(qint64 now)
{
    QVector<int> due;
    while (!m_heap.empty() && m_heap.front().first <= now) {
        const Entry entry = m_heap.front();
        std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<Entry>());
        m_heap.pop_back();
        const auto held = m_due.constFind(entry.second);
        // A stale entry: the id was removed, or it was rescheduled to an earlier moment that has
        // already been taken.
        if (held == m_due.cend() || *held != entry.first)
            continue;
        m_due.remove(entry.second);
        due.append(entry.second);
    }
    return due;
}
