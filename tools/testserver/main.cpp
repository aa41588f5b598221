// A local monitoring server for trying the program out: it listens on
// loopback, accepts any log-in and answers pings.
#include "demo_devices.h"
#include "demo_guard.h"
#include "demo_events.h"
#include "demo_notices.h"
#include "demo_reports.h"
#include "demo_geozones.h"
#include "demo_map.h"
#include "demofleet.h"
#include "packettestserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trasvio-testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Trasvio test server (loopback only)"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
        QStringLiteral("port"), QStringLiteral("43210"));
    QCommandLineOption userOption(QStringLiteral("user-id"),
        QStringLiteral("User id answered to every log-in."), QStringLiteral("id"),
        QStringLiteral("1"));
    QCommandLineOption stateOption(QStringLiteral("state-dir"),
        QStringLiteral("Directory that keeps the edited geozones and routes between runs."),
        QStringLiteral("dir"));
    parser.addOption(portOption);
    parser.addOption(userOption);
    parser.addOption(stateOption);
    parser.process(app);

    QTextStream out(stdout);
    PacketTestServer server(nullptr, static_cast<quint16>(parser.value(portOption).toUInt()));
    if (!server.isListening()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << parser.value(portOption) << '\n';
        return 1;
    }
    server.acceptAnyLogin(parser.value(userOption).toInt());
    installDemoEvents(server);
    installDemoNotices(server);
    installDemoReports(server);
    QObject::connect(&server, &PacketTestServer::clientConnected,
        [&] { out << "client connected" << Qt::endl; });
    QObject::connect(&server, &PacketTestServer::clientDisconnected,
        [&] { out << "client disconnected" << Qt::endl; });
    QObject::connect(&server, &PacketTestServer::packetReceived, [&](const PBPacket& p) {
        out << "received uid " << p.uid() << " type "
            << QString::fromStdString(PacketTypes_Name(p.type())) << " (" << p.data().size()
            << " bytes)" << Qt::endl;
    });
    DemoGeozones demoGeozones(parser.value(stateOption), parser.value(userOption).toInt());
    demoGeozones.install(server);
    const auto mapServer = startDemoMapServer(static_cast<quint16>(server.port() + 1));
    DemoFleet demoFleet;
    demoFleet.attach(&server, 2000, mapServer.get());
    installDemoDevices(server, &demoFleet);
    installGuardDemo(server, &demoFleet);
    out << "listening on " << server.url().toString() << Qt::endl;
    return app.exec();
}
