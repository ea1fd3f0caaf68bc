#!/usr/bin/python3
"""Writes event_stage_vectors.h: the event stage's S-phase chain and main
periods computed in numpy on a synthetic 100 Hz P/S event: the polarization
series (largest eigenvalue of the 3 x 3 covariance of 20-sample windows, x 1e6),
its 100-sample trailing average, its peak after P, the significant valley
between P and the peak, and the main periods of three smoothed displacement
curves. Run: /usr/bin/python3 make_event_stage_vectors.py > event_stage_vectors.h"""
import math
import numpy as np

FS = 100.0
N = 4000
P_ONSET, S_ONSET = 1000, 1600
WIN, AVER, ZIGZAG = 20, 100, 100
PERIOD_N, PERIOD_W = 3000, 25


class Lcg:
    def __init__(self, s):
        self.s = s

    def next(self):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return int((self.s >> 33) & 0xFFFF) - 32768


def event():
    g = Lcg(40)
    out = np.zeros((3, N), dtype=np.float32)
    for i in range(N):
        t = i / FS
        for a in range(3):
            v = 0.001 * g.next() / 32768.0
            if i >= P_ONSET and a == 2:
                v += 0.02 * math.exp(-(i - P_ONSET) / 300.0) * math.sin(2 * math.pi * 5 * (t - P_ONSET / FS))
            if i >= S_ONSET and a < 2:
                v += 0.2 * math.exp(-(i - S_ONSET) / 400.0) * math.sin(2 * math.pi * 2 * (t - S_ONSET / FS) + a)
            out[a, i] = np.float32(v)
    return out


def polar_series(x):
    s = np.zeros(N, dtype=np.float64)
    last = N - WIN
    for i in range(last):
        w = x[:, i:i + WIN].astype(np.float64)
        c = np.cov(w, bias=True)
        e = np.linalg.eigvalsh(c)
        s[i] = e.max() * 1e6 if (e > 0).all() else 0.0
    s[last:] = s[last - 1]
    return s.astype(np.float32)


def trailing(s, l):
    out = np.empty_like(s)
    out[:l] = np.float32(np.mean(s[:l].astype(np.float64)))
    for i in range(l, len(s)):
        out[i] = np.float32(np.mean(s[i - l + 1:i + 1].astype(np.float64)))
    return out


def valley(v, s, e, w):
    """The walk from s towards e: past a long fall, then the first long rise."""
    d = 1 if e > s else -1

    def past(i):
        return i > e if d > 0 else i < e

    def kind(a, b):
        return -1 if v[b] < v[a] else (1 if v[b] > v[a] else 0)

    state = {"from": s, "to": s + d}

    def run(k):
        a = state["to"]
        for m in range(1, w + 2):
            b = a + d
            if past(b):
                return -1
            sk = kind(a, b)
            if sk == -k:
                state["from"], state["to"] = b, b + d
                return 0
            if m == w + 1:
                if sk == k:
                    state["from"], state["to"] = b, b + d
                    return 1
                if b == e:
                    return -1
                state["from"], state["to"] = b, b + 2 * d
                return 0
            a = b
        return -1

    first = True
    while True:
        if past(state["to"]):
            return -1
        k = kind(state["from"], state["to"])
        if first and k < 0:
            break
        first = False
        if k < 0:
            r = run(-1)
            if r < 0:
                return -1
            if r == 1:
                break
        else:
            state["from"] = state["to"]
            state["to"] += d
    cand = -1
    while True:
        if past(state["to"]):
            return cand
        k = kind(state["from"], state["to"])
        if k > 0:
            cand = state["to"]
            r = run(1)
            if r != 0:
                return cand
        else:
            state["from"] = state["to"]
            state["to"] += d


def moving_average(x, w):
    h = (w | 1) // 2
    n = len(x)
    out = np.empty(n, dtype=np.float32)
    for i in range(n):
        a, b = max(0, i - h), min(n - 1, i + h)
        out[i] = np.float32(np.mean(x[a:b + 1].astype(np.float64)))
    return out


