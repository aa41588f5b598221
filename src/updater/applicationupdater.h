#ifndef TRASVIO_APPLICATIONUPDATER_H
#define TRASVIO_APPLICATIONUPDATER_H

#include <QObject>
#include <QPointer>

class QMainWindow;
class QProgressDialog;
class QSettings;
class UpdateCheck;
class UpdaterWidget;

// The dialogs of one update check: the search's progress, the list of the
// updates found, the outcome boxes and the offer to install. The steps
// themselves are an UpdateCheck's. It deletes itself when the check is over.
// What it needs done outside its dialogs (a hint, what's new, the install)
// it asks for by its signals.
class ApplicationUpdater : public QObject
{
    Q_OBJECT
public:
    // `window` parents the dialogs and its status bar takes the download's
    // progress; without a window the check runs without any dialog.
    // `settings` (the window's, may be null) keeps the automatic-install
    // choice made in the list.
    ApplicationUpdater(QMainWindow* window, QSettings* settings, bool userCheck, bool autoInstall);
    ~ApplicationUpdater() override;

    void doWork();
    bool checkForUpdates();

signals:
    void aborted();
    void newUpdatesAvaible();
    void updatesDownloaded();
    // A transient hint over the window.
    void hintRequested(const QString& text, int kind, int showTime, int opacity);
    // What is new in this version, to be shown `delayMs` milliseconds later.
    void whatsNewRequested(int delayMs);
    // The downloaded updates: the user wants them installed now, or later
    // (then something must stay in reach to install them by).
    void installRequested();
    void installPostponed();

public slots:
    void abort();
    void downloadlUpdates();

private:
    void showUpdaterWidget();
    void offerInstall();

    QPointer<QMainWindow> m_window;
    QSettings* m_settings;
    UpdateCheck* m_check;
    UpdaterWidget* m_widget = nullptr;
    QPointer<QProgressDialog> m_progress;
    bool m_updatesFound = false;
    bool m_userCheck;
    bool m_autoInstall;
};

#endif
