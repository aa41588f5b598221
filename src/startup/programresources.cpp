#include "programresources.h"

#include "devices/deviceresources.h"
#include "geozones/geozoneresources.h"

// Q_INIT_RESOURCE declares the registration function, which lives at global
// scope: it must be used outside any namespace.
static void registerFeatureResources()
{
    Q_INIT_RESOURCE(objects);
    Q_INIT_RESOURCE(advancedsearch);
    Q_INIT_RESOURCE(events);
    Q_INIT_RESOURCE(notices);
    Q_INIT_RESOURCE(reports);
    Q_INIT_RESOURCE(whatsnew);
}

void initProgramResources()
{
    static const bool done = [] {
        registerFeatureResources();
        return true;
    }();
    Q_UNUSED(done);
    initDeviceResources();
    initGeozoneResources();
}
