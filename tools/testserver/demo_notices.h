#ifndef TRASVIO_DEMO_NOTICES_H
#define TRASVIO_DEMO_NOTICES_H

class PacketTestServer;

// Answers notice subscriptions with a few recent notices and then pushes a
// new one on the subscribed channels every `intervalMs`.
void installDemoNotices(PacketTestServer& server, int intervalMs = 25000);

#endif
