#!/usr/bin/python3
"""Measures scipy.signal.welch and numpy.fft.rfft on the data of bench_spectrum_fft
(65,536 samples: a 50 Hz sine at 1 kHz plus splitmix64 noise) and writes the
figures into spectrum_welch_scipy.h, which bench_spectrum_fft prints beside its
own. Run with /usr/bin/python3 on the machine the benchmark runs on; the header
is committed with this script.
"""
import os
import platform
import sys
import timeit

import numpy as np
import scipy
import scipy.signal as ss

# The splitmix64 noise of the test vectors.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "outside", "MeasurePrograms"))
from vector_signals import splitmix64  # noqa: E402

N = 65536
FS = 1000.0
NPERSEG = 4096
NOVERLAP = 2048


def best_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=7)) / number * 1e6


def cpu():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def main():
    x = np.sin(2 * np.pi * 50.0 * np.arange(N) / FS) + splitmix64(3, N)
    welch = lambda: ss.welch(x, FS, window="hann", nperseg=NPERSEG, noverlap=NOVERLAP, detrend="constant",
                             scaling="density")
    rfft = lambda: np.fft.rfft(x)
    welch_us = best_us(welch, 20)
    rfft_us = best_us(rfft, 200)
    _, pxx = welch()
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spectrum_welch_scipy.h")
    with open(path, "w") as f:
        f.write("// Written by spectrum_welch_scipy.py; do not edit.\n#pragma once\n\n")
        f.write("namespace spectrum_peer {\n")
        f.write(f"constexpr double kScipyWelchMicros = {welch_us:.3f};   // scipy.signal.welch, best of 7 x 20\n")
        f.write(f"constexpr double kNumpyRfftMicros = {rfft_us:.3f};    // numpy.fft.rfft, best of 7 x 200\n")
        f.write(f"constexpr double kScipyPxx50Hz = {pxx[int(round(50.0 * NPERSEG / FS))]!r};   // Pxx at 50 Hz\n")
        f.write(f'constexpr const char* kMeasuredWith = "scipy {scipy.__version__}, numpy {np.__version__}, '
                f'{cpu()}";\n')
        f.write("} // namespace spectrum_peer\n")


if __name__ == "__main__":
    main()
