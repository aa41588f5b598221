/*
 * Guards the compiled protocol schema against drift from the server's. It checks each file's
 * package, syntax, options, imports and, for three files, serialised descriptor size. It also
 * checks the exact wire bytes of hand-built messages, declared and enum defaults, and the
 * required-field check in parsePayload. Further tests cover oneof replacement in code and from the
 * wire, the width of every change counter, and how closed enumerations treat unknown numbers.
 * Messages are built through generated setters or from raw bytes made with the wirehelpers
 * functions, and data-driven tests look types up by name through newMessage.
 */
#include "wirehelpers.h"

#include "configs.pb.h"
#include "device.pb.h"
#include "events.pb.h"
#include "geozones.pb.h"
#include "modem.pb.h"
#include "notice.pb.h"
#include "packetresult.h"
#include "reports.pb.h"
#include "stat.pb.h"
#include "table.pb.h"

#include <google/protobuf/descriptor.pb.h>

#include <QtTest>

using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

namespace {

// Widens the field to qint64 by its C++ type, with bool giving 0 or 1; any other type returns
// -999999, a value no row expects, so a non-integer field shows up as a mismatch.
qint64 integerField(const Message& message, const FieldDescriptor* field)
{
    const auto* reflection = message.GetReflection();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return reflection->GetInt32(message, field);
    case FieldDescriptor::CPPTYPE_UINT32:
        return reflection->GetUInt32(message, field);
    case FieldDescriptor::CPPTYPE_INT64:
        return reflection->GetInt64(message, field);
    case FieldDescriptor::CPPTYPE_UINT64:
        return static_cast<qint64>(reflection->GetUInt64(message, field));
    case FieldDescriptor::CPPTYPE_ENUM:
        return reflection->GetEnumValue(message, field);
    case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->GetBool(message, field);
    default:
        return -999999;
    }
}

} // namespace

