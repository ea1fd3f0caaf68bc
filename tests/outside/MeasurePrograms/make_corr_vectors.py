#!/usr/bin/python3
"""Writes corr_vectors.h: two test signals of the correlation program and its
functions for them, computed with numpy and scipy.signal.

Per block of N samples (the blocks averaged): DC handling (0 the mean removed,
1 scipy.signal.lfilter([1, -1], [1, -0.995]) from the first sample, 2 kept),
channel 2 inverted when asked, a band filter that zeroes the rfft bins below the
high-pass and above the low-pass cut-off; then
  corr[k] = mean over blocks of scipy.signal.correlate(x2, x1)[N - 1 + k] / N
for the lags k = -N/2 .. N/2 - 1, env = |scipy.signal.hilbert(corr)|, rho and
the autocorrelations normalised by their zero lags, the likelihood function
irfft(G12 g / (|G12| (1 - g)), 2N) with the coherence g = |G12|^2 / (G11 G22)
capped at 0.99 (numpy.fft on 2N points), sub[k] = rho[k] - ac11[k - s].
Peak times are parabola-refined positions on the lag axis (ms, or distance
units v / 2 per second of lag plus the distance shift).
Run with /usr/bin/python3; the header is committed with this script.
"""
import os

import numpy as np
import scipy.signal as ss

RATE = 1000.0
CODE = 1                     # N = 256
N = 1 << (CODE + 7)
BLOCKS = 2
DELAY = 7                    # channel 2 lags channel 1 by 7 samples

rng = np.random.default_rng(20261227)
base = rng.standard_normal(BLOCKS * N + DELAY)
X1 = base[DELAY:].astype(np.float32)
X2 = (0.8 * base[:BLOCKS * N] + 0.3 * rng.standard_normal(BLOCKS * N) + 0.5).astype(np.float32)

CASES = [
    dict(name="view 0, with DC", view=0, dc=2),
    dict(name="view 1, DC removed", view=1, dc=0),
    dict(name="view 2, likelihood", view=2, dc=0),
    dict(name="view 3, inverted, DC filtered", view=3, dc=1, inversion=True),
    dict(name="view 4, band filter, 3 ms shift", view=4, dc=0, filter=True, hp=20.0, lp=200.0, shift=3.0),
    dict(name="view 5, distances", view=5, dc=0, distance=True, velocity=330.0, sdist=10.0),
]


def prepare(x, c, invert):
    x = x.astype(np.float64).copy()
    if c["dc"] == 0:
        x -= x.mean()
    elif c["dc"] == 1:
        x = ss.lfilter([1.0, -1.0], [1.0, -0.995], x - x[0])
    if invert:
        x = -x
    if c.get("filter") and (c.get("hp", 0) > 0 or c.get("lp", 0) > 0):
        spec = np.fft.rfft(x)
        f = np.arange(len(spec)) * RATE / len(x)
        spec[(c.get("hp", 0) > 0) & (f < c.get("hp", 0))] = 0
        spec[(c.get("lp", 0) > 0) & (f > c.get("lp", 0))] = 0
        x = np.fft.irfft(spec, len(x))
    return x


