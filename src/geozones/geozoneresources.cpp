#include "geozoneresources.h"
#include "devices/deviceresources.h"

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
    initDeviceResources();
}
