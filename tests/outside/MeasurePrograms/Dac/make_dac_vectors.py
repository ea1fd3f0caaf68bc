#!/usr/bin/python3
"""Writes dac_vectors.h: samples of the signal kinds of the generator unit
"DAC_OCX" from numpy and scipy.signal (chirp linear and logarithmic, square,
sawtooth, windows.tukey; sine, AM, FM, radio impulse and the Schroeder
multisine by numpy), for the tests of the unit's synthesis.

Sample j of a kind is its value at t = j / 10000 s from the kind's origin. Run
with /usr/bin/python3; the header is committed with this script.
"""
import os

import numpy as np
from scipy import signal

RATE = 10000.0


def radio(j, f, a, fr, periods, cyclic, tukey, delay):
    t = j / RATE - delay
    out = np.zeros(len(j))
    length = periods / f
    burst = int(np.floor(length * RATE + 1e-9))
    w = signal.windows.tukey(burst, 0.5)
    for i, ti in enumerate(t):
        if ti < 0:
            continue
        m = np.floor(ti * fr)
        if not cyclic and m > 0:
            continue
        tau = ti - m / fr
        if tau >= length:
            continue
        v = a * np.sin(2 * np.pi * f * tau)
        if tukey:
            v *= w[min(int(np.floor(tau * RATE + 1e-9)), burst - 1)]
        out[i] = v
    return out


def schroeder(t, a, f0, f1, k=100):
    x = (np.arange(k) + 0.5) / k
    f = f0 + x * (f1 - f0)
    keep = f < RATE / 2
    n = np.arange(k)
    phase = -np.pi * n * (n + 1) / k
    s = np.cos(2 * np.pi * np.outer(t, f[keep]) + phase[keep]).sum(axis=1)
    return a * np.sqrt(2.0 / keep.sum()) * s


def sweep(t, a, f0, T, f1, method, cyclic):
    """A chirp of duration T, repeated when cyclic, else one sweep then 0."""
    if cyclic:
        return a * signal.chirp(np.mod(t, T), f0, T, f1, method=method)
    return np.where(t < T, a * signal.chirp(t, f0, T, f1, method=method), 0.0)


def impulse(t, f, a, offset, duty):
    return a * signal.square(2 * np.pi * f * t, duty) + offset


def saw(t, f, a, offset, width):
    return a * signal.sawtooth(2 * np.pi * f * t, width) + offset


def am(t, fc, fm, a, depth):
    return a * (1 + depth * np.sin(2 * np.pi * fm * t)) * np.sin(2 * np.pi * fc * t)


def fm(t, fc, fm, a, beta):
    return a * np.sin(2 * np.pi * fc * t + beta * np.sin(2 * np.pi * fm * t))