def lags(full):
    """Lags -N/2 .. N/2-1 of a 'full' correlation of two N-sample blocks."""
    return full[N - 1 - N // 2:N - 1 + N // 2]


def circular_lags(c):
    return np.array([c[(k + len(c)) % len(c)] for k in range(-N // 2, N // 2)])


def refine(y, i):
    if i == 0 or i + 1 >= len(y):
        return float(i)
    a, b, c = y[i - 1], y[i], y[i + 1]
    d = a - 2 * b + c
    if d == 0:
        return float(i)
    return i + float(np.clip(0.5 * (a - c) / d, -0.5, 0.5))


def analyse(c):
    corr = np.zeros(N)
    ac1 = np.zeros(N)
    ac2 = np.zeros(N)
    g12 = np.zeros(N + 1, complex)
    g11 = np.zeros(N + 1)
    g22 = np.zeros(N + 1)
    for b in range(BLOCKS):
        x1 = prepare(X1[b * N:(b + 1) * N], c, False)
        x2 = prepare(X2[b * N:(b + 1) * N], c, c.get("inversion", False))
        corr += lags(ss.correlate(x2, x1, mode="full", method="direct")) / N
        ac1 += lags(ss.correlate(x1, x1, mode="full", method="direct")) / N
        ac2 += lags(ss.correlate(x2, x2, mode="full", method="direct")) / N
        s1 = np.fft.rfft(x1, 2 * N)
        s2 = np.fft.rfft(x2, 2 * N)
        g12 += np.conj(s1) * s2
        g11 += np.abs(s1) ** 2
        g22 += np.abs(s2) ** 2
    corr /= BLOCKS
    ac1 /= BLOCKS
    ac2 /= BLOCKS
    g12 /= BLOCKS
    g11 /= BLOCKS
    g22 /= BLOCKS
    e1, e2 = ac1[N // 2], ac2[N // 2]
    if c.get("distance"):
        step = c["velocity"] * 0.5 / RATE
        offset = c.get("sdist", 0.0) - N * 0.5 * step
    else:
        step = 1000.0 / RATE
        offset = -N * 0.5 * step
    t = lambda pos: offset + pos * step
    peaks = [0.0] * 4
    view = c["view"]
    if view in (0, 1):
        env = np.abs(ss.hilbert(corr))
        arrays = [corr, env]
        shown = corr if view == 0 else env
        top = int(np.argmax(shown))
        peaks[0] = t(refine(shown, top))
        if view == 0:
            maxima = [i for i in range(1, N - 1) if i != top and corr[i] > corr[i - 1] and corr[i] >= corr[i + 1]]
            maxima.sort(key=lambda i: -corr[i])
            if len(maxima) > 0:
                peaks[2] = t(refine(corr, maxima[0]))
            if len(maxima) > 1:
                peaks[3] = t(refine(corr, maxima[1]))
    elif view == 2:
        m = np.abs(g12)
        p = g11 * g22
        w = np.zeros(N + 1, complex)
        ok = (m > 0) & (p > 0)
        g = np.minimum(m[ok] ** 2 / p[ok], 0.99)
        w[ok] = g12[ok] * (g / (m[ok] * (1 - g)))
        ml = circular_lags(np.fft.irfft(w, 2 * N))
        arrays = [ml]
        peaks[0] = t(refine(ml, int(np.argmax(ml))))
    elif view == 3:
        rho = corr / np.sqrt(e1 * e2)
        arrays = [rho]
        peaks[0] = t(refine(rho, int(np.argmax(rho))))
    else:
        rho = corr / np.sqrt(e1 * e2)
        a11 = ac1 / e1
        a22 = ac2 / e2
        top = int(np.argmax(rho))
        shift = top - N // 2 if view == 5 else int(round(c.get("shift", 0.0) / step))
        sub = np.array([rho[i] - (a11[i - shift] if 0 <= i - shift < N else 0.0) for i in range(N)])
        arrays = [sub, a11, a22, rho]
        peaks[0] = t(refine(rho, top))
        peaks[1] = t(refine(sub, int(np.argmax(sub))))
    return arrays, peaks


def lit(x):
    t = "%.9g" % float(x)
    if "." not in t and "e" not in t and "n" not in t:
        t += ".0"
    return t + "f"


def floats(name, v):
    body = ",\n    ".join(", ".join(lit(x) for x in v[i:i + 8]) for i in range(0, len(v), 8))
    return "static const float %s[%d] = {\n    %s};\n" % (name, len(v), body)


def main():
    out = ["// Written by make_corr_vectors.py (numpy, scipy.signal); do not edit.",
           "#pragma once", "", "namespace corrvectors {", "",
           "constexpr double kRate = %r;" % RATE,
           "constexpr int kLengthCode = %d;" % CODE,
           "constexpr int kLength = %d;" % N,
           "constexpr int kDelaySamples = %d;" % DELAY, "",
           floats("kX1", X1), floats("kX2", X2)]
    structs = []
    for ci, c in enumerate(CASES):
        arrays, peaks = analyse(c)
        names = []
        for ai, a in enumerate(arrays):
            nm = "kCase%dArray%d" % (ci, ai)
            out.append(floats(nm, a))
            names.append(nm)
        names += ["nullptr"] * (4 - len(names))
        structs.append(
            "    {\"%s\", %d, %d, %s, %s, %r, %r, %s, %r, %r, %r, %d, {%s}, {%s}},"
            % (c["name"], c["dc"], c["view"], str(c.get("inversion", False)).lower(),
               str(c.get("filter", False)).lower(), c.get("hp", 0.0), c.get("lp", 0.0),
               str(c.get("distance", False)).lower(), c.get("velocity", 330.0), c.get("sdist", 0.0),
               c.get("shift", 0.0), len(arrays), ", ".join(names), ", ".join(lit(p) for p in peaks)))
    out += ["struct Case {",
            "    const char* name;",
            "    int dcMode, view;",
            "    bool inversion, filter;",
            "    double highPass, lowPass;",
            "    bool distance;",
            "    double velocity, shiftDistance, shiftFunction;",
            "    int arrays;",
            "    const float* expected[4];",
            "    float peaks[4];",
            "};", "",
            "static const Case kCases[] = {"] + structs + ["};", "", "} // namespace corrvectors", ""]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corr_vectors.h")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
