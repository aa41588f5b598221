/*
 * Plays the guard console's two sounds: a looping siren made on demand and held through a guarded
 * pointer, and a short warning that a timer replays every ConnectionWarningMs (2000 ms) while the
 * connection stays lost.
 */
#include "guardsounds.h"
#include "applogging.h"

#include <QDebug>

namespace {
const QString SirenFile = QStringLiteral("./sounds/siren.wav");
const QString ConnectionLostFile = QStringLiteral("./sounds/error.wav");
const int ConnectionWarningMs = 2000;
} // namespace

GuardSounds::GuardSounds(QObject* parent)
    : QObject(parent)
    , m_connectionWarning(this)
{
    m_connectionWarning.setInterval(ConnectionWarningMs);
    // QSound::play is static, so each tick starts its own one-shot playback and no sound object
    // has to be kept.
    connect(&m_connectionWarning, &QTimer::timeout, this, [] { QSound::play(ConnectionLostFile); });
}

GuardSounds::~GuardSounds()
{
    delete m_siren;
}

void GuardSounds::setSirenOn(bool on)
{
    if (on) {
        // Already looping: a second call must not start a second siren over the first.
        if (m_siren)
            return;
        qCDebug(lcAlarms) << "Siren on";
        m_siren = new QSound(SirenFile);
        m_siren->setLoops(QSound::Infinite);
        m_siren->play();
    } else if (m_siren) {
        qCDebug(lcAlarms) << "Siren off";
        // QSound is a QObject, so the guarded pointer turns null here and isSirenOn reports false
        // at once.
        delete m_siren;
    }
}

void GuardSounds::setConnectionLost(bool lost)
{
    if (!lost)
        m_connectionWarning.stop();
    else if (!m_connectionWarning.isActive())
        m_connectionWarning.start();
}
