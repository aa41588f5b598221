/*
 * Checks the protobuf packet envelope and log-in messages on their own, with no connection: the
 * exact bytes of a ping, how a frame with a type outside PacketTypes parses, which type numbers
 * count as valid, that error codes round-trip as plain integers, the defaults of PBGetAuth, and
 * that PBAuth cannot be parsed without iduser.
 */
#include "auth.pb.h"
#include "packet.pb.h"

#include <QtTest>

class TestEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void pingIsThreeBytes()
    {
        PBPacket p;
        p.set_type(PTPing);
        QCOMPARE(QByteArray::fromStdString(p.SerializeAsString()), QByteArray("\x18\xFE\x01", 3));
    }

    void unknownTypeLeavesTypeUnset()
    {
        // uid 7, type 80 (not a PacketTypes value)
        const QByteArray frame("\x08\x07\x18\x50", 4);
        PBPacket p;
        // Parsing reports failure, yet the uid read before the bad type stays set, and type reads
        // as PTEmpty because it was never set.
        QVERIFY(!p.ParseFromArray(frame.constData(), frame.size()));
        QVERIFY(!p.has_type());
        QCOMPARE(p.uid(), 7);
        QCOMPARE(p.type(), PTEmpty);
    }

    void validTypesAreTheDocumentedSet()
    {
        QList<int> valid;
        for (int v = 0; v <= 255; ++v) {
            if (PacketTypes_IsValid(v))
                valid << v;
        }
        QList<int> expected;
        for (int v = 0; v <= 70; ++v)
            expected << v;
        // Valid are 0 to 70 and the nine values listed here; every other value from 71 to 255 must
        // be rejected.
        expected << 90 << 99 << 100 << 101 << 102 << 103 << 150 << 254 << 255;
        QCOMPARE(valid, expected);
    }

    void errorCodeIsPlainInteger()
    {
        PBPacket p;
        p.set_type(PTTable);
        p.set_errorcode(42);
        PBPacket back;
        QVERIFY(back.ParseFromString(p.SerializeAsString()));
        QCOMPARE(back.errorcode(), 42);
    }

    void getAuthDefaults()
    {
        PBGetAuth a;
        QCOMPARE(a.api(), 1u);
        QCOMPARE(QString::fromStdString(a.database()), QStringLiteral("S1"));
        QVERIFY(!a.has_api());
        QVERIFY(!a.has_database());
        // Default values count as unset, so an untouched message serializes to zero bytes.
        QCOMPARE(a.ByteSizeLong(), size_t(0));
    }

    void authRequiresUser()
    {
        PBAuth a;
        a.set_clientkey("k");
        PBAuth back;
        // Partial serialization writes the message without iduser, and a full parse of it fails
        // until iduser is set.
        QVERIFY(!back.ParseFromString(a.SerializePartialAsString()));
        a.set_iduser(5);
        QVERIFY(back.ParseFromString(a.SerializeAsString()));
        QCOMPARE(back.iduser(), 5);
    }
};

QTEST_MAIN(TestEnvelope)
#include "tst_envelope.moc"
