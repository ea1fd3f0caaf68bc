#!/usr/bin/python3
"""Reference output of the single-signal generators as the unit plays them,
from the unit's signal kinds in ../Dac/make_dac_vectors.py (scipy.signal.chirp
linear and logarithmic, sawtooth, square and windows.tukey, AM and FM by
numpy). Sample j of each case is at t = j / 10000 s from the signal's start. Writes member_vectors.h; run from this folder with /usr/bin/python3.
"""
import os
import sys

import numpy as np

# The unit's signal kinds, as the unit's own vectors have them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Dac"))
from make_dac_vectors import RATE, am, fm, impulse, radio, saw, sweep  # noqa: E402

f32 = np.float32


def t_of(n):
    return np.arange(n) / RATE


def lin_sweep():
    f0, f1, speed, a = 100.0, 2100.0, 19000.0, 2.0
    T = float((f32(f1) - f32(f0)) / f32(speed))   # the duration as the component computes it
    return sweep(t_of(1100), a, f0, T, f1, "linear", False)   # not cyclic: one sweep


def log_sweep():
    f0, f1, speed, a = 100.0, 1600.0, 2280.0, 2.0
    T = float(np.log10(f32(f1) / f32(f0)) / np.log10(f32(2)) / f32(speed) * f32(60))
    return sweep(t_of(1100), a, f0, T, f1, "logarithmic", False)


cases = [("kLinearSweep", lin_sweep()), ("kLogSweep", log_sweep()),
         ("kSawRising", saw(t_of(400), 50.0, 1.5, 0.25, 1.0)), ("kSawFalling", saw(t_of(400), 50.0, 1.5, 0.25, 0.0)),
         ("kSawTriangle", saw(t_of(400), 50.0, 1.5, 0.25, 0.5)), ("kImpulse", impulse(t_of(400), 50.0, 1.0, 0.5, 0.25)),
         ("kRadio", radio(np.arange(1100.0), 1000.0, 1.0, 20.0, 5.0, True, False, 0.01)),
         ("kRadioTukey", radio(np.arange(700.0), 1000.0, 1.0, 20.0, 5.0, True, True, 0.01)),
         ("kAm", am(t_of(600), 500.0, 20.0, 1.0, 0.5)), ("kFm", fm(t_of(600), 500.0, 20.0, 1.0, 3.0))]

with open("member_vectors.h", "w") as out:
    out.write("#pragma once\n// Made by make_member_vectors.py: the generators' output from t = 0 at 10000 Hz.\n\n")
    out.write("namespace member_vectors {\n\nconstexpr double kRate = %g;\n" % RATE)
    for name, v in cases:
        rows = ",\n    ".join(", ".join("%.9e" % x for x in v[i:i + 6]) for i in range(0, len(v), 6))
        out.write("\nconstexpr double %s[] = {\n    %s,\n};\n" % (name, rows))
    out.write("\n} // namespace member_vectors\n")
