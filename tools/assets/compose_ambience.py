#!/usr/bin/python3
"""Composes the ambient night loop as a 44.1 kHz stereo WAV (the dry mix):
wind in the trees, a slow minor pad, sparse chimes, crickets and a distant owl.

    /usr/bin/python3 tools/assets/compose_ambience.py out.wav

tools/assets/make_ambience.sh adds the room (sox reverb) and encodes the MP3.

The loop must join without a click or a jump in texture, so every part is
built periodic in the loop length: the wind is noise filtered in the
frequency domain (circular by nature) with gusts of whole cycles per loop, and
every note is rendered over its own unbroken time span and added at indices
modulo the loop length, so notes that ring over the end continue at the start.
"""
import math
import sys
import wave

import numpy as np

SR = 44100
BEATS = 8
CHORD_SECONDS = 11.0
L = int(SR * BEATS * CHORD_SECONDS)  # 88 s
rng = np.random.default_rng(7)
t = np.arange(L, dtype=np.float64) / SR
mix = np.zeros((2, L), np.float64)


def place(buf, start, sig_l, sig_r):
    """Adds a stereo note at `start` samples, wrapping around the loop end."""
    n = sig_l.shape[0]
    idx = (start + np.arange(n)) % L
    np.add.at(buf[0], idx, sig_l)
    np.add.at(buf[1], idx, sig_r)


def pan(sig, p):
    """Equal-power pan, p from -1 (left) to 1 (right)."""
    a = (p + 1) * math.pi / 4
    return sig * math.cos(a), sig * math.sin(a)


def periodic(cycles, phase=0.0):
    return np.sin(2 * math.pi * cycles * t / (L / SR) + phase)


def filtered_noise(lo, hi, seed, tilt=0.0):
    """Circular band-limited noise: exact period L."""
    r = np.random.default_rng(seed)
    spectrum = np.fft.rfft(r.standard_normal(L))
    f = np.fft.rfftfreq(L, 1 / SR)
    shape = np.exp(-((np.log(np.maximum(f, 1) / math.sqrt(lo * hi))) / (0.5 * math.log(hi / lo))) ** 2)
    if tilt:
        shape *= (np.maximum(f, 20) / 200.0) ** tilt
    x = np.fft.irfft(spectrum * shape, n=L)
    return x / np.std(x)


# ---------------------------------------------------------------- wind

gust = 0.55 + 0.25 * periodic(3, 0.4) + 0.15 * periodic(7, 1.9) + 0.08 * periodic(13, 4.0)
gust = np.clip(gust, 0.15, None)
whoosh = 0.5 + 0.5 * periodic(5, 2.2)
for ch, seed in ((0, 101), (1, 102)):
    low = filtered_noise(120, 700, seed, tilt=-0.4)
    leaves = filtered_noise(1500, 5200, seed + 10)
    leaf_gust = np.clip(gust - 0.35, 0, None) ** 1.5
    mix[ch] += 0.055 * low * gust + 0.012 * leaves * leaf_gust * (0.6 + 0.4 * whoosh)

# ---------------------------------------------------------------- drone and pad

# D minor: i – VI – III – VII – i – iv – VI – v, voiced low and open.
NOTE = {n: i for i, n in enumerate(['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'])}


def hz(name, octave):
    return 440.0 * 2 ** ((NOTE[name] + 12 * (octave + 1) - 69) / 12)


CHORDS = [
    [('D', 3), ('A', 3), ('F', 4), ('A', 4)],
    [('A#', 2), ('F', 3), ('D', 4), ('A', 4)],
    [('F', 3), ('C', 4), ('A', 4), ('C', 5)],
    [('C', 3), ('G', 3), ('E', 4), ('G', 4)],
    [('D', 3), ('A', 3), ('F', 4), ('D', 5)],
    [('G', 2), ('D', 3), ('A#', 3), ('G', 4)],
    [('A#', 2), ('F', 3), ('D', 4), ('F', 4)],
    [('A', 2), ('E', 3), ('C', 4), ('E', 4)],
]

chord_len = int(CHORD_SECONDS * SR)
fade = int(4.5 * SR)
for k, chord in enumerate(CHORDS):
    n = chord_len + fade
    tt = np.arange(n) / SR
    env = np.ones(n)
    env[:fade] = np.sin(np.linspace(0, math.pi / 2, fade)) ** 2
    env[-fade:] = np.cos(np.linspace(0, math.pi / 2, fade)) ** 2
    start = k * chord_len - fade // 2
    for v, (name, octv) in enumerate(chord):
        f = hz(name, octv)
        tone = np.zeros(n)
        # a soft, slightly detuned pad: fundamental, quiet octave, a breath of fifth
        for det, amp in ((-0.11, 0.5), (0.13, 0.5)):
            ph = rng.random() * 2 * math.pi
            tone += amp * np.sin(2 * math.pi * (f + det) * tt + ph)
            tone += amp * 0.18 * np.sin(2 * math.pi * 2 * (f + det) * tt + ph * 1.3)
            tone += amp * 0.05 * np.sin(2 * math.pi * 3 * (f + det) * tt + ph * 0.7)
        swell = 0.75 + 0.25 * np.sin(2 * math.pi * (0.07 + 0.02 * v) * tt + rng.random() * 6)
        level = 0.026 if octv <= 2 else (0.02 if octv == 3 else 0.013)
        sig = tone * env * swell * level
        pl, pr = pan(sig, (-0.5, -0.15, 0.2, 0.5)[v])
        place(mix, start, pl, pr)

