/*
 * Names the files of an installation directory and holds its package list, which is rebuilt and
 * read again whenever the directory changes.
 */
#include "kdupdater/target.h"

#include "kdupdater/packagesinfo.h"

#include <QDir>

namespace KDUpdater {

Target::Target()
{
    // Until setDirectory is called, the current working directory is used.
    setDirectory(QStringLiteral("."));
}

Target::~Target() = default;

void Target::setDirectory(const QString& dir)
{
    m_directory = dir;
    m_packages.reset(new PackagesInfo(packagesXMLFileName()));
    // The result is not checked: an unreadable file leaves an empty list.
    m_packages->refresh();
}

static QString inDirectory(const QString& dir, const QString& name)
{
    // cleanPath removes doubled slashes and a leading "./". "." gives "Packages.xml", and
    // "/opt/app/" gives "/opt/app/Packages.xml".
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}

QString Target::packagesXMLFileName() const
{
    return inDirectory(m_directory, QStringLiteral("Packages.xml"));
}

QString Target::updateSourcesXMLFileName() const
{
    return inDirectory(m_directory, QStringLiteral("UpdateSources.xml"));
}

QString Target::updatesDirectory() const
{
    return inDirectory(m_directory, QStringLiteral("updates"));
}

} // namespace KDUpdater
