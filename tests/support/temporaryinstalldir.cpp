/*
 * Copies the listed files from the folder named by TRASVIO_BIN_DIR, or else the current one, into
 * a temporary directory and makes that the working directory until destruction.
 */
#include "temporaryinstalldir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TemporaryInstallDir::TemporaryInstallDir(const QStringList& files)
    : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid())
        return;
    const QString bin = qEnvironmentVariable("TRASVIO_BIN_DIR", m_previous);
    m_valid = true;
    for (const QString& name : files) {
        const QString target = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Copying goes on after a failure so every file is tried; one failure leaves m_valid
        // false.
        m_valid = QFile::copy(QDir(bin).filePath(name), target) && m_valid;
    }
    m_valid = QDir::setCurrent(m_dir.path()) && m_valid;
}

TemporaryInstallDir::~TemporaryInstallDir()
{
    QDir::setCurrent(m_previous);
}
