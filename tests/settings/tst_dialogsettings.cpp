/*
 * Exercises DialogSettings through its widgets: which stored keys fill which boxes and fields,
 * what accepting writes back, when the restart notice appears, that every way of dismissing writes
 * nothing, and the update-source file, options editor and log buttons. `init` gives each test a
 * fresh temporary working directory, because the dialog reads and writes UpdateSources.xml
 * relative to it. `init` also deletes options.ini and debug.log from the shared data directory, so
 * every test starts from empty settings. Dialogs are opened non-modal through `openDialog`, and
 * any message box they raise is answered by a ModalAnswerer created just before the action.
 * `cleanup` deletes each dialog still open before the settings and directory go away.
 */
#include "modalanswerer.h"
#include "settings/dialogsettings.h"
#include "app/deployment.h"
#include "updater/updatesource.h"
#include "app/datadirectory.h"
#include "testfiles.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSslSocket>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the checked state for a check box, the text for a line edit, and an invalid QVariant for
// any other widget, so a row naming a widget of another type fails its comparison.
QVariant widgetValue(QWidget* w)
{
    if (auto* box = qobject_cast<QCheckBox*>(w))
        return box->isChecked();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return QVariant();
}

// Any widget that is neither a check box nor a line edit is left untouched.
void setWidgetValue(QWidget* w, const QVariant& value)
{
    if (auto* box = qobject_cast<QCheckBox*>(w))
        box->setChecked(value.toBool());
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(value.toString());
}

using Stored = QVariantMap;

// Builds the built-in server's address with plain ws on port 43210; `restartNotice` types it to
// name the built-in server explicitly.
QString plainServer()
{
    return QStringLiteral("ws://%1:43210").arg(QLatin1String(Deployment::ServerHostName));
}

} // namespace

class TestDialogSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsEveryKey_data();
    void loadsEveryKey();
    void savesEveryKey_data();
    void savesEveryKey();
    void savesHost_data();
    void savesHost();
    void restartNotice_data();
    void restartNotice();
    void dismissingWritesNothing_data();
    void dismissingWritesNothing();
    void keysNeitherAcceptNorCancel();
    void hiddenCombinationShowsSystemTab();
    void proxyAndServerFieldsFollowTheirBoxes();
    void readsUpdateSource_data();
    void readsUpdateSource();
    void writesUpdateSource();
    void okWritesUpdateSource_data();
    void okWritesUpdateSource();
    void optionsFileView();
    void logIsNeverSavedAsOptions();
    void clearsLog();

private:
    DialogSettings* openDialog();
    QString path(const QString& rel) const { return m_dir->filePath(rel); }
    // The options file lives in the shared data directory, not in the temporary one, which is why
    // `init` deletes it before each test.
    QString optionsPath() const { return dataDirectoryPath() + "/options.ini"; }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The QSettings is recreated on options.ini in each `init` and handed to every dialog, so
    // tests can seed values before opening one and read the dialog's writes afterwards.
    std::unique_ptr<QSettings> m_settings;
    // Holds the working directory from before `init` changed it, so `cleanup` can restore it
    // before the temporary directory is deleted.
    QString m_oldCwd;
};

void TestDialogSettings::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
    // The data directory must exist before `init` opens options.ini in it and tests write
    // debug.log there.
    QVERIFY(QDir().mkpath(dataDirectoryPath()));
}

void TestDialogSettings::init()
{
    // The current directory is saved before the switch, so `cleanup` can restore it.
    m_oldCwd = QDir::currentPath();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The dialog reads and writes "./UpdateSources.xml".
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QFile::remove(optionsPath());
    QFile::remove(dataDirectoryPath() + "/debug.log");
    m_settings.reset(new QSettings(optionsPath(), QSettings::IniFormat));
    // Keys and the options editor hold UTF-8 text, so the INI file is read and written as UTF-8.
    m_settings->setIniCodec("UTF-8");
}

void TestDialogSettings::cleanup()
{
    // Dialogs are created without a parent, so they are top-level and this loop deletes every one
    // a test left open.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<DialogSettings*>(w))
            delete w;
    }
    // The settings are dropped and the old directory restored before the temporary directory is
    // removed, so nothing still refers to it.
    m_settings.reset();
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

