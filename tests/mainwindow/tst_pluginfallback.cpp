// The main window loads its plug-ins from "plugins" beside the executable,
// and without that directory tries the libraries beside the executable
// itself. This test's executable has a directory of its own (no other test
// runs from it), so it may put libraries there.
#include "window/mainwindow.h"

#include "ifacewidgetplugin.h"
#include "temporaryinstalldir.h"
#include "window/monitoringwidget.h"
#include "windowsettings.h"

#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

class TestPluginFallback : public QObject
{
    Q_OBJECT

    QStringList m_placed;

    static QDir besideExecutable() { return QDir(QCoreApplication::applicationDirPath()); }

    bool place(const QString& fixture, const QString& dir)
    {
        const QString target = QDir(dir).filePath(QStringLiteral("fallback_%1.so").arg(fixture));
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(PLUGIN_FIXTURES_DIR "/%1.so").arg(fixture), target))
            return false;
        m_placed << target;
        return true;
    }

    static QStringList menuTitles(MainWindow& w)
    {
        QStringList titles;
        for (QAction* a : w.menuBar()->actions())
            titles << a->text();
        return titles;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }

    void cleanup()
    {
        for (const QString& file : qAsConst(m_placed))
            QFile::remove(file);
        m_placed.clear();
        besideExecutable().rmdir(QStringLiteral("plugins"));
    }

    // No "plugins" directory: the plug-in beside the executable gets its
    // button and menu entry; the library beside it that is no plug-in is
    // passed over.
    void librariesBesideTheExecutable()
    {
        QVERIFY(!besideExecutable().exists(QStringLiteral("plugins")));
        QVERIFY(place(QStringLiteral("tp_beta"), besideExecutable().path()));
        QVERIFY(place(QStringLiteral("tp_none"), besideExecutable().path()));
        TemporaryInstallDir installDir;
        QVERIFY(installDir.isValid());
        writeWindowSettings(QStringLiteral("ws://127.0.0.1:1"), { { "user", "ivan" } });
        MainWindow w;

        QCOMPARE(w.monitoring()->plugins().size(), 1);
        QCOMPARE(w.monitoring()->plugins().at(0)->name(), QStringLiteral("Beta"));
        QCOMPARE(
            menuTitles(w), (QStringList { "Подключение", "Вид", "Карта", "Плагины", "Помощь" }));
        QPushButton* button = nullptr;
        for (QPushButton* b : w.statusBar()->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Short"))
                button = b;
        }
        QVERIFY(button);
        button->setChecked(true);
        QVERIFY(w.monitoring()->findChild<QWidget*>(QStringLiteral("testPluginWindow")));
    }

    // With a "plugins" directory, only that directory counts.
    void pluginsDirectoryComesFirst()
    {
        QVERIFY(besideExecutable().mkdir(QStringLiteral("plugins")));
        QVERIFY(place(QStringLiteral("tp_beta"), besideExecutable().path()));
        TemporaryInstallDir installDir;
        QVERIFY(installDir.isValid());
        writeWindowSettings(QStringLiteral("ws://127.0.0.1:1"), { { "user", "ivan" } });
        MainWindow w;
        QVERIFY(w.monitoring()->plugins().isEmpty());
        QCOMPARE(menuTitles(w), (QStringList { "Подключение", "Вид", "Карта", "Помощь" }));
    }
};

QTEST_MAIN(TestPluginFallback)
#include "tst_pluginfallback.moc"
