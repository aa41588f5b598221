#ifndef TRASVIO_TESTSERVER_DEMO_REPORTS_H
#define TRASVIO_TESTSERVER_DEMO_REPORTS_H

class PacketTestServer;

// Answers report requests: a few progress answers, then tables made up for
// the requested objects and period, shaped by the request's script
// ("trips", "summary", "geozones"; anything else gets the trips).
void installDemoReports(PacketTestServer& server);

#endif
