#ifndef TRASVIO_DEVSTATESBATCH_H
#define TRASVIO_DEVSTATESBATCH_H

#include "device.pb.h"

#include <QHash>
#include <QtGlobal>

#include <functional>
#include <vector>

// The live states of one cache write, at most one per object: a later state
// of an object replaces the parts (position, readings, inputs) it carries and
// keeps the others, which is what writing the states one after another would
// leave in the row. So a stream that repeats itself, or one push of millions
// of states for a few objects, costs one row each.
//
// States are judged before they are kept: an object id that cannot be one,
// a mark that cannot be one, a coordinate off the globe, a time years ahead,
// a reading that is not a number make the whole state implausible, and it
// is dropped. Whether a state's object may be taken at all (the cache knows
// it, or may make its row) is the caller's `accept`.
class DevStatesBatch
{
public:
    struct Entry
    {
        PBDevState state;
        // The highest mark of the parts of the last state merged in.
        qint64 mark = 0;
    };
    using Accept = std::function<bool(int idDev)>;

    // Marks above this are not exactly representable where the objects list
    // publishes them (JSON numbers): no server counter gets there.
    static constexpr qint64 kMaxMark = qint64(1) << 53;
    // Analogue inputs of one state; a state with more is not a device's.
    static constexpr int kMaxInputs = 256;

    // `now` (seconds since 1970) bounds the times a state may carry.
    explicit DevStatesBatch(qint64 now);

    bool isPlausible(const PBDevState& state) const;

    // Merges a state that is plausible and accepted; false when dropped.
    bool add(PBDevState& state, const Accept& accept);
    // Merges the states of a serialised PBDevStates when the whole payload
    // parses with every required field (nothing of it otherwise); the
    // payload is read one state at a time, never held parsed whole.
    bool addPayload(const char* data, int size, const Accept& accept);

    const std::vector<Entry>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    int implausible() const { return m_implausible; }
    int unaccepted() const { return m_unaccepted; }
    int malformed() const { return m_malformed; }

    // Calls `each` for every state of a serialised PBDevStates, in order;
    // false when the payload does not parse whole (`each` may have seen the
    // states before the fault).
    static bool forEachState(
        const char* data, int size, const std::function<void(PBDevState&)>& each);

private:
    qint64 m_latestTime;
    QHash<int, int> m_index; // object id -> position in m_entries
    std::vector<Entry> m_entries;
    int m_implausible = 0;
    int m_unaccepted = 0;
    int m_malformed = 0;
};

#endif
