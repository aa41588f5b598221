#ifndef TRASVIO_EVENTSTAB_H
#define TRASVIO_EVENTSTAB_H

#include <QDateTime>
#include <QObject>
#include <QPointer>

class CommonData;
class EventsList;
class HintLayout;
class MonitoringWidget;
class QPushButton;
class QSettings;
class QSqlDatabase;
class QWidget;
class UserAccount;
class WaitingSpinnerWidget;
class WebSocketClient;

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
    explicit EventsTab(MonitoringWidget* monitoringWidget);
    ~EventsTab() override;

    void setClient(WebSocketClient* client) { m_client = client; }
    void setDatabase(QSqlDatabase* database) { m_database = database; }
    void setAccount(UserAccount* account) { m_account = account; }
    void setCommonData(CommonData* data) { m_commonData = data; }
    // Kept for the monitoring dock, which owns the events-filter choice.
    void setSettings(QSettings* settings) { m_settings = settings; }
    QSettings* settings() const { return m_settings; }
    void setEventsFilter(bool on) { m_eventsFilter = on; }
    bool eventsFilter() const { return m_eventsFilter; }
    // Where the tab's hints go; by default the monitoring dock's.
    void setHintLayout(HintLayout* hints) { m_hintLayout = hints; }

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
    HintLayout* hints() const;
    void showPeriodHint();

    MonitoringWidget* m_monitoringWidget;
    Ui::PageEventsList* m_ui;
    QWidget* m_page;
    EventsList* m_eventsList = nullptr;
    WebSocketClient* m_client = nullptr;
    QSqlDatabase* m_database = nullptr;
    UserAccount* m_account = nullptr;
    CommonData* m_commonData = nullptr;
    QSettings* m_settings = nullptr;
    bool m_eventsFilter = false;
    HintLayout* m_hintLayout = nullptr;
    bool m_loading = false;
    QPointer<WaitingSpinnerWidget> m_spinner;
};

#endif
