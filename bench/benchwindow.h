#pragma once
// The settings a benchmark's window logs in with: the child server's socket
// and map page, a throw-away account, software rendering.

#include "app/settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace benchsupport {

inline void writeWindowSettings(int port, const QString& mapUrl)
{
    QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Host"), QStringLiteral("ws://127.0.0.1:%1").arg(port));
    s.setValue(QStringLiteral("user"), QStringLiteral("bench"));
    s.setValue(QStringLiteral("pass"), QStringLiteral("pw"));
    s.setValue(QStringLiteral("SoftOpenGL"), true);
    s.setValue(QStringLiteral("Map/Url"), mapUrl);
}

} // namespace benchsupport
