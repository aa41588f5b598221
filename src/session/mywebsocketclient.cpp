/*
 * Overrides WebSocketClient's packet handler to pick out application-update packets, parse their
 * payload as PBAppUpdates and emit it; every other packet type is ignored here.
 */
#include "session/mywebsocketclient.h"

MyWebSocketClient::MyWebSocketClient(const QUrl& url, const QString& login, const QString& password,
    const QString& database, const QString& clientKey)
    : WebSocketClient(url, login, password, database, clientKey)
{
    // The registration lets the signal carry PBAppUpdates through queued connections.
    qRegisterMetaType<PBAppUpdates>("PBAppUpdates");
}

void MyWebSocketClient::onReceivedPacket(PBPacket packet)
{
    if (packet.type() != PTRunAppUpdate)
        return;
    PBAppUpdates updates;
    // A payload that does not parse is dropped without a signal.
    if (updates.ParseFromString(packet.data()))
        emit newAppUpdatesAvaible(updates);
}
