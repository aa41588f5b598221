// The window's reactions to the log-in outcome and the connection state.
#include "window/mainwindow.h"

#include "alarms/alarmsmanager.h"
#include "session/connectionsettings.h"
#include "geozones/geozones.h"
#include "window/dialogauth.h"
#include "hint/errorhints.h"
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "hintkind.h"
#include "notices/noticeswidget.h"
#include "objects/iconsdownloadmanager.h"
#include "modalbox.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QSettings>
#include <QTimer>

void MainWindow::onAuthChanged()
{
    // takeAuth hands over the client's log-in outcome; each kind ends differently, and only
    // LoggedIn reaches the code after the switch.
    const LoginOutcome outcome = session.takeAuth(*client);
    switch (outcome.kind) {
    case LoginOutcome::Failed:
        // Removing before showing keeps at most one authorization hint after repeated failures.
        removeHint(&authHint);
        showHint(
            &authHint, QStringLiteral("Ошибка авторизации пользователя"), HintKind::Warning, 0);
        // authFailed reaches any open log-in dialog through the connection made in showAuthDialog.
        emit authFailed();
        // The server's text is shown as hints show it: a text of megabytes
        // would hold the window for seconds while the box lays it out.
        if (!outcome.error.isEmpty())
            ModalBox::warning(
                this, QStringLiteral("Ошибка авторизации"), ErrorHints::shownText(outcome.error));
        // The title drops any login shown after an earlier success.
        setWindowTitle(baseTitle);
        return;
    case LoginOutcome::CacheUnavailable:
        showCacheFailure(outcome.cache);
        // A cache failure ends the program: the box, if any, is shown before the event loop is
        // told to quit.
        QCoreApplication::quit();
        return;
    case LoginOutcome::LoggedIn:
        break;
    }

    removeHint(&authHint);
    // The success note is skipped while a connection-error hint is up.
    if (!connErrorHint)
        showHint(nullptr,
            QStringLiteral("Авторизация пользователя [%1] на сервере [%2] успешна")
                .arg(account.login, account.database),
            HintKind::Information, 3000);

    commonData.demo = outcome.demo;
    // The demo hint is shown only if not already up, and a non-demo log-in removes it.
    if (outcome.demo) {
        if (!demoHint)
            showHint(&demoHint,
                QStringLiteral("Демонстрационный вход. Режим ограниченного функционала."),
                HintKind::Information, 0);
    } else {
        removeHint(&demoHint);
    }

    setWindowTitle(baseTitle + QLatin1Char(' ') + account.login);
    // Features start before authSuccess is emitted, so the dialog hears of success after the
    // session is running.
    start();
    emit authSuccess();
}

void MainWindow::showCacheFailure(LocalCache::Opening opening)
{
    const QString title = QStringLiteral("Критическая ошибка");
    switch (opening) {
    case LocalCache::TemplateMissing:
        ModalBox::critical(this, title,
            QStringLiteral("Шаблон БД не найден. Переустановка программы поможет "
                           "решить эту проблему."));
        break;
    case LocalCache::CopyFailed:
        // Unlike the template case, this box has no parent window.
        ModalBox::critical(nullptr, title,
            QStringLiteral("Ошибка подключения локальной БД, обратитесь к "
                           "администратору."));
        break;
    case LocalCache::ConnectionFailed: // logged by the cache; no box
    case LocalCache::Opened:
        break;
    }
}

// After each successful log-in: every feature that follows the log-in
// starts here.
void MainWindow::start()
{
    for (SessionFeature* feature : qAsConst(sessionFeatures))
        feature->startSession();
}

// The log-in ended (a new one was asked for).
void MainWindow::reset()
{
    endLogIn();
}

void MainWindow::endLogIn()
{
    // Features end in the reverse of their start order: with features A then B, start runs A, B
    // and this runs B, A. The session itself ends after them.
    for (auto it = sessionFeatures.crbegin(); it != sessionFeatures.crend(); ++it)
        (*it)->endSession();
    session.end();
}

void MainWindow::showAuthDialog()
{
    auto* dialog = new DialogAuth(this);
    dialog->setSettings(settings);
    // Each call opens a new dialog filled with the account stored in the settings; its log-in
    // attempts go straight to the client's four-string getAuth.
    const UserAccount stored = accountFromSettings(*settings);
    dialog->setLogin(stored.login, stored.password, stored.database);
    connect(this, &MainWindow::authSuccess, dialog, &DialogAuth::onAuthSuccess);
    connect(this, &MainWindow::authFailed, dialog, &DialogAuth::onAuthFailed);
    connect(dialog, &DialogAuth::tryLogin, client,
        QOverload<QString, QString, QString, QString>::of(&WebSocketClient::getAuth));
    dialog->show();
}

void MainWindow::onNetworkError()
{
    // Ending the log-in first resets every session feature before the error shows. statusLabel
    // must exist, so initStatusBar has to run before network errors arrive.
    endLogIn();
    statusLabel->setText(QStringLiteral("<font color='red'><b>Связь отсутствует</b></font>"));
    // The error hint is shown once, until onNetworkSuccess removes it.
    if (!connErrorHint)
        showHint(
            &connErrorHint, QStringLiteral("Ошибка подключения к серверу"), HintKind::Error, 0);
    if (alarmsManager)
        alarmsManager->onConnectionLost();
}

void MainWindow::onNetworkSuccess()
{
    removeHint(&connErrorHint);
    showHint(
        nullptr, QStringLiteral("Подключение к серверу установлено"), HintKind::Information, 3000);
    if (alarmsManager)
        alarmsManager->onConnectionRestored();
}
