#include "devstatesbatch.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cmath>

namespace {

// A device clock may run ahead, and an event stamped in the future still
// counts; a year ahead is no clock but a damaged value.
constexpr qint64 kFutureSecs = 366LL * 24 * 3600;

bool isMark(qint64 mark)
{
    return mark >= 0 && mark <= DevStatesBatch::kMaxMark;
}

bool isNumber(double value)
{
    return std::isfinite(value);
}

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

qint64 markOf(const PBDevState& state)
{
    // As the cache records it: the highest of the parts present, from 0.
    qint64 mark = 0;
    if (state.has_gps())
        mark = qMax<qint64>(mark, state.gps().idupdate());
    if (state.has_misc())
        mark = qMax<qint64>(mark, state.misc().idupdate());
    if (state.has_io())
        mark = qMax<qint64>(mark, state.io().idupdate());
    return mark;
}

} // namespace

DevStatesBatch::DevStatesBatch(qint64 now)
    : m_latestTime(now + kFutureSecs)
{
}

bool DevStatesBatch::isPlausible(const PBDevState& state) const
{
    // Tags of zero and below name groups and the root in the objects list.
    if (state.iddev() <= 0)
        return false;
    if (state.has_gps()) {
        const PBDevStateGPS& gps = state.gps();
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

bool DevStatesBatch::add(PBDevState& state, const Accept& accept)
{
    if (!isPlausible(state)) {
        ++m_implausible;
        return false;
    }
    const int id = state.iddev();
    const auto at = m_index.constFind(id);
    if (at == m_index.constEnd()) {
        if (accept && !accept(id)) {
            ++m_unaccepted;
            return false;
        }
        m_index.insert(id, int(m_entries.size()));
        Entry entry;
        entry.mark = markOf(state);
        entry.state.Swap(&state);
        m_entries.push_back(std::move(entry));
        return true;
    }
    Entry& entry = m_entries[size_t(at.value())];
    entry.mark = markOf(state);
    if (state.has_gps())
        entry.state.mutable_gps()->Swap(state.mutable_gps());
    if (state.has_misc())
        entry.state.mutable_misc()->Swap(state.mutable_misc());
    if (state.has_io())
        entry.state.mutable_io()->Swap(state.mutable_io());
    return true;
}

bool DevStatesBatch::forEachState(
    const char* data, int size, const std::function<void(PBDevState&)>& each)
{
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const quint8*>(data), size);
    in.SetTotalBytesLimit(INT_MAX);
    const quint32 statesTag = WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    PBDevState state;
    for (;;) {
        const quint32 tag = in.ReadTag();
        if (tag == 0)
            return in.ConsumedEntireMessage();
        if (tag != statesTag) {
            // Fields this program does not know are passed over, as the
            // whole-message parse does.
            if (!WireFormatLite::SkipField(&in, tag))
                return false;
            continue;
        }
        quint32 length = 0;
        if (!in.ReadVarint32(&length) || length > quint32(size - in.CurrentPosition()))
            return false;
        const int at = in.CurrentPosition();
        state.Clear();
        if (!state.ParseFromArray(data + at, int(length)) || !in.Skip(int(length)))
            return false;
        if (each)
            each(state);
    }
}

bool DevStatesBatch::addPayload(const char* data, int size, const Accept& accept)
{
    // Checked whole first, so that a payload damaged near its end adds
    // nothing, as a payload that fails the whole-message parse would.
    if (!forEachState(data, size, nullptr)) {
        ++m_malformed;
        return false;
    }
    forEachState(data, size, [&](PBDevState& state) { add(state, accept); });
    return true;
}