def distinct_steps(v, pos, d):
    """One step over distinct samples (a run of equals reports its middle)."""
    n = len(v)
    st = pos + d
    if st < 0 or st >= n:
        return None
    c = v[st]
    i = st
    while True:
        if i == 0 or i == n - 1:
            return None
        i += d
        if v[i] != c:
            break
    if abs(i - st) > 1:
        return (i - d, st + (i - st) // 2, c)
    return (st, st, c)


def turning(v, start, d, wanted):
    n = len(v)
    if n < 3 or start < 1 or start > n - 1:
        return None
    u0 = v[start]
    r1 = distinct_steps(v, start, d)
    if r1 is None:
        return None
    pos, i1, u1 = r1
    r2 = distinct_steps(v, pos, d)
    if r2 is None:
        return None
    pos, i2, u2 = r2
    while True:
        k = -1 if (u1 < u0 and u1 < u2) else (1 if (u1 > u0 and u1 > u2) else 0)
        if k != 0 and (wanted == 0 or wanted == k):
            return (i1, u1, k)
        i1, u0, u1 = i2, u1, u2
        r = distinct_steps(v, pos, d)
        if r is None:
            return None
        pos, i2, u2 = r


def period_samples(s, k):
    back, fwd = turning(s, k, -1, 0), turning(s, k, 1, 0)
    if back is None or fwd is None:
        return 0
    if back[2] == fwd[2]:
        c = (k, s[k], 0)
    else:
        c = back if fwd[0] - k > k else fwd
    def side(d):
        o = turning(s, c[0], d, 0 if c[2] == 0 else -c[2])
        if o is None:
            return None
        q = turning(s, o[0], d, c[2])
        return None if q is None else (o, q)
    f, b = side(1), side(-1)
    if f and b:
        sf = max(abs(float(c[1]) - float(f[0][1])), abs(float(f[0][1]) - float(f[1][1])))
        sb = max(abs(float(c[1]) - float(b[0][1])), abs(float(b[0][1]) - float(b[1][1])))
        df, db = f[1][0] - c[0], c[0] - b[1][0]
        return df if sf > sb else (db if sb > sf else max(df, db))
    if f:
        return f[1][0] - c[0]
    if b:
        return c[0] - b[1][0]
    return 0


def displacement():
    out = np.zeros((3, PERIOD_N), dtype=np.float32)
    periods = [1.6, 0.8, 2.5]
    for a in range(3):
        for i in range(PERIOD_N):
            t = i / FS
            env = math.exp(-((t - 15.0) / 4.0) ** 2)
            out[a, i] = np.float32(env * math.sin(2 * math.pi * t / periods[a] + a) +
                                   0.05 * math.sin(2 * math.pi * 7.3 * t))
    return out


def main():
    x = event()
    series = polar_series(x)
    averaged = trailing(series, AVER)
    p = P_ONSET
    c = p + int(np.argmax(averaged[p:]))
    g = valley(averaged, p, c, ZIGZAG)
    if not (p < g < c):
        g = valley(averaged, c, p, ZIGZAG)
    if not (p < g < c):
        g = (p + c) // 2
    d = displacement()
    amp = np.sqrt((d.astype(np.float64) ** 2).sum(axis=0))
    k = int(np.argmax(amp))
    per = [period_samples(moving_average(d[a], PERIOD_W), k) for a in range(3)]

    print("// Written by make_event_stage_vectors.py (numpy); do not edit.")
    print("#pragma once")
    print("namespace event_stage_vectors {")
    print(f"constexpr int kCount = {N}, kP = {P_ONSET}, kS = {S_ONSET}, kWindow = {WIN}, kAverage = {AVER}, kZigZag = {ZIGZAG};")
    print(f"constexpr int kPeak = {c}, kValley = {g};")
    print(f"constexpr int kPeriodCount = {PERIOD_N}, kPeriodWindow = {PERIOD_W}, kAmplitudePeak = {k};")
    print(f"constexpr int kPeriods[3] = {{{per[0]}, {per[1]}, {per[2]}}};")
    pick = list(range(0, N, 97))
    print(f"constexpr int kSeriesPicks = {len(pick)};")
    print("constexpr int kSeriesIndex[] = {" + ", ".join(str(i) for i in pick) + "};")
    print("constexpr float kSeries[] = {" + ", ".join(repr(float(series[i])) + "f" for i in pick) + "};")
    print("constexpr float kAveraged[] = {" + ", ".join(repr(float(averaged[i])) + "f" for i in pick) + "};")
    print("} // namespace event_stage_vectors")


main()
