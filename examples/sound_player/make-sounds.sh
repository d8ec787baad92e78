#!/usr/bin/env bash
# Synthesises the example's sounds as 16-bit mono WAV files at 22050 Hz with
# Python's standard library: a plucked string, a drum, a bell, and a chord
# that loops seamlessly (whole periods of every note in two seconds).
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
import math, random, struct, wave

RATE = 22050

def save(name, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    with wave.open("data/" + name, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(32000 * 0.8 * s / peak)) for s in samples))

random.seed(11)

# Karplus-Strong: noise through a delay line with an averaging filter.
period = RATE // 196
line = [random.uniform(-1, 1) for _ in range(period)]
pluck = []
for i in range(int(RATE * 0.8)):
    value = line[i % period]
    line[i % period] = 0.996 * 0.5 * (value + line[(i + 1) % period])
    pluck.append(value)
save("pluck.wav", pluck)

# A drum: a sine falling from 160 Hz to 50 Hz with a click of noise.
drum, phase = [], 0.0
for i in range(int(RATE * 0.5)):
    t = i / RATE
    phase += 2 * math.pi * (50 + 110 * math.exp(-t * 25)) / RATE
    drum.append(math.exp(-t * 7) * math.sin(phase) + 0.3 * math.exp(-t * 60) * random.uniform(-1, 1))
save("drum.wav", drum)

# A bell: inharmonic partials, each dying away at its own rate.
partials = [(1.0, 1.0, 1.2), (2.76, 0.6, 2.0), (5.4, 0.4, 3.5), (8.93, 0.25, 5.0)]
bell = [sum(a * math.exp(-i / RATE * d) * math.sin(2 * math.pi * 440 * f * i / RATE)
            for f, a, d in partials) for i in range(int(RATE * 1.6))]
save("bell.wav", bell)

# A chord of 110, 165, 220 and 275 Hz, each note with six harmonics: whole
# periods in two seconds, so it loops.
chord = [sum(math.sin(2 * math.pi * f * h * i / RATE) / (k + 1) / h
             for k, f in enumerate([110, 165, 220, 275]) for h in range(1, 7))
         for i in range(RATE * 2)]
save("chord.wav", chord)
PY