def cases():
    out = []

    def add(name, kind, params, j0, n, fn):
        j = np.arange(j0, j0 + n, dtype=np.float64)
        out.append((name, kind, params, j0, n, fn(j, j / RATE)))

    add("sine 1", 1, {1: 123.0, 2: 1.5, 5: 0.25}, 0, 1500, lambda j, t: 1.5 * np.sin(2 * np.pi * 123.0 * t) + 0.25)
    add("sine 2", 8, {20: 40.0, 21: 0.5, 22: -1.0}, 777, 1500, lambda j, t: 0.5 * np.sin(2 * np.pi * 40.0 * t) - 1.0)
    add("radio, cyclic", 2, {8: 200.0, 9: 2.0, 10: 10.0, 11: 3.0, 47: 0.0125}, 0, 3000,
        lambda j, t: radio(j, 200.0, 2.0, 10.0, 3.0, True, False, 0.0125))
    add("radio, Tukey, once", 2, {8: 200.0, 9: 1.0, 10: 10.0, 11: 3.0, 45: 0.0, 46: 1.0}, 0, 2500,
        lambda j, t: radio(j, 200.0, 1.0, 10.0, 3.0, False, True, 0.0))
    add("noise, deterministic", 3, {12: 0.7, 13: 100.0, 14: 2000.0, 15: 3.0}, 50, 1000,
        lambda j, t: schroeder(t, 0.7, 100.0, 2000.0))
    T = (1000.0 - 10.0) / 5000.0
    add("linear sweep, cyclic", 4, {1: 10.0, 6: 1000.0, 2: 1.2, 3: 1.0, 4: 5000.0, 7: T}, 1800, 1000,
        lambda j, t: sweep(t, 1.2, 10.0, T, 1000.0, "linear", True))
    add("linear sweep, once", 4, {1: 500.0, 6: 100.0, 2: 1.0, 3: 0.0, 4: -4000.0}, 0, 1500,
        lambda j, t: sweep(t, 1.0, 500.0, 0.1, 100.0, "linear", False))
    TL = np.log10(1000.0 / 50.0) / np.log10(2.0) / 2000.0 * 60.0
    add("logarithmic sweep", 5, {1: 50.0, 6: 1000.0, 2: 0.8, 3: 1.0, 4: 2000.0, 7: TL}, 0, 2000,
        lambda j, t: sweep(t, 0.8, 50.0, TL, 1000.0, "logarithmic", True))
    add("impulse", 6, {16: 30.0, 17: 2.0, 18: 0.5, 19: 0.3}, 0, 1500,
        lambda j, t: impulse(t, 30.0, 2.0, 0.5, 0.3))
    add("AM", 9, {23: 500.0, 24: 1.0, 25: 20.0, 26: 0.5}, 0, 1500,
        lambda j, t: am(t, 500.0, 20.0, 1.0, 0.5))
    add("FM", 10, {27: 800.0, 28: 1.5, 29: 15.0, 30: 4.0}, 0, 1500,
        lambda j, t: fm(t, 800.0, 15.0, 1.5, 4.0))
    for ptype, width, name in ((0, 1.0, "rising"), (1, 0.0, "falling"), (2, 0.5, "triangle")):
        add("saw, " + name, 11, {31: 30.0, 32: 1.0, 33: 0.2, 34: float(ptype)}, 0, 1200,
            lambda j, t, width=width: saw(t, 30.0, 1.0, 0.2, width))
    add("saw, once", 11, {31: 30.0, 32: 1.0, 33: 0.0, 34: 0.0, 35: 0.0}, 0, 800,
        lambda j, t: np.where(t * 30.0 < 1, signal.sawtooth(2 * np.pi * 30.0 * t, 1.0), 0.0))
    return out


def fmt(values):
    lines = []
    for i in range(0, len(values), 4):
        lines.append("    " + ", ".join(repr(float(v)) for v in values[i:i + 4]) + ",")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    body = ["// Written by make_dac_vectors.py (numpy, scipy.signal); do not edit.", "#pragma once", "",
            "namespace dac_vectors {", "",
            "struct Param {", "    int index;", "    double value;", "};", "",
            "struct Case {", "    const char* name;", "    int kind;", "    int paramCount;", "    const Param* params;",
            "    long long first;", "    int n;", "    const double* samples;", "};", ""]
    cs = cases()
    for i, (name, kind, params, j0, n, values) in enumerate(cs):
        body.append("inline const Param case%d_params[] = {%s};" % (
            i, ", ".join("{%d, %r}" % (k, float(v)) for k, v in params.items())))
        body.append("inline const double case%d_samples[] = {" % i)
        body.append(fmt(values))
        body.append("};")
        body.append("")
    body.append("inline const Case cases[] = {")
    for i, (name, kind, params, j0, n, values) in enumerate(cs):
        body.append('    {"%s", %d, %d, case%d_params, %d, %d, case%d_samples},' % (name, kind, len(params), i, j0, n, i))
    body.append("};")
    body.append("")
    body.append("} // namespace dac_vectors")
    with open(os.path.join(here, "dac_vectors.h"), "w") as f:
        f.write("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
