#!/usr/bin/python3
"""Gains of the MSK-64 component's signal path at the test frequency, written
as msk64_reference.h: the band filter (Butterworth high-pass at the lower edge
in series with a low-pass at the upper one, each of the order the automatic
choice gives for its relative cut-off) and the three-tap differentiator
y = fs (x[n] - x[n-2]) / 2."""
import numpy as np
from scipy import signal


def order_for(r):
    d = 0.5 - r if r > 0.25 else r
    return 12 if d > 0.1 else 10 if d > 0.05 else 8 if d > 0.02 else 6 if d > 0.005 else 4 if d > 0.0001 else 2


def band_gain(fs, low, high, f):
    h = 1.0 + 0j
    for edge, kind in ((low, "highpass"), (high, "lowpass")):
        r = edge / fs
        b, a = signal.butter(order_for(r), 2 * r, btype=kind)
        _, resp = signal.freqz(b, a, worN=[f], fs=fs)
        h *= resp[0]
    return abs(h)


def diff_gain(fs, f):
    _, resp = signal.freqz([fs / 2, 0, -fs / 2], [1], worN=[f], fs=fs)
    return abs(resp[0])


cases = [
    ("kBandGain100", band_gain(100.0, 1.0, 10.0, 4.0), "100 Hz, band 1-10 Hz, 4 Hz"),
    ("kBandGain200", band_gain(200.0, 1.0, 10.0, 4.0), "200 Hz, band 1-10 Hz, 4 Hz"),
    ("kBandGain100Low2", band_gain(100.0, 2.0, 10.0, 4.0), "100 Hz, band 2-10 Hz, 4 Hz"),
    ("kDiffGain100", diff_gain(100.0, 4.0), "100 Hz differentiator, 4 Hz"),
]
with open(__file__.replace(".py", ".h"), "w") as out:
    out.write("#pragma once\n// Made by msk64_reference.py (scipy.signal butter and freqz); do not edit.\n\n")
    out.write("constexpr double kTestFrequency = 4.0;\n")
    for name, value, what in cases:
        out.write(f"constexpr double {name} = {value!r};   // {what}\n")
