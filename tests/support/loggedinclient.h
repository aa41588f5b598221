#ifndef TRASVIO_TEST_LOGGEDINCLIENT_H
#define TRASVIO_TEST_LOGGEDINCLIENT_H

#include "packettestserver.h"
#include "websocketclient.h"

#include <memory>

// The scriptable test server accepting any log-in, and the program's real
// client logged in to it: what a feature that talks to the server needs.
class LoggedInClient
{
public:
    explicit LoggedInClient(int idUser = 5);
    ~LoggedInClient();
    LoggedInClient(const LoggedInClient&) = delete;
    LoggedInClient& operator=(const LoggedInClient&) = delete;

    bool isLoggedIn() const { return m_client->isAuth(); }
    PacketTestServer& server() { return *m_server; }
    WebSocketClient& client() { return *m_client; }

private:
    std::unique_ptr<PacketTestServer> m_server;
    std::unique_ptr<WebSocketClient> m_client;
};

// The message a packet carries (empty when it does not parse).
template<typename T>
T payloadOf(const PBPacket& packet)
{
    T message;
    message.ParseFromString(packet.data());
    return message;
}

#endif
