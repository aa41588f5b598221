/*
 * A settings dialog: loadSettings fills the widgets from QSettings and has to run before accept,
 * and saveSettings writes them back on accept. Before writing, it announces changes that need a
 * restart, and after all writes it emits applySettings. The dialog deletes itself when it
 * finishes. A developer tab and two hidden fields appear with Ctrl+Shift+D.
 */
#include "settings/dialogsettings.h"
#include "modalbox.h"
#include "applogging.h"

#include "app/deployment.h"
#include "updater/updatesource.h"
#include "settingskeys.h"
#include "ui_dialogsettings.h"

#include <QDebug>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QSslSocket>

namespace {

// The server address the program uses when "Host" is absent and the
// connection is not secure.
QString builtInPlainAddress()
{
    // Used only in isRestartRequired, to compare the address in use before and after saving.
    return QStringLiteral("ws://%1:43210").arg(QLatin1String(Deployment::ServerHostName));
}

// Software OpenGL needs the software renderer. On Windows the program ships
// it as a library beside itself; elsewhere the system's OpenGL driver brings
// its own.
bool softwareOpenGLAvailable()
{
#ifdef Q_OS_WIN
    // Looked up relative to the working directory.
    return QFile::exists(QStringLiteral("./opengl32sw.dll"));
#else
    return true;
#endif
}

bool hasSetting(const QSettings& settings, const char* key)
{
    // An invalid QVariant from readSetting without a default means the key is absent.
    return readSetting(settings, QLatin1String(key)).isValid();
}

bool boolSetting(const QSettings& settings, const char* key, bool absent)
{
    return readSetting(settings, QLatin1String(key), absent).toBool();
}

QString textSetting(const QSettings& settings, const char* key)
{
    return readSetting(settings, QLatin1String(key)).toString();
}

// Removes the key in every spelling.
void removeSetting(QSettings& settings, const char* key)
{
    writeSetting(settings, QLatin1String(key), QVariant());
    settings.remove(QLatin1String(key));
}

} // namespace

DialogSettings::DialogSettings(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DialogSettings)
{
    ui->setupUi(this);
    ui->tEdDebug->setTabStopDistance(10);

    // The developer tab and these two fields stay hidden until keyPressEvent shows them.
    ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabDevelop));
    ui->edMapUrl->hide();
    ui->edUpdatesPath->hide();

    // Deletes itself on accept and reject alike; callers must not keep the pointer afterwards.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    connect(ui->chBoxUseProxy, &QCheckBox::toggled, this, &DialogSettings::onCheckUseProxy);
    // Only accept saves; rejecting discards every edit.
    connect(this, &QDialog::accepted, this, &DialogSettings::saveSettings);
    connect(
        ui->btnLoadOptions, &QPushButton::clicked, this, &DialogSettings::onBtnLoadOptionsClicked);
    connect(
        ui->btnSaveOptions, &QPushButton::clicked, this, &DialogSettings::onBtnSaveOptionsClicked);
    connect(ui->btnLoadLog, &QPushButton::clicked, this, &DialogSettings::onBtnLoadLogClicked);
    connect(ui->btnClearLog, &QPushButton::clicked, this, &DialogSettings::onBtnClearLogClicked);
    connect(ui->btnOpenAppData, &QPushButton::clicked, this, &DialogSettings::openDataFolder);

    // Custom host and the SSL box exclude each other: a custom host disables the SSL box.
    connect(ui->chBoxUseCustomHost, &QCheckBox::toggled, this, [this](bool on) {
        ui->edServer->setEnabled(on);
        ui->chBoxUseSSL->setEnabled(!on);
    });
    // toggled fires only on a change, so loadSettings setting the box to the state it already has
    // leaves these fields as the form made them.
    connect(ui->chBoxUseProxy, &QCheckBox::toggled, this, [this](bool on) {
        ui->edProxyHostName->setEnabled(on);
        ui->edProxyPort->setEnabled(on);
        ui->edProxyLogin->setEnabled(on);
        ui->edProxyPassword->setEnabled(on);
    });

    // Without the renderer the box is disabled, but loadSettings still shows the stored state.
    if (!softwareOpenGLAvailable())
        ui->chBoxSoftOpenGL->setEnabled(false);

    connect(ui->btnReportsAdd, &QPushButton::clicked, this, &DialogSettings::addReportTemplates);
    connect(
        ui->btnReportsDelete, &QPushButton::clicked, this, &DialogSettings::deleteReportTemplate);
    // The template list is filled at construction, before any settings are loaded.
    updateReportsTemplates();
}

