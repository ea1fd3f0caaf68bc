#!/usr/bin/python3
# Writes hypocentre_vectors.h: WGS84 geodetic -> ECEF at chosen points, and a
# synthetic earthquake (source, stations, arrival times over straight-line
# distances at 6.8 km/s) with the residual at a few trial points, all by numpy.
import numpy as np

A = 6378137.0
E2 = 0.0066943799901413165


def ecef(lat, lon, h):
    phi, lam = np.radians(lat), np.radians(lon)
    n = A / np.sqrt(1.0 - E2 * np.sin(phi) ** 2)
    return np.array([(n + h) * np.cos(phi) * np.cos(lam),
                     (n + h) * np.cos(phi) * np.sin(lam),
                     ((1.0 - E2) * n + h) * np.sin(phi)])


points = [(0.0, 0.0, 0.0), (90.0, 0.0, 0.0), (-90.0, 0.0, 0.0), (0.0, 90.0, 0.0), (0.0, 180.0, 0.0),
          (0.0, -180.0, 0.0), (55.75, 37.62, 150.0), (-33.87, 151.21, 58.0), (45.0, -120.0, -12000.0),
          (55.537, 37.462, -12300.0), (89.999, 179.999, 8848.0)]

# The source and the stations (degrees, metres up); velocity in km/s as the float the record holds.
source = (55.537, 37.462, -12300.0)
stations = [(55.80, 37.10, 150.0), (55.20, 37.90, 210.0), (55.95, 38.05, 120.0), (55.10, 36.95, 180.0),
            (55.60, 38.40, 160.0)]
v = float(np.float32(6.8))
s0 = ecef(*source)
d = [np.linalg.norm(ecef(*s) - s0) for s in stations]
arrivals = [di / 1000.0 / v for di in d]   # seconds after the origin
trials = [(55.537, 37.462, -12300.0, 0.0), (55.6, 37.5, -10000.0, 0.5), (55.0, 37.0, -30000.0, -2.0),
          (56.2, 38.3, -1000.0, 3.0)]


def residual(lat, lon, h, t0):
    p = ecef(lat, lon, h)
    r = [np.linalg.norm(ecef(*s) - p) / 1000.0 - (t - t0) * v for s, t in zip(stations, arrivals)]
    return np.sqrt(np.sum(np.square(r)) / len(stations))


with open("hypocentre_vectors.h", "w") as f:
    f.write("// Written by make_hypocentre_vectors.py (numpy); do not edit.\n#pragma once\n\n")
    f.write("namespace hypovec {\n\nstruct Ecef { double lat, lon, h, x, y, z; };\n")
    f.write("inline constexpr Ecef kEcef[] = {\n")
    for p in points:
        x = ecef(*p)
        f.write("    {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g},\n" % (p + tuple(x)))
    f.write("};\n\n")
    f.write("inline constexpr double kSource[3] = {%.17g, %.17g, %.17g};\n" % source)
    f.write("struct Station { double lat, lon, h, arrival; };   // arrival: seconds after the origin\n")
    f.write("inline constexpr Station kStations[] = {\n")
    for s, t in zip(stations, arrivals):
        f.write("    {%.17g, %.17g, %.17g, %.17g},\n" % (s + (t,)))
    f.write("};\n\n")
    f.write("struct Trial { double lat, lon, h, t0, residual; };   // t0: seconds from the origin\n")
    f.write("inline constexpr Trial kTrials[] = {\n")
    for t in trials:
        f.write("    {%.17g, %.17g, %.17g, %.17g, %.17g},\n" % (t + (residual(*t),)))
    f.write("};\n\n} // namespace hypovec\n")
