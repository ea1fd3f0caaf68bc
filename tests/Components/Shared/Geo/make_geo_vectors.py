#!/usr/bin/python3
"""Writes geo_vectors.h: reference points for the geodesic and projection tests.

Geodesic direct problem from geographiclib (an implementation of its own, not
PROJ's C copy), projected points from pyproj with always_xy (lon/lat order),
each checked against cs2cs (PROJ's command-line tool) to 1e-6 when it is there.
Run: /usr/bin/python3 make_geo_vectors.py > geo_vectors.h
"""
from geographiclib.geodesic import Geodesic
from pyproj import Transformer
import geographiclib
import pyproj
import shutil
import subprocess

WGS84 = "+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs"
g = Geodesic(6378137.0, 1 / 298.257223563)

# Centres and distances (metres): the ring of the map's example, a disc, the
# pole, the date line, the equator, the southern hemisphere, a long line.
direct_cases = []
for lat, lon, dist in [(55.75, 37.62, 9000.0), (55.75, 37.62, 11000.0), (55.75, 37.62, 1000.0),
                       (89.9, 0.0, 50000.0), (0.0, 179.95, 20000.0), (0.0, 0.0, 1.0),
                       (-33.9, 18.4, 250000.0), (10.0, -75.0, 9.5e6)]:
    for azi in range(0, 361, 15):
        r = g.Direct(lat, lon, azi, dist)
        direct_cases.append((lat, lon, float(azi), dist, r["lat2"], r["lon2"]))

projections = [
    "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +datum=WGS84 +units=m +no_defs",
    "+proj=utm +zone=37 +ellps=WGS84 +datum=WGS84 +units=m +no_defs",
    "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs",
    "+proj=lcc +lat_1=50 +lat_2=60 +lat_0=55 +lon_0=40 +x_0=0 +y_0=0 +ellps=WGS84 +datum=WGS84 +units=m +no_defs",
    "+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +no_defs",
]
points = [(37.62, 55.75), (30.3, 59.94), (39.7, 47.23), (44.0, 56.3), (36.0, 54.0)]
proj_cases = []
for dst in projections:
    t = Transformer.from_crs(WGS84, dst, always_xy=True)
    for lon, lat in points:
        x, y = t.transform(lon, lat)
        proj_cases.append((dst, lon, lat, x, y))

if shutil.which("cs2cs"):
    for dst, lon, lat, x, y in proj_cases:
        out = subprocess.run(["cs2cs", "-f", "%.12f"] + WGS84.split() + ["+to"] + dst.split(),
                             input="%r %r\n" % (lon, lat), capture_output=True, text=True, check=True).stdout.split()
        cx, cy = float(out[0]), float(out[1])
        assert abs(cx - x) < 1e-6 and abs(cy - y) < 1e-6, (dst, lon, lat, x, y, cx, cy)

print("#pragma once")
print("// Made by make_geo_vectors.py (geographiclib %s, pyproj %s on PROJ %s); do not edit."
      % (geographiclib.__version__, pyproj.__version__, pyproj.proj_version_str))
print("")
print("struct GeoDirectCase { double lat, lon, azimuth, distance, lat2, lon2; };")
print("inline constexpr GeoDirectCase kGeoDirectCases[] = {")
for c in direct_cases:
    print("    {%s}," % ", ".join(repr(v) for v in c))
print("};")
print("")
print('inline constexpr char kGeoSource[] = "%s";' % WGS84)
print("struct GeoProjCase { const char* dst; double lon, lat, x, y; };")
print("inline constexpr GeoProjCase kGeoProjCases[] = {")
for dst, lon, lat, x, y in proj_cases:
    print('    {"%s", %r, %r, %r, %r},' % (dst, lon, lat, x, y))
print("};")
