/*
 * Start-up steps that set process-wide state: the application name, version and icon, the splash,
 * the Qt translation, the default locale, the font and the style sheet. When TLS is missing, they
 * also switch off the map providers that need it. Picture and translation files are looked up
 * relative to the working directory.
 */
#include "appsetup.h"

#include "general.h"
#include "settingskeys.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QSettings>
#include <QSplashScreen>
#include <QTranslator>

void initApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Trasvio"));
    QApplication::setWindowIcon(QIcon(QStringLiteral("./logo/logo.ico")));
    QApplication::setApplicationVersion(QStringLiteral("2.1.8"));
}

std::unique_ptr<QSplashScreen> showSplash()
{
    auto splash = std::make_unique<QSplashScreen>(
        QPixmap(QStringLiteral("./logo/splash.png")), Qt::WindowStaysOnTopHint);
    splash->show();
    return splash;
}

void applyTlsFlags(QSettings& settings, bool tlsSupported)
{
    // With TLS nothing is written, so switches set to true earlier stay on.
    if (tlsSupported)
        return;
    writeSetting(settings, SettingsKeys::MapNoYandex, true);
    writeSetting(settings, SettingsKeys::MapNoGoogle, true);
}

std::unique_ptr<QTranslator> installTranslation()
{
    auto translator = std::make_unique<QTranslator>();
    translator->load(QStringLiteral("qtbase_ru"), QStringLiteral("."));
    // The returned pointer owns the translator; destroying it takes the translator out of the
    // application again.
    QApplication::installTranslator(translator.get());
    return translator;
}

void applyRussianLocale()
{
    QLocale::setDefault(russianLocale());
}

void applyApplicationFont()
{
    QApplication::setFont(QFont(QStringLiteral("Arial"), 8, -1, false));
}

bool applyStyleSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
