#ifndef KELMORA_SETTINGSKEYS_H
#define KELMORA_SETTINGSKEYS_H

#include <QVariant>

class QSettings;
class QString;

// Every key of "options.ini" is spelled once, here. INI keys are case-sensitive
// on Linux while older files and some parts of the program spell a few keys
// with other capitals; readSetting() finds those too, writeSetting() leaves
// only the spelling given here.
//
// Add new keys to the namespace below, grouped by the part that owns them.
namespace SettingsKeys {

// Start-up and logging
constexpr char Version[] = "Version";
constexpr char Host[] = "Host";
constexpr char DeviceStatusMask[] = "DevicesTab/DeviceStatusMask";
constexpr char SoftOpenGL[] = "SoftOpenGL";
constexpr char Debug[] = "Debug";
constexpr char WriteLog[] = "writeLog";
constexpr char MapNoYandex[] = "Map/NoYandex";
constexpr char MapNoGoogle[] = "Map/NoGoogle";

// Account
constexpr char User[] = "user";
constexpr char Pass[] = "pass";
constexpr char Database[] = "database";
constexpr char IdServer[] = "idServer";

// Local cache
constexpr char CleanDB[] = "CleanDB";

// Main window
constexpr char GuardMode[] = "GuardMode";
constexpr char JsTimeout[] = "jsTimeout";
constexpr char Ssl[] = "SSL";
constexpr char ClientKey[] = "clientKey";
constexpr char JsGeocoder[] = "JSGeocoder";
constexpr char HttpGeocoder[] = "HTTPGeocoder";
constexpr char GeocoderExclude[] = "GeocoderExclude";
constexpr char GeoZonesLayer[] = "GeoZonesLayer";
constexpr char ListenChannels[] = "Notices/ListenChannels";
constexpr char EventsFilter[] = "Settings/EventsFilter";
constexpr char ShowCharts[] = "showCharts";
constexpr char ProxyEnabled[] = "Proxy/Enabled";
constexpr char ProxyHostName[] = "Proxy/HostName";
constexpr char ProxyPort[] = "Proxy/Port";
constexpr char ProxyUser[] = "Proxy/User";
constexpr char ProxyPassword[] = "Proxy/Password";
constexpr char MapGroupsCluster[] = "Map/GroupsCluster";
constexpr char MapAnimation[] = "Map/Animation";
constexpr char AutoInstall[] = "AutoInstall";
constexpr char HasNewUpdates[] = "HasNewUpdates";
constexpr char WhatsNewIssue[] = "WhatsNewIssue";

// Settings dialog
constexpr char MapUrl[] = "Map/Url";
constexpr char MapNo2GIS[] = "Map/No2GIS";
constexpr char MapNoBing[] = "Map/NoBing";
constexpr char NoticesSound[] = "Notices/Sound";
constexpr char NoticesRiseOnNew[] = "Notices/RiseOnNew";
// Guard console
constexpr char GuardsGroupNames[] = "ModSecurity/GuardsGroupNames";
constexpr char UseReportForm[] = "ModSecurity/UseReportForm";
constexpr char AlarmSolutions[] = "ModSecurity/Solutions";
constexpr char AlarmOperators[] = "ModSecurity/Operators";

// Objects page
constexpr char DashboardMask[] = "DashboardMask";

// Chart dock: the track strips shown
constexpr char ChartsMove[] = "Charts/Move";
constexpr char ChartsSpeed[] = "Charts/Speed";
constexpr char ChartsSatellites[] = "Charts/Satellites";

// Reports page
constexpr char ReportsJsonConf[] = "Reports/jsonConf";
constexpr char ReportsConfigs[] = "Reports/Configs";

} // namespace SettingsKeys

// The value of `key`; when it is absent, the value stored under the same key
// in other capitals; else `defaultValue`.
QVariant readSetting(
    const QSettings& settings, const QString& key, const QVariant& defaultValue = QVariant());

// Stores `value` under `key` and removes the key's other spellings, so that
// an older spelling can never shadow or contradict the canonical one.
void writeSetting(QSettings& settings, const QString& key, const QVariant& value);

#endif
