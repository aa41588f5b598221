/*
 * Pins the exact text messageToJson writes for protocol messages. Each row of texts_data stores a
 * message as its type name and wire bytes. texts rebuilds the message through newMessage and a
 * partial parse before converting it, so presence and oneof cases survive into the check. The rows
 * fix keys taken from schema names, key order by declaration, which unset fields are left out, and
 * how numbers, enums, bytes, strings, repeated fields and non-finite reals are written. Separate
 * tests cover unknown fields, appending to existing text and base64Encode.
 */
#include "wirehelpers.h"

#include "configs.pb.h"
#include "device.pb.h"
#include "events.pb.h"
#include "geozones.pb.h"
#include "notice.pb.h"
#include "protobufjson.h"
#include "reports.pb.h"
#include "stat.pb.h"
#include "table.pb.h"

#include <QtTest>

#include <limits>

namespace {

// A data row: the message travels as its type name and wire bytes, which keep
// presence, unknown fields and oneof cases exactly.
void addCase(const char* name, const google::protobuf::Message& message, const char* json)
{
    QTest::newRow(name) << QString::fromStdString(message.GetTypeName()) << wire(message)
                        << QByteArray(json);
}

} // namespace

class TestProtobufJson : public QObject
{
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("json");

        // An unset required field is written with its zero value, and an empty repeated field as
        // [].
        addCase("fresh sensor: required and repeated only", PBSensor(), R"({"id":0,"data":[]})");
        addCase("no fields at all", PBReportProgress(), "{}");

        PBGetEvents events;
        events.set_iddev(5);
        events.set_timestart(1000);
        events.set_timeend(2000);
        // dataSets has a declared default of 3, checked in the schema test; while unset it is
        // omitted rather than written as 3.
        addCase(
            "default data sets left out", events, R"({"idDev":5,"timeStart":1000,"timeEnd":2000})");
        events.set_datasets(31);
        addCase("data sets when set", events,
            R"({"idDev":5,"timeStart":1000,"timeEnd":2000,"dataSets":31})");

        PBSensorDinConfig din;
        din.set_ideventon(1);
        // 1 is idEventOn's declared default, yet it is written: presence, not value, decides.
        addCase("optional set to its default", din, R"({"idEventOn":1})");
        addCase("same field unset", PBSensorDinConfig(), "{}");

        PBGPSPoint point;
        point.set_time(1);
        point.set_eventtype(ETPark);
        // Enumerations are written as their number, never as the enumerator name.
        addCase("enum as its number", point, R"({"time":1,"eventType":903})");

        const auto pointWith = [](auto set) {
            PBGPSPoint p;
            set(p);
            return p;
        };
        // These three rows give 3, 2 and 1 input bytes, hence no padding, one = and two =.
        addCase("bytes abc", pointWith([](PBGPSPoint& p) { p.set_gps("abc"); }),
            R"({"time":0,"gps":"YWJj"})");
        addCase("bytes ab", pointWith([](PBGPSPoint& p) { p.set_gps("ab"); }),
            R"({"time":0,"gps":"YWI="})");
        addCase("bytes a", pointWith([](PBGPSPoint& p) { p.set_gps("a"); }),
            R"({"time":0,"gps":"YQ=="})");
        addCase("empty bytes", pointWith([](PBGPSPoint& p) { p.set_gps(""); }),
            R"({"time":0,"gps":""})");
        // A zero byte and bytes above 0x7f: the encoder must treat its input as unsigned and must
        // not stop at NUL.
        addCase("binary bytes",
            pointWith([](PBGPSPoint& p) { p.set_gps(std::string("\x00\xff\xfe\x7f", 4)); }),
            R"({"time":0,"gps":"AP/+fw=="})");

