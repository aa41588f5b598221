#ifndef TRASVIO_MYWEBSOCKETCLIENT_H
#define TRASVIO_MYWEBSOCKETCLIENT_H

#include "websocketclient.h"

#include "configs.pb.h"

// The program's client: the server's application-update push becomes a
// signal for the main window.
class MyWebSocketClient : public WebSocketClient
{
    Q_OBJECT
public:
    MyWebSocketClient(const QUrl& url, const QString& login, const QString& password,
        const QString& database, const QString& clientKey);

public slots:
    void onReceivedPacket(PBPacket packet) override;

signals:
    void newAppUpdatesAvaible(PBAppUpdates updates);
};

Q_DECLARE_METATYPE(PBAppUpdates)

#endif
