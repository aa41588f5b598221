/*
 * Turns any protobuf message into compact JSON by reflection. messageToJsonObject walks the
 * descriptor's fields, fieldToJson makes an array for a repeated field, and valueToJson converts
 * one value by its C++ type, recursing into nested messages. The whole rapidjson tree lives in one
 * memory pool that the public messageToJson creates; the pool is released when that call returns,
 * after the tree has been written out as text.
 */
#include "protobufjson.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

using Allocator = rapidjson::MemoryPoolAllocator<>;

// One conversion builds its whole tree in one pool and drops it at the end.
constexpr size_t kPoolChunkSize = 64 * 1024;

// Declared ahead because valueToJson, defined before it, calls it for nested messages.
rapidjson::Value messageToJsonObject(const Message& message, Allocator& allocator);

rapidjson::Value stringValue(const std::string& text, Allocator& allocator)
{
    // The allocator makes the value hold its own copy in the pool, so a source such as a string
    // field's scratch may go out of scope afterwards.
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

// The writer cannot write NaN or infinity as JSON and would stop half way
// through the object; null keeps the text whole and parseable.
rapidjson::Value doubleValue(double value)
{
    if (!std::isfinite(value))
        return rapidjson::Value();
    return rapidjson::Value(value);
}

// Reads one value of `field`: element `index` of a repeated field, or the
// single value when `index` is negative.
rapidjson::Value valueToJson(
    const Message& message, const FieldDescriptor* field, int index, Allocator& allocator)
{
    const Reflection* reflection = message.GetReflection();
    const bool repeated = index >= 0;
    // Each case picks the repeated or the single getter by the sign of `index`. A type that no
    // case lists falls through to null at the end.
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return rapidjson::Value(repeated ? reflection->GetRepeatedInt32(message, field, index)
                                         : reflection->GetInt32(message, field));
    case FieldDescriptor::CPPTYPE_INT64:
        // The cast names the exact int64_t constructor of Value; the number keeps its full width
        // and is written unquoted.
        return rapidjson::Value(
            static_cast<int64_t>(repeated ? reflection->GetRepeatedInt64(message, field, index)
                                          : reflection->GetInt64(message, field)));
    case FieldDescriptor::CPPTYPE_UINT32:
        return rapidjson::Value(repeated ? reflection->GetRepeatedUInt32(message, field, index)
                                         : reflection->GetUInt32(message, field));
    case FieldDescriptor::CPPTYPE_UINT64:
        return rapidjson::Value(
            static_cast<uint64_t>(repeated ? reflection->GetRepeatedUInt64(message, field, index)
                                           : reflection->GetUInt64(message, field)));
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return doubleValue(repeated ? reflection->GetRepeatedDouble(message, field, index)
                                    : reflection->GetDouble(message, field));
    case FieldDescriptor::CPPTYPE_FLOAT:
        // A float is widened to double, and NaN or infinity still becomes null through
        // doubleValue.
        return doubleValue(
            static_cast<double>(repeated ? reflection->GetRepeatedFloat(message, field, index)
                                         : reflection->GetFloat(message, field)));
    case FieldDescriptor::CPPTYPE_BOOL:
        return rapidjson::Value(repeated ? reflection->GetRepeatedBool(message, field, index)
                                         : reflection->GetBool(message, field));
    case FieldDescriptor::CPPTYPE_ENUM:
        return rapidjson::Value(repeated ? reflection->GetRepeatedEnumValue(message, field, index)
                                         : reflection->GetEnumValue(message, field));
    case FieldDescriptor::CPPTYPE_STRING: {
        // The reflection may place the text in `scratch` when it cannot hand out a reference into
        // the message. The reference is used only while `scratch` lives, and stringValue copies
        // it.
        std::string scratch;
        const std::string& text = repeated
            ? reflection->GetRepeatedStringReference(message, field, index, &scratch)
            : reflection->GetStringReference(message, field, &scratch);
        // Bytes fields share the string C++ type, so the schema type is what tells them apart.
        // Their raw bytes need not be valid UTF-8, so they go out as base64.
        if (field->type() == FieldDescriptor::TYPE_BYTES)
            return stringValue(base64Encode(text), allocator);
        return stringValue(text, allocator);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return messageToJsonObject(repeated ? reflection->GetRepeatedMessage(message, field, index)
                                            : reflection->GetMessage(message, field),
            allocator);
    }
    return rapidjson::Value();
}

rapidjson::Value fieldToJson(
    const Message& message, const FieldDescriptor* field, Allocator& allocator)
{
    if (!field->is_repeated())
        return valueToJson(message, field, -1, allocator);

    // A repeated field always becomes an array, empty when it has no elements. Reserving first
    // spares the array from regrowing element by element.
    const int count = message.GetReflection()->FieldSize(message, field);
    rapidjson::Value array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(count), allocator);
    for (int i = 0; i < count; ++i)
        array.PushBack(valueToJson(message, field, i, allocator), allocator);
    return array;
}

