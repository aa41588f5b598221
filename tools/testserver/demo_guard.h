#ifndef TRASVIO_DEMO_GUARD_H
#define TRASVIO_DEMO_GUARD_H

class DemoFleet;
class PacketTestServer;

// The guard console's and the logbook's procedures: alarm details, alarm
// cancellation and reports, the objects' logbooks and new comments. With a
// fleet, one object after another raises its alarm now and then; it goes
// down when the operator cancels it or after a while.
void installGuardDemo(PacketTestServer& server, DemoFleet* fleet = nullptr);

#endif