DialogSettings::~DialogSettings()
{
    delete ui;
}

void DialogSettings::onCheckUseProxy(bool checked)
{
    Q_UNUSED(checked)
}

void DialogSettings::loadSettings(QSettings* settings)
{
    m_settings = settings;
    if (!m_settings)
        return;
    const QSettings& s = *m_settings;
    // Without Qt SSL support the SSL box is disabled, yet it still shows the stored value.
    const bool ssl = QSslSocket::supportsSsl();

    ui->chBoxUseSSL->setEnabled(ssl);
    ui->chBoxUseSSL->setChecked(boolSetting(s, SettingsKeys::Ssl, false));
    ui->chBoxUseCustomHost->setChecked(hasSetting(s, SettingsKeys::Host));

    ui->chBoxAutoUpdate->setChecked(boolSetting(s, SettingsKeys::AutoInstall, false));
    ui->edUpdatesPath->setText(readUpdateSource());
    ui->chBoxGuardAddon->setChecked(boolSetting(s, SettingsKeys::GuardMode, false));
    ui->chBoxSoftOpenGL->setChecked(boolSetting(s, SettingsKeys::SoftOpenGL, false));
    // The clean box is an order for the next opening of the cache, not a
    // state: it starts unchecked, and OK writes what it shows.
    ui->chBoxClearDB->setChecked(false);

    // The field is filled only when a host is stored; otherwise it keeps the form's text.
    if (ui->chBoxUseCustomHost->isChecked())
        ui->edServer->setText(textSetting(s, SettingsKeys::Host));

    ui->chBoxUseProxy->setChecked(boolSetting(s, SettingsKeys::ProxyEnabled, false));
    ui->edProxyHostName->setText(textSetting(s, SettingsKeys::ProxyHostName));
    ui->edProxyPort->setText(textSetting(s, SettingsKeys::ProxyPort));
    ui->edProxyLogin->setText(textSetting(s, SettingsKeys::ProxyUser));
    ui->edProxyPassword->setText(textSetting(s, SettingsKeys::ProxyPassword));
    ui->edMapUrl->setText(textSetting(s, SettingsKeys::MapUrl));

    // These two providers need SSL: without it they are unchecked and disabled, so saving writes
    // their "No" keys as true.
    if (ssl) {
        // The keys store the negation: an absent key reads as true, so the box starts unchecked.
        // The last provider below defaults to false instead, so it starts checked.
        ui->chBoxYandex->setChecked(!boolSetting(s, SettingsKeys::MapNoYandex, true));
        ui->chBoxGoogle->setChecked(!boolSetting(s, SettingsKeys::MapNoGoogle, true));
    } else {
        ui->chBoxYandex->setEnabled(false);
        ui->chBoxGoogle->setEnabled(false);
        ui->chBoxYandex->setChecked(false);
        ui->chBoxGoogle->setChecked(false);
    }
    ui->chBox2GIS->setChecked(!boolSetting(s, SettingsKeys::MapNo2GIS, true));
    ui->chBoxBing->setChecked(!boolSetting(s, SettingsKeys::MapNoBing, false));
    ui->chBoxNoticesSound->setChecked(boolSetting(s, SettingsKeys::NoticesSound, false));
    ui->chBoxNoticesRiseOnNew->setChecked(boolSetting(s, SettingsKeys::NoticesRiseOnNew, false));

    initNoticeChannelsTable();
}

QString DialogSettings::hostToWrite() const
{
    // Whitespace-only text counts as empty, but non-empty text is returned untrimmed.
    if (ui->chBoxUseCustomHost->isChecked() && !ui->edServer->text().trimmed().isEmpty())
        return ui->edServer->text();
    return QString();
}

