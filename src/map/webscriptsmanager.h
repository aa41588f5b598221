#ifndef TRASVIO_WEBSCRIPTSMANAGER_H
#define TRASVIO_WEBSCRIPTSMANAGER_H

#include "webbridge.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QTimer>
#include <QVariant>
#include <QWebPage>

#include <functional>

// One queued or running page script.
struct WebScript
{
    QString script;
    std::function<void(const QVariant&)> callback;
    bool async = false;
    QDateTime started;
    bool exclusive = false;
};

// The map view's page, and the only way into it: every JavaScript call on the
// map goes through one queue here. At most three scripts run at once (one
// when the head of the queue is exclusive); asynchronous scripts get an id
// appended as their last argument and are answered by the page through the
// bridge; a script that does not answer within the time-out gets an invalid
// result. Nothing starts before the page has reported its initialisation.
class QSettings;

class WebScriptsManager : public QWebPage
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QVariant&)>;

    // The limits are read from `settings` (the window's) once, here; the
    // program's own defaults when null.
    explicit WebScriptsManager(QSettings* settings = nullptr);
    ~WebScriptsManager() override;

    // A synchronous, non-exclusive call whose result is thrown away.
    void runScript(const QString& script);
    void queueScript(const QString& script, bool async, bool exclusive, Callback callback);

    void setGeocoderName(const QString& name);
    void setCheckInterval(int ms);

    bool pageReady() const { return m_pageReady; }
    // Not ready: a new page is loading, and the wait after the old one's
    // initialisation no longer ends in ready().
    void setPageReady(bool ready)
    {
        m_pageReady = ready;
        if (!ready)
            ++m_pageGeneration;
    }
    WebBridge* bridge() { return &m_bridge; }

    // The pause between an initialisation report and the first queue run
    // with `ready`; shortened by tests only.
    void setReadyDelay(int ms) { m_readyDelay = ms; }
    int runningCount() const { return m_running.loadRelaxed(); }
    int queuedCount() const { return m_queue.size(); }
    int lastScriptId() const { return m_lastId; }

    // The page's script engine keeps what a stream of calls leaves behind
    // (each call's parsed text and the objects it replaced on the page) and
    // hardly ever collects it by itself: under a large fleet's live updates
    // that is tens of MB a minute without end. So once `characters` of script
    // text have gone into the page since the last collection, and at most
    // once per `intervalMs`, the runner has the engine collect its garbage.
    // The defaults suit the program; tests shorten them.
    void setCollectRhythm(int characters, int intervalMs);
    int collections() const { return m_collections; }

signals:
    void ready();

public slots:
    void addWebBridge();
    void onInitComplited();
    void onResult(int id, QVariant res);
    void checkTimeouts();

protected:
    void javaScriptConsoleMessage(
        const QString& message, int lineNumber, const QString& sourceID) override;
    QString userAgentForUrl(const QUrl& url) const override;

private:
    void runScriptsQueue();
    void evaluateScript(int id);
    void resetOperationsWindow();
    void noteEvaluated(int characters);
    void collectGarbage();

    bool m_pageReady = false;
    // Counts the pages loaded and the initialisations, so that only the
    // latest initialisation's wait reports the page ready.
    quint64 m_pageGeneration = 0;
    bool m_notReadyLogged = false;
    int m_lastId = 0;
    QTimer m_operationsTimer;
    int m_operations = 0;
    QString m_geocoderName;
    int m_timeout = 2000;
    int m_maxOperations = 10;
    int m_delay = 25;
    WebBridge m_bridge;
    QAtomicInt m_running = 0;
    QList<int> m_queue;
    QMap<int, WebScript> m_scripts;
    // The ids of the started scripts whose result has not come, in the order
    // (and so ascending) they started: the time-out check looks only at
    // these, never at the whole waiting list.
    QList<int> m_startedIds;
    QTimer m_checkTimer;
    bool m_exclusiveRunning = false;
    bool m_resultsConnected = false;
    int m_readyDelay = 3000;
    // About one live update of every object of a fleet of 5,000.
    qint64 m_collectAfter = 1000000;
    int m_collectInterval = 5000;
    qint64 m_evaluatedSinceCollect = 0;
    QElapsedTimer m_sinceCollect;
    QTimer m_collectTimer;
    int m_collections = 0;
};

#endif
