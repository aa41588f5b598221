/*
 * Tests two functions that read connection settings from an INI file. accountFromSettings gives
 * the login and the database name, and serverAddress gives the server URL, reports a first run and
 * may write the SSL key back. Each data row seeds a fresh QSettings file with some keys, calls the
 * function, and compares the results.
 */
#include "session/connectionsettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestConnectionSettings : public QObject
{
    Q_OBJECT
private slots:
    // An empty file gives the demonstration login and s0. A stored database is lower-cased, and
    // idServer 7 becomes s7 when no database is stored. idServer -1 falls back to s0, a stored
    // database wins over idServer, and a key spelt User is read as the login.
    void account_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("database");
        QTest::newRow("nothing stored: demonstration") << QVariantMap() << "tawny"
                                                       << "s0";
        QTest::newRow("stored database lower-cased")
            << QVariantMap { { "user", "ivan" }, { "database", "S2" } } << "ivan"
            << "s2";
        QTest::newRow("idServer when database empty")
            << QVariantMap { { "user", "ivan" }, { "idServer", 7 } } << "ivan"
            << "s7";
        QTest::newRow("idServer -1") << QVariantMap { { "idServer", -1 } } << "tawny"
                                     << "s0";
        QTest::newRow("database wins over idServer")
            << QVariantMap { { "database", "s4" }, { "idServer", 7 } } << "tawny"
            << "s4";
        QTest::newRow("other capitals") << QVariantMap { { "User", "olga" } } << "olga"
                                        << "s0";
    }
    void account()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, login);
        QFETCH(QString, database);
        // A temporary directory gives each row an empty file of its own, apart from the user's
        // settings.
        QTemporaryDir tmp;
        QSettings s(tmp.filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            s.setValue(it.key(), it.value());
        const UserAccount a = accountFromSettings(s);
        QCOMPARE(a.login, login);
        QCOMPARE(a.database, database);
    }

    // A stored Host is returned unchanged and SSL is not written. With no keys and TLS available,
    // the secure address is chosen, a first run is reported and SSL becomes true. Without TLS, or
    // with SSL false, the plain address is used. A stored SSL true with no TLS gives the plain
    // address but keeps SSL true.
    void address_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("probe");
        QTest::addColumn<QVariant>("sslAfter");
        QTest::newRow("host set: SSL untouched")
            << QVariantMap { { "Host", "ws://h:1" } } << true << "ws://h:1" << false << QVariant();
        QTest::newRow("first run with TLS")
            << QVariantMap() << true << "wss://mon.trasvio.ru/wss" << true << QVariant(true);
        QTest::newRow("first run without TLS")
            << QVariantMap() << false << "ws://mon.trasvio.ru:43210" << false << QVariant(false);
        QTest::newRow("SSL off") << QVariantMap { { "SSL", false } } << true
                                 << "ws://mon.trasvio.ru:43210" << false << QVariant(false);
        QTest::newRow("SSL on but TLS gone")
            << QVariantMap { { "SSL", true } } << false << "ws://mon.trasvio.ru:43210" << false
            << QVariant(true);
    }
    void address()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, tls);
        QFETCH(QString, address);
        QFETCH(bool, probe);
        QFETCH(QVariant, sslAfter);
        QTemporaryDir tmp;
        QSettings s(tmp.filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            s.setValue(it.key(), it.value());
        bool firstRun = false;
        QCOMPARE(serverAddress(s, tls, &firstRun), address);
        QCOMPARE(firstRun, probe);
        // An invalid sslAfter means the SSL key must not have been written at all.
        if (sslAfter.isValid())
            QCOMPARE(s.value(QStringLiteral("SSL")).toBool(), sslAfter.toBool());
        else
            QVERIFY(!s.contains(QStringLiteral("SSL")));
    }
};

QTEST_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
