#ifndef TRASVIO_DASHBOARDDOCK_H
#define TRASVIO_DASHBOARDDOCK_H

#include <QDockWidget>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>

class Geocoder;
class QmlTreeModel;
class QmlTreeProxyModel;
class QQuickWidget;
class QSettings;

// The object dashboard ("Приборная панель"): a floating dock with a QML view
// of the objects list's current object, its time, address, coordinates,
// inputs, sensors and movement, as far as the operator has switched each
// group of data on in the context menu (setting "DashboardMask").
//
// The view reads the context property "dash" (this object): `item` (the
// object's JSON as the objects list keeps it, with "a_inputs" and
// "a_inputs_raw" in display form), `address` and `dataMask`.
//
// Set-up, in this order: setDevicesModel, setGeocoder, init, show,
// buildMenu. Closing the dock deletes it. GUI thread only.
class DeviceDashboard : public QDockWidget
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(uint dataMask READ dataMask WRITE setDataMask NOTIFY dataMaskChanged)
public:
    // Groups of data, the bits of the data mask. Status is the view's status
    // stripe: it takes no height of its own.
    enum DataGroup : uint {
        Time = 1,
        Address = 2,
        Coordinates = 4,
        Inputs = 8,
        InputsRaw = 16,
        Sensors = 32,
        Motion = 64,
        Status = 128
    };
    static constexpr uint DefaultMask = Time | Inputs | InputsRaw | Status; // 153
    static constexpr int MaximumHeight = 1000;

    explicit DeviceDashboard(QWidget* parent = nullptr);
    ~DeviceDashboard() override;

    QSize sizeHint() const override { return QSize(360, 10); }

    void setDevicesModel(QmlTreeProxyModel* model);
    void setGeocoder(Geocoder* geocoder) { m_geocoder = geocoder; }
    // (Re)creates the QML view; the properties keep their values.
    void init();
    void buildMenu(QSettings* settings);

    QJsonObject item() const { return m_item; }
    void setItem(const QJsonObject& item);
    QString address() const { return m_address; }
    void setAddress(const QString& address);
    uint dataMask() const { return m_dataMask; }
    void setDataMask(uint mask);

    QQuickWidget* view() const;
    QMenu* contextMenu() { return &m_menu; }

    // The minimum height that the groups of `mask` need.
    static int heightOfMask(uint mask);
    // An input list ("0,1,12.5") as the operator reads it ("2=1 3=12.5 "):
    // the inputs that are not zero, numbered from 1.
    static QString inputsDisplayForm(const QString& inputs);

public slots:
    void onCurrentItemChanged();
    void onDataChanged(const QModelIndex& begin, const QModelIndex& end);
    void onCustomMenu(const QPoint& point);

signals:
    void itemChanged();
    void addressChanged();
    void dataMaskChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QmlTreeModel* sourceModel() const;
    void applyHeights();
    // Makes the shown dock tall enough for its rows besides its title bar.
    void fitRows();
    // Asks the geocoder for the address of the shown item's coordinates when
    // they differ from the last ones asked for; `announce` shows "не найден"
    // until the answer comes.
    void requestAddress(bool announce);
    void onMenuTriggered(QAction* action);

    QmlTreeProxyModel* m_devicesModel = nullptr;
    Geocoder* m_geocoder = nullptr;
    QPointer<QQuickWidget> m_view;
    QMenu m_menu;
    QJsonObject m_item;
    QString m_address;
    uint m_dataMask = 0;
    double m_lastLon = 0;
    double m_lastLat = 0;
    QSettings* m_settings = nullptr;
};

#endif
