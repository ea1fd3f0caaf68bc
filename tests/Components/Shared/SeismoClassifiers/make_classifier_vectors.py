#!/usr/bin/python3
"""Writes classifier_vectors.h: the amplitude-ratio, correlation, unipolar-click,
polarization and broad-band-noise measures of eight synthetic three-component
blocks, from numpy/scipy (numpy.linalg.eigvalsh for the covariance
eigenvalues, numpy.corrcoef for the correlations, scipy.signal.lfilter for the
derivative, scipy.signal.butter + lfilter for the Butterworth sections).

The blocks come from a 64-bit LCG and a few sines and exponentials; the test
builds them the same way (fixture() in test_seismo_classifiers.cpp).
Run: /usr/bin/python3 make_classifier_vectors.py > classifier_vectors.h
"""
import math

import numpy as np
import scipy
from scipy.signal import butter, lfilter

MASK = (1 << 64) - 1
COUNT, PRE, FS = 1000, 400, 100.0
KINDS = ["knock", "equal", "same", "click", "sine", "burst", "noise", "quiet"]


class Lcg:
    def __init__(self, seed):
        self.s = seed & MASK

    def next(self):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) & MASK
        return ((self.s >> 33) & 0xFFFF) - 32768


def fixture(kind):
    g = Lcg(1000 + kind)
    x = np.zeros((3, COUNT), dtype=np.float32)
    for i in range(COUNT):
        t = i / FS
        for a in range(3):
            v = 0.01 * g.next() / 32768.0
            if kind == 7:
                v *= 0.1
            if kind in (1, 5) and i >= PRE:
                v += (1.0 if kind == 1 else 0.5) * g.next() / 32768.0
            if kind == 0 and a == 0 and i >= PRE:
                v += 5.0 * math.exp(-(i - PRE) / 20.0) * math.sin(2.0 * math.pi * 5.0 * t)
            if kind == 2 and i >= PRE:
                v += math.sin(2.0 * math.pi * 2.0 * t)
            if kind == 3 and a == 1 and i >= 500:
                v += 2.0 * math.exp(-(i - 500) / 20.0)
            if kind == 4 and i >= PRE:
                v += math.sin(2.0 * math.pi * 2.0 * t + a)
            x[a, i] = np.float32(v)
    return x


def ampl_ratio(x, thr=10.0):
    def ratio(a, b):
        return max(a, b) / min(a, b) if a > 0 and b > 0 else 0.0

    def seg(s):
        p = [float(np.max(np.abs(s[a]))) if s.shape[1] else 0.0 for a in range(3)]
        return max(ratio(p[1], p[2]), ratio(p[0], p[2]), ratio(p[0], p[1]))

    rn, re = seg(x[:, :PRE]), seg(x[:, PRE:])
    return re, (re / rn if rn > 0 else 0.0), int(re > thr)


def correlation(x, thr=3.0):
    def seg(s):
        d = []
        for a, b in ((0, 1), (1, 2), (2, 0)):
            r = abs(np.corrcoef(s[a].astype(np.float64), s[b].astype(np.float64))[0, 1])
            d.append((1 - r) / r if r > 0 else 0.0)
        return min(d)

    mp, me = seg(x[:, :PRE]), seg(x[:, PRE:])
    return me, (me / mp if mp > 0 else 0.0), int(me > thr)


def click(x, thr=3.0):
    y = [lfilter([0.5 * FS, 0.0, -0.5 * FS], [1.0, 0.0, 0.0], x[a].astype(np.float64)).astype(np.float32)
         for a in range(3)]

    def seg(lo, hi):
        m, flag = 0.0, False
        for a in range(3):
            s = y[a][lo + 2:hi].astype(np.float64)
            b, c = abs(s.max()), abs(s.min())
            v = max(b, c) / min(b, c) if b > 0 and c > 0 else 0.0
            m = max(m, v)
            flag = flag or v > thr
        return m, flag

    mp, _ = seg(0, PRE)
    me, fe = seg(PRE, COUNT)
    return me, (me / mp if mp > 0 else 0.0), int(fe)


