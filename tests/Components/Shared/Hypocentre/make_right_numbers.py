#!/usr/bin/python3
"""Writes right_numbers_vectors.h: reference numbers for the hypocentre finder
and the seismic region, computed with numpy/scipy from the WGS84 straight-line
model and a P velocity of 6.8 km/s (S at 1.74 times slower):
- the example's four outer stations and its earthquake (55.62 N, 37.81 E, 14 km
  deep): P arrival, S arrival and S - P per station; the same for its fifth station
  near the epicentre;
- arrivals of a source 2 km ABOVE the ground at the same stations, and the
  least-squares hypocentre (scipy least_squares, altitude bounded to -50 .. -1 km)
  those arrivals allow below ground, with its RMS residual;
- eight stations whose arrivals are off by +-1.5 s at 60 km/s: the smallest RMS
  residual any hypocentre (all stations, and without each one) reaches, by
  least_squares from many starts, and the largest arrival difference between
  two stations beyond the distance between them over the velocity.
Run: /usr/bin/python3 make_right_numbers.py > right_numbers_vectors.h"""
import numpy as np
from scipy.optimize import least_squares

A = 6378137.0
E2 = 0.0066943799901413165
V = float(np.float32(6.8))
RATIO = 1.74


def ecef(lat, lon, h):
    phi, lam = np.radians(lat), np.radians(lon)
    n = A / np.sqrt(1.0 - E2 * np.sin(phi) ** 2)
    return np.array([(n + h) * np.cos(phi) * np.cos(lam),
                     (n + h) * np.cos(phi) * np.sin(lam),
                     ((1.0 - E2) * n + h) * np.sin(phi)])


def km(a, b):
    return np.linalg.norm(ecef(*a) - ecef(*b)) / 1000.0


def residuals(x, stations, times):
    # x: lat, lon, alt (m), t0 (s); the finder's r_i = d_i - (t_i - t0) v, km
    p = (x[0], x[1], x[2])
    return np.array([km(p, s) - (t - x[3]) * V for s, t in zip(stations, times)])


def rms(x, stations, times):
    r = residuals(x, stations, times)
    return np.sqrt(np.sum(r * r) / len(stations))


def locate(stations, times, starts):
    best = None
    lo = [-90, -180, -50000.0, -1e4]
    hi = [90, 180, -1000.0, 1e4]
    for s in starts:
        s = np.clip(np.array(s, dtype=float), np.array(lo) + 1e-9, np.array(hi) - 1e-9)
        r = least_squares(residuals, s, args=(stations, times), bounds=(lo, hi),
                          x_scale=[0.01, 0.01, 1000.0, 1.0], xtol=1e-12, ftol=1e-12, gtol=1e-12)
        val = rms(r.x, stations, times)
        if best is None or val < best[1]:
            best = (r.x, val)
    return best


def starts_around(stations):
    lat = np.mean([s[0] for s in stations])
    lon = np.mean([s[1] for s in stations])
    out = []
    for dl in (-0.5, 0, 0.5):
        for dm in (-0.5, 0, 0.5):
            for h in (-2000.0, -10000.0, -30000.0):
                out.append((lat + dl, lon + dm, h, 0.0))
    return out


example = [("Ст-Север", 56.18, 37.62, 180.0), ("Ст-Восток", 55.71, 38.86, 140.0),
           ("Ст-Юг", 55.05, 37.95, 210.0), ("Ст-Запад", 55.48, 36.72, 230.0)]
quake = (55.62, 37.81, -14000.0)
st = [(s[1], s[2], s[3]) for s in example]

