#!/usr/bin/python3
"""Writes synchro_dac_vectors.h: the synchronous generator unit's signal kinds
sampled at 10000 per second, from numpy and scipy.signal (square, chirp)."""
import numpy as np
from scipy import signal

RATE = 10000.0
N = 1200
t = np.arange(N) / RATE
SQ2 = np.sqrt(2.0)


def sine(F, level, shift, phase):
    return level * SQ2 * np.sin(2 * np.pi * F * t + np.deg2rad(phase)) + shift


def pulse(F, amplitude, shift, duty, phase):
    return shift + amplitude * (signal.square(2 * np.pi * F * t + np.deg2rad(phase), duty) + 1) / 2


def sweep(level, f0, f1, T, inversion):
    if inversion:
        f0, f1 = f1, f0
    tau = np.mod(t, T)
    return level * SQ2 * signal.chirp(tau, f0, T, f1, method='logarithmic', phi=-90)


def radio(level, fill, follow, shift, count, add_level, add_phase):
    period = 1.0 / follow
    def burst(lv, tau):
        on = (tau >= 0) & (tau < count / fill)
        return np.where(on, lv * SQ2 * np.sin(2 * np.pi * fill * tau), 0.0)
    tau = np.mod(t * follow, 1.0) * period
    add = np.mod(t * follow - add_phase / 360.0, 1.0) * period
    return shift + burst(level, tau) + burst(add_level, add)


# name, kind, common frequency, {parameter: value}, samples
cases = [
    ('sine', 0, 50.0, {10: 2.0, 11: 0.5, 12: 30.0}, sine(50.0, 2.0, 0.5, 30.0)),
    ('sine_default', 0, 1.0, {}, sine(1.0, 1.0, 0.0, 0.0)),
    ('pulse', 1, 30.0, {20: 3.0, 21: -1.0, 22: 0.3, 23: 45.0}, pulse(30.0, 3.0, -1.0, 0.3, 45.0)),
    ('sweep_up', 3, 1.0, {40: 1.5, 41: 20.0, 42: 400.0, 43: 0.0513, 45: 0.0}, sweep(1.5, 20.0, 400.0, 0.0513, False)),
    ('sweep_inverted', 3, 1.0, {40: 1.0, 41: 20.0, 42: 400.0, 43: 0.0513, 45: 1.0},
     sweep(1.0, 20.0, 400.0, 0.0513, True)),
    ('radio', 4, 1.0, {50: 2.0, 51: 500.0, 52: 50.0, 53: 0.25, 54: 3.0, 55: 0.5, 56: 180.0},
     radio(2.0, 500.0, 50.0, 0.25, 3, 0.5, 180.0)),
    ('unknown_kind', 7, 50.0, {10: 2.0}, np.zeros(N)),
]

with open('synchro_dac_vectors.h', 'w') as f:
    f.write('// Made by make_synchro_dac_vectors.py (numpy, scipy.signal); do not edit.\n#pragma once\n\n')
    f.write('namespace synchro_dac_vectors {\n\n')
    f.write('constexpr double kRate = %r;\nconstexpr int kSamples = %d;\n\n' % (RATE, N))
    f.write('struct Param { int number; double value; };\n')
    f.write('struct Case { const char* name; int kind; double frequency; int params; Param param[8]; double y[kSamples]; };\n\n')
    f.write('inline const Case cases[] = {\n')
    for name, kind, F, params, y in cases:
        plist = ', '.join('{%d, %r}' % (k, float(v)) for k, v in params.items()) or '{0, 0.0}'
        f.write('    {"%s", %d, %r, %d, {%s},\n     {' % (name, kind, F, len(params), plist))
        for i, v in enumerate(y):
            f.write('%.17g,' % v)
            if i % 8 == 7:
                f.write('\n      ')
        f.write('}},\n')
    f.write('};\n\n} // namespace synchro_dac_vectors\n')
