#!/usr/bin/python3
# Writes station_vectors.h: random picking cases (sensors with 1..3 events
# each, times in seconds) and the combination of smallest standard deviation,
# found by numpy over every combination (the last sensor varying fastest,
# a later combination winning only when strictly smaller).
import itertools
import numpy as np

rng = np.random.default_rng(20261228)
cases = []
for c in range(12):
    n = int(rng.integers(2, 6))
    sensors = []
    for s in range(n):
        k = int(rng.integers(1, 4))
        sensors.append(sorted(float(x) for x in np.round(rng.uniform(-4.5, 4.5, k), 3)))
    best, bestDev = None, np.inf
    for combo in itertools.product(*[range(len(s)) for s in sensors]):
        t = np.array([sensors[i][j] for i, j in enumerate(combo)])
        d = np.std(t)
        if d < bestDev:
            bestDev, best = d, combo
    cases.append((sensors, best))

with open("station_vectors.h", "w") as f:
    f.write("#pragma once\n// Written by make_station_vectors.py (numpy); do not edit.\n")
    f.write("namespace station_vectors {\n")
    f.write("struct PickCase { int sensors; int counts[5]; double times[5][3]; int best[5]; };\n")
    f.write("inline constexpr PickCase kPickCases[] = {\n")
    for sensors, best in cases:
        counts = [len(s) for s in sensors] + [0] * (5 - len(sensors))
        times = [s + [0.0] * (3 - len(s)) for s in sensors] + [[0.0] * 3] * (5 - len(sensors))
        bst = list(best) + [0] * (5 - len(best))
        f.write("    {%d, {%s}, {%s}, {%s}},\n" % (
            len(sensors), ", ".join(map(str, counts)),
            ", ".join("{" + ", ".join(repr(x) for x in t) + "}" for t in times),
            ", ".join(map(str, bst))))
    f.write("};\n} // namespace station_vectors\n")
