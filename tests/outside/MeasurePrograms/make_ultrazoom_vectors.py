#!/usr/bin/python3
"""Writes ultrazoom_vectors.h: zoom spectra of test signals computed with
scipy.signal.zoom_fft (m points from f0 with the given step, endpoint
included), the reference of the ultra-zoom program's chirp-z transform.

Signal k: x[n] = sum of a * sin(2 pi f n / fs + phase) over its tones, plus its
offset, each sample rounded to float32 (as the test makes it). Run with
/usr/bin/python3; the header is committed with this script.
"""
import math
import os

import numpy as np
import scipy.signal as ss

CASES = [
    # fs, n, offset, tones (amplitude, frequency, phase in degrees), f0, step, m
    dict(fs=1000.0, n=2000, offset=0.1, tones=[(1.5, 50.03, 30.0), (0.4, 50.6, 0.0)], f0=49.0, step=0.05, m=41),
    dict(fs=2048.0, n=3000, offset=0.0, tones=[(0.8, 123.456, 90.0), (0.05, 125.0, -45.0)], f0=120.0, step=0.01,
         m=700),
    dict(fs=1000.0, n=10000, offset=0.0, tones=[(1.0, 1.0, 0.0)], f0=0.8, step=0.1, m=3),
    dict(fs=500.0, n=4096, offset=-0.2, tones=[(2.0, 10.25, 10.0)], f0=9.5, step=0.025, m=64),
]


def signal(c):
    n = np.arange(c["n"])
    x = np.full(c["n"], c["offset"])
    for a, f, p in c["tones"]:
        x = x + a * np.sin(2 * math.pi * f * n / c["fs"] + math.radians(p))
    return x.astype(np.float32)


def main():
    out = []
    out.append("#pragma once\n// Made by make_ultrazoom_vectors.py (scipy.signal.zoom_fft); do not edit.\n")
    out.append("#include <cstddef>\n\nnamespace ultrazoom_vectors {\n\n")
    out.append("struct Tone {\n    double amplitude, frequency, phaseDeg;\n};\n\n")
    out.append("struct Case {\n    double fs;\n    std::size_t n;\n    double offset;\n    Tone tones[2];\n"
               "    std::size_t toneCount;\n    double f0, step;\n    std::size_t m;\n    const double* re;\n"
               "    const double* im;\n};\n\n")
    for k, c in enumerate(CASES):
        x = signal(c).astype(np.float64)
        f1 = c["f0"] + (c["m"] - 1) * c["step"]
        X = ss.zoom_fft(x, [c["f0"], f1], m=c["m"], fs=c["fs"], endpoint=True)
        out.append("constexpr double kRe%d[] = {%s};\n" % (k, ", ".join(repr(float(v)) for v in X.real)))
        out.append("constexpr double kIm%d[] = {%s};\n\n" % (k, ", ".join(repr(float(v)) for v in X.imag)))
    out.append("constexpr Case kCases[] = {\n")
    for k, c in enumerate(CASES):
        tones = ", ".join("{%r, %r, %r}" % t for t in c["tones"])
        if len(c["tones"]) == 1:
            tones += ", {0, 0, 0}"
        out.append("    {%r, %d, %r, {%s}, %d, %r, %r, %d, kRe%d, kIm%d},\n" %
                   (c["fs"], c["n"], c["offset"], tones, len(c["tones"]), c["f0"], c["step"], c["m"], k, k))
    out.append("};\n\n} // namespace ultrazoom_vectors\n")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ultrazoom_vectors.h")
    with open(path, "w") as f:
        f.write("".join(out))
    print(path)


if __name__ == "__main__":
    main()
