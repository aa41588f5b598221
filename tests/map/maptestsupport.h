#ifndef TRASVIO_TEST_MAPTESTSUPPORT_H
#define TRASVIO_TEST_MAPTESTSUPPORT_H

#include "startup/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

// A fresh "options.ini" holding only `values`, read by the map classes when
// they are constructed.
inline void writeMapSettings(const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
    QFile::remove(settingsFilePath());
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
}

#endif
