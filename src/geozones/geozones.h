#ifndef TRASVIO_GEOZONES_H
#define TRASVIO_GEOZONES_H

#include <QObject>
#include <QPointer>

class GeoZonesClient;
class GeoZonesLayer;
class QMainWindow;
class QSqlDatabase;
class UserAccount;
class WebScriptsManager;
class WebSocketClient;

// The window's one handle on the geozone feature: owns the geozones client
// and, while the geozones are to be shown, their layer on the map page.
class GeoZones : public QObject
{
    Q_OBJECT
public:
    GeoZones(WebScriptsManager* scripts, WebSocketClient* client, QSqlDatabase* database,
        UserAccount* account);
    ~GeoZones() override;

    GeoZonesClient* client() const { return m_client; }
    GeoZonesLayer* layer() const { return m_layer; }
    bool isLayerVisible() const { return m_layerVisible; }

    QMainWindow* mainWindow = nullptr;

signals:
    void widgetClosed(bool visible);

public slots:
    void reload();
    void setGeozonesVisible(bool visible);

private:
    void initLayer();

    QPointer<WebScriptsManager> m_scripts;
    QSqlDatabase* m_database;
    UserAccount* m_account;
    GeoZonesClient* m_client = nullptr;
    GeoZonesLayer* m_layer = nullptr;
    bool m_layerVisible = false;
};

#endif
