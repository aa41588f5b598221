/*
 * Drives the map page's geozone layer through the script runner. Each public action turns into one
 * or more page calls passed to `run`, which drops them once the runner is gone. The geozones to
 * show come in through `setGeoZones` and reach the page only when `showGeoZone` or `reload` runs.
 * `m_drawnIds` records which of them are on the page, so a later full redraw can remove the ones
 * no longer wanted. The page's answers arrive through the bridge and go out as the `cleared`,
 * `drawCanceled` and `clicked` signals.
 */
#include "geozoneslayer.h"
#include "applogging.h"

#include "jsescape.h"
#include "map/webscriptsmanager.h"

#include <QDebug>
#include <QJsonDocument>

GeoZonesLayer::GeoZonesLayer(WebScriptsManager* runner)
    : m_runner(runner)
{
    // Without a runner nothing is connected, and every later call does nothing.
    if (!m_runner)
        return;
    // Each time the runner is ready, the whole set is drawn again.
    connect(m_runner, &WebScriptsManager::ready, this, &GeoZonesLayer::reload);
    connect(m_runner->bridge(), &WebBridge::firedGeoLayerReturn, this,
        &GeoZonesLayer::onGeoLayerReturn);
    // An edit saved on the page is passed straight on as `edited`, with no handling here.
    connect(m_runner->bridge(), &WebBridge::firedWbSaveGeoZone, this, &GeoZonesLayer::edited);
}

GeoZonesLayer::~GeoZonesLayer()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    if (m_runner) {
        // The page answers the clearing with "cleared": that answer must not
        // reach a layer half destroyed (and announce it twice).
        m_runner->bridge()->disconnect(this);
        run(QStringLiteral("clearGeoZonesLayer();"));
    }
    // Because the bridge was disconnected first, `cleared` is emitted exactly once, from here.
    emit cleared();
}

void GeoZonesLayer::run(const QString& script)
{
    // The runner is held by a `QPointer`, so once it is destroyed this is null and the script is
    // dropped.
    if (m_runner)
        m_runner->runScript(script);
}

void GeoZonesLayer::setGeoZones(const QList<QJsonObject>& geozones)
{
    m_geozones = geozones;
}

void GeoZonesLayer::draw(const QString& type)
{
    run(jsScript(QStringLiteral("beginDrawGeoZone('%1');"), { type }));
    // The mode changes as soon as the call is queued; nothing waits for the page to confirm it.
    m_mode = Drawing;
}

void GeoZonesLayer::cancelDraw()
{
    run(QStringLiteral("cancelDrawGeoZone();"));
    m_mode = Idle;
}

void GeoZonesLayer::beginEdit(int id)
{
    run(jsScript(QStringLiteral("beginEditGeoZone(%1);"), { id }));
    m_mode = Editing;
}

void GeoZonesLayer::endEdit(bool revert)
{
    run(jsScript(QStringLiteral("endEditGeoZone(%1);"), { revert }));
    m_mode = Idle;
}

void GeoZonesLayer::remove(int id)
{
    run(jsScript(QStringLiteral("removeGeoZone(%1);"), { id }));
}

void GeoZonesLayer::centerOnGeoZone(int id)
{
    run(jsScript(QStringLiteral("centerOnGeoZone(%1)"), { id }));
}

void GeoZonesLayer::setSelectedStyle(int id)
{
    run(jsScript(QStringLiteral("setSelectedStyle(%1)"), { id }));
}

void GeoZonesLayer::setLayersVisible(bool visible)
{
    run(jsScript(QStringLiteral("setLayersVisible(%1)"), { visible }));
}

void GeoZonesLayer::setZonesShown(bool shown)
{
    // Setting the value it already has causes no redraw.
    if (m_zonesShown == shown)
        return;
    m_zonesShown = shown;
    reload();
}

void GeoZonesLayer::showGeoZone(int id, bool clear)
{
    if (!m_runner)
        return;
    // Takes away a newly drawn geozone that was never saved.
    run(QStringLiteral("removeGeoZone(0);"));
    // `oldIds` starts as everything drawn so far. Each geozone drawn again is taken out of it, so
    // what is left are the ones to remove.
    QList<int> oldIds = m_drawnIds;
    QList<int> drawn;
    QString pending;
    int count = 0;
    for (const QJsonObject& geozone : qAsConst(m_geozones)) {
        const int geozoneId = geozone.value(QStringLiteral("id")).toInt();
        // An `id` of 0 means all geozones; any other value means that one geozone only.
        if (id != 0 && geozoneId != id)
            continue;
        // While zones are hidden nothing is drawn. On a full clear, every old id is therefore
        // removed.
        if (!m_zonesShown) {
            if (id != 0) {
                // Whatever is on the page of this one (an edit) goes.
                run(jsScript(QStringLiteral("removeGeoZone(%1);"), { geozoneId }));
                oldIds.removeAll(geozoneId);
                break;
            }
            continue;
        }
        oldIds.removeAll(geozoneId);
        drawn.append(geozoneId);
        // Names and geometries are the server's texts: escaped, they cannot
        // end the literal whatever quotes or backslashes they hold.
        pending += jsScript(QStringLiteral("drawGeoZone('%1');"),
            { QString::fromUtf8(QJsonDocument(geozone).toJson(QJsonDocument::Compact)) });
        // Statements are sent in groups of `MaxBatch`. For example, 60 geozones go out as three
        // scripts, with 26, 26 and 8 calls.
        if (++count >= MaxBatch) {
            run(pending);
            pending.clear();
            count = 0;
        }
        // When one geozone was asked for, the loop stops at its first match.
        if (id != 0)
            break;
    }
    if (!pending.isEmpty())
        run(pending);
    // With `clear`, every geozone drawn before and not drawn now is removed. For example, if 1, 2
    // and 3 were drawn and only 2 is drawn now, 1 and 3 go.
    if (clear) {
        for (const int oldId : qAsConst(oldIds))
            run(jsScript(QStringLiteral("removeGeoZone(%1);"), { oldId }));
        m_drawnIds = drawn;
    } else {
        // The others stay on the map, and stay known, so that a later
        // clearing still takes them away.
        m_drawnIds = oldIds + drawn;
    }
}

void GeoZonesLayer::reload()
{
    showGeoZone(0, true);
}

void GeoZonesLayer::onGeoLayerReturn(const QString& name, const QString& payload)
{
    qCDebug(lcGeozones) << "geoLayerReturn" << name << payload;
    // Any other name from the page is only logged. For `clicked`, the payload is read as the
    // geozone id.
    if (name == QLatin1String("cleared"))
        emit cleared();
    else if (name == QLatin1String("drawCanceled"))
        emit drawCanceled();
    else if (name == QLatin1String("clicked"))
        emit clicked(payload.toInt());
}
