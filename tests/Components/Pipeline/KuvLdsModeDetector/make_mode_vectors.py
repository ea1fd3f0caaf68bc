#!/usr/bin/python3
# Writes mode_vectors.h: a synthetic pressure profile (8 sensors along 50 km)
# whose gradient steps between the ranges of a three-mode table, with noise
# and one missing reading, and per array numpy.polyfit's slope and residuals.
import numpy as np

rng = np.random.default_rng(42)
coords = np.array([0.0, 4.5, 11.0, 17.25, 26.0, 33.5, 41.0, 50.0], dtype=np.float32)
refs = np.array([0.3, -0.2, 0.1, 0.0, 0.25, -0.1, 0.05, 0.15], dtype=np.float32)
# Gradient per array: mode 1 (0.010..0.020), then mode 2 (0.030..0.045), then mode 3.
grads = [0.015] * 60 + [0.038] * 50 + [0.060] * 40
arrays = []
slopes = []
residuals = []
for t, g in enumerate(grads):
    y = 6.0 - g * coords.astype(np.float64) + rng.normal(0, 0.002, coords.size)
    raw = (y + refs.astype(np.float64)).astype(np.float32)
    if t == 30:
        raw[3] = 0.0  # a missing reading: left out of the fit
    corr = raw.astype(np.float32) - refs
    corr = np.where(np.abs(raw) < np.float32(1.17549435e-38), np.nan, corr).astype(np.float32)
    ok = np.isfinite(corr) & (corr != 0)
    b, a = np.polyfit(coords[ok].astype(np.float64), corr[ok].astype(np.float64), 1)
    r = np.where(np.isfinite(corr), corr.astype(np.float64) - (b * coords + a), 1.17549435e-38)
    arrays.append(raw)
    slopes.append(b)
    residuals.append(r)

def lit(x):
    s = "%.9g" % x
    if not any(c in s for c in ".e"):
        s += ".0"
    return s + "f"


def floats(v):
    return ", ".join(lit(x) for x in v)

with open("mode_vectors.h", "w") as f:
    f.write("// Written by make_mode_vectors.py (numpy); do not edit.\n#pragma once\n\nnamespace mode_vectors {\n\n")
    f.write("inline constexpr int kSensors = %d;\ninline constexpr int kArrays = %d;\n" % (coords.size, len(grads)))
    f.write("inline constexpr float kCoordinates[] = {%s};\n" % floats(coords))
    f.write("inline constexpr float kReferences[] = {%s};\n" % floats(refs))
    f.write("inline constexpr float kInput[] = {\n")
    for a in arrays:
        f.write("    %s,\n" % floats(a))
    f.write("};\ninline constexpr double kSlope[] = {\n")
    for b in slopes:
        f.write("    %.12g,\n" % b)
    f.write("};\ninline constexpr float kResidual[] = {\n")
    for r in residuals:
        f.write("    %s,\n" % floats(r))
    f.write("};\n\n} // namespace mode_vectors\n")
