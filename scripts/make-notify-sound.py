#!/usr/bin/env python3
"""Writes sounds/notify.wav: a short, soft two-note chime (about 0.6 s)."""
import math
import struct
import sys
import wave

RATE = 22050


def note(freq, start, length, volume):
    """Samples of a bell-like tone: a sine with a quiet octave, fast attack, slow decay."""
    out = []
    for i in range(int(length * RATE)):
        t = i / RATE
        attack = min(1.0, t / 0.008)
        decay = math.exp(-t * 6.0)
        s = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
        out.append((start + i, volume * attack * decay * s / 1.25))
    return out


def main(path):
    total = int(0.65 * RATE)
    buf = [0.0] * total
    for index, value in note(880.0, 0, 0.5, 0.45) + note(1318.5, int(0.12 * RATE), 0.53, 0.4):
        if index < total:
            buf[index] += value
    fade = int(0.02 * RATE)
    for i in range(fade):
        buf[total - 1 - i] *= i / fade
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32000)) for v in buf))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sounds/notify.wav")