        addCase("float 2.5", pointWith([](PBGPSPoint& p) { p.set_speed(2.5f); }),
            R"({"time":0,"speed":2.5})");
        // A whole real still gets a trailing .0, unlike an integer field.
        addCase("float 3", pointWith([](PBGPSPoint& p) { p.set_speed(3.0f); }),
            R"({"time":0,"speed":3.0})");
        // The float is widened to double before printing, so 0.1f shows its double expansion.
        addCase("float 0.1 widened", pointWith([](PBGPSPoint& p) { p.set_speed(0.1f); }),
            R"({"time":0,"speed":0.10000000149011612})");
        addCase("double 0", pointWith([](PBGPSPoint& p) { p.set_lon(0.0); }),
            R"({"time":0,"lon":0.0})");
        addCase("double -0", pointWith([](PBGPSPoint& p) { p.set_lon(-0.0); }),
            R"({"time":0,"lon":-0.0})");
        // 1e-6 stays in plain form while 1.5e-7 and 1e21 switch to exponent form; these rows fix
        // both switch points.
        addCase("double 1e-6", pointWith([](PBGPSPoint& p) { p.set_lon(1e-6); }),
            R"({"time":0,"lon":0.000001})");
        addCase("double 1.5e-7", pointWith([](PBGPSPoint& p) { p.set_lon(1.5e-7); }),
            R"({"time":0,"lon":1.5e-7})");
        addCase("double 1e21", pointWith([](PBGPSPoint& p) { p.set_lon(1e21); }),
            R"({"time":0,"lon":1e21})");
        addCase("double coordinate", pointWith([](PBGPSPoint& p) { p.set_lat(55.7558); }),
            R"({"time":0,"lat":55.7558})");
        // Not JSON numbers; null keeps the text whole and parseable.
        addCase("double NaN", pointWith([](PBGPSPoint& p) {
            p.set_lon(std::numeric_limits<double>::quiet_NaN());
            // lat follows the null, so the row also checks the key written after it.
            p.set_lat(1.0);
        }),
            R"({"time":0,"lon":null,"lat":1.0})");
        addCase("float infinity",
            pointWith([](PBGPSPoint& p) { p.set_speed(-std::numeric_limits<float>::infinity()); }),
            R"({"time":0,"speed":null})");

        PBNotice notice;
        notice.set_title("q\"b\\t\tЖ/");
        // Quote and backslash are escaped and the tab becomes \t, while Cyrillic stays raw UTF-8
        // and the slash stays unescaped.
        addCase("quote, backslash, tab, Cyrillic, slash", notice,
            "{\"title\":\"q\\\"b\\\\t\\t\xd0\x96/\"}");
        notice.set_title(std::string("\b\f\n\r\x01\x1f\x7f\0z", 9));
        addCase("control characters and NUL", notice,
            "{\"title\":\"\\b\\f\\n\\r\\u0001\\u001F\x7f\\u0000z\"}");
        notice.Clear();
        notice.set_ttl(60);
        notice.set_time(std::numeric_limits<quint32>::max());
        notice.set_idupdate(-7);
        // time comes before TTL even though TTL was set first, and the uint32 maximum prints as
        // 4294967295, not as a negative number.
        addCase("schema names as keys", notice, R"({"time":4294967295,"TTL":60,"idUpdate":-7})");

        PBRunStat stat;
        stat.set_idupdate((qint64(1) << 53) + 1);
        // 2^53 + 1 has no exact double, so the value must be printed from the integer itself.
        addCase("int64 above 2^53", stat, R"({"idUpdate":9007199254740993})");
        stat.set_idupdate(std::numeric_limits<qint64>::min());
        addCase("int64 minimum", stat, R"({"idUpdate":-9223372036854775808})");
        PBReqParams params;
        params.set_id(std::numeric_limits<quint64>::max());
        params.set_idupdate(0);
        addCase("uint64 maximum", params, R"({"id":18446744073709551615,"idUpdate":0})");

        PBDevState state;
        state.set_iddev(3);
        state.mutable_gps()->set_lat(1.5);
        state.mutable_gps()->set_idupdate(9);
        state.mutable_gps()->set_ismoving(false);
        addCase("nested message with its required field", state,
            R"({"idDev":3,"gps":{"lat":1.5,"idUpdate":9,"isMoving":false}})");

        PBDevStateIO io;
        io.set_motometer(6);
        PBMapField* input = io.add_ainput();
        input->set_key(1);
        input->set_value(1.5f);
        io.add_ainput()->set_key(2);
        addCase("declaration order, repeated messages", io,
            R"({"aInput":[{"key":1,"value":1.5},{"key":2}],"aInputRaw":[],"motometer":6})");

        PBGeozone zone;
        zone.set_geojson(R"({"type":"Point"})");
        zone.add_links(3);
        zone.add_links(-1);
        zone.set_isactive(true);
        // The GeoJSON text is itself JSON but is escaped as a string, not embedded as an object.
        addCase("oneof string member, repeated integers, bool", zone,
            "{\"geoJson\":\"{\\\"type\\\":\\\"Point\\\"}\",\"links\":[3,-1],"
            "\"isActive\":true}");
        zone.set_geowkb("ab");
        addCase("oneof replaced by bytes member", zone,
            R"({"geoWKB":"YWI=","links":[3,-1],"isActive":true})");

