/*
 * Runs the events page. init creates the events list, hands its proxy model to the QML list view
 * and wires the period editors. getDeviceEvents starts a load for the object in commonData, and
 * m_loading refuses a second load while one runs. The list's updated signal, which comes for
 * failed answers too, ends the load in onListUpdated and unlocks the editors. The start and end
 * editors keep each other ordered and at most MaxPeriodDays apart.
 */
#include "eventstab.h"
#include "applogging.h"

#include "ui_pageeventslist.h"

#include "commondata.h"
#include "eventslist.h"
#include "hint/hintlayout.h"
#include "hintkind.h"
#include "spinners/waitingspinnerwidget.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

void setUpCalendar(QDateEdit* edit)
{
    if (QCalendarWidget* calendar = edit->calendarWidget()) {
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(true);
    }
}

} // namespace

EventsTab::EventsTab(const FeatureContext& context)
    : m_context(context)
    , m_ui(new Ui::PageEventsList)
    , m_page(new QWidget)
{
    m_ui->setupUi(m_page);
    // The load button shows its picture beside "Загрузить" or "Загрузка...":
    // in a narrow dock it keeps room for either, so the picture is never cut.
    QPushButton* load = m_ui->btnGetEvents;
    // The button is measured with both texts, and the wider width becomes its minimum.
    const QString text = load->text();
    load->setText(QStringLiteral("Загрузка..."));
    int width = load->sizeHint().width();
    load->setText(text);
    width = qMax(width, load->sizeHint().width());
    load->setMinimumWidth(qMax(load->minimumWidth(), width));
}

EventsTab::~EventsTab()
{
    // m_eventsList is null when init failed or never ran, and deleting a null pointer does
    // nothing.
    delete m_eventsList;
    delete m_ui;
    delete m_page;
}

QPushButton* EventsTab::chartsButton() const
{
    return m_ui->btnCharts;
}

void EventsTab::setDeviceName(const QString& name)
{
    m_ui->lblEventsDeviceName->setText(name);
}

bool EventsTab::init()
{
    qCDebug(lcEvents) << Q_FUNC_INFO << "start";
    // Without a database or account no list is made, and getDeviceEvents then returns at once.
    if (!m_context.database || !m_context.account)
        return false;

    m_eventsList = new EventsList;
    m_eventsList->setClient(m_context.client);
    m_eventsList->init();
    connect(m_eventsList, &EventsList::updated, this, &EventsTab::onListUpdated);

    QQuickWidget* view = m_ui->eventsListView;
    // Unloading the source and clearing the component cache makes the later setSource load
    // List.qml afresh, with the context properties below already set.
    view->setSource(QUrl());
    view->engine()->clearComponentCache();
    QQmlContext* context = view->rootContext();
    context->setContextProperty(QStringLiteral("eventsModel"), m_eventsList->proxyModel());
    // The colours and the font size are there before the list first binds them.
    context->setContextProperty(QStringLiteral("brandColorA"), QStringLiteral("#0C457D"));
    context->setContextProperty(QStringLiteral("brandColorB"), QStringLiteral("#E8702A"));
    context->setContextProperty(QStringLiteral("fontSizeNormal"), 8);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // A relative path, resolved against the process's working directory.
    view->setSource(QUrl::fromLocalFile(QStringLiteral("./qml/eventslist/List.qml")));
    if (!view->rootObject())
        qCWarning(lcEvents) << "[EVENTS] the events list did not load:" << view->errors();

    // A time edit only writes its time into the matching date edit. The period is read from that
    // date edit, and its change signal runs the ordering checks.
    connect(m_ui->teEventsStart, &QTimeEdit::timeChanged, m_ui->deEventsStart,
        [this](const QTime& time) {
            m_ui->deEventsStart->setDateTime(QDateTime(m_ui->deEventsStart->date(), time));
        });
    connect(
        m_ui->teEventsEnd, &QTimeEdit::timeChanged, m_ui->deEventsEnd, [this](const QTime& time) {
            m_ui->deEventsEnd->setDateTime(QDateTime(m_ui->deEventsEnd->date(), time));
        });
    const QDate today = QDate::currentDate();
    m_ui->deEventsStart->setDateTime(QDateTime(today, QTime(0, 0)));
    // Default period: today's midnight to the next midnight.
    m_ui->deEventsEnd->setDateTime(QDateTime(today.addDays(1), QTime(0, 0)));
    setUpCalendar(m_ui->deEventsStart);
    setUpCalendar(m_ui->deEventsEnd);

    // The end stays locked unless the interval box is checked; until then onEventsStartChanged
    // keeps it one day after the start.
    m_ui->deEventsEnd->setEnabled(false);
    m_ui->teEventsEnd->setEnabled(false);
    connect(m_ui->btnTimeInterval, &QCheckBox::toggled, this, [this](bool on) {
        m_ui->deEventsEnd->setEnabled(on);
        m_ui->teEventsEnd->setEnabled(on);
    });
    connect(
        m_ui->deEventsStart, &QDateEdit::dateTimeChanged, this, &EventsTab::onEventsStartChanged);
    connect(m_ui->deEventsEnd, &QDateEdit::dateTimeChanged, this, &EventsTab::onEventsEndChanged);
    connect(m_ui->btnGetEvents, &QPushButton::clicked, this, &EventsTab::getDeviceEvents);
    qCDebug(lcEvents) << Q_FUNC_INFO << "complited";
    return true;
}

