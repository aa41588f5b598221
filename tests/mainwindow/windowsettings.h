#ifndef TRASVIO_TEST_WINDOWSETTINGS_H
#define TRASVIO_TEST_WINDOWSETTINGS_H

#include "app/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

// A fresh "options.ini" for a main window under test: software OpenGL (the
// offscreen platform has none), the server address `host`, then `values`.
inline void writeWindowSettings(const QString& host, const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
    QFile::remove(settingsFilePath());
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Host"), host);
    s.setValue(QStringLiteral("SoftOpenGL"), true);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
}

#endif
