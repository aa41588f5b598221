/*
 * Keeps the installed packages in memory and in an XML file. Its root "Packages" holds one
 * "Package" per entry, each with Name, Version and an optional ISO ReleaseDate. refresh() replaces
 * the list from the file; updatePackage() changes one entry and rewrites the whole file through
 * write().
 */
#include "kdupdater/packagesinfo.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KDUpdater {

PackagesInfo::PackagesInfo(const QString& fileName)
    : m_fileName(fileName)
{
}

bool PackagesInfo::refresh()
{
    // The list is cleared first, so a failed read leaves no packages rather than the old ones.
    m_packages.clear();
    QFile file(m_fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "[KDUpdater] cannot read" << m_fileName;
        return false;
    }
    QXmlStreamReader xml(&file);
    QList<PackageInfo> packages;
    PackageInfo current;
    bool inPackage = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Name, Version and ReleaseDate count only inside a Package; elsewhere they are
            // ignored.
            const QStringRef name = xml.name();
            if (name == QLatin1String("Package")) {
                current = PackageInfo();
                inPackage = true;
            } else if (inPackage && name == QLatin1String("Name")) {
                current.name = xml.readElementText().trimmed();
            } else if (inPackage && name == QLatin1String("Version")) {
                current.version = xml.readElementText().trimmed();
            } else if (inPackage && name == QLatin1String("ReleaseDate")) {
                // A missing or malformed date gives an invalid QDate.
                current.releaseDate
                    = QDate::fromString(xml.readElementText().trimmed(), Qt::ISODate);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("Package")) {
            inPackage = false;
            // A Package without a Name is dropped. Duplicate names are both kept, and
            // findPackageInfo finds the first.
            if (!current.name.isEmpty())
                packages.append(current);
        }
    }
    if (xml.hasError()) {
        qWarning() << "[KDUpdater] bad packages file" << m_fileName << xml.errorString();
        return false;
    }
    // The new list is taken only once the whole file parsed without error.
    m_packages = packages;
    return true;
}

int PackagesInfo::findPackageInfo(const QString& name) const
{
    for (int i = 0; i < m_packages.size(); ++i) {
        if (m_packages.at(i).name == name)
            return i;
    }
    return -1;
}

bool PackagesInfo::updatePackage(
    const QString& name, const QString& version, const QDate& releaseDate)
{
    // The next refresh would drop a nameless entry, so one is refused here.
    if (name.isEmpty())
        return false;
    const int index = findPackageInfo(name);
    PackageInfo info { name, version, releaseDate };
    if (index < 0)
        m_packages.append(info);
    else
        m_packages[index] = info;
    // The list is changed even when writing fails, so memory and file can differ until the next
    // refresh.
    return write();
}

bool PackagesInfo::write() const
{
    // QSaveFile writes to a temporary file and replaces the packages file only on commit, so a
    // failed write leaves the old file whole.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "[KDUpdater] cannot write" << m_fileName;
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Packages"));
    for (const PackageInfo& p : m_packages) {
        xml.writeStartElement(QStringLiteral("Package"));
        xml.writeTextElement(QStringLiteral("Name"), p.name);
        xml.writeTextElement(QStringLiteral("Version"), p.version);
        // An invalid date is left out, and refresh reads it back as invalid.
        if (p.releaseDate.isValid())
            xml.writeTextElement(
                QStringLiteral("ReleaseDate"), p.releaseDate.toString(Qt::ISODate));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError() && file.commit();
}

} // namespace KDUpdater
