#include "demo_reports.h"

#include "packettestserver.h"
#include "reports.pb.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace {

void addField(PBReportTable* table, const char* name, ReportFieldType type)
{
    PBReportTableField* field = table->add_fields();
    field->set_name(name);
    field->set_type(type);
}

void addRow(PBReportTable* table, const QStringList& values)
{
    PBReportTableRow* row = table->add_rows();
    for (const QString& value : values)
        row->add_values(value.toStdString());
}

QString objectName(int id)
{
    return QStringLiteral("Объект %1").arg(id);
}

void fillTrips(PBReportTable* table, const PBGetDeviceReportList& request)
{
    addField(table, "time_start", RFTUnixTime);
    addField(table, "time_end", RFTUnixTime);
    addField(table, "duration", RFTInterval);
    addField(table, "distance", RFTDouble);
    addField(table, "max_speed", RFTInt32);
    addField(table, "lon_start", RFTDouble);
    addField(table, "lat_start", RFTDouble);
    addField(table, "address", RFTString);
    const uint from = request.timestart();
    const uint to = qMax(request.timeend(), from + 3600);
    int n = 0;
    for (uint t = from + 1800; t + 1200 < to && n < 12; t += (to - from) / 8 + 1, ++n) {
        const uint length = 1200 + 300 * static_cast<uint>(n);
        addRow(table, {QString::number(t), QString::number(t + length), QString::number(length),
                       QString::number(5.5 + n * 2.25), QString::number(40 + n * 3),
                       QString::number(37.60 + n * 0.01, 'f', 6),
                       QString::number(55.75 + n * 0.005, 'f', 6), QString()});
    }
}

void fillSummary(PBReportTable* table, const PBGetDeviceReportList& request)
{
    addField(table, "period", RFTString);
    addField(table, "name", RFTString);
    addField(table, "distance", RFTDouble);
    addField(table, "moving", RFTInterval);
    addField(table, "parking", RFTInterval);
    const int parts = qMax(1, request.dutylist_size());
    for (int p = 0; p < parts; ++p) {
        for (int i = 0; i < request.iddevlist_size(); ++i) {
            const int id = request.iddevlist(i);
            addRow(table, {QStringLiteral("Часть %1").arg(p + 1), objectName(id),
                           QString::number(10.0 + id * 1.5 + p), QString::number(3600 + id * 60),
                           QString::number(7200 - id * 30)});
        }
    }
}

void fillGeozones(PBReportTable* table, const PBGetDeviceReportList& request)
{
    addField(table, "name", RFTString);
    addField(table, "geozone", RFTString);
    addField(table, "time_in", RFTUnixTime);
    addField(table, "time_out", RFTUnixTime);
    const uint from = request.timestart();
    for (int i = 0; i < request.iddevlist_size(); ++i) {
        const int zones = qMax(1, request.idgeolist_size());
        for (int z = 0; z < zones; ++z) {
            const int zone = request.idgeolist_size() ? request.idgeolist(z) : 0;
            const uint in = from + static_cast<uint>(3600 * (i + 1) + 600 * z);
            addRow(table, {objectName(request.iddevlist(i)),
                           zone ? QStringLiteral("Геозона %1").arg(zone) : QStringLiteral("Все"),
                           QString::number(in), QString::number(in + 1500)});
        }
    }
}

PBDeviceReportList finalAnswer(const PBGetDeviceReportList& request)
{
    PBDeviceReportList answer;
    answer.set_timestart(request.timestart());
    answer.set_timeend(request.timeend());
    answer.mutable_progress()->set_current(3);
    answer.mutable_progress()->set_total(3);
    PBDeviceReport* report = answer.add_reports();
    report->set_name(request.name());
    report->set_tag(1);
    PBReportTable* table = report->add_tables();
    const std::string& script = request.script();
    if (script == "summary")
        fillSummary(table, request);
    else if (script == "geozones")
        fillGeozones(table, request);
    else
        fillTrips(table, request);
    return answer;
}

} // namespace

void installDemoReports(PacketTestServer& server)
{
    server.on(PTGetDeviceReportList, [&server](QWebSocket* peer, const PBPacket& packet) {
        PBGetDeviceReportList request;
        if (!request.ParseFromString(packet.data())) {
            server.reply(peer, packet, PTDeviceReportList, nullptr, 1,
                         QStringLiteral("Bad report request"));
            return;
        }
        QPointer<QWebSocket> guard(peer);
        for (int step = 1; step <= 3; ++step) {
            QTimer::singleShot(300 * step, &server, [&server, guard, packet, request, step] {
                if (!guard)
                    return;
                if (step < 3) {
                    PBDeviceReportList progress;
                    progress.mutable_progress()->set_current(step);
                    progress.mutable_progress()->set_total(3);
                    server.reply(guard, packet, PTDeviceReportList, &progress);
                } else {
                    const PBDeviceReportList answer = finalAnswer(request);
                    server.reply(guard, packet, PTDeviceReportList, &answer);
                }
            });
        }
    });
}
