#ifndef TRASVIO_CHARTDOCKWIDGET_H
#define TRASVIO_CHARTDOCKWIDGET_H

#include "abstractchart.h"
#include "chartaxis.h"

#include <QDockWidget>
#include <QList>
#include <QMap>
#include <QPointer>

class ChartMove;
class ChartSatellites;
class ChartSpeed;
class ChartsWidget;
class EventsList;
class PBGPSTrack;
class QSettings;
class QTabWidget;

namespace Ui {
class ChartDockWidget;
}

// The "Графики" dock under the map: the charts of the events answer the
// events list holds, one tab per sensor group ("Основное" first, with the
// movement, speed and satellites of the track), all over one time axis that
// follows the day or trip chosen in the events list. The time under the
// cursor goes to the map through pointSelected.
class ChartDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    ChartDockWidget(QSettings* settings, QWidget* parent = nullptr);
    ~ChartDockWidget() override;

    void setEventsList(EventsList* list);

    ChartAxis* axis() { return &m_axis; }
    QTabWidget* tabWidget() const;
    ChartsWidget* chartsOfGroup(const QString& group) const { return m_chartsByGroup.value(group); }
    ChartMove* chartMove() const { return m_chartMove; }
    ChartSpeed* chartSpeed() const { return m_chartSpeed; }
    ChartSatellites* chartSatellites() const { return m_chartSatellites; }
    // Every strip of the current result; all are freed at the next rebuild.
    int stripCount() const { return m_strips.size(); }

    static const QString MainGroup;

public slots:
    void onEventsListUpdated();
    void onCurrentItemChanged();

signals:
    void pointSelected(ChartPoint& point);

private:
    void clearCharts();
    void setupTrackCharts(const PBGPSTrack& track, const QString& group);
    template <class Strip> Strip* addTrackStrip(ChartsWidget* charts, const char* key);

    Ui::ChartDockWidget* m_ui;
    QSettings* m_settings;
    ChartAxis m_axis;
    QMap<QString, ChartsWidget*> m_chartsByGroup;
    QList<QPointer<AbstractChart>> m_strips;
    EventsList* m_eventsList = nullptr;
    ChartMove* m_chartMove = nullptr;
    ChartSpeed* m_chartSpeed = nullptr;
    ChartSatellites* m_chartSatellites = nullptr;
};

#endif
