#ifndef TRASVIO_GEOZONESDOCK_H
#define TRASVIO_GEOZONESDOCK_H

#include "pagegeozones.h"
#include "pageroutes.h"

#include <QDockWidget>
#include <QTabWidget>

class GeoZonesClient;
class HintLayout;
class GeoZonesLayer;
class QMainWindow;
class QtWaitingSpinner;

// The dock's own widget; it only asks for a sensible first size.
class GeoZonesWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(300, 350); }
};

// The geozone and route manager: the geozone page and the routes page in two
// tabs, wired to the geozones client and the map layer, with a busy spinner
// over a page while one of its saves is under way. Closing destroys it.
class GeoZonesDock : public QDockWidget
{
    Q_OBJECT
public:
    // `hints` is the hint column over the map, where the drawing panels go.
    explicit GeoZonesDock(QMainWindow* mainWindow, HintLayout* hints = nullptr);
    ~GeoZonesDock() override;

    void setGeoClient(GeoZonesClient* client);
    void setGeoLayer(GeoZonesLayer* layer);
    void connectSpinners();

    PageGeozones* geozonesPage() { return &m_geozonesPage; }
    PageRoutes* routesPage() { return &m_routesPage; }
    QTabWidget* tabs() { return &m_tabs; }
    QtWaitingSpinner* spinner() const { return m_spinner; }

signals:
    void refresh();

public slots:
    void startSpinner(QWidget* widget);
    void stopSpinner();
    void spinnerTimeout() { stopSpinner(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GeoZonesWidget m_container;
    QTabWidget m_tabs;
    HintLayout* m_hints;
    PageGeozones m_geozonesPage;
    PageRoutes m_routesPage;
    GeoZonesClient* m_client = nullptr;
    GeoZonesLayer* m_layer = nullptr;
    QtWaitingSpinner* m_spinner = nullptr;
};

#endif
