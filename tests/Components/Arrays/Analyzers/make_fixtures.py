#!/usr/bin/python3
# Writes analyzer_fixtures.h: input arrays and the results numpy/scipy give for
# them, for the array analyzer tests. Run once with Debian's python3 (numpy,
# scipy); the header is committed and the build never runs this script.
import numpy as np
from scipy import integrate, ndimage, signal

f32 = np.float32
out = []


def lit(v):
    text = "%.9g" % f32(v)
    if not any(ch in text for ch in ".e"):
        text += ".0"
    return text + "f"


def arr(name, values):
    values = np.asarray(values, dtype=f32)
    body = ", ".join(lit(v) for v in values)
    out.append("inline const std::vector<float> %s = {%s};" % (name, body))


def num(name, value):
    out.append("constexpr float %s = %s;" % (name, lit(f32(value))))


rng = np.random.default_rng(21)

# ---- array -> number --------------------------------------------------------------------


def rms_over_half_periods(x):
    # RMS between the first crossing of the mid level and the last crossing back,
    # when that part is longer than a third of the array; else of the whole array.
    x = x.astype(f32)
    n = len(x)
    mid = f32((x.min() + x.max()) * f32(0.5))
    state = x > mid
    changes = np.nonzero(state[1:] != state[0])[0]
    if len(changes):
        start = int(changes[0]) + 1
        entered = state[start]
    else:
        start, entered = -1, state[0]
    leaving = np.nonzero((state[:-1] == entered) & (state[1:] != entered))[0]
    end = int(leaving[-1]) if len(leaving) else -1
    part = x[start:end] if end - start > int(n / 3) else x
    return np.sqrt(np.mean(part.astype(np.float64) ** 2))


reductions = {
    "mixed": rng.normal(0.0, 3.0, 16),
    "sine": 2.0 + 3.0 * np.sin(2 * np.pi * 3.3 * np.arange(64) / 64 + 0.4),
    "ramp": np.linspace(-2.0, 7.0, 10),
    "alternating": np.array([1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1]),
    "pair": np.array([2.0, 4.0]),
}
level = 1.5
out.append("// Reductions; upindex for the level %g." % level)
num("kReperLevel", level)
names = []
for name, x in reductions.items():
    x = x.astype(f32)
    key = "red_" + name
    arr(key, x)
    up = np.nonzero(x >= f32(level))[0]
    out.append(
        "inline const ReductionExpect %s_expect = {%s, %d, %s, %d, %s, %s, %s, %s, %s, %d};"
        % (key, lit(x.min()), int(np.argmin(x)), lit(x.max()), int(np.argmax(x)), lit(np.sum(x.astype(np.float64))),
           lit(np.mean(x.astype(np.float64))), lit(np.std(x.astype(np.float64), ddof=1)), lit(np.ptp(x)),
           lit(rms_over_half_periods(x)), int(up[0]) if len(up) else -1))
    names.append(key)
out.append("inline const std::vector<std::pair<const std::vector<float>*, const ReductionExpect*>> reductionCases = {%s};"
           % ", ".join("{&%s, &%s_expect}" % (k, k) for k in names))

# ---- array -> array ----------------------------------------------------------------------------
positive = rng.uniform(0.01, 5.0, 24).astype(f32)
signed = rng.normal(0.5, 2.0, 24).astype(f32)
signed[np.argmax(signed)] = abs(signed.max()) + 1.0   # a positive maximum
arr("ew_positive", positive)
arr("ew_signed", signed)
p64 = positive.astype(np.float64)
s64 = signed.astype(np.float64)
arr("ew_db_default", 20.0 * np.log10(p64 / 0.001))
arr("ew_db_ref2_factor10", 10.0 * np.log10(p64 / 2.0))
integral = integrate.cumulative_trapezoid(s64, dx=0.5, initial=0)
arr("ew_integ_dt05", integral)
arr("ew_integ_dt05_nomean", integral - integral.mean())
arr("ew_norm", s64 / s64.max())
for w in (3, 5):
    arr("ew_median_%d" % w, ndimage.median_filter(signed, size=w, mode="nearest"))
arr("ew_diff", np.diff(s64))
arr("ew_abs", np.abs(signed))
arr("ew_sort_down", np.sort(signed)[::-1])
arr("ew_sort_up", np.sort(signed))
lvl, width = 0.5, 2.0
hi, lo = f32(lvl + width * 0.5), f32(lvl - width * 0.5)
clipped = np.clip(signed, lo, hi)
arr("ew_restrict_extreme", clipped)
leveled = clipped.copy()
for bound in (hi, lo):
    near = np.abs(leveled + bound) * f32(5e-5) >= np.abs(leveled - bound)
    leveled[near] = f32(lvl)