DialogSettings* TestDialogSettings::openDialog()
{
    // With no parent the dialog is top-level, which lets `cleanup` find and delete it.
    auto* dialog = new DialogSettings(nullptr);
    // Shown, but not modal: the test's own answerer closes modal dialogs.
    dialog->setWindowModality(Qt::NonModal);
    // Settings are loaded before the dialog is shown, so the widgets already hold the stored
    // values when the test inspects them.
    dialog->loadSettings(m_settings.get());
    dialog->show();
    return dialog;
}

void TestDialogSettings::loadsEveryKey_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QVariant>("expected");
    // Some map check boxes can only be checked when SSL is available, so their expected state
    // follows this flag.
    const bool ssl = QSslSocket::supportsSsl();

    QTest::newRow("SSL absent") << Stored {} << "chBoxUseSSL" << QVariant(false);
    QTest::newRow("SSL") << Stored { { "SSL", true } } << "chBoxUseSSL" << QVariant(true);
    QTest::newRow("Host absent: box") << Stored {} << "chBoxUseCustomHost" << QVariant(false);
    QTest::newRow("Host absent: field") << Stored {} << "edServer" << QVariant(QString());
    // A stored Host checks the custom-host box and fills the server field with the same text.
    QTest::newRow("Host: box") << Stored { { "Host", "ws://a:1" } } << "chBoxUseCustomHost"
                               << QVariant(true);
    QTest::newRow("Host: field") << Stored { { "Host", "ws://a:1" } } << "edServer"
                                 << QVariant("ws://a:1");
    QTest::newRow("AutoInstall absent") << Stored {} << "chBoxAutoUpdate" << QVariant(false);
    QTest::newRow("AutoInstall") << Stored { { "AutoInstall", true } } << "chBoxAutoUpdate"
                                 << QVariant(true);
    QTest::newRow("GuardMode absent") << Stored {} << "chBoxGuardAddon" << QVariant(false);
    QTest::newRow("GuardMode") << Stored { { "GuardMode", true } } << "chBoxGuardAddon"
                               << QVariant(true);
    QTest::newRow("SoftOpenGL absent") << Stored {} << "chBoxSoftOpenGL" << QVariant(false);
    QTest::newRow("SoftOpenGL") << Stored { { "SoftOpenGL", true } } << "chBoxSoftOpenGL"
                                << QVariant(true);
    QTest::newRow("CleanDB absent") << Stored {} << "chBoxClearDB" << QVariant(false);
    // The box is an order, never read back: it starts unchecked even while a
    // clean is pending.
    QTest::newRow("CleanDB pending")
        << Stored { { "CleanDB", true } } << "chBoxClearDB" << QVariant(false);
    QTest::newRow("Proxy/Enabled")
        << Stored { { "Proxy/Enabled", true } } << "chBoxUseProxy" << QVariant(true);
    QTest::newRow("Proxy/HostName absent") << Stored {} << "edProxyHostName" << QVariant(QString());
    QTest::newRow("Proxy/HostName") << Stored { { "Proxy/HostName", "proxy.local" } }
                                    << "edProxyHostName" << QVariant("proxy.local");
    // The integer port is shown as text, 3128 → "3128".
    QTest::newRow("Proxy/Port") << Stored { { "Proxy/Port", 3128 } } << "edProxyPort"
                                << QVariant("3128");
    QTest::newRow("Proxy/User") << Stored { { "Proxy/User", "bob" } } << "edProxyLogin"
                                << QVariant("bob");
    QTest::newRow("Proxy/Password")
        << Stored { { "Proxy/Password", "s3cret" } } << "edProxyPassword" << QVariant("s3cret");
    QTest::newRow("Map/Url") << Stored { { "Map/Url", "http://maps/" } } << "edMapUrl"
                             << QVariant("http://maps/");
    QTest::newRow("Map/NoYandex absent") << Stored {} << "chBoxYandex" << QVariant(false);
    // Map boxes show the inverse of their No* key: with NoYandex false the box is checked, but
    // only when SSL is supported.
    QTest::newRow("Map/NoYandex false")
        << Stored { { "Map/NoYandex", false } } << "chBoxYandex" << QVariant(ssl);
    QTest::newRow("Map/NoGoogle absent") << Stored {} << "chBoxGoogle" << QVariant(false);
    QTest::newRow("Map/NoGoogle false")
        << Stored { { "Map/NoGoogle", false } } << "chBoxGoogle" << QVariant(ssl);
    QTest::newRow("Map/No2GIS absent") << Stored {} << "chBox2GIS" << QVariant(false);
    // This box does not depend on SSL: a false key checks it either way.
    QTest::newRow("Map/No2GIS false")
        << Stored { { "Map/No2GIS", false } } << "chBox2GIS" << QVariant(true);
    // The second spelling of the key is also read into the same box.
    QTest::newRow("Map/No2Gis spelling")
        << Stored { { "Map/No2Gis", false } } << "chBox2GIS" << QVariant(true);
    // With no key stored this box starts checked, while the other map boxes start unchecked.
    QTest::newRow("Map/NoBing absent") << Stored {} << "chBoxBing" << QVariant(true);
    QTest::newRow("Map/NoBing") << Stored { { "Map/NoBing", true } } << "chBoxBing"
                                << QVariant(false);
    QTest::newRow("Notices/Sound")
        << Stored { { "Notices/Sound", true } } << "chBoxNoticesSound" << QVariant(true);
    QTest::newRow("Notices/RiseOnNew")
        << Stored { { "Notices/RiseOnNew", true } } << "chBoxNoticesRiseOnNew" << QVariant(true);
}

