#include "window/mainwindow.h"

#include "alarms/alarmsmanager.h"
#include "charts/chartdockwidget.h"
#include "commondata.h"
#include "events/eventstab.h"
#include "boxanswers.h"
#include "configs.pb.h"
#include "window/dialogauth.h"
#include "hint/errorhints.h"
#include "hint/hintlabel.h"
#include "logcapture.h"
#include "modalanswerer.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "packettestserver.h"
#include "app/settingsfile.h"
#include "temporaryinstalldir.h"
#include "testfiles.h"
#include "windowsettings.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStatusBar>
#include <QtConcurrent>
#include <QAbstractButton>
#include <QtTest>

#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<PacketTestServer> server;
    std::unique_ptr<TemporaryInstallDir> installDir;

    static QString dataDir() { return QFileInfo(settingsFilePath()).absolutePath(); }

    void writeSettings(const QVariantMap& values)
    {
        writeWindowSettings(server->url().toString(), values);
    }

    // A started window: constructed, one second on, logged in (or not).
    std::unique_ptr<MainWindow> startWindow()
    {
        auto w = std::make_unique<MainWindow>();
        w->webSocketClient()->setReconnectTimeout(300);
        return w;
    }

    static QStringList hintTexts(QWidget* w)
    {
        QStringList out;
        for (HintLabel* h : w->findChildren<HintLabel*>()) {
            if (HintLabel::isAlive(h))
                out << h->text();
        }
        return out;
    }

    static int loginRows(MainWindow& w)
    {
        QSqlQuery q(*w.database());
        if (!q.exec(QStringLiteral("select count(*) from logins")) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // A frame of a subscription, told apart by its name.
    static PBPacket namedFrame(int uid, const char* name)
    {
        PBPacket p;
        p.set_uid(uid);
        p.set_type(PTEvents);
        p.set_name(name);
        return p;
    }

    static PBPacket bare(PacketTypes type)
    {
        PBPacket p;
        p.set_type(type);
        return p;
    }

    // The server's update notice naming an update source that takes the
    // request and never answers: the update check it starts waits in its
    // search (a nested event loop) until `source` stops listening.
    static PBPacket updateNotice(const QTcpServer& source)
    {
        PBAppUpdates updates;
        updates.set_source(
            QStringLiteral("http://127.0.0.1:%1/r").arg(source.serverPort()).toStdString());
        PBPacket p;
        p.set_type(PTRunAppUpdate);
        p.set_data(updates.SerializeAsString());
        return p;
    }

    // The update search has begun and not yet ended.
    static bool searching(const LogCapture& log)
    {
        return log.contains(QStringLiteral("Checking for updates.."))
            && !log.contains(QStringLiteral("Updates available:"));
    }

    static void endSearch(QTcpServer* source)
    {
        source->close();
        for (QTcpSocket* s : source->findChildren<QTcpSocket*>())
            s->abort();
    }

    // A window logged in, with a subscription of its own on the window's
    // client that records the names of its frames.
    std::unique_ptr<MainWindow> windowWithSubscription(QObject* owner, QStringList* order, int* uid)
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        if (!QTest::qWaitFor([&] { return w->webSocketClient()->isAuth(); }, 10000))
            return nullptr;
        *uid = w->webSocketClient()->subscribe(PTGetEvents, PBAuth(), owner,
            [order](const PBPacket& p) { *order << QString::fromStdString(p.name()); });
        if (!server->waitForType(PTGetEvents))
            return nullptr;
        return w;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }

    void init()
    {
        installDir = std::make_unique<TemporaryInstallDir>();
        QVERIFY(installDir->isValid());
        server = std::make_unique<PacketTestServer>();
        server->acceptAnyLogin(42, QStringLiteral("key-42"), 7, 9);
        QDir(dataDir() + QStringLiteral("/data")).removeRecursively();
    }

    void cleanup()
    {
        server.reset();
        installDir.reset();
    }

    void startLogsInAndOpensCache()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" }, { "database", "S0" } });
        auto w = startWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Trasvio [2.1.8]"));
        QCOMPARE(w->connectionLabel()->text(), QStringLiteral("Связь отсутствует"));
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Trasvio [2.1.8] ivan"));

        QVERIFY(QFile::exists(dataDir() + QStringLiteral("/data/mon_s0_42.db2")));
        QVERIFY(w->database()->isOpen());
        QCOMPARE(loginRows(*w), 1);
        QSqlQuery q(*w->database());
        QVERIFY(q.exec(QStringLiteral("select id_user, login, id_org, id_group from logins")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
        QCOMPARE(q.value(1).toString(), QStringLiteral("ivan"));
        QCOMPARE(q.value(2).toInt(), 9);
        QCOMPARE(q.value(3).toInt(), 7);

        QCOMPARE(w->userAccount()->idUser, 42);
        QCOMPARE(w->settingsStore()->value(QStringLiteral("clientKey")).toString(),
            QStringLiteral("key-42"));
        QVERIFY(w->connectionLabel()->text().startsWith(QStringLiteral("Трафик: ")));
        QVERIFY(hintTexts(w.get()).contains(
            QStringLiteral("Авторизация пользователя [ivan] на сервере [S0] успешна")));
        QVERIFY(!w->sharedData()->demo);
        QVERIFY(!w->findChild<DialogAuth*>());
    }

    void failedLoginShowsHintAndBox()
    {
        server->rejectLogin(QStringLiteral("Неверный пароль"));
        writeSettings({ { "user", "ivan" }, { "pass", "bad" } });
        ModalAnswerer answerer;
        auto w = startWindow();
        QSignalSpy failed(w.get(), &MainWindow::authFailed);
        QVERIFY(failed.wait(10000));
        QTRY_COMPARE(answerer.count(), 1);
        QCOMPARE(answerer.titles().at(0), QStringLiteral("Ошибка авторизации"));
        QCOMPARE(answerer.texts().at(0), QStringLiteral("Неверный пароль"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Trasvio [2.1.8]"));
        QVERIFY(!w->database()->isOpen());

        // A second failure leaves exactly one failure hint on screen.
        w->webSocketClient()->getAuth(
            QStringLiteral("ivan"), QStringLiteral("bad"), QStringLiteral("s0"));
        QVERIFY(failed.wait(10000));
        QTRY_COMPARE(
            hintTexts(w.get()).count(QStringLiteral("Ошибка авторизации пользователя")), 1);

        // Then a good log-in removes the failure hint.
        server->acceptAnyLogin(42);
        QSignalSpy success(w.get(), &MainWindow::authSuccess);
        w->webSocketClient()->getAuth(
            QStringLiteral("ivan"), QStringLiteral("pw"), QStringLiteral("s0"));
        QVERIFY(success.wait(10000));
        QTRY_COMPARE(
            hintTexts(w.get()).count(QStringLiteral("Ошибка авторизации пользователя")), 0);
    }

    void cacheFailureBoxes_data()
    {
        QTest::addColumn<bool>("templatePresent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("windowParent");
        QTest::newRow("template missing")
            << false
            << QStringLiteral(
                   "Шаблон БД не найден. Переустановка программы поможет решить эту проблему.")
            << true;
        QTest::newRow("copy impossible")
            << true
            << QStringLiteral("Ошибка подключения локальной БД, обратитесь к администратору.")
            << false;
    }
    void cacheFailureBoxes()
    {
        QFETCH(bool, templatePresent);
        QFETCH(QString, text);
        QFETCH(bool, windowParent);
        if (!templatePresent) {
            installDir.reset();
            installDir = std::make_unique<TemporaryInstallDir>(QStringList());
            QVERIFY(installDir->isValid());
        } else {
            // A file where the cache directory belongs.
            QVERIFY(writeFile(dataDir() + QStringLiteral("/data"), "in the way"));
        }
        writeSettings({ { "user", "ivan" }, { "pass", "pw" }, { "database", "S0" } });
        BoxAnswers boxes;
        auto w = startWindow();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 10000);
        QCOMPARE(boxes.titles().first(), QStringLiteral("Критическая ошибка"));
        QCOMPARE(boxes.texts().first(), text);
        QCOMPARE(boxes.boxes().first().parent, windowParent ? w.get() : nullptr);
        QVERIFY(!w->database()->isOpen());
        QFile::remove(dataDir() + QStringLiteral("/data"));
        // The window ended the program: until an application loop has run,
        // every local event loop (QSignalSpy::wait) would return at once.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    void demoAccountOpensDialogAndSetsFlag()
    {
        writeSettings({});
        // The log-in answer waits until the dialog has been seen open.
        QWebSocket* peer = nullptr;
        PBPacket request;
        server->on(PTGetAuth, [&](QWebSocket* p, const PBPacket& r) {
            peer = p;
            request = r;
        });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->findChild<DialogAuth*>(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(peer, 10000);
        PBAuth answer;
        answer.set_iduser(42);
        server->reply(peer, request, PTAuth, &answer);
        server->acceptAnyLogin(42);
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QTRY_VERIFY(w->sharedData()->demo);
        const QString demoHint
            = QStringLiteral("Демонстрационный вход. Режим ограниченного функционала.");
        QCOMPARE(hintTexts(w.get()).count(demoHint), 1);
        QCOMPARE(server->countOfType(PTGetAuth), 1);
        const PBPacket sent = server->lastOfType(PTGetAuth);
        PBGetAuth auth;
        QVERIFY(auth.ParseFromString(sent.data()));
        QCOMPARE(QString::fromStdString(auth.database()), QStringLiteral("S0"));
        // The dialog hears the outcome of that log-in and closes.
        QTRY_VERIFY(!w->findChild<DialogAuth*>());

        // Another user clears the flag and removes the hint.
        QSignalSpy success(w.get(), &MainWindow::authSuccess);
        w->webSocketClient()->getAuth(
            QStringLiteral("ivan"), QStringLiteral("pw"), QStringLiteral("s0"));
        QVERIFY(success.wait(10000));
        QVERIFY(!w->sharedData()->demo);
        QTRY_COMPARE(hintTexts(w.get()).count(demoHint), 0);
    }

    void serverDropAndReconnect()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QCOMPARE(loginRows(*w), 1);

        server->dropConnections();
        QTRY_COMPARE_WITH_TIMEOUT(w->connectionLabel()->text(),
            QStringLiteral("<font color='red'><b>Связь отсутствует</b></font>"), 5000);
        QVERIFY(!w->database()->isOpen());
        QVERIFY(hintTexts(w.get()).contains(QStringLiteral("Ошибка подключения к серверу")));

        // The client comes back by itself; the second log-in opens the cache again.
        QTRY_COMPARE_WITH_TIMEOUT(server->countOfType(PTGetAuth), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(w->database()->isOpen(), 10000);
        QCOMPARE(loginRows(*w), 1);
        QTRY_VERIFY(
            hintTexts(w.get()).contains(QStringLiteral("Подключение к серверу установлено")));
        QTRY_VERIFY(!hintTexts(w.get()).contains(QStringLiteral("Ошибка подключения к серверу")));
    }

    void errorFloodShowsFewCountedHints()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        const int before = w->findChildren<HintLabel*>().size();
        server->floodErrors(
            20000, { QStringLiteral("Нет доступа"), QStringLiteral("Сервер занят") });
        server->ping();
        QVERIFY(server->waitForType(PTPong, 1, 30000));
        QTRY_VERIFY(hintTexts(w.get()).contains(QStringLiteral("Нет доступа (×10000)")));
        QVERIFY(hintTexts(w.get()).contains(QStringLiteral("Сервер занят (×10000)")));
        QVERIFY(w->findChildren<HintLabel*>().size() <= before + 2);
    }

    void refusedConnectionSaysLostAndIsRetried()
    {
        const quint16 port = server->port();
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        server.reset(); // nobody listens there now
        auto w = startWindow();
        QTRY_COMPARE_WITH_TIMEOUT(w->connectionLabel()->text(),
            QStringLiteral("<font color='red'><b>Связь отсутствует</b></font>"), 5000);
        QTest::qWait(700); // refused again, more than once: time for retries on purpose
        server = std::make_unique<PacketTestServer>(nullptr, port);
        server->acceptAnyLogin(42);
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QTRY_VERIFY(
            hintTexts(w.get()).contains(QStringLiteral("Подключение к серверу установлено")));
    }

    void appUpdatePushReachesUpdateCheck()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        LogCapture log;
        PBAppUpdates updates;
        updates.set_source("file:///tmp/feed");
        server->push(PTRunAppUpdate, updates);
        QTRY_VERIFY(log.contains(QStringLiteral("checkForUpdates")));
        // The notice's source becomes the update source of this installation.
        QFile sources(installDir->filePath(QStringLiteral("UpdateSources.xml")));
        QVERIFY(sources.open(QIODevice::ReadOnly));
        QVERIFY(sources.readAll().contains("file:///tmp/feed"));
    }

    // The update push starts the check inside the client's frame handling,
    // and its search waits: the pushes and the ping behind the notice in its
    // burst are handled meanwhile, in their order and before a push that
    // comes later, and the ping is answered at once.
    void framesGoOnWhileUpdateSearchWaits()
    {
        QTcpServer source;
        QVERIFY(source.listen(QHostAddress::LocalHost));
        QObject owner;
        QStringList order;
        int uid = 0;
        auto w = windowWithSubscription(&owner, &order, &uid);
        QVERIFY(w);
        LogCapture log;
        bool pongSeen = false;
        bool pongWhileSearching = false;
        connect(server.get(), &PacketTestServer::packetReceived, this, [&](const PBPacket& p) {
            if (p.type() != PTPong || pongSeen)
                return;
            pongSeen = true;
            pongWhileSearching = searching(log);
        });
        // Ends the search once all is seen (at the latest after 5 s).
        QElapsedTimer waited;
        QTimer ending;
        connect(&ending, &QTimer::timeout, this, [&] {
            if ((order.size() == 3 && pongSeen) || waited.elapsed() > 5000) {
                ending.stop();
                endSearch(&source);
            }
        });

        server->sendBurst(
            { updateNotice(source), namedFrame(uid, "1"), namedFrame(uid, "2"), bare(PTPing) });
        // The client's thread takes the whole burst before this one drains it.
        QThread::msleep(200);
        waited.start();
        ending.start(10);
        QTimer::singleShot(300, this, [&] { server->sendPacket(namedFrame(uid, "3")); });
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Updates available:")), 20000);
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, QStringList({ "1", "2", "3" }));
        QVERIFY(pongSeen);
        QVERIFY(pongWhileSearching);
        QVERIFY(w->webSocketClient()->isAuth());
    }

    // The window closed while the search waits deletes the updater and the
    // client under the client's own frame handling; nothing of them is used
    // afterwards (run in the sanitizer build to see it).
    void closeWhileUpdateSearchWaits()
    {
        QTcpServer source;
        QVERIFY(source.listen(QHostAddress::LocalHost));
        QObject owner;
        QStringList order;
        int uid = 0;
        auto w = windowWithSubscription(&owner, &order, &uid);
        QVERIFY(w);
        LogCapture log;
        server->sendBurst(
            { updateNotice(source), namedFrame(uid, "1"), bare(PTPing), namedFrame(uid, "2") });
        QThread::msleep(200);
        bool closedWhileSearching = false;
        QTimer::singleShot(300, this, [&] {
            closedWhileSearching = searching(log);
            w->close();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!w->webSocketClient(), 10000);
        QVERIFY(closedWhileSearching);
        QVERIFY(w->getIsTerminated());
        QTRY_COMPARE(server->connectionCount(), 0);
        endSearch(&source);
        // Nothing is left to run on what the close deleted.
        QTest::qWait(100);
        QVERIFY(!log.contains(QStringLiteral("Updates available:")));
        w.reset();
    }

    // A refused log-in's box shows the server's text as hints show it: a
    // text of any length makes a box of bounded text; box and title stay.
    void refusedLoginBoxTextIsBounded_data()
    {
        QTest::addColumn<QString>("text");
        const QString words
            = QStringLiteral("Учётная запись \"ivan\" заблокирована: %1 <b>попыток</b>");
        QString longText;
        QTest::newRow("a few words") << words;
        while (longText.size() < 100 * 1024)
            longText += words + QLatin1Char(' ');
        QTest::newRow("100 KB") << longText;
        while (longText.size() < 1024 * 1024)
            longText += words + QLatin1Char('\n');
        QTest::newRow("1 MB") << longText;
    }
    void refusedLoginBoxTextIsBounded()
    {
        QFETCH(QString, text);
        server->rejectLogin(text);
        writeSettings({ { "user", "ivan" }, { "pass", "bad" } });
        BoxAnswers boxes;
        auto w = startWindow();
        QSignalSpy failed(w.get(), &MainWindow::authFailed);
        QVERIFY(failed.wait(10000));
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.titles().at(0), QStringLiteral("Ошибка авторизации"));
        const QString shown = boxes.texts().at(0);
        QVERIFY(shown.size() <= ErrorHints::kMaxShownChars);
        QCOMPARE(shown, ErrorHints::shownText(text));
        if (text.size() <= ErrorHints::kMaxShownChars)
            QCOMPARE(shown, text);
        else
            QVERIFY(shown.startsWith(text.left(40)));
    }

    // An error answer of 50 MB on the objects list's subscription: the
    // client's error line and the objects list's failed-request line quote
    // its head, not the whole text.
    void longErrorAnswerIsLoggedBounded()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QVERIFY(server->waitForType(PTGetDevGroups, 1, 10000));
        const int uid = server->lastOfType(PTGetDevGroups).uid();
        QByteArray text = "Ошибка выполнения запроса client.pr_groups ";
        const QByteArray words = "группа \"%1\" <b>недоступна</b> ";
        while (text.size() < 50 * 1024 * 1024)
            text += words;
        PBPacket answer;
        answer.set_uid(uid);
        answer.set_type(PTDevGroups);
        answer.set_errorcode(2);
        answer.set_errorstring(text.constData(), size_t(text.size()));
        LogCapture log;
        server->sendPacket(answer);
        server->ping();
        QVERIFY(server->waitForType(PTPong, 1, 60000));
        const QString head = QStringLiteral("Ошибка выполнения запроса client.pr_groups");
        int quoting = 0;
        for (const QString& line : log.texts()) {
            QVERIFY2(line.size() <= 1000, qPrintable(QString::number(line.size())));
            if (line.contains(head))
                ++quoting;
        }
        // The client's error line and the objects list's.
        QVERIFY(quoting >= 2);
    }

    void trafficCounterStaysPositive()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" }, { "Host", "ws://127.0.0.1:1" } });
        auto w = startWindow();
        w->updateTrafficStat(qint64(3) * 1024 * 1024 * 1024);
        QCOMPARE(w->connectionLabel()->text(), QStringLiteral("Трафик: 3.00 Гб"));
    }

    void closeWithPendingRequests()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        server->on(PTGetEvents, [](QWebSocket*, const PBPacket&) {});
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->webSocketClient()->isAuth(), 10000);
        QObject owner;
        bool called = false;
        w->webSocketClient()->sendRequest(
            PTGetEvents, &owner, [&](const PBPacket&) { called = true; });
        QVERIFY(server->waitForType(PTGetEvents));
        QSignalSpy terminated(w.get(), &MainWindow::isTerminatedChanged);
        QVERIFY(w->close());
        QCOMPARE(terminated.count(), 1);
        QVERIFY(w->getIsTerminated());
        QVERIFY(w->sharedData()->closing);
        QVERIFY(!w->webSocketClient());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        QVERIFY(!called);
        // A second close changes nothing.
        w->close();
        QCOMPARE(terminated.count(), 1);
        w.reset();
        QTRY_COMPARE(server->connectionCount(), 0);
    }

    void pluginButtonAndMenu()
    {
        // The window loads from "plugins" beside the executable.
        QDir pluginsDir(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
        QVERIFY(pluginsDir.mkpath(QStringLiteral(".")));
        const QString copy = pluginsDir.filePath(QStringLiteral("tst_mainwindow_beta.so"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(QStringLiteral(PLUGIN_FIXTURES_DIR "/tp_beta.so"), copy));
        writeSettings({ { "user", "ivan" }, { "pass", "pw" }, { "Host", "ws://127.0.0.1:1" } });
        auto w = startWindow();
        QFile::remove(copy);
        pluginsDir.rmdir(QStringLiteral("."));

        QCOMPARE(w->monitoring()->plugins().size(), 1);
        QStringList titles;
        for (QAction* a : w->menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({ "Подключение", "Вид", "Карта", "Плагины", "Помощь" }));
        QPushButton* button = nullptr;
        for (QPushButton* b : w->statusBar()->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Short"))
                button = b;
        }
        QVERIFY(button);
        // The plug-in's window is a child of the monitoring dock.
        button->setChecked(true);
        QVERIFY(w->monitoring()->findChild<QWidget*>(QStringLiteral("testPluginWindow")));
    }

    void closeWaitsForBackgroundJobs()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->database()->isOpen(), 10000);
        // A job of the pool still writing the cache through its own connection.
        const QString file = w->database()->databaseName();
        QAtomicInt finished(0);
        QtConcurrent::run([file, &finished] {
            {
                QSqlDatabase db
                    = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("job"));
                db.setDatabaseName(file);
                if (db.open()) {
                    QThread::msleep(300);
                    QSqlQuery(db).exec(QStringLiteral("insert into logins (id_user, login) "
                                                      "values (777, 'job')"));
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("job"));
            finished.storeRelease(1);
        });
        QVERIFY(w->close());
        QCOMPARE(finished.loadAcquire(), 1);
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void guardModeAlarmSound()
    {
        writeSettings(
            { { "user", "ivan" }, { "GuardMode", true }, { "Host", "ws://127.0.0.1:1" } });
        auto w = startWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Trasvio [Пульт охраны] [2.1.8]"));
        QVERIFY(w->alarms());
        // The objects page's "Звук" switch silences the siren.
        auto* mute = w->findChild<QAbstractButton*>(QStringLiteral("btnMuteSound"));
        QVERIFY(mute && !mute->isHidden());
        mute->setChecked(true);
        QVERIFY(w->alarms()->isMuted());
        w->alarms()->setMuteSound(false);
        QVERIFY(!mute->isChecked());
        // The connection-loss warning belongs to the guard console.
        const auto alarmTimers = [&w] {
            int n = 0;
            for (QTimer* t : w->alarms()->findChildren<QTimer*>())
                n += (t->interval() == 2000 && t->isActive()) ? 1 : 0;
            return n;
        };
        w->onNetworkError();
        QCOMPARE(alarmTimers(), 1);
        // A second error while the sound runs starts no second timer.
        w->onNetworkError();
        QCOMPARE(alarmTimers(), 1);
        QCOMPARE(hintTexts(w.get()).count(QStringLiteral("Ошибка подключения к серверу")), 1);
        w->onNetworkSuccess();
        QCOMPARE(alarmTimers(), 0);
    }

    void menusOfTheWindow()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" }, { "Host", "ws://127.0.0.1:1" } });
        auto w = startWindow();
        QStringList titles;
        for (QAction* a : w->menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({ "Подключение", "Вид", "Карта", "Помощь" }));
        // Outside guard mode there is no guard console, nor its "Звук"
        // switch on the objects page.
        QVERIFY(!w->alarms());
        auto* mute = w->findChild<QAbstractButton*>(QStringLiteral("btnMuteSound"));
        QVERIFY(mute && mute->isHidden());
    }

    // The chart dock closed by its own button unchecks the events page's
    // charts switch, and the page stores that state when it is left.
    void closedChartDockUnchecksTheSwitch()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" }, { "Host", "ws://127.0.0.1:1" } });
        auto w = startWindow();
        QTRY_VERIFY(w->isVisible());
        MonitoringWidget* monitoring = w->monitoring();
        QPushButton* charts = monitoring->eventsTab()->chartsButton();
        auto* dock = w->findChild<ChartDockWidget*>();
        QVERIFY(dock);
        monitoring->setTabEnabled(MonitoringTab::Events, true);
        monitoring->tabs()->setCurrentIndex(int(MonitoringTab::Events));
        QVERIFY(charts->isChecked());
        QVERIFY(dock->isVisible());

        dock->close();
        QVERIFY(!charts->isChecked());
        monitoring->tabs()->setCurrentIndex(int(MonitoringTab::Objects));
        QCOMPARE(w->settingsStore()->value(QStringLiteral("showCharts")).toBool(), false);
        // Back on the page, the charts stay closed.
        monitoring->tabs()->setCurrentIndex(int(MonitoringTab::Events));
        QVERIFY(!charts->isChecked());
        QVERIFY(dock->isHidden());
        // The switch still opens the dock, and the dock shown checks it.
        charts->click();
        QVERIFY(dock->isVisible());
        dock->hide();
        QVERIFY(!charts->isChecked());
        dock->show();
        QVERIFY(charts->isChecked());
    }

    // The events page names each object chosen at once, and keeps the last
    // name when no object is chosen any more.
    void eventsPageNamesEachObjectChosen()
    {
        writeSettings({ { "user", "ivan" }, { "pass", "pw" } });
        auto w = startWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->database()->isOpen(), 10000);
        QSqlQuery insert(*w->database());
        QVERIFY(insert.exec(
            QStringLiteral("insert into device (id_dev, name) values (501, 'КамАЗ \"Север\" %1'), "
                           "(502, 'ГАЗель <b>12</b>'), (503, 'Volvo FH 103')")));
        auto* label = w->monitoring()->eventsTab()->page()->findChild<QLabel*>(
            QStringLiteral("lblEventsDeviceName"));
        QVERIFY(label);
        // What the label shows, as a screen reader reads it: markup in a name
        // would be rendered, not shown.
        const auto shown = [label] {
            return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        };
        CommonData* data = w->sharedData();

        data->setIdDev(501);
        QCOMPARE(shown(), QStringLiteral("КамАЗ \"Север\" %1"));
        data->setIdDev(502);
        QCOMPARE(shown(), QStringLiteral("ГАЗель <b>12</b>"));
        data->setIdDev(503);
        QCOMPARE(shown(), QStringLiteral("Volvo FH 103"));
        // The events tab follows once, after the pause.
        const int events = int(MonitoringTab::Events);
        QTRY_VERIFY(w->monitoring()->tabs()->isTabEnabled(events));

        // No object any more: the tab goes, the name stays.
        data->setIdDev(0);
        QTRY_VERIFY(!w->monitoring()->tabs()->isTabEnabled(events));
        QCOMPARE(shown(), QStringLiteral("Volvo FH 103"));
        // An object the cache does not know has no name.
        data->setIdDev(999);
        QCOMPARE(shown(), QString());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
