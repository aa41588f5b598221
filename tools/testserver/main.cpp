// A local monitoring server for trying the program out: it listens on
// loopback, logs in its one demonstration user and answers pings.
#include "demo_devices.h"
#include "demo_guard.h"
#include "demo_events.h"
#include "demo_notices.h"
#include "demo_reports.h"
#include "demo_geozones.h"
#include "demo_login.h"
#include "demo_map.h"
#include "demofleet.h"
#include "packettestserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // The application object is created first because the parser reads its arguments and the
    // servers run in its event loop.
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
    QCommandLineOption loginOption(QStringLiteral("login"),
        QStringLiteral("The log-in name that is let in (with --password); any other is refused."),
        QStringLiteral("name"), QStringLiteral("demo"));
    QCommandLineOption passwordOption(QStringLiteral("password"),
        QStringLiteral("The password of --login."), QStringLiteral("password"),
        QStringLiteral("demo"));
    QCommandLineOption fleetOption(QStringLiteral("fleet"),
        QStringLiteral("Number of objects of the demonstration fleet."), QStringLiteral("n"),
        QStringLiteral("36"));
    QCommandLineOption stateOption(QStringLiteral("state-dir"),
        QStringLiteral("Directory that keeps the edited geozones and routes between runs."),
        QStringLiteral("dir"));
    parser.addOption(portOption);
    parser.addOption(userOption);
    parser.addOption(loginOption);
    parser.addOption(passwordOption);
    parser.addOption(fleetOption);
    parser.addOption(stateOption);
    // Exits with the usage text on --help or on an unknown option.
    parser.process(app);

    QTextStream out(stdout);
    PacketTestServer server(nullptr, static_cast<quint16>(parser.value(portOption).toUInt()));
    if (!server.isListening()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << parser.value(portOption) << '\n';
        return 1;
    }
    // toInt gives 0 for text that is not a number, so such a value is refused below, like zero or
    // a negative count.
    const int fleetSize = parser.value(fleetOption).toInt();
    if (fleetSize < 1) {
        QTextStream(stderr) << "--fleet wants a number of objects above 0\n";
        return 1;
    }
    installDemoLogin(server, parser.value(loginOption), parser.value(passwordOption),
        parser.value(userOption).toInt());
    QObject::connect(&server, &PacketTestServer::clientConnected,
        [&] { out << "client connected" << Qt::endl; });
    QObject::connect(&server, &PacketTestServer::clientDisconnected,
        [&] { out << "client disconnected" << Qt::endl; });
    // Logs each packet's uid, type name and payload size, which lets the traffic be followed on
    // the console.
    QObject::connect(&server, &PacketTestServer::packetReceived, [&](const PBPacket& p) {
        out << "received uid " << p.uid() << " type "
            << QString::fromStdString(PacketTypes_Name(p.type())) << " (" << p.data().size()
            << " bytes)" << Qt::endl;
    });
    DemoGeozones demoGeozones(parser.value(stateOption), parser.value(userOption).toInt());
    demoGeozones.install(server);
    // The map server listens on the next port up, e.g. 43211 beside the default 43210, and the
    // fleet serves its icons there.
    const auto mapServer = startDemoMapServer(static_cast<quint16>(server.port() + 1));
    // A large fleet comes in groups of about twenty objects.
    DemoFleet demoFleet(fleetSize, fleetSize <= 36 ? 6 : qMax(6, fleetSize / 20), 3);
    // The fleet moves and pushes its changes every 2000 ms; every demo handler installed after it
    // is given this same fleet, so all the views read the same vehicles.
    demoFleet.attach(&server, 2000, mapServer.get());
    installDemoEvents(server, &demoFleet);
    installDemoNotices(server, 25000, &demoFleet);
    installDemoReports(server, &demoFleet);
    installDemoDevices(server, &demoFleet);
    installGuardDemo(server, &demoFleet);
    out << "listening on " << server.url().toString() << Qt::endl;
    // The servers and the fleet live on main's stack, so they stay alive for the whole event loop
    // that exec runs until the application quits.
    return app.exec();
}
