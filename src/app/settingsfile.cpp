/*
 * Finds options.ini before and after the application is named, limits the file to its owner and
 * sets the codec every settings object shares. restrictSettingsFile first creates an empty file
 * when none exists, because permissions can only be set on a file that is there.
 */
#include "settingsfile.h"
#include "applogging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString startupSettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/Trasvio/options.ini");
}

QStringList defaultListenChannels()
{
    return { QStringLiteral("ulvex.*"), QStringLiteral("geozones.*"), QStringLiteral("offline.*") };
}

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/options.ini");
}

bool restrictSettingsFile(const QString& path)
{
    const QFileInfo info(path);
    // A failure to make the directory is not checked here; it shows up as the open below failing.
    QDir().mkpath(info.absolutePath());
    if (!info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qCWarning(lcStartup) << "[Settings] cannot create" << path << file.errorString();
            return false;
        }
    }
    // Owner read and write only: group and others get no access to the stored password.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcStartup) << "[Settings] cannot restrict the permissions of" << path;
        return false;
    }
    return true;
}

void configureSettings(QSettings& settings)
{
    settings.setIniCodec("UTF-8");
}
