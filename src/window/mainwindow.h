#ifndef TRASVIO_MAINWINDOW_H
#define TRASVIO_MAINWINDOW_H

#include "session/localcache.h"
#include "commondata.h"
#include "noticesinterface.h"
#include "updater/updaterhost.h"
#include "useraccount.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>

class ApplicationUpdater;
class HintLabel;
class HintLayout;
class MonitoringWidget;
class MyWebSocketClient;
class PBAppUpdates;
class QLabel;
class QPushButton;
class QSettings;
class QTimer;
class QWebView;

// The name suggested for a screenshot of the map: the documents folder,
// "Карта ", the current object's name in quotes when there is one, the time.
QString screenshotFileName(const QString& objectName, const QDateTime& time);

// The program's only top-level window: it creates every part, wires them to
// each other and reacts to the log-in and the connection state. Behaviour
// lives in the parts; the window assembles them.
class MainWindow : public QMainWindow, public UpdaterHost
{
    Q_OBJECT
    Q_PROPERTY(bool isTerminated READ getIsTerminated WRITE setIsTerminated NOTIFY
                   isTerminatedChanged)
public:
    MainWindow();
    ~MainWindow() override;

    bool getIsTerminated() const { return isTerminated; }
    void setIsTerminated(bool value);

    // Read access for the parts that the window hands its context to.
    MyWebSocketClient* webSocketClient() const { return client; }
    HintLayout* hints() const { return hintLayout; }
    MonitoringWidget* monitoring() const { return monitoringWidget; }
    CommonData* sharedData() { return &commonData; }
    UserAccount* userAccount() { return &account; }
    QSqlDatabase* database() { return cache.database(); }
    QSettings* settingsStore() const { return settings; }
    QLabel* connectionLabel() const { return statusLabel; }

    // What an update check uses of the window.
    QMainWindow* updaterWindow() override { return this; }
    QSettings* updaterSettings() override { return settings; }
    void showUpdaterHint(const QString& text, int kind, int showTime, int opacity) override;
    void showWhatsNew(int delayMs) override;

signals:
    void isTerminatedChanged();
    void timeZoneChanged();
    void authSuccess();
    void authFailed();

public slots:
    void onInstallUpdatesRequested() override;
    bool init();
    void onInitComplited();
    void checkForUpdates(bool userCheck, bool initCheck);
    void checkForUpdates(bool userCheck);
    void aboutApplication();
    void reset();
    void start();
    void onAuthChanged();
    void showAuthDialog();
    void showDialogSettings();
    void applySettings();
    void updateTrafficStat(qint64 size);
    void onNetworkError();
    void onNetworkSuccess();
    void setHomeLocation();
    void onNoticeClicked(QJsonObject notice);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool initNoticesWidget();
    bool initAlarmWidget();
    bool initStatusBar();
    bool initMainMenu();
    bool connectWidgets();
    void connectClient();
    void applyProxySettings();
    void testSecureConnection();
    void showUpdatesButton();
    void hideUpdatesButton();
    void onAppUpdatesNotice(const PBAppUpdates& updates);
    void takeScreenshot();
    void showHint(HintLabel** slot, const QString& text, int kind, int showTime);
    void removeHint(HintLabel** slot);

    bool isTerminated = false;
    UserAccount account;
    CommonData commonData;
    QPointer<ApplicationUpdater> updater;
    bool updatesReady = false;
    bool installOnExit = false;
    QPushButton* updatesButton = nullptr;
    MyWebSocketClient* client = nullptr;
    MonitoringWidget* monitoringWidget = nullptr;
    NoticesInterface noticesInterface;
    QSettings* settings = nullptr;
    LocalCache cache;
    QLabel* statusLabel = nullptr;
    HintLayout* hintLayout = nullptr;
    HintLabel* connErrorHint = nullptr;
    QWebView* webView = nullptr;
    QPointer<QTimer> alarmSoundTimer;
    bool initOk = false;
    HintLabel* demoHint = nullptr;
    HintLabel* authHint = nullptr;
    QString baseTitle;
};

#endif
