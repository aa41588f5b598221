// Reverse geocoding over HTTP against the HTTP fixture, and through a page:
// every request is answered once, with an empty address on failure, and
// never after its caller has gone.
#include "httptestserver.h"
#include "logcapture.h"
#include "mappagefixture.h"
#include "map/geocoder.h"
#include "map/httpgeocoder.h"
#include "map/jsgeocoder.h"
#include "map/webscriptsmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {
// Wraps `geocoding` in a FeatureCollection holding one feature whose "properties" carry it, the
// shape addressFromAnswer reads.
QByteArray geocodeJson(const QJsonObject& geocoding)
{
    const QJsonObject root { { "type", "FeatureCollection" },
        { "features",
            QJsonArray { QJsonObject { { "type", "Feature" },
                { "properties", QJsonObject { { "geocoding", geocoding } } } } } } };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Answers with the latitude as the house number, so each answer names its
// own request.
HttpTestServer::Response reverseAnswer(const HttpTestServer::Request& r)
{
    // The request's "lat" value becomes the house number. A latitude of 55.7512441, sent as
    // "55.751244", gives an address ending in ", 55.751244".
    HttpTestServer::Response response;
    response.contentType = "application/json";
    response.body = geocodeJson({ { "state", "Москва" }, { "city", "Москва" },
        { "street", "Тверская улица" }, { "housenumber", r.query().queryItemValue("lat") } });
    return response;
}

// resolveGeoCode answers through qtConnector.returnResult after 10 ms with '|'-separated parts
// ending in '|'. A longitude above 100 gets no answer at all. The load handler reports the page
// ready through qtConnector.initComplited.
const QByteArray GeocoderPage = "<!DOCTYPE html><html><body><script>\n"
                                "function resolveGeoCode(lon, lat, id) {\n"
                                "  if (lon > 100) return;\n" // never answers
                                "  setTimeout(function () { qtConnector.returnResult(id, "
                                "'Московская область|Химки|Ленинградское шоссе, 16|'); }, 10);\n"
                                "}\n"
                                "function setGeocoderName(name) {}\n"
                                "window.onload = function () { qtConnector.initComplited(); };\n"
                                "</script></body></html>\n";
} // namespace

class TestGeocoder : public QObject
{
    Q_OBJECT

    HttpTestServer m_http;

private slots:
    void initTestCase()
    {
        QVERIFY(m_http.isListening());
        // "/reverse/" answers each request on its own, "/bad/" sends broken JSON, and "/empty/"
        // sends no features. "/missing/" has no route and is used as the not-found case.
        m_http.route(QStringLiteral("/reverse/"), reverseAnswer);
        m_http.serve(QStringLiteral("/bad/"), "not json {", "application/json");
        m_http.serve(QStringLiteral("/empty/"), "{\"features\":[]}", "application/json");
        m_http.serve(QStringLiteral("/page.html"), GeocoderPage, "text/html; charset=utf-8");
    }

    void init()
    {
        // Tests change the delay, the silence and the request log, so all three are reset before
        // each test.
        m_http.setDelay(QStringLiteral("/reverse/"), 0);
        m_http.setSilent(false);
        m_http.clearRequests();
    }

    void addressFromAnswer_data()
    {
        QTest::addColumn<QJsonObject>("geocoding");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("address");
        // The rows show the rules: parts joined by ", " in the order state, city, street, house
        // number. A county is used only without a city, and a name is added after the street
        // unless it equals the street. A numeric house number is dropped, and excluded values are
        // left out. Nothing left gives an empty string.
        QTest::newRow("full") << QJsonObject { { "state", "Москва" }, { "city", "Москва" },
            { "street", "Тверская улица" }, { "housenumber", "7" } }
                              << QStringList() << "Москва, Москва, Тверская улица, 7";
        QTest::newRow("city over county")
            << QJsonObject { { "city", "Химки" }, { "county", "городской округ Химки" } }
            << QStringList() << "Химки";
        QTest::newRow("county without city")
            << QJsonObject { { "county", "Одинцовский район" }, { "street", "Можайское шоссе" } }
            << QStringList() << "Одинцовский район, Можайское шоссе";
        QTest::newRow("name equal to street")
            << QJsonObject { { "street", "Арбат" }, { "name", "Арбат" } } << QStringList()
            << "Арбат";
        QTest::newRow("name of a place")
            << QJsonObject { { "street", "Арбат" }, { "name", "Театр" } } << QStringList()
            << "Арбат, Театр";
        QTest::newRow("excluded state")
            << QJsonObject { { "state", "Москва" }, { "city", "Зеленоград" } }
            << QStringList { "Москва" } << "Зеленоград";
        QTest::newRow("numeric house number")
            << QJsonObject { { "street", "Арбат" }, { "housenumber", 7 } } << QStringList()
            << "Арбат";
        QTest::newRow("everything excluded")
            << QJsonObject { { "state", "Москва" } } << QStringList { "Москва" } << "";
        QTest::newRow("empty") << QJsonObject() << QStringList() << "";
    }
    void addressFromAnswer()
    {
        QFETCH(QJsonObject, geocoding);
        QFETCH(QStringList, excluded);
        QFETCH(QString, address);
        const QJsonObject root = QJsonDocument::fromJson(geocodeJson(geocoding)).object();
        QCOMPARE(HTTPGeocoder::addressFromAnswer(root, excluded), address);
    }

