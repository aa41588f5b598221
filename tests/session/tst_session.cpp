// The log-in outcome, taken from the real client against the test server,
// with the user's cache opened and the log-in recorded: no window involved.
#include "packettestserver.h"
#include "session/session.h"
#include "temporarysettings.h"
#include "useraccount.h"
#include "websocketclient.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    // A client logged in (or refused) by `server`, with the session's answer.
    LoginOutcome logIn(PacketTestServer& server, Session& session, const QString& login)
    {
        WebSocketClient client(server.url(), login, QStringLiteral("pw"), QStringLiteral("S1"),
                               QString());
        QSignalSpy changed(&client, &WebSocketClient::authChanged);
        client.setIsActive(true);
        if (!changed.wait(10000))
            return LoginOutcome();
        return session.takeAuth(client);
    }

private slots:
    void loggedInOpensAndRecords()
    {
        PacketTestServer server;
        server.acceptAnyLogin(42, QStringLiteral("key-42"), 7, 9);
        TemporarySettings settings;
        UserAccount account;
        Session session(settings.settings(), &account);
        session.cache().setDataDirectory(m_data.path());

        const LoginOutcome outcome = logIn(server, session, QStringLiteral("ivan"));
        QCOMPARE(outcome.kind, LoginOutcome::LoggedIn);
        QVERIFY(!outcome.demo);
        QCOMPARE(account.idUser, 42);
        QCOMPARE(account.idGroup, 7);
        QCOMPARE(account.idOrg, 9);
        QCOMPARE(settings.storedValue(QStringLiteral("clientKey")).toString(),
                 QStringLiteral("key-42"));
        QVERIFY(session.database()->isOpen());
        QSqlQuery q(*session.database());
        QVERIFY(q.exec(QStringLiteral("select id_user, login from logins")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
        QCOMPARE(q.value(1).toString(), QStringLiteral("ivan"));

        session.end();
        QVERIFY(!session.database()->isOpen());
    }

    void demoAccountIsMarked()
    {
        PacketTestServer server;
        server.acceptAnyLogin(5);
        TemporarySettings settings;
        UserAccount account;
        Session session(settings.settings(), &account);
        session.cache().setDataDirectory(m_data.path());
        const LoginOutcome outcome = logIn(server, session, QStringLiteral("tawny"));
        QCOMPARE(outcome.kind, LoginOutcome::LoggedIn);
        QVERIFY(outcome.demo);
    }

    void refusedLoginOpensNothing()
    {
        PacketTestServer server;
        server.rejectLogin(QStringLiteral("Неверный пароль"));
        TemporarySettings settings;
        UserAccount account;
        Session session(settings.settings(), &account);
        session.cache().setDataDirectory(m_data.path());
        const LoginOutcome outcome = logIn(server, session, QStringLiteral("ivan"));
        QCOMPARE(outcome.kind, LoginOutcome::Failed);
        QCOMPARE(outcome.error, QStringLiteral("Неверный пароль"));
        QVERIFY(!session.database()->isOpen());
        QVERIFY(!settings.storedValue(QStringLiteral("clientKey")).isValid());
    }

    void missingTemplateIsAnOutcome()
    {
        PacketTestServer server;
        server.acceptAnyLogin(43);
        TemporarySettings settings;
        UserAccount account;
        Session session(settings.settings(), &account);
        session.cache().setDataDirectory(m_data.path());
        session.cache().setTemplateFile(m_data.filePath(QStringLiteral("none.ref")));
        const LoginOutcome outcome = logIn(server, session, QStringLiteral("ivan"));
        QCOMPARE(outcome.kind, LoginOutcome::CacheUnavailable);
        QCOMPARE(outcome.cache, LocalCache::TemplateMissing);
        QVERIFY(!session.database()->isOpen());
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
