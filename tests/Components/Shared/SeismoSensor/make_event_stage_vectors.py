#!/usr/bin/python3
"""Writes event_stage_vectors.h: the event stage's S-phase chain and main
periods computed in numpy on a synthetic 100 Hz P/S event: the polarization
series (largest eigenvalue of the 3 x 3 covariance of 20-sample windows, x 1e6),
its 100-sample trailing average, its peak after P, the significant valley
between P and the peak, and the main periods of three smoothed displacement
curves. The event stage's own picks follow on the same event band-passed (scipy
Butterworth sections, 5 s of zeros in front). The P and S picks are the wavelet-packet denoising of the same event (db2,
four levels, periodic packets, thresholds max + 2 sd of the quiet start):
P with the pre-history as the quiet start, S with the valley.
Run: /usr/bin/python3 make_event_stage_vectors.py > event_stage_vectors.h"""
import math
import numpy as np

FS = 100.0
N = 4000
P_ONSET, S_ONSET = 1000, 1600
WIN, AVER, ZIGZAG = 20, 100, 100
PERIOD_N, PERIOD_W = 3000, 25
PRE = 800
LEVELS = 4
F32 = np.float32
DB2 = np.array([-0.129409522, 0.224143863, 0.836516321, 0.482962906], dtype=F32)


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


def wavelet_filters():
    n = len(DB2)
    lo = DB2.copy()
    hi = np.zeros(n, dtype=F32)
    for i in range(n):
        hi[n - 1 - i] = -lo[i] if i % 2 else lo[i]
    return lo, hi, lo[::-1].copy(), hi[::-1].copy()


def forward_channel(src, taps, dly, half):
    """y[n] = sum_k h[k] x[2n + 1 - k] (offset -1), x before the block from the delay line."""
    L = len(taps)
    D = L - 2
    ext = np.concatenate([dly.astype(F32), src.astype(F32)])
    acc = np.zeros(half, dtype=F32)
    base = 2 * np.arange(half) + 1 + D
    for k in range(L):
        acc = (acc + (taps[k] * ext[base - k]).astype(F32)).astype(F32)
    return acc


