#include "demo_login.h"

#include "auth.pb.h"
#include "packettestserver.h"

#include <QCryptographicHash>
#include <QDateTime>

QString demoLoginRefusal()
{
    return QStringLiteral("Неверное имя пользователя или пароль");
}

void installDemoLogin(
    PacketTestServer& server, const QString& login, const QString& password, int idUser)
{
    // MD5 over as many bytes of the UTF-8 text as it has UTF-16 code units:
    // the rule clients have always followed.
    const QString text = login + password;
    const std::string expected
        = QCryptographicHash::hash(text.toUtf8().left(text.size()), QCryptographicHash::Md5)
              .toHex()
              .toStdString();
    server.on(PTGetAuth, [&server, expected, idUser](QWebSocket* peer, const PBPacket& request) {
        PBGetAuth get;
        PBAuth auth;
        if (!get.ParseFromString(request.data()) || get.hash() != expected) {
            auth.set_iduser(-1);
            server.reply(peer, request, PTAuth, &auth, 0, demoLoginRefusal());
            return;
        }
        auth.set_iduser(idUser);
        auth.set_idgroup(10);
        auth.set_idorg(20);
        // A fresh session key on every log-in, as the server gives.
        auth.set_clientkey(
            QStringLiteral("demo-%1").arg(QDateTime::currentMSecsSinceEpoch()).toStdString());
        server.reply(peer, request, PTAuth, &auth);
    });
}
