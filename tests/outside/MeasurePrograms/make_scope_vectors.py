#!/usr/bin/python3
"""Writes scope_vectors.h: the sixteen oscilloscope measures of fixed test
waveforms, computed with numpy by the pulse measures of IEEE Std 181 (state
levels by the histogram method, 10 % / 50 % / 90 % reference levels, linear
interpolation between samples), for the tests of the oscilloscope program.

The waveforms are float32 samples kept in the header, so the tests measure
exactly what was measured here. Run with /usr/bin/python3; the header is
committed with this script.
"""
import os

import numpy as np

BINS = 100


def levels(x):
    x = x.astype(np.float64)
    lo, hi = x.min(), x.max()
    if not hi > lo:
        return lo, lo
    b = np.clip(np.floor((x - lo) / (hi - lo) * BINS), 0, BINS - 1).astype(int)
    counts = np.bincount(b, minlength=BINS)
    lb = int(np.argmax(counts[: BINS // 2]))
    hb = BINS // 2 + int(np.argmax(counts[BINS // 2:]))
    return x[b == lb].mean(), x[b == hb].mean()


def crossing(x, start, stop, level, rising):
    for j in range(stop - 1, start - 1, -1):
        a, b = float(x[j]), float(x[j + 1])
        if (a < level <= b) if rising else (a > level >= b):
            return j + (level - a) / (b - a)
    return float(start)


def transitions(x, low, high):
    amp = high - low
    out = []
    if not amp > 0:
        return out
    lo, mid, hi = low + 0.1 * amp, low + 0.5 * amp, low + 0.9 * amp
    state, last_low, last_high = -1, 0, 0
    for i, v in enumerate(x.astype(np.float64)):
        if v >= hi:
            if state == 0:
                out.append((True, crossing(x, last_low, i, lo, True), crossing(x, last_low, i, mid, True),
                            crossing(x, last_low, i, hi, True)))
            state, last_high = 1, i
        elif v <= lo:
            if state == 1:
                out.append((False, crossing(x, last_high, i, lo, False), crossing(x, last_high, i, mid, False),
                            crossing(x, last_high, i, hi, False)))
            state, last_low = 0, i
    return out


def period(edges):
    r = [t50 for rising, _, t50, _ in edges if rising]
    return 0.0 if len(r) < 2 else (r[-1] - r[0]) / (len(r) - 1)


def mean_or_zero(v):
    return float(np.mean(v)) if v else 0.0


def measures(x, other, rate):
    d = x.astype(np.float64)
    low, high = levels(x)
    edges = transitions(x, low, high)
    p = period(edges)
    out = [rate / p if p > 0 else 0.0, p / rate if p > 0 else 0.0, d.mean(), d.max() - d.min(),
           np.sqrt(np.mean(d * d)), d.min(), d.max()]
    out.append(mean_or_zero([t90 - t10 for r, t10, _, t90 in edges if r]) / rate)
    out.append(mean_or_zero([t10 - t90 for r, t10, _, t90 in edges if not r]) / rate)
    for polarity in (True, False):
        w = [edges[i + 1][2] - edges[i][2] for i in range(len(edges) - 1)
             if edges[i][0] == polarity and edges[i + 1][0] != polarity]
        out.append(mean_or_zero(w) / rate)
    out += [d.max() - high, low - d.min(), high, low]
    own = [t50 for r, _, t50, _ in edges if r]
    theirs = [t50 for r, _, t50, _ in transitions(other, *levels(other)) if r]
    phase = 0.0
    if p > 0 and own and theirs:
        after = [t for t in theirs if t >= own[0]]
        delay = (after[0] if after else theirs[0]) - own[0]
        phase = np.fmod(360.0 * delay / p, 360.0)
        if phase > 180.0:
            phase -= 360.0
        if phase <= -180.0:
            phase += 360.0
    out.append(phase)
    return [float(v) for v in out]


def trapezoid(n, low, high, rise, top, fall, bottom, delay=0):
    cycle = rise + top + fall + bottom
    x = np.empty(n)
    for i in range(n):
        k = (i + cycle - delay) % cycle
        if k < rise:
            x[i] = low + (high - low) * k / rise
        elif k < rise + top:
            x[i] = high
        elif k < rise + top + fall:
            x[i] = high - (high - low) * (k - rise - top) / fall
        else:
            x[i] = low
    return x


def cases():
    rate = 10000.0
    n = 2000
    t = np.arange(n) / rate
    rng = np.random.default_rng(181)
    pulse = trapezoid(n, -1.0, 3.0, 10, 80, 20, 90, delay=37)
    ringing = trapezoid(n, 0.0, 1.0, 4, 146, 4, 96, delay=11)
    since = np.array([(i - 11) % 250 for i in range(n)], dtype=float)
    ringing = ringing + np.where(since < 150, 0.2 * np.exp(-since / 12.0) * np.cos(2 * np.pi * since / 16.0), 0.0)
    sine = 2.0 * np.sin(2 * np.pi * 37.0 * t)
    lagging = 1.5 * np.sin(2 * np.pi * 37.0 * t - np.pi / 3) + 0.25
    noisy = trapezoid(n, 0.0, 5.0, 2, 98, 2, 98) + rng.normal(0.0, 0.05, n)
    return [
        ("trapezoid pulses", rate, pulse, lagging),
        ("step with ringing", rate, ringing, pulse),
        ("sine against a lagging sine", rate, sine, lagging),
        ("noisy square", 50000.0, noisy, sine),
        ("flat line", rate, np.full(n, 0.5), sine),
    ]


def floats(values):
    return ",\n    ".join(", ".join("%.9g" % v for v in values[i:i + 8]) for i in range(0, len(values), 8))


def main():
    out = ["// Written by make_scope_vectors.py (numpy, IEEE Std 181 pulse measures); do not edit.",
           "#pragma once", "", "namespace scope_vectors {", "",
           "struct Case {", "    const char* name;", "    double rate;", "    int n;", "    const float* x;",
           "    const float* other;", "    double expected[16];", "};", ""]
    table = []
    for k, (name, rate, x, other) in enumerate(cases()):
        x = x.astype(np.float32)
        other = other.astype(np.float32)
        out.append("inline const float case%d_x[] = {\n    %s};" % (k, floats(x)))
        out.append("inline const float case%d_other[] = {\n    %s};" % (k, floats(other)))
        m = measures(x, other, rate)
        table.append('    {"%s", %.17g, %d, case%d_x, case%d_other, {%s}},' %
                     (name, rate, len(x), k, k, ", ".join("%.17g" % v for v in m)))
    out += ["", "inline const Case cases[] = {"] + table + ["};", "", "} // namespace scope_vectors", ""]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scope_vectors.h")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
