/*
 * Builds the geozone and route manager dock: the constructor puts the geozone page and the routes
 * page into two tabs inside a container widget. `setGeoClient` hands the client to both pages and
 * ties its `requestDone` signal to `stopSpinner`. `connectSpinners` lets either page start the
 * spinner, gives the geozone page the hint layout and then initialises both pages. At most one
 * spinner shows at a time; it goes when the client reports a finished request or when its timeout
 * fires.
 */
#include "geozonesdock.h"
#include "applogging.h"

#include "geozonesclient.h"
#include "hintlayout.h"
#include "qtwaitingspinner.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const int SpinnerTimeoutMs = 10000;
}

GeoZonesDock::GeoZonesDock(QMainWindow* mainWindow, HintLayout* hints)
    : QDockWidget(mainWindow)
    , m_hints(hints)
{
    setObjectName(QStringLiteral("GeoZonesDock"));
    setWindowTitle(QStringLiteral("Менеджер геозон/маршрутов"));
    // The container's own size hint (300 by 350) is what gives the dock its first size.
    m_container.setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setWidget(&m_container);
    // The layout is parented to the container, which owns it from here on.
    auto* layout = new QVBoxLayout(&m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_tabs);
    m_tabs.addTab(&m_geozonesPage, QStringLiteral("Геозоны"));
    m_tabs.addTab(&m_routesPage, QStringLiteral("Маршруты"));
}

GeoZonesDock::~GeoZonesDock()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    // A spinner still showing at destruction is stopped and left for deferred deletion.
    if (m_spinner) {
        m_spinner->stop();
        m_spinner->deleteLater();
        m_spinner = nullptr;
    }
}

void GeoZonesDock::setGeoClient(GeoZonesClient* client)
{
    m_client = client;
    connect(client, &GeoZonesClient::requestDone, this, &GeoZonesDock::stopSpinner);
    m_geozonesPage.setGeoClient(client);
    m_routesPage.setGeoClient(client);
}

void GeoZonesDock::setGeoLayer(GeoZonesLayer* layer)
{
    m_layer = layer;
    m_geozonesPage.setGeoLayer(layer);
}

void GeoZonesDock::connectSpinners()
{
    connect(&m_geozonesPage, &PageGeozones::startSpinner, this, &GeoZonesDock::startSpinner);
    connect(&m_routesPage, &PageRoutes::startSpinner, this, &GeoZonesDock::startSpinner);
    m_geozonesPage.setHintLayout(m_hints);
    m_geozonesPage.init();
    m_routesPage.init();
}

void GeoZonesDock::startSpinner(QWidget* widget)
{
    // While a spinner shows, a further start is ignored and arms no extra timer.
    if (m_spinner)
        return;
    m_spinner = new QtWaitingSpinner(Qt::WindowModal, widget, true);
    m_spinner->setColor(QColor(0x0C, 0x45, 0x7D));
    m_spinner->start();
    // Every start arms its own limit: an answer that never comes must not
    // leave the page blocked.
    QTimer::singleShot(SpinnerTimeoutMs, Qt::CoarseTimer, this, &GeoZonesDock::spinnerTimeout);
}

void GeoZonesDock::stopSpinner()
{
    if (!m_spinner)
        return;
    m_spinner->stop();
    // Deleted at once and the pointer cleared, so the next start creates a fresh spinner.
    delete m_spinner;
    m_spinner = nullptr;
}

void GeoZonesDock::closeEvent(QCloseEvent* event)
{
    QDockWidget::closeEvent(event);
    // Closing also destroys the dock, and with it the tab pages it holds as members.
    deleteLater();
}