void TestDialogSettings::loadsEveryKey()
{
    QFETCH(Stored, stored);
    QFETCH(QString, widget);
    QFETCH(QVariant, expected);
    // Seeds the rows' keys before the dialog loads them; an empty map tests the defaults.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    DialogSettings* dialog = openDialog();
    QWidget* w = dialog->findChild<QWidget*>(widget);
    QVERIFY(w);
    QCOMPARE(widgetValue(w), expected);
}

void TestDialogSettings::savesEveryKey_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("SSL") << "chBoxUseSSL" << QVariant(true) << "SSL" << QVariant(true);
    QTest::newRow("AutoInstall") << "chBoxAutoUpdate" << QVariant(true) << "AutoInstall"
                                 << QVariant(true);
    QTest::newRow("GuardMode") << "chBoxGuardAddon" << QVariant(true) << "GuardMode"
                               << QVariant(true);
    QTest::newRow("SoftOpenGL") << "chBoxSoftOpenGL" << QVariant(true) << "SoftOpenGL"
                                << QVariant(true);
    QTest::newRow("CleanDB") << "chBoxClearDB" << QVariant(true) << "CleanDB" << QVariant(true);
    QTest::newRow("CleanDB off") << "chBoxClearDB" << QVariant(false) << "CleanDB"
                                 << QVariant(false);
    QTest::newRow("Proxy/Enabled")
        << "chBoxUseProxy" << QVariant(true) << "Proxy/Enabled" << QVariant(true);
    QTest::newRow("Proxy/HostName")
        << "edProxyHostName" << QVariant("p.local") << "Proxy/HostName" << QVariant("p.local");
    // The port field is stored as typed, "80a" stays "80a", so no validation happens on save.
    QTest::newRow("Proxy/Port free text")
        << "edProxyPort" << QVariant("80a") << "Proxy/Port" << QVariant("80a");
    QTest::newRow("Proxy/Port empty")
        << "edProxyPort" << QVariant("") << "Proxy/Port" << QVariant("");
    QTest::newRow("Proxy/User") << "edProxyLogin" << QVariant("bob") << "Proxy/User"
                                << QVariant("bob");
    QTest::newRow("Proxy/Password")
        << "edProxyPassword" << QVariant("pw") << "Proxy/Password" << QVariant("pw");
    QTest::newRow("Map/Url") << "edMapUrl" << QVariant("http://m/") << "Map/Url"
                             << QVariant("http://m/");
    // An empty map URL removes the key rather than storing an empty string.
    QTest::newRow("Map/Url empty removes") << "edMapUrl" << QVariant("") << "Map/Url" << QVariant();
    // Saving inverts the map boxes back: a checked box writes No* = false.
    QTest::newRow("Map/NoYandex") << "chBoxYandex" << QVariant(true) << "Map/NoYandex"
                                  << QVariant(false);
    QTest::newRow("Map/NoGoogle") << "chBoxGoogle" << QVariant(false) << "Map/NoGoogle"
                                  << QVariant(true);
    QTest::newRow("Map/No2GIS") << "chBox2GIS" << QVariant(true) << "Map/No2GIS" << QVariant(false);
    QTest::newRow("Map/NoBing") << "chBoxBing" << QVariant(false) << "Map/NoBing" << QVariant(true);
    QTest::newRow("Notices/Sound")
        << "chBoxNoticesSound" << QVariant(true) << "Notices/Sound" << QVariant(true);
    QTest::newRow("Notices/RiseOnNew")
        << "chBoxNoticesRiseOnNew" << QVariant(true) << "Notices/RiseOnNew" << QVariant(true);
}

