#ifndef TRASVIO_UPDATERHOST_H
#define TRASVIO_UPDATERHOST_H

class QMainWindow;
class QSettings;
class QString;

// What an update check needs from the window that started it. The main
// window implements it; every call is made on the GUI thread.
class UpdaterHost
{
public:
    virtual ~UpdaterHost() = default;

    // Parent of the updater's dialogs; its status bar takes the download
    // progress and the install button.
    virtual QMainWindow* updaterWindow() = 0;
    // The window's settings object on "options.ini", or null.
    virtual QSettings* updaterSettings() = 0;
    // A transient hint over the window; nothing when it has no hint layout.
    virtual void showUpdaterHint(const QString& text, int kind, int showTime, int opacity) = 0;
    // Shows what is new in this version `delayMs` milliseconds later.
    virtual void showWhatsNew(int delayMs) = 0;
    // The user wants the downloaded updates installed now.
    virtual void onInstallUpdatesRequested() = 0;
};

#endif
