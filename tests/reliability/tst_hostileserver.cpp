// The client, and the hints that show its error answers, against a server
// that floods, sends garbage, never answers the log-in or is not there.
#include "boundedtext.h"
#include "hint/errorhints.h"
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "logcapture.h"
#include "packettestserver.h"
#include "websocketclient.h"

#include "auth.pb.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// The map view's place: a widget with the hint column as its layout.
class Host : public QWidget
{
public:
    Host()
    {
        resize(600, 400);
        layout = new HintLayout(this);
        setLayout(layout);
    }
    QList<HintLabel*> liveHints() const
    {
        QList<HintLabel*> out;
        for (HintLabel* h : findChildren<HintLabel*>()) {
            if (HintLabel::isAlive(h))
                out << h;
        }
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (HintLabel* h : liveHints())
            out << h->text();
        out.sort();
        return out;
    }
    HintLayout* layout;
};

int countContaining(const LogCapture& log, const QString& part)
{
    int n = 0;
    for (const QString& t : log.texts())
        n += t.contains(part) ? 1 : 0;
    return n;
}

} // namespace

class TestHostileServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<PacketTestServer> server;

    std::unique_ptr<WebSocketClient> makeClient(const QUrl& url)
    {
        auto c = std::make_unique<WebSocketClient>(
            url, QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("s0"), QString());
        c->setReconnectTimeout(200);
        return c;
    }

    bool loggedIn(WebSocketClient& c)
    {
        QSignalSpy auth(&c, &WebSocketClient::authChanged);
        c.setIsActive(true);
        return auth.wait(5000) && c.isAuth();
    }

    // The server pings and the client answers: it has worked through
    // everything that came before the ping.
    bool pongAfterFlood()
    {
        const int pongs = server->countOfType(PTPong);
        server->ping();
        return server->waitForType(PTPong, pongs + 1, 30000);
    }

