/*
 * Runs one ApplicationUpdater at a time and turns its signals into status-bar buttons, the stored
 * HasNewUpdates flag and an install request. Once a download finishes, m_updatesReady turns every
 * later check into an offer to install. requestInstall only marks the install and asks the program
 * to end; installIfRequested, called at the end, then hands over to the external updater.
 */
#include "updater/updatecoordinator.h"
#include "applogging.h"

#include "modalbox.h"
#include "updater/updatesource.h"
#include "settingskeys.h"
#include "updater/applicationupdater.h"
#include "updater/updatecheck.h"

#include "configs.pb.h"

#include <QDebug>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

UpdateCoordinator::UpdateCoordinator(QMainWindow* window, QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_settings(settings)
{
}

UpdateCoordinator::~UpdateCoordinator()
{
    delete m_updater;
}

void UpdateCoordinator::checkForUpdates(bool userCheck, bool initCheck)
{
    Q_UNUSED(initCheck) // marks the start-up check; the steps are the same
    qCDebug(lcUpdates) << Q_FUNC_INFO << userCheck;
    // Runs on every call, so the stored flag is cleared and the button goes before any of the
    // early returns below.
    hideUpdatesButton();
    // A live updater object means a check is running; only a user check is told so, and an
    // automatic one just returns.
    if (m_updater) {
        if (userCheck)
            ModalBox::information(m_window, QStringLiteral("Обновление программы"),
                QStringLiteral("Проверка обновлений уже выполняется."));
        return;
    }
    // Downloaded updates are not searched for again: the check becomes the offer to install them.
    if (m_updatesReady) {
        const auto answer = ModalBox::question(m_window, QStringLiteral("Обновление программы"),
            QStringLiteral("Обновления готовы к установке, обновить программу сейчас?"));
        if (answer == QMessageBox::Yes)
            requestInstall();
        return;
    }
    m_updater = new ApplicationUpdater(m_window, m_settings, userCheck,
        readSetting(*m_settings, SettingsKeys::AutoInstall, false).toBool());
    connect(m_updater, &ApplicationUpdater::hintRequested, this, &UpdateCoordinator::hintRequested);
    connect(m_updater, &ApplicationUpdater::whatsNewRequested, this,
        &UpdateCoordinator::whatsNewRequested);
    connect(
        m_updater, &ApplicationUpdater::installRequested, this, &UpdateCoordinator::requestInstall);
    connect(m_updater, &ApplicationUpdater::installPostponed, this,
        &UpdateCoordinator::showInstallButton);
    // Ready updates also take the Обновления button away, since nothing is left to download.
    connect(m_updater, &ApplicationUpdater::updatesDownloaded, this, [this] {
        hideUpdatesButton();
        m_updatesReady = true;
    });
    connect(m_updater, &ApplicationUpdater::newUpdatesAvaible, this, [this] {
        writeSetting(*m_settings, SettingsKeys::HasNewUpdates, true);
        showUpdatesButton();
    });
    m_updater->doWork();
}

void UpdateCoordinator::onAppUpdatesNotice(const PBAppUpdates& updates)
{
    // While the button already shows, or updates are downloaded, a notice changes nothing, not
    // even the stored source.
    if (m_updatesButton || m_updatesReady)
        return;
    // Written before the check starts, so the search that follows can read the new address.
    if (updates.has_source())
        writeUpdateSource(QString::fromStdString(updates.source()));
    checkForUpdates(false, false);
}

void UpdateCoordinator::requestInstall()
{
    m_installOnExit = true;
    emit installRequested();
}

void UpdateCoordinator::installIfRequested()
{
    // Both are needed: a request made before any download has finished installs nothing.
    if (m_installOnExit && m_updatesReady)
        UpdateCheck::installUpdates();
}

void UpdateCoordinator::shutDown()
{
    delete m_updater;
    removeButton(m_updatesButton);
    removeButton(m_installButton);
}

void UpdateCoordinator::showUpdatesButton()
{
    if (m_updatesButton || !m_window)
        return;
    m_updatesButton = addButton(QStringLiteral("Обновления"));
    connect(m_updatesButton, &QPushButton::clicked, this, [this] { checkForUpdates(true, false); });
}

void UpdateCoordinator::hideUpdatesButton()
{
    writeSetting(*m_settings, SettingsKeys::HasNewUpdates, false);
    removeButton(m_updatesButton);
}

// Stays for as long as the program runs: the downloaded updates wait for it.
void UpdateCoordinator::showInstallButton()
{
    if (m_installButton || !m_window)
        return;
    m_installButton = addButton(QStringLiteral(" Установить обновления "));
    connect(m_installButton, &QPushButton::clicked, this, &UpdateCoordinator::requestInstall);
}

QPushButton* UpdateCoordinator::addButton(const QString& text)
{
    // Made without a parent; the status bar takes it over when it is added as a permanent widget.
    auto* button = new QPushButton(text);
    button->setStyleSheet(QStringLiteral("font: bold 8pt; color: 'firebrick'"));
    button->setMinimumHeight(24);
    m_window->statusBar()->addPermanentWidget(button);
    return button;
}

void UpdateCoordinator::removeButton(QPointer<QPushButton>& button)
{
    if (!button)
        return;
    // The widget leaves the status bar only while the window still exists; deleting it then nulls
    // the QPointer passed in by reference.
    if (m_window)
        m_window->statusBar()->removeWidget(button);
    delete button.data();
}
