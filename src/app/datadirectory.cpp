#include "datadirectory.h"
#include "applogging.h"

#include "ownerfile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString dataDirectoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool ensureDataDirectory(const QString& path)
{
    // All missing parents too: on a fresh Linux account even the base
    // location may not exist yet. What is made here is the user's alone.
    if (makeOwnerOnlyPath(path))
        return true;
    qCCritical(lcStartup) << "[Data directory] cannot create" << path;
    return false;
}
