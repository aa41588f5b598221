// The main window's menus, update notice, what's-new page and closing, on the
// real window offscreen, with the real updater against a feed on disk.
#include "window/mainwindow.h"

#include "configs.pb.h"
#include "modalanswerer.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "splash/splashwhatnew.h"
#include "startup/settingsfile.h"
#include "temporaryinstalldir.h"
#include "windowsettings.h"
#include "textviewer/textviewer.h"

#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpServer>
#include <QtTest>

#include <memory>

class TestMainWindowMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryInstallDir> installDir;

    void writeSettings(QVariantMap values)
    {
        // Nobody listens there: these tests never log in.
        values.insert(QStringLiteral("user"), values.value(QStringLiteral("user"), "ivan"));
        writeWindowSettings(QStringLiteral("ws://127.0.0.1:1"), values);
    }

    static QAction* helpAction(MainWindow& w, const QString& text)
    {
        for (QAction* menu : w.menuBar()->actions()) {
            if (!menu->menu())
                continue;
            for (QAction* a : menu->menu()->actions()) {
                if (a->text() == text)
                    return a;
            }
        }
        return nullptr;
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
    }
    void cleanup() { installDir.reset(); }

    void whatsNewOrChangeLog_data()
    {
        QTest::addColumn<int>("issue");
        QTest::addColumn<bool>("page");
        QTest::newRow("never seen: the page") << 0 << true;
        QTest::newRow("seen: the change log") << 3 << false;
    }
    void whatsNewOrChangeLog()
    {
        QFETCH(int, issue);
        QFETCH(bool, page);
        writeSettings({{"WhatsNewIssue", issue}});
        MainWindow w;
        w.showWhatsNew(300);
        QWidget* shown = page ? static_cast<QWidget*>(w.findChild<SplashWhatNew*>())
                              : static_cast<QWidget*>(w.findChild<TextViewer*>());
        QVERIFY(shown);
        QVERIFY(!shown->isVisible());
        QTRY_VERIFY(shown->isVisible());
    }

    void screenshotName()
    {
        const QDateTime t(QDate(2026, 12, 11), QTime(14, 5));
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(screenshotFileName(QString(), t), docs + QStringLiteral("/Карта 11-12-26 14-05"));
        QCOMPARE(screenshotFileName(QStringLiteral("КамАЗ 12"), t),
                 docs + QStringLiteral("/Карта 'КамАЗ 12' 11-12-26 14-05"));
    }

    void userCheckWhileCheckRuns()
    {
        // A feed server that accepts and never answers keeps the first check running.
        QTcpServer silentFeed;
        QVERIFY(silentFeed.listen(QHostAddress::LocalHost));
        writeSettings({});
        QFile sources(QStringLiteral("UpdateSources.xml"));
        QVERIFY(sources.open(QIODevice::WriteOnly));
        sources.write(QStringLiteral("<UpdateSources><UpdateSource><Url>http://127.0.0.1:%1/feed"
                                     "</Url></UpdateSource></UpdateSources>")
                          .arg(silentFeed.serverPort())
                          .toUtf8());
        sources.close();
        MainWindow w;
        ModalAnswerer answerer;
        // While the first check waits for the feed, the user asks for one,
        // then closes the window.
        QTimer::singleShot(300, &w, [&w] {
            w.checkForUpdates(true, false);
            QTimer::singleShot(300, &w, [&w] { w.close(); });
        });
        QElapsedTimer timer;
        timer.start();
        w.checkForUpdates(false, false);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.texts().at(0), QStringLiteral("Проверка обновлений уже выполняется."));
        QVERIFY(w.getIsTerminated());
        // Closing ended the check at once, without further questions.
        QVERIFY(timer.elapsed() < 10000);
        QTest::qWait(200);
        QCOMPARE(answerer.count(), 1);
    }

    void helpMenuEntries()
    {
        writeSettings({});
        MainWindow w;
        for (const char* text : {"Проверить на наличие обновлений", "О программе",
                                 "Список изменений", "O библиотеках Qt", "Авторизация",
                                 "Настройки", "Выход", "Мониторинг",
                                 "Запомнить текущий вид как домашний", "Сделать скриншот"})
            QVERIFY2(helpAction(w, QString::fromUtf8(text)), text);
        ModalAnswerer answerer;
        helpAction(w, QStringLiteral("О программе"))->trigger();
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.titles().at(0), QStringLiteral("О программе Trasvio версия 2.1.8"));
        QVERIFY(answerer.texts().at(0).startsWith(
            QStringLiteral("<H2>Trasvio</H2>Универсальная система спутникового <b>ГЛОНАСС/GPS</b> "
                           "мониторинга<br><br>")));
    }
};

QTEST_MAIN(TestMainWindowMenu)
#include "tst_mainwindowmenu.moc"
