#ifndef KELMORA_USERACCOUNT_H
#define KELMORA_USERACCOUNT_H

#include <QString>

// The account of the logged-in user. It keeps the values of the last
// successful log-in until the next one; idUser is -1 until then.
class UserAccount
{
public:
    QString login;
    QString password;
    QString database;
    int idUser = -1;
    int idOrg = 0;
    int idGroup = 0;
};

#endif
