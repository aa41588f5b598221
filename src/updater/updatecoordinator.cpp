#include "updater/updatecoordinator.h"
#include "applogging.h"

#include "modalbox.h"
#include "updater/updatesource.h"
#include "settingskeys.h"
#include "updater/applicationupdater.h"
#include "updater/updatecheck.h"
#include "updater/updaterhost.h"

#include "configs.pb.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

UpdateCoordinator::UpdateCoordinator(
    UpdaterHost* host, QWidget* window, QStatusBar* statusBar, QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_window(window)
    , m_statusBar(statusBar)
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
    hideUpdatesButton();
    if (m_updater) {
        if (userCheck)
            ModalBox::information(m_window, QStringLiteral("Обновление программы"),
                QStringLiteral("Проверка обновлений уже выполняется."));
        return;
    }
    if (m_updatesReady) {
        const auto answer = ModalBox::question(m_window, QStringLiteral("Обновление программы"),
            QStringLiteral("Обновления готовы к установке, обновить программу сейчас?"));
        if (answer == QMessageBox::Yes)
            m_host->onInstallUpdatesRequested();
        return;
    }
    m_updater = new ApplicationUpdater(
        m_host, userCheck, readSetting(*m_settings, SettingsKeys::AutoInstall, false).toBool());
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
    if (m_updatesButton || m_updatesReady)
        return;
    if (updates.has_source())
        writeUpdateSource(QString::fromStdString(updates.source()));
    checkForUpdates(false, false);
}

void UpdateCoordinator::requestInstall()
{
    m_installOnExit = true;
    QTimer::singleShot(100, qApp, &QCoreApplication::quit);
}

void UpdateCoordinator::installIfRequested()
{
    if (m_installOnExit && m_updatesReady)
        UpdateCheck::installUpdates();
}

void UpdateCoordinator::shutDown()
{
    delete m_updater;
    if (m_updatesButton) {
        m_statusBar->removeWidget(m_updatesButton);
        delete m_updatesButton;
        m_updatesButton = nullptr;
    }
}

void UpdateCoordinator::showUpdatesButton()
{
    if (m_updatesButton)
        return;
    m_updatesButton = new QPushButton(QStringLiteral("Обновления"));
    m_updatesButton->setStyleSheet(QStringLiteral("font: bold 8pt; color: 'firebrick'"));
    m_updatesButton->setMinimumHeight(24);
    connect(m_updatesButton, &QPushButton::clicked, this, [this] { checkForUpdates(true, false); });
    m_statusBar->addPermanentWidget(m_updatesButton);
}

void UpdateCoordinator::hideUpdatesButton()
{
    writeSetting(*m_settings, SettingsKeys::HasNewUpdates, false);
    if (!m_updatesButton)
        return;
    m_statusBar->removeWidget(m_updatesButton);
    delete m_updatesButton;
    m_updatesButton = nullptr;
}
