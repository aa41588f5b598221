#ifndef TRASVIO_EVENTSTAB_H
#define TRASVIO_EVENTSTAB_H

#include "app/featurecontext.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

class EventsList;
class QPushButton;
class QSettings;
class QWidget;
class WaitingSpinnerWidget;

namespace Ui {
class PageEventsList;
}

// The monitoring dock's events page: the operator picks a period (at most 31
// days) and loads the events and track of the current object; the tree shows
// in a QML list. The chosen period goes into CommonData, which the chart dock
// and the map follow.
class EventsTab : public QObject
{
    Q_OBJECT
public:
    // Uses the context's client, cache, account, shared state, settings and
    // hints.
    explicit EventsTab(const FeatureContext& context);
    ~EventsTab() override;

    // Kept for the monitoring dock, which owns the events-filter choice.
    QSettings* settings() const { return m_context.settings; }
    void setEventsFilter(bool on) { m_eventsFilter = on; }
    bool eventsFilter() const { return m_eventsFilter; }

    bool init();

    bool loading() const { return m_loading; }
    EventsList* eventsList() const { return m_eventsList; }
    QWidget* page() const { return m_page; }
    QPushButton* chartsButton() const;
    // The current object's name over the list, written by the monitoring dock.
    void setDeviceName(const QString& name);

    // The longest period one request may span, in calendar days.
    static constexpr int MaxPeriodDays = 31;

public slots:
    void getDeviceEvents();
    void onEventsStartChanged(const QDateTime& start);
    void onEventsEndChanged(const QDateTime& end);
    void onListUpdated();

private:
    void showPeriodHint();

    FeatureContext m_context;
    Ui::PageEventsList* m_ui;
    QWidget* m_page;
    EventsList* m_eventsList = nullptr;
    bool m_eventsFilter = false;
    bool m_loading = false;
    QPointer<WaitingSpinnerWidget> m_spinner;
};

#endif
