#ifndef TRASVIO_DIALOGROUTEEDITOR_H
#define TRASVIO_DIALOGROUTEEDITOR_H

#include <QDialog>
#include <QJsonObject>
#include <QList>

class MyStandardItemModel;
class QStandardItem;
class SimpleGeozonesTreeView;

namespace Ui {
class DialogRouteEditor;
}

// "Точки маршрута": the ordered points of one route picked from the geozone
// tree. A point is a geozone id; an excluding point is its negative.
// The dialog deletes itself once finished.
class DialogRouteEditor : public QDialog
{
    Q_OBJECT
public:
    // Role of a list row holding the signed point id.
    static constexpr int PointIdRole = 257;

    explicit DialogRouteEditor(QWidget* parent = nullptr);
    ~DialogRouteEditor() override;

    void setGeozoneLists(const QList<QJsonObject>* groups, const QList<QJsonObject>* geozones);
    void setRoutePoints(const QList<int>& points);
    void connectButtons();
    QList<int> routePoints() const { return m_routePoints; }

    SimpleGeozonesTreeView* tree() const { return m_tree; }

public slots:
    void onBtnRouteAddGeoZoneClicked();
    void onBtnRouteAddExcludeGeoZoneClicked();
    void onBtnRouteRemoveGeoZoneClicked();

private:
    void onAccepted();
    void addCurrentGeozone(bool excluding);
    static QStandardItem* pointItem(const QString& text, int point, bool excluding);

    Ui::DialogRouteEditor* m_ui = nullptr;
    QList<int> m_routePoints;
    MyStandardItemModel* m_model = nullptr;
    SimpleGeozonesTreeView* m_tree = nullptr;
};

#endif
