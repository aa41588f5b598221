/*
 * Drives the settings dialog the way a user reaches it. The test prepares a temporary install
 * directory, a packet test server that accepts logins, and a settings file that points the client
 * at that server. It then builds a MainWindow and waits until its web socket client is
 * authenticated. It finds the settings entry under the connection menu of the menu bar, triggers
 * it, and checks that a visible modal DialogSettings child appears and asks the server for the
 * notice channels. Finally it ticks the sound check box and accepts, then expects the dialog to be
 * destroyed and the new value to be in the window's settings store.
 */
#include "window/mainwindow.h"
#include "session/mywebsocketclient.h"
#include "packettestserver.h"
#include "settings/dialogsettings.h"
#include "app/settingsfile.h"
#include "temporaryinstalldir.h"

#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QSettings>
#include <QtTest>

// The settings dialog as the user reaches it: from the main window's menu.
class TestSettingsMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QStandardPaths and similar Qt lookups use the application name, so the name is set
        // before anything below builds a path.
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }

    void opensFromTheMenuAndApplies()
    {
        TemporaryInstallDir installDir;
        QVERIFY(installDir.isValid());
        PacketTestServer server;
        QVERIFY(server.isListening());
        server.acceptAnyLogin(3);
        QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
        // Removing any earlier file leaves the three values written below as the only settings the
        // window reads.
        QFile::remove(settingsFilePath());
        {
            // The QSettings lives in its own scope, so it is destroyed and written to disk before
            // MainWindow reads the file.
            QSettings s(settingsFilePath(), QSettings::IniFormat);
            s.setValue(QStringLiteral("Host"), server.url().toString());
            s.setValue(QStringLiteral("SoftOpenGL"), true);
            s.setValue(QStringLiteral("Notices/Sound"), false);
        }
        auto window = std::make_unique<MainWindow>();
        // Login can take a while, so this polls for up to 10 seconds before the menu is searched.
        QTRY_VERIFY_WITH_TIMEOUT(window->webSocketClient()->isAuth(), 10000);

        QAction* entry = nullptr;
        for (QAction* menu : window->menuBar()->actions()) {
            if (menu->text() != QString::fromUtf8("Подключение"))
                continue;
            for (QAction* a : menu->menu()->actions()) {
                if (a->text() == QString::fromUtf8("Настройки"))
                    entry = a;
            }
        }
        QVERIFY(entry);
        entry->trigger();
        auto* dialog = window->findChild<DialogSettings*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        // The dialog asks the window's client for the channels.
        QVERIFY(server.waitForType(PTGetNoticeChannelList));

        // The QPointer turns null once the dialog object is destroyed, so the check after accept()
        // keeps polling the event loop until then.
        QPointer<DialogSettings> alive(dialog);
        dialog->findChild<QCheckBox*>(QStringLiteral("chBoxNoticesSound"))->setChecked(true);
        dialog->accept();
        QTRY_VERIFY(!alive);
        QCOMPARE(window->settingsStore()->value(QStringLiteral("Notices/Sound")).toBool(), true);
    }
};

QTEST_MAIN(TestSettingsMenu)
#include "tst_settingsmenu.moc"
