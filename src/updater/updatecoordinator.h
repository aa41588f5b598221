#ifndef TRASVIO_UPDATECOORDINATOR_H
#define TRASVIO_UPDATECOORDINATOR_H

#include <QObject>
#include <QPointer>

class ApplicationUpdater;
class PBAppUpdates;
class QPushButton;
class QSettings;
class QStatusBar;
class QWidget;
class UpdaterHost;

// Runs the update checks of the window: one at a time, the "Обновления"
// button in the status bar while updates wait to be downloaded, the offer to
// install updates already downloaded, and the install at the program's end.
class UpdateCoordinator : public QObject
{
    Q_OBJECT
public:
    // `host` is the window; `statusBar` takes the button. Neither is owned.
    UpdateCoordinator(UpdaterHost* host, QWidget* window, QStatusBar* statusBar,
        QSettings* settings, QObject* parent = nullptr);
    ~UpdateCoordinator() override;

    // `userCheck`: the user asked (menu or button), so a running check is
    // reported; the start-up check (`initCheck`) takes the same steps.
    void checkForUpdates(bool userCheck, bool initCheck);
    // The server announced new updates (and perhaps their source).
    void onAppUpdatesNotice(const PBAppUpdates& updates);
    // The user wants the downloaded updates installed: the program quits and
    // installs them as it ends (installIfRequested).
    void requestInstall();
    // At the program's end: installs when asked for and ready.
    void installIfRequested();
    // Closing: a running check stops, the button goes.
    void shutDown();

    bool isChecking() const { return !m_updater.isNull(); }
    bool updatesReady() const { return m_updatesReady; }

private:
    void showUpdatesButton();
    void hideUpdatesButton();

    UpdaterHost* m_host;
    QWidget* m_window;
    QStatusBar* m_statusBar;
    QSettings* m_settings;
    QPointer<ApplicationUpdater> m_updater;
    bool m_updatesReady = false;
    bool m_installOnExit = false;
    QPushButton* m_updatesButton = nullptr;
};

#endif
