#ifndef TRASVIO_APPLOGGING_H
#define TRASVIO_APPLOGGING_H

#include "corelogging.h"

// The log categories of the program's subsystems, one each; the common
// library's (network, cache, models) are in corelogging.h. A user turns a
// subsystem's messages on or off with QT_LOGGING_RULES, for example
// QT_LOGGING_RULES="trasvio.*.debug=false;trasvio.reports.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcStartup) // trasvio.startup: start-up, settings file, log files
Q_DECLARE_LOGGING_CATEGORY(lcSession) // trasvio.session: log-in outcome and connection checks
Q_DECLARE_LOGGING_CATEGORY(lcWindow) // trasvio.window: the main window and its docks
Q_DECLARE_LOGGING_CATEGORY(lcObjects) // trasvio.objects: the objects list and its views
Q_DECLARE_LOGGING_CATEGORY(lcMap) // trasvio.map: the map page, scripts and geocoding
Q_DECLARE_LOGGING_CATEGORY(lcGeozones) // trasvio.geozones
Q_DECLARE_LOGGING_CATEGORY(lcEvents) // trasvio.events
Q_DECLARE_LOGGING_CATEGORY(lcNotices) // trasvio.notices
Q_DECLARE_LOGGING_CATEGORY(lcAlarms) // trasvio.alarms: the guard console
Q_DECLARE_LOGGING_CATEGORY(lcCharts) // trasvio.charts
Q_DECLARE_LOGGING_CATEGORY(lcDevices) // trasvio.devices: device editor and wizard
Q_DECLARE_LOGGING_CATEGORY(lcCommands) // trasvio.commands: SMS and GPRS commands
Q_DECLARE_LOGGING_CATEGORY(lcReports) // trasvio.reports
Q_DECLARE_LOGGING_CATEGORY(lcPlugins) // trasvio.plugins: the plug-in loader
Q_DECLARE_LOGGING_CATEGORY(lcUpdates) // trasvio.updates: the application updater
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // trasvio.settings: the settings dialog and templates

#endif
