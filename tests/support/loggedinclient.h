#ifndef TRASVIO_TEST_LOGGEDINCLIENT_H
#define TRASVIO_TEST_LOGGEDINCLIENT_H

#include <memory>

class PacketTestServer;
class WebSocketClient;

// A real client connected to `server` and logged in (the server must accept
// the log-in); null when the log-in did not complete in time.
std::unique_ptr<WebSocketClient> loggedInClient(PacketTestServer& server);

#endif