def order(r):
    d = 0.5 - r if r > 0.25 else r
    return 12 if d > 0.1 else 10 if d > 0.05 else 8 if d > 0.02 else 6 if d > 0.005 else 4 if d > 0.0001 else 2


def section(x, cut, kind):
    r = cut / FS
    b, a = butter(order(r), 2 * r, kind)
    return lfilter(b, a, x)


def broad_band(x, thr=2.0, start=1.0, boundary=10.0):
    # Each filter runs over the pre-history and then the event: one pass over the block.
    high = [section(x[a].astype(np.float64), boundary, "highpass").astype(np.float32) for a in range(3)]
    band = [section(section(x[a].astype(np.float64), start, "highpass"), boundary, "lowpass").astype(np.float32)
            for a in range(3)]

    def energy(sig, lo, hi):
        e = np.zeros(hi - lo, dtype=np.float32)
        for a in range(3):
            e += sig[a][lo:hi] * sig[a][lo:hi]
        return float(np.float32(e.astype(np.float64).mean()))

    def ratio(lo, hi):
        eh, eb = energy(high, lo, hi), energy(band, lo, hi)
        return eb / eh if eb > 0 and eh > 0 else None

    en = ratio(0, PRE)
    ee = ratio(PRE, COUNT) if en is not None else None
    ee = ee or 0.0
    return ee, (ee / en if en else 0.0), int(ee > thr)


def polar_series(x, w=20):
    s = np.zeros(COUNT, dtype=np.float32)
    last = COUNT - w
    for i in range(last):
        d = x[:, i:i + w].astype(np.float64)
        d = d - d.mean(axis=1, keepdims=True)
        e = np.linalg.eigvalsh(d @ d.T / w)
        s[i] = np.float32(e.max() * 1e6) if np.all(e > 0) else 0.0
    s[last:] = s[last - 1]
    return s


def polarization(x):
    s = polar_series(x)
    h = np.float32(s[PRE:].max())
    m = np.float32(s[:PRE].max())
    d = np.float32(np.std(s[:PRE].astype(np.float64), ddof=1))
    thr = np.float32(np.float32(2.0) * d + m)
    if h > 0 and m > 0 and d > 0:
        return float(h), float(np.float32(h / m)), int(h > thr), float(thr)
    return 0.0, 0.0, 0, float(thr)


def f(v):
    return repr(float(np.float32(v))) + "f" if np.isfinite(v) else "0.0f"


def main():
    print("#pragma once")
    print("// Written by make_classifier_vectors.py (numpy %s, scipy %s); do not edit." %
          (np.__version__, scipy.__version__))
    print("namespace classifier_vectors {")
    print("inline constexpr int kCount = %d, kPre = %d, kKinds = %d;" % (COUNT, PRE, len(KINDS)))
    print("struct Measure { float value, snr; unsigned result; };")
    print("struct PolarMeasure { float value, snr; unsigned result; float threshold; };")
    for name, fn in (("kAmplRatio", ampl_ratio), ("kCorrelation", correlation), ("kClick", click),
                     ("kBroadBand", broad_band)):
        print("inline constexpr Measure %s[kKinds] = {" % name)
        for k in range(len(KINDS)):
            v, s, r = fn(fixture(k))
            print("    {%s, %s, %du},  // %s" % (f(v), f(s), r, KINDS[k]))
        print("};")
    print("inline constexpr PolarMeasure kPolar[kKinds] = {")
    for k in range(len(KINDS)):
        v, s, r, t = polarization(fixture(k))
        print("    {%s, %s, %du, %s},  // %s" % (f(v), f(s), r, f(t), KINDS[k]))
    print("};")
    s = polar_series(fixture(5))
    print("// The polarization series of the burst block.")
    print("inline constexpr float kBurstSeries[kCount] = {")
    for i in range(0, COUNT, 8):
        print("    " + ", ".join(f(v) for v in s[i:i + 8]) + ",")
    print("};")
    print("} // namespace classifier_vectors")


if __name__ == "__main__":
    main()
