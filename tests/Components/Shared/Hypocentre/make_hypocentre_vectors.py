#!/usr/bin/python3
# Writes hypocentre_vectors.h: WGS84 geodetic -> ECEF at chosen points, and a
# synthetic earthquake (source, stations, arrival times over straight-line
# distances at 6.8 km/s) with the residual at a few trial points, and the grid
# search's box, size and best point on three stations, all by numpy.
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


# The grid search on three stations, written out from its description: the box
# of the first station narrowed axis by axis (the third station's longitude
# range misses, so only its latitude narrows), the origin-time window, every
# grid point's origin time and residual, the best point.
KPD = 111.135
grid_origin = 46000.25
grid_src = (42.318, 19.873, -17650.0)
grid_st = [(42.55, 19.60, 300.0, 40.0), (42.05, 20.20, 500.0, 45.0), (42.45, 21.50, 800.0, -1.0)]
gsrc = ecef(*grid_src)
gd = [np.linalg.norm(ecef(s[0], s[1], s[2]) - gsrc) for s in grid_st]
g_arr = [d / 1000.0 / v for d in gd]      # seconds after the origin
g_t = np.array([grid_origin + a / 86400.0 for a in g_arr])


def surplus():
    lo = hi = None
    for (lat, lon, alt, dist) in grid_st:
        D = dist if dist > 0 else 50.0
        hp = 1.5 * D / KPD
        hl = hp / np.cos(np.radians(lat))
        slo = [lat - hp, lon - hl, -5e4]
        shi = [lat + hp, lon + hl, -1e3]
        if lo is None:
            lo, hi, h0 = slo[:], shi[:], (hp, hl)
            continue
        for a in range(3):
            if not (slo[a] <= hi[a] and shi[a] >= lo[a]):
                break
            lo[a], hi[a] = max(lo[a], slo[a]), min(hi[a], shi[a])
    tw = [t - (s[3] / v) / 86400.0 for s, t in zip(grid_st, g_t)]
    tlo, thi = min(tw) - 0.14 / 86400.0, max(tw) + 0.14 / 86400.0
    nlat, nlon, nalt = 1 + int(2 * h0[0] / 0.1), 1 + int(2 * h0[1] / 0.1), 1 + int(2 * 24500 / 1000)
    la = lo[0] + np.arange(nlat) * 0.1
    lo_ = lo[1] + np.arange(nlon) * 0.1
    al = lo[2] + np.arange(nalt) * 1000.0
    LA, LO, AL = np.meshgrid(la, lo_, al, indexing="ij")
    P = ecef(LA, LO, AL)
    S = [ecef(s[0], s[1], s[2]) for s in grid_st]
    d = np.array([np.sqrt(sum((P[k] - Si[k]) ** 2 for k in range(3))) for Si in S])
    t0 = np.mean([t - di / (v * 1000.0) / 86400.0 for t, di in zip(g_t, d)], axis=0)
    r = np.sqrt(sum((di / 1000.0 - (t - t0) * 86400.0 * v) ** 2 for t, di in zip(g_t, d)) / len(S))
    ok = (r > 0) & (t0 >= tlo) & (t0 <= thi) & (np.abs(LA) <= 90) & (np.abs(LO) <= 180)
    r = np.where(ok, r, np.inf)
    i = np.unravel_index(np.argmin(r), r.shape)   # first minimum in row-major order, as the loops run
    return LA[i], LO[i], AL[i], (t0[i] - grid_origin) * 86400.0, r[i], nlat * nlon * nalt, lo, hi


g = surplus()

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
    f.write("};\n\n")
    f.write("inline constexpr double kGridOrigin = %.17g;\n" % grid_origin)
    f.write("struct GridStation { double lat, lon, h, distance, arrival; };   // arrival: s after the origin\n")
    f.write("inline constexpr GridStation kGridStations[] = {\n")
    for s_, a in zip(grid_st, g_arr):
        f.write("    {%.17g, %.17g, %.17g, %.17g, %.17g},\n" % (s_ + (a,)))
    f.write("};\n")
    f.write("// The best grid point: latitude, longitude, altitude, t0 (s after the origin), residual; grid size.\n")
    f.write("inline constexpr double kGridBest[5] = {%.17g, %.17g, %.17g, %.17g, %.17g};\n" % g[:5])
    f.write("inline constexpr long long kGridPoints = %d;\n" % g[5])
    f.write("inline constexpr double kGridLow[3] = {%.17g, %.17g, %.17g};\n" % tuple(g[6]))
    f.write("inline constexpr double kGridHigh[3] = {%.17g, %.17g, %.17g};\n" % tuple(g[7]))
    f.write("\n} // namespace hypovec\n")
