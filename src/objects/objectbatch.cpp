#include "objectbatch.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <climits>
#include <cmath>

bool pushcheck::isNumber(double value)
{
    return std::isfinite(value);
}

bool pushcheck::isText(const std::string& value, size_t maxBytes)
{
    if (value.size() > maxBytes)
        return false;
    for (const char c : value) {
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return google::protobuf::internal::IsStructurallyValidUTF8(value.data(), int(value.size()));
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
        // The partial parse and the check: the checked parse would write a
        // line to the standard error for every damaged entry.
        if (!entry->ParsePartialFromArray(data + at, int(length)) || !entry->IsInitialized()
            || !in.Skip(int(length)))
            return false;
        if (each)
            each();
    }
}

void MarkGuard::begin(std::vector<qint64> marks)
{
    qint64 reference = m_highest;
    // With no mark known yet (the first push into an empty cache) the push's
    // own marks are the only reference: one far above the lower half of them
    // is the damaged one.
    const bool judgedByItself = m_highest <= 0 ? marks.size() >= 2 : int(marks.size()) >= kQuorum;
    if (judgedByItself) {
        const auto middle = marks.begin() + qptrdiff((marks.size() - 1) / 2);
        std::nth_element(marks.begin(), middle, marks.end());
        reference = qMax(reference, *middle);
    }
    // A single mark with none known cannot be judged: any mark a counter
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
