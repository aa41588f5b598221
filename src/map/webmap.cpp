#include "webmap.h"
#include "applogging.h"

#include "hintkind.h"
#include "hintlayout.h"
#include "jsescape.h"
#include "qmltreemodel.h"
#include "webscriptsmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

namespace {

// The item "Все объекты" that holds the whole fleet: its rebuild is the
// largest, so it waits longer for a burst of changes to end.
constexpr int AllObjectsTag = -1234567890;

// The most markers one update call carries: a fleet's worth is split into
// short calls, with the program's own events (the server's pings among
// them) running between them; the cluster layer takes a while per marker.
constexpr int MaxMarkersPerUpdate = 250;

// The most markers a rebuild composes at a time: a whole fleet's markers
// and their text take a few hundred ms, which the program's own events wait
// for when they are made in one go.
constexpr int MarkersPerBuildSlice = 1000;

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString centrePoint(float lon, float lat)
{
    QJsonObject point;
    point.insert(QStringLiteral("lat"), static_cast<double>(lat));
    point.insert(QStringLiteral("lon"), static_cast<double>(lon));
    return compact(point);
}

int tagOf(const QmlTreeModelItem& item)
{
    return item.tag().toInt();
}

} // namespace

WebMap::WebMap(WebScriptsManager* runner)
    : m_runner(runner)
{
    m_labelTimer.setSingleShot(true);
    m_labelTimer.setInterval(300);
    connect(&m_labelTimer, &QTimer::timeout, this, &WebMap::reloadDeviceLabelsEx);
    // Changes that arrive together (a push of many states is read in one
    // go) leave together, in one call.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &WebMap::sendWaitingUpdates);
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &WebMap::buildSomeMarkers);
    if (m_runner)
        connect(m_runner, &WebScriptsManager::ready, this, &WebMap::reloadDeviceLabels);
}

WebMap::~WebMap()
{
    qCDebug(lcMap) << Q_FUNC_INFO;
}

void WebMap::setObjectsModel(QmlTreeModel* model)
{
    if (m_objects)
        disconnect(m_objects, nullptr, this, nullptr);
    m_objects = model;
    if (!m_objects)
        return;
    connect(m_objects, &QmlTreeModel::currentItemChanged, this, &WebMap::reloadDeviceLabels);
    connect(m_objects, &QmlTreeModel::currentItemChangedQML, this, &WebMap::reloadDeviceLabels);
    connect(m_objects, &QmlTreeModel::dataChanged, this, &WebMap::devicesListlDataChanged);
}

