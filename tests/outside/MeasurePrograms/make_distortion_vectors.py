#!/usr/bin/python3
"""Writes distortion_vectors.h: test signals of the distortion program and the
nine figures computed for them with numpy and scipy.signal.periodogram.

The figures follow IEEE Std 1241 (sine-wave tests of ADCs) on a windowed
spectrum: the mean removed, a 4-term Blackman-Harris window
(scipy.signal.get_window('blackmanharris')), the one-sided power spectral
density; the fundamental is the largest lobe (+-5 bins) away from DC, its
frequency the lobe's power centroid; harmonics 2-10 are the lobes at their
aliased frequencies; the noise is the mean density of the bins left, over the
whole band. Run with /usr/bin/python3; the header is committed with this script.
"""
import math
import os

import numpy as np
import scipy.signal as ss

from vector_signals import splitmix64

LOBE = 5
HARMONICS = range(2, 11)


def signal(case):
    n, fs = case["n"], case["rate"]
    t = np.arange(n) / fs
    x = case["offset"] + case["amplitude"] * np.sin(2 * np.pi * case["frequency"] * t)
    for order, rel, phase in case["harmonics"]:
        x = x + case["amplitude"] * rel * np.sin(2 * np.pi * order * case["frequency"] * t + phase)
    if case["noise"] > 0:
        x = x + case["noise"] * splitmix64(case["seed"], n)
    if case["bits"] > 0:
        q = 2.0 ** (case["bits"] - 1) / case["full_scale"]
        x = np.round(x * q) / q
    return x.astype(np.float32).astype(np.float64)


def lobe_power(p, used, centre, df):
    lo, hi = max(0, centre - LOBE), min(len(p) - 1, centre + LOBE)
    total = 0.0
    for k in range(lo, hi + 1):
        if not used[k]:
            total += p[k]
            used[k] = True
    return total * df


def figures(x, fs, full_scale):
    n = len(x)
    f, p = ss.periodogram(x, fs, window=ss.get_window("blackmanharris", n), detrend="constant",
                          scaling="density", return_onesided=True)
    df = fs / n
    k_count = len(p)
    used = np.zeros(k_count, dtype=bool)
    used[: LOBE + 1] = True
    k0 = LOBE + 1 + int(np.argmax(p[LOBE + 1:]))
    lo, hi = max(0, k0 - LOBE), min(k_count - 1, k0 + LOBE)
    ks = np.arange(lo, hi + 1)
    f0 = float((ks * p[lo:hi + 1]).sum() / p[lo:hi + 1].sum() * df)
    p1 = lobe_power(p, used, k0, df)
    harmonic_powers = []
    for h in HARMONICS:
        fa = math.fmod(h * f0, fs)
        if fa > fs / 2:
            fa = fs - fa
        kh = int(round(fa / df))
        a, b = max(0, kh - 1), min(k_count - 1, kh + 1)
        peak = a + int(np.argmax(p[a:b + 1]))
        harmonic_powers.append(lobe_power(p, used, peak, df))
    hd = sum(harmonic_powers)
    free = ~used
    pn = float(p[free].mean()) * k_count * df if free.any() else 0.0
    spur = max(harmonic_powers) if harmonic_powers else 0.0
    if free.any():
        ks_ = int(np.argmax(np.where(free, p, -1.0)))
        spur = max(spur, lobe_power(p, used.copy(), ks_, df))
    floor = p1 * 1e-20
    thd = math.sqrt(hd / p1)
    thdn = math.sqrt((hd + pn) / p1)
    sfdr = math.sqrt(p1 / max(spur, floor))
    snr = math.sqrt(p1 / max(pn, floor))
    sinad = math.sqrt(p1 / max(hd + pn, floor))
    enob = (20 * math.log10(sinad) - 10 * math.log10(1.5)) / (20 * math.log10(2))
    amplitude = math.sqrt(2 * p1)
    fsr = full_scale / amplitude if full_scale > 0 else 1.0
    enobfs = enob + math.log2(fsr)
    linear = [f0, thd * 100, thdn * 100, sfdr, snr, sinad, enob, fsr, enobfs]
    db = [f0] + [20 * math.log10(v) for v in (thd, thdn, sfdr, snr, sinad)] + [enob, 20 * math.log10(fsr), enobfs]
    return linear, db


