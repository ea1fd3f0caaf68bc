#!/usr/bin/python3
"""Writes modal_vectors.h: impact blocks (reference and measuring channel) and
the 30 impulse measures of each, computed here with numpy and
scipy.integrate (trapezoid integrals) by the rules of ModalAnalysis.h.

Run: /usr/bin/python3 tests/outside/MeasurePrograms/make_modal_vectors.py
"""
import os

import numpy as np
from scipy.integrate import cumulative_trapezoid, trapezoid

RATE = 10000.0
N = 1000


def lead(y, p, h):
    i = p
    while i > 0 and y[i - 1] > h:
        i -= 1
    if i == 0:
        return 0.0, i
    return (i - 1) + (h - y[i - 1]) / (y[i] - y[i - 1]), i


def trail(y, p, h):
    j = p
    n = len(y)
    while j + 1 < n and y[j + 1] > h:
        j += 1
    if j + 1 >= n:
        return float(n - 1), j
    return j + (y[j] - h) / (y[j] - y[j + 1]), j


ZERO = dict(found=False, amplitude=0, width50=0, width10=0, noise=0, threshold=0, integral=0, integral2=0,
            integralFS=0, time=0, snr=0, rise=0, fall=0, dip=0, width0=0)


def measure(x, rate, level, s):
    out = dict(ZERO)
    n = len(x)
    dt = 1.0 / rate
    xd = x.astype(np.float64)
    m = max(1, n // 10)
    noise = float(np.sqrt(np.mean(xd[:m] ** 2)))
    thr = level if s["type"] == 1 else s["coef"] * noise
    out["noise"], out["threshold"] = noise, thr
    trig = None
    for i in range(m, n):
        v = xd[i]
        ok = (v > thr and v > 0) if s["front"] == 1 else (abs(v) > thr and v != 0)
        if ok:
            trig = i
            break
    if trig is None:
        return out
    sign = 1.0 if xd[trig] > 0 else -1.0
    y = sign * xd
    _, a = lead(y, trig, 0.0)
    _, b = trail(y, trig, 0.0)
    p = a + int(np.argmax(y[a:b + 1]))
    peak = y[p]

    def width(f):
        return (trail(y, p, f * peak)[0] - lead(y, p, f * peak)[0]) * dt

    seg = xd[a:b + 1]
    v = cumulative_trapezoid(seg, dx=dt, initial=0)
    S = cumulative_trapezoid(v, dx=dt, initial=0)
    out.update(found=True, amplitude=sign * peak, width50=width(0.5), width10=width(0.1), width0=width(0.0),
               rise=(lead(y, p, 0.9 * peak)[0] - lead(y, p, 0.1 * peak)[0]) * dt,
               fall=(trail(y, p, 0.1 * peak)[0] - trail(y, p, 0.9 * peak)[0]) * dt,
               time=p * dt, snr=peak / noise if noise > 0 else 0.0,
               integral=trapezoid(seg, dx=dt), integral2=S[-1], integralFS=trapezoid(seg * S, dx=dt),
               dip=float(xd[:max(a, 1)].min()))
    return out


PAIRS = ["amplitude", "width50", "width10", "noise", "threshold", "integral", "integral2", "integralFS", "time",
         "snr"]
TAIL = ["rise", "fall", "dip", "width0"]


def analyse(ref, meas, rate, s):
    ref = ref.copy()
    meas = meas.copy()
    if s["invRef"]:
        ref = -ref
    if s["invMeas"]:
        meas = -meas
    r = measure(ref, rate, s["absRef"], s)
    if not r["found"]:
        return None
    if s["norm"] and r["amplitude"] != 0:
        meas = (meas / np.float32(abs(np.float32(r["amplitude"])))).astype(np.float32)
    m = measure(meas, rate, s["absMeas"], s)
    vals = []
    for k in PAIRS:
        vals += [r[k], m[k]]
    ra, ma = float(np.float32(r["amplitude"])), float(np.float32(m["amplitude"]))
    vals.append(ma / ra if (m["found"] and ra != 0) else 0.0)
    vals.append(float(np.float32(m["time"])) - float(np.float32(r["time"])) if m["found"] else 0.0)
    for k in TAIL:
        vals += [r[k], m[k]]
    return vals, ref, meas


def half_sine(t, start, width, amp):
    x = np.zeros_like(t)
    inside = (t >= start) & (t < start + width)
    x[inside] = amp * np.sin(np.pi * (t[inside] - start) / width)
    return x


def damped(t, start, f, tau, amp):
    x = np.zeros_like(t)
    after = t >= start
    u = t[after] - start
    x[after] = amp * np.exp(-u / tau) * np.sin(2 * np.pi * f * u)
    return x


def main():
    rng = np.random.RandomState(1234)
    t = np.arange(N) / RATE
    cases = []

    base = dict(invRef=False, invMeas=False, norm=False, type=0, coef=10.0, absRef=10.0, absMeas=10.0, front=0)

    ref = half_sine(t, 0.030, 0.004, 5.0) + 0.01 * rng.standard_normal(N)
    meas = damped(t, 0.032, 400.0, 0.01, 2.0) + 0.005 * rng.standard_normal(N)
    cases.append(("adaptive_any", ref, meas, dict(base)))

    ref = -half_sine(t, 0.050, 0.002, 3.0) + 0.02 * rng.standard_normal(N)
    meas = 0.05 * rng.standard_normal(N)
    cases.append(("absolute_negative_quiet", ref, meas, dict(base, type=1, absRef=1.0, absMeas=1.0)))

    ref = -half_sine(t, 0.020, 0.005, 4.0) + 0.01 * rng.standard_normal(N) + 0.02
    meas = -damped(t, 0.021, 250.0, 0.02, 8.0) + 0.01 * rng.standard_normal(N)
    cases.append(("positive_inverted_normalised",
                  ref, meas, dict(base, invRef=True, invMeas=True, norm=True, front=1, coef=8.0)))

    here = os.path.dirname(os.path.abspath(__file__))
    lines = ["#pragma once",
             "// Written by make_modal_vectors.py (numpy, scipy.integrate); do not edit.",
             "#include <cstdint>", "", "namespace modal_vectors {", "",
             "constexpr double kRate = %r;" % RATE, "constexpr int kSamples = %d;" % N, ""]

    def floats(name, arr):
        body = ", ".join("%.9gf" % float(v) for v in np.asarray(arr, dtype=np.float32))
        return "inline constexpr float %s[] = {%s};" % (name, body)

    entries = []
    for name, ref, meas, s in cases:
        ref = ref.astype(np.float32)
        meas = meas.astype(np.float32)
        got = analyse(ref, meas, RATE, s)
        assert got is not None, name
        vals, _, _ = got
        lines.append(floats(name + "_reference", ref))
        lines.append(floats(name + "_measuring", meas))
        lines.append("inline constexpr double %s_values[30] = {%s};" %
                     (name, ", ".join("%.12g" % v for v in vals)))
        lines.append("")
        entries.append("    {\"%s\", %s_reference, %s_measuring, %s_values, %d, %d, %d, %d, %d, %r, %r, %r},"
                       % (name, name, name, name, s["invRef"], s["invMeas"], s["norm"], s["type"], s["front"],
                          s["coef"], s["absRef"], s["absMeas"]))
    lines += ["struct Case {", "    const char* name;", "    const float* reference;", "    const float* measuring;",
              "    const double* values;", "    int invertReference, invertMeasuring, normalise, thresholdType, front;",
              "    double coefficient, absoluteReference, absoluteMeasuring;", "};", "",
              "inline constexpr Case kCases[] = {"] + entries + ["};", "", "} // namespace modal_vectors", ""]
    with open(os.path.join(here, "modal_vectors.h"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
