// The script runner against a real page in QtWebKit, served over HTTP: the
// order and limits of running scripts, exclusive scripts, time-outs, the
// wait for the page's initialisation and the bridge's answers.
#include "httptestserver.h"
#include "jsescape.h"
#include "logcapture.h"
#include "mappagefixture.h"
#include "map/mywebview.h"
#include "map/webscriptsmanager.h"

#include <QPointer>
#include <QSignalSpy>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {
// Calls are recorded in `calls`; the test answers asynchronous ones itself
// through the bridge, as a page function would.
const QByteArray TestPage
    = "<!DOCTYPE html><html><body><script>\n"
      "var calls = [];\n"
      "function record(tag, id) { calls.push(tag + ':' + id); return tag; }\n"
      "function recorded() { return calls.join(','); }\n"
      "function setGeocoderName(name) { calls.push('geocoder:' + name); }\n"
      "var positions = [];\n"
      "function take(text) { positions = text.split(','); return positions.length; }\n"
      "if (location.search.indexOf('noinit') < 0)\n"
      "    window.onload = function () { qtConnector.initComplited(); };\n"
      "</script></body></html>\n";
} // namespace

class TestWebScriptsManager : public QObject
{
    Q_OBJECT

    HttpTestServer m_http;

    std::unique_ptr<WebScriptsManager> makeRunner(const QVariantMap& settings = QVariantMap())
    {
        writeMapSettings(settings);
        QSettings stored(settingsFilePath(), QSettings::IniFormat);
        auto runner = std::make_unique<WebScriptsManager>(&stored);
        runner->setReadyDelay(50);
        return runner;
    }

    // Loads the test page and waits until it has reported itself ready.
    bool loadReady(WebScriptsManager& runner, const QString& query = QString())
    {
        QSignalSpy ready(&runner, &WebScriptsManager::ready);
        QUrl url = m_http.url(QStringLiteral("/test.html"));
        url.setQuery(query);
        runner.setPageReady(false);
        runner.mainFrame()->load(url);
        return ready.wait(10000) && runner.pageReady();
    }

    static QString recorded(WebScriptsManager& runner)
    {
        return runner.mainFrame()->evaluateJavaScript(QStringLiteral("recorded()")).toString();
    }

