#include "objectbatch.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <climits>
#include <cmath>

bool pushcheck::isNumber(double value)
{
    return std::isfinite(value);
}

bool pushcheck::forEachEntry(const char* data, int size, google::protobuf::MessageLite* entry,
    const std::function<void()>& each)
{
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const quint8*>(data), size);
    in.SetTotalBytesLimit(INT_MAX);
    const quint32 entriesTag
        = WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    for (;;) {
        const quint32 tag = in.ReadTag();
        if (tag == 0)
            return in.ConsumedEntireMessage();
        if (tag != entriesTag) {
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
        entry->Clear();
        if (!entry->ParseFromArray(data + at, int(length)) || !in.Skip(int(length)))
            return false;
        if (each)
            each();
    }
}

void MarkGuard::begin(std::vector<qint64> marks)
{
    qint64 reference = m_highest;
    if (int(marks.size()) >= kQuorum) {
        const auto middle = marks.begin() + qptrdiff(marks.size() / 2);
        std::nth_element(marks.begin(), middle, marks.end());
        reference = qMax(reference, *middle);
    }
    // Nothing known yet (a first load of a few objects): any mark a counter
    // can reach is taken.
    m_limit = reference > 0 ? reference + kMaxStep - 1 : pushcheck::kMaxMark;
}

qint64 MarkGuard::stored(qint64 pushed)
{
    if (pushed <= m_limit) {
        noteStored(pushed);
        return pushed;
    }
    ++m_renumbered;
    return ++m_highest;
}
