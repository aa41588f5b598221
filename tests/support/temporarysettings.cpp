/*
 * Writes the given values into an INI file in a temporary directory through one owned QSettings,
 * synced at once.
 */
#include "temporarysettings.h"

TemporarySettings::TemporarySettings(const QVariantMap& values)
{
    m_settings = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_settings->sync();
}

QString TemporarySettings::filePath() const
{
    return m_dir.filePath(QStringLiteral("options.ini"));
}

QVariant TemporarySettings::storedValue(const QString& key) const
{
    m_settings->sync();
    // A second QSettings on the file reads what the first flushed.
    return QSettings(filePath(), QSettings::IniFormat).value(key);
}
