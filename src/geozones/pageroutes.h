#ifndef TRASVIO_PAGEROUTES_H
#define TRASVIO_PAGEROUTES_H

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class GeoZonesClient;
class QStandardItemModel;

namespace Ui {
class PageRoutes;
}

// The routes tab of the geozone and route manager: lists the organisation's
// cached routes, shows the current one's name, limits, points and control
// geozone, and adds, edits, saves and deletes routes through the geozone
// client, reloading itself whenever the client has reloaded its route list.
//
// Every edit of a shown field marks the route changed, so leaving it asks
// whether to save; filling the form from the cache is not an edit.
class PageRoutes : public QWidget
{
    Q_OBJECT
public:
    // Role of a route row holding the route id (0 for a new, unsaved route).
    static constexpr int RouteIdRole = 256;

    explicit PageRoutes(QWidget* parent = nullptr);
    ~PageRoutes() override;

    void setGeoClient(GeoZonesClient* client);
    // Wires the form. It loads nothing: the list fills at the client's next
    // route list.
    void init();

    // -1 when no route is current, 0 for a new unsaved route.
    int currentRouteId() const { return m_currentRouteId; }
    bool isChanged() const { return m_changed; }
    QList<int> points() const { return m_points; }

signals:
    // A save was sent; the host shows its busy indicator over `widget`.
    void startSpinner(QWidget* widget);

public slots:
    void reloadRoutes();
    void onCurrentRouteChanged(const QModelIndex& cur, const QModelIndex& prev);
    void updateRoutePoints();
    void onBtnAddClicked();
    void onBtnDelClicked();
    void onBtnEditClicked();
    void onBtnSaveClicked();
    void onBtnControlGeoZoneClicked();

private:
    // Shows the stored limits, points and control geozone of route `id`;
    // fields of a route the client does not have stay as they are.
    void fillRoute(int id);
    void clearForm();
    // An invalid id means "no control geozone".
    void setControlGeozone(int id, const QString& name);
    // Sends the shown route as route `m_currentRouteId`; false (after the
    // warning) when it cannot be saved.
    bool sendRoute();
    // Asks whether to save the unsaved edits of the shown route.
    bool askToSave();
    // Adds a new unsaved route with `name` and makes it current.
    void appendNewRoute(const QString& name);

    Ui::PageRoutes* m_ui = nullptr;
    GeoZonesClient* m_client = nullptr;
    QStandardItemModel* m_routesModel = nullptr;
    QList<int> m_points;
    int m_currentRouteId = -1;
    bool m_changed = false;

    // The shown maximum duration in seconds, whole days included: the time
    // edit shows only the part below a day.
    qint64 m_maxDuration = 0;
    // Set while the page itself fills the form.
    bool m_filling = false;
    // A route the user added while the previous one's edits were being saved:
    // it is added once the saved list has come back.
    QString m_pendingRouteName;
};

#endif
