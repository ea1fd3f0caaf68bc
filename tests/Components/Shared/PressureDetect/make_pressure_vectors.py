#!/usr/bin/python3
# Writes pressure_vectors.h: a pressure signal (slow drift, noise, a drop) and
# the window statistics of both detector variants per sample, from
# numpy.polyfit per window and plain means; run from this folder.
import numpy as np

F = 40.0
N_STA, N_LTA, N_PRE = 40, 80, 400
TOTAL = 1600
FIRST = 440            # the first sample of the block that fills the detector

rng = np.random.default_rng(7)
t = np.arange(TOTAL) / F
x = 5.0 + 0.002 * t + 0.003 * rng.standard_normal(TOTAL)
x[t >= 30.0] -= 0.05 * np.minimum((t[t >= 30.0] - 30.0) / 2.0, 1.0)   # 50 kPa over 2 s
x = x.astype(np.float32).astype(np.float64)


def fit(seg):
    tt = np.arange(len(seg)) / F
    b, a = np.polyfit(tt, seg, 1)
    sigma = np.sqrt(np.mean((seg - (a + b * tt)) ** 2))
    return b, sigma * F / len(seg)


n = TOTAL - FIRST
K = np.zeros(TOTAL)
rows = {k: np.zeros(n) for k in ("bs", "bl", "rs", "rl", "K", "mean", "sd", "g", "cK", "cmean", "csd")}
for i in range(FIRST - 3 * N_STA, TOTAL):
    bs, rs = fit(x[i - N_STA + 1:i + 1])
    bl, rl = fit(x[i - N_LTA + 1:i + 1])
    K[i] = (bs - bl) / (rl + rs)
cK = np.zeros(TOTAL)
for i in range(FIRST - 3 * N_STA, TOTAL):
    cK[i] = x[i - N_STA + 1:i + 1].mean() - x[i - N_STA + 1 - N_LTA + 1:i - N_STA + 2].mean()
# Samples before the detector is filled hold K = 0.
K[:FIRST] = 0
cK[:FIRST] = 0
q = N_STA // 4
for j, i in enumerate(range(FIRST, TOTAL)):
    bs, rs = fit(x[i - N_STA + 1:i + 1])
    bl, rl = fit(x[i - N_LTA + 1:i + 1])
    w = K[i - 2 * N_STA + 1:i + 1]
    cw = cK[i - 2 * N_STA + 1:i + 1]
    rows["bs"][j], rows["bl"][j], rows["rs"][j], rows["rl"][j] = bs, bl, rs, rl
    rows["K"][j], rows["mean"][j], rows["sd"][j] = K[i], w.mean(), w.std(ddof=1)
    rows["g"][j] = np.polyfit(np.arange(q) / F, K[i - q + 1:i + 1], 1)[0]
    rows["cK"][j], rows["cmean"][j], rows["csd"][j] = cK[i], cw.mean(), cw.std(ddof=1)


def arr(name, v, ctype="float"):
    body = ",\n".join("    " + ", ".join(f"{float(a):.9g}f" if ctype == "float" else f"{float(a):.17g}"
                                           for a in v[k:k + 6]) for k in range(0, len(v), 6))
    return f"inline constexpr {ctype} {name}[] = {{\n{body}}};\n"


with open("pressure_vectors.h", "w") as out:
    out.write("#pragma once\n// Written by make_pressure_vectors.py (numpy); do not edit.\n\n")
    out.write("namespace pressure_vectors {\n\n")
    out.write(f"inline constexpr double kFreq = {F};\n")
    out.write(f"inline constexpr int kSta = {N_STA}, kLta = {N_LTA}, kPre = {N_PRE}, kTotal = {TOTAL}, kFirst = {FIRST};\n\n")
    out.write(arr("kInput", x))
    for k, v in rows.items():
        out.write(arr("k_" + k, v, "double"))
    out.write("\n} // namespace pressure_vectors\n")
