/*
 * Registers the device windows' compiled resources once per process and builds the local path of a
 * device icon image.
 */
#include "deviceresources.h"

#include <QStandardPaths>

static void registerDeviceResources()
{
    Q_INIT_RESOURCE(commands);
}

void initDeviceResources()
{
    // A function-local static is initialised only once, so later calls do not register the
    // resources again.
    static const bool done = [] {
        registerDeviceResources();
        return true;
    }();
    Q_UNUSED(done);
}

QString deviceIconFile(int idIcon)
{
    // For example, idIcon 5 gives "<app data>/images/devices/5.png".
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/images/devices/") + QString::number(idIcon) + QStringLiteral(".png");
}