// The descriptors come from the generated pool, so the checks cover what the build compiled in,
// not the .proto sources.
class TestProtocolSchema : public QObject
{
    Q_OBJECT
private slots:
    // The schema files register themselves in the generated pool; a package or
    // an option would rename every class and descriptor the server expects,
    // and the imports decide which file registers first.
    void schemaFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("imports");
        QTest::addColumn<int>("descriptorSize");
        // -1 skips the size check; an empty list means the file must import nothing.
        QTest::newRow("packet") << "packet.proto" << QStringList() << -1;
        QTest::newRow("auth") << "auth.proto" << QStringList() << -1;
        QTest::newRow("device") << "device.proto" << QStringList() << 2460;
        // found is compared as a whole, so an extra import or a different order also fails.
        QTest::newRow("configs") << "configs.proto" << QStringList { "device.proto" } << 2962;
        QTest::newRow("events") << "events.proto" << QStringList { "configs.proto" } << 1322;
        QTest::newRow("geozones") << "geozones.proto" << QStringList { "events.proto" } << -1;
        QTest::newRow("table") << "table.proto" << QStringList() << -1;
        QTest::newRow("notice") << "notice.proto" << QStringList() << -1;
        QTest::newRow("modem") << "modem.proto" << QStringList() << -1;
        QTest::newRow("reports") << "reports.proto" << QStringList() << -1;
        QTest::newRow("stat") << "stat.proto" << QStringList() << -1;
    }
    void schemaFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, imports);
        QFETCH(int, descriptorSize);

        // The lookup uses the name the file was compiled under, so a renamed or moved file is not
        // found.
        const FileDescriptor* descriptor
            = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
                file.toStdString());
        QVERIFY2(descriptor, qPrintable(file));
        QCOMPARE(QString::fromStdString(descriptor->package()), QString());
        // The required fields, declared defaults and closed enumerations tested below all rely on
        // proto2.
        QCOMPARE(descriptor->syntax(), FileDescriptor::SYNTAX_PROTO2);
        // An options message with nothing set serialises to 0 bytes, so any file option at all
        // fails.
        QCOMPARE(int(descriptor->options().ByteSizeLong()), 0);

        QStringList found;
        // dependency(i) follows the order of the import statements.
        for (int i = 0; i < descriptor->dependency_count(); ++i)
            found << QString::fromStdString(descriptor->dependency(i)->name());
        QCOMPARE(found, imports);

        // The serialised descriptor is known for the three files whose size the
        // server's schema states; any slip in a name, number, label, default or
        // declaration changes it.
        if (descriptorSize > 0) {
            google::protobuf::FileDescriptorProto proto;
            // CopyTo rebuilds the file's descriptor proto from the linked descriptor, whose byte
            // size is then compared.
            descriptor->CopyTo(&proto);
            QCOMPARE(int(proto.ByteSizeLong()), descriptorSize);
        }
    }

    void goldenBytes_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");

        PBGetEvents events;
        events.set_iddev(5);
        events.set_timestart(1000);
        events.set_timeend(2000);
        // Tags 08, 10 and 18 open fields 1 to 3; 1000 and 2000 each take two varint bytes, and the
        // unset dataSets adds nothing.
        QTest::newRow("events request, default data sets not sent")
            << wire(events) << QByteArray::fromHex("080510e80718d00f");
        events.set_datasets(31);
        // Setting dataSets appends its tag 20 and the single byte 1f for 31.
        QTest::newRow("events request, all data sets")
            << wire(events) << QByteArray::fromHex("080510e80718d00f201f");

        PBReqParams params;
        // With nothing set, the encoding is empty.
        QTest::newRow("empty request parameters") << wire(params) << QByteArray();
        params.set_idupdate(0);
        // An explicit 0 is sent because proto2 tracks presence: the tag, then a zero byte.
        QTest::newRow("idUpdate 0 set explicitly") << wire(params) << QByteArray::fromHex("1000");
        const qint32 storedCounter = -1;
        params.set_idupdate(storedCounter);
        // -1 kept in 32 bits is sign-extended by the 64-bit setter, so the varint takes the full
        // ten bytes.
        QTest::newRow("counter -1 widened with its sign")
            << wire(params) << QByteArray::fromHex("10ffffffffffffffffff01");

        PBGetDeviceList deviceList;
        deviceList.set_idupdate(0);
        QTest::newRow("whole device list") << wire(deviceList) << QByteArray::fromHex("0800");

        PBRunMotorBlock unblock;
        unblock.set_iddev(7);
        unblock.set_ison(false);
        // false is sent because it was set; leaving isOn unset would send only idDev.
        QTest::newRow("unblock keeps isOn on the wire")
            << wire(unblock) << QByteArray::fromHex("08071000");

        PBCalibValue point;
        point.set_valuea(1.0f);
        point.set_valueb(-2.0f);
        // Floats go out as fixed 32-bit little-endian values: two tags plus 4 bytes each make 10
        // bytes.
        QTest::newRow("calibration point, 10 bytes")
            << wire(point) << QByteArray::fromHex("0d0000803f15000000c0");

        PBCalibTable table;
        table.set_id(3);
        // A repeated field with no elements contributes no bytes.
        QTest::newRow("calibration table without points")
            << wire(table) << QByteArray::fromHex("0803");

        PBDelDevSensorConfigs del;
        del.set_iddev(1);
        del.add_idsensors(3);
        del.add_idsensors(4);
        // Each id has its own tag; packing would put both under one length-prefixed field.
        QTest::newRow("sensor ids not packed") << wire(del) << QByteArray::fromHex("080110031004");

        // Declaration order is not wire order: the fields go out by number.
        PBDevStateIO io;
        io.set_motometercr(7);
        io.set_motometer(6);
        io.add_ainputraw()->set_key(8);
        io.add_ainput()->set_key(5);
        io.set_doutputs(4);
        io.set_dinputs(3);
        io.set_idupdate(2);
        io.set_time(1);
        // The fields were set in reverse, yet the bytes run by number; each analog entry is a
        // 2-byte sub-message holding only its key.
        QTest::newRow("inputs part in number order") << wire(io)
                                                     << QByteArray::fromHex("08011002"
                                                                            "1803"
                                                                            "2004"
                                                                            "2a020805"
                                                                            "3006"
                                                                            "3807"
                                                                            "42020808");

        PBMonitoringConfig config;
        PBInfoField* field = config.add_infofields();
        field->set_id(3);
        field->set_name("c");
        PBParkingConfig* parking = config.add_parkingconfigs();
        parking->set_id(2);
        parking->set_name("b");
        PBDevType* type = config.add_devtypes();
        type->set_id(1);
        type->set_name("a");
        // infoFields was filled first, yet devTypes lead: entries are grouped by field number, not
        // by insertion order.
        QTest::newRow("monitoring configuration lists by field")
            << wire(config)
            << QByteArray::fromHex("0a050801120161"
                                   "12050802120162"
                                   "1a050803120163");

        PBSensorConfig sensor;
        sensor.set_id(1);
        sensor.set_name("s");
        sensor.set_type(STPower);
        sensor.set_customdata("d");
        sensor.mutable_stateconfig();
        sensor.set_eventscript("e");
        sensor.set_mastertrack(MTTSpeed);
        sensor.set_quartzinterval(9);
        // stateConfig was set before eventScript and masterTrack, yet it still ends the encoding;
        // as an empty sub-message it is its two-byte tag plus a zero length.
        QTest::newRow("sensor oneof members by number") << wire(sensor)
                                                        << QByteArray::fromHex("0801120173"
                                                                               "1806"
                                                                               "c00109"
                                                                               "c80101"
                                                                               "d2010165"
                                                                               "fa010164"
                                                                               "8202"
                                                                               "00");
    }
    void goldenBytes()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        // Comparing hex text prints readable digits on a mismatch.
        QCOMPARE(encoded.toHex(), expected.toHex());
    }

    void packedSensorIdsAreAccepted()
    {
        PBDelDevSensorConfigs del;
        // Both ids arrive packed under one field-2 entry of length 2; the parser accepts this
        // although the writer sends them unpacked.
        QVERIFY(parsePayload(stdBytes(QByteArray::fromHex("08011202030a")), &del));
        QCOMPARE(del.idsensors_size(), 2);
        QCOMPARE(del.idsensors(0), 3);
        QCOMPARE(del.idsensors(1), 10);
    }

    // Declared defaults read back without being on the wire, and come back
    // after Clear().
    void defaults()
    {
        PBSensorConfig sensor;
        QCOMPARE(sensor.collectstat(), true);
        QCOMPARE(sensor.extendedscript(), false);
        sensor.set_collectstat(false);
        sensor.Clear();
        QCOMPARE(sensor.collectstat(), true);
        // Nothing goes on the wire: a default is never encoded by itself.
        QCOMPARE(wire(sensor), QByteArray());

        PBSensorDinConfig din;
        QCOMPARE(din.ideventoff(), 0);
        QCOMPARE(din.ideventon(), 1);
        QCOMPARE(din.minintervaloff(), 120);
        QCOMPARE(din.minintervalon(), 60);
        QCOMPARE(wire(din), QByteArray());
        din.set_ideventon(5);
        din.set_minintervalon(1);
        din.Clear();
        QCOMPARE(din.ideventon(), 1);
        QCOMPARE(din.minintervalon(), 60);
        QCOMPARE(wire(din), QByteArray());

        PBSensor series;
        // fieldIndex defaults to -1, not 0, and Clear restores that value too.
        QCOMPARE(series.fieldindex(), -1);
        QCOMPARE(series.processed(), false);
        series.set_fieldindex(4);
        series.set_processed(true);
        series.Clear();
        QCOMPARE(series.fieldindex(), -1);
        QCOMPARE(series.processed(), false);

        PBGetEvents events;
        // dataSets reads 3 while unset, the case where the golden request carries no dataSets
        // bytes.
        QCOMPARE(events.datasets(), 3);
        events.set_datasets(31);
        events.Clear();
        QCOMPARE(events.datasets(), 3);

        // Enumeration fields default to their first declared value.
        QCOMPARE(PBGPSPoint().eventtype(), ETNone);
        // PBTableField's type defaults to Boolean, PBTableCell's vDefined to DFIdUser and
        // PBReportTableField's type to RFTString, the values closedEnums expects for unset fields.
        QCOMPARE(PBTableField().type(), Boolean);
        QCOMPARE(PBTableCell().vdefined(), DFIdUser);
        QCOMPARE(PBReportTableField().type(), RFTString);
    }

    // Every payload goes through the checked parse; one element without its
    // required fields drops the whole message.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");

        PBDevGroups groups;
        PBDevGroup* group = groups.add_groups();
        group->set_id(1);
        group->set_name("a");
        // The valid baseline; the next row adds one incomplete element to the same message.
        QTest::newRow("groups") << "PBDevGroups" << wire(groups) << true;
        groups.add_groups()->set_id(2);
        QTest::newRow("one group without name") << "PBDevGroups" << wire(groups) << false;

        PBDeviceList devices;
        devices.add_device()->set_iddev(4);
        // Only idDev is required of a device entry.
        QTest::newRow("removed device: only idDev") << "PBDeviceList" << wire(devices) << true;
        devices.add_device()->set_name("no id");
        QTest::newRow("device without idDev") << "PBDeviceList" << wire(devices) << false;

        PBGetDeviceList deviceRequest;
        // Even a request with nothing else set fails while its required idUpdate is unset.
        QTest::newRow("device list request without idUpdate")
            << "PBGetDeviceList" << wire(deviceRequest) << false;

        PBDevicesInfoList info;
        PBDeviceInfoRows* rows = info.add_list();
        rows->set_iddev(1);
        // An entry without rows passes; rows are checked once present, and here the row lacks
        // idField.
        QTest::newRow("info rows without a row") << "PBDevicesInfoList" << wire(info) << true;
        rows->add_rows()->set_value("x");
        QTest::newRow("info row without idField") << "PBDevicesInfoList" << wire(info) << false;

        PBDevStates states;
        PBDevState* state = states.add_states();
        state->set_iddev(1);
        state->mutable_io()->set_dinputs(1);
        // The io part passes without idUpdate, unlike the gps and misc parts below.
        QTest::newRow("inputs part without idUpdate") << "PBDevStates" << wire(states) << true;
        state->mutable_io()->add_ainput()->set_value(1.5f);
        QTest::newRow("analog input without key") << "PBDevStates" << wire(states) << false;
        // Dropping io removes the bad analog input, so the next row fails for the gps part alone.
        state->clear_io();
        state->mutable_gps()->set_lat(55.0);
        QTest::newRow("gps part without idUpdate") << "PBDevStates" << wire(states) << false;
        // gps is completed, so the misc row fails for misc alone.
        state->mutable_gps()->set_idupdate(1);
        state->mutable_misc()->set_gsm(3);
        QTest::newRow("misc part without idUpdate") << "PBDevStates" << wire(states) << false;

        PBMonitoringConfig config;
        config.add_parkingconfigs()->set_id(1);
        QTest::newRow("parking profile without name")
            << "PBMonitoringConfig" << wire(config) << false;

        PBSensorConfig sensor;
        sensor.set_id(1);
        sensor.set_name("s");
        // id and name are set, but the required type is not.
        QTest::newRow("sensor without type") << "PBSensorConfig" << wire(sensor) << false;
        // 0 satisfies the requirement: presence counts, not a non-zero value.
        sensor.set_type(0);
        sensor.mutable_ainconfig();
        QTest::newRow("empty analogue configuration") << "PBSensorConfig" << wire(sensor) << true;
        // mutable_stateconfig moves the SubConfig oneof off ainConfig; the new binding lacks its
        // key.
        sensor.mutable_stateconfig()->add_bindings()->set_value(2.0f);
        QTest::newRow("state binding without key") << "PBSensorConfig" << wire(sensor) << false;

        PBEvents answer;
        // An empty payload is a valid PBEvents, so its top level requires nothing.
        QTest::newRow("empty events answer") << "PBEvents" << QByteArray() << true;
        PBSensor* series = answer.add_sensors();
        series->set_id(1);
        // The nested config has an id but no name or type, so the check reaches into sub-messages
        // of repeated elements.
        series->mutable_config()->set_id(1);
        QTest::newRow("sensor configuration in events answer incomplete")
            << "PBEvents" << wire(answer) << false;
        // Cleared between rows, so each later row carries exactly one defect.
        answer.Clear();
        answer.mutable_gpstrack()->add_slices()->mutable_startpoint()->set_lat(1.0);
        QTest::newRow("slice point without time") << "PBEvents" << wire(answer) << false;
        answer.Clear();
        answer.mutable_eventcodes()->add_codes()->set_time(1);
        QTest::newRow("event code without code") << "PBEvents" << wire(answer) << false;

        PBDevCalibTablesList calib;
        calib.set_iddev(1);
        PBCalibValue* point = calib.add_tables()->add_values();
        point->set_valuea(1.0f);
        // The table's id is set after its point, so valueB is the only missing field.
        calib.mutable_tables(0)->set_id(1);
        QTest::newRow("calibration point without valueB")
            << "PBDevCalibTablesList" << wire(calib) << false;

        PBTable table;
        table.add_fields()->set_name("id");
        QTest::newRow("table column without type") << "PBTable" << wire(table) << false;

        PBSMSList sms;
        sms.add_sms()->set_message("hello");
        QTest::newRow("exchange without id") << "PBSMSList" << wire(sms) << false;

        PBStatOverall overall;
        overall.set_iddev(1);
        overall.set_timestart(2);
        QTest::newRow("statistics without timeEnd") << "PBStatOverall" << wire(overall) << false;

        // A length of 5 is announced with no bytes after it.
        QTest::newRow("truncated bytes") << "PBNoticeList" << QByteArray::fromHex("0a05") << false;
    }
    void requiredFields()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);

        std::unique_ptr<Message> message = newMessage(type);
        QVERIFY2(message, qPrintable(type));
        // Only invalid rows expect the drop warning.
        if (!valid)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Protocol\\] Dropped"));
        QCOMPARE(parsePayload(stdBytes(bytes), message.get()), valid);
        // A rejected parse leaves the message empty, so no partial content survives.
        if (!valid)
            QCOMPARE(int(message->ByteSizeLong()), 0);
    }

    void sensorOneofs()
    {
        PBSensorConfig sensor;
        sensor.set_masterfield("vb");
        sensor.set_mastersensor(12);
        // Setting masterSensor after masterField switches the oneof, so the string member then
        // reads empty.
        QCOMPARE(sensor.MasterSource_case(), PBSensorConfig::kMasterSensor);
        QCOMPARE(sensor.masterfield(), std::string());
        sensor.set_id(1);
        sensor.set_name("n");
        sensor.set_type(STIgnition);
        // The bytes hold id, name, type and masterSensor 12; the replaced masterField is not sent.
        QCOMPARE(wire(sensor).toHex(), QByteArray("080112016e1802280c"));

        sensor.mutable_ainconfig()->set_fillvolume(5.0f);
        sensor.mutable_dinconfig()->set_junction(2.0f);
        QCOMPARE(sensor.SubConfig_case(), PBSensorConfig::kDinConfig);
        // ainconfig() now returns the default instance, so the fill volume written earlier is
        // gone.
        QCOMPARE(sensor.ainconfig().fillvolume(), 0.0f);
        QVERIFY(!sensor.has_ainconfig());

        // The same member asked again is the existing sub-message, not a new one.
        sensor.mutable_dinconfig()->set_ideventon(7);
        QCOMPARE(sensor.dinconfig().junction(), 2.0f);

        sensor.clear_MasterSource();
        sensor.clear_SubConfig();
        // Clearing each oneof resets its case to NOT_SET.
        QCOMPARE(sensor.MasterSource_case(), PBSensorConfig::MASTERSOURCE_NOT_SET);
        QCOMPARE(sensor.SubConfig_case(), PBSensorConfig::SUBCONFIG_NOT_SET);
    }

    void sensorOneofsFromTheWire()
    {
        // The three required fields, so each parse below passes the check.
        const QByteArray head = QByteArray::fromHex("08011201611800");
        PBSensorConfig sensor;
        // Field 11 then field 12: the later member wins.
        QVERIFY(parsePayload(stdBytes(head + bytesField(11, QByteArray::fromHex("0802"))
                                 + bytesField(12, QByteArray::fromHex("1805"))),
            &sensor));
        QCOMPARE(sensor.SubConfig_case(), PBSensorConfig::kDinConfig);
        // Field 11's ainConfig content is discarded; only field 12's idEventOn 5 remains.
        QCOMPARE(sensor.dinconfig().ideventon(), 5);

        // The same sub-message member twice is merged.
        QVERIFY(parsePayload(stdBytes(head + bytesField(12, QByteArray::fromHex("0d00000040"))
                                 + bytesField(12, QByteArray::fromHex("1805"))),
            &sensor));
        // Junction 2 from the first copy and idEventOn 5 from the second are both present.
        QCOMPARE(sensor.dinconfig().junction(), 2.0f);
        QCOMPARE(sensor.dinconfig().ideventon(), 5);

        // A scalar member after a string member replaces it.
        QVERIFY(parsePayload(stdBytes(head + bytesField(4, "vb") + varintField(25, 1)), &sensor));
        // Field 25 with value 1 selects masterTrack, read as MTTSpeed.
        QCOMPARE(sensor.MasterSource_case(), PBSensorConfig::kMasterTrack);
        // mastertrack() returns int, not an enumeration, so the enumerator is cast for the
        // comparison.
        QCOMPARE(sensor.mastertrack(), int(MTTSpeed));
        QCOMPARE(sensor.masterfield(), std::string());
    }

    void otherOneofs()
    {
        PBTableCell cell;
        cell.set_vstring("text");
        cell.set_vint(4);
        QCOMPARE(cell.Value_case(), PBTableCell::kVInt);
        QCOMPARE(cell.vstring(), std::string());
        // vInt replaced vString, so only its tag and the value 4 are encoded.
        QCOMPARE(wire(cell).toHex(), QByteArray("1004"));

        PBGeozone zone;
        zone.set_geojson("{\"type\":\"Point\"}");
        // Two bytes with an embedded zero, so the length is passed explicitly.
        zone.set_geowkb(std::string("\x01\x00", 2));
        QVERIFY(!zone.has_geojson());
        QCOMPARE(zone.geojson(), std::string());
        QCOMPARE(zone.Geometry_case(), PBGeozone::kGeoWKB);

        PBStatSensor stat;
        stat.mutable_statain()->set_valuemax(3.0);
        stat.mutable_statdin()->set_switchcount(2);
        QVERIFY(!stat.has_statain());
        // statAin reads as the default instance, valueMax 0, once statDin has replaced it.
        QCOMPARE(stat.statain().valuemax(), 0.0);
        QCOMPARE(stat.StatSensorType_case(), PBStatSensor::kStatDin);
    }

    // Change counters that are 64 bits wide must carry values above 2^32;
    // the 32-bit ones keep only the low 32 bits of such a value, as the
    // server's own schema does.
    void counterWidths_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("wide");
        const auto row = [](const char* type, const char* field, bool wide) {
            // Rows are named type.field, so a failing row names its field.
            QTest::addRow("%s.%s", type, field) << type << field << wide;
        };
        row("PBDevStateGPS", "idUpdate", true);
        row("PBDevStateMisc", "idUpdate", true);
        row("PBDevStateIO", "idUpdate", true);
        row("PBDevStateSensors", "idUpdate", true);
        row("PBGetDevStatesSensors", "idUpdate", true);
        row("PBGetDevStates", "idUpdateGps", true);
        row("PBGetDevStates", "idUpdateMisc", true);
        row("PBGetDevStates", "idUpdateIO", true);
        row("PBGeozoneList", "idUpdate", true);
        row("PBRunStat", "idUpdate", true);
        row("PBReqParams", "idUpdate", true);
        row("PBGetDevConfig", "idUpdate", true);
        row("PBDevGroup", "idUpdate", false);
        row("PBGetDevGroups", "idUpdate", false);
        row("PBDevice", "idUpdate", false);
        row("PBGetDeviceList", "idUpdate", false);
        row("PBDeviceInfoRows", "idUpdate", false);
        row("PBGetDevicesInfoList", "idUpdate", false);
        row("PBGeoGroupsList", "idUpdate", false);
        row("PBNotice", "idUpdate", false);
        row("PBNoticeChannel", "idUpdate", false);
        row("PBGetSMSList", "idUpdate", false);
    }
    void counterWidths()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(bool, wide);

        // Types are looked up by name, so each row also proves the message exists under that name.
        std::unique_ptr<Message> message = newMessage(type);
        QVERIFY(message);
        const FieldDescriptor* descriptor
            = message->GetDescriptor()->FindFieldByName(field.toStdString());
        QVERIFY(descriptor);

        // 2^40 + 5 has low 32 bits equal to 5, so a 32-bit field reads 5 and a 64-bit one the
        // whole value.
        const quint64 big = (quint64(1) << 40) + 5;
        // The bytes hold only this field, found by its number; the partial parse tolerates the
        // missing required fields.
        QVERIFY(message->ParsePartialFromString(stdBytes(varintField(descriptor->number(), big))));
        // integerField picks the accessor by the field's C++ type, so one comparison serves both
        // widths.
        QCOMPARE(integerField(*message, descriptor), wide ? qint64(big) : qint64(5));
    }

    // Enumeration fields are closed: a number outside the enumeration is kept
    // among the unknown fields and the field reads as unset. Integer fields that
    // merely carry enumeration values accept any number.
    void closedEnums_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("parses");

        // 77 is not a value of the point's event enumeration, so eventType stays unset and reads
        // as ETNone.
        QTest::newRow("point event 77") << "PBGPSPoint"
                                        << "eventType"
                                        << QByteArray::fromHex("0801"
                                                               "404d")
                                        << false << int(ETNone) << true;
        // 903 is ETPark, encoded in two varint bytes.
        QTest::newRow("point event park") << "PBGPSPoint"
                                          << "eventType"
                                          << QByteArray::fromHex("0801"
                                                                 "408707")
                                          << true << int(ETPark) << true;
        // 0 is not a column type, so the required type stays unset and IsInitialized fails.
        QTest::newRow("column type 0 is not a type") << "PBTableField"
                                                     << "type"
                                                     << QByteArray::fromHex("0a0178"
                                                                            "1000")
                                                     << false << int(Boolean) << false;
        QTest::newRow("defined cell 9")
            << "PBTableCell"
            << "vDefined" << QByteArray::fromHex("3809") << false << int(DFIdUser) << true;
        QTest::newRow("report column type 42")
            << "PBReportTableField"
            << "type" << QByteArray::fromHex("102a") << false << int(RFTString) << true;
        // This type is a plain integer field, so 99 is stored and reported as present.
        QTest::newRow("sensor type is a plain integer") << "PBSensorConfig"
                                                        << "type"
                                                        << QByteArray::fromHex("08001200"
                                                                               "1863")
                                                        << true << 99 << true;
    }
    void closedEnums()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, present);
        QFETCH(int, value);
        QFETCH(bool, parses);

        std::unique_ptr<Message> message = newMessage(type);
        QVERIFY(message);
        const FieldDescriptor* descriptor
            = message->GetDescriptor()->FindFieldByName(field.toStdString());
        QVERIFY(descriptor);

        // A partial parse, so the column-type row still parses while its required type is unset.
        QVERIFY(message->ParsePartialFromString(stdBytes(bytes)));
        const auto* reflection = message->GetReflection();
        // HasField follows presence, which an unknown number never sets.
        QCOMPARE(reflection->HasField(*message, descriptor), present);
        // An absent enumeration field reads as its first declared value.
        QCOMPARE(integerField(*message, descriptor), qint64(value));
        // IsInitialized fails only for the column-type row, whose enumeration field is also
        // required.
        QCOMPARE(message->IsInitialized(), parses);
        // An unknown number is not lost: it goes out again as it came.
        QCOMPARE(reflection->GetUnknownFields(*message).empty(), present);
        if (!present)
            QCOMPARE(wire(*message).size(), bytes.size());
    }
};

QTEST_GUILESS_MAIN(TestProtocolSchema)
#include "tst_protocolschema.moc"
