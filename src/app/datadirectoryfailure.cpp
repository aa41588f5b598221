/*
 * Tells the user that the per-user data directory cannot be made.
 */
#include "datadirectoryfailure.h"

#include "modalbox.h"

#include <QSplashScreen>

void reportDataDirectoryFailure(QSplashScreen* splash)
{
    if (splash)
        splash->close();
    ModalBox::critical(nullptr, QStringLiteral("Критическая ошибка"),
        QStringLiteral("Нет прав доступа, обратитесь к администратору"));
}
