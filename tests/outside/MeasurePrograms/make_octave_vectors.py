#!/usr/bin/python3
"""Writes octave_vectors.h: test signals of the fractional-octave programs and
their band powers computed with numpy and scipy.signal.welch / csd.

Bands are those of IEC 61260-1:2014 with base-ten ratios (G = 10^(3/10),
reference 1000 Hz, exact mid-band frequencies, edges fm G^(+-1/(2b))). A band's
power is the sum of the one-sided Welch density (periodic Hann window, 50 %
overlap, no detrend) times the bin width, each bin weighted by the share of its
width inside the band, after scaling the bin by (2 pi f)^(2 order)
(order 1 differentiated, -1 integrated). The bands analysed run from the lowest
one at least two bins wide to the highest whose upper edge is within half the
rate. The frequency weightings are those of IEC 61672-1 (A, C), the classic
B curve normalised at 1 kHz and the IEC 537 D curve.

Run with /usr/bin/python3; the header is committed with this script.
"""
import math
import os

import numpy as np
import scipy.signal as ss

from vector_signals import splitmix64

G = 10 ** 0.3


def signal(sines, noise_amp, seed, rate, n):
    t = np.arange(n) / rate
    x = np.zeros(n)
    for f, a, p in sines:
        x += a * np.sin(2 * np.pi * f * t + p * np.pi / 180)
    if noise_amp:
        x += noise_amp * splitmix64(seed, n)
    return x.astype(np.float32)


def mid(b, x):
    e = x / b if b % 2 else (2 * x + 1) / (2 * b)
    return 1000.0 * G ** e


def edges(b, x):
    m = mid(b, x)
    return m * G ** (-1 / (2 * b)), m * G ** (1 / (2 * b))


def segment(n):
    if n < 16:
        return n
    l = 16
    while l * 2 <= n // 4 and l < 65536:
        l *= 2
    return l


def bands(b, rate, df, max_bands):
    share = G ** (1 / (2 * b)) - G ** (-1 / (2 * b))
    top = int(math.floor(math.log(rate / 2 / 1000) / math.log(G) * b)) + 1
    while edges(b, top)[1] > rate / 2:
        top -= 1
    bottom = int(math.floor(math.log(2 * df / share / 1000) / math.log(G) * b)) - 1
    while mid(b, bottom) * share < 2 * df:
        bottom += 1
    count = min(top - bottom + 1, max_bands)
    return top - count + 1, count


def band_sums(f, p, df, b, order, first, count):
    out = []
    for j in range(count):
        f1, f2 = edges(b, first + j)
        lo = np.maximum(f - df / 2, f1)
        hi = np.minimum(f + df / 2, f2)
        share = np.where(hi > lo, (hi - lo) / df, 0.0)
        share[0] = 0.0
        scale = (2 * np.pi * f[1:]) ** (2 * order)
        w = share.copy()
        w[1:] *= scale
        out.append(np.sum(w * p))
    return np.array(out)


def weighting(kind, f):
    f1, f2, f3, f4 = 20.598997, 107.65265, 737.86223, 12194.217
    ff = f * f
    if kind == 'A':
        r = f4 ** 2 * ff ** 2 / ((ff + f1 ** 2) * np.sqrt((ff + f2 ** 2) * (ff + f3 ** 2)) * (ff + f4 ** 2))
        return 20 * np.log10(r) + 2.000
    if kind == 'C':
        r = f4 ** 2 * ff / ((ff + f1 ** 2) * (ff + f4 ** 2))
        return 20 * np.log10(r) + 0.062
    if kind == 'B':
        def rb(g):
            return f4 ** 2 * g ** 3 / ((g * g + f1 ** 2) * np.sqrt(g * g + 158.48932 ** 2) * (g * g + f4 ** 2))
        return 20 * np.log10(rb(f) / rb(1000.0))
    h = ((1037918.48 - ff) ** 2 + 1080768.16 * ff) / ((9837328 - ff) ** 2 + 11723776 * ff)
    r = f / 6.8966888496476e-5 * np.sqrt(h / ((ff + 79919.29) * (ff + 1345600)))
    return 20 * np.log10(r)


