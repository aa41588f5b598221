/*
 * Turns the map page's reverse-geocoding answers into address text. resolve queues a
 * resolveGeoCode call on the script runner and passes the cleaned answer to the caller's callback.
 */
#include "jsgeocoder.h"

#include "jsescape.h"
#include "webscriptsmanager.h"

#include <QStringList>

QString cleanPageAddress(const QString& answer)
{
    if (answer.isEmpty())
        return QString();
    // The trailing character is cut before splitting. Example: "City|Main St|Main St, 5" plus its
    // trailer splits into three parts; the middle "Main St" is dropped, giving "City, Main St, 5".
    QStringList parts = answer.left(answer.size() - 1).split(QLatin1Char('|'));
    if (parts.size() >= 2) {
        const QString& last = parts.last();
        const int comma = last.indexOf(QLatin1Char(','));
        // comma > 0 leaves alone a last part that has no comma or starts with one.
        if (comma > 0 && last.leftRef(comma).trimmed() == parts.at(parts.size() - 2).trimmed())
            parts.removeAt(parts.size() - 2);
    }
    return parts.join(QStringLiteral(", "));
}

JSGeocoder::JSGeocoder(const QString& name, WebScriptsManager* runner)
    : m_runner(runner)
{
    // Without a runner, resolve returns at once and never calls the callback.
    if (m_runner)
        m_runner->setGeocoderName(name);
}

QString JSGeocoder::resolveScript(double lon, double lat)
{
    return jsScript(QStringLiteral("resolveGeoCode(%1,%2"),
        { QString::number(lon, 'g', 8), QString::number(lat, 'g', 8) });
}

void JSGeocoder::resolve(const double& lon, const double& lat, const GeocoderCallback& callback)
{
    if (!m_runner)
        return;
    m_runner->queueScript(resolveScript(lon, lat), true, false,
        [callback](const QVariant& res) { callback(cleanPageAddress(res.toString())); });
}
