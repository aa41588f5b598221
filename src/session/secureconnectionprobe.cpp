/*
 * Opens a single QWebSocket to a URL and turns its first connected or error signal into succeeded
 * or failed. finish runs once; it disconnects and closes the socket, schedules its deletion and
 * then that of the probe itself.
 */
#include "secureconnectionprobe.h"
#include "applogging.h"

#include <QDebug>
#include <QWebSocket>

SecureConnectionProbe::SecureConnectionProbe(QObject* parent)
    : QObject(parent)
{
}

SecureConnectionProbe::~SecureConnectionProbe()
{
    delete m_socket;
}

void SecureConnectionProbe::start(const QUrl& url)
{
    // No parent, so the destructor deletes the socket if the probe goes before finish.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
    connect(m_socket, &QWebSocket::connected, this, [this] { finish(true); });
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) { finish(false); });
    m_socket->open(url);
}

void SecureConnectionProbe::finish(bool ok)
{
    // A failing handshake may report more than one error.
    if (m_finished)
        return;
    m_finished = true;
    qCDebug(lcSession) << (ok ? "SSL connection test successful" : "SSL connection test failed");
    // Disconnected before close, so signals raised while closing do not reach finish again.
    m_socket->disconnect(this);
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    m_socket->deleteLater();
    // Nulled because deleteLater now owns it; the destructor's delete then does nothing.
    m_socket = nullptr;
    if (ok)
        emit succeeded();
    else
        emit failed();
    // The probe deletes itself after reporting, so receivers must not keep a pointer to it.
    deleteLater();
}
