#ifndef TRASVIO_DEVSTATESBATCH_H
#define TRASVIO_DEVSTATESBATCH_H

#include "objectbatch.h"

#include "device.pb.h"

// The live states of one cache write, at most one per object: a later state
// of an object replaces the parts (position, readings, inputs) it carries and
// keeps the others, which is what writing the states one after another would
// leave in the row. So a stream that repeats itself, or one push of millions
// of states for a few objects, costs one row each.
//
// An object id that cannot be one, a mark that cannot be one, a coordinate
// off the globe, a time years ahead, a reading that is not a number make the
// whole state implausible, and it is dropped.
class DevStatesBatch : public ObjectBatch<PBDevState>
{
public:
    // Analogue inputs of one state; a state with more is not a device's.
    static constexpr int kMaxInputs = 256;

    // `now` (seconds since 1970) bounds the times a state may carry.
    explicit DevStatesBatch(qint64 now);

    bool isPlausible(const PBDevState& state) const override;

protected:
    // As the cache records it: the highest of the parts present, from 0.
    qint64 markOf(const PBDevState& state) const override;
    void merge(PBDevState* kept, PBDevState* later) override;

private:
    qint64 m_latestTime;
};

#endif
