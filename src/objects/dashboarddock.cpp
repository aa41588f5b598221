/*
 * A floating dock that shows one tree-model object in a QML view. It follows the source model's
 * current-item signals, plus dataChanged for the shown row. It stores a JSON copy of the item with
 * its input lists reformatted, and asks a geocoder for an address only when the coordinates
 * change. A context menu of data groups sets a bit mask, saved in settings, which fixes the dock's
 * minimum height and reloads the view through init. Closing the dock deletes it.
 */
#include "objects/dashboarddock.h"
#include "applogging.h"

#include "map/geocoder.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "settingskeys.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QSettings>

namespace {

// One menu group: its bit in the data mask, its menu title and its height in pixels.
struct GroupEntry
{
    DeviceDashboard::DataGroup bit;
    const char* title;
    int height;
};

// The context menu's order; each group adds its height to the dock's minimum.
const GroupEntry Groups[] = {
    { DeviceDashboard::Address, "Адрес", 35 },
    { DeviceDashboard::Time, "Время", 14 },
    { DeviceDashboard::Sensors, "Датчики", 120 },
    { DeviceDashboard::Coordinates, "Координаты", 14 },
    { DeviceDashboard::Inputs, "Сост. входов", 14 },
    { DeviceDashboard::InputsRaw, "Сост. входов (raw)", 14 },
    { DeviceDashboard::Motion, "Стоянка/Движение", 14 },
};

// Relative to the working directory; init makes it absolute.
const QString ViewFile = QStringLiteral("qml/dashboard/Dashboard.qml");
// Shown while the address for newly selected coordinates is being looked up.
const QString NotFound = QStringLiteral("не найден");

} // namespace

DeviceDashboard::DeviceDashboard(QWidget* parent)
    : QDockWidget(parent)
{
    setFloating(true);
    setWindowTitle(tr("Приборная панель"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DeviceDashboard::onCustomMenu);
}

DeviceDashboard::~DeviceDashboard()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    delete m_view.data();
}

QQuickWidget* DeviceDashboard::view() const
{
    return m_view.data();
}

QmlTreeModel* DeviceDashboard::sourceModel() const
{
    // Null when no model is set or when its source is not a QmlTreeModel.
    return m_devicesModel ? qobject_cast<QmlTreeModel*>(m_devicesModel->sourceModel()) : nullptr;
}

void DeviceDashboard::setDevicesModel(QmlTreeProxyModel* model)
{
    // All connections from the old source to this dock are dropped. A null model leaves the dock
    // following nothing.
    if (QmlTreeModel* old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    m_devicesModel = model;
    QmlTreeModel* source = sourceModel();
    if (!source)
        return;
    connect(
        source, &QmlTreeModel::currentItemChanged, this, &DeviceDashboard::onCurrentItemChanged);
    connect(
        source, &QmlTreeModel::currentItemChangedQML, this, &DeviceDashboard::onCurrentItemChanged);
    connect(source, &QAbstractItemModel::dataChanged, this, &DeviceDashboard::onDataChanged);
}

void DeviceDashboard::init()
{
    // The view is created once; later calls reuse it and only reload the QML.
    if (!m_view) {
        m_view = new QQuickWidget(this);
        setWidget(m_view);
        connect(
            m_view, &QObject::destroyed, [] { qCDebug(lcObjects) << "p_quickWidget DESTROYED"; });
    }
    qCDebug(lcObjects) << Q_FUNC_INFO;
    // Clearing the source and the cache makes the QML load afresh, so it lays out the current
    // mask's groups again.
    m_view->setSource(QUrl());
    m_view->engine()->clearComponentCache();
    m_view->rootContext()->setContextProperty(QStringLiteral("dash"), this);
    m_view->rootContext()->setContextProperty(QStringLiteral("fontSizeNormal"), 8);
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(ViewFile)));
    // Fills the fresh view from the current item at once.
    onCurrentItemChanged();
}

void DeviceDashboard::buildMenu(QSettings* settings)
{
    m_settings = settings;
    // The saved mask is used when settings exist, otherwise DefaultMask.
    if (settings)
        m_dataMask = readSetting(*settings, QLatin1String(SettingsKeys::DashboardMask), DefaultMask)
                         .toUInt();
    else
        m_dataMask = DefaultMask;
    applyHeights();
    emit dataMaskChanged();

    m_menu.clear();
    // The menu is rebuilt on each call, and UniqueConnection keeps a single connection across
    // repeated calls.
    for (const GroupEntry& group : Groups) {
        QAction* action = m_menu.addAction(tr(group.title));
        action->setCheckable(true);
        action->setData(uint(group.bit));
        action->setChecked(m_dataMask & group.bit);
    }
    connect(
        &m_menu, &QMenu::triggered, this, &DeviceDashboard::onMenuTriggered, Qt::UniqueConnection);
}