void EventsTab::getDeviceEvents()
{
    if (m_loading || !m_eventsList)
        return;
    // An idDev below 1 means no object is selected.
    if (!m_context.commonData || m_context.commonData->idDev < 1) {
        if (HintLayout* layout = m_context.hints)
            layout->addHint(
                QStringLiteral("Выберите объект в списке"), HintKind::Warning, 3000, 200);
        return;
    }
    if (!m_spinner) {
        m_spinner = new WaitingSpinnerWidget(m_ui->eventsListView, true, true);
        m_spinner->setColor(QColor(0x0C, 0x45, 0x7D));
        m_spinner->setNumberOfLines(15);
        m_spinner->setLineWidth(4);
        m_spinner->start();
    }
    m_loading = true;
    m_ui->deEventsStart->setEnabled(false);
    m_ui->deEventsEnd->setEnabled(false);
    m_ui->teEventsStart->setEnabled(false);
    m_ui->teEventsEnd->setEnabled(false);

    // The request below uses the period as stored in commonData, not as read from the editors.
    m_context.commonData->setTimeFrom(m_ui->deEventsStart->dateTime());
    m_context.commonData->setTimeTo(m_ui->deEventsEnd->dateTime());
    m_ui->btnGetEvents->setIcon(QIcon(QStringLiteral(":/img/clock-16.png")));
    m_ui->btnGetEvents->setText(QStringLiteral("Загрузка..."));
    // Last: a refused request answers at once, and that answer ends the load.
    m_eventsList->getEvents(
        m_context.commonData->idDev, m_context.commonData->timeFrom, m_context.commonData->timeTo);
}

void EventsTab::onListUpdated()
{
    if (m_spinner) {
        m_spinner->stop();
        delete m_spinner;
    }
    m_ui->btnGetEvents->setIcon(QIcon(QStringLiteral(":/img/download-16.png")));
    m_ui->btnGetEvents->setText(QStringLiteral("Загрузить"));
    m_ui->deEventsStart->setEnabled(true);
    m_ui->teEventsStart->setEnabled(true);
    // The end editors go back to what the interval box dictates, not simply to enabled.
    const bool interval = m_ui->btnTimeInterval->isChecked();
    m_ui->deEventsEnd->setEnabled(interval);
    m_ui->teEventsEnd->setEnabled(interval);
    m_loading = false;
}

void EventsTab::showPeriodHint()
{
    if (HintLayout* layout = m_context.hints)
        layout->addHint(QStringLiteral("Период запроса не может превышать 31 суток"),
            HintKind::Information, 2000, 200);
}

void EventsTab::onEventsStartChanged(const QDateTime& start)
{
    QDateEdit* end = m_ui->deEventsEnd;
    // Without the interval box, the end date always follows the start by one day. With it, the end
    // moves only when it is not after the start. setDate keeps the end's time of day: for a start
    // of 10 Mar 14:00 and an end of 10 Mar 12:00, the end becomes 11 Mar 12:00.
    if (!(start < end->dateTime() && m_ui->btnTimeInterval->isChecked()))
        end->setDate(start.date().addDays(1));
    // If MaxPeriodDays is 31, as the hint reads, a start of 1 Mar and an end of 5 Apr are 35 days
    // apart, so the end moves back to 1 Apr.
    if (start.date().daysTo(end->date()) > MaxPeriodDays) {
        showPeriodHint();
        end->setDate(start.date().addDays(MaxPeriodDays));
    }
}

void EventsTab::onEventsEndChanged(const QDateTime& end)
{
    QDateEdit* start = m_ui->deEventsStart;
    // A start not before the end steps back to the day before the end's date, keeping its own time
    // of day.
    if (!(start->dateTime() < end))
        start->setDate(end.date().addDays(-1));
    // daysTo is negative here. This mirrors the start handler's check, moving the start forward to
    // MaxPeriodDays before the end.
    if (end.date().daysTo(start->date()) < -MaxPeriodDays) {
        showPeriodHint();
        start->setDate(end.date().addDays(-MaxPeriodDays));
    }
}
