#ifndef TRASVIO_SOUNDPLAYER_H
#define TRASVIO_SOUNDPLAYER_H

#include <QString>

// Plays a shipped sound file once. Where the machine has no audio output the
// program goes on silently; that is logged once per run. Returns whether the
// sound was started.
bool playSound(const QString& file);

#endif
