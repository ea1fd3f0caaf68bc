#!/usr/bin/python3
"""Writes spectral_vectors.h: the analyzer windows, Welch spectra, cross-spectra,
coherence and median filters of fixed test signals, computed with numpy and
scipy.signal, for the tests of the spectrum programs' spectral tools.

The windows are scipy.signal.get_window forms (periodic unless said) in the
analyzer's window order; Hanning is the symmetric Hann; the Rife-Vincent,
3-term Blackman-Harris and Nuttall windows are general_cosine with their
published coefficients. Run with /usr/bin/python3; the header is committed with
this script.
"""
import os

import numpy as np
import scipy.signal as ss
import scipy.signal.windows as sw

from vector_signals import splitmix64


def periodic_cosine(n, a):
    """The periodic general_cosine window (a single point is 1, as get_window gives)."""
    return np.ones(1) if n == 1 else sw.general_cosine(n + 1, a, sym=True)[:-1]


def windows(n):
    rv = np.array([1.0, 1.5, 0.6, 0.1]) / 3.2
    return [
        ss.get_window("boxcar", n),
        ss.get_window("hann", n),
        sw.hann(n, sym=True),
        ss.get_window("hamming", n),
        ss.get_window("blackman", n),
        ss.get_window("bartlett", n),
        ss.get_window(("kaiser", 6.0), n),
        periodic_cosine(n, rv),
        periodic_cosine(n, [0.42323, 0.49755, 0.07922]),
        ss.get_window("blackmanharris", n),
        periodic_cosine(n, [0.355768, 0.487396, 0.144232, 0.012604]),
        ss.get_window("nuttall", n),
        ss.get_window("flattop", n),
    ]


WINDOW_NAMES = ["boxcar", "hann", "hann sym", "hamming", "blackman", "bartlett", "kaiser 6",
                "rife-vincent 4", "blackman-harris 3", "blackman-harris 4", "nuttall",
                "blackman-nuttall", "flattop"]

# The test signal: two tones and noise, and a second one (a delayed, filtered copy plus noise).
FS = 1000.0
N = 2048
t = np.arange(N) / FS
x = 1.5 * np.sin(2 * np.pi * 62.5 * t) + 0.4 * np.cos(2 * np.pi * 190.0 * t + 0.3) + 0.25 + splitmix64(7, N)
b, a = ss.butter(2, 0.3)
y = ss.lfilter(b, a, np.roll(x, 3)) + 0.5 * splitmix64(11, N)

# Welch cases: (nperseg, noverlap, window index, scaling, detrend)
CASES = [
    (256, 128, 1, "density", "constant"),
    (256, 0, 3, "spectrum", "constant"),
    (200, 50, 12, "density", False),
    (255, 100, 6, "spectrum", False),
    (512, 256, 9, "density", "constant"),
]


def arr(name, values, typ="double"):
    body = ",\n".join("    " + ", ".join(repr(float(v)) for v in values[i:i + 6]) for i in range(0, len(values), 6))
    return f"inline const {typ} {name}[] = {{\n{body}\n}};\n"


def main():
    out = ["// Made by make_spectral_vectors.py (numpy, scipy.signal); do not edit.",
           "#pragma once", "#include <cstddef>", "", "namespace spectral_vectors {", ""]
    out.append(f"constexpr double kFs = {FS!r};")
    out.append(f"constexpr std::size_t kN = {N};")
    out.append(arr("kX", x))
    out.append(arr("kY", y))
    for n in (1, 7, 16):
        ws = windows(n)
        out.append(f"// windows of {n} points, in the analyzer's order: " + ", ".join(WINDOW_NAMES))
        out.append(arr(f"kWindows{n}", np.concatenate(ws)))
    out.append("struct WelchCase { std::size_t nperseg, noverlap; int window; int density; int detrend; "
               "const double* pxx; const double* pxyRe; const double* pxyIm; const double* cxy; };")
    for i, (nps, nov, wi, scaling, detrend) in enumerate(CASES):
        w = windows(nps)[wi]
        _, pxx = ss.welch(x, FS, window=w, nperseg=nps, noverlap=nov, detrend=detrend, scaling=scaling)
        _, pxy = ss.csd(x, y, FS, window=w, nperseg=nps, noverlap=nov, detrend=detrend, scaling=scaling)
        _, cxy = ss.coherence(x, y, FS, window=w, nperseg=nps, noverlap=nov, detrend=detrend)
        out.append(arr(f"kPxx{i}", pxx))
        out.append(arr(f"kPxyRe{i}", pxy.real))
        out.append(arr(f"kPxyIm{i}", pxy.imag))
        out.append(arr(f"kCxy{i}", cxy))
    out.append("inline const WelchCase kWelchCases[] = {")
    for i, (nps, nov, wi, scaling, detrend) in enumerate(CASES):
        out.append(f"    {{{nps}, {nov}, {wi}, {1 if scaling == 'density' else 0}, {1 if detrend else 0}, "
                   f"kPxx{i}, kPxyRe{i}, kPxyIm{i}, kCxy{i}}},")
    out.append("};")
    # Median filters of the first 40 samples.
    m = x[:40]
    out.append(arr("kMedianIn", m))
    for k in (1, 3, 5, 9):
        out.append(arr(f"kMedian{k}", ss.medfilt(m, k)))
    out.append("} // namespace spectral_vectors")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spectral_vectors.h")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
