#ifndef TRASVIO_PAGEGEOZONES_H
#define TRASVIO_PAGEGEOZONES_H

#include "geozones.pb.h"
#include "simplegeozoneswidget.h"

#include <QMenu>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class GeoZonesClient;
class GeoZonesLayer;
class GeozoneProperties;
class HintLabel;
class HintLayout;
class QAction;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;

// The geozone tab of the manager: the tree of groups and geozones, the
// property form of the current geozone, and the map work of drawing a new
// geozone or reshaping one, which goes through the geozones layer while the
// page is disabled and a tool panel floats over the map.
class PageGeozones : public QWidget
{
    Q_OBJECT
public:
    explicit PageGeozones(QWidget* parent = nullptr);
    ~PageGeozones() override;

    void setGeoClient(GeoZonesClient* client);
    void setGeoLayer(GeoZonesLayer* layer);
    void setHintLayout(HintLayout* hints);
    void init();

    int currentId() const { return m_currentId; }
    SimpleGeozonesWidget* tree() { return &m_tree; }
    QMenu* addMenu() { return &m_addMenu; }
    GeozoneProperties* properties() const { return m_props; }
    QWidget* drawPanel() const { return m_drawPanel; }
    QWidget* editPanel() const { return m_editPanel; }

signals:
    void startSpinner(QWidget* widget);
    void geoZoneSelected(int id);

public slots:
    void reload();
    void onGeoZonesLayerClicked(int id);
    void onGeozoneEdit(int id, const QString& name, const QString& geoJson, float radius);
    void onCurrentGeoZoneChanged(const QModelIndex& cur, const QModelIndex& prev);
    void onMenuAddClicked(QAction* action);
    void onBtnDeleteGeoZoneClicked();
    void onBtnSaveClicked();
    void onBtnDevicesToggled(bool toggled);
    void onBtnCancelClicked();
    void onBtnApplyClicked();
    void finishMapEditing(bool revert);

private:
    void buildForm();
    QWidget* buildPanel(bool editing);
    // Sends the geozone when it is changed and named; false when nothing
    // went out.
    bool save();
    void discardChanges();
    void beginMapWork(QWidget* panel);
    void showEditHint();
    void centerOnCurrent();
    void fillForm();
    void checkModified();
    QModelIndex findItem(const QModelIndex& parent, int id) const;

    SimpleGeozonesWidget m_tree;
    QMenu m_addMenu;
    GeoZonesClient* m_client = nullptr;
    // The layer and the hint layout belong to the component and the window;
    // either may go first when the program closes.
    QPointer<GeoZonesLayer> m_layer;
    QPointer<HintLayout> m_hints;
    HintLabel* m_hint = nullptr;
    QPointer<QWidget> m_drawPanel;
    QPointer<QWidget> m_editPanel;
    int m_currentId = -1;
    int m_savedId = -1;
    // Set while the page itself moves the tree's current item back.
    bool m_restoring = false;

    QSplitter* m_splitter = nullptr;
    QWidget* m_wgtTree = nullptr;
    QScrollArea* m_wgtOptions = nullptr;
    GeozoneProperties* m_props = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnShow = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

#endif
