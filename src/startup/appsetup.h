#ifndef TRASVIO_APPSETUP_H
#define TRASVIO_APPSETUP_H

#include <QString>

#include <memory>

class QSettings;
class QSplashScreen;
class QTranslator;

// Name "Trasvio", version "2.1.8" and the window icon "./logo/logo.ico".
void initApplicationIdentity();

// The start-up picture "./logo/splash.png", kept on top of other windows.
std::unique_ptr<QSplashScreen> showSplash();

// Without TLS the map providers that need it cannot load: switch them off.
void applyTlsFlags(QSettings& settings, bool tlsSupported);

// Installs "qtbase_ru" from the working directory; the translator is
// installed whether or not the file was found.
std::unique_ptr<QTranslator> installTranslation();

// Russian becomes the default locale, so calendars, date edits and every
// other widget show Russian month and week-day names on any machine.
void applyRussianLocale();

// "Arial", 8 points.
void applyApplicationFont();

// The whole content of `path`, read as UTF-8, becomes the application style
// sheet when the file can be read; false otherwise.
bool applyStyleSheet(const QString& path);

#endif
