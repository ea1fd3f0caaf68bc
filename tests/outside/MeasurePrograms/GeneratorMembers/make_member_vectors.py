#!/usr/bin/python3
"""Reference output of the single-signal generators as the unit plays them:
scipy.signal.chirp (linear, logarithmic), sawtooth, square and windows.tukey,
AM and FM by numpy. Sample j of each case is at t = j / 10000 s from the
signal's start. Writes member_vectors.h; run from this folder with /usr/bin/python3.
"""
import numpy as np
from scipy import signal

RATE = 10000.0
f32 = np.float32


def lin_sweep():
    f0, f1, speed, a = 100.0, 2100.0, 19000.0, 2.0
    T = float((f32(f1) - f32(f0)) / f32(speed))   # the duration as the component computes it
    t = np.arange(1100) / RATE
    v = a * signal.chirp(t, f0, T, f1, method="linear")
    return np.where(t < T, v, 0.0)   # not cyclic: one sweep


def log_sweep():
    f0, f1, speed, a = 100.0, 1600.0, 2280.0, 2.0
    T = float(np.log10(f32(f1) / f32(f0)) / np.log10(f32(2)) / f32(speed) * f32(60))
    t = np.arange(1100) / RATE
    v = a * signal.chirp(t, f0, T, f1, method="logarithmic")
    return np.where(t < T, v, 0.0)


def saw(width):
    f, a, offset = 50.0, 1.5, 0.25
    t = np.arange(400) / RATE
    return a * signal.sawtooth(2 * np.pi * f * t, width) + offset


def impulse():
    f, a, offset, duty = 50.0, 1.0, 0.5, 0.25
    t = np.arange(400) / RATE
    return a * signal.square(2 * np.pi * f * t, duty) + offset


def radio(tukey, n):
    f, a, fr, periods, delay = 1000.0, 1.0, 20.0, 5.0, 0.01
    t = np.arange(n) / RATE - delay
    m = np.floor(t * fr)
    tau = t - m / fr
    length = periods / f
    v = np.where((t >= 0) & (tau < length), a * np.sin(2 * np.pi * f * tau), 0.0)
    if tukey:
        burst = int(np.floor(length * RATE + 1e-9))
        w = signal.windows.tukey(burst, 0.5)
        k = np.clip(np.floor(tau * RATE + 1e-9).astype(int), 0, burst - 1)
        v = v * w[k]
    return v


def am():
    fc, fm, a, m = 500.0, 20.0, 1.0, 0.5
    t = np.arange(600) / RATE
    return a * (1 + m * np.sin(2 * np.pi * fm * t)) * np.sin(2 * np.pi * fc * t)


def fm():
    fc, fm_, a, beta = 500.0, 20.0, 1.0, 3.0
    t = np.arange(600) / RATE
    return a * np.sin(2 * np.pi * fc * t + beta * np.sin(2 * np.pi * fm_ * t))


cases = [("kLinearSweep", lin_sweep()), ("kLogSweep", log_sweep()), ("kSawRising", saw(1.0)),
         ("kSawFalling", saw(0.0)), ("kSawTriangle", saw(0.5)), ("kImpulse", impulse()),
         ("kRadio", radio(False, 1100)), ("kRadioTukey", radio(True, 700)), ("kAm", am()), ("kFm", fm())]

with open("member_vectors.h", "w") as out:
    out.write("#pragma once\n// Made by make_member_vectors.py: the generators' output from t = 0 at 10000 Hz.\n\n")
    out.write("namespace member_vectors {\n\nconstexpr double kRate = %g;\n" % RATE)
    for name, v in cases:
        rows = ",\n    ".join(", ".join("%.9e" % x for x in v[i:i + 6]) for i in range(0, len(v), 6))
        out.write("\nconstexpr double %s[] = {\n    %s,\n};\n" % (name, rows))
    out.write("\n} // namespace member_vectors\n")
