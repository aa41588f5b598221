#ifndef TRASVIO_DEMO_NOTICES_H
#define TRASVIO_DEMO_NOTICES_H

class DemoFleet;
class PacketTestServer;

// Answers notice subscriptions with a few recent notices and then pushes a
// new one on the subscribed channels every `intervalMs`. Each names an
// object of `fleet` and where it is (objects of the demonstration's journeys
// with made-up names without one).
void installDemoNotices(
    PacketTestServer& server, int intervalMs = 25000, const DemoFleet* fleet = nullptr);

#endif