void TestDialogSettings::savesEveryKey()
{
    QFETCH(QString, widget);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    // An old URL and the second spelling of the 2GIS key are seeded, so every row also checks that
    // saving removes that spelling and that an empty URL removes the key.
    m_settings->setValue("Map/Url", "http://old/");
    m_settings->setValue("Map/No2Gis", true);
    DialogSettings* dialog = openDialog();
    // Accepting must emit `applySettings` exactly once.
    QSignalSpy applied(dialog, &DialogSettings::applySettings);
    QWidget* w = dialog->findChild<QWidget*>(widget);
    QVERIFY(w);
    setWidgetValue(w, value);
    // The answerer is created before `accept`, so any message box raised during saving is answered
    // and the test does not block.
    ModalAnswerer answerer;
    dialog->accept();
    QCOMPARE(applied.count(), 1);

    // Read back from the file, as the next start would.
    m_settings->sync();
    QSettings file(optionsPath(), QSettings::IniFormat);
    const QVariant stored = file.value(key);
    // An invalid expected value means the key must be absent. Booleans go through `toBool` because
    // an INI file reads them back as text.
    if (!expected.isValid())
        QVERIFY2(!stored.isValid(), qPrintable(stored.toString()));
    else if (expected.type() == QVariant::Bool)
        QCOMPARE(stored.toBool(), expected.toBool());
    else
        QCOMPARE(stored.toString(), expected.toString());
    // One spelling per key remains.
    QVERIFY(!file.contains("Map/No2Gis"));
    QVERIFY(file.contains("Map/No2GIS"));
}

void TestDialogSettings::savesHost_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("custom") << true << "ws://a:1" << QVariant("ws://a:1");
    QTest::newRow("blanks kept") << true << " ws://a:1 " << QVariant(" ws://a:1 ");
    // Whitespace-only text removes Host, while text with blanks around an address is kept
    // unchanged. With the box off, Host is removed whatever the field holds.
    QTest::newRow("blank removes") << true << "   " << QVariant();
    QTest::newRow("box off removes") << false << "ws://a:1" << QVariant();
}

void TestDialogSettings::savesHost()
{
    QFETCH(bool, custom);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    m_settings->setValue("Host", "ws://old:2");
    DialogSettings* dialog = openDialog();
    dialog->findChild<QCheckBox*>("chBoxUseCustomHost")->setChecked(custom);
    dialog->findChild<QLineEdit*>("edServer")->setText(text);
    ModalAnswerer answerer;
    dialog->accept();
    // Read from the same QSettings object the dialog wrote to, with no sync.
    QCOMPARE(m_settings->value("Host"), expected);
}

