#!/usr/bin/python3
# Writes detector_fixtures.h: arrays to learn from and the thresholds numpy
# gives for them (float32 sums in arrival order, as the detector keeps them).
import numpy as np

rng = np.random.default_rng(20261227)
arrays = rng.uniform(0.5, 3.0, size=(12, 8)).astype(np.float32)
coefficient = np.float32(2.0)

def thresholds(kind):
    n = np.float32(len(arrays))
    mx = np.zeros(8, np.float32)
    s = np.zeros(8, np.float32)
    sq = np.zeros(8, np.float32)
    for a in arrays:
        mx = np.maximum(mx, a)
        s = np.float32(s + a)
        sq = np.float32(sq + a * a)
    mean = np.float32(s / n)
    dev = np.sqrt(np.maximum(np.float32(0), np.float32(sq / n - mean * mean))).astype(np.float32)
    base = mx if kind == 0 else mean
    return np.float32(base + coefficient * dev), dev, mx, mean

def floats(name, v):
    return "inline const std::vector<float> %s = {%s};\n" % (name, ", ".join("%.9gf" % x for x in v))

out = ["// Written by make_fixtures.py; do not edit.\n#pragma once\n#include <vector>\n\nnamespace detector {\n\n"]
out.append("inline const std::vector<std::vector<float>> learned = {\n")
for a in arrays:
    out.append("    {%s},\n" % ", ".join("%.9gf" % x for x in a))
out.append("};\n")
t0, dev, mx, mean = thresholds(0)
t1, _, _, _ = thresholds(1)
out.append(floats("maximumThresholds", t0))
out.append(floats("meanThresholds", t1))
out.append(floats("deviation", dev))
out.append(floats("maximum", mx))
out.append(floats("mean", mean))
out.append("\n} // namespace detector\n")
open("detector_fixtures.h", "w").write("".join(out))
