#ifndef TRASVIO_TEST_CLIENTLOGIN_H
#define TRASVIO_TEST_CLIENTLOGIN_H

#include "websocketclient.h"

#include <QSignalSpy>

// Opens `client` (against a server that accepts the log-in) and waits for
// the log-in answer; true when the client is logged in.
inline bool logInClient(WebSocketClient& client, int timeoutMs = 5000)
{
    QSignalSpy auth(&client, &WebSocketClient::authChanged);
    client.setIsActive(true);
    return auth.wait(timeoutMs) && client.isAuth();
}

#endif
