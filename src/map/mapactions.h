#ifndef TRASVIO_MAPACTIONS_H
#define TRASVIO_MAPACTIONS_H

#include <QObject>

class QDateTime;
class QMenu;
class QSettings;
class QWidget;
class WebMap;

// The name suggested for a screenshot of the map: the documents folder,
// "Карта ", the current object's name in quotes when there is one, the time.
QString screenshotFileName(const QString& objectName, const QDateTime& time);

// What the map offers the window's "Карта" menu: grouping the objects into
// clusters and animating their moves (both kept in the settings), the home
// view and the screenshot. The window places the entries and calls the rest.
class MapActions : public QObject
{
    Q_OBJECT
public:
    // `map` draws the objects and may be null (no map page); `mapView` is the
    // widget a screenshot grabs; `window` parents the entries and the file
    // dialog.
    MapActions(WebMap* map, QWidget* mapView, QSettings* settings, QWidget* window);

    // Puts "Группировать объекты" and "Анимация на карте" above the first
    // entry of `menu` and applies their state to the map; nothing without a
    // map.
    void addTo(QMenu* menu);

public slots:
    // The map's current view becomes its home view.
    void saveHomeView();
    // Saves a picture of the map where the user chooses and opens it.
    void takeScreenshot();

private:
    WebMap* m_map;
    QWidget* m_mapView;
    QSettings* m_settings;
    QWidget* m_window;
};

#endif
