#include "loggedinclient.h"

#include "packettestserver.h"
#include "websocketclient.h"

#include <QSignalSpy>

std::unique_ptr<WebSocketClient> loggedInClient(PacketTestServer& server)
{
    auto client = std::make_unique<WebSocketClient>(server.url(), QStringLiteral("user"),
                                                    QStringLiteral("pw"), QStringLiteral("s0"),
                                                    QString());
    QSignalSpy auth(client.get(), &WebSocketClient::authChanged);
    client->setIsActive(true);
    if (!auth.wait(5000) || !client->isAuth())
        return nullptr;
    return client;
}
