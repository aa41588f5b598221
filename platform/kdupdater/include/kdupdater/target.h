#ifndef KDUPDATER_TARGET_H
#define KDUPDATER_TARGET_H

#include <QString>

#include <memory>

namespace KDUpdater {

class PackagesInfo;

// The installation that is updated: a directory holding the update sources
// file "UpdateSources.xml", the packages file "Packages.xml" and, during a
// download, the folder "updates/".
class Target
{
public:
    Target();
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    void setDirectory(const QString& dir);
    QString directory() const { return m_directory; }

    QString packagesXMLFileName() const;
    QString updateSourcesXMLFileName() const;
    QString updatesDirectory() const;

    // The installed packages, read from the packages file when the directory
    // was set.
    PackagesInfo* packagesInfo() const { return m_packages.get(); }

private:
    QString m_directory;
    std::unique_ptr<PackagesInfo> m_packages;
};

} // namespace KDUpdater

#endif
