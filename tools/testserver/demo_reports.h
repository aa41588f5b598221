#ifndef TRASVIO_TESTSERVER_DEMO_REPORTS_H
#define TRASVIO_TESTSERVER_DEMO_REPORTS_H

#include "reports.pb.h"

class DemoFleet;
class PacketTestServer;

// The final answer to a report request, read from the same journeys as the
// objects' events (so a report shows the trips, parkings and distances of
// the events tab), up to each object's last state. By the request's script:
// "trips" (anything else too) gives a table of trips and one of parkings,
// "summary" the distance, moving and parking time of each object in each
// part of the period (days or shifts of the request's partition), and
// "geozones" visits of the checked geozones. Every table names its objects
// in a column "name".
PBDeviceReportList makeDemoReport(const PBGetDeviceReportList& request, const DemoFleet* fleet);

// Answers report requests: a few progress answers, then makeDemoReport.
void installDemoReports(PacketTestServer& server, const DemoFleet* fleet = nullptr);

#endif
