#ifndef TRASVIO_DEMO_EVENTS_H
#define TRASVIO_DEMO_EVENTS_H

#include "events.pb.h"

#include <QtGlobal>

class DemoFleet;
class DemoJourney;
class PacketTestServer;

// The history of one vehicle over a period, read from its simulated journey:
// one GPS point every `stepSeconds` (on whole multiples of it, so that two
// periods show the same points) and at every start and end of a trip or a
// parking, a slice per trip and parking, four sensors (fuel with a refuel in
// the afternoon and now and then a drain at night, ignition, power, a door),
// speeding and ignition events. The same object and period always give the
// same data.
PBEvents makeDemoEvents(
    const DemoJourney& journey, uint timeStart, uint timeEnd, int stepSeconds = 30);
// The same for the demonstration's journey of `idDev`.
PBEvents makeDemoEvents(uint idDev, uint timeStart, uint timeEnd, int stepSeconds = 30);

// What the vehicle's sensors read at `time`, as its charts show them: the
// fuel in litres and the supply voltage.
double demoFuelLevel(const DemoJourney& journey, qint64 time);
double demoPower(const DemoJourney& journey, qint64 time, bool moving);

// Answers every events request with the object's history over the asked
// period, up to the moment its last state was sent and not beyond: the
// fleet's journeys and clock when a fleet is given, else the demonstration
// journey of any id up to now.
void installDemoEvents(PacketTestServer& server, const DemoFleet* fleet = nullptr);

#endif
