// The first-run probe of the secure connection and the window's offer to
// switch the secure connection off when the probe fails.
#include "boxanswers.h"
#include "packettestserver.h"
#include "session/secureconnectionprobe.h"
#include "app/settingsfile.h"
#include "temporaryinstalldir.h"
#include "window/mainwindow.h"
#include "windowsettings.h"

#include <QPointer>
#include <QSettings>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {
// An address on loopback where nobody listens.
QUrl closedUrl()
{
    // The system picks a free loopback port for the listen; closing the server at once leaves a
    // port where connections are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("wss://127.0.0.1:%1/wss").arg(port));
}

// The exact offer text; both the failed-probe and the first-run tests compare the first box
// against it.
const QString OfferText = QStringLiteral(
    "Возможно существуют проблемы с установлением защищенного SSL подключения.<br>Отключить "
    "режим SSL? (выберите <b>НЕТ</b>, если не уверены, затем обратитесь к администратору)");
} // namespace

class TestSecureProbe : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryInstallDir> installDir;

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }
    void init()
    {
        // A fresh install directory for each test, dropped in cleanup, so settings written by one
        // test never reach the next.
        installDir = std::make_unique<TemporaryInstallDir>();
        QVERIFY(installDir->isValid());
    }
    void cleanup() { installDir.reset(); }

    void probeReportsOnceAndGoes_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server answers") << true;
        QTest::newRow("nobody listens") << false;
    }
    // Whether or not the server answers, the probe emits exactly one of its two signals and then
    // deletes itself. The count is checked again after the pointer goes null to show that no late
    // second signal arrives.
    void probeReportsOnceAndGoes()
    {
        QFETCH(bool, reachable);
        PacketTestServer server;
        QPointer<SecureConnectionProbe> probe = new SecureConnectionProbe;
        QSignalSpy succeeded(probe.data(), &SecureConnectionProbe::succeeded);
        QSignalSpy failed(probe.data(), &SecureConnectionProbe::failed);
        probe->start(reachable ? server.url() : closedUrl());
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count() + failed.count(), 1, 10000);
        QCOMPARE(succeeded.count(), reachable ? 1 : 0);
        QTRY_VERIFY(probe.isNull());
        QCOMPARE(succeeded.count() + failed.count(), 1);
    }

    void failedProbeOffersToSwitchSslOff_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QVariant>("ssl");
        QTest::addColumn<QStringList>("titles");
        // With "yes" SSL is turned off, and a second box asks for a restart. With "no" SSL stays
        // on, and only the error box with the offer appears.
        QTest::newRow("yes") << int(QMessageBox::Yes) << QVariant(false)
                             << QStringList { QStringLiteral("Ошибка"),
                                    QStringLiteral("Режим SSL отключен") };
        QTest::newRow("no") << int(QMessageBox::No) << QVariant(true)
                            << QStringList { QStringLiteral("Ошибка") };
    }
    void failedProbeOffersToSwitchSslOff()
    {
        QFETCH(int, answer);
        QFETCH(QVariant, ssl);
        QFETCH(QStringList, titles);
        // Nobody listens at the window's own server either: no log-in.
        writeWindowSettings(
            QStringLiteral("ws://127.0.0.1:1"), { { "SSL", true }, { "user", "ivan" } });
        // `boxes` records each message box the window shows, answering it with `answer`.
        BoxAnswers boxes(static_cast<QMessageBox::StandardButton>(answer));
        MainWindow w;
        w.setSecureProbeUrl(closedUrl());
        w.testSecureConnection();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), titles.size(), 10000);
        QCOMPARE(boxes.titles(), titles);
        QCOMPARE(boxes.texts().first(), OfferText);
        // The offer defaults to No and is owned by the window, so just pressing Enter keeps SSL
        // on.
        QCOMPARE(boxes.boxes().first().defaultButton, QMessageBox::No);
        QCOMPARE(boxes.boxes().first().parent, &w);
        if (titles.size() > 1)
            QCOMPARE(boxes.texts().at(1),
                QStringLiteral("Перезагрузите программу для применения настроек"));
        // The stored flag follows the answer: false after Yes, still true after No.
        QCOMPARE(w.settingsStore()->value(QStringLiteral("SSL")).toBool(), ssl.toBool());
    }

    void successfulProbeAsksNothing()
    {
        PacketTestServer server;
        writeWindowSettings(
            QStringLiteral("ws://127.0.0.1:1"), { { "SSL", true }, { "user", "ivan" } });
        BoxAnswers boxes;
        MainWindow w;
        w.setSecureProbeUrl(server.url());
        w.testSecureConnection();
        // The probe object goes once it has reported, so its absence marks the end of the check.
        // Only after that is the absence of any box meaningful.
        QTRY_VERIFY(!w.findChild<SecureConnectionProbe*>());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(w.settingsStore()->value(QStringLiteral("SSL")).toBool(), true);
    }

    void firstRunProbesTheSecureConnection()
    {
        // No server address and no choice stored: the first run picks the
        // secure connection and tests it a few seconds after start.
        writeWindowSettings(QString(), { { "user", "ivan" } });
        // writeWindowSettings always writes "Host", even when it is empty, so the key is removed
        // to leave no server address stored at all.
        QSettings(settingsFilePath(), QSettings::IniFormat).remove(QStringLiteral("Host"));
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS on this machine: the first run chooses the plain connection");
        BoxAnswers boxes(QMessageBox::No);
        MainWindow w;
        w.setSecureProbeUrl(closedUrl());
        // The first run chooses SSL already in the constructor, before any probe has reported.
        QCOMPARE(w.settingsStore()->value(QStringLiteral("SSL")).toBool(), true);
        // The longer time-out covers the delay of a few seconds before the first-run probe starts.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 15000);
        QCOMPARE(boxes.texts().first(), OfferText);
        w.close();
    }
};

QTEST_MAIN(TestSecureProbe)
#include "tst_secureprobe.moc"
