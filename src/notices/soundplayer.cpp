#include "soundplayer.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QFile>
#include <QSound>

bool playSound(const QString& file)
{
    static bool noDeviceLogged = false;
    if (QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty()) {
        if (!noDeviceLogged)
            qInfo() << "[SOUND] no audio output device; sounds are not played";
        noDeviceLogged = true;
        return false;
    }
    if (!QFile::exists(file)) {
        qWarning() << "[SOUND] missing sound file" << file;
        return false;
    }
    QSound::play(file);
    return true;
}