private slots:
    void init()
    {
        server = std::make_unique<PacketTestServer>();
        QVERIFY(server->isListening());
        server->acceptAnyLogin(42);
    }
    void cleanup() { server.reset(); }

    void errorFloodShowsOneCountedHint()
    {
        Host host;
        host.show();
        ErrorHints hints(host.layout, HintKind::Warning, 7000, 200);
        auto c = makeClient(server->url());
        connect(c.get(), &WebSocketClient::packetError, &hints,
            [&hints](int, const QString& text) { hints.show(text); });
        QVERIFY(loggedIn(*c));

        LogCapture log;
        server->floodErrors(20000, { QStringLiteral("Нет доступа") });
        QVERIFY(pongAfterFlood());
        QTRY_COMPARE(host.texts(),
            QStringList(ErrorHints::countedText(QStringLiteral("Нет доступа"), 20000)));
        QCOMPARE(host.texts().constFirst(), QStringLiteral("Нет доступа (×20000)"));
        // The log tells of the first in full and sums the rest up.
        QCOMPARE(countContaining(log, QStringLiteral("Text - Нет доступа")), 1);
        QTRY_VERIFY(log.contains(QStringLiteral("19999 more in the last")));
    }

    void manyDifferentErrorsShowFewHints()
    {
        Host host;
        host.show();
        ErrorHints hints(host.layout, HintKind::Warning, 1500, 200, 3);
        auto c = makeClient(server->url());
        connect(c.get(), &WebSocketClient::packetError, &hints,
            [&hints](int, const QString& text) { hints.show(text); });
        QVERIFY(loggedIn(*c));

        QStringList texts;
        for (int i = 0; i < 50; ++i)
            texts << QStringLiteral("Ошибка %1").arg(i);
        server->floodErrors(20000, texts);
        QVERIFY(pongAfterFlood());
        QCoreApplication::processEvents();
        QVERIFY2(host.liveHints().size() <= 3, qPrintable(host.texts().join(", ")));
        QCOMPARE(hints.shownCount(), host.liveHints().size());
        // The newest errors are the ones shown: the hints were passed on
        // from text to text, not stacked.
        QCOMPARE(host.texts(),
            QStringList({ QStringLiteral("Ошибка 47"), QStringLiteral("Ошибка 48"),
                QStringLiteral("Ошибка 49") }));

        // Once the hints have gone nothing of the flood is left.
        QTRY_VERIFY_WITH_TIMEOUT(host.liveHints().isEmpty(), 10000);
        QCOMPARE(hints.shownCount(), 0);
    }

    // An error answer of any length makes one hint of bounded size, shown
    // as plain text; the log line quotes its head.
    void longErrorTextMakesBoundedHint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownStart");
        QTest::newRow("2 KB of words") << QStringLiteral("Ошибка запроса: ").repeated(128)
                                       << QStringLiteral("Ошибка запроса: Ошибка");
        QTest::newRow("100 KB on one line")
            << QString(100 * 1024, QLatin1Char('x')) << QStringLiteral("xxxx");
        QTest::newRow("1 MB") << QStringLiteral("сбой %1 ").repeated(130000)
                              << QStringLiteral("сбой %1 сбой");
        QTest::newRow("many lines")
            << QStringLiteral("строка\n").repeated(5000) << QStringLiteral("строка строка");
        QTest::newRow("HTML")
            << QStringLiteral("<b>жирно</b><table><tr><td>%1</td></tr></table>").repeated(400)
            << QStringLiteral("<b>жирно</b><table>");
    }
    void longErrorTextMakesBoundedHint()
    {
        QFETCH(QString, text);
        QFETCH(QString, shownStart);
        Host host;
        host.show();
        ErrorHints hints(host.layout, HintKind::Warning, 7000, 200);
        auto c = makeClient(server->url());
        connect(c.get(), &WebSocketClient::packetError, &hints,
            [&hints](int, const QString& t) { hints.show(t); });
        QVERIFY(loggedIn(*c));

        LogCapture log;
        server->floodErrors(2, { text });
        QVERIFY(pongAfterFlood());
        QTRY_COMPARE(host.liveHints().size(), 1);
        HintLabel* hint = host.liveHints().constFirst();
        QTRY_VERIFY(hint->text().endsWith(QStringLiteral("(×2)")));
        QVERIFY2(hint->text().size() <= ErrorHints::kMaxShownChars + 5,
            qPrintable(hint->text().left(300)));
        QVERIFY2(hint->text().startsWith(shownStart), qPrintable(hint->text()));
        QVERIFY(!hint->text().contains(QLatin1Char('\n')));
        QCOMPARE(hint->textFormat(), Qt::PlainText);
        // Neither the hint nor the host it stands on grows with the text.
        QVERIFY2(hint->minimumWidth() < 1500, qPrintable(QString::number(hint->minimumWidth())));
        QVERIFY2(host.minimumSizeHint().width() < 1500,
            qPrintable(QString::number(host.minimumSizeHint().width())));
        QVERIFY(hint->height() < 100);
        // The log quotes the text's head, bounded as the hint is, with the
        // whole size where it was cut.
        QVERIFY(log.contains(QStringLiteral("Text - ") + loggedServerText(text.toStdString())));
        for (const QString& line : log.texts())
            QVERIFY2(line.size() <= 1000, qPrintable(QString::number(line.size())));
    }

    void repeatRefreshesTheShowTime()
    {
        Host host;
        host.show();
        ErrorHints hints(host.layout, HintKind::Warning, 600, 200);
        hints.show(QStringLiteral("Сбой"));
        QPointer<HintLabel> first = host.liveHints().value(0);
        QVERIFY(first);
        // Repeats keep the same hint up well past its own show time.
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(200); // repeats spread over time on purpose
            hints.show(QStringLiteral("Сбой"));
        }
        QVERIFY(first);
        QCOMPARE(host.liveHints().size(), 1);
        QTRY_COMPARE(first->text(), QStringLiteral("Сбой (×9)"));
        QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
        // The same text after its hint has gone starts afresh.
        hints.show(QStringLiteral("Сбой"));
        QCOMPARE(host.texts(), QStringList(QStringLiteral("Сбой")));
    }

    void malformedStormThenPingAnswered()
    {
        auto c = makeClient(server->url());
        QVERIFY(loggedIn(*c));
        LogCapture log;
        QElapsedTimer storm;
        storm.start();
        server->stormMalformed(30000, 7);
        QVERIFY(pongAfterFlood());
        QVERIFY(c->isAuth());
        QCOMPARE(server->totalConnections(), 1);
        // Bounded logging: a handful of lines, not one per frame; the error
        // itself once a second at most (a loaded machine may take more than
        // one second over the storm).
        QVERIFY2(log.texts().size() < 200, qPrintable(QString::number(log.texts().size())));
        const int errors = countContaining(log, QStringLiteral("Error parsing protobuf"));
        const qint64 seconds = storm.elapsed() / 1000 + 1;
        QVERIFY2(errors >= 1 && errors <= seconds,
            qPrintable(QStringLiteral("%1 lines in %2 s").arg(errors).arg(seconds)));
        QTRY_VERIFY(
            log.contains(QStringLiteral("more in the last 1000 ms like: Error parsing protobuf")));

        // Requests still work.
        PBAuth a;
        a.set_iduser(5);
        server->answer(PTGetStatOverall, PTStatOverall, a);
        QObject owner;
        QList<PBPacket> answers;
        c->sendRequest(PTGetStatOverall, &owner, [&](const PBPacket& p) { answers << p; });
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(!answers.at(0).has_errorcode());
    }

    void framesBeyondTheHandOverLimitArriveInOrder()
    {
        auto c = makeClient(server->url());
        QVERIFY(loggedIn(*c));
        QObject owner;
        QList<int> seen;
        PBAuth request;
        const int uid = c->subscribe(PTGetDevStates, request, &owner, [&](const PBPacket& p) {
            seen << QByteArray::fromStdString(p.data()).left(8).toInt();
        });
        QVERIFY(uid > 0);
        // Three times the limit in frames of 16 KB.
        const int frames = int(3 * WebSocketClient::kIncomingLimit / 16384);
        for (int i = 0; i < frames; ++i) {
            PBPacket p;
            p.set_uid(uid);
            p.set_type(PTDevStates);
            QByteArray data = QByteArray::number(i).leftJustified(8, ' ');
            data.append(QByteArray(16384, 'x'));
            p.set_data(data.constData(), size_t(data.size()));
            server->sendPacket(p);
        }
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), frames, 30000);
        for (int i = 0; i < frames; ++i)
            QCOMPARE(seen.at(i), i);
    }

    void unansweredLoginEndsInReconnect()
    {
        // The server takes the connection and answers pings, but never the
        // log-in; the second connection's log-in is answered.
        int logins = 0;
        server->on(PTGetAuth, [&](QWebSocket* peer, const PBPacket& request) {
            if (++logins < 2)
                return;
            PBAuth auth;
            auth.set_iduser(42);
            server->reply(peer, request, PTAuth, &auth);
        });
        auto c = makeClient(server->url());
        c->setKeepAliveIntervals(150, 200);
        QSignalSpy down(c.get(), &WebSocketClient::disconnected);
        c->setIsActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(c->isAuth(), 10000);
        QCOMPARE(logins, 2);
        QCOMPARE(server->totalConnections(), 2);
        QCOMPARE(down.count(), 1);
        QVERIFY(server->countOfType(PTPing) >= 1);
    }

    void refusedFirstConnectionIsRetried()
    {
        const quint16 port = server->port();
        const QUrl url = server->url();
        server.reset(); // nobody listens there now
        auto c = makeClient(url);
        QSignalSpy lost(c.get(), &WebSocketClient::netError);
        QSignalSpy back(c.get(), &WebSocketClient::netSuccess);
        c->setIsActive(true);
        QVERIFY(lost.wait(5000));
        QTest::qWait(500); // a few refused attempts: time for retries on purpose
        server = std::make_unique<PacketTestServer>(nullptr, port);
        QVERIFY(server->isListening());
        server->acceptAnyLogin(42);
        QTRY_VERIFY_WITH_TIMEOUT(c->isAuth(), 10000);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(back.count(), 1);
    }

    void handshakeNeverCompletedIsRetried()
    {
        // Takes the connection and never says a word: no web-socket handshake.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> taken;
        connect(&mute, &QTcpServer::newConnection, [&] { taken << mute.nextPendingConnection(); });
        auto c = makeClient(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(mute.serverPort())));
        c->setKeepAliveIntervals(150, 200);
        QSignalSpy lost(c.get(), &WebSocketClient::netError);
        c->setIsActive(true);
        QVERIFY(lost.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(taken.size() >= 2, 10000);
        QCOMPARE(lost.count(), 1);
    }

    void unresolvableHostIsRetried()
    {
        LogCapture log;
        auto c = makeClient(QUrl(QStringLiteral("ws://no-such-host.invalid:43210")));
        QSignalSpy lost(c.get(), &WebSocketClient::netError);
        c->setIsActive(true);
        QVERIFY(lost.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            countContaining(log, QStringLiteral("Trying to reconnect to server...")) >= 2, 10000);
        QCOMPARE(lost.count(), 1);
    }
};

QTEST_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
