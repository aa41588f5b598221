/*
 * Tests how the monitoring dock picks its plug-in directory and loads plug-in libraries from it.
 * The static pluginsDirectory is checked on bare temporary directory trees, with no window. The
 * loading cases copy compiled fixture libraries into a temporary directory, build a bare main
 * window whose central widget carries a hint layout, and call loadPlugins on a dock whose context
 * holds only that layout. Accepted plug-ins are checked through the status-bar buttons and the
 * "Плагины" menu that loading creates. Rejected versions are checked through the warning hints
 * left in the window.
 */
#include "window/monitoringwidget.h"

#include "app/mainwindowhost.h"
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "ifacewidgetplugin.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

class TestPluginLoader : public QObject
{
    Q_OBJECT

    // A main window with a hint layout on its central widget and the dock.
    struct Host
    {
        // Declared before `host` because members are built in declaration order, and `host` is
        // built from the window's address.
        QMainWindow window;
        MainWindowHost host { &window };
        // Created without a parent; setCentralWidget below hands it to the window, which then owns
        // and deletes it.
        QWidget* central = new QWidget;
        HintLayout* hints = nullptr;
        MonitoringWidget* dock = nullptr;
        Host()
        {
            window.setCentralWidget(central);
            hints = new HintLayout(central);
            central->setLayout(hints);
            FeatureContext context;
            // Only the hint layout is set, so rejection warnings have somewhere to appear; the
            // other context fields keep their defaults.
            context.hints = hints;
            dock = new MonitoringWidget(context, &host);
        }
        // findChildren searches recursively, so this finds every push button anywhere under the
        // status bar, which is where the plug-in buttons end up.
        QList<QPushButton*> buttons() const
        {
            return window.statusBar()->findChildren<QPushButton*>();
        }
    };

    // PLUGIN_FIXTURES_DIR is a string literal joined to the pattern at compile time; "tp_alpha",
    // for example, gives "<fixtures>/tp_alpha.so".
    static QString fixture(const QString& name)
    {
        return QStringLiteral(PLUGIN_FIXTURES_DIR "/%1.so").arg(name);
    }

