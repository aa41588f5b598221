/*
 * Builds the chart tabs from the events answer held by the events list and rebuilds them whenever
 * that list changes. onEventsListUpdated deletes every tab and strip and sets the shared axis to
 * the answer's period. It then makes one ChartsWidget per sensor group, each starting with a time
 * line, adds the track strips to the main group and one ChartSensor per sensor that has data.
 * onCurrentItemChanged only moves the shared axis to the chosen item's period and refreshes every
 * charts widget. Strips are held through QPointer in m_strips and deleted only in clearCharts,
 * which the destructor also runs.
 */
#include "chartdockwidget.h"
#include "applogging.h"

#include "ui_chartdockwidget.h"

#include "chartstrips.h"
#include "chartsensor.h"
#include "chartswidget.h"
#include "events.pb.h"
#include "events/eventslist.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QTabWidget>

#include <algorithm>

// Sensors without a group are put into this group, and its tab always comes first.
const QString ChartDockWidget::MainGroup = QStringLiteral("Основное");

namespace {

QDateTime localTime(uint seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

} // namespace

ChartDockWidget::ChartDockWidget(QSettings* settings, QWidget* parent)
    : QDockWidget(parent)
    , m_ui(new Ui::ChartDockWidget)
    , m_settings(settings)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChartDockWidget"));
    m_ui->setupUi(this);
    setWindowTitle(QCoreApplication::translate("ChartDockWidget", "Графики"));
}

ChartDockWidget::~ChartDockWidget()
{
    qCDebug(lcCharts) << Q_FUNC_INFO;
    clearCharts();
    delete m_ui;
}

QTabWidget* ChartDockWidget::tabWidget() const
{
    return m_ui->tabWidget;
}

// Disconnects the old list and its model from this dock before connecting the new ones; a null
// list leaves the dock disconnected.
void ChartDockWidget::setEventsList(EventsList* list)
{
    if (m_eventsList) {
        disconnect(m_eventsList, nullptr, this, nullptr);
        disconnect(m_eventsList->model(), nullptr, this, nullptr);
    }
    m_eventsList = list;
    if (!list)
        return;
    connect(list, &EventsList::cleared, this, &ChartDockWidget::onEventsListUpdated);
    connect(list, &EventsList::updated, this, &ChartDockWidget::onEventsListUpdated);
    connect(list->model(), &QmlTreeModel::currentItemChanged, this,
        &ChartDockWidget::onCurrentItemChanged);
    connect(list->model(), &QmlTreeModel::currentItemChangedQML, this,
        &ChartDockWidget::onCurrentItemChanged);
}

void ChartDockWidget::clearCharts()
{
    // Tabs come out before their widgets are deleted. QPointer turns a strip that is already gone
    // into null, which delete ignores.
    m_ui->tabWidget->clear();
    qDeleteAll(m_chartsByGroup);
    m_chartsByGroup.clear();
    // The charts widgets only detach their strips; every strip of the old
    // result goes here, sensor strips included.
    for (const QPointer<AbstractChart>& strip : qAsConst(m_strips))
        delete strip.data();
    m_strips.clear();
    m_chartMove = nullptr;
    m_chartSpeed = nullptr;
    m_chartSatellites = nullptr;
}

void ChartDockWidget::onEventsListUpdated()
{
    clearCharts();
    PBEvents* events = m_eventsList ? m_eventsList->events() : nullptr;
    if (!events)
        return;
    m_axis.setRange(localTime(events->timestart()), localTime(events->timeend()));

    QStringList groups;
    // Writes MainGroup into the answer's own config of every sensor that has no group, so the
    // lookup by group name further down finds the main tab.
    for (PBSensor& sensor : *events->mutable_sensors()) {
        PBSensorConfig* config = sensor.mutable_config();
        if (!config->has_groupname())
            config->set_groupname(MainGroup.toStdString());
        const QString group = QString::fromStdString(config->groupname());
        if (!groups.contains(group))
            groups << group;
    }
    // Main group first, the rest in QString order: groups "Топливо", "Основное" and "Двери" give
    // Основное, Двери, Топливо.
    groups.removeAll(MainGroup);
    std::sort(groups.begin(), groups.end());
    groups.prepend(MainGroup);

    for (const QString& group : qAsConst(groups)) {
        // Every tab has its own widget over the one shared axis, and its own time line, whose
        // pointSelected is forwarded.
        auto* charts = new ChartsWidget;
        charts->setMainAxis(&m_axis);
        m_chartsByGroup.insert(group, charts);
        m_ui->tabWidget->addTab(charts, group);
        auto* timeLine = new ChartTimeLine;
        m_strips << timeLine;
        charts->addChart(timeLine);
        timeLine->show();
        connect(timeLine, &AbstractChart::pointSelected, this, &ChartDockWidget::pointSelected);
    }

    const bool hasTrack = events->has_gpstrack();
    if (hasTrack)
        setupTrackCharts(events->gpstrack(), MainGroup);

    // The sensor strips span every time the answer has data for, so that an
    // interval still on at the end reaches the latest of them.
    bool any = false;
    uint start = 0;
    uint end = 0;
    // The first call sets both ends; later calls only widen them. A track over 1000..5000 and a
    // sensor over 800..4000 give 800..5000.
    const auto include = [&](uint time) {
        start = any ? std::min(start, time) : time;
        end = any ? std::max(end, time) : time;
        any = true;
    };
    if (hasTrack && events->gpstrack().points_size() > 0) {
        include(events->gpstrack().points(0).time());
        include(events->gpstrack().points(events->gpstrack().points_size() - 1).time());
    }
    for (const PBSensor& sensor : events->sensors()) {
        if (sensor.data_size() == 0)
            continue;
        include(sensor.data(0).time());
        include(sensor.data(sensor.data_size() - 1).time());
    }

    // Sensors without data get no strip. The period is set before addChart, which runs initChart,
    // because an on/off strip closes its last interval at the period end. A strip whose group has
    // no tab stays in m_strips and is freed at the next rebuild. Hidden sensors are added but not
    // shown.
    for (PBSensor& sensor : *events->mutable_sensors()) {
        if (sensor.data_size() == 0)
            continue;
        auto* strip = new ChartSensor(this);
        m_strips << strip;
        strip->setPeriod(start, end);
        strip->setSensorConfig(&sensor);
        ChartsWidget* charts
            = m_chartsByGroup.value(QString::fromStdString(sensor.config().groupname()));
        if (!charts)
            continue;
        charts->addChart(strip);
        if (!sensor.config().ishidden())
            strip->show();
    }
}

