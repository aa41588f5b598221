#ifndef TRASVIO_UPDATEAPPLIER_H
#define TRASVIO_UPDATEAPPLIER_H

#include <QString>
#include <QStringList>

// Installs the packages that the program downloaded: reads "updates.json" in
// the installation directory, unpacks each package archive from "updates/"
// over the installation and leaves the markers the program reads at its next
// start ("updates/<name>.installed" per package, then "updates/.installed").
class UpdateApplier
{
public:
    explicit UpdateApplier(const QString& installDir);

    // True when every listed package was installed. On failure
    // "updates.json" is removed, so that the program does not hand the same
    // broken download over again at every start.
    bool run();

    QStringList log() const { return m_log; }

    // Whether an archive entry stays inside the folder it is unpacked into:
    // no absolute path, no drive, no ".." segment.
    static bool isSafeEntryName(const QString& name);

private:
    bool installPackage(const QString& archive, QString* error);
    QString packageFile(const QString& fileName) const;
    void note(const QString& line);

    QString m_dir;
    QStringList m_log;
};

#endif
