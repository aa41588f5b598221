/*
 * Checks the log-in dialog as a user drives it. Text typed into the user field is split at the at
 * sign into login and database, and the OK button emits tryLogin and stays locked until a failure
 * releases it. A preset login is shown with only its server part lower-cased. The remember box
 * decides whether a successful log-in writes user, password and database into the given settings.
 * Settings live in an INI file inside a temporary directory, so each test starts with an empty
 * store. Dialogs that close themselves are created on the heap and watched through QPointer.
 */
#include "window/dialogauth.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestDialogAuth : public QObject
{
    Q_OBJECT

    static QLineEdit* edit(DialogAuth* d, const char* name)
    {
        // Looks the field up by object name, so these tests rely on the dialog naming its fields
        // editUser and editPass; an unknown name yields a null pointer.
        return d->findChild<QLineEdit*>(QLatin1String(name));
    }

private slots:
    // Rows trace the split: "a@b@c" keeps only the first two pieces (a, b), no at sign falls back
    // to database s0, and a trailing at sign gives an empty database rather than s0.
    void logOnSplitsLogin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("database");
        QTest::newRow("one at sign") << "ivan@s3"
                                     << "ivan"
                                     << "s3";
        QTest::newRow("no at sign") << "ivan"
                                    << "ivan"
                                    << "s0";
        QTest::newRow("trailing at sign") << "ivan@"
                                          << "ivan"
                                          << "";
        QTest::newRow("two at signs") << "a@b@c"
                                      << "a"
                                      << "b";
        QTest::newRow("empty") << ""
                               << ""
                               << "s0";
    }
    void logOnSplitsLogin()
    {
        QFETCH(QString, text);
        QFETCH(QString, login);
        QFETCH(QString, database);
        auto* d = new DialogAuth;
        // The spy is attached before the click, because the counts are read straight after it with
        // no waiting, so the signal must be emitted within the click itself.
        QSignalSpy spy(d, &DialogAuth::tryLogin);
        edit(d, "editUser")->setText(text);
        edit(d, "editPass")->setText(QStringLiteral("secret"));
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("btnOk"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), login);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("secret"));
        QCOMPARE(spy.at(0).at(2).toString(), database);
        // The fourth argument of tryLogin is expected to be empty for every row.
        QCOMPARE(spy.at(0).at(3).toString(), QString());
        // The click locks the button behind a progress text, and only onAuthFailed restores it,
        // which lets the user try again.
        QCOMPARE(ok->text(), QStringLiteral("Вход..."));
        QVERIFY(!ok->isEnabled());
        d->onAuthFailed();
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isEnabled());
        delete d;
    }

    void presetLowerCasesServerOnly()
    {
        DialogAuth d;
        d.setLogin(QStringLiteral("Ivan"), QStringLiteral("pw"), QStringLiteral("S2"));
        // Only the server part is lower-cased: "Ivan" stays as typed, "S2" becomes "s2", joined as
        // "Ivan@s2".
        QCOMPARE(edit(&d, "editUser")->text(), QStringLiteral("Ivan@s2"));
        QCOMPARE(edit(&d, "editPass")->text(), QStringLiteral("pw"));
        QCOMPARE(edit(&d, "editPass")->echoMode(), QLineEdit::Password);
    }

    void rememberOnSuccess_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("text");
        // storedDatabase follows the same split as in logOnSplitsLogin; in the unticked row it
        // goes unused, because nothing is written.
        QTest::addColumn<QString>("storedDatabase");
        QTest::newRow("not ticked") << false << "ivan@s5"
                                    << "";
        QTest::newRow("ticked") << true << "ivan@s5"
                                << "s5";
        QTest::newRow("ticked, no server") << true << "ivan"
                                           << "s0";
        QTest::newRow("ticked, trailing at sign") << true << "ivan@"
                                                  << "";
    }
    void rememberOnSuccess()
    {
        QFETCH(bool, remember);
        QFETCH(QString, text);
        QFETCH(QString, storedDatabase);
        QTemporaryDir tmp;
        QSettings settings(tmp.filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("user"), QStringLiteral("old"));
        // These earlier values tell an untouched store from a rewritten one: a remembered log-in
        // replaces user and removes idServer.
        settings.setValue(QStringLiteral("idServer"), 7);

        QPointer<DialogAuth> d = new DialogAuth;
        d->setSettings(&settings);
        edit(d, "editUser")->setText(text);
        edit(d, "editPass")->setText(QStringLiteral("pw"));
        d->findChild<QCheckBox*>(QStringLiteral("chbSave"))->setChecked(remember);
        d->show();
        // logOn followed by onAuthSuccess stands for a click and then the server's acceptance; the
        // remember box is applied only on that success.
        d->logOn();
        d->onAuthSuccess();
        QVERIFY(!d->isVisible());
        // The dialog deletes itself once closed.
        QTRY_VERIFY(d.isNull());

        if (remember) {
            QCOMPARE(settings.value(QStringLiteral("user")).toString(), QStringLiteral("ivan"));
            QCOMPARE(settings.value(QStringLiteral("pass")).toString(), QStringLiteral("pw"));
            QVERIFY(settings.contains(QStringLiteral("database")));
            QCOMPARE(settings.value(QStringLiteral("database")).toString(), storedDatabase);
            QVERIFY(!settings.contains(QStringLiteral("idServer")));
        } else {
            QCOMPARE(settings.value(QStringLiteral("user")).toString(), QStringLiteral("old"));
            QVERIFY(!settings.contains(QStringLiteral("pass")));
            QVERIFY(!settings.contains(QStringLiteral("database")));
            QCOMPARE(settings.value(QStringLiteral("idServer")).toInt(), 7);
        }
    }

    void cancelStoresNothing()
    {
        QTemporaryDir tmp;
        QSettings settings(tmp.filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        QPointer<DialogAuth> d = new DialogAuth;
        d->setSettings(&settings);
        d->findChild<QCheckBox*>(QStringLiteral("chbSave"))->setChecked(true);
        d->show();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
        QTRY_VERIFY(d.isNull());
        // Even with the box ticked, cancelling writes no key at all.
        QVERIFY(settings.allKeys().isEmpty());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot, with
// each _data slot feeding rows to the test of the same name.
QTEST_MAIN(TestDialogAuth)
#include "tst_dialogauth.moc"