    // A "plugins" directory holding copies of the named fixtures.
    static bool makePluginsDir(const QTemporaryDir& tmp, const QStringList& names, QString* path)
    {
        // Stops at the first failed copy, and QFile::copy fails when the target already exists.
        // `*path` is set before the copies start.
        QDir root(tmp.path());
        if (!root.mkpath(QStringLiteral("plugins")))
            return false;
        *path = root.filePath(QStringLiteral("plugins"));
        for (const QString& n : names) {
            if (!QFile::copy(fixture(n), QDir(*path).filePath(n + QStringLiteral(".so"))))
                return false;
        }
        return true;
    }

private slots:
    void directory_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<bool>("upOneLevel");
        // Only a "debug" or "release" directory, in any letter case, sends the search up one
        // level; any other name such as "bin" keeps it beside the executable.
        QTest::newRow("plain") << "bin" << false;
        QTest::newRow("debug") << "debug" << true;
        QTest::newRow("Release any case") << "ReLeAsE" << true;
    }
    void directory()
    {
        QFETCH(QString, sub);
        QFETCH(bool, upOneLevel);
        QTemporaryDir tmp;
        QDir root(tmp.path());
        // Both candidate "plugins" directories exist, so the result shows which one
        // pluginsDirectory prefers rather than which one happens to exist.
        QVERIFY(root.mkpath(sub + QStringLiteral("/plugins")));
        QVERIFY(root.mkpath(QStringLiteral("plugins")));
        const QString appDir = root.filePath(sub);
        const QString expected = upOneLevel ? root.filePath(QStringLiteral("plugins"))
                                            : root.filePath(sub + QStringLiteral("/plugins"));
        QCOMPARE(MonitoringWidget::pluginsDirectory(appDir), QDir(expected).absolutePath());
    }

    // Without a "plugins" directory the libraries beside the executable
    // (or beside its "debug"/"release" directory) are tried: a plug-in
    // among them is loaded, the others are passed over.
    void missingDirectoryTriesTheLibrariesBeside_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<bool>("upOneLevel");
        QTest::newRow("plain") << "bin" << false;
        QTest::newRow("release") << "Release" << true;
    }
    void missingDirectoryTriesTheLibrariesBeside()
    {
        QFETCH(QString, sub);
        QFETCH(bool, upOneLevel);
        QTemporaryDir tmp;
        QDir root(tmp.path());
        QVERIFY(root.mkpath(sub));
        // With no "plugins" directory anywhere, pluginsDirectory falls back to the directory that
        // holds the libraries. For "Release" that is the parent `root`; for "bin" it is the
        // executable's directory itself.
        const QString appDir = root.filePath(sub);
        const QDir beside(upOneLevel ? root.path() : appDir);
        // One real plug-in (Alpha), one library that is no plug-in, and one plug-in with a
        // rejected version. Only Alpha is expected to load.
        for (const char* name : { "tp_alpha", "tp_none", "tp_older" })
            QVERIFY(QFile::copy(fixture(QString::fromLatin1(name)),
                beside.filePath(QString::fromLatin1(name) + QStringLiteral(".so"))));
        // Not a library at all, though named like one.
        QFile junk(beside.filePath(QStringLiteral("notes.so")));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a library") > 0);
        junk.close();
        QCOMPARE(MonitoringWidget::pluginsDirectory(appDir), beside.absolutePath());

        Host host;
        QVERIFY(host.dock->loadPlugins(MonitoringWidget::pluginsDirectory(appDir)));
        // The library that is no plug-in, the old version and the junk file together add no
        // plug-in and no button.
        QCOMPARE(host.dock->plugins().size(), 1);
        QCOMPARE(host.dock->plugins().at(0)->name(), QStringLiteral("Alpha"));
        QVERIFY(host.dock->pluginsMenu());
        QCOMPARE(host.buttons().size(), 1);
    }

    void acceptsAndRejects()
    {
        QTemporaryDir tmp;
        QString dir;
        // Six fixtures. Alpha and Beta are accepted, and Trailing and Older are rejected for their
        // version with a hint. tp_other and tp_none leave neither a plug-in nor a hint, since
        // exactly two hints are expected below.
        QVERIFY(makePluginsDir(tmp,
            { "tp_alpha", "tp_beta", "tp_trailing", "tp_older", "tp_other", "tp_none" }, &dir));
        Host host;
        QVERIFY(host.dock->loadPlugins(dir));

        QCOMPARE(host.dock->plugins().size(), 2);
        QStringList names;
        for (IfaceWidgetPlugin* p : host.dock->plugins())
            names << p->name();
        // Sorted so the checks do not depend on the order in which the libraries are loaded.
        names.sort();
        QCOMPARE(names, QStringList({ "Alpha", "Beta" }));

        // One button per accepted plug-in, one menu with one entry each.
        const QList<QPushButton*> buttons = host.buttons();
        QCOMPARE(buttons.size(), 2);
        QVERIFY(host.dock->pluginsMenu());
        QCOMPARE(host.dock->pluginsMenu()->title(), QStringLiteral("Плагины"));
        QStringList entries;
        for (QAction* a : host.dock->pluginsMenu()->actions())
            entries << a->text();
        entries.sort();
        // Each menu entry is the plug-in's name followed by its version in square brackets.
        QCOMPARE(entries, QStringList({ "Alpha [3.4]", "Beta [3.4]" }));

        for (QPushButton* b : buttons) {
            QVERIFY(b->isCheckable());
            QCOMPARE(b->maximumSize(), QSize(240, 24));
            // Which plug-in gives which button is told apart only by the icon. The one without an
            // icon shows its short name and, having no description, uses that name as its tooltip
            // too. The one with an icon shows no text and uses its description as its tooltip.
            if (b->icon().isNull()) {
                // No icon: the short name as text and, without a description, as tooltip.
                QCOMPARE(b->text(), QStringLiteral("Short"));
                QCOMPARE(b->toolTip(), QStringLiteral("Short"));
            } else {
                QVERIFY(b->text().isEmpty());
                QCOMPARE(b->toolTip(), QStringLiteral("Alpha description"));
            }
        }

        // Both rejected versions show a warning hint naming the plug-in.
        QStringList hintTexts;
        for (HintLabel* h : host.window.findChildren<HintLabel*>())
            hintTexts << h->text();
        hintTexts.sort();
        QCOMPARE(hintTexts,
            QStringList({ "Ошибка загрузки плагина \"Older\": несовместимая версия",
                "Ошибка загрузки плагина \"Trailing\": несовместимая версия" }));
    }

    void buttonAndMenuMirrorEachOther()
    {
        QTemporaryDir tmp;
        QString dir;
        QVERIFY(makePluginsDir(tmp, { "tp_beta" }, &dir));
        Host host;
        // value(0) yields null rather than failing on an empty list, so a missing button or entry
        // is caught by the check below.
        host.dock->loadPlugins(dir);
        QPushButton* button = host.buttons().value(0);
        QAction* action = host.dock->pluginsMenu()->actions().value(0);
        QVERIFY(button && action);

        // Checking the menu entry checks the button as well and opens the plug-in's window under
        // the dock.
        action->setChecked(true);
        QVERIFY(button->isChecked());
        QVERIFY(host.dock->findChild<QWidget*>(QStringLiteral("testPluginWindow")));

        button->setChecked(false);
        QVERIFY(!action->isChecked());
        // The window may go only once the event loop has run, hence the retrying check.
        QTRY_VERIFY(!host.dock->findChild<QWidget*>(QStringLiteral("testPluginWindow")));
    }
};

QTEST_MAIN(TestPluginLoader)
#include "tst_pluginloader.moc"
