#ifndef TRASVIO_DEVICERESOURCES_H
#define TRASVIO_DEVICERESOURCES_H

#include <QString>

// Registers the pictures of the device and command windows (":/img/...").
// They live in the program's static library, where the linker may drop
// resources nobody references; every window that uses them calls this first.
void initDeviceResources();

// The image file of a device icon: "images/devices/<id>.png" under the
// per-user data directory, where the objects list downloads the icons.
QString deviceIconFile(int idIcon);

#endif
