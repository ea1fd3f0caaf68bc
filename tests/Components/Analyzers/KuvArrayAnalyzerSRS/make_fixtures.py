#!/usr/bin/python3
# Writes srs_fixtures.h: a half-sine shock, its frequency series and its shock
# response spectrum twice: by a plain numpy transcription of the recursion and
# by scipy's first-order-hold discretisation of the oscillator
# H(s) = (2 xi w s + w^2) / (s^2 + 2 xi w s + w^2).
import numpy as np
from scipy import signal

fs, f1, fl, n_oct, xi = 10000.0, 20.0, 2000.0, 6, 0.05
t = np.arange(400) / fs
x = np.where(t < 0.002, np.sin(np.pi * t / 0.002), 0.0).astype(np.float32)

def series(n, f1, fl):
    out, f = [], f1
    m = np.power(2.718281828459045, np.log(2.0) / (n - 1)) if n > 1 else 0
    while f < fl:
        out.append(f)
        g = f
        if n - 1 > 1:
            for _ in range(n - 2):
                g *= m
                out.append(g)
        f *= 2
    return np.array(out)

def recursion(xd, fn):
    w = 6.28318530718 * fn
    T = 1 / fs
    h = (w * T) ** 2
    a1 = (1 - 2 * xi * xi) * h + 2 * xi * w * T
    a2 = 2 * xi * xi * h - 2 * xi * w * T
    b0 = (0.16666666666666666 - xi * 0.6666666666666666 * xi) * h + w * xi * T
    b1 = (1 - xi * xi) * (h * 0.6666666666666666)
    b2 = (xi * 1.3333333333333333 * xi + 0.16666666666666666) * h - w * xi * T
    # y[i] = b0 x[i] + b1 x[i-1] + b2 x[i-2] + (2 - a1) y[i-1] - (1 + a2) y[i-2]
    y = signal.lfilter([b0, b1, b2], [1.0, -(2 - a1), 1 + a2], xd)
    return max(abs(y.min()), abs(y.max()))

def foh(xd, fn):
    w = 2 * np.pi * fn
    num, den = [2 * xi * w, w * w], [1.0, 2 * xi * w, w * w]
    bd, ad, _ = signal.cont2discrete((num, den), 1 / fs, method="foh")
    y = signal.lfilter(np.ravel(bd), ad, xd)
    return max(abs(y.min()), abs(y.max()))

freqs = series(n_oct, f1, fl)
xd = x.astype(np.float64)
transcription = np.array([recursion(xd, f) for f in freqs])
reference = np.array([foh(xd, f) for f in freqs])

def floats(name, v):
    return "inline const std::vector<double> %s = {%s};\n" % (name, ", ".join("%.17g" % a for a in v))

with open("srs_fixtures.h", "w") as out:
    out.write("// Written by make_fixtures.py; do not edit.\n#pragma once\n#include <vector>\n\nnamespace srsref {\n\n")
    out.write("constexpr double fs = %r, f1 = %r, fl = %r, xi = %r;\nconstexpr int perOctave = %d;\n" % (fs, f1, fl, xi, n_oct))
    out.write("inline const std::vector<float> shock = {%s};\n" % ", ".join("%.9ef" % a for a in x))
    out.write(floats("frequencies", freqs))
    out.write(floats("transcription", transcription))
    out.write(floats("foh", reference))
    out.write("\n} // namespace srsref\n")