// Rows list the changes that must raise the restart notice: guard mode either way, asking for a
// clean even while one is pending, software OpenGL, and a changed or removed server. Everything
// else, including SSL, proxy, map, notices and updates, must raise none.
void TestDialogSettings::restartNotice_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("notice");
    QTest::newRow("nothing changed") << Stored {} << QString() << QVariant() << false;
    QTest::newRow("nothing changed, own server")
        << Stored { { "Host", "ws://a:1" } } << QString() << QVariant() << false;
    // Checking the custom-host box with the built-in address typed in counts as no change;
    // `restartNotice` fills that address for this row.
    QTest::newRow("built-in server named explicitly")
        << Stored {} << "chBoxUseCustomHost" << QVariant(true) << false;
    QTest::newRow("guard mode") << Stored {} << "chBoxGuardAddon" << QVariant(true) << true;
    QTest::newRow("guard mode off")
        << Stored { { "GuardMode", true } } << "chBoxGuardAddon" << QVariant(false) << true;
    QTest::newRow("clean asked") << Stored {} << "chBoxClearDB" << QVariant(true) << true;
    // A pending clean that the user did not ask for again raises no notice.
    QTest::newRow("clean already pending")
        << Stored { { "CleanDB", true } } << QString() << QVariant() << false;
    QTest::newRow("clean asked again while pending")
        << Stored { { "CleanDB", true } } << "chBoxClearDB" << QVariant(true) << true;
    QTest::newRow("software OpenGL") << Stored {} << "chBoxSoftOpenGL" << QVariant(true) << true;
    QTest::newRow("server changed")
        << Stored { { "Host", "ws://a:1" } } << "edServer" << QVariant("ws://b:1") << true;
    QTest::newRow("back to built-in server")
        << Stored { { "Host", "ws://a:1" } } << "chBoxUseCustomHost" << QVariant(false) << true;
    QTest::newRow("secure connection") << Stored {} << "chBoxUseSSL" << QVariant(true) << false;
    QTest::newRow("secure connection, own server")
        << Stored { { "Host", "ws://a:1" } } << "chBoxUseSSL" << QVariant(true) << false;
    QTest::newRow("proxy") << Stored {} << "chBoxUseProxy" << QVariant(true) << false;
    QTest::newRow("map layer") << Stored {} << "chBoxBing" << QVariant(false) << false;
    QTest::newRow("notices") << Stored {} << "chBoxNoticesSound" << QVariant(true) << false;
    QTest::newRow("automatic updates") << Stored {} << "chBoxAutoUpdate" << QVariant(true) << false;
}

void TestDialogSettings::restartNotice()
{
    QFETCH(Stored, stored);
    QFETCH(QString, widget);
    QFETCH(QVariant, value);
    QFETCH(bool, notice);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    DialogSettings* dialog = openDialog();
    // The built-in address goes into the field before the box is ticked, so the dialog sees the
    // built-in server named explicitly.
    if (widget == QLatin1String("chBoxUseCustomHost") && value.toBool())
        dialog->findChild<QLineEdit*>("edServer")->setText(plainServer());
    // An empty widget name means the dialog is accepted unchanged.
    if (!widget.isEmpty())
        setWidgetValue(dialog->findChild<QWidget*>(widget), value);
    ModalAnswerer answerer;
    dialog->accept();
    if (notice) {
        // Exactly one message with the restart text is expected, titled with the application name
        // set in `initTestCase`.
        QCOMPARE(answerer.texts(),
            QStringList { QString::fromUtf8("Изменения вступят после перезагрузки программы") });
        QCOMPARE(answerer.titles().first(), QStringLiteral("Trasvio"));
    } else {
        QCOMPARE(answerer.count(), 0);
    }
}

void TestDialogSettings::dismissingWritesNothing_data()
{
    // 0 clicks Cancel, 1 closes the window and 2 calls `reject`.
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("window closed") << 1;
    QTest::newRow("reject") << 2;
}