void DeviceDashboard::onMenuTriggered(QAction* action)
{
    const uint bit = action->data().toUInt();
    // Checking sets the group's bit and unchecking clears it. Example: mask 3 with bit 2 unchecked
    // becomes 1.
    setDataMask(action->isChecked() ? m_dataMask | bit : m_dataMask & ~bit);
    if (m_settings)
        writeSetting(*m_settings, QLatin1String(SettingsKeys::DashboardMask), m_dataMask);
    // The view lays its groups out when it loads.
    init();
}

void DeviceDashboard::onCustomMenu(const QPoint& point)
{
    m_menu.popup(mapToGlobal(point));
}

int DeviceDashboard::heightOfMask(uint mask)
{
    int height = 0;
    for (const GroupEntry& group : Groups)
        if (mask & group.bit)
            height += group.height;
    return height;
}

void DeviceDashboard::applyHeights()
{
    const int height = heightOfMask(m_dataMask);
    // Setting the maximum to the sum first forces the dock to exactly that height now. Raising it
    // afterwards lets the user enlarge the dock up to MaximumHeight.
    setMinimumHeight(height);
    setMaximumHeight(height);
    setMaximumHeight(MaximumHeight);
    fitRows();
}

void DeviceDashboard::fitRows()
{
    // The heights are the rows'. Where the window system leaves the title
    // bar of a floating dock to Qt, that bar is inside the dock and would
    // take its share of them: the dock grows by it.
    if (!m_view || !isVisible())
        return;
    // The frame is the dock's height minus the view's. Example: rows 49, dock 60, view 40 gives
    // 69, so the dock grows to 69.
    const int needed = heightOfMask(m_dataMask) + height() - m_view->height();
    if (height() < needed)
        resize(width(), needed);
}

void DeviceDashboard::setDataMask(uint mask)
{
    m_dataMask = mask;
    applyHeights();
    emit dataMaskChanged();
}

QString DeviceDashboard::inputsDisplayForm(const QString& inputs)
{
    // Example: "0,1.5,,2" gives "2=1.5 4=2 ". Positions count from 1, and zero or empty entries
    // are left out. Empty input gives "".
    QString shown;
    const QStringList parts = inputs.split(QLatin1Char(','));
    for (int i = 0; i < parts.size(); ++i) {
        const double value = parts.at(i).toDouble();
        if (value != 0)
            shown += QStringLiteral("%1=%2 ").arg(i + 1).arg(QString::number(value, 'g', 6));
    }
    return shown;
}

void DeviceDashboard::setItem(const QJsonObject& item)
{
    m_item = item;
    // Both keys are always written; a missing key becomes an empty display string.
    for (const QString& key : { QStringLiteral("a_inputs"), QStringLiteral("a_inputs_raw") })
        m_item.insert(key, inputsDisplayForm(item.value(key).toString()));
    emit itemChanged();
}

void DeviceDashboard::setAddress(const QString& address)
{
    m_address = address;
    emit addressChanged();
}

void DeviceDashboard::onCurrentItemChanged()
{
    QmlTreeModel* source = sourceModel();
    // Without a current item the dock keeps showing the previous one.
    if (!source || !source->currentItem())
        return;
    setItem(source->currentItemCopy().jsonObject());
    requestAddress(true);
}

void DeviceDashboard::onDataChanged(const QModelIndex& begin, const QModelIndex& end)
{
    QmlTreeModel* source = sourceModel();
    if (!source || !begin.isValid())
        return;
    // A missing or non-numeric tag gives 0. That never matches, because rows tagged 0 are skipped.
    const int shownTag = m_item.value(QStringLiteral("tag")).toString().toInt();
    // A range may hold the shown row anywhere, not only first.
    const int last = end.isValid() ? end.row() : begin.row();
    for (int row = begin.row(); row <= last; ++row) {
        const QmlTreeModelItem* changed = source->itemAt(row);
        // Tag 0 is "Без группы", never an object.
        if (!changed || changed->tag().toInt() == 0 || changed->tag().toInt() != shownTag)
            continue;
        // The first matching row updates the item. false keeps the old address on screen while the
        // new one is fetched.
        setItem(changed->jsonObject());
        requestAddress(false);
        return;
    }
}

void DeviceDashboard::requestAddress(bool announce)
{
    const double lon = m_item.value(QStringLiteral("lon")).toDouble();
    const double lat = m_item.value(QStringLiteral("lat")).toDouble();
    // Unchanged coordinates send no request, so repeated updates of a standing object do not query
    // the geocoder.
    if (!m_geocoder || (lon == m_lastLon && lat == m_lastLat))
        return;
    m_lastLon = lon;
    m_lastLat = lat;
    if (announce)
        setAddress(NotFound);
    // The geocoder drops the answer once this dock is gone; an answer for
    // coordinates asked before the last ones is stale and dropped too.
    m_geocoder->resolve(lon, lat, this, [this, lon, lat](const QString& address) {
        if (lon == m_lastLon && lat == m_lastLat)
            setAddress(address);
    });
}

void DeviceDashboard::closeEvent(QCloseEvent* event)
{
    // The dock is destroyed once control returns to the event loop, so a closed dashboard cannot
    // be shown again.
    deleteLater();
    QDockWidget::closeEvent(event);
}
