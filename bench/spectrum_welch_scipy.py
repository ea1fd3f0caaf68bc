#!/usr/bin/python3
"""Measures scipy.signal.welch and numpy.fft.rfft on the data of bench_spectrum_fft
(65,536 samples: a 50 Hz sine at 1 kHz plus splitmix64 noise) and prints
"welch_us rfft_us pxx_50hz versions" on one line; bench_spectrum_fft runs it
with /usr/bin/python3 and prints the figures beside its own.
"""
import os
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


def main():
    x = np.sin(2 * np.pi * 50.0 * np.arange(N) / FS) + splitmix64(3, N)
    welch = lambda: ss.welch(x, FS, window="hann", nperseg=NPERSEG, noverlap=NOVERLAP, detrend="constant",
                             scaling="density")
    rfft = lambda: np.fft.rfft(x)
    welch_us = best_us(welch, 20)
    rfft_us = best_us(rfft, 200)
    _, pxx = welch()
    print(f"{welch_us:.3f} {rfft_us:.3f} {pxx[int(round(50.0 * NPERSEG / FS))]!r} "
          f"scipy-{scipy.__version__},numpy-{np.__version__}")


if __name__ == "__main__":
    main()
