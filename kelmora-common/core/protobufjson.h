#ifndef KELMORA_PROTOBUFJSON_H
#define KELMORA_PROTOBUFJSON_H

#include <string>

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

// Writes any message as compact JSON text, walking its descriptor: fields in
// declaration order, keyed by their schema names; an optional field only when
// it is set, required and repeated fields always. Enums are written as their
// numbers, bytes as base64, 64-bit integers as plain numbers. The same field
// values always give the same text, so callers compare texts to detect changes.
// The text is appended to `out`, which is not cleared first.
void messageToJson(const google::protobuf::Message& message, std::string* out);

// The same text as a new string.
std::string messageToJson(const google::protobuf::Message& message);

// Standard base64 with padding and without line breaks.
std::string base64Encode(const std::string& bytes);

#endif