arr("ew_restrict_level", leveled)
c = 2.5
num("kConst", c)
arr("ew_const_add", s64 + c)
arr("ew_const_sub", s64 - c)
arr("ew_const_mul", s64 * c)
arr("ew_const_div", s64 / c)
arr("ew_const_pow_c_x", np.power(c, p64))
arr("ew_const_pow_x_c", np.power(p64, c))
arr("ew_const_log", np.log10(p64) / np.log10(c))

# ---- transforms --------------------------------------------------------------------------------
re = rng.normal(0.0, 2.0, 12).astype(f32)
im = rng.normal(0.0, 2.0, 12).astype(f32)
arr("tr_re", re)
arr("tr_im", im)
arr("tr_magnitude", np.hypot(re.astype(np.float64), im.astype(np.float64)))
arr("tr_phase", np.arctan2(im.astype(np.float64), re.astype(np.float64)))
phase = rng.uniform(-np.pi, np.pi, 12).astype(f32)
arr("tr_polar_phase", phase)
arr("tr_cart_re", np.abs(re) * np.cos(phase.astype(np.float64)))
arr("tr_cart_im", np.abs(re) * np.sin(phase.astype(np.float64)))
arr("tr_abs_re", np.abs(re))

fourier = []
for n in (5, 8, 13, 100):
    x = rng.normal(0.0, 1.0, n).astype(f32)
    size = 1 << int(np.ceil(np.log2(n)))
    spectrum = np.fft.fft(x.astype(np.float64), size)
    arr("tr_fourier_x%d" % n, x)
    arr("tr_fourier_re%d" % n, spectrum.real[: size // 2])
    arr("tr_fourier_im%d" % n, spectrum.imag[: size // 2])
    fourier.append(n)
out.append("inline const std::vector<std::array<const std::vector<float>*, 3>> fourierCases = {%s};"
           % ", ".join("{&tr_fourier_x%d, &tr_fourier_re%d, &tr_fourier_im%d}" % (n, n, n) for n in fourier))


def rebuilt(re, im):
    # The signal of 2M values from M bins: conjugate-symmetric completion, bin M 0, N/2 * ifft.
    m = min(len(re), len(im))
    half = 1 << int(np.floor(np.log2(m)))
    size = 2 * half
    full = np.zeros(size, dtype=np.complex128)
    full[0] = re[0]
    for k in range(1, half):
        full[k] = re[k] + 1j * im[k]
        full[size - k] = re[k] - 1j * im[k]
    return (size / 2) * np.fft.ifft(full).real


bins_re = rng.normal(0.0, 3.0, 12).astype(f32)
bins_im = rng.normal(0.0, 3.0, 9).astype(f32)
arr("tr_ifourier_re", bins_re)
arr("tr_ifourier_im", bins_im)
arr("tr_ifourier_out", rebuilt(bins_re.astype(np.float64), bins_im.astype(np.float64)))

envelope = []
for n in (11, 16, 17, 50):
    t = np.arange(n)
    x = ((1.0 + 0.5 * np.sin(2 * np.pi * t / n)) * np.cos(2 * np.pi * 0.3 * t)).astype(f32)
    size = 1 << (int(np.floor(np.log2(n))) + 1)
    arr("tr_envelope_x%d" % n, x)
    arr("tr_envelope_out%d" % n, np.abs(signal.hilbert(x.astype(np.float64), size)[:n]))
    envelope.append(n)
out.append("inline const std::vector<std::pair<const std::vector<float>*, const std::vector<float>*>> envelopeCases = {%s};"
           % ", ".join("{&tr_envelope_x%d, &tr_envelope_out%d}" % (n, n) for n in envelope))

header = """#pragma once
// Written by make_fixtures.py (numpy %s, scipy %s); do not edit.
#include <array>
#include <utility>
#include <vector>

namespace fixtures {

struct ReductionExpect {
    float min; int argmin; float max; int argmax; float sum, mean, stddev, sweep, rms; int upindex;
};

%s

} // namespace fixtures
""" % (np.__version__, __import__("scipy").__version__, "\n".join(out))
open(__file__.rsplit("/", 1)[0] + "/analyzer_fixtures.h", "w").write(header)
