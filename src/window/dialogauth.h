#ifndef TRASVIO_DIALOGAUTH_H
#define TRASVIO_DIALOGAUTH_H

#include <QDialog>

class QSettings;

namespace Ui {
class DialogAuth;
}

// Asks for "login@server" and a password and hands them to the client's
// log-in through tryLogin; stays open until the outcome is known.
class DialogAuth : public QDialog
{
    Q_OBJECT
public:
    explicit DialogAuth(QWidget* parent = nullptr);
    ~DialogAuth() override;

    void setLogin(QString user, QString password, QString server);
    void setSettings(QSettings* s) { settings = s; }

signals:
    void tryLogin(QString login, QString password, QString database, QString key);

public slots:
    void onAuthSuccess();
    void onAuthFailed();
    void logOn();

private:
    Ui::DialogAuth* ui;
    QSettings* settings = nullptr;
};

#endif
