/*
 * Filters and folds the live object states of one cache write. isPlausible rejects a state whose
 * id, marks, times, coordinates, speed or readings fail the checks. markOf gives a state's update
 * mark as the highest among its parts, and merge moves a later state's parts into the kept one.
 * All three override the hooks of ObjectBatch.
 */
#include "devstatesbatch.h"

#include <cmath>

using pushcheck::isMark;
using pushcheck::isNumber;

namespace {

// Bounds the number of analogue inputs and requires every value to pass isNumber; an empty list
// passes.
bool inputsPlausible(const google::protobuf::RepeatedPtrField<PBMapField>& inputs)
{
    if (inputs.size() > DevStatesBatch::kMaxInputs)
        return false;
    for (const PBMapField& input : inputs) {
        if (!isNumber(double(input.value())))
            return false;
    }
    return true;
}

} // namespace

// Any GPS or misc time later than now plus kFutureSecs makes the state implausible.
DevStatesBatch::DevStatesBatch(qint64 now)
    : m_latestTime(now + pushcheck::kFutureSecs)
{
}

bool DevStatesBatch::isPlausible(const PBDevState& state) const
{
    if (!pushcheck::isObjectId(state.iddev()))
        return false;
    if (state.has_gps()) {
        const PBDevStateGPS& gps = state.gps();
        // Each part present is checked on its own, and an absent part is not checked at all, so a
        // state with only an id passes.
        if (!isMark(gps.idupdate()) || gps.time() > m_latestTime || gps.timemoving() > m_latestTime)
            return false;
        if (!isNumber(gps.lon()) || !isNumber(gps.lat()) || std::fabs(gps.lon()) > 180
            || std::fabs(gps.lat()) > 90)
            return false;
        const double speed = double(gps.speed());
        if (!isNumber(speed) || speed < 0 || speed > 10000 || !isNumber(gps.odometercr()))
            return false;
    }
    if (state.has_misc()) {
        const PBDevStateMisc& misc = state.misc();
        if (!isMark(misc.idupdate()) || misc.time() > m_latestTime
            || !isNumber(double(misc.battery())) || !isNumber(double(misc.power())))
            return false;
    }
    if (state.has_io()) {
        const PBDevStateIO& io = state.io();
        if (!isMark(io.idupdate()) || !inputsPlausible(io.ainput())
            || !inputsPlausible(io.ainputraw()))
            return false;
    }
    return true;
}

qint64 DevStatesBatch::markOf(const PBDevState& state) const
{
    qint64 mark = 0;
    // For example, a GPS mark of 5 and an IO mark of 9 give 9; a state with no parts gives 0.
    if (state.has_gps())
        mark = qMax<qint64>(mark, state.gps().idupdate());
    if (state.has_misc())
        mark = qMax<qint64>(mark, state.misc().idupdate());
    if (state.has_io())
        mark = qMax<qint64>(mark, state.io().idupdate());
    return mark;
}

void DevStatesBatch::merge(PBDevState* kept, PBDevState* later)
{
    // Swap moves the later part in without copying and leaves later holding the kept part's old
    // contents; parts absent from later stay as they were in kept.
    if (later->has_gps())
        kept->mutable_gps()->Swap(later->mutable_gps());
    if (later->has_misc())
        kept->mutable_misc()->Swap(later->mutable_misc());
    if (later->has_io())
        kept->mutable_io()->Swap(later->mutable_io());
}
