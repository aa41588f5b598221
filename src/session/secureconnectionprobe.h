#ifndef TRASVIO_SECURECONNECTIONPROBE_H
#define TRASVIO_SECURECONNECTIONPROBE_H

#include <QObject>
#include <QUrl>

class QWebSocket;

// One attempt at a web-socket connection, to learn whether this machine can
// reach the service securely. Reports once, then deletes itself; it never
// shows anything: the window decides what a failure means to the user.
class SecureConnectionProbe : public QObject
{
    Q_OBJECT
public:
    explicit SecureConnectionProbe(QObject* parent = nullptr);
    ~SecureConnectionProbe() override;

    void start(const QUrl& url);

signals:
    void succeeded();
    void failed();

private:
    void finish(bool ok);

    QWebSocket* m_socket = nullptr;
    bool m_finished = false;
};

#endif
