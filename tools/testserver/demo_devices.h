#ifndef TRASVIO_DEMO_DEVICES_H
#define TRASVIO_DEMO_DEVICES_H

class PacketTestServer;

// Object editing and commands on the local test server: saves objects and
// their information rows and sensors, checks new terminals for conflicts,
// and plays SMS/GPRS exchanges back to the command panel's log.
void installDemoDevices(PacketTestServer& server);

#endif
