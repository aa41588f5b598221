#ifndef TRASVIO_TESTS_GEOZONESSESSION_H
#define TRASVIO_TESTS_GEOZONESSESSION_H

#include "geozones/geozonesclient.h"
#include "loggedinclient.h"
#include "temporarycache.h"
#include "useraccount.h"

#include <memory>

// The geozones client as a logged-in user has it: the real client logged in
// to the scriptable server, a cache made from the template holding the
// user's log-in row (which the client's stamps live in), and the account.
struct GeoZonesSession
{
    // What the scriptable server answers to every log-in.
    static constexpr int Org = 20;

    explicit GeoZonesSession(int idUser)
        : net(idUser)
    {
        account.idUser = idUser;
        account.idOrg = Org;
        ready = net.isLoggedIn() && cache.isValid()
            && cache.exec(
                QStringLiteral("insert into logins (id_user, login, id_org) values (?, 'u', ?)"),
                { idUser, Org });
        geo = std::make_unique<GeoZonesClient>(&net.client(), cache.database(), &account);
    }

    PacketTestServer& server() { return net.server(); }

    LoggedInClient net;
    TemporaryCache cache;
    UserAccount account;
    std::unique_ptr<GeoZonesClient> geo;
    bool ready = false;
};

#endif