void TestDialogSettings::dismissingWritesNothing()
{
    QFETCH(int, how);
    m_settings->setValue("GuardMode", false);
    m_settings->sync();
    // The file's exact bytes are kept, so any write at all, even of equal values, would show.
    const QByteArray before = readFile(optionsPath());
    // A QPointer, because the dismissed dialog is expected to be deleted and the pointer must
    // become null rather than dangle.
    QPointer<DialogSettings> dialog = openDialog();
    QSignalSpy applied(dialog.data(), &DialogSettings::applySettings);
    // Both a box and a field are changed, so a dismissal that saved anything would alter the file.
    dialog->findChild<QCheckBox*>("chBoxGuardAddon")->setChecked(true);
    dialog->findChild<QLineEdit*>("edProxyHostName")->setText("changed");
    ModalAnswerer answerer;
    if (how == 0)
        dialog->findChild<QDialogButtonBox*>("buttonBox")
            ->button(QDialogButtonBox::Cancel)
            ->click();
    else if (how == 1)
        dialog->close();
    else
        dialog->reject();
    // Waits through the event loop until the dialog has been destroyed.
    QTRY_VERIFY(!dialog);
    QCOMPARE(applied.count(), 0);
    QCOMPARE(answerer.count(), 0);
    m_settings->sync();
    QCOMPARE(readFile(optionsPath()), before);
    // Dismissing must also leave no update-source file in the working directory.
    QVERIFY(!QFile::exists(path("UpdateSources.xml")));
}

void TestDialogSettings::keysNeitherAcceptNorCancel()
{
    DialogSettings* dialog = openDialog();
    QSignalSpy finished(dialog, &QDialog::finished);
    // Escape, Return and Enter on the dialog and inside a line edit must neither close it nor
    // finish it, and must trigger no save.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::keyClick(dialog, Qt::Key_Return);
    QTest::keyClick(dialog, Qt::Key_Enter);
    dialog->findChild<QCheckBox*>("chBoxUseProxy")->setChecked(true);
    QTest::keyClick(dialog->findChild<QLineEdit*>("edProxyHostName"), Qt::Key_Return);
    QTest::keyClick(dialog->findChild<QLineEdit*>("edProxyHostName"), Qt::Key_Escape);
    // Lets any queued close or finish run before the checks.
    QCoreApplication::processEvents();
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(path("UpdateSources.xml")));
}

void TestDialogSettings::hiddenCombinationShowsSystemTab()
{
    DialogSettings* dialog = openDialog();
    auto* tabs = dialog->findChild<QTabWidget*>("tabWidget");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!dialog->findChild<QLineEdit*>("edMapUrl")->isVisible());
    QVERIFY(!dialog->findChild<QLineEdit*>("edUpdatesPath")->isVisible());
    // Ctrl+D alone changes nothing; only Ctrl+Shift+D adds the fifth "System" tab and shows the
    // map URL and update path fields.
    QTest::keyClick(dialog, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(tabs->count(), 4);
    QTest::keyClick(dialog, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->count(), 5);
    QCOMPARE(tabs->tabText(4), QStringLiteral("System"));
    QCOMPARE(tabs->widget(4)->objectName(), QStringLiteral("tabDevelop"));
    QVERIFY(dialog->findChild<QLineEdit*>("edMapUrl")->isVisible());
    QVERIFY(dialog->findChild<QLineEdit*>("edUpdatesPath")->isVisible());
    // Pressing the combination again neither adds a second copy nor hides the tab.
    QTest::keyClick(dialog, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->count(), 5);
}

void TestDialogSettings::proxyAndServerFieldsFollowTheirBoxes()
{
    DialogSettings* dialog = openDialog();
    const QStringList proxyFields { "edProxyHostName", "edProxyPort", "edProxyLogin",
        "edProxyPassword" };
    // The four proxy fields are disabled until the proxy box is checked.
    for (const QString& f : proxyFields)
        QVERIFY(!dialog->findChild<QLineEdit*>(f)->isEnabled());
    dialog->findChild<QCheckBox*>("chBoxUseProxy")->setChecked(true);
    for (const QString& f : proxyFields)
        QVERIFY(dialog->findChild<QLineEdit*>(f)->isEnabled());
    QCOMPARE(dialog->findChild<QLineEdit*>("edProxyPassword")->echoMode(), QLineEdit::Password);

    auto* custom = dialog->findChild<QCheckBox*>("chBoxUseCustomHost");
    auto* server = dialog->findChild<QLineEdit*>("edServer");
    auto* ssl = dialog->findChild<QCheckBox*>("chBoxUseSSL");
    // The server field follows the custom-host box, and the SSL box is disabled while a custom
    // host is chosen.
    QVERIFY(!server->isEnabled());
    custom->setChecked(true);
    QVERIFY(server->isEnabled());
    QVERIFY(!ssl->isEnabled());
    custom->setChecked(false);
    QVERIFY(ssl->isEnabled());
}

