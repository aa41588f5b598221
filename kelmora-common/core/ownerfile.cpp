/*
 * Creates files and folders that only their owner can read. On Unix a missing file is first made
 * by the system call with mode 0600 and only then opened by Qt; elsewhere the permissions are set
 * right after Qt creates the file. Folders are made one level at a time, each restricted as soon
 * as it exists.
 */
#include "ownerfile.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool openOwnerOnly(QFile& file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    if ((mode & QIODevice::WriteOnly) && !file.exists()) {
        const QByteArray path = QFile::encodeName(file.fileName());
        // With the empty file already created owner-only, QFile opens an existing file, so the
        // mode holds from creation on. The umask can only take permission bits away.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0)
            ::close(fd);
    }
#else
    const bool created = (mode & QIODevice::WriteOnly) && !file.exists();
#endif
    if (!file.open(mode))
        return false;
#ifndef Q_OS_UNIX
    if (created)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    return true;
}

bool makeOwnerOnlyPath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    QString at = absolute;
    // Walks up from the path, collecting every level that does not exist, outermost first. It
    // stops at the root, whose parent is itself.
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& dir : qAsConst(missing)) {
        // A failed mkdir ends the loop; the result is then judged by whether the full path is a
        // folder.
        if (!QDir().mkdir(dir))
            break;
        QFile::setPermissions(
            dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(absolute).isDir();
}
