#ifndef TRASVIO_GEOZONESLAYER_H
#define TRASVIO_GEOZONESLAYER_H

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class WebScriptsManager;

// The organisation's geozones on the map page, and the page's geozone tools
// (drawing, editing, selection). Every effect is a page call queued on the
// script runner; what the page reports comes back through the bridge and
// leaves here as signals.
class GeoZonesLayer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Idle = 0, Drawing = 1, Editing = 2 };

    explicit GeoZonesLayer(WebScriptsManager* runner);
    ~GeoZonesLayer() override;

    void setGeoZones(const QList<QJsonObject>& geozones);
    void setLayersVisible(bool visible);
    int mode() const { return m_mode; }
    // Hidden, the layer draws none of the organisation's geozones (the
    // manager may still draw and edit through it); shown again, it redraws.
    void setZonesShown(bool shown);
    bool zonesShown() const { return m_zonesShown; }
    QList<int> drawnIds() const { return m_drawnIds; }

    // Statements per drawing script: more than this many geozones are sent
    // in several scripts.
    static constexpr int MaxBatch = 26;

signals:
    void edited(int id, QString name, QString geoJson, float radius);
    void cleared();
    void drawCanceled();
    void clicked(int id);

public slots:
    void draw(const QString& type);
    void cancelDraw();
    void beginEdit(int id);
    void endEdit(bool revert);
    void remove(int id);
    void centerOnGeoZone(int id);
    void setSelectedStyle(int id);
    void showGeoZone(int id, bool clear);
    void showGeoZone(int id) { showGeoZone(id, true); }
    void reload();
    void init() { reload(); }

private:
    void run(const QString& script);
    void onGeoLayerReturn(const QString& name, const QString& payload);

    // The map view may go first when the window closes.
    QPointer<WebScriptsManager> m_runner;
    QList<QJsonObject> m_geozones;
    QList<int> m_drawnIds;
    int m_mode = Idle;
    bool m_zonesShown = true;
};

#endif
