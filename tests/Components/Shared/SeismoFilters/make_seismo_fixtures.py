#!/usr/bin/python3
# Generates seismo_filter_fixtures.h for the seismic filter library: Butterworth
# taps of scipy.signal.butter at the order table's boundaries (double and
# single precision), band and band-stop outputs of scipy.signal.lfilter in the
# filter's own precision, the wavelet tables of pywt, wavelet-packet
# coefficients and one denoising pass built from pywt.dwt / pywt.idwt in
# periodization mode. Run once with Debian's python3 (python3-numpy,
# python3-scipy, python3-pywt); the header is committed and the tests never
# run Python.
import os

import numpy as np
import pywt
from scipy import signal
from scipy.optimize import least_squares

F = np.float32
out = []

def arr(name, ctype, values, fmt):
    items = [fmt(v) for v in values]
    lines = [", ".join(items[i:i + 6]) for i in range(0, len(items), 6)]
    out.append("inline const %s %s[] = {\n    %s};" % (ctype, name, ",\n    ".join(lines)))

def f32(v):
    t = "%.9g" % v
    return (t if any(ch in t for ch in ".e") else t + ".0") + "f"
f64 = lambda v: "%.17g" % v

# ---- Butterworth sections -------------------------------------------------------------------

def order_double(r):
    d = 0.5 - r if r > 0.25 else r
    return 12 if d > 0.1 else 10 if d > 0.05 else 8 if d > 0.02 else 6 if d > 0.005 else 4 if d > 0.0001 else 2

def applied_double(fs, c):
    lo = fs / 500000.0
    up = fs * 0.5 - lo
    return lo if c < lo else up if c > up else c

def order_single(r):
    d = F(F(0.5) - r) if r > F(0.25) else r
    return 10 if d > F(0.2) else 8 if d > F(0.1) else 6 if d > F(0.05) else 4 if d > F(0.01) else 2

def applied_single(fs, c):
    fs = F(fs)
    lo = max(F(fs / F(25000.0)), F(F(0.2) / fs))
    up = F(F(fs * F(0.5)) - lo)
    c = F(c)
    return lo if c < lo else up if c > up else c

# (kind 13 low / 14 high, rate, cut-off): each boundary d exactly (the lower order) and just above it,
# from 0 and from the Nyquist side, the clamps, and 1 Hz at 100 Hz.
DOUBLE_CASES = [
    (13, 1000.0, 100.0), (13, 1000.0, 101.0), (14, 1000.0, 50.0), (14, 1000.0, 51.0),
    (13, 1000.0, 20.0), (14, 1000.0, 21.0), (14, 1000.0, 5.0), (13, 1000.0, 6.0),
    (14, 10000.0, 1.0), (13, 10000.0, 1.5), (13, 1000.0, 400.0), (14, 1000.0, 450.0),
    (13, 1000.0, 480.0), (14, 1000.0, 499.0), (13, 1000.0, 600.0), (14, 1000.0, 1e-6),
    (14, 100.0, 1.0), (13, 100.0, 10.0)]
SINGLE_CASES = [
    (13, 1000.0, 200.0), (13, 1000.0, 201.0), (14, 1000.0, 100.0), (14, 1000.0, 101.0),
    (13, 1000.0, 50.0), (14, 1000.0, 51.0), (14, 1000.0, 10.0), (13, 1000.0, 11.0),
    (13, 1000.0, 300.0), (14, 1000.0, 450.0), (13, 1000.0, 600.0), (14, 1000.0, 1e-6),
    (14, 100.0, 1.0), (13, 100.0, 10.0)]

def kindname(k):
    return "low" if k == 13 else "high"

rows, taps, pos = [], [], 0
for kind, fs, c in DOUBLE_CASES:
    a = applied_double(fs, c)
    r = a / fs
    n = order_double(r)
    b, aa = signal.butter(n, 2 * r, kindname(kind))
    t = list(b) + list(aa)
    rows.append("    {%d, %s, %s, %s, %d, %d}," % (kind, f64(fs), f64(c), f64(a), n, pos))
    taps += t
    pos += len(t)
out.append("struct ButterCase {\n    unsigned type;\n    double rate, cutoff, applied;\n    int order, first;\n};")
out.append("inline const ButterCase kButterDouble[] = {\n%s\n};" % "\n".join(rows))
arr("kButterDoubleTaps", "double", taps, f64)

rows, taps, pos = [], [], 0
for kind, fs, c in SINGLE_CASES:
    a = applied_single(fs, c)
    r = F(a / F(fs))
    n = order_single(r)
    b, aa = signal.butter(n, 2 * float(r), kindname(kind))
    t = np.concatenate([b, aa]).astype(np.float32)
    rows.append("    {%d, %s, %s, %s, %d, %d}," % (kind, f64(fs), f64(c), f64(float(a)), n, pos))
    taps += list(t)
    pos += len(t)
