#ifndef TRASVIO_GUARDSOUNDS_H
#define TRASVIO_GUARDSOUNDS_H

#include <QObject>
#include <QPointer>
#include <QSound>
#include <QTimer>

// The sounds of the guard console: the siren that loops while alarms wait
// for the operator, and the short warning repeated every two seconds while
// the connection to the server is lost, so that a guard away from the screen
// hears that alarms may be missed.
class GuardSounds : public QObject
{
    Q_OBJECT

public:
    explicit GuardSounds(QObject* parent = nullptr);
    ~GuardSounds() override;

    void setSirenOn(bool on);
    bool isSirenOn() const { return m_siren != nullptr; }

    void setConnectionLost(bool lost);
    bool isConnectionWarningOn() const { return m_connectionWarning.isActive(); }

private:
    QPointer<QSound> m_siren;
    QTimer m_connectionWarning;
};

#endif
