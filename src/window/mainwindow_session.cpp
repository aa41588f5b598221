// The window's reactions to the log-in outcome and the connection state.
#include "window/mainwindow.h"

#include "session/connectionsettings.h"
#include "window/dialogauth.h"
#include "hint/hintlabel.h"
#include "hint/hintlayout.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSound>
#include <QTimer>

void MainWindow::onAuthChanged()
{
    const PBAuth auth = client->auth();
    qDebug() << Q_FUNC_INFO << auth.iduser();

    if (auth.iduser() == -1) {
        qDebug() << "Auth failed";
        removeHint(&authHint);
        showHint(&authHint, QStringLiteral("Ошибка авторизации пользователя"), 1, 0);
        emit authFailed();
        if (!client->lastError().isEmpty())
            QMessageBox::warning(this, QStringLiteral("Ошибка авторизации"), client->lastError());
        setWindowTitle(baseTitle);
        return;
    }

    if (client->authDatabase() != account.database)
        qDebug() << "Server changed";
    account.idGroup = auth.idgroup();
    account.idOrg = auth.idorg();
    account.idUser = auth.iduser();
    account.database = client->authDatabase();
    account.login = client->authLogin();
    account.password = client->authPassword();

    writeSetting(*settings, SettingsKeys::ClientKey, client->clientKey());
    qDebug() << "Auth success, login:" << account.login << "id_user:" << account.idUser
             << "client key:" << (client->clientKey().isEmpty() ? "<none>" : "<hidden>");

    if (!cache.open(account)) {
        QCoreApplication::quit();
        return;
    }
    cache.recordLogin(account);

    removeHint(&authHint);
    if (!connErrorHint)
        showHint(nullptr,
                 QStringLiteral("Авторизация пользователя [%1] на сервере [%2] успешна")
                     .arg(account.login, account.database),
                 0, 3000);

    if (account.login == QLatin1String(Deployment::DemoLogin)) {
        commonData.demo = true;
        if (!demoHint)
            showHint(&demoHint,
                     QStringLiteral("Демонстрационный вход. Режим ограниченного функционала."),
                     0, 0);
    } else {
        removeHint(&demoHint);
        commonData.demo = false;
    }

    setWindowTitle(baseTitle + QLatin1Char(' ') + account.login);
    start();
    emit authSuccess();
}

void MainWindow::start()
{
    if (monitoringWidget)
        monitoringWidget->start();
}

void MainWindow::reset()
{
    if (monitoringWidget)
        monitoringWidget->reset();
    cache.close();
}

void MainWindow::showAuthDialog()
{
    auto* dialog = new DialogAuth(this);
    dialog->setSettings(settings);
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
    if (monitoringWidget)
        monitoringWidget->reset();
    cache.close();
    statusLabel->setText(QStringLiteral("<font color='red'><b>Связь отсутствует</b></font>"));
    if (!connErrorHint)
        showHint(&connErrorHint, QStringLiteral("Ошибка подключения к серверу"), 2, 0);
    if (commonData.guardMode && !alarmSoundTimer) {
        alarmSoundTimer = new QTimer(this);
        alarmSoundTimer->setInterval(2000);
        connect(alarmSoundTimer, &QTimer::timeout, this,
                [] { QSound::play(QStringLiteral("./sounds/error.wav")); });
        alarmSoundTimer->start();
    }
}

void MainWindow::onNetworkSuccess()
{
    removeHint(&connErrorHint);
    showHint(nullptr, QStringLiteral("Подключение к серверу установлено"), 0, 3000);
    if (alarmSoundTimer) {
        alarmSoundTimer->stop();
        delete alarmSoundTimer;
    }
}