print("#pragma once")
print("// Written by make_right_numbers.py (numpy/scipy); do not edit.")
print("namespace right_numbers {")
print("// The example's earthquake at its stations: P and S arrivals after the origin, S - P (s).")
print("constexpr double kQuakeLat = %.6f, kQuakeLon = %.6f, kQuakeAlt = %.1f;" % quake)
print("constexpr int kStations = 4;")
print("constexpr double kStationLat[4] = {%s};" % ", ".join("%.6f" % s[0] for s in st))
print("constexpr double kStationLon[4] = {%s};" % ", ".join("%.6f" % s[1] for s in st))
print("constexpr double kStationAlt[4] = {%s};" % ", ".join("%.1f" % s[2] for s in st))
p = [km(quake, s) / V for s in st]
print("constexpr double kP[4] = {%s};" % ", ".join("%.9f" % x for x in p))
print("constexpr double kS[4] = {%s};" % ", ".join("%.9f" % (x * RATIO) for x in p))
print("constexpr double kSMinusP[4] = {%s};" % ", ".join("%.9f" % (x * (RATIO - 1)) for x in p))
centre = (55.66, 37.84, 160.0)
pc = km(quake, centre) / V
print("// The example's fifth station near the epicentre (it resolves the depth): position, P, S - P.")
print("constexpr double kCentreLat = %.6f, kCentreLon = %.6f, kCentreAlt = %.1f;" % centre)
print("constexpr double kCentreP = %.9f, kCentreSMinusP = %.9f;" % (pc, pc * (RATIO - 1)))

above = (55.62, 37.81, 2000.0)
t_above = [km(above, s) / V for s in st]
x, r = locate(st, t_above, starts_around(st) + [(above[0], above[1], -1000.0, 0.0)])
print("// Arrivals from 2 km above the ground; the best hypocentre below it and its RMS residual (km).")
print("constexpr double kAboveP[4] = {%s};" % ", ".join("%.9f" % t for t in t_above))
print("constexpr double kBelowLat = %.6f, kBelowLon = %.6f, kBelowAlt = %.1f, kBelowT0 = %.6f, kBelowResidual = %.6f;"
      % (x[0], x[1], x[2], x[3], r))

# Eight stations on a ring whose records give a P velocity of 60 km/s; the
# northern half 1.5 s late, the southern 1.5 s early. Every two arrivals are
# still within the distance over the velocity and 2 s, yet no hypocentre
# (all stations, or without any one) explains them to within tens of km.
V8 = 60.0
src = (55.55, 37.65, -12000.0)
ring = []
for i in range(8):
    az = 2 * np.pi * (i + 0.3) / 8
    r = 60 * (1 + 0.15 * (i % 3))
    ring.append((round(src[0] + r / 111.135 * np.cos(az), 3),
                 round(src[1] + r / (111.135 * np.cos(np.radians(src[0]))) * np.sin(az), 3), 150.0))
off = [1.5 * np.sign(np.cos(2 * np.pi * (i + 0.3) / 8)) for i in range(8)]
t8 = [km(src, s) / V8 + o for s, o in zip(ring, off)]
V = V8
best = 1e300
for leave in [None] + list(range(8)):
    ss = [s for i, s in enumerate(ring) if i != leave]
    tt = [t for i, t in enumerate(t8) if i != leave]
    _, val = locate(ss, tt, starts_around(ss))
    best = min(best, val)
excess = max(abs(t8[i] - t8[j]) - km(ring[i], ring[j]) / V8 for i in range(8) for j in range(8) if i != j)
print("// Eight stations, P velocity %.0f km/s, half of them 1.5 s late, half 1.5 s early: the smallest" % V8)
print("// RMS residual of any hypocentre (km), all stations or without any one; the largest |ti - tj| - Dij / v (s).")
print("constexpr double kEightVelocity = %.1f;" % V8)
print("constexpr double kEightLat[8] = {%s};" % ", ".join("%.6f" % s[0] for s in ring))
print("constexpr double kEightLon[8] = {%s};" % ", ".join("%.6f" % s[1] for s in ring))
print("constexpr double kEightP[8] = {%s};" % ", ".join("%.9f" % t for t in t8))
print("constexpr double kEightBestResidual = %.6f;" % best)
print("constexpr double kEightLargestExcess = %.6f;" % excess)
print("} // namespace right_numbers")