CASES = [
    dict(name="two harmonics on whole bins", rate=1000.0, n=1000, frequency=50.0, amplitude=1.0, offset=0.0,
         harmonics=[(2, 0.01, 0.0), (3, 0.005, 0.7)], noise=1e-3, seed=1, bits=0, full_scale=10.0),
    dict(name="between bins with an offset", rate=2000.0, n=4096, frequency=123.37, amplitude=2.5, offset=0.3,
         harmonics=[(3, 0.02, 0.3), (5, 0.01, 1.1)], noise=0.01, seed=7, bits=0, full_scale=5.0),
    dict(name="aliased harmonics", rate=1000.0, n=2000, frequency=410.0, amplitude=1.0, offset=0.0,
         harmonics=[(2, 0.003, 0.0), (3, 0.002, 0.5)], noise=1e-4, seed=3, bits=0, full_scale=1.0),
    dict(name="12-bit quantised sine", rate=48000.0, n=8192, frequency=997.0, amplitude=0.999, offset=0.0,
         harmonics=[], noise=0.0, seed=0, bits=12, full_scale=1.0),
    dict(name="noise-dominated", rate=10000.0, n=5000, frequency=1234.5, amplitude=0.1, offset=-0.05,
         harmonics=[(2, 0.05, 0.2)], noise=0.05, seed=11, bits=0, full_scale=2.0),
]


def c_float(v):
    return repr(float(v))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "distortion_vectors.h")
    lines = [
        "#pragma once",
        "// Written by make_distortion_vectors.py (numpy, scipy.signal.periodogram): the",
        "// distortion program's test signals and their nine figures, linear and in dB.",
        "#include <cstdint>",
        "",
        "namespace kuv::test::distortion_vectors {",
        "",
        "struct Harmonic {",
        "    int order;",
        "    double relative;",
        "    double phase;",
        "};",
        "",
        "struct Case {",
        "    const char* name;",
        "    double rate;",
        "    int n;",
        "    double frequency, amplitude, offset;",
        "    Harmonic harmonics[2];",
        "    int harmonicCount;",
        "    double noise;",
        "    std::uint64_t seed;",
        "    int bits;",
        "    double fullScale;",
        "    double linear[9];",
        "    double decibels[9];",
        "};",
        "",
        "inline constexpr Case kCases[] = {",
    ]
    for case in CASES:
        x = signal(case)
        lin, db = figures(x, case["rate"], case["full_scale"])
        hs = case["harmonics"] + [(0, 0.0, 0.0)] * (2 - len(case["harmonics"]))
        lines.append("    {\"%s\", %s, %d, %s, %s, %s," % (case["name"], c_float(case["rate"]), case["n"],
                                                       c_float(case["frequency"]), c_float(case["amplitude"]),
                                                       c_float(case["offset"])))
        lines.append("     {%s}, %d," % (", ".join("{%d, %s, %s}" % (o, c_float(r), c_float(p)) for o, r, p in hs),
                                          len(case["harmonics"])))
        lines.append("     %s, %duLL, %d, %s," % (c_float(case["noise"]), case["seed"], case["bits"],
                                                 c_float(case["full_scale"])))
        lines.append("     {%s}," % ", ".join("%.17g" % v for v in lin))
        lines.append("     {%s}}," % ", ".join("%.17g" % v for v in db))
    lines += ["};", "", "} // namespace kuv::test::distortion_vectors", ""]
    with open(out, "w", encoding="utf-8") as fh:
        fh.write("\n".join(lines))


if __name__ == "__main__":
    main()