    static void answer(WebScriptsManager& runner, int id, const QString& value)
    {
        runner.mainFrame()->evaluateJavaScript(
            QStringLiteral("qtConnector.returnResult(%1, '%2')").arg(id).arg(jsEscape(value)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_http.isListening());
        m_http.serve(QStringLiteral("/test.html"), TestPage, "text/html; charset=utf-8");
    }

    void asyncScriptGetsItsIdAppended()
    {
        auto runner = makeRunner();
        QVERIFY(loadReady(*runner));
        QVariant result;
        runner->queueScript(
            QStringLiteral("record('a'"), true, false, [&](const QVariant& r) { result = r; });
        QCOMPARE(recorded(*runner), QStringLiteral("a:1"));
        QVERIFY(!result.isValid());
        // The page answers a JavaScript number; the runner takes it as int 1.
        answer(*runner, 1, QStringLiteral("done"));
        QCOMPARE(result.toString(), QStringLiteral("done"));
        QCOMPARE(runner->runningCount(), 0);
    }

    void syncResultArrivesBeforeQueueReturns()
    {
        auto runner = makeRunner();
        QVERIFY(loadReady(*runner));
        QVariant result;
        runner->queueScript(
            QStringLiteral("record('s', 0)"), false, false, [&](const QVariant& r) { result = r; });
        QCOMPARE(result.toString(), QStringLiteral("s"));
    }

    void waitsForInitialisation()
    {
        auto runner = makeRunner();
        LogCapture log;
        QSignalSpy loaded(runner->mainFrame(), &QWebFrame::loadFinished);
        runner->mainFrame()->load(m_http.url(QStringLiteral("/test.html?noinit")));
        QVERIFY(loaded.wait(10000));
        runner->runScript(QStringLiteral("record('early', 0)"));
        runner->runScript(QStringLiteral("record('early2', 0)"));
        QCOMPARE(recorded(*runner), QString());
        QCOMPARE(runner->queuedCount(), 2);
        // One warning per initialisation, however many scripts wait.
        int warnings = 0;
        for (const QString& t : log.texts())
            warnings += t.contains(QStringLiteral("Error: WebBrige not ready")) ? 1 : 0;
        QCOMPARE(warnings, 1);

        QSignalSpy ready(runner.get(), &WebScriptsManager::ready);
        runner->mainFrame()->evaluateJavaScript(QStringLiteral("qtConnector.initComplited()"));
        QVERIFY(runner->pageReady());
        QVERIFY(ready.wait(5000));
        QCOMPARE(recorded(*runner), QStringLiteral("early:0,early2:0"));
    }

    void atMostThreeRunTogether()
    {
        auto runner = makeRunner();
        QVERIFY(loadReady(*runner));
        QStringList results;
        for (int i = 0; i < 4; ++i)
            runner->queueScript(
                QStringLiteral("record('q%1'").arg(i), true, false, [&, i](const QVariant& r) {
                    results << QStringLiteral("%1=%2").arg(i).arg(r.toString());
                });
        QCOMPARE(recorded(*runner), QStringLiteral("q0:1,q1:2,q2:3"));
        QCOMPARE(runner->runningCount(), 3);
        answer(*runner, 2, QStringLiteral("x"));
        QCOMPARE(recorded(*runner), QStringLiteral("q0:1,q1:2,q2:3,q3:4"));
        QCOMPARE(results, QStringList { QStringLiteral("1=x") });
    }

    void exclusiveScriptRunsAlone()
    {
        auto runner = makeRunner();
        QVERIFY(loadReady(*runner));
        runner->queueScript(QStringLiteral("record('a'"), true, false, {});
        runner->queueScript(QStringLiteral("record('b'"), true, false, {});
        runner->queueScript(QStringLiteral("record('x'"), true, true, {});
        QCOMPARE(recorded(*runner), QStringLiteral("a:1,b:2"));
        answer(*runner, 1, QString());
        QCOMPARE(recorded(*runner), QStringLiteral("a:1,b:2"));
        answer(*runner, 2, QString());
        QCOMPARE(recorded(*runner), QStringLiteral("a:1,b:2,x:3"));
        runner->queueScript(QStringLiteral("record('c'"), true, false, {});
        QCOMPARE(recorded(*runner), QStringLiteral("a:1,b:2,x:3"));
        answer(*runner, 3, QString());
        QCOMPARE(recorded(*runner), QStringLiteral("a:1,b:2,x:3,c:4"));
    }

    void unansweredScriptTimesOutOnce()
    {
        auto runner = makeRunner({ { QStringLiteral("WebScriptsTimeout"), 300 } });
        runner->setCheckInterval(50);
        QVERIFY(loadReady(*runner));
        LogCapture log;
        int calls = 0;
        QVariant result = QStringLiteral("unset");
        runner->queueScript(QStringLiteral("record('late'"), true, false, [&](const QVariant& r) {
            ++calls;
            result = r;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        QVERIFY(!result.isValid());
        QVERIFY(log.contains(QStringLiteral("Error: JS Script timeouted:")));
        QCOMPARE(runner->runningCount(), 0);
        // A late answer finds no record: no second call, and the running
        // count is not taken below what really runs.
        answer(*runner, 1, QStringLiteral("too late"));
        QCOMPARE(calls, 1);
        QCOMPARE(runner->runningCount(), 0);
        for (int i = 0; i < 4; ++i)
            runner->queueScript(QStringLiteral("record('n%1'").arg(i), true, false, {});
        QCOMPARE(runner->runningCount(), 3);
        QCOMPARE(runner->queuedCount(), 1);
    }

    void queuedScriptsNeverTimeOut()
    {
        auto runner = makeRunner({ { QStringLiteral("WebScriptsTimeout"), 200 } });
        runner->setCheckInterval(50);
        int calls = 0;
        runner->queueScript(
            QStringLiteral("record('w'"), true, false, [&](const QVariant&) { ++calls; });
        QTest::qWait(500); // well past the time-out: the time is the point
        QCOMPARE(calls, 0);
        QCOMPARE(runner->queuedCount(), 1);
    }

    void burstsHoldTheirSlot()
    {
        auto runner = makeRunner({ { QStringLiteral("WebScriptsMaxOperations"), 2 },
            { QStringLiteral("WebScriptsDelay"), 200 } });
        QVERIFY(loadReady(*runner));
        runner->runScript(QStringLiteral("record('1', 0)"));
        runner->runScript(QStringLiteral("record('2', 0)"));
        QCOMPARE(runner->runningCount(), 0);
        runner->runScript(QStringLiteral("record('3', 0)"));
        // The third result in one window keeps its slot for a while.
        QCOMPARE(runner->runningCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(runner->runningCount(), 0, 3000);
    }

    void destroyedRunnerIsNotCalledBack()
    {
        auto runner = makeRunner({ { QStringLiteral("WebScriptsMaxOperations"), 0 },
            { QStringLiteral("WebScriptsDelay"), 50 } });
        QVERIFY(loadReady(*runner));
        runner->runScript(QStringLiteral("record('1', 0)"));
        QCOMPARE(runner->runningCount(), 1);
        runner.reset();
        QTest::qWait(150); // past the held slot's delay: its timer must find nothing
    }

    void geocoderNameIsSentAtEveryInitialisation()
    {
        auto runner = makeRunner();
        runner->setGeocoderName(QStringLiteral("o'sm"));
        QVERIFY(loadReady(*runner));
        QCOMPARE(recorded(*runner), QStringLiteral("geocoder:o'sm"));
        QVERIFY(loadReady(*runner));
        QCOMPARE(recorded(*runner), QStringLiteral("geocoder:o'sm"));
    }

    void reloadRunsQueuedScriptsInTheNewPage()
    {
        auto runner = makeRunner();
        QVERIFY(loadReady(*runner));
        runner->setPageReady(false);
        QSignalSpy ready(runner.get(), &WebScriptsManager::ready);
        runner->mainFrame()->load(m_http.url(QStringLiteral("/test.html")));
        runner->runScript(QStringLiteral("record('after', 0)"));
        QVERIFY(ready.wait(10000));
        QCOMPARE(recorded(*runner), QStringLiteral("after:0"));
    }

    void escapedTextsReachThePageIntact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophes") << QStringLiteral("O'Brien's 'car'");
        QTest::newRow("backslashes") << QStringLiteral("C:\\path\\n\\'");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\ttab");
        QTest::newRow("line separators")
            << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029));
        QTest::newRow("json with quotes")
            << QStringLiteral("{\"name\":\"\\\"Ромашка\\\" d'Arc \\\\ x\"}");
        QTest::newRow("control character") << (QStringLiteral("bell") + QChar(7));
        QTest::newRow("place markers") << QStringLiteral("Гараж %1 %2 %L1 %L2 %% 100%");
        QTest::newRow("markers and quotes") << QStringLiteral("'%1' \\%2 \"%3\"");
    }
    void escapedTextsReachThePageIntact()
    {
        QFETCH(QString, text);
        auto runner = makeRunner();
        QVERIFY(loadReady(*runner));
        // A text argument, then a number after it: no marker in the text
        // takes the number's place.
        QVariant value;
        runner->queueScript(jsScript(QStringLiteral("['%1',%2]"), { text, 7 }), false, false,
            [&](const QVariant& r) { value = r; });
        QCOMPARE(value.toList().value(0).toString(), text);
        QCOMPARE(value.toList().value(1).toInt(), 7);
    }

    void mapUrlQuery_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("query");
        QTest::newRow("defaults") << QVariantMap() << "yandex=0&google=0&2gis=0&bing=1";
        QTest::newRow("all on") << QVariantMap { { "Map/NoYandex", false },
            { "Map/NoGoogle", false }, { "Map/No2GIS", false }, { "Map/NoBing", false } }
                                << "yandex=1&google=1&2gis=1&bing=1";
        QTest::newRow("replaces the stored query") << QVariantMap {
            { "Map/Url", "http://maps.example/map/?old=1" }, { "Map/NoBing", true }
        } << "yandex=0&google=0&2gis=0&bing=0";
    }
    void mapUrlQuery()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QString, query);
        writeMapSettings(settings);
        QSettings s(settingsFilePath(), QSettings::IniFormat);
        const QUrl url = MyWebView::mapUrl(s);
        QCOMPARE(url.query(), query);
        if (settings.contains(QStringLiteral("Map/Url"))) {
            QCOMPARE(url.host(), QStringLiteral("maps.example"));
        } else {
            QVERIFY(url.toString().endsWith(QStringLiteral("map/index.html?") + query));
            // The page looks addresses up on the server it came from: a page
            // opened from a local file has none, and no address ever resolves.
            QVERIFY2(
                url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"),
                qPrintable(url.toString()));
            QVERIFY(!url.host().isEmpty());
        }
    }

    // A stream of calls, each replacing what the page held before: what the
    // page no longer holds is let go while the calls keep coming, not only
    // when the engine would get round to it. Seen through an object of the
    // program's that only the page holds, which the engine deletes with its
    // wrapper.
    void thePageLetsGoOfWhatItNoLongerHolds()
    {
        auto runner = makeRunner();
        runner->setCollectRhythm(200000, 0);
        QVERIFY(loadReady(*runner));
        QPointer<QObject> held = new QObject;
        runner->mainFrame()->addToJavaScriptWindowObject(
            QStringLiteral("held"), held, QWebFrame::ScriptOwnership);
        // Held long enough to outlive the engine's quick collections of new
        // objects, as a marker's data outlives a few updates; then dropped.
        runner->mainFrame()->evaluateJavaScript(
            QStringLiteral("var kept = held; for (var r = 0; r < 20; r++) { var a = [];"
                           " for (var j = 0; j < 100000; j++) a.push({ n: j }); } a = null;"
                           " kept = null; delete window.held; void 0;"));
        QVERIFY(held);
        QStringList numbers;
        for (int i = 0; i < 4000; ++i)
            numbers << QString::number(55.5 + i * 1e-4, 'f', 7);
        const QString positions = numbers.join(QLatin1Char(','));
        // 40 calls of 40,000 characters each, the program's events running
        // between them as they do between live updates.
        int calls = 0;
        for (; calls < 40 && held; ++calls) {
            runner->runScript(QStringLiteral("take('%1');").arg(positions));
            QCoreApplication::processEvents();
        }
        QVERIFY2(held.isNull(), qPrintable(QStringLiteral("still held after %1 calls").arg(calls)));
    }

    void viewReloadWaitsForTheNewPage()
    {
        writeMapSettings(
            { { QStringLiteral("Map/Url"), m_http.url(QStringLiteral("/test.html")) } });
        QSettings stored(settingsFilePath(), QSettings::IniFormat);
        MyWebView view(&stored);
        WebScriptsManager* runner = view.scriptsManager();
        runner->setReadyDelay(50);
        QSignalSpy ready(runner, &WebScriptsManager::ready);
        QVERIFY(ready.wait(10000));
        QString bing;
        for (const HttpTestServer::Request& r : m_http.requests()) {
            if (r.path() == QLatin1String("/test.html"))
                bing = r.query().queryItemValue(QStringLiteral("bing"));
        }
        QCOMPARE(bing, QStringLiteral("1"));
        view.loadMapUrl();
        QVERIFY(!runner->pageReady());
        runner->runScript(QStringLiteral("record('queued', 0)"));
        QVERIFY(ready.wait(10000));
        QCOMPARE(recorded(*runner), QStringLiteral("queued:0"));
    }

    // The page reloaded while the wait after its first initialisation still
    // ran: only the new page says it is ready, once, and only when it is.
    void aReloadDuringTheReadyWaitReportsOnce()
    {
        writeMapSettings(
            { { QStringLiteral("Map/Url"), m_http.url(QStringLiteral("/test.html")) } });
        QSettings stored(settingsFilePath(), QSettings::IniFormat);
        MyWebView view(&stored);
        WebScriptsManager* runner = view.scriptsManager();
        const int delay = 1000;
        runner->setReadyDelay(delay);
        QList<bool> readyWhenReported;
        connect(runner, &WebScriptsManager::ready, this,
            [&] { readyWhenReported << runner->pageReady(); });
        QTRY_VERIFY_WITH_TIMEOUT(runner->pageReady(), 10000);
        QVERIFY(readyWhenReported.isEmpty());
        view.loadMapUrl();
        QVERIFY(!runner->pageReady());
        QTRY_VERIFY_WITH_TIMEOUT(!readyWhenReported.isEmpty(), 10000);
        // Long enough for a second report, had the first wait gone on.
        QTest::qWait(2 * delay);
        QCOMPARE(readyWhenReported, QList<bool> { true });
    }
};

QTEST_MAIN(TestWebScriptsManager)
#include "tst_webscriptsmanager.moc"
