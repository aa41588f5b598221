#ifndef TRASVIO_APPLICATIONUPDATER_H
#define TRASVIO_APPLICATIONUPDATER_H

#include <QObject>
#include <QPointer>

class QProgressDialog;
class QWidget;
class UpdateCheck;
class UpdaterHost;
class UpdaterWidget;

// The dialogs of one update check: the search's progress, the list of the
// updates found, the outcome boxes and the offer to install. The steps
// themselves are an UpdateCheck's. It deletes itself when the check is over.
class ApplicationUpdater : public QObject
{
    Q_OBJECT
public:
    ApplicationUpdater(UpdaterHost* mainWindow, bool userCheck, bool autoInstall);
    ~ApplicationUpdater() override;

    void doWork();
    bool checkForUpdates();

signals:
    void aborted();
    void newUpdatesAvaible();
    void updatesDownloaded();

public slots:
    void abort();
    void downloadlUpdates();

private:
    void showUpdaterWidget();
    void offerInstall();
    QWidget* dialogParent() const;

    UpdaterHost* m_mainWindow;
    UpdateCheck* m_check;
    UpdaterWidget* m_widget = nullptr;
    QPointer<QProgressDialog> m_progress;
    bool m_updatesFound = false;
    bool m_userCheck;
    bool m_autoInstall;
};

#endif
