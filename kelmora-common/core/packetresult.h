#ifndef KELMORA_PACKETRESULT_H
#define KELMORA_PACKETRESULT_H

#include <string>

class PBPacket;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

// What an answer packet holds. A failed request (locally or on the server)
// comes back without data, and its empty payload would otherwise parse as an
// empty list; code that replaces cached rows with an answer must replace them
// only on Ok, so that a failure never wipes the cache.
enum class AnswerStatus {
    Ok, // the payload parsed with every required field; it may be empty
    Failure, // the packet carries a non-zero errorCode: no payload to trust
    Malformed, // the payload failed the checked parse and was dropped whole
};

// Every answer is judged here. A non-zero errorCode is a failure; an absent
// one or 0 (PENoError, which some servers send with their data) is success.
bool isFailureAnswer(const PBPacket& packet);

// The checked parse: every required field, in the message and in every nested
// message, must be present. On failure the message is cleared, so that no
// caller goes on with half a payload, and the reason is logged.
bool parsePayload(const std::string& bytes, google::protobuf::Message* payload);

// Reads an answer: a failure leaves `payload` cleared and is not parsed;
// otherwise the packet's data goes through the checked parse.
AnswerStatus readAnswer(const PBPacket& packet, google::protobuf::Message* payload);

#endif