out.append("inline const ButterCase kButterSingle[] = {\n%s\n};" % "\n".join(rows))
arr("kButterSingleTaps", "float", taps, f32)

# ---- Band and band-stop filtering ----------------------------------------------------------

N = 800
rng = np.random.RandomState(39)
t = np.arange(N) / 100.0
x = (np.sin(2 * np.pi * 0.3 * t) + 0.7 * np.sin(2 * np.pi * 4.0 * t) + 0.5 * np.sin(2 * np.pi * 25.0 * t)
     + 0.2 * rng.randn(N))
arr("kBandInput", "double", x, f64)
out.append("inline const int kBandBlocks[] = {300, 1, 199, 300};")

def sec_double(kind, fs, c):
    a = applied_double(fs, c)
    return signal.butter(order_double(a / fs), 2 * a / fs, kindname(kind))

hb, ha = sec_double(14, 100.0, 1.0)
lb, la = sec_double(13, 100.0, 10.0)
band = signal.lfilter(lb, la, signal.lfilter(hb, ha, x))
stop = signal.lfilter(lb, la, x) + signal.lfilter(hb, ha, x)
arr("kBandDouble", "double", band, f64)
arr("kBandStopDouble", "double", stop, f64)

def sec_single(kind, fs, c):
    a = applied_single(fs, c)
    r = F(a / F(fs))
    b, aa = signal.butter(order_single(r), 2 * float(r), kindname(kind))
    return b.astype(np.float32), aa.astype(np.float32)

xs = x.astype(np.float32)
hb, ha = sec_single(14, 100.0, 1.0)
lb, la = sec_single(13, 100.0, 10.0)
band = signal.lfilter(lb, la, signal.lfilter(hb, ha, xs))
stop = signal.lfilter(lb, la, xs) + signal.lfilter(hb, ha, xs)
assert band.dtype == np.float32 and stop.dtype == np.float32
arr("kBandSingle", "float", band, f32)
arr("kBandStopSingle", "float", stop, f32)

# ---- Wavelet tables ---------------------------------------------------------------------------

table = []
for n in range(1, 11):
    table.append(("db%d" % n, pywt.Wavelet("db%d" % n).dec_lo, False))
for n in range(4, 11):
    table.append(("sym%d" % n, pywt.Wavelet("sym%d" % n).dec_lo, True))
rows, vals, pos = [], [], 0
for name, v, rev in table:
    rows.append('    {"%s", %d, %d, %s},' % (name, len(v), pos, "true" if rev else "false"))
    vals += list(v)
    pos += len(v)
for n in range(2, 6):
    v = pywt.Wavelet("coif%d" % n).dec_lo
    rows.append('    {"coif%d", %d, %d, false},' % (n, len(v), pos))
    vals += list(v)
    pos += len(v)
out.append("struct WaveletRef {\n    const char* name;\n    int taps, first;\n    bool reversed;\n};")
out.append("// Types 1..17 and 19..22 in order (pywt dec_lo; the Symlets are stored reversed).\n"
           "inline const WaveletRef kWavelets[] = {\n%s\n};" % "\n".join(rows))
arr("kWaveletTaps", "double", vals, f64)

# The table's own 6-tap coiflet (vanishing moments of the scaling function about 1), solved exactly
# from its six-decimal values.
COIF1 = np.array([0.226584, 0.745688, 0.607492, -0.077162, -0.126969, 0.038581])
k6 = np.arange(6)
def coif_res(h):
    return [h.sum() - np.sqrt(2), (h * h).sum() - 1, (h[:-2] * h[2:]).sum(), (h[:-4] * h[4:]).sum(),
            ((-1) ** k6 * k6 * h).sum(), ((k6 - 1) * h).sum(), ((k6 - 1) ** 2 * h).sum()]
coif1 = least_squares(coif_res, COIF1, xtol=1e-15, ftol=1e-15, gtol=1e-15).x
assert np.abs(coif_res(coif1)).max() < 1e-12 and np.abs(coif1 - COIF1).max() <= 5e-7

# ---- Wavelet packets ----------------------------------------------------------------------------

def lowpass(typ):
    # The float taps of a table entry (0 Haar, unnormalised).
    if typ == 0:
        return None
    if typ <= 10:
        return np.array(pywt.Wavelet("db%d" % typ).dec_lo, dtype=np.float32)
    if typ <= 17:
        return np.array(pywt.Wavelet("sym%d" % (typ - 7)).dec_lo[::-1], dtype=np.float32)
    if typ == 18:
        return coif1.astype(np.float32)
    return np.array(pywt.Wavelet("coif%d" % (typ - 17)).dec_lo, dtype=np.float32)

