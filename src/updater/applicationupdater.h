#ifndef TRASVIO_APPLICATIONUPDATER_H
#define TRASVIO_APPLICATIONUPDATER_H

#include <QObject>
#include <QPointer>

class QProgressDialog;
class QWidget;
class UpdaterHost;
class UpdaterWidget;

namespace KDUpdater {
class Target;
class UpdateFinder;
} // namespace KDUpdater

// One update check: finds updates of the installed packages, lists them,
// downloads them into "./updates/" and records them in "./updates.json".
// It deletes itself when the check is over. The static functions hand the
// download over to the external updater and, at the next start, record what
// that installed.
class ApplicationUpdater : public QObject
{
    Q_OBJECT
public:
    ApplicationUpdater(UpdaterHost* mainWindow, bool userCheck, bool autoInstall);
    ~ApplicationUpdater() override;

    void doWork();
    bool checkForUpdates();

    // Starts the external updater when a download waits to be installed;
    // true when it was started (the program should then end).
    static bool installUpdates();
    // Records the packages the external updater installed and clears its
    // markers.
    static void completeInstallUpdates();

signals:
    void aborted();
    void newUpdatesAvaible();
    void updatesDownloaded();

public slots:
    void abort();
    void downloadlUpdates();

private:
    void showUpdaterWidget();
    bool writeUpdatesJson();
    QWidget* dialogParent() const;

    UpdaterHost* m_mainWindow;
    UpdaterWidget* m_widget = nullptr;
    KDUpdater::Target* m_target = nullptr;
    KDUpdater::UpdateFinder* m_finder = nullptr;
    QPointer<QProgressDialog> m_progress;
    bool m_updatesFound = false;
    bool m_userCheck;
    bool m_autoInstall;
};

#endif