        PBSensorConfig sensor;
        sensor.set_mastertrack(MTTAlt);
        sensor.mutable_dinconfig();
        sensor.set_collectstat(true);
        // id, name and type come out as zero values, the oneof members at their declared places,
        // and the empty dinConfig as {}.
        addCase("oneofs where declared", sensor,
            R"({"id":0,"name":"","type":0,"masterTrack":4,"dinConfig":{},"collectStat":true})");

        PBTableCell cell;
        cell.set_vint(0);
        // A oneof member holding 0 is still written, since its case is set.
        addCase("oneof member holding zero", cell, R"({"vInt":0})");
        cell.set_vdefined(DFIdOrg);
        addCase("oneof enum member", cell, R"({"vDefined":3})");

        PBReportTableRow row;
        row.add_values("a");
        row.add_values("");
        addCase("repeated strings", row, R"({"values":["a",""]})");

        PBStatEvent statEvent;
        statEvent.add_sensorsval(0.5);
        statEvent.add_fuels(3.0f);
        addCase("repeated reals", statEvent,
            R"({"time":0,"idEvent":0,"fuels":[3.0],"adc":[],"sensorsId":[],"sensorsVal":[0.5]})");
    }
    void texts()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, json);

        // A row whose type name newMessage does not know fails here; the partial parse lets rows
        // with unset required fields, such as a fresh PBSensor, be rebuilt.
        std::unique_ptr<google::protobuf::Message> message = newMessage(type);
        QVERIFY(message);
        QVERIFY(message->ParsePartialFromString(stdBytes(bytes)));
        QCOMPARE(QByteArray::fromStdString(messageToJson(*message)), json);
    }

    // Fields the schema does not declare are never written.
    void unknownFieldsLeftOut()
    {
        PBSensor sensor;
        // The first two bytes set id to 2; fields 6 and 7 are not in the schema and land among the
        // unknown fields.
        QVERIFY(sensor.ParsePartialFromString(
            stdBytes(QByteArray::fromHex("0802") + varintField(6, 1) + varintField(7, 2))));
        // Confirms the unknown fields were kept, so their absence from the text comes from the
        // writer.
        QVERIFY(!sensor.GetReflection()->GetUnknownFields(sensor).empty());
        QCOMPARE(messageToJson(sensor), std::string(R"({"id":2,"data":[]})"));
    }

    void appendsToExistingText()
    {
        PBNotice notice;
        notice.set_id(1);
        std::string text = "prefix ";
        messageToJson(notice, &text);
        QCOMPARE(text, std::string(R"(prefix {"id":1})"));
        // The pointer overload appends at the end without clearing, so repeated calls concatenate.
        messageToJson(notice, &text);
        QCOMPARE(text, std::string(R"(prefix {"id":1}{"id":1})"));
    }

    // The editors tell a change by comparing texts.
    void equalMessagesGiveEqualTexts()
    {
        PBDevice stored;
        stored.set_iddev(10);
        stored.set_name("Газель");
        stored.set_iddevgroup(2);
        PBDevice edited = stored;
        QCOMPARE(messageToJson(edited), messageToJson(stored));
        // Setting a field to the value it already holds keeps the text equal; giving the unset
        // sim1 an empty value adds presence and changes the text.
        edited.set_iddevgroup(2);
        QCOMPARE(messageToJson(edited), messageToJson(stored));
        edited.set_sim1("");
        QVERIFY(messageToJson(edited) != messageToJson(stored));
    }

    void base64()
    {
        QCOMPARE(base64Encode(""), std::string());
        QCOMPARE(base64Encode("Man"), std::string("TWFu"));
        QCOMPARE(base64Encode("Ma"), std::string("TWE="));
        QCOMPARE(base64Encode("M"), std::string("TQ=="));
        const std::string all = [] {
            std::string bytes;
            for (int i = 0; i < 256; ++i)
                bytes += static_cast<char>(i);
            return bytes;
        }();
        // All 256 byte values are checked against Qt's own base64 encoder.
        QCOMPARE(QByteArray::fromStdString(base64Encode(all)),
            QByteArray::fromStdString(all).toBase64());
    }
};

QTEST_GUILESS_MAIN(TestProtobufJson)
#include "tst_protobufjson.moc"
