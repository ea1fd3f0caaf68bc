#!/usr/bin/python3
# Generates iir_filter_fixtures.h for the IIR filter classes and the array
# filter: the band filter (Butterworth sections with float taps, run by
# scipy.signal.sosfilt block by block with the state carried over), the
# DC-removing stage and the integration chains, each stage rounded to float as
# the classes round it. Run once with Debian's python3 (python3-numpy,
# python3-scipy); the header is committed and the tests never run Python.
import numpy as np
from scipy import signal

out = []

def arr(name, ctype, values, fmt):
    items = [fmt(v) for v in values]
    lines = [", ".join(items[i:i + 6]) for i in range(0, len(items), 6)]
    out.append("inline const %s %s[] = {\n    %s};" % (ctype, name, ",\n    ".join(lines)))

def f32(v):
    t = "%.9g" % v
    return (t if any(ch in t for ch in ".e") else t + ".0") + "f"
f64 = lambda v: "%.17g" % v

F = np.float32
RATE = F(1000.0)

def lower(fs):
    return max(F(fs / F(25000.0)), F(F(0.2) / fs))

def order_of(r):
    d = F(F(0.5) - r) if r > F(0.25) else r
    return 10 if d > F(0.2) else 8 if d > F(0.1) else 6 if d > F(0.05) else 4 if d > F(0.01) else 2

def section(kind, cutoff, fs=RATE):
    # The float taps a Butterworth section uses: clamp, order, double design, float.
    lo = lower(fs)
    up = F(F(fs * F(0.5)) - lo)
    c = lo if cutoff < lo else up if cutoff > up else F(cutoff)
    r = F(c / fs)
    n = order_of(r)
    b, a = signal.butter(n, 2 * float(r), kind)
    return n, np.concatenate([b, a]).astype(np.float32)

def blocks_of(sig, sizes):
    pos = 0
    for m in sizes:
        yield sig[pos:pos + m]
        pos += m

class Stage:
    # One IIR of float taps run in double with its state kept between blocks (sosfilt when it
    # is a biquad, lfilter for higher orders), its output rounded to float.
    def __init__(self, taps32, order):
        t = taps32.astype(np.float64)
        self.b, self.a = t[:order + 1], t[order + 1:]
        self.sos = order == 2
        if self.sos:
            self.z = np.zeros((1, 2))
        else:
            self.z = np.zeros(order)

    def __call__(self, x):
        x = x.astype(np.float64)
        if self.sos:
            y, self.z = signal.sosfilt(np.concatenate([self.b, self.a])[None, :], x, zi=self.z)
        else:
            y, self.z = signal.lfilter(self.b, self.a, x, zi=self.z)
        return y.astype(np.float32)

class NoDC:
    # Two identical double biquads at max(0.2 / rate, 1e-5), float in and out.
    def __init__(self, fs=RATE):
        w = 2 * np.pi * max(float(F(0.2)) / float(fs), 1e-5)
        alpha = np.sin(w) / np.sqrt(2.0)
        c = np.cos(w)
        b0 = (1 + c) / 2 / (1 + alpha)
        self.sos = np.array([[b0, -(1 + c) / (1 + alpha), b0, 1.0, -2 * c / (1 + alpha), (1 - alpha) / (1 + alpha)]] * 2)
        self.z = np.zeros((2, 2))

    def __call__(self, x):
        # Section by section in double, as two states over one double work buffer.
        y = x.astype(np.float64)
        y, z0 = signal.sosfilt(self.sos[:1], y, zi=self.z[:1])
        y, z1 = signal.sosfilt(self.sos[1:], y, zi=self.z[1:])
        self.z = np.vstack([z0, z1])
        return y.astype(np.float32)

class Integrator:
    def __init__(self, fs=RATE):
        b = F(F(0.5) / fs)
        self.stage = Stage(np.array([b, b, 1, -1], dtype=np.float32), 1)

    def __call__(self, x):
        return self.stage(x)

class Band:
    def __init__(self, fmin, fmax, fs=RATE):
        self.series = fmax > fmin
        self.hp = Stage(*reversed(section("highpass", F(fmin), fs))) if fmin > 0 else None
        self.lp = Stage(*reversed(section("lowpass", F(fmax), fs))) if fmax > 0 else None

    def __call__(self, x):
        if self.hp and self.lp:
            if self.series:
                return self.lp(self.hp(x))
            return (self.lp(x) + self.hp(x)).astype(np.float32)
        if self.hp:
            return self.hp(x)
        if self.lp:
            return self.lp(x)
        return x.copy()

def chain(integrations, fs=RATE):
    stages = [NoDC(fs)]
    for _ in range(integrations):
        stages += [Integrator(fs), NoDC(fs)]
    def run(x):
        for s in stages:
            x = s(x)
        return x
    return run

def run_blocks(f, sig, sizes):
    return np.concatenate([f(b) for b in blocks_of(sig, sizes)])

# The signal: 400 samples at 1000 Hz, sines at 5, 60 and 300 Hz, an offset and noise.
rng = np.random.default_rng(2130)
n = 400
t = np.arange(n) / 1000.0
x = (0.7 * np.sin(2 * np.pi * 5 * t) + np.sin(2 * np.pi * 60 * t) + 0.3 * np.sin(2 * np.pi * 300 * t) + 0.25
     + 0.05 * rng.standard_normal(n)).astype(np.float32)
arr("kSignal", "float", x, f32)
sizes = [1, 99, 127, 173]
arr("kBlocks", "int", sizes, lambda v: "%d" % v)

# Sections' float taps at 1000 Hz.
for name, kind, cut in [("kLowpass100", "lowpass", 100), ("kHighpass20", "highpass", 20),
                        ("kLowpass20", "lowpass", 20), ("kHighpass100", "highpass", 100),
                        ("kLowpass250", "lowpass", 250), ("kLowpass600", "lowpass", 600)]:
    order, taps = section(kind, F(cut))
    out.append("inline constexpr int %sOrder = %d;" % (name, order))
    arr(name, "float", taps, f32)

# Band filters block by block: series 20..100 Hz, parallel (100, 20), low-pass only, high-pass only.
arr("kBandSeries", "float", run_blocks(Band(20, 100), x, sizes), f32)
arr("kBandParallel", "float", run_blocks(Band(100, 20), x, sizes), f32)
arr("kBandLowOnly", "float", run_blocks(Band(0, 100), x, sizes), f32)
arr("kBandHighOnly", "float", run_blocks(Band(20, 0), x, sizes), f32)
# The last block alone through a fresh series band (the delay lines started again).
arr("kBandSeriesLastFresh", "float", Band(20, 100)(x[-sizes[-1]:]), f32)
# The last block through a fresh band of 20..150 Hz (a changed cut-off while running).
arr("kBand150LastFresh", "float", Band(20, 150)(x[-sizes[-1]:]), f32)

# The DC-removing stage alone, and the chains after the series band.
arr("kNoDcTaps", "double", NoDC().sos[0], f64)
arr("kNoDc", "float", run_blocks(NoDC(), x, sizes), f32)
band, one = Band(20, 100), chain(1)
arr("kBandIntegrated", "float", run_blocks(lambda b: one(band(b)), x, sizes), f32)
band, two = Band(20, 100), chain(2)
arr("kBandIntegrated2", "float", run_blocks(lambda b: two(band(b)), x, sizes), f32)

with open("iir_filter_fixtures.h", "w") as f:
    f.write("#pragma once\n// Generated by make_fixtures.py (scipy %s, numpy %s); do not edit.\n\n" % (
        __import__("scipy").__version__, np.__version__))
    f.write("\n".join(out) + "\n")
