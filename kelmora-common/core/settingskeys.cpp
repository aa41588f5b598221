/*
 * Reads and writes QSettings values under a key, and also finds the same key stored with other
 * capitals.
 */
#include "settingskeys.h"

#include <QSettings>
#include <QStringList>

namespace {

QStringList otherSpellings(const QSettings& settings, const QString& key)
{
    QStringList found;
    const QStringList keys = settings.allKeys();
    for (const QString& candidate : keys) {
        // Collects the keys that differ only in case, so "WriteLog" is found for "writeLog".
        if (candidate != key && candidate.compare(key, Qt::CaseInsensitive) == 0)
            found << candidate;
    }
    return found;
}

} // namespace

QVariant readSetting(const QSettings& settings, const QString& key, const QVariant& defaultValue)
{
    if (settings.contains(key))
        return settings.value(key, defaultValue);
    const QStringList others = otherSpellings(settings, key);
    if (others.isEmpty())
        return defaultValue;
    // When several spellings exist, the first in allKeys() order wins.
    return settings.value(others.first(), defaultValue);
}

void writeSetting(QSettings& settings, const QString& key, const QVariant& value)
{
    // Other spellings are removed before the write.
    for (const QString& other : otherSpellings(settings, key))
        settings.remove(other);
    settings.setValue(key, value);
}
