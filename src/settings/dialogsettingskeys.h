#ifndef TRASVIO_DIALOGSETTINGSKEYS_H
#define TRASVIO_DIALOGSETTINGSKEYS_H

// Keys of "options.ini" that the settings dialog and the updater own.
namespace SettingsKeys {

constexpr char AutoInstall[] = "AutoInstall";

} // namespace SettingsKeys

#endif
