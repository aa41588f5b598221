#ifndef TRASVIO_DEMO_GEOZONES_H
#define TRASVIO_DEMO_GEOZONES_H

class PacketTestServer;

// Demonstration geozone groups, geozones and routes around Moscow, answered
// to the geozone and route requests (always the full lists).
void serveDemoGeozones(PacketTestServer& server);

#endif
