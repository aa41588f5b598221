/*
 * Plays a sound file through QSound after checking that an audio output exists and the file is
 * present. A missing device is logged only on the first failing call per run.
 */
#include "soundplayer.h"
#include "applogging.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QFile>
#include <QSound>

bool playSound(const QString& file)
{
    static bool noDeviceLogged = false;
    if (QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty()) {
        if (!noDeviceLogged)
            qCInfo(lcNotices) << "[SOUND] no audio output device; sounds are not played";
        noDeviceLogged = true;
        return false;
    }
    if (!QFile::exists(file)) {
        qCWarning(lcNotices) << "[SOUND] missing sound file" << file;
        return false;
    }
    QSound::play(file);
    return true;
}
