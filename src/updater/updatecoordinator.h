#ifndef TRASVIO_UPDATECOORDINATOR_H
#define TRASVIO_UPDATECOORDINATOR_H

#include <QObject>
#include <QPointer>

class ApplicationUpdater;
class PBAppUpdates;
class QMainWindow;
class QPushButton;
class QSettings;

// Runs the update checks of the window: one at a time, the "Обновления"
// button in the status bar while updates wait to be downloaded, the offer to
// install updates already downloaded, the "Установить обновления" button
// when the user put the install off, and the install at the program's end.
class UpdateCoordinator : public QObject
{
    Q_OBJECT
public:
    // `window` parents the dialogs and its status bar takes the buttons;
    // `settings` are the window's. Neither is owned; both outlive this.
    UpdateCoordinator(QMainWindow* window, QSettings* settings, QObject* parent = nullptr);
    ~UpdateCoordinator() override;

    // `userCheck`: the user asked (menu or button), so a running check is
    // reported; the start-up check (`initCheck`) takes the same steps.
    void checkForUpdates(bool userCheck, bool initCheck);
    // The server announced new updates (and perhaps their source).
    void onAppUpdatesNotice(const PBAppUpdates& updates);
    // The user wants the downloaded updates installed: they are installed as
    // the program ends (installIfRequested), and installRequested asks the
    // program to end.
    void requestInstall();
    // At the program's end: installs when asked for and ready.
    void installIfRequested();
    // Closing: a running check stops, the buttons go.
    void shutDown();

    bool isChecking() const { return !m_updater.isNull(); }
    bool updatesReady() const { return m_updatesReady; }

signals:
    // A transient hint over the window.
    void hintRequested(const QString& text, int kind, int showTime, int opacity);
    // What is new in this version, to be shown `delayMs` milliseconds later.
    void whatsNewRequested(int delayMs);
    // The install was asked for: the program should end, and installs then.
    void installRequested();

private:
    void showUpdatesButton();
    void hideUpdatesButton();
    void showInstallButton();
    // A button in the window's status bar, drawn as the update buttons are.
    QPushButton* addButton(const QString& text);
    void removeButton(QPointer<QPushButton>& button);

    QPointer<QMainWindow> m_window;
    QSettings* m_settings;
    QPointer<ApplicationUpdater> m_updater;
    bool m_updatesReady = false;
    bool m_installOnExit = false;
    // Children of the status bar once placed, so they may go with the window.
    QPointer<QPushButton> m_updatesButton;
    QPointer<QPushButton> m_installButton;
};

#endif