def bank(typ):
    if typ == 0:
        lo, hi = np.array([0.5, 0.5]), np.array([-0.5, 0.5])
        return pywt.Wavelet("haar0", filter_bank=[lo, hi, [1.0, 1.0], [1.0, -1.0]]), 2
    lo = lowpass(typ).astype(np.float64)
    n = len(lo)
    hi = np.array([(-1) ** (n - 1 - j) * lo[n - 1 - j] for j in range(n)])
    return pywt.Wavelet("w%d" % typ, filter_bank=[lo, hi, lo[::-1], hi[::-1]]), n

def fwd_step(x, w, n):
    # dst[i] = sum h[k] x[(2i + 1 - k) mod N]: pywt's periodization on the input turned by n/2 - 1.
    return pywt.dwt(np.roll(x, n // 2 - 1), w, mode="periodization")

def inv_step(lo, hi, w, n):
    return np.roll(pywt.idwt(lo, hi, w, mode="periodization"), -(n // 2 - 1))

def packets(x, typ, levels):
    w, n = bank(typ)
    level = [np.asarray(x, dtype=np.float64)]
    for _ in range(levels):
        nxt = []
        for j, p in enumerate(level):
            lo, hi = fwd_step(p, w, n)
            nxt += [hi, lo] if j % 2 else [lo, hi]
        level = nxt
    return level

def rebuild(level, typ):
    w, n = bank(typ)
    while len(level) > 1:
        up = []
        for i in range(0, len(level), 2):
            p = i // 2
            lo, hi = (level[i + 1], level[i]) if p % 2 else (level[i], level[i + 1])
            up.append(inv_step(lo, hi, w, n))
        level = up
    return level[0]

PN, PLEVELS = 256, 3
PTYPES = [0, 2, 3, 11, 18, 19, 10]
px = rng.randn(PN)
arr("kPacketInput", "float", px, f32)
rows, vals = [], []
for typ in PTYPES:
    lv = packets(px.astype(np.float32), typ, PLEVELS)
    back = rebuild(lv, typ)
    assert np.abs(back - px.astype(np.float32)).max() < 1e-4, typ
    rows.append("    {%d, %d}," % (typ, len(vals)))
    for p in lv:
        vals += list(p)
out.append("struct PacketRef {\n    int type, first;\n};")
out.append("inline constexpr int kPacketLength = %d;\ninline constexpr int kPacketLevels = %d;" % (PN, PLEVELS))
out.append("// The last-level packets in frequency order, one after the other.\n"
           "inline const PacketRef kPacketRefs[] = {\n%s\n};" % "\n".join(rows))
arr("kPacketCoefs", "float", vals, f32)

# ---- One denoising pass --------------------------------------------------------------------------

DN, DQUIET, DLEVELS, DTYPE = 1024, 256, 4, 2
for seed in range(100):
    r2 = np.random.RandomState(1000 + seed)
    tt = np.arange(DN)
    dx = 0.01 * r2.randn(DN)
    ev = tt >= DQUIET + 100
    dx[ev] += np.sin(2 * np.pi * 0.05 * tt[ev]) * np.exp(-(tt[ev] - 400) / 300.0) + 0.3 * np.sin(0.9 * tt[ev])
    dx = dx.astype(np.float32)
    lv = packets(dx, DTYPE, DLEVELS)
    m = DQUIET >> DLEVELS
    thr = [np.abs(p[:m]).max() + 2 * np.abs(p[:m]).std(ddof=1) for p in lv]
    # No coefficient so near its threshold that rounding could move it across.
    if all(np.min(np.abs(np.abs(p) - t) / t) > 1e-3 for p, t in zip(lv, thr)):
        break
else:
    raise SystemExit("no clean denoising case")
kept = [np.where(np.abs(p) <= t, 0.0, p) for p, t in zip(lv, thr)]
den = rebuild(kept, DTYPE)
out.append("inline constexpr int kDenoiseQuiet = %d;\ninline constexpr int kDenoiseLevels = %d;\n"
           "inline constexpr int kDenoiseType = %d;" % (DQUIET, DLEVELS, DTYPE))
arr("kDenoiseInput", "float", dx, f32)
arr("kDenoiseThresholds", "float", thr, f32)
arr("kDenoiseOutput", "float", den, f32)

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "seismo_filter_fixtures.h"), "w") as f:
    f.write("#pragma once\n// Generated by make_seismo_fixtures.py (scipy %s, pywt %s); do not edit.\n\n"
            % (__import__("scipy").__version__, pywt.__version__))
    f.write("\n\n".join(out) + "\n")