QJsonObject WebMap::deviceMarker(const QmlTreeModelItem& item)
{
    const int offline = item.jsonValue(QStringLiteral("f_offline")).toInt();
    const int speed = item.jsonValue(QStringLiteral("speed")).toInt();
    QJsonObject marker;
    marker.insert(QStringLiteral("id"), tagOf(item));
    marker.insert(QStringLiteral("type"), QStringLiteral("device"));
    marker.insert(
        QStringLiteral("f_favorite"), item.jsonValue(QStringLiteral("f_favorite")).toBool());
    marker.insert(QStringLiteral("tm_event"),
        QDateTime::fromSecsSinceEpoch(
            item.jsonValue(QStringLiteral("tm_event")).toLongLong(), Qt::UTC)
            .toString(Qt::ISODate));
    marker.insert(QStringLiteral("lon"),
        static_cast<double>(item.jsonValue(QStringLiteral("lon")).toFloat()));
    marker.insert(QStringLiteral("lat"),
        static_cast<double>(item.jsonValue(QStringLiteral("lat")).toFloat()));
    marker.insert(QStringLiteral("icon"), item.jsonValue(QStringLiteral("id_icon")).toInt());
    marker.insert(QStringLiteral("f_alarm"), item.jsonValue(QStringLiteral("f_alarm")).toInt());
    marker.insert(QStringLiteral("f_offline"), offline);
    if (speed != 0)
        marker.insert(QStringLiteral("curs"), item.jsonValue(QStringLiteral("curs")).toInt());
    QString name = item.jsonValue(QStringLiteral("name")).toString();
    name.replace(QLatin1Char('"'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    marker.insert(QStringLiteral("textA"), name);
    QString textB;
    if (offline != 0)
        textB = QStringLiteral("Нет связи");
    else if (speed != 0)
        textB = item.jsonValue(QStringLiteral("speed")).toString() + QStringLiteral("км/ч");
    else
        textB = QStringLiteral("Стоит");
    marker.insert(QStringLiteral("textB"), textB);
    if (offline != 0)
        marker.insert(QStringLiteral("fillStyle"), QStringLiteral("rgba(70, 70, 70, 0.70)"));
    return marker;
}

void WebMap::enableGroupsCluster(bool enable)
{
    qCDebug(lcMap) << Q_FUNC_INFO << enable;
    m_groupsCluster = enable;
    reloadDeviceLabels();
}

void WebMap::setAnimation(bool on)
{
    m_runner->runScript(jsScript(QStringLiteral("setAnimation(%1, true)"), { on }));
}

void WebMap::saveMapPosition()
{
    QPointer<HintLayout> hints = m_hintLayout;
    m_runner->queueScript(
        QStringLiteral("saveMapPosition();"), false, false, [hints](const QVariant& result) {
            if (!hints)
                return;
            hints->addHint(result.toBool()
                    ? QStringLiteral("Текущий вид карты установлен как домашний")
                    : QStringLiteral("Ошибка сохранения вида карты"),
                HintKind::Information, 5000, 200);
        });
}

void WebMap::reloadDeviceLabels()
{
    int interval = 200;
    if (m_objects && tagOf(m_objects->currentItemCopy()) == AllObjectsTag)
        interval = 500;
    m_labelTimer.start(interval);
}

bool WebMap::isModelItem(const QmlTreeModelItem& item) const
{
    return m_objects && m_objects->currentItem() && item.selfPointer == m_objects->currentItem();
}

void WebMap::forgetMarkers()
{
    m_buildTimer.stop();
    m_toBuild.clear();
    m_unbuilt.clear();
    m_built = 0;
    m_builtText.clear();
    m_centre.clear();
    // The index goes with the list: a marker left in it would be sent again
    // on the object's next change, and the page would create it anew.
    m_markers = QJsonArray();
    m_markerIndex.clear();
    // A rebuild sends the newest states itself.
    m_waiting.clear();
    m_waitingOrder.clear();
}

void WebMap::clearDeviceMarkers()
{
    forgetMarkers();
    m_runner->runScript(QStringLiteral("clearDevMarkers();"));
}

void WebMap::reloadDeviceLabelsEx()
{
    forgetMarkers();
    if (!m_runner->pageReady() || !m_objects) {
        m_runner->runScript(QStringLiteral("clearDevMarkers();"));
        return;
    }
    const QmlTreeModelItem current = m_objects->currentItemCopy();
    if (!isModelItem(current)) {
        m_runner->runScript(QStringLiteral("clearDevMarkers();"));
        return;
    }

    const int rows = m_objects->itemCount();
    for (int row = 0; row < rows; ++row) {
        const QmlTreeModelItem* item = m_objects->itemAt(row);
        if (item && item->children().isEmpty()
            && item->jsonValue(QStringLiteral("f_favorite")).toBool())
            addMarker(*item, true);
    }

    if (tagOf(current) < 1) {
        addSubtreeMarkers(current);
    } else {
        addMarker(current, false);
        m_centre = centrePoint(current.jsonValue(QStringLiteral("lon")).toFloat(),
            current.jsonValue(QStringLiteral("lat")).toFloat());
    }
    // A few markers at once; a fleet's worth between the program's events,
    // the page keeping what it shows until the whole list goes to it.
    if (m_toBuild.size() <= MarkersPerBuildSlice)
        buildSomeMarkers();
    else
        m_buildTimer.start();
}

void WebMap::addMarker(const QmlTreeModelItem& item, bool favourite)
{
    const int id = tagOf(item);
    if (m_unbuilt.contains(id))
        return;
    m_unbuilt.insert(id, favourite);
    m_toBuild.append(id);
}

void WebMap::buildSomeMarkers()
{
    QJsonArray slice;
    const int end = qMin(m_toBuild.size(), m_built + MarkersPerBuildSlice);
    for (; m_built < end; ++m_built) {
        const int id = m_toBuild.at(m_built);
        m_unbuilt.remove(id);
        // From the newest state: the list may have changed since the last
        // slice (an object gone with a reload of the list is left out; the
        // reload brings a rebuild of its own).
        const QmlTreeModelItem* item = m_objects ? m_objects->itemByTag(id) : nullptr;
        if (!item)
            continue;
        const QJsonObject marker = deviceMarker(*item);
        m_markerIndex.insert(id, m_markers.size());
        m_markers.append(marker);
        slice.append(marker);
    }
    if (!slice.isEmpty()) {
        // The list's text is the slices' texts joined, as one document of
        // them all would be written.
        const QString text = compact(slice);
        if (!m_builtText.isEmpty())
            m_builtText += QLatin1Char(',');
        m_builtText += jsEscape(text.mid(1, text.size() - 2));
    }
    if (m_built < m_toBuild.size()) {
        m_buildTimer.start();
        return;
    }
    sendMarkers();
}

void WebMap::sendMarkers()
{
    const QString text = m_builtText;
    const QString centre = m_centre;
    m_toBuild.clear();
    m_built = 0;
    m_builtText.clear();
    m_centre.clear();
    m_runner->runScript(QStringLiteral("clearDevMarkers();"));
    if (!centre.isEmpty())
        m_runner->runScript(jsScript(QStringLiteral("setMapView('%1');"), { centre }));
    if (m_markers.isEmpty())
        return;
    m_runner->runScript(QStringLiteral("addDeviceLabels('[") + text + QStringLiteral("]',")
        + QString::number(m_groupsCluster ? 1 : 0) + QStringLiteral(");"));
    // Changes of objects made while the list was composed go after it.
    if (!m_waitingOrder.empty() && !m_updateInFlight && !m_updateTimer.isActive())
        m_updateTimer.start();
}

void WebMap::addSubtreeMarkers(const QmlTreeModelItem& item)
{
    for (const QmlTreeModelItem* child : item.children()) {
        if (!child->children().isEmpty())
            addSubtreeMarkers(*child);
        else if (!child->filteredOut)
            addMarker(*child, false);
    }
}

void WebMap::devicesListlDataChanged(const QModelIndex& startIndex, const QModelIndex& endIndex)
{
    if (!m_objects || !startIndex.isValid())
        return;
    // A change may name a run of rows (all under one parent); each row is
    // looked at as if it had been announced alone.
    const int last = endIndex.isValid() ? endIndex.row() : startIndex.row();
    for (int row = startIndex.row(); row <= last; ++row) {
        const QModelIndex index = startIndex.siblingAtRow(row);
        if (!index.isValid())
            break;
        const auto* item = reinterpret_cast<const QmlTreeModelItem*>(
            static_cast<quintptr>(index.data(QmlTreeModel::ItemRole).toLongLong()));
        if (item)
            objectChanged(*item);
    }
}

void WebMap::objectChanged(const QmlTreeModelItem& item)
{
    const int id = tagOf(item);
    if (id < 1)
        return;
    const bool favourite = item.jsonValue(QStringLiteral("f_favorite")).toBool();
    const auto waiting = m_unbuilt.find(id);
    if (waiting != m_unbuilt.end()) {
        // Its marker is still to be composed, from its newest state. But
        // whether it is shown at all was decided with its favourite mark as
        // it was then: an object shown only as a favourite must not stay on
        // the map once its mark is gone (alarms take marks away by program
        // at any moment), so the markers are rebuilt as for a sent one.
        const bool wasFavourite = *waiting;
        *waiting = favourite;
        if (wasFavourite && !favourite)
            reloadDeviceLabels();
        return;
    }
    const auto shownAt = m_markerIndex.constFind(id);
    if (shownAt == m_markerIndex.cend()) {
        if (favourite)
            reloadDeviceLabels();
        return;
    }
    const QJsonObject shown = m_markers.at(*shownAt).toObject();
    if (!favourite && shown.value(QStringLiteral("f_favorite")).toBool()) {
        reloadDeviceLabels();
        return;
    }
    if (!m_waiting.contains(id)) {
        m_waiting.insert(id);
        m_waitingOrder.push_back(id);
    }
    if (!m_updateInFlight && !m_updateTimer.isActive())
        m_updateTimer.start();
}

void WebMap::sendWaitingUpdates()
{
    // During a rebuild, changes wait for the list they change to reach the
    // page.
    if (m_updateInFlight || !m_objects || !m_toBuild.isEmpty())
        return;
    QJsonArray batch;
    while (!m_waitingOrder.empty() && batch.size() < MaxMarkersPerUpdate) {
        const int id = m_waitingOrder.front();
        m_waitingOrder.pop_front();
        m_waiting.remove(id);
        const QmlTreeModelItem* item = m_objects->itemByTag(id);
        if (item && m_markerIndex.contains(id))
            batch.append(deviceMarker(*item));
    }
    if (batch.isEmpty())
        return;
    m_updateInFlight = true;
    QPointer<WebMap> self = this;
    m_runner->queueScript(jsScript(QStringLiteral("updateMarkers('%1');"), { compact(batch) }),
        false, false, [self](const QVariant&) {
            if (!self)
                return;
            self->m_updateInFlight = false;
            if (!self->m_waitingOrder.empty())
                self->m_updateTimer.start();
        });
}

void WebMap::centerMap(float lon, float lat, bool showMarker)
{
    m_runner->runScript(jsScript(
        QStringLiteral("centerMapView('%1',%2);"), { centrePoint(lon, lat), showMarker ? 1 : 0 }));
}
