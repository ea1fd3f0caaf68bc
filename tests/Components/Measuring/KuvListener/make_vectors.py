#!/usr/bin/python3
# Writes listener_vectors.txt: a periodic table of channel samples (float32) and,
# per case, the 16-bit PCM the listener must play for every sample of the table:
# sample / maxLevel * rawVolume * v * gain, limited to +-32767 and cut toward zero,
# with rawVolume = whole(volume / 100 * 65536), gain = 10^(dB / 10) and
# v = ((rawVolume - 32768 + 1) / 32768)^4 * 1000 (at least 1) above 32768, else 1.
import numpy as np

N = 4096
rng = np.random.default_rng(20261227)
samples = rng.uniform(-1.6, 1.6, N).astype(np.float32)
samples[:8] = np.array([0, 1, -1, 0.5, -0.5, 1.6, -1.6, 0.25], dtype=np.float32)

# (volume %, gain dB, channel rate Hz, maximum level)
cases = [
    (50.0, 0.0, 25000.0, 1.0),      # the maximum level plays at 32768, limited to 32767
    (25.0, 0.0, 20000.0, 2.5),
    (75.0, 3.0, 50000.0, 1.0),      # every second sample
    (100.0, -30.0, 100000.0, 1.0),  # every fourth sample, steep volume curve
    (10.0, 20.0, 16000.0, 4.0),
    (60.0, -50.0, 44100.0, 0.5),
]

def pcm(volume, gain_db, max_level):
    raw = int(float(np.float32(volume)) / 100.0 * 65536.0)
    gain = 10.0 ** (float(np.float32(gain_db)) / 10.0)
    v = 1.0
    if raw > 32768:
        v = max(((raw - 32768 + 1) / 32768.0) ** 4 * 1000.0, 1.0)
    s = samples.astype(np.float64) / float(np.float32(max_level)) * raw * v * gain
    s = np.clip(s, -32767.0, 32767.0)
    return np.trunc(s).astype(np.int16)

with open("listener_vectors.txt", "w") as f:
    f.write("samples %d\n" % N)
    f.write(" ".join("%.9g" % x for x in samples) + "\n")
    f.write("cases %d\n" % len(cases))
    for volume, gain, rate, level in cases:
        f.write("%g %g %g %g\n" % (volume, gain, rate, level))
        f.write(" ".join(str(int(x)) for x in pcm(volume, gain, level)) + "\n")
