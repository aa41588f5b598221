/*
 * Runs the log-in dialog. OK splits the "login@server" field into login and database, emits
 * tryLogin and disables the button. The button stays disabled until onAuthFailed enables it again,
 * or until onAuthSuccess saves the account when asked to and accepts. The dialog deletes itself
 * once finished, so no caller may keep its pointer after it closes.
 */
#include "window/dialogauth.h"
#include "applogging.h"
#include "ui_dialogauth.h"

#include "session/connectionsettings.h"

#include <QDebug>
#include <QSettings>

namespace {
// "login@server": the part after the first at sign names the server
// database; without one the database is "s0".
struct LoginParts
{
    QString login;
    QString database;
};

LoginParts splitLogin(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('@'));
    // For "ann@s1@x" the split gives three parts and the database is "s1"; an empty field gives
    // login "" and database "s0".
    return { parts.at(0), parts.size() >= 2 ? parts.at(1) : QStringLiteral("s0") };
}
} // namespace

DialogAuth::DialogAuth(QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
    , ui(new Ui::DialogAuth)
{
    ui->setupUi(this);
    setFixedSize(size());
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    connect(ui->btnOk, &QPushButton::clicked, this, &DialogAuth::logOn);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setWindowFlags(windowFlags() | Qt::Tool);
}

DialogAuth::~DialogAuth()
{
    qCDebug(lcWindow) << Q_FUNC_INFO << "~DialogAuth";
    delete ui;
}

void DialogAuth::setLogin(QString user, QString password, QString server)
{
    ui->editUser->setText(QStringLiteral("%1@%2").arg(user, server.toLower()));
    ui->editPass->setText(password);
}

void DialogAuth::logOn()
{
    ui->btnOk->setText(QStringLiteral("Вход..."));
    ui->btnOk->setEnabled(false);
    const LoginParts parts = splitLogin(ui->editUser->text());
    emit tryLogin(parts.login, ui->editPass->text(), parts.database, QString());
}

void DialogAuth::onAuthFailed()
{
    ui->btnOk->setText(QStringLiteral("OK"));
    ui->btnOk->setEnabled(true);
}

void DialogAuth::onAuthSuccess()
{
    // Saving needs setSettings to have been called and the box to be ticked; without either,
    // nothing is stored but the dialog still accepts.
    if (settings && ui->chbSave->isChecked()) {
        const LoginParts parts = splitLogin(ui->editUser->text());
        UserAccount account;
        account.login = parts.login;
        account.password = ui->editPass->text();
        account.database = parts.database;
        saveAccount(*settings, account);
    }
    accept();
}
