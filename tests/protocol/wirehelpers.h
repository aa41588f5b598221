/*
 * Builds protobuf wire bytes by hand (varints, varint fields and length-delimited fields),
 * serializes generated messages without a required-field check, and makes empty generated messages
 * from a full type name. Wire bytes concatenate, so tests can append hand-built fields to a
 * serialized message.
 */
#ifndef TESTS_PROTOCOL_WIREHELPERS_H
#define TESTS_PROTOCOL_WIREHELPERS_H

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QByteArray>
#include <QString>

#include <memory>

// Hand-made wire bytes, for what the generated classes would never write.
inline QByteArray varint(quint64 value)
{
    QByteArray bytes;
    do {
        // Seven bits per byte, lowest group first, with the high bit set while more bytes follow.
        // For example, 300 becomes 0xAC 0x02.
        char byte = static_cast<char>(value & 0x7F);
        value >>= 7;
        if (value != 0)
            byte = static_cast<char>(byte | 0x80);
        bytes.append(byte);
    } while (value != 0);
    return bytes;
}

inline QByteArray varintField(int number, quint64 value)
{
    // Tag is the field number shifted left three, with wire type 0 (varint) in the low bits, so
    // field 1 gives 0x08.
    return varint(static_cast<quint64>(number) << 3) + varint(value);
}

inline QByteArray bytesField(int number, const QByteArray& payload)
{
    // Wire type 2 is length-delimited: a varint length, then the raw payload.
    return varint(static_cast<quint64>(number) << 3 | 2) + varint(payload.size()) + payload;
}

inline QByteArray wire(const google::protobuf::Message& message)
{
    return QByteArray::fromStdString(message.SerializePartialAsString());
}

inline std::string stdBytes(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// A fresh message of a generated type, looked up by its schema name.
inline std::unique_ptr<google::protobuf::Message> newMessage(const QString& typeName)
{
    const google::protobuf::Descriptor* descriptor
        = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
            typeName.toStdString());
    // A name unknown to the generated pool gives nullptr.
    if (!descriptor)
        return nullptr;
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

#endif