CASES = [
    # name, rate, n, b, order, x sines (f, amplitude, phase deg), x noise, y sines, y noise
    ('third', 8000.0, 16000, 3, 0, [(1000, 1.0, 0), (250, 0.3, 30), (3150, 0.05, 0)], (0.0, 0), None, None),
    ('octave_integrated', 10000.0, 10000, 1, -1, [(125, 2.0, 0), (2000, 0.5, 10)], (0.1, 7), None, None),
    ('twelfth', 48000.0, 48000, 12, 0, [(440, 1.0, 0), (1000, 0.5, 0), (5000, 0.25, 45)], (0.0, 0), None, None),
    ('twentyfourth_diff', 20000.0, 40000, 24, 1, [(300, 1.0, 0), (1234.5, 0.2, 0)], (0.01, 3), None, None),
    ('cross_third', 8000.0, 16000, 3, 0, [(1000, 1.0, 0), (200, 0.5, 0)], (0.2, 11),
     [(1000, 0.8, -45), (200, 0.2, 90), (3000, 0.3, 0)], (0.4, 12)),
    ('cross_octave', 16000.0, 16000, 1, 0, [(500, 1.0, 20), (4000, 0.7, 0)], (0.5, 21),
     [(500, 1.5, 80), (4000, 0.1, 180)], (0.3, 22)),
]


def c_array(name, values, ctype='double'):
    body = ',\n    '.join(', '.join(repr(float(v)) for v in values[i:i + 4]) for i in range(0, len(values), 4))
    return 'inline const %s %s[] = {\n    %s};\n' % (ctype, name, body if len(values) else '0')


def sines_text(sines):
    return '{' + ', '.join('{%r, %r, %r}' % (float(f), float(a), float(p)) for f, a, p in sines) + '}'


def main():
    out = ['// Written by make_octave_vectors.py (numpy %s, scipy %s); do not edit.' % (np.__version__, __import__('scipy').__version__),
           '#pragma once', '#include <cstdint>', '#include <vector>', '', 'namespace octave_vectors {', '',
           'struct Sine {', '    double frequency, amplitude, phaseDeg;', '};', '',
           'struct Case {',
           '    const char* name;',
           '    double rate;',
           '    int n, b, order;',
           '    std::vector<Sine> x;',
           '    double xNoise;',
           '    std::uint64_t xSeed;',
           '    std::vector<Sine> y;',
           '    double yNoise;',
           '    std::uint64_t ySeed;',
           '    int nperseg, first, count;',
           '    const double *centre, *pxx, *pyy, *re, *im;',
           '};', '']
    table = []
    for name, rate, n, b, order, xs, (xa, xseed), ys, yn in CASES:
        x = signal(xs, xa, xseed, rate, n)
        l = segment(n)
        f, pxx = ss.welch(x.astype(np.float64), fs=rate, window='hann', nperseg=l, noverlap=l // 2,
                          detrend=False, scaling='density')
        df = rate / l
        max_bands = 408 if ys else 407
        first, count = bands(b, rate, df, max_bands)
        centre = [mid(b, first + j) for j in range(count)]
        px = band_sums(f, pxx * df, df, b, order, first, count)
        out.append(c_array('%s_centre' % name, centre))
        out.append(c_array('%s_pxx' % name, px))
        pyy_name = re_name = im_name = 'nullptr'
        if ys:
            ya, yseed = yn
            y = signal(ys, ya, yseed, rate, n)
            _, pyy = ss.welch(y.astype(np.float64), fs=rate, window='hann', nperseg=l, noverlap=l // 2,
                              detrend=False, scaling='density')
            _, pxy = ss.csd(x.astype(np.float64), y.astype(np.float64), fs=rate, window='hann', nperseg=l,
                            noverlap=l // 2, detrend=False, scaling='density')
            py = band_sums(f, pyy * df, df, b, order, first, count)
            pr = band_sums(f, pxy.real * df, df, b, order, first, count)
            pi = band_sums(f, pxy.imag * df, df, b, order, first, count)
            out.append(c_array('%s_pyy' % name, py))
            out.append(c_array('%s_re' % name, pr))
            out.append(c_array('%s_im' % name, pi))
            pyy_name, re_name, im_name = '%s_pyy' % name, '%s_re' % name, '%s_im' % name
        else:
            ys, (ya, yseed) = [], (0.0, 0)
        table.append('    {"%s", %r, %d, %d, %d, %s, %r, %d, %s, %r, %d, %d, %d, %d, %s_centre, %s_pxx, %s, %s, %s},' % (
            name, rate, n, b, order, sines_text(xs), xa, xseed, sines_text(ys), ya, yseed, l, first, count,
            name, name, pyy_name, re_name, im_name))
    out.append('inline const std::vector<Case> cases = {')
    out += table
    out.append('};')
    out.append('')
    # Weightings at the exact one-third-octave mid-band frequencies from 10 Hz to 20 kHz.
    freqs = [mid(3, x) for x in range(-20, 14)]
    out.append(c_array('weighting_f', freqs))
    for k in 'ABCD':
        out.append(c_array('weighting_%s' % k, weighting(k, np.array(freqs))))
    out.append('} // namespace octave_vectors')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'octave_vectors.h')
    with open(path, 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