void TestDialogSettings::readsUpdateSource_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    const QString fallback = QString::fromLatin1(Deployment::UpdateSourceReadDefault);
    // A missing file, an empty Url and no Url all give the read default; with two sources the
    // first one wins.
    QTest::newRow("no file") << QByteArray() << fallback;
    QTest::newRow("address") << QByteArray(
        "<UpdateSources><UpdateSource><Url>http://u/r2</Url></UpdateSource>"
        "</UpdateSources>") << "http://u/r2";
    QTest::newRow("first of two") << QByteArray(
        "<UpdateSources><UpdateSource><Url>http://a</Url></UpdateSource>"
        "<UpdateSource><Url>http://b</Url></UpdateSource></UpdateSources>")
                                  << "http://a";
    QTest::newRow("empty Url") << QByteArray(
        "<UpdateSources><UpdateSource><Url></Url></UpdateSource></UpdateSources>")
                               << fallback;
    QTest::newRow("no Url") << QByteArray("<UpdateSources/>") << fallback;
    // The URL text is returned verbatim, newlines and spaces included.
    QTest::newRow("blanks kept") << QByteArray(
        "<UpdateSources><UpdateSource><Url>\n  http://u \n</Url></UpdateSource>"
        "</UpdateSources>") << "\n  http://u \n";
}

void TestDialogSettings::readsUpdateSource()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    // An empty file column means no file is written; the fresh working directory from `init` then
    // holds none.
    if (!file.isEmpty())
        QVERIFY(writeFile(path("UpdateSources.xml"), file));
    QCOMPARE(readUpdateSource(), expected);
}

void TestDialogSettings::writesUpdateSource()
{
    const QString url = QStringLiteral("http://u/r2?a=1&b=<2>");
    QVERIFY(writeUpdateSource(url));
    // Writing escapes `&`, `<` and `>`, and the exact bytes are fixed, so the file format cannot
    // drift. Reading it back returns the original URL.
    QCOMPARE(readFile(path("UpdateSources.xml")),
        QByteArray("<UpdateSources><UpdateSource><Url>http://u/r2?a=1&amp;b=&lt;2&gt;</Url>"
                   "</UpdateSource></UpdateSources>"));
    QCOMPARE(readUpdateSource(), url);
}

void TestDialogSettings::okWritesUpdateSource_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed") << "file:///srv/feed"
                           << "file:///srv/feed";
    // An empty field writes the write default constant rather than an empty Url.
    QTest::newRow("empty writes the built-in")
        << "" << QString::fromLatin1(Deployment::UpdateSourceWriteDefault);
}

void TestDialogSettings::okWritesUpdateSource()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    DialogSettings* dialog = openDialog();
    auto* edit = dialog->findChild<QLineEdit*>("edUpdatesPath");
    // Loaded from the file (absent: the built-in address) while hidden.
    QCOMPARE(edit->text(), QString::fromLatin1(Deployment::UpdateSourceReadDefault));
    edit->setText(field);
    ModalAnswerer answerer;
    dialog->accept();
    QCOMPARE(readUpdateSource(), expected);
}

