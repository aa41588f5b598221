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

// Checks what Session makes of a real log-in: the outcome kind, the account fields, the stored
// client key and the state of the user's cache database. Every test builds its own Fixture over
// the one temporary data directory `m_data`.
class TestSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    // A session with its own settings and cache directory, and the server
    // that answers its log-in.
    struct Fixture
    {
        PacketTestServer server;
        TemporarySettings settings;
        UserAccount account;
        // Members are built in declaration order, so `settings` and `account` already exist when
        // the session is constructed with them.
        Session session { settings.settings(), &account };

        explicit Fixture(const QString& dataDirectory)
        {
            // The cache must point at the temporary directory before any log-in, or opening it
            // would use the normal data directory.
            session.cache().setDataDirectory(dataDirectory);
        }

        // A client logged in (or refused) by the server; the session's answer.
        LoginOutcome logIn(const QString& login)
        {
            // A new client is made for each call with password "pw", so each log-in is a separate
            // connection to `server`.
            WebSocketClient client(
                server.url(), login, QStringLiteral("pw"), QStringLiteral("S1"), QString());
            // The spy is attached before activation, so an `authChanged` emitted during
            // `setIsActive` is still counted.
            QSignalSpy changed(&client, &WebSocketClient::authChanged);
            client.setIsActive(true);
            // If the server gives no answer within 10 s, a default-constructed outcome is returned
            // and the test's checks on `kind` decide the result.
            if (!changed.wait(10000))
                return LoginOutcome();
            return session.takeAuth(client);
        }
    };

private slots:
    void loggedInOpensAndRecords()
    {
        Fixture f(m_data.path());
        // The assertions below read these four arguments back as user id 42, client key "key-42",
        // group 7 and organisation 9.
        f.server.acceptAnyLogin(42, QStringLiteral("key-42"), 7, 9);

        const LoginOutcome outcome = f.logIn(QStringLiteral("ivan"));
        QCOMPARE(outcome.kind, LoginOutcome::LoggedIn);
        QVERIFY(!outcome.demo);
        QCOMPARE(f.account.idUser, 42);
        QCOMPARE(f.account.idGroup, 7);
        QCOMPARE(f.account.idOrg, 9);
        QCOMPARE(f.settings.storedValue(QStringLiteral("clientKey")).toString(),
            QStringLiteral("key-42"));
        // A successful log-in leaves the cache open and records one row in `logins` with the user
        // id and the login name.
        QVERIFY(f.session.database()->isOpen());
        QSqlQuery q(*f.session.database());
        QVERIFY(q.exec(QStringLiteral("select id_user, login from logins")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
        QCOMPARE(q.value(1).toString(), QStringLiteral("ivan"));

        // Ending the session must close the database that the log-in opened.
        f.session.end();
        QVERIFY(!f.session.database()->isOpen());
    }

    void demoAccountIsMarked()
    {
        Fixture f(m_data.path());
        // Only the user id is given here; the test expects this log-in to be flagged as demo.
        f.server.acceptAnyLogin(5);
        const LoginOutcome outcome = f.logIn(QStringLiteral("tawny"));
        QCOMPARE(outcome.kind, LoginOutcome::LoggedIn);
        QVERIFY(outcome.demo);
    }

    void refusedLoginOpensNothing()
    {
        Fixture f(m_data.path());
        f.server.rejectLogin(QStringLiteral("Неверный пароль"));
        const LoginOutcome outcome = f.logIn(QStringLiteral("ivan"));
        QCOMPARE(outcome.kind, LoginOutcome::Failed);
        QCOMPARE(outcome.error, QStringLiteral("Неверный пароль"));
        // A refusal opens no cache and stores no client key, so nothing is left over from a failed
        // attempt.
        QVERIFY(!f.session.database()->isOpen());
        QVERIFY(!f.settings.storedValue(QStringLiteral("clientKey")).isValid());
    }

    void missingTemplateIsAnOutcome()
    {
        Fixture f(m_data.path());
        f.server.acceptAnyLogin(43);
        // The template path names a file that is never created, so opening the cache fails after
        // the server has already accepted.
        f.session.cache().setTemplateFile(m_data.filePath(QStringLiteral("none.ref")));
        const LoginOutcome outcome = f.logIn(QStringLiteral("ivan"));
        QCOMPARE(outcome.kind, LoginOutcome::CacheUnavailable);
        // The failure is returned as a CacheUnavailable outcome carrying the cache's reason, and
        // the database stays closed.
        QCOMPARE(outcome.cache, LocalCache::TemplateMissing);
        QVERIFY(!f.session.database()->isOpen());
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
