#!/usr/bin/python3
"""Writes detector_vectors.h: the three-component STA/LTA detector run in
numpy/Python on a synthetic 100 Hz signal (quiet noise with three bursts),
block by block. Run: /usr/bin/python3 make_detector_vectors.py > detector_vectors.h"""
import math
import numpy as np

FS = 100
N = 16000
BLOCK = 100
S, L, P, M = 100, 2000, 500, 500     # 1 s, 20 s, 5 s, 5 s at 100 Hz
THRESHOLD = 3.0
FACTOR = float(np.float32(0.4))
BURSTS = [(3000, 1200), (6500, 100)]  # start, length in samples (amplitude 0.02)
RAMP = (9500, 4000)  # start, length: amplitude 0.001 * 1.002^k


class Lcg:
    def __init__(self, s):
        self.s = s

    def next(self):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return int((self.s >> 33) & 0xFFFF) - 32768


def signal():
    g = Lcg(20261228)
    amp = np.full(N, np.float32(0.001), dtype=np.float32)
    for start, length in BURSTS:
        amp[start:start + length] = np.float32(0.02)
    for k in range(RAMP[1]):
        amp[RAMP[0] + k] = np.float32(0.001 * 1.002 ** k)
    x = np.zeros((3, N), dtype=np.float32)
    for i in range(N):
        for a in range(3):
            x[a, i] = np.float32(g.next()) / np.float32(32768.0) * amp[i]
    return x


def run(x):
    H = L + 2 * P + 2 * S
    warm = L + P + S
    t = (L + 1) // 2
    ring = np.zeros((3, S + L))
    pos = 0
    sums = [[0.0, 0.0] for _ in range(3)]
    count = 0
    initialized = False
    event = False
    acc = 0.0
    size = 0
    dev = 0.0
    devc = 0
    out = []
    for b in range(N // BLOCK):
        count += BLOCK
        if not initialized and count >= warm:
            initialized = True
        e = event
        peak_sig, peak_dev, peak_env = -math.inf, 0.0, 0.0
        for i in range(b * BLOCK, (b + 1) * BLOCK):
            u = 0.0
            for a in range(3):
                v = abs(float(x[a, i]))
                ll = ring[a, pos]
                ls = ring[a, (pos + L) % (S + L)]
                sums[a][0] += v - ls
                sums[a][1] += ls - ll
                ring[a, pos] = v
                sums[a][0] = max(sums[a][0], 0.0)
                sums[a][1] = max(sums[a][1], 0.0)
                if initialized and sums[a][1] > 0:
                    u += sums[a][0] / sums[a][1] * L / S
                else:
                    u += 1.0
            pos = (pos + 1) % (S + L)
            u /= 3.0
            peak_sig = max(peak_sig, u)
            w = (1.0 - u) ** 2
            if devc < t:
                devc += 1
                dev = (1.0 - 1.0 / devc) * dev + w / devc
            else:
                dev = (1.0 - 1.0 / t) * dev + w / t
            peak_dev = max(peak_dev, dev)
            if not e:
                if u >= THRESHOLD:
                    e, acc, size = True, 0.0, 0
            else:
                acc += math.log10(FACTOR * u)
                peak_env = max(peak_env, acc)
                if not acc > 0:
                    e, acc = False, 0.0
        p = event
        state = (2 if e else 3) if p else (1 if e else 0)
        event = e
        total = 0
        if state != 0:
            size += BLOCK
        if state == 3:
            if size < M:
                state = 4
            elif P + size + S > H:
                state = 5
            else:
                total = P + size + S
            if state in (4, 5):
                size, acc, event = 0, 0.0, False
        out.append((state, total, peak_sig, math.sqrt(peak_dev), peak_env))
    return out


def main():
    x = signal()
    res = run(x)
    print("// Written by make_detector_vectors.py (numpy); do not edit.")
    print("#pragma once")
    print("namespace detector_vectors {")
    print(f"constexpr int kRate = {FS}, kSamples = {N}, kBlock = {BLOCK};")
    print(f"constexpr int kSta = {S}, kLta = {L}, kPre = {P}, kMin = {M};")
    print(f"constexpr unsigned long long kSeed = 20261228ull;")
    print("constexpr int kBursts[][2] = {" + ", ".join(f"{{{s}, {n}}}" for s, n in BURSTS) + "};")
    print(f"constexpr int kRamp[2] = {{{RAMP[0]}, {RAMP[1]}}};")
    print("struct Block { int state; int total; double peakSignal, peakStDev, peakEnvelope; };")
    print("constexpr Block kBlocks[] = {")
    for s, tot, a, b, c in res:
        print(f"    {{{s}, {tot}, {a!r}, {b!r}, {c!r}}},")
    print("};")
    print("} // namespace detector_vectors")


main()
