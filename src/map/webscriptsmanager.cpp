/*
 * Runs JavaScript on the map page through one queue of numbered records. queueScript stores each
 * record in m_scripts and its id in m_queue, and runScriptsQueue starts scripts up to the
 * concurrency limit. evaluateScript answers a synchronous script at once; an asynchronous one
 * waits for onResult from the bridge. onResult frees a slot and moves the queue on, pausing
 * m_delay ms once too many answers fall in one operations window, while checkTimeouts answers
 * overdue scripts with an invalid value. The amount of evaluated text schedules a deferred
 * clearing of the engine's caches.
 */
#include "webscriptsmanager.h"
#include "applogging.h"

#include "jsescape.h"
#include "settingskeys.h"

#include <QDebug>
#include <QSettings>
#include <QWebFrame>
#include <QWebSettings>

namespace {
// Settings keys for the three limits, read once in the constructor.
constexpr char WebScriptsTimeout[] = "WebScriptsTimeout";
constexpr char WebScriptsMaxOperations[] = "WebScriptsMaxOperations";
constexpr char WebScriptsDelay[] = "WebScriptsDelay";
} // namespace

WebScriptsManager::WebScriptsManager(QSettings* settings)
    : QWebPage(nullptr)
{
    // With no settings object the default is used directly; otherwise readSetting is given the
    // default as its fallback.
    const auto limit = [settings](const char* key, int byDefault) {
        return settings ? readSetting(*settings, QString::fromLatin1(key), byDefault).toInt()
                        : byDefault;
    };
    m_timeout = limit(WebScriptsTimeout, 2000);
    m_maxOperations = limit(WebScriptsMaxOperations, 10);
    m_delay = limit(WebScriptsDelay, 25);

    // Checking at half the time-out finds a late script at most about 1.5 times m_timeout after it
    // started: with 2000 ms, a check runs every 1000 ms.
    m_checkTimer.setInterval(m_timeout / 2);
    m_checkTimer.start();
    // Only the interval is set here: evaluateScript starts this timer, and resetOperationsWindow
    // stops it after a window without answers.
    m_operationsTimer.setInterval(m_delay);

    // The page's report through the bridge, not the load itself, is what marks the page ready.
    connect(&m_bridge, &WebBridge::firedInitComplited, this, &WebScriptsManager::onInitComplited);
    // Each time the frame's script objects are cleared, the bridge is exposed to the page again as
    // qtConnector.
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
        &WebScriptsManager::addWebBridge);
    connect(&m_checkTimer, &QTimer::timeout, this, &WebScriptsManager::checkTimeouts);
    connect(&m_operationsTimer, &QTimer::timeout, this, &WebScriptsManager::resetOperationsWindow);
    // Single-shot, so each request from noteEvaluated leads to one collection.
    m_collectTimer.setSingleShot(true);
    connect(&m_collectTimer, &QTimer::timeout, this, &WebScriptsManager::collectGarbage);
    // The interval is measured from here, so the first collection waits m_collectInterval from
    // construction.
    m_sinceCollect.start();
}

// Pending records go without their callbacks being called.
WebScriptsManager::~WebScriptsManager() = default;

void WebScriptsManager::runScript(const QString& script)
{
    queueScript(script, false, false, Callback());
}

void WebScriptsManager::queueScript(
    const QString& script, bool async, bool exclusive, Callback callback)
{
    // Ids start at 1 and only grow, so 0 never names a record.
    const int id = ++m_lastId;
    WebScript record;
    // The given text is followed by a comma, the id and ");", so "f(a" with id 7 runs as
    // "f(a,7);", and the page answers with that id.
    record.script = async ? jsScript(QStringLiteral("%1,%2);"), { script, id }) : script;
    record.callback = std::move(callback);
    record.async = async;
    record.exclusive = exclusive;
    m_queue.append(id);
    m_scripts.insert(id, record);
    runScriptsQueue();
}

void WebScriptsManager::setGeocoderName(const QString& name)
{
    m_geocoderName = name;
}

void WebScriptsManager::setCheckInterval(int ms)
{
    // Changes only how often the time-out check runs; m_timeout stays as read.
    m_checkTimer.setInterval(ms);
}

void WebScriptsManager::runScriptsQueue()
{
    // Scripts keep queuing while the page is not ready; the warning appears once per not-ready
    // period, and onInitComplited resets it.
    if (!m_pageReady) {
        if (!m_notReadyLogged) {
            qCWarning(lcMap) << "Error: WebBrige not ready";
            m_notReadyLogged = true;
        }
        return;
    }
    if (m_exclusiveRunning || m_scripts.isEmpty() || m_queue.isEmpty())
        return;
    // Only the head decides the limit: with nothing running and a non-exclusive head, up to three
    // ids are taken in order.
    const int limit = m_scripts.value(m_queue.first()).exclusive ? 1 : 3;
    while (m_running.loadAcquire() < limit && !m_queue.isEmpty()) {
        // The slot is counted before evaluation, because a synchronous script gives it back inside
        // evaluateScript through onResult.
        m_running.ref();
        evaluateScript(m_queue.takeFirst());
    }
}

