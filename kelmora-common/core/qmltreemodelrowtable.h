#ifndef KELMORA_QMLTREEMODELROWTABLE_H
#define KELMORA_QMLTREEMODELROWTABLE_H

#include <QVector>

// A flat hash table from a 64-bit key to a row, for the model's lookups:
// keys and rows sit side by side, so a lookup usually touches one cache
// line, where a node-based hash touches two or three. Only what the row index
// needs: insert when absent, look up, clear.
class QmlTreeModelRowTable
{
public:
    // Empties the table, sized for `count` entries; keeps the storage when it
    // fits, so that a rebuild of a similar size does not grow it again.
    void reset(int count);
    // Keeps an existing entry (an earlier row) and returns false.
    bool insertIfAbsent(qint64 key, int row);
    int value(qint64 key) const; // -1 when absent
    int size() const { return m_size; }

private:
    struct Slot
    {
        qint64 key;
        int row; // -1: empty
    };
    static quint64 mix(qint64 key);
    void grow(int capacity);
    static int capacityFor(int count);

    QVector<Slot> m_slots;
    int m_size = 0;
};

#endif