def whole(f):
    """The nearest frequency with a whole number of cycles per loop."""
    return round(f * L / SR) / (L / SR)


drone = 0.02 * np.sin(2 * math.pi * whole(hz('D', 2)) * t) + 0.008 * np.sin(2 * math.pi * whole(hz('A', 2)) * t)
drone *= 0.8 + 0.2 * periodic(2, 0.3)
mix += drone

# ---------------------------------------------------------------- chimes

# Sparse pentatonic chimes with long, bell-like decays (inharmonic partials).
PENTA = [hz(n, o) for n, o in [('D', 5), ('F', 5), ('G', 5), ('A', 5), ('C', 6), ('D', 6), ('F', 6), ('A', 5)]]
tchime = 1.5
while tchime < L / SR:
    f = PENTA[rng.integers(len(PENTA))]
    n = int(6.0 * SR)
    tt = np.arange(n) / SR
    bell = (np.sin(2 * math.pi * f * tt) + 0.35 * np.sin(2 * math.pi * f * 2.76 * tt) * np.exp(-tt * 1.2) +
            0.18 * np.sin(2 * math.pi * f * 5.4 * tt) * np.exp(-tt * 2.5))
    env = (1 - np.exp(-tt * 180)) * np.exp(-tt * 0.8)
    sig = bell * env * (0.012 + 0.01 * rng.random())
    pl, pr = pan(sig, rng.uniform(-0.8, 0.8))
    place(mix, int(tchime * SR), pl, pr)
    tchime += rng.uniform(3.5, 9.0)

# ---------------------------------------------------------------- crickets

def cricket(f, pulses, rate, level):
    pulse_len = int(SR * 0.016)
    gap = int(SR / rate)
    n = gap * pulses + pulse_len
    sig = np.zeros(n)
    tt = np.arange(pulse_len) / SR
    shape = np.sin(np.linspace(0, math.pi, pulse_len)) ** 2
    for p in range(pulses):
        s = p * gap
        sig[s:s + pulse_len] += np.sin(2 * math.pi * f * (tt + s / SR)) * shape * (0.85 + 0.15 * rng.random())
    return sig * level


for voice in range(3):
    f = rng.uniform(4300, 5200)
    p = (-0.7, 0.65, 0.1)[voice]
    level = (0.006, 0.005, 0.0035)[voice]
    tc = rng.uniform(0, 1.0)
    while tc < L / SR:
        # a cricket sings in spells: a few seconds of chirps, then rests
        spell_end = tc + rng.uniform(4, 11)
        while tc < spell_end and tc < L / SR:
            sig = cricket(f, int(rng.integers(3, 5)), 32 + voice * 3, level)
            pl, pr = pan(sig, p)
            place(mix, int(tc * SR), pl, pr)
            tc += rng.uniform(0.55, 0.8)
        tc += rng.uniform(2, 7)

# ---------------------------------------------------------------- owl

def hoot(f, dur, level):
    n = int(dur * SR)
    tt = np.arange(n) / SR
    glide = f * (1 + 0.04 * np.exp(-tt * 6)) * (1 - 0.03 * tt / dur)
    phase = 2 * math.pi * np.cumsum(glide) / SR
    voice = np.sin(phase) + 0.22 * np.sin(2 * phase) + 0.06 * np.sin(3 * phase)
    env = np.sin(np.linspace(0, math.pi, n)) ** 1.5
    return voice * env * level


for at, p in ((23.0, -0.75), (67.5, 0.7)):
    for off, dur, f in ((0.0, 0.55, 392.0), (0.95, 0.22, 370.0), (1.25, 0.22, 370.0), (1.6, 0.7, 350.0)):
        sig = hoot(f, dur, 0.03)
        pl, pr = pan(sig, p)
        place(mix, int((at + off) * SR), pl, pr)

# ---------------------------------------------------------------- out

peak = np.max(np.abs(mix))
mix *= 0.7 / peak
pcm = (np.clip(mix, -1, 1) * 32767).astype('<i2').T.copy()
dest = sys.argv[1] if len(sys.argv) > 1 else 'ambience-dry.wav'
with wave.open(dest, 'wb') as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(SR)
    w.writeframes(pcm.tobytes())
print(dest, f'{L / SR:.1f} s')
