#!/usr/bin/python3
# Reference outputs of the hydraulic slope deviation filter: per control point
# two Butterworth low-pass filters (scipy.signal.butter, the automatic order
# rule of the double-precision internal filter) run by scipy.signal.lfilter
# each started in the steady state of the first value (scipy.signal.lfilter_zi
# times that value); output = difference of the two. A reset re-primes on that
# array.
# Writes hydroslope_vectors.h next to this script.
import os
import numpy as np
from scipy import signal


def order_for(r):
    d = 0.5 - r if r > 0.25 else r
    return 12 if d > 0.1 else 10 if d > 0.05 else 8 if d > 0.02 else 6 if d > 0.005 else 4 if d > 0.0001 else 2


def design(fc, fs):
    lower = fs / 500000.0
    upper = fs * 0.5 - lower
    a = min(max(fc, lower), upper)
    r = a / fs
    return signal.butter(order_for(r), 2 * r, 'lowpass')


def run(points, fs, fc1, fc2, arrays, resets):
    n, steps = points.shape[1], arrays
    taps = [design(fc1, fs), design(fc2, fs)]
    zi = [[None] * n, [None] * n]
    out = np.zeros((steps, n), dtype=np.float32)
    valid = np.zeros(steps, dtype=np.int32)
    reprime = True
    for t in range(steps):
        x = points[t].astype(np.float64)
        if reprime or t in resets:
            for k in range(2):
                b, a = taps[k]
                for i in range(n):
                    zi[k][i] = signal.lfilter_zi(b, a) * x[i]
            reprime = False
            continue
        y = np.zeros((2, n))
        for k in range(2):
            b, a = taps[k]
            for i in range(n):
                yy, zi[k][i] = signal.lfilter(b, a, [x[i]], zi=zi[k][i])
                y[k, i] = yy[0]
        out[t] = (y[0] - y[1]).astype(np.float32)
        valid[t] = 1
    return out, valid


def lit(v):
    s = f'{float(v):.9g}'
    return (s if ('.' in s or 'e' in s) else s + '.0') + 'f'


def inputs(n, steps, fs, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(steps)[:, None] / fs
    base = 1.0 + 0.3 * np.arange(n)[None, :]
    x = base + 0.02 * np.sin(2 * np.pi * 0.003 * t + np.arange(n)[None, :]) + 0.002 * rng.standard_normal((steps, n))
    x[steps // 3:, n - 1] -= 0.05   # a drop on the last point
    return x.astype(np.float32)


cases = [
    # name, points, fs, fc1, fc2, arrays, reset arrays
    ('slow', 4, 1.0, 0.02, 0.005, 400, [250]),
    ('fast', 2, 10.0, 0.3, 1.5, 200, [120]),
]

lines = ['// Written by make_hydroslope_vectors.py (numpy, scipy); do not edit.', '#pragma once',
         '#include <cstdint>', '', 'namespace hydroslope_vectors {', '']
for name, n, fs, fc1, fc2, steps, resets in cases:
    x = inputs(n, steps, fs, 7 + n)
    out, valid = run(x, fs, fc1, fc2, steps, set(resets))
    lines.append(f'namespace {name} {{')
    lines.append(f'inline constexpr int kPoints = {n};')
    lines.append(f'inline constexpr int kArrays = {steps};')
    lines.append(f'inline constexpr double kInputFrequency = {fs!r};')
    lines.append(f'inline constexpr double kCutoff1 = {fc1!r};')
    lines.append(f'inline constexpr double kCutoff2 = {fc2!r};')
    lines.append('inline constexpr int kResets[] = {' + ', '.join(str(r) for r in resets) + '};')
    lines.append('inline constexpr float kInput[] = {')
    lines += ['    ' + ', '.join(lit(v) for v in row) + ',' for row in x]
    lines.append('};')
    lines.append('inline constexpr std::int8_t kValid[] = {')
    lines += ['    ' + ', '.join(str(int(v)) for v in valid[i:i + 40]) + ',' for i in range(0, steps, 40)]
    lines.append('};')
    lines.append('inline constexpr float kOutput[] = {')
    lines += ['    ' + ', '.join(lit(v) for v in row) + ',' for row in out]
    lines.append('};')
    lines.append(f'}} // namespace {name}')
    lines.append('')
lines.append('} // namespace hydroslope_vectors')
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'hydroslope_vectors.h'), 'w') as f:
    f.write('\n'.join(lines) + '\n')
