#ifndef KDUPDATER_PACKAGESINFO_H
#define KDUPDATER_PACKAGESINFO_H

#include <QDate>
#include <QList>
#include <QString>

namespace KDUpdater {

struct PackageInfo
{
    QString name;
    QString version;
    QDate releaseDate;
};

// The installed packages, kept in the packages file of a target
// (see platform/README.md for its format).
class PackagesInfo
{
public:
    explicit PackagesInfo(const QString& fileName);

    QString fileName() const { return m_fileName; }

    // Reads the file again; a missing file means no package is installed.
    // False when the file exists but cannot be read or parsed.
    bool refresh();

    QList<PackageInfo> packageInfos() const { return m_packages; }
    // Index of the package, or -1.
    int findPackageInfo(const QString& name) const;
    PackageInfo packageInfo(int index) const { return m_packages.value(index); }

    // Records `name` as installed in `version`, released on `releaseDate`,
    // and writes the file at once. False when it cannot be written.
    bool updatePackage(const QString& name, const QString& version, const QDate& releaseDate);

private:
    bool write() const;

    QString m_fileName;
    QList<PackageInfo> m_packages;
};

} // namespace KDUpdater

#endif