// Visibility comes from the settings key, shown by default. A change is stored only while the
// strip's parent is visible.
template <class Strip> Strip* ChartDockWidget::addTrackStrip(ChartsWidget* charts, const char* key)
{
    auto* strip = new Strip;
    m_strips << strip;
    charts->addChart(strip);
    strip->setVisible(m_settings ? m_settings->value(QLatin1String(key), true).toBool() : true);
    connect(strip, &AbstractChart::visibilityChanged, this, [this, strip, key](bool visible) {
        // Hiding the whole dock hides the strips too; that is not the
        // user's choice and is not stored.
        if (m_settings && strip->parentWidget() && strip->parentWidget()->isVisible())
            m_settings->setValue(QLatin1String(key), visible);
    });
    return strip;
}

void ChartDockWidget::setupTrackCharts(const PBGPSTrack& track, const QString& group)
{
    ChartsWidget* charts = m_chartsByGroup.value(group);
    // With no track points, no track strips are made and the three pointers stay null.
    if (!charts || track.points_size() == 0)
        return;
    m_chartMove = addTrackStrip<ChartMove>(charts, SettingsKeys::ChartsMove);
    m_chartSpeed = addTrackStrip<ChartSpeed>(charts, SettingsKeys::ChartsSpeed);
    m_chartSatellites = addTrackStrip<ChartSatellites>(charts, SettingsKeys::ChartsSatellites);

    ChartPoint start;
    start.value = 1.0;
    ChartPoint end = start;
    const QString clockFormat = QStringLiteral("hh:mm");
    for (const PBGPSPoint& p : track.points()) {
        ChartPoint speed;
        speed.time = p.time();
        speed.value = p.speed();
        m_chartSpeed->series()->addPoint(speed);

        ChartPoint sat;
        sat.time = p.time();
        sat.value = p.sat();
        // More than 6 satellites gives teal, 4 to 6 a second colour, and 3 or fewer red.
        sat.color = p.sat() > 6 ? QColor(QStringLiteral("teal"))
                                : (p.sat() > 3 ? QColor(0xFF, 0x8C, 0x00) : QColor(Qt::red));
        m_chartSatellites->series()->addPoint(sat);

        // A zero start time means no movement is open. ETMove opens one, and a second ETMove
        // restarts it. ETPark closes it only when one is open.
        if (p.eventtype() == ETMove) {
            start.time = p.time();
            start.text
                = QStringLiteral(" Начало движения ") + localTime(p.time()).toString(clockFormat);
        } else if (p.eventtype() == ETPark) {
            if (start.time != 0) {
                end.time = p.time();
                end.text = QStringLiteral(" Конец движения ")
                    + localTime(p.time()).toString(clockFormat);
                m_chartMove->series()->addPoints(start, end);
            }
            start.time = 0;
            end.time = 0;
        }
    }
    // Movement still open at the end closes at the last point's time.
    if (start.time != 0) {
        const uint last = track.points(track.points_size() - 1).time();
        end.time = last;
        end.text = QStringLiteral(" Конец движения ") + localTime(last).toString(clockFormat);
        m_chartMove->series()->addPoints(start, end);
    }
    // The value ranges are fitted only after every point is in.
    m_chartSpeed->fitYRange();
    m_chartSpeed->update();
    m_chartSatellites->fitYRange();
    m_chartSatellites->update();
}

void ChartDockWidget::onCurrentItemChanged()
{
    if (!m_eventsList || !m_eventsList->model()->currentItem())
        return;
    const QmlTreeModelItem item = m_eventsList->model()->currentItemCopy();
    const int ts = item.jsonValue(QStringLiteral("timeStart")).toInt();
    const int te = item.jsonValue(QStringLiteral("timeEnd")).toInt();
    // Both times must be nonzero, otherwise the axis keeps its range. The strips are refreshed,
    // not rebuilt.
    if (ts == 0 || te == 0)
        return;
    m_axis.setRange(localTime(static_cast<uint>(ts)), localTime(static_cast<uint>(te)));
    for (ChartsWidget* charts : qAsConst(m_chartsByGroup))
        charts->updateData();
}
