#ifndef TRASVIO_MAINWINDOWPARTS_H
#define TRASVIO_MAINWINDOWPARTS_H

#include "alarms/alarmsmanager.h"
#include "geozones/geozones.h"
#include "map/geocoder.h"
#include "map/tracklayer.h"
#include "map/webmap.h"
#include "session/mywebsocketclient.h"
#include "session/session.h"
#include "window/mainwindow.h"
#include "window/monitoringwidget.h"
#include "window/trackfeed.h"

#include <memory>

// The parts the main window builds, declared in the order it builds them:
// each uses only parts above it, so they go in the reverse order, as members
// do. The session's cache closes after the pages that write it and before the
// client that fed it.
struct MainWindow::Parts
{
    class CacheCloser
    {
    public:
        explicit CacheCloser(Session& session)
            : m_session(session)
        {
        }
        ~CacheCloser() { m_session.end(); }
        CacheCloser(const CacheCloser&) = delete;
        CacheCloser& operator=(const CacheCloser&) = delete;

    private:
        Session& m_session;
    };

    explicit Parts(Session& session)
        : cache(session)
    {
    }

    std::unique_ptr<MyWebSocketClient> client;
    CacheCloser cache;
    std::unique_ptr<Geocoder> geocoder;
    std::unique_ptr<MonitoringWidget> monitoring;
    std::unique_ptr<WebMap> webMap;
    std::unique_ptr<TrackLayer> trackLayer;
    std::unique_ptr<TrackFeed> trackFeed;
    std::unique_ptr<GeoZones> geoZones;
    std::unique_ptr<AlarmsManager> alarms;
};

#endif
