#ifndef TRASVIO_TEST_TEMPORARYINSTALLDIR_H
#define TRASVIO_TEST_TEMPORARYINSTALLDIR_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The program opens its shipped files relative to the working directory.
// Tests that let it write there (update sources, downloaded updates) run in
// a private copy: the chosen files of <build>/bin are copied into a
// temporary directory, which becomes the working directory until this object
// goes away.
class TemporaryInstallDir
{
public:
    explicit TemporaryInstallDir(const QStringList& files = { QStringLiteral("data/mon.db2.ref") });
    ~TemporaryInstallDir();
    TemporaryInstallDir(const TemporaryInstallDir&) = delete;
    TemporaryInstallDir& operator=(const TemporaryInstallDir&) = delete;

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_valid = false;
};

#endif
