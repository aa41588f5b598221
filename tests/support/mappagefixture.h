#ifndef TRASVIO_TEST_MAPPAGEFIXTURE_H
#define TRASVIO_TEST_MAPPAGEFIXTURE_H

#include "httptestserver.h"
#include "jsescape.h"
#include "map/mywebview.h"
#include "app/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QDebug>
#include <QSignalSpy>
#include <QStringList>
#include <QVariantMap>
#include <QWebFrame>

#include <memory>

// A fresh "options.ini" holding only `values`, read by the map classes when
// they are constructed.
inline void writeMapSettings(const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
    QFile::remove(settingsFilePath());
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
}

// The program's own map page (shipped in <bin>/map) served over HTTP and
// shown in a real map view, ready for scripts. Header-only: only tests that
// link the program's classes include it.
class MapPageFixture
{
public:
    MapPageFixture()
    {
        const QString pageDir = qEnvironmentVariable("TRASVIO_BIN_DIR") + QStringLiteral("/map");
        m_http.serveDirectory(QStringLiteral("/map/"), pageDir);
        // The runner keeps the program's own limits.
        writeMapSettings(
            { { QStringLiteral("Map/Url"), m_http.url(QStringLiteral("/map/index.html")) } });
        m_settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
        m_view = std::make_unique<MyWebView>(m_settings.get());
        m_view->resize(1000, 700);
        runner()->setReadyDelay(20);
    }

    // Waits for the page's first initialisation report and `ready`.
    bool waitReady()
    {
        QSignalSpy ready(runner(), &WebScriptsManager::ready);
        if ((runner()->pageReady() || ready.wait(15000)) && runner()->pageReady())
            return true;
        // What the page asked for tells a server fault from a page fault.
        QStringList paths;
        for (const HttpTestServer::Request& r : m_http.requests())
            paths << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path();
        qWarning() << "map page not ready; requests:" << paths;
        return false;
    }

    // A reverse geocoder at "/reverse/" that places every point at one
    // address (GeocodeJSON) whose state and city differ, so that an address
    // that loses either part shows it.
    void serveReverseGeocoder()
    {
        m_http.route(QStringLiteral("/reverse/"), [](const HttpTestServer::Request&) {
            HttpTestServer::Response r;
            r.contentType = "application/json";
            r.body = QJsonDocument(
                QJsonObject { { "features",
                    QJsonArray { QJsonObject { { "properties",
                        QJsonObject { { "geocoding",
                            QJsonObject { { "state", "Московская область" }, { "city", "Химки" },
                                { "street", "Ленинградское шоссе" },
                                { "housenumber", "16" } } } } } } } } })
                         .toJson(QJsonDocument::Compact);
            return r;
        });
    }

    HttpTestServer& http() { return m_http; }
    QSettings* settings() { return m_settings.get(); }
    MyWebView* view() { return m_view.get(); }
    WebScriptsManager* runner() { return m_view->scriptsManager(); }
    // What a test reads from the page, or does on it, comes after every call
    // queued so far has reached it: the runner paces its calls as it does in
    // the program (after a burst of results the next start waits a moment).
    // A page that is not ready takes nothing, and nothing is waited for.
    void drain()
    {
        WebScriptsManager* r = runner();
        QElapsedTimer waited;
        waited.start();
        while (r->pageReady() && r->queuedCount() > 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Waits until the runner has nothing waiting or running and its pacing
    // window has passed, so that the next calls (up to three) reach the page
    // at once, in the test's own turn: nothing of the page's own (a timer, the
    // next slice of a rebuild) runs between them and the reads that follow.
    bool settle()
    {
        WebScriptsManager* r = runner();
        QElapsedTimer waited;
        waited.start();
        while ((r->queuedCount() > 0 || r->runningCount() > 0) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The count of calls in the pacing window starts again on the
        // window's next tick (every 25 ms by default).
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 60)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return r->queuedCount() == 0 && r->runningCount() == 0;
    }
    QVariant eval(const QString& script)
    {
        drain();
        return peek(script);
    }
    // The page as it is now, with calls still waiting in the runner.
    QVariant peek(const QString& script)
    {
        return runner()->mainFrame()->evaluateJavaScript(script);
    }
    int count(const QString& selector)
    {
        return eval(
            QStringLiteral("document.querySelectorAll('%1').length").arg(jsEscape(selector)))
            .toInt();
    }
    // The objects the page's objects layer holds, and those of them whose
    // marker is in the page now (in or near the view, not in a cluster):
    // sorted ids, as the page itself reports them.
    QList<int> layerObjects() { return markerIds(QStringLiteral("objects")); }
    QList<int> drawnObjects() { return markerIds(QStringLiteral("drawn")); }
    // A Leaflet map event at a point, as a user's click would fire it.
    void fire(const QString& type, double lat, double lon)
    {
        eval(QStringLiteral("trasvioMap.fire('%1', {latlng: L.latLng(%2, %3)})")
                 .arg(type)
                 .arg(lat, 0, 'f', 6)
                 .arg(lon, 0, 'f', 6));
    }

private:
    QList<int> markerIds(const QString& key)
    {
        QList<int> ids;
        for (const QVariant& id : eval(QStringLiteral("devMarkersState().%1").arg(key)).toList())
            ids << id.toInt();
        return ids;
    }

    HttpTestServer m_http;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<MyWebView> m_view;
};

#endif
