#ifndef TRASVIO_TEST_TEMPORARYSETTINGS_H
#define TRASVIO_TEST_TEMPORARYSETTINGS_H

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// An "options.ini" of its own in a temporary directory, holding `values`,
// for the parts that take the window's settings object. Gone with this
// object.
class TemporarySettings
{
public:
    explicit TemporarySettings(const QVariantMap& values = {});
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QSettings* settings() const { return m_settings.get(); }
    QString filePath() const;
    // The file as another reader sees it now (what was written, synced).
    QVariant storedValue(const QString& key) const;
    // The directory of the file, for files that belong beside it.
    QString directory() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

#endif
