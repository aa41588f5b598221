/*
 * Judges answer packets. A non-zero error code marks a failure and leaves the payload cleared and
 * unparsed; otherwise the data goes through a parse that also demands every required field. On
 * either parse failure the message is cleared and the reason is logged.
 */
#include "packetresult.h"
#include "corelogging.h"

#include "packet.pb.h"

#include <QDebug>

bool isFailureAnswer(const PBPacket& packet)
{
    return packet.errorcode() != 0;
}

bool parsePayload(const std::string& bytes, google::protobuf::Message* payload)
{
    // The partial parse accepts missing required fields, so broken bytes and incomplete messages
    // are told apart and logged with different reasons.
    if (!payload->ParsePartialFromString(bytes)) {
        qCWarning(lcNetwork).noquote()
            << "[Protocol] Dropped a malformed" << QString::fromStdString(payload->GetTypeName())
            << "payload of" << bytes.size() << "bytes";
        payload->Clear();
        return false;
    }
    if (!payload->IsInitialized()) {
        qCWarning(lcNetwork).noquote()
            << "[Protocol] Dropped a" << QString::fromStdString(payload->GetTypeName())
            << "payload missing required fields:"
            << QString::fromStdString(payload->InitializationErrorString());
        payload->Clear();
        return false;
    }
    return true;
}

AnswerStatus readAnswer(const PBPacket& packet, google::protobuf::Message* payload)
{
    if (isFailureAnswer(packet)) {
        payload->Clear();
        return AnswerStatus::Failure;
    }
    return parsePayload(packet.data(), payload) ? AnswerStatus::Ok : AnswerStatus::Malformed;
}
