#ifndef TRASVIO_GEOZONES_H
#define TRASVIO_GEOZONES_H

#include <QObject>
#include <QPointer>

class GeoZonesClient;
class GeoZonesDock;
class GeoZonesLayer;
class QMainWindow;
class QSqlDatabase;
class UserAccount;
class WebScriptsManager;
class WebSocketClient;

// The window's one handle on the geozone feature: owns the geozones client,
// their layer on the map page while it is wanted, and the geozone and route
// manager dock while it is open.
class GeoZones : public QObject
{
    Q_OBJECT
public:
    GeoZones(WebScriptsManager* scripts, WebSocketClient* client, QSqlDatabase* database,
        UserAccount* account);
    ~GeoZones() override;

    GeoZonesClient* client() const { return m_client; }
    GeoZonesLayer* layer() const { return m_layer; }
    GeoZonesDock* dock() const;
    bool isLayerVisible() const { return m_layerVisible; }

    QMainWindow* mainWindow = nullptr;

signals:
    void widgetClosed(bool visible);

public slots:
    void reload();
    void setGeozonesVisible(bool visible);
    void showWidget(bool visible);
    void onCloseWidget();

private:
    void initLayer();

    QPointer<WebScriptsManager> m_scripts;
    QSqlDatabase* m_database;
    UserAccount* m_account;
    GeoZonesClient* m_client = nullptr;
    GeoZonesLayer* m_layer = nullptr;
    QPointer<GeoZonesDock> m_dock;
    bool m_layerVisible = false;
};

#endif
