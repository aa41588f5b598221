#ifndef TRASVIO_DEMO_GUARD_H
#define TRASVIO_DEMO_GUARD_H

class PacketTestServer;

// The guard console's and the logbook's procedures: alarm details, alarm
// cancellation and reports, the objects' logbooks and new comments.
void installGuardDemo(PacketTestServer& server);

#endif
