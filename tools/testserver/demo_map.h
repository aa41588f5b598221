#ifndef TRASVIO_DEMO_MAP_H
#define TRASVIO_DEMO_MAP_H

#include "httptestserver.h"

#include <memory>

// The HTTP side of the local test server: the map page shipped beside the
// program under "/map/", and a reverse geocoder under "/reverse/" that
// answers plausible Moscow addresses in GeocodeJSON.
std::unique_ptr<HttpTestServer> startDemoMapServer(quint16 port);

#endif
