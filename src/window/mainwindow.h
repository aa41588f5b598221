#ifndef TRASVIO_MAINWINDOW_H
#define TRASVIO_MAINWINDOW_H

#include "app/featurecontext.h"
#include "app/mainwindowhost.h"
#include "commondata.h"
#include "noticesinterface.h"
#include "session/session.h"
#include "useraccount.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>

class ChartDockWidget;
class SessionFeature;
class HintLabel;
class IconsDownloadManager;
class HintLayout;
class MainMenu;
class MapActions;
class AlarmsManager;
class MonitoringWidget;
class MyWebSocketClient;
class NoticesWidget;
class PBAppUpdates;
class QLabel;
class QSettings;
class QTimer;
class Geocoder;
class GeoZones;
class MyWebView;
class WebMap;
class UpdateCoordinator;

// The program's only top-level window. It assembles the parts and wires them:
// each feature is one object built in init() with the window's context (the
// client, the session's cache connection, the settings, CommonData, the
// account, the hints), started in start() after each log-in and reset in
// reset() when the log-in ends or the connection is lost. Behaviour lives in
// the parts: the session (session/), the monitoring dock and its pages, the
// menu (MainMenu), the update checks (UpdateCoordinator), the plug-ins
// (PluginLoader, through the dock).
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(
        bool isTerminated READ getIsTerminated WRITE setIsTerminated NOTIFY isTerminatedChanged)
public:
    MainWindow();
    ~MainWindow() override;

    bool getIsTerminated() const { return isTerminated; }
    void setIsTerminated(bool value);

    // Read access for the parts that the window hands its context to.
    MyWebSocketClient* webSocketClient() const { return client; }
    HintLayout* hints() const { return hintLayout; }
    MyWebView* mapView() const { return webView; }
    WebMap* objectsMap() const { return webMap; }
    // The one reverse geocoder of the program, for every part that shows
    // addresses; it lives as long as the window.
    Geocoder* addressGeocoder() const { return geocoder; }
    GeoZones* geozones() const { return geoZones; }
    MonitoringWidget* monitoring() const { return monitoringWidget; }
    // The guard console; null outside guard mode.
    AlarmsManager* alarms() const { return alarmsManager; }
    MainMenu* mainMenu() const { return menu; }
    CommonData* sharedData() { return &commonData; }
    UserAccount* userAccount() { return &account; }
    QSqlDatabase* database() { return session.database(); }
    QSettings* settingsStore() const { return settings; }
    // What each feature is built with; complete once init() has made the
    // client and the geocoder.
    const FeatureContext& featureContext() const { return context; }
    WindowHost* windowHost() { return &host; }
    QLabel* connectionLabel() const { return statusLabel; }

    // Where the first-run probe of the secure connection goes; tests point it
    // at a local server.
    void setSecureProbeUrl(const QUrl& url) { secureProbeUrl = url; }

    // What is new in this version: the changelog, or the splash of the news
    // while it has not been read; `delayMs` milliseconds later.
    void showWhatsNew(int delayMs);

signals:
    void isTerminatedChanged();
    void timeZoneChanged();
    void authSuccess();
    void authFailed();

public slots:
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
    void testSecureConnection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildContext();
    bool initNoticesWidget();
    bool initAlarmWidget();
    bool initBottomDock();
    bool initStatusBar();
    bool initMainMenu();
    bool connectWidgets();
    void connectClient();
    void applyProxySettings();
    // The settings dialog reloads the map page whatever changed; the
    // start-up reloads it only when its address changed meanwhile.
    void applyAllSettings(bool reloadUnchangedMap);
    void offerToDisableSsl();
    void showCacheFailure(LocalCache::Opening opening);
    void showHint(HintLabel** slot, const QString& text, int kind, int showTime);
    void removeHint(HintLabel** slot);
    // What the end of a log-in and a lost connection share: every feature
    // drops what belongs to the log-in, then the session ends.
    void endLogIn();
    // Takes the window's parts apart, once: at the close, or at the end of a
    // window that was never closed (the update path).
    void tearDown();

    // The parts the window builds and owns beyond its child widgets; the
    // pointer members below are the window's handles on them.
    struct Parts;
    std::unique_ptr<Parts> parts;

    bool isTerminated = false;
    // The features that start with each log-in and stop with it.
    QList<SessionFeature*> sessionFeatures;
    UserAccount account;
    CommonData commonData;
    MainWindowHost host { this };
    FeatureContext context;
    MyWebSocketClient* client = nullptr;
    MonitoringWidget* monitoringWidget = nullptr;
    AlarmsManager* alarmsManager = nullptr;
    NoticesWidget* noticesWidget = nullptr;
    ChartDockWidget* chartDock = nullptr;
    IconsDownloadManager* iconsManager = nullptr;
    MainMenu* menu = nullptr;
    UpdateCoordinator* updates = nullptr;
    NoticesInterface noticesInterface;
    QSettings* settings = nullptr;
    Session session;
    QLabel* statusLabel = nullptr;
    HintLayout* hintLayout = nullptr;
    HintLabel* connErrorHint = nullptr;
    MyWebView* webView = nullptr;
    Geocoder* geocoder = nullptr;
    GeoZones* geoZones = nullptr;
    WebMap* webMap = nullptr;
    MapActions* mapActions = nullptr;
    bool initOk = false;
    HintLabel* demoHint = nullptr;
    HintLabel* authHint = nullptr;
    QString baseTitle;
    QUrl secureProbeUrl;
};

#endif
