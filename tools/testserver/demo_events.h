#ifndef TRASVIO_DEMO_EVENTS_H
#define TRASVIO_DEMO_EVENTS_H

#include "events.pb.h"

class PacketTestServer;

// A plausible generated history of one vehicle around Moscow over a period:
// trips by day, parkings by night, one GPS point every `stepSeconds`, four
// sensors (fuel with refuels and a drain, ignition, power, a door), speeding
// and ignition events. The same object and period always give the same data.
PBEvents makeDemoEvents(uint idDev, uint timeStart, uint timeEnd, int stepSeconds = 30);

// Answers every events request with makeDemoEvents for its object and period.
void installDemoEvents(PacketTestServer& server);

#endif
