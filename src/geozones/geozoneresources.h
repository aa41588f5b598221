#ifndef TRASVIO_GEOZONERESOURCES_H
#define TRASVIO_GEOZONERESOURCES_H

// Registers the pictures of the geozone windows (":/img/..."), and the device
// windows' ones they share. They live in the program's static library, where
// the linker may drop resources nobody references.
void initGeozoneResources();

#endif
