#!/usr/bin/python3
"""Writes cross_spectrum_vectors.h: the arrays the cross-spectrum program
publishes for two fixed test signals, computed with numpy and scipy.signal.

x is two tones and noise; y is the 50 Hz tone delayed, doubled and with noise
of its own, so H12 at 50 Hz is 2 at +30 degrees and the coherence there is
near 1. For each case (segment length, window, processing) the header holds the
frequencies, |Pxy|, Re and Im of Pxy (each times (2 pi f)^(2 order) of the
processing), the phase of Pxy in degrees, the coherence, the self-noise
(1 - coherence) * Pyy (times the same factor) and H12 = Pxy / Pxx, with
Pxy = scipy.signal.csd(x, y), Pxx and Pyy = scipy.signal.welch, the coherence
= scipy.signal.coherence; half-overlapping segments, constant detrend, density
scaling. Run with /usr/bin/python3; the header is committed with this script.
"""
import os

import numpy as np
import scipy.signal as ss

FS = 1000.0
N = 2048

# (segment length, window index of the program, scipy window, processing index)
CASES = [
    (256, 1, "hann", 2),
    (200, 3, "hamming", 2),
    (256, 0, "boxcar", 3),
    (128, 12, "flattop", 0),
]


def signals():
    rng = np.random.default_rng(20261227)
    t = np.arange(N) / FS
    x = np.sin(2 * np.pi * 50 * t) + 0.5 * np.sin(2 * np.pi * 120 * t) + 0.3 * rng.standard_normal(N)
    y = 2 * np.sin(2 * np.pi * 50 * t + np.pi / 6) + 0.3 * rng.standard_normal(N)
    # The program reads float channels: the vectors start from float32 values.
    return x.astype(np.float32).astype(np.float64), y.astype(np.float32).astype(np.float64)


def case_arrays(x, y, nperseg, window, processing):
    w = ss.get_window(window, nperseg)
    kw = dict(fs=FS, window=w, nperseg=nperseg, noverlap=nperseg // 2, detrend="constant", scaling="density")
    f, pxy = ss.csd(x, y, **kw)
    _, pxx = ss.welch(x, **kw)
    _, pyy = ss.welch(y, **kw)
    with np.errstate(invalid="ignore", divide="ignore"):
        _, coh = ss.coherence(x, y, **{k: v for k, v in kw.items() if k != "scaling"})
    order = 2 - processing
    omega = 2 * np.pi * f
    with np.errstate(divide="ignore"):
        g = np.where(omega == 0, 0.0, omega ** (2.0 * order)) if order != 0 else np.ones_like(f)
    # Where a power is 0 (the DC bin of a boxcar after the detrend) the program gives 0.
    with np.errstate(invalid="ignore", divide="ignore"):
        h = np.where(pxx > 0, pxy / np.where(pxx > 0, pxx, 1), 0)
    coh = np.nan_to_num(coh)
    return [
        f,
        np.abs(pxy) * g,
        pxy.real * g,
        pxy.imag * g,
        np.degrees(np.angle(pxy)),
        coh,
        (1 - coh) * pyy * g,
        h.real,
        h.imag,
    ]


def array(name, values, kind="double"):
    body = ", ".join(repr(float(v)) for v in values)
    return f"inline const {kind} {name}[] = {{{body}}};\n"


def main():
    x, y = signals()
    out = ["// Made by make_cross_spectrum_vectors.py (numpy, scipy.signal); do not edit.\n",
           "#pragma once\n#include <cstddef>\n\nnamespace cross_spectrum_vectors {\n\n",
           f"constexpr double kFs = {FS!r};\nconstexpr std::size_t kN = {N};\n",
           array("kX", x), array("kY", y)]
    names = []
    for i, (nperseg, index, window, processing) in enumerate(CASES):
        arrays = case_arrays(x, y, nperseg, window, processing)
        prefix = f"kCase{i}"
        labels = ["Freq", "Abs", "Re", "Im", "Phase", "Coherence", "SelfNoise", "ReH", "ImH"]
        for label, a in zip(labels, arrays):
            out.append(array(prefix + label, a))
        names.append((nperseg, index, processing, prefix, len(arrays[0])))
    out.append("\nstruct Case {\n    std::size_t nperseg;\n    int window;\n    int processing;\n"
               "    std::size_t bins;\n    const double *freq, *abs, *re, *im, *phase, *coherence, *selfNoise, *reH, *imH;\n};\n")
    out.append("inline const Case kCases[] = {\n")
    for nperseg, index, processing, p, bins in names:
        fields = ", ".join(p + s for s in ["Freq", "Abs", "Re", "Im", "Phase", "Coherence", "SelfNoise", "ReH", "ImH"])
        out.append(f"    {{{nperseg}, {index}, {processing}, {bins}, {fields}}},\n")
    out.append("};\n\n} // namespace cross_spectrum_vectors\n")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cross_spectrum_vectors.h")
    with open(path, "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
