/*
 * Registers the geozones resource file once per process, however often it is called.
 */
#include "geozoneresources.h"

#include <QtGlobal>

static void registerGeozoneResources()
{
    Q_INIT_RESOURCE(geozones);
}

void initGeozoneResources()
{
    static const bool done = [] {
        registerGeozoneResources();
        return true;
    }();
    Q_UNUSED(done);
}
