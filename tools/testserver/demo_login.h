#ifndef TRASVIO_DEMO_LOGIN_H
#define TRASVIO_DEMO_LOGIN_H

#include <QString>

class PacketTestServer;

// The server's log-in check: the client sends the MD5 of its log-in name and
// password, and only a known pair logs in, as user `idUser`; any other is
// refused with idUser -1 and the server's text (the client then forgets the
// stored password and does not reconnect).
void installDemoLogin(
    PacketTestServer& server, const QString& login, const QString& password, int idUser);

// The text of a refused log-in.
QString demoLoginRefusal();

#endif
