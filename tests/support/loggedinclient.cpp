#include "loggedinclient.h"

#include <QSignalSpy>

LoggedInClient::LoggedInClient(int idUser)
    : m_server(new PacketTestServer)
{
    m_server->acceptAnyLogin(idUser);
    m_client.reset(new WebSocketClient(m_server->url(), QStringLiteral("dispatcher"),
        QStringLiteral("secret"), QStringLiteral("db"), QString()));
    QSignalSpy auth(m_client.get(), &WebSocketClient::authChanged);
    m_client->setIsActive(true);
    auth.wait(5000);
}

LoggedInClient::~LoggedInClient()
{
    // The client goes first, so its socket closes while the server listens.
    m_client.reset();
    m_server.reset();
}