def inverse_call(low, high, n, ilo, ihi, dly):
    """Interpolation of n coefficients of each channel; returns 2n samples and the new delay lines."""
    L = len(ilo)
    D = (L - 1) // 2
    g = [[ilo[e + 2 * q] for q in range((L - 1 - e) // 2 + 1)] for e in range(2)]
    h = [[ihi[e + 2 * q] for q in range((L - 1 - e) // 2 + 1)] for e in range(2)]
    back = max(len(g[0]), len(g[1])) - 1
    out = np.zeros(2 * n, dtype=F32)
    def c(src, d, t):
        return src[t] if t >= 0 else d[D + t]
    head = min(n, max(0, back))
    for t in range(head):
        for e in range(2):
            a = F32(0)
            for q in range(len(g[e])):
                a = F32(a + F32(g[e][q] * c(low, dly[0], t - q)))
            b = F32(0)
            for q in range(len(h[e])):
                b = F32(b + F32(h[e][q] * c(high, dly[1], t - q)))
            out[2 * t + e] = F32(a + b)
    for t in range(head, n):
        for e in range(2):
            acc = F32(0)
            for q in range(len(g[e])):
                acc = F32(acc + F32(F32(g[e][q] * low[t - q]) + F32(h[e][q] * high[t - q])))
            out[2 * t + e] = acc
    def shift(d, src):
        stream = np.concatenate([d, src[:n]])
        return stream[len(stream) - D:].copy()
    return out, (shift(dly[0], low), shift(dly[1], high))


def denoise(x, noise):
    lo, hi, ilo, ihi = wavelet_filters()
    L = len(lo)
    n = len(x)
    pad = ((n + (1 << LEVELS) - 1) >> LEVELS) << LEVELS
    coef = [[np.zeros(pad >> k, dtype=F32) for _ in range(1 << k)] for k in range(LEVELS + 1)]
    coef[0][0][:n] = x
    for k in range(LEVELS):
        ln = pad >> k
        for j in range(1 << k):
            src = coef[k][j]
            dly = src[ln - (L - 2):] if ln > L - 2 else np.zeros(L - 2, dtype=F32)
            low = forward_channel(src, lo, dly, ln // 2)
            high = forward_channel(src, hi, dly, ln // 2)
            if j % 2:
                low, high = high, low
            coef[k + 1][2 * j], coef[k + 1][2 * j + 1] = low, high
    m = noise >> LEVELS
    for j in range(1 << LEVELS):
        p = coef[LEVELS][j]
        a = np.abs(p[:m]).astype(F32)
        sd = F32(np.std(a.astype(np.float64), ddof=1))
        t = F32(np.max(a) + F32(2.0) * sd)
        p[np.abs(p) <= t] = 0
    d = (L - 0 - 1) // 2
    out = None
    for k in range(LEVELS, 0, -1):
        ln = pad >> k
        for i in range(0, 1 << k, 2):
            pi = i // 2
            a, b = coef[k][i], coef[k][i + 1]
            low, high = (b, a) if pi % 2 else (a, b)
            dly = (low[:d].copy(), high[:d].copy())
            first, dly = inverse_call(low[d:], high[d:], ln - d, ilo, ihi, dly)
            second, dly = inverse_call(low[:d], high[:d], d, ilo, ihi, dly)
            parent = np.concatenate([first, second]).astype(F32)
            if k == 1:
                out = parent
            else:
                coef[k - 1][pi] = parent
    return out[:n]


def onset(x, noise):
    den = [denoise(x[a], noise) for a in range(3)]
    e = (den[0] * den[0] + den[1] * den[1]).astype(F32)
    e = (e + den[2] * den[2]).astype(F32)
    nz = np.nonzero(e != 0)[0]
    return int(nz[0]) if len(nz) else -1


def band(x, f1, f2):
    """The sensor band as the filters lay it out: a Butterworth high-pass at f1, then a
    low-pass at f2, each of the order the distance of its relative cut-off from 0 or 0.5 gives."""
    from scipy import signal

    def order(r):
        d = 0.5 - r if r > 0.25 else r
        return 12 if d > 0.1 else 10 if d > 0.05 else 8 if d > 0.02 else 6 if d > 0.005 else 4 if d > 0.0001 else 2

    y = x.astype(np.float64)
    for f, kind in ((f1, "highpass"), (f2, "lowpass")):
        r = f / FS
        b, a = signal.butter(order(r), 2 * r, btype=kind)
        y = signal.lfilter(b, a, y)
    return y


def stage_picks(x, pre, lead):
    """P and S of the event stage on the window x (lead samples in front for the filters)."""
    filt = np.array([band(np.concatenate([np.zeros(lead, dtype=F32), x[a]]), 1.0, 10.0)[lead:]
                     for a in range(3)]).astype(F32)
    p = onset(filt, pre)
    series = polar_series(filt)
    n = p
    m = F32(series[:n].max())
    sd = F32(np.std(series[:n].astype(np.float64), ddof=1))
    threshold = F32(F32(2.0) * sd + m)
    h = F32(series[n:].max())
    if h > threshold:
        while p < N and series[p] < threshold:
            p += 1
    averaged = trailing(series, AVER)
    c = p + int(np.argmax(averaged[p:]))
    g = valley(averaged, p, c, ZIGZAG)
    if not (p < g < c):
        g = valley(averaged, c, p, ZIGZAG)
    if not (p < g < c):
        g = (p + c) // 2
    return p, g, onset(filt, g)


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
    print(f"constexpr int kPre = {PRE}, kPPick = {onset(x, PRE)}, kSPick = {onset(x, g)};")
    sp, sg, ss = stage_picks(x, PRE, 500)
    print(f"constexpr int kLead = 500, kStageP = {sp}, kStageValley = {sg}, kStageS = {ss};")
    print(f"constexpr int kPeriodCount = {PERIOD_N}, kPeriodWindow = {PERIOD_W}, kAmplitudePeak = {k};")
    print(f"constexpr int kPeriods[3] = {{{per[0]}, {per[1]}, {per[2]}}};")
    pick = list(range(0, N, 97))
    print(f"constexpr int kSeriesPicks = {len(pick)};")
    print("constexpr int kSeriesIndex[] = {" + ", ".join(str(i) for i in pick) + "};")
    print("constexpr float kSeries[] = {" + ", ".join(repr(float(series[i])) + "f" for i in pick) + "};")
    print("constexpr float kAveraged[] = {" + ", ".join(repr(float(averaged[i])) + "f" for i in pick) + "};")
    print("} // namespace event_stage_vectors")


main()