void TestDialogSettings::optionsFileView()
{
    m_settings->setValue("GuardMode", true);
    m_settings->sync();
    DialogSettings* dialog = openDialog();
    // The editor is expected to use a fixed font family.
    auto* editor = dialog->findChild<QPlainTextEdit*>("tEdDebug");
    QCOMPARE(editor->font().family(), QStringLiteral("Consolas"));
    // Load shows the options file's current text in the editor.
    dialog->findChild<QPushButton*>("btnLoadOptions")->click();
    QVERIFY(editor->toPlainText().contains("GuardMode=true"));

    editor->setPlainText(QString::fromUtf8("[General]\nGuardMode=false\nuser=Водитель\n"));
    ModalAnswerer answerer;
    answerer.setButtonText(QStringLiteral("&No"));
    // Save asks for confirmation first; answering No leaves the file as it was.
    dialog->findChild<QPushButton*>("btnSaveOptions")->click();
    QCOMPARE(answerer.texts(), QStringList { QString::fromUtf8("Сохранить?") });
    QVERIFY(readFile(optionsPath()).contains("GuardMode=true"));

    answerer.setButtonText(QStringLiteral("&Yes"));
    dialog->findChild<QPushButton*>("btnSaveOptions")->click();
    // Answering Yes writes the editor's text byte for byte as UTF-8, and the file must then be
    // unreadable to group and others.
    QCOMPARE(readFile(optionsPath()),
        QString::fromUtf8("[General]\nGuardMode=false\nuser=Водитель\n").toUtf8());
    QCOMPARE(QFile::permissions(optionsPath()) & (QFile::ReadGroup | QFile::ReadOther),
        QFile::Permissions());
}

void TestDialogSettings::logIsNeverSavedAsOptions()
{
    m_settings->setValue("GuardMode", true);
    m_settings->sync();
    const QByteArray options = readFile(optionsPath());
    // The log line is written so that it looks nothing like INI content.
    QVERIFY(writeFile(dataDirectoryPath() + "/debug.log", "11.12.26 02:15:04.123 line\n"));
    DialogSettings* dialog = openDialog();
    auto* editor = dialog->findChild<QPlainTextEdit*>("tEdDebug");
    auto* save = dialog->findChild<QPushButton*>("btnSaveOptions");
    dialog->findChild<QPushButton*>("btnLoadLog")->click();
    QCOMPARE(editor->toPlainText(), QStringLiteral("11.12.26 02:15:04.123 line\n"));
    // While the log is shown, Save is disabled.
    QVERIFY(!save->isEnabled());

    ModalAnswerer answerer;
    answerer.setButtonText(QStringLiteral("&Yes"));
    save->click();
    // The slot is also called directly, so it must refuse on its own, not only through the
    // disabled button: no question is asked and the options file stays unchanged.
    dialog->onBtnSaveOptionsClicked();
    QCOMPARE(answerer.count(), 0);
    QCOMPARE(readFile(optionsPath()), options);

    // Loading the options again re-enables Save.
    dialog->findChild<QPushButton*>("btnLoadOptions")->click();
    QVERIFY(save->isEnabled());
}

void TestDialogSettings::clearsLog()
{
    const QString log = dataDirectoryPath() + "/debug.log";
    QVERIFY(writeFile(log, "old line\n"));
    DialogSettings* dialog = openDialog();
    auto* editor = dialog->findChild<QPlainTextEdit*>("tEdDebug");
    dialog->findChild<QPushButton*>("btnLoadLog")->click();

    ModalAnswerer answerer;
    answerer.setButtonText(QStringLiteral("&No"));
    // Answering No keeps both the log file and the text shown.
    dialog->findChild<QPushButton*>("btnClearLog")->click();
    QVERIFY(QFile::exists(log));
    QCOMPARE(editor->toPlainText(), QStringLiteral("old line\n"));

    answerer.setButtonText(QStringLiteral("&Yes"));
    // Answering Yes to the question deletes the log and empties the editor. It also enables Save,
    // although a log had been loaded.
    dialog->findChild<QPushButton*>("btnClearLog")->click();
    QCOMPARE(answerer.texts().last(), QString::fromUtf8("Очистить?"));
    QVERIFY(!QFile::exists(log));
    QVERIFY(editor->toPlainText().isEmpty());
    QVERIFY(dialog->findChild<QPushButton*>("btnSaveOptions")->isEnabled());

    // Nothing to show: the editor stays empty.
    dialog->findChild<QPushButton*>("btnLoadLog")->click();
    // With no log file, loading shows nothing rather than an error text.
    QVERIFY(editor->toPlainText().isEmpty());
}

QTEST_MAIN(TestDialogSettings)
#include "tst_dialogsettings.moc"