bool DialogSettings::isRestartRequired() const
{
    // Dereferenced without a check; it is reached only from saveSettings, after its null test.
    const QSettings& s = *m_settings;
    if (ui->chBoxGuardAddon->isChecked() != boolSetting(s, SettingsKeys::GuardMode, false))
        return true;
    // A checked clean box always needs a restart, since it is an order for the next opening of the
    // cache.
    if (ui->chBoxClearDB->isChecked())
        return true;
    if (ui->chBoxSoftOpenGL->isChecked() != boolSetting(s, SettingsKeys::SoftOpenGL, false))
        return true;
    // The server address the program will use, before and after: what is
    // written, not what the (possibly disabled) field shows.
    const QString storedHost = hasSetting(s, SettingsKeys::Host)
        ? textSetting(s, SettingsKeys::Host)
        : builtInPlainAddress();
    // A changed choice of a secure connection also waits for the next start,
    // but is not announced.
    const QString newHost = hostToWrite();
    // Example: no stored Host and an unchecked box give the built-in address on both sides, so no
    // restart; a new custom host differs, so a restart.
    return (newHost.isEmpty() ? builtInPlainAddress() : newHost) != storedHost;
}

void DialogSettings::saveSettings()
{
    if (!m_settings)
        return;
    QSettings& s = *m_settings;

    // Asked before the writes below, because it compares the widgets with the stored values.
    if (isRestartRequired()) {
        ModalBox::information(this, QCoreApplication::applicationName(),
            tr("Изменения вступят после перезагрузки программы"));
    }

    writeSetting(s, SettingsKeys::AutoInstall, ui->chBoxAutoUpdate->isChecked());
    const QString updates = ui->edUpdatesPath->text();
    // An empty field writes the deployment's default source.
    writeUpdateSource(
        updates.isEmpty() ? QString::fromLatin1(Deployment::UpdateSourceWriteDefault) : updates);

    writeSetting(s, SettingsKeys::GuardMode, ui->chBoxGuardAddon->isChecked());
    writeSetting(s, SettingsKeys::SoftOpenGL, ui->chBoxSoftOpenGL->isChecked());
    // A one-shot order that LocalCache::open clears when it carries it out.
    writeSetting(s, SettingsKeys::CleanDB, ui->chBoxClearDB->isChecked());
    writeSetting(s, SettingsKeys::Ssl, ui->chBoxUseSSL->isChecked());

    const QString host = hostToWrite();
    // Removed rather than stored empty, so the key reads as absent and serverAddress falls back to
    // the built-in address.
    if (host.isEmpty())
        removeSetting(s, SettingsKeys::Host);
    else
        writeSetting(s, SettingsKeys::Host, host);

    writeSetting(s, SettingsKeys::ProxyEnabled, ui->chBoxUseProxy->isChecked());
    writeSetting(s, SettingsKeys::ProxyHostName, ui->edProxyHostName->text());
    writeSetting(s, SettingsKeys::ProxyPort, ui->edProxyPort->text());
    writeSetting(s, SettingsKeys::ProxyUser, ui->edProxyLogin->text());
    writeSetting(s, SettingsKeys::ProxyPassword, ui->edProxyPassword->text());

    if (ui->edMapUrl->text().isEmpty())
        removeSetting(s, SettingsKeys::MapUrl);
    else
        writeSetting(s, SettingsKeys::MapUrl, ui->edMapUrl->text());
    writeSetting(s, SettingsKeys::MapNoYandex, !ui->chBoxYandex->isChecked());
    writeSetting(s, SettingsKeys::MapNoGoogle, !ui->chBoxGoogle->isChecked());
    writeSetting(s, SettingsKeys::MapNo2GIS, !ui->chBox2GIS->isChecked());
    writeSetting(s, SettingsKeys::MapNoBing, !ui->chBoxBing->isChecked());

    writeSetting(s, SettingsKeys::NoticesSound, ui->chBoxNoticesSound->isChecked());
    writeSetting(s, SettingsKeys::NoticesRiseOnNew, ui->chBoxNoticesRiseOnNew->isChecked());
    writeSetting(s, SettingsKeys::ListenChannels, checkedChannelPatterns());

    // Emitted after every write, so receivers read the new values.
    emit applySettings();
}

void DialogSettings::keyPressEvent(QKeyEvent* event)
{
    // Every key stops here: Enter and Escape neither accept nor cancel, only
    // the buttons and the window's close button do.
    event->accept();
    // Masked to Control, Shift and Alt, so other modifiers such as keypad do not stop the match.
    const Qt::KeyboardModifiers mods
        = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_D && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        qCDebug(lcSettings) << "[Settings] system tab shown";
        // Added only once, however often the combination is pressed.
        if (ui->tabWidget->indexOf(ui->tabDevelop) < 0)
            ui->tabWidget->addTab(ui->tabDevelop, QStringLiteral("System"));
        ui->edMapUrl->show();
        ui->edUpdatesPath->show();
    }
}
