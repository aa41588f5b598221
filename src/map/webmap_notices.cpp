// The notice pop-ups of the map page.
#include "webmap.h"

#include "jsescape.h"
#include "jsgeocoder.h"
#include "webscriptsmanager.h"

#include <QJsonDocument>
#include <QPointer>

void WebMap::openNoticePopup(QJsonObject notice)
{
    // Handed over as a quoted JSON text: a notice's own text may hold
    // characters that end a script line.
    m_runner->runScript(jsScript(QStringLiteral("openNoticePopup('%1');"),
        { QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact)) }));
    const QJsonObject sender
        = QJsonDocument::fromJson(notice.value(QStringLiteral("senderData")).toString().toUtf8())
              .object();
    const double lon = sender.value(QStringLiteral("lon")).toString().toDouble();
    const double lat = sender.value(QStringLiteral("lat")).toString().toDouble();
    if (lon == 0 || lat == 0)
        return;
    QPointer<WebScriptsManager> runner = m_runner;
    m_runner->queueScript(
        JSGeocoder::resolveScript(lon, lat), true, true, [runner](const QVariant& answer) {
            if (!runner)
                return;
            runner->runScript(jsScript(QStringLiteral("appendAddressToNoticePopup('%1');"),
                { cleanPageAddress(answer.toString()) }));
        });
}
