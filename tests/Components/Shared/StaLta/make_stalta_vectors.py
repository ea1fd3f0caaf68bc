#!/usr/bin/python3
"""Writes stalta_vectors.h: STA/LTA ratios, the combined value and the trigger
of a three-channel stream, and the smallest covariance eigenvalues of
three-component windows, from numpy.

The inputs are integers of a 64-bit LCG over 4096 (the test makes them the same
way), so every sum of absolute values is exact in double on both sides.
Run: /usr/bin/python3 make_stalta_vectors.py > stalta_vectors.h
"""
import numpy as np

MASK = (1 << 64) - 1


class Lcg:
    def __init__(self, seed):
        self.s = seed & MASK

    def next(self):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) & MASK
        return ((self.s >> 33) & 0xFFFF) - 32768


N, B, S, L, T, C = 1000, 50, 10, 100, 4000, 3
THRESHOLD, END_FACTOR = np.float32(3.0), np.float32(0.8)


def stream():
    g = Lcg(12345)
    x = np.zeros((C, T), dtype=np.float32)
    for t in range(T):
        for k in range(C):
            v = g.next()
            if 1500 <= t < 1525:
                v *= 8  # a short burst on every channel: a normal end
            if 2000 <= t < 2300:
                v *= 8  # a long event: a forced end
            if 2600 <= t < 2900:
                v = 0  # silence: the long window empties
            if 3400 <= t < 3500 and k == 0:
                v *= 16  # one channel alone
            x[k, t] = np.float32(v / 4096.0)
    return x


def ratios(x):
    """Per channel: the short window ends at the sample, the long one ends with
    the short window's first sample; 1.0 for the first S + L - 1 samples and
    where the long sum is 0. History before the stream is zeros."""
    a = np.abs(x.astype(np.float64))
    pad = np.concatenate([np.zeros(N), a])
    cs = np.concatenate([[0.0], np.cumsum(pad)])
    out = np.ones(T, dtype=np.float32)
    for t in range(T):
        u = t + N  # index in pad
        sta = cs[u + 1] - cs[u - S + 1]
        first = u - S + 1
        lta = cs[first + 1] - cs[first - L + 1]
        if t >= S + L - 1 and lta != 0:
            out[t] = np.float32(sta / lta * (L / S))
    return out


def detector(r, suppress):
    comb = np.zeros(T, dtype=np.float32)
    triggered, end_sum, counter = False, 0.0, 0
    codes, positions, messages = [], [], []
    code, pos_out = 0, -1
    for t in range(T):
        i = t % B
        if i == 0:
            code, pos_out = 0, -1
        rk = [r[k][t] for k in range(C)]
        above = sum(1 for v in rk if v > THRESHOLD)
        total = 0.0
        for v in rk:
            total += 1.0 if (suppress and above == 1 and v > THRESHOLD) else float(v)
        s = np.float32(total - (C - 1))
        comb[t] = s
        pos = N - B + i
        if not triggered:
            if s > THRESHOLD:
                triggered, end_sum, counter = True, 0.0, 0
                pos_out, code = pos, -1
                messages.append((1535, pos, t))
        else:
            sp = 0.001 if s < 0 else float(s)
            end_sum += float(np.float32(np.log(float(END_FACTOR) * sp)))
            if end_sum < 0:
                triggered = False
                pos_out, code = pos, 1
                messages.append((1536, pos, t))
            counter += 1
            if triggered and counter >= S + L:
                triggered = False
                code = 1
                messages.append((1536, 0, t))
        if i == B - 1:
            codes.append(code)
            positions.append(pos_out)
    return comb, codes, positions, messages


def polarization():
    g = Lcg(777)
    W, count = 200, 8
    xs, ys, zs, ev = [], [], [], []
    for w in range(count):
        x = np.array([g.next() for _ in range(W)], dtype=np.float64) / 4096.0
        b = np.array([g.next() for _ in range(W)], dtype=np.float64) / 4096.0
        c = np.array([g.next() for _ in range(W)], dtype=np.float64) / 4096.0
        # More and more nearly linear motion, with window w.
        y = 0.5 * x + b / (1 << w)
        z = 0.25 * x - 0.5 * b + c / (1 << (w + 2))
        x, y, z = (v.astype(np.float32) for v in (x, y, z))
        m = np.vstack([x, y, z]).astype(np.float64)
        cov = np.cov(m, bias=True)
        ev.append(np.linalg.eigvalsh(cov)[0])
        xs.append(x); ys.append(y); zs.append(z)
    return W, count, ev


def literal(e):
    t = "%.9g" % float(e)
    if not any(ch in t for ch in ".en"):
        t += ".0"
    return t + "f"


def floats(name, v):
    body = ",\n".join(", ".join(literal(e) for e in v[i:i + 8]) for i in range(0, len(v), 8))
    return "inline constexpr float %s[%d] = {\n%s};\n" % (name, len(v), body)


def ints(name, v):
    body = ",\n".join(", ".join(str(int(e)) for e in v[i:i + 16]) for i in range(0, len(v), 16))
    return "inline constexpr int %s[%d] = {\n%s};\n" % (name, len(v), body)


def main():
    x = stream()
    r = [ratios(x[k]) for k in range(C)]
    out = ["#pragma once", "// Written by make_stalta_vectors.py (numpy %s); do not edit." % np.__version__,
           "namespace stalta_vectors {",
           "inline constexpr int kHistory = %d, kBlock = %d, kSta = %d, kLta = %d, kSamples = %d, kChannels = %d;"
           % (N, B, S, L, T, C)]
    for k in range(C):
        out.append(floats("kRatio%d" % k, r[k]))
    for suppress, tag in ((False, "Plain"), (True, "Suppressed")):
        comb, codes, positions, messages = detector(r, suppress)
        out.append(floats("kCombined" + tag, comb))
        out.append(ints("kCodes" + tag, codes))
        out.append(ints("kPositions" + tag, positions))
        flat = [e for m in messages for e in m]
        out.append("// (message, wParam, sample) of each message posted")
        out.append(ints("kMessages" + tag, flat if flat else [0]))
        out.append("inline constexpr int kMessageCount%s = %d;" % (tag, len(messages)))
    W, count, ev = polarization()
    out.append("inline constexpr int kPolWindow = %d, kPolCount = %d;" % (W, count))
    out.append("// numpy.linalg.eigvalsh of the biased covariance, smallest")
    out.append("inline constexpr double kPolEigen[%d] = {%s};" % (count, ", ".join("%.17g" % e for e in ev)))
    out.append("} // namespace stalta_vectors")
    print("\n".join(out))


if __name__ == "__main__":
    main()
