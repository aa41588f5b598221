#!/usr/bin/env python3
"""Writes sounds/siren.wav: a rising and falling two-second siren sweep that
loops without a click (it starts and ends at the same phase and frequency)."""
import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 2.0
LOW, HIGH = 650.0, 1250.0


def main(path):
    frames = int(RATE * SECONDS)
    phase = 0.0
    samples = []
    for i in range(frames):
        t = i / frames
        # One slow up-and-down sweep per loop.
        freq = LOW + (HIGH - LOW) * (0.5 - 0.5 * math.cos(2 * math.pi * t))
        phase += 2 * math.pi * freq / RATE
        # A little of the third harmonic makes it cut through a room.
        value = 0.8 * math.sin(phase) + 0.2 * math.sin(3 * phase)
        samples.append(int(max(-1.0, min(1.0, value)) * 0.6 * 32767))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sounds/siren.wav")