void WebScriptsManager::evaluateScript(int id)
{
    // The page was lost after queuing: an invalid answer, which also returns the slot that
    // runScriptsQueue took.
    if (!m_pageReady) {
        onResult(id, QVariant());
        return;
    }
    // The first evaluation opens an operations window of m_delay ms.
    if (!m_operationsTimer.isActive())
        m_operationsTimer.start();
    auto it = m_scripts.find(id);
    // onResult will not see this id, so the slot is returned here.
    if (it == m_scripts.end()) {
        m_running.deref();
        return;
    }
    // Marks the start for checkTimeouts; records that never started are never timed.
    it->started = QDateTime::currentDateTime();
    m_startedIds.append(id);
    m_exclusiveRunning = it->exclusive;
    // Copied before evaluating, because page code can reach onResult through the bridge and erase
    // the record during the call.
    const QString script = it->script;
    const bool async = it->async;
    const QVariant value = mainFrame()->evaluateJavaScript(script);
    noteEvaluated(script.size());
    if (!async)
        onResult(id, value);
}

void WebScriptsManager::onResult(int id, QVariant res)
{
    // Cleared before the lookup, so any answer, even for an unknown id, lets scripts behind an
    // exclusive one proceed.
    m_exclusiveRunning = false;
    auto it = m_scripts.find(id);
    // An answer for a script already given up (or answered twice) has no
    // slot to give back: counting it would let more than three scripts in.
    if (it == m_scripts.end())
        return;
    // The record is erased before the callback runs, so the callback may queue new scripts freely.
    const Callback callback = it->callback;
    if (it->started.isValid())
        m_startedIds.removeOne(id);
    m_scripts.erase(it);
    if (callback)
        callback(res);
    ++m_operations;
    // With more than m_maxOperations answers in one window (by default more than 10 within 25 ms),
    // the slot is held m_delay ms longer before the queue moves on.
    if (m_operations > m_maxOperations) {
        QTimer::singleShot(m_delay, this, [this] {
            m_running.deref();
            runScriptsQueue();
        });
    } else {
        m_running.deref();
        runScriptsQueue();
    }
}

void WebScriptsManager::resetOperationsWindow()
{
    // A window with no answers stops the timer until evaluateScript starts it again.
    if (m_operations == 0)
        m_operationsTimer.stop();
    m_operations = 0;
}

void WebScriptsManager::setCollectRhythm(int characters, int intervalMs)
{
    m_collectAfter = characters;
    m_collectInterval = intervalMs;
}

void WebScriptsManager::noteEvaluated(int characters)
{
    m_evaluatedSinceCollect += characters;
    // Below the threshold, or with a collection already scheduled, nothing happens; the count
    // keeps growing until collectGarbage resets it.
    if (m_evaluatedSinceCollect < m_collectAfter || m_collectTimer.isActive())
        return;
    // From the event loop, never from within a call on the page.
    m_collectTimer.start(int(qMax<qint64>(0, m_collectInterval - m_sinceCollect.elapsed())));
}

void WebScriptsManager::collectGarbage()
{
    // The one way in that the engine offers: it also empties the engine's
    // caches (resources no page shows, compiled code, fonts), which fill
    // again as they are needed. Some tens of ms for a fleet of 10,000.
    QWebSettings::clearMemoryCaches();
    m_evaluatedSinceCollect = 0;
    m_sinceCollect.start();
    ++m_collections;
}

void WebScriptsManager::checkTimeouts()
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<int> late;
    // Late ids are collected first and answered afterwards, because onResult edits m_startedIds.
    for (const int id : qAsConst(m_startedIds)) {
        const auto it = m_scripts.constFind(id);
        if (it != m_scripts.cend() && it->started.msecsTo(now) > m_timeout) {
            qCDebug(lcMap) << "Error: JS Script timeouted:" << it->script;
            late.append(id);
        }
    }
    for (const int id : late)
        onResult(id, QVariant());
}

void WebScriptsManager::addWebBridge()
{
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qtConnector"), &m_bridge);
}

void WebScriptsManager::onInitComplited()
{
    qCDebug(lcMap) << "WebBridge attached";
    m_pageReady = true;
    m_notReadyLogged = false;
    m_exclusiveRunning = false;
    // Connected only once, however often the page initialises, so each answer reaches onResult a
    // single time.
    if (!m_resultsConnected) {
        connect(&m_bridge, &WebBridge::firedWbResult, this, &WebScriptsManager::onResult);
        m_resultsConnected = true;
    }
    // Runs at once, since the page is already marked ready, ahead of the delayed queue run.
    if (!m_geocoderName.isEmpty())
        runScript(jsScript(QStringLiteral("setGeocoderName('%1');"), { m_geocoderName }));
    // The page may be loaded again, or initialise again, before the wait
    // ends: then only the latest wait reports it ready, once.
    const quint64 generation = ++m_pageGeneration;
    QTimer::singleShot(m_readyDelay, this, [this, generation] {
        if (generation != m_pageGeneration)
            return;
        runScriptsQueue();
        emit ready();
    });
}

void WebScriptsManager::javaScriptConsoleMessage(
    const QString& message, int lineNumber, const QString& sourceID)
{
    // One pass: a message holding "%1" must not take the place of the others.
    qCDebug(lcMap).noquote() << QStringLiteral("console.log: '%1' line %2: '%3'")
                                    .arg(sourceID, QString::number(lineNumber), message);
}

QString WebScriptsManager::userAgentForUrl(const QUrl&) const
{
    // The same fixed desktop browser identity for every URL.
    return QStringLiteral("Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/41.0.2228.0 Safari/537.36");
}
