#ifndef TRASVIO_GEOZONES_H
#define TRASVIO_GEOZONES_H

#include "app/featurecontext.h"
#include "app/sessionfeature.h"

#include <QObject>
#include <QPointer>

class GeoZonesClient;
class QAction;
class QModelIndex;
class QSettings;
class GeoZonesDock;
class GeoZonesLayer;
class HintLayout;
class WebScriptsManager;
class WindowHost;

// The window's one handle on the geozone feature: owns the geozones client,
// their layer on the map page while it is wanted, and the geozone and route
// manager dock while it is open.
class GeoZones : public QObject, public SessionFeature
{
    Q_OBJECT
public:
    // Uses the context's client, cache, account and hints; draws through
    // `scripts` (the map page's runner, may be null) and docks its manager in
    // `host`'s window (may be null). With the context's settings, the layer
    // is shown as it was at the last end of the program, and the choice is
    // kept when the component goes.
    GeoZones(const FeatureContext& context, WebScriptsManager* scripts, WindowHost* host);
    ~GeoZones() override;

    // After each log-in the lists are read again; they stay until then.
    void startSession() override { reload(); }

    GeoZonesClient* client() const { return m_client; }
    GeoZonesLayer* layer() const { return m_layer; }
    GeoZonesDock* dock() const;
    bool isLayerVisible() const { return m_layerVisible; }

    // The window's menu entries, parented to `parent`: "Отображать геозоны"
    // shows or hides the layer, "Менеджер геозон/маршрутов" opens and
    // closes the manager dock.
    QAction* createLayerAction(QObject* parent);
    QAction* createManagerAction(QObject* parent);

signals:
    void widgetClosed(bool visible);

public slots:
    void reload();
    void setGeozonesVisible(bool visible);
    void showWidget(bool visible);
    void onCloseWidget();
    // A geozone picked in a list elsewhere (its id in Qt::UserRole) is
    // highlighted and centred on the map.
    void onGeozoneSelected(const QModelIndex& index);

private:
    void initLayer();

    QPointer<WebScriptsManager> m_scripts;
    QSettings* m_settings = nullptr;
    WindowHost* m_host;
    HintLayout* m_hints;
    GeoZonesClient* m_client = nullptr;
    GeoZonesLayer* m_layer = nullptr;
    QPointer<GeoZonesDock> m_dock;
    bool m_layerVisible = false;
};

#endif
