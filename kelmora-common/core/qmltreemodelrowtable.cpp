/*
 * Maps 64-bit keys to rows with open addressing and linear probing over a power-of-two array of
 * slots, where a row of -1 marks an empty slot. Inserts grow the array so that it stays at most
 * half full, and nothing is ever removed, so a probe for a key that is not there always ends at an
 * empty slot.
 */
#include "qmltreemodelrowtable.h"

namespace {
const int MinCapacity = 16;
}

quint64 QmlTreeModelRowTable::mix(qint64 key)
{
    // The finaliser of MurmurHash3: ids and addresses are far from random.
    quint64 h = quint64(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

int QmlTreeModelRowTable::capacityFor(int count)
{
    int capacity = MinCapacity;
    // Doubles from 16 until twice the count fits: a count of 20 gives 16, then 32, then 64. A
    // power of two lets the probes wrap with a mask.
    while (capacity < 2 * count)
        capacity *= 2;
    return capacity;
}

void QmlTreeModelRowTable::reset(int count)
{
    const int capacity = capacityFor(count);
    m_size = 0;
    // Storage is reallocated only when too small or over four times the need: for a need of 64,
    // 512 slots are replaced.
    if (m_slots.size() < capacity || m_slots.size() > 4 * capacity)
        m_slots = QVector<Slot>(capacity, Slot { 0, -1 });
    else
        m_slots.fill(Slot { 0, -1 });
}

void QmlTreeModelRowTable::grow(int capacity)
{
    const QVector<Slot> old = m_slots;
    m_slots = QVector<Slot>(capacity, Slot { 0, -1 });
    m_size = 0;
    for (const Slot& slot : old) {
        // Skips empty slots; m_size was zeroed so that reinsertion counts each entry again.
        if (slot.row >= 0)
            insertIfAbsent(slot.key, slot.row);
    }
}

bool QmlTreeModelRowTable::insertIfAbsent(qint64 key, int row)
{
    // Growing first keeps at least one slot empty, so the probe loop below always ends.
    if (2 * (m_size + 1) > m_slots.size())
        grow(qMax(MinCapacity, 2 * m_slots.size()));
    const int mask = m_slots.size() - 1;
    Slot* slots = m_slots.data();
    for (int i = int(mix(key) & quint64(mask));; i = (i + 1) & mask) {
        if (slots[i].row < 0) {
            slots[i] = Slot { key, row };
            ++m_size;
            return true;
        }
        // A duplicate key keeps its earlier row.
        if (slots[i].key == key)
            return false;
    }
}

int QmlTreeModelRowTable::value(qint64 key) const
{
    // Also covers a table that was never sized, where the mask would be -1.
    if (m_size == 0)
        return -1;
    const int mask = m_slots.size() - 1;
    const Slot* slots = m_slots.constData();
    for (int i = int(mix(key) & quint64(mask));; i = (i + 1) & mask) {
        if (slots[i].row < 0)
            return -1;
        if (slots[i].key == key)
            return slots[i].row;
    }
}
