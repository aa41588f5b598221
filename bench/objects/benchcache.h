#ifndef TRASVIO_BENCH_BENCHCACHE_H
#define TRASVIO_BENCH_BENCHCACHE_H

#include "temporarycache.h"

#include <QCoreApplication>
#include <QDir>

// A cache from the template of this build (<build>/bin/data/mon.db2.ref).
inline QString benchTemplate()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../bin/data/mon.db2.ref"));
}

#endif