rapidjson::Value messageToJsonObject(const Message& message, Allocator& allocator)
{
    const Descriptor* descriptor = message.GetDescriptor();
    const Reflection* reflection = message.GetReflection();
    rapidjson::Value object(rapidjson::kObjectType);
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        // Required and repeated fields are always written. An optional field is written only when
        // the reflection reports it present.
        if (field->is_optional() && !reflection->HasField(message, field))
            continue;
        // Keys point into the descriptor, which outlives the conversion.
        const std::string& name = field->name();
        object.AddMember(rapidjson::Value(rapidjson::StringRef(
                             name.data(), static_cast<rapidjson::SizeType>(name.size()))),
            fieldToJson(message, field, allocator), allocator);
    }
    return object;
}

void jsonToString(const rapidjson::Value& value, std::string* out)
{
    // The plain Writer emits no white space, so the same tree always yields the same text. It is
    // appended, so what `out` already held stays in front.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    out->append(buffer.GetString(), buffer.GetSize());
}

} // namespace

void messageToJson(const Message& message, std::string* out)
{
    // Pool chunks are 64 KiB. Every node of the tree, keys excepted, lives in this allocator and
    // is freed when it goes out of scope, so no value may leave this function.
    Allocator allocator(kPoolChunkSize);
    const rapidjson::Value object = messageToJsonObject(message, allocator);
    jsonToString(object, out);
}

std::string messageToJson(const Message& message)
{
    std::string text;
    messageToJson(message, &text);
    return text;
}

std::string base64Encode(const std::string& bytes)
{
    static const char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Room for four characters per three bytes plus padding; for example, 10 bytes reserve 16,
    // exactly the encoded length.
    text.reserve(bytes.size() * 4 / 3 + 3);
    const auto byteAt = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    size_t i = 0;
    // Each full group of three bytes becomes four characters: the 24 bits are read six at a time
    // from the top. For example, "Man" is 0x4D616E, which gives indices 19, 22, 5 and 46, that is
    // "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        text += alphabet[group >> 18 & 0x3F];
        text += alphabet[group >> 12 & 0x3F];
        text += alphabet[group >> 6 & 0x3F];
        text += alphabet[group & 0x3F];
    }
    // One leftover byte gives two characters plus "==" (for example, "M" becomes "TQ=="). Two
    // leftover bytes give three characters plus "=". No leftover adds nothing, so empty input
    // gives empty text.
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned group = byteAt(i) << 16;
        text += alphabet[group >> 18 & 0x3F];
        text += alphabet[group >> 12 & 0x3F];
        text += "==";
    } else if (rest == 2) {
        const unsigned group = byteAt(i) << 16 | byteAt(i + 1) << 8;
        text += alphabet[group >> 18 & 0x3F];
        text += alphabet[group >> 12 & 0x3F];
        text += alphabet[group >> 6 & 0x3F];
        text += '=';
    }
    return text;
}