    void cleanPageAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("address");
        // Page answers are '|'-separated with a trailing '|' and are joined with ", ". A bare
        // street directly before the same street with its house number is dropped. Empty parts
        // stay, so "a||b|" gives "a, , b", and a lone "|" gives an empty string.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("street with house keeps the city")
            << "Московская область|Химки|Ленинградское шоссе, 16|"
            << "Московская область, Химки, Ленинградское шоссе, 16";
        QTest::newRow("city equal to the state stays") << "Москва|Москва|Тверская улица, 7|"
                                                       << "Москва, Москва, Тверская улица, 7";
        QTest::newRow("street alone before it with its house")
            << "Московская область|Химки|Ленинградское шоссе|Ленинградское шоссе, 16|"
            << "Московская область, Химки, Ленинградское шоссе, 16";
        QTest::newRow("no city") << "Московская область|Ленинградское шоссе, 16|"
                                 << "Московская область, Ленинградское шоссе, 16";
        QTest::newRow("no comma keeps all") << "Москва|Москва|Тверская улица|"
                                            << "Москва, Москва, Тверская улица";
        QTest::newRow("single part with comma") << "Арбат, 1|"
                                                << "Арбат, 1";
        QTest::newRow("empty parts kept") << "a||b|"
                                          << "a, , b";
        QTest::newRow("one character") << "|"
                                       << "";
    }
    void cleanPageAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, address);
        QCOMPARE(::cleanPageAddress(answer), address);
    }

    void requestCarriesTheQueryInOrder()
    {
        Geocoder geocoder(m_http.url(QStringLiteral("/reverse/")).toString());
        QString address;
        QObject context;
        // Coordinates go out with six decimals: longitude 37.6184234 becomes 37.618423 and
        // latitude 55.7512441 becomes 55.751244, with latitude first in the query.
        geocoder.resolve(37.6184234, 55.7512441, &context, [&](const QString& a) { address = a; });
        QTRY_VERIFY_WITH_TIMEOUT(!address.isEmpty(), 5000);
        QCOMPARE(address, QStringLiteral("Москва, Москва, Тверская улица, 55.751244"));
        QCOMPARE(m_http.requests().size(), 1);
        QCOMPARE(m_http.requests().first().url.query(QUrl::FullyDecoded),
            QStringLiteral("lat=55.751244&lon=37.618423&zoom=18&addressdetails=1"
                           "&format=geocodejson&accept-language=ru"));
    }

    void answersInReverseOrderReachTheirCallers()
    {
        Geocoder geocoder(m_http.url(QStringLiteral("/reverse/")).toString());
        QObject context;
        QStringList answers;
        QSignalSpy received(&m_http, &HttpTestServer::requestReceived);
        m_http.setDelay(QStringLiteral("/reverse/"), 600);
        geocoder.resolve(37.5, 55.1, &context, [&](const QString& a) { answers << "first " + a; });
        // Waiting until the server has the first request before dropping the delay makes the
        // second request the one answered first.
        QVERIFY(received.wait(5000));
        m_http.setDelay(QStringLiteral("/reverse/"), 0);
        geocoder.resolve(37.5, 55.2, &context, [&](const QString& a) { answers << "second " + a; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
        // Each answer carries its own latitude, 55.2 as "55.200000", so this shows that each reply
        // reached the callback that asked for it even though the replies arrived in reverse order.
        QCOMPARE(answers.at(0), QStringLiteral("second Москва, Москва, Тверская улица, 55.200000"));
        QCOMPARE(answers.at(1), QStringLiteral("first Москва, Москва, Тверская улица, 55.100000"));
        // Both requests are answered, so none is left pending.
        QCOMPARE(geocoder.httpGeocoder()->pendingCount(), 0);
    }

    void failuresAnswerEmptyOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        // Broken JSON logs a parse error, an empty feature list logs nothing checked here, and a
        // 404 logs a network error. Each of them still answers with an empty address.
        QTest::newRow("not json") << "/bad/"
                                  << "Geocode reply parse error";
        QTest::newRow("no features") << "/empty/"
                                     << "";
        QTest::newRow("not found") << "/missing/"
                                   << "Geocode reply network error:";
    }
    void failuresAnswerEmptyOnce()
    {
        QFETCH(QString, path);
        QFETCH(QString, logged);
        LogCapture log;
        Geocoder geocoder(m_http.url(path).toString());
        QObject context;
        int calls = 0;
        // Starts non-empty so an empty answer can be told apart from no answer.
        QString address = QStringLiteral("unset");
        geocoder.resolve(37.6, 55.7, &context, [&](const QString& a) {
            ++calls;
            address = a;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        QCOMPARE(address, QString());
        if (!logged.isEmpty())
            QVERIFY(log.contains(logged));
        QTest::qWait(50); // no second answer within the time
        QCOMPARE(calls, 1);
    }

    void unansweredRequestTimesOut()
    {
        m_http.setSilent(true);
        Geocoder geocoder(m_http.url(QStringLiteral("/reverse/")).toString());
        // The server keeps silent, so after 300 ms the time-out gives one empty answer and drops
        // the request from the pending ones.
        geocoder.httpGeocoder()->setTimeout(300);
        QObject context;
        int calls = 0;
        QString address = QStringLiteral("unset");
        geocoder.resolve(37.6, 55.7, &context, [&](const QString& a) {
            ++calls;
            address = a;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        QCOMPARE(address, QString());
        QCOMPARE(geocoder.httpGeocoder()->pendingCount(), 0);
    }

    void destroyedContextIsNotCalledBack()
    {
        Geocoder geocoder(m_http.url(QStringLiteral("/reverse/")).toString());
        m_http.setDelay(QStringLiteral("/reverse/"), 200);
        int calls = 0;
        auto context = std::make_unique<QObject>();
        geocoder.resolve(37.6, 55.7, context.get(), [&](const QString&) { ++calls; });
        // The context goes before the delayed reply arrives. The request still drains from the
        // pending ones, but its callback is never run.
        context.reset();
        QTRY_COMPARE_WITH_TIMEOUT(geocoder.httpGeocoder()->pendingCount(), 0, 5000);
        QCOMPARE(calls, 0);
    }

    void withoutBackEndNothingIsCalled()
    {
        // An empty URL, or a page name with no script runner, leaves the geocoder with neither
        // back-end, and resolve then never calls back.
        Geocoder byUrl { QString() };
        Geocoder byPage(QStringLiteral("osm"), nullptr);
        QVERIFY(!byUrl.httpGeocoder() && !byUrl.jsGeocoder());
        QVERIFY(!byPage.httpGeocoder() && !byPage.jsGeocoder());
        int calls = 0;
        QObject context;
        byUrl.resolve(1, 2, &context, [&](const QString&) { ++calls; });
        byPage.resolve(1, 2, &context, [&](const QString&) { ++calls; });
        QTest::qWait(50); // no answer within the time
        QCOMPARE(calls, 0);
    }

    void pageGeocoderAnswersThroughTheBridge()
    {
        // Written before the runner is built, since the map classes read these settings when they
        // are constructed. The 300 ms script time-out keeps the unanswered case short.
        writeMapSettings({ { QStringLiteral("WebScriptsTimeout"), 300 } });
        QSettings stored(settingsFilePath(), QSettings::IniFormat);
        WebScriptsManager runner(&stored);
        // A short ready delay and check interval keep the page setup and the time-out polling
        // fast.
        runner.setReadyDelay(20);
        runner.setCheckInterval(50);
        Geocoder geocoder(QStringLiteral("osm"), &runner);
        QSignalSpy ready(&runner, &WebScriptsManager::ready);
        runner.mainFrame()->load(m_http.url(QStringLiteral("/page.html")));
        QVERIFY(ready.wait(10000));
        // The call is built with six decimals, longitude first. The expected prefix stops after
        // the latitude argument.
        QCOMPARE(JSGeocoder::resolveScript(37.61842345, 55.75124411),
            QStringLiteral("resolveGeoCode(37.618423,55.751244"));
        QObject context;
        QStringList answers;
        geocoder.resolve(37.6, 55.7, &context, [&](const QString& a) { answers << a; });
        // A page that never answers: the runner's time-out gives an empty one.
        geocoder.resolve(120.0, 55.7, &context, [&](const QString& a) { answers << "none:" + a; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
        QCOMPARE(
            answers.at(0), QStringLiteral("Московская область, Химки, Ленинградское шоссе, 16"));
        // The page never answered, so the runner's time-out delivered an empty address after the
        // prefix.
        QCOMPARE(answers.at(1), QStringLiteral("none:"));
    }
};

QTEST_MAIN(TestGeocoder)
#include "tst_geocoder.moc"
