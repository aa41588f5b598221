#ifndef TRASVIO_DEMO_DEVICES_H
#define TRASVIO_DEMO_DEVICES_H

class DemoFleet;
class PacketTestServer;

// Object editing and commands on the local test server: saves objects and
// their information rows and sensors, checks new terminals for conflicts,
// and plays SMS/GPRS exchanges back to the command panel's log. Saved
// objects go into `fleet`, when given, so that the program's list shows them.
void installDemoDevices(PacketTestServer& server, DemoFleet* fleet = nullptr);

#endif
