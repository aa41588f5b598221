// Logs in to a monitoring server with the program's web-socket client and
// prints what it receives: a quick look at a server without the window.
#include "websocketclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

namespace {
class PrintingClient : public WebSocketClient
{
public:
    using WebSocketClient::WebSocketClient;
    void onReceivedPacket(PBPacket packet) override
    {
        QTextStream(stdout) << "push type "
                            << QString::fromStdString(PacketTypes_Name(packet.type())) << " ("
                            << packet.data().size() << " bytes)" << Qt::endl;
    }
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trasvio-probe"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption urlOption(QStringLiteral("url"), QStringLiteral("Server URL."),
        QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:43210"));
    QCommandLineOption loginOption(QStringLiteral("login"), QStringLiteral("Log-in name."),
        QStringLiteral("name"), QStringLiteral("demo@s0"));
    QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Password."),
        QStringLiteral("password"), QStringLiteral("demo"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("Quit after this many seconds (0: never)."), QStringLiteral("n"),
        QStringLiteral("0"));
    parser.addOptions({ urlOption, loginOption, passwordOption, secondsOption });
    parser.process(app);

    QTextStream out(stdout);
    PrintingClient client(QUrl(parser.value(urlOption)), parser.value(loginOption),
        parser.value(passwordOption), QStringLiteral("s0"), QString());
    client.clientName = QStringLiteral("Trasvio");
    client.clientVersion = QStringLiteral("2.1.8");
    QObject::connect(&client, &WebSocketClient::connected, [&] { out << "connected" << Qt::endl; });
    QObject::connect(
        &client, &WebSocketClient::disconnected, [&] { out << "disconnected" << Qt::endl; });
    QObject::connect(&client, &WebSocketClient::authChanged, [&] {
        if (client.isAuth())
            out << "logged in as user " << client.auth().iduser() << Qt::endl;
        else
            out << "log-in failed: " << client.lastError() << Qt::endl;
    });
    client.setIsActive(true);
    const int seconds = parser.value(secondsOption).toInt();
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
