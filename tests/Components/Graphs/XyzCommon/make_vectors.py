#!/usr/bin/env python3
"""Writes the expected result files of the XYZ plotter and oscilloscope tests.

The texts are built with Python's own "%f" / "%d" formatting from the same
small inputs the tests use (values rounded to float32 first, as the components
keep them), so the C++ writers are checked against an independent formatter.
Run it from this folder; it rewrites vectors/*.dtu.
"""
import struct

BOM = b"\xef\xbb\xbf"
STAMP = dict(day=5, month=3, year=2026, hour=9, minute=7, second=3)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def write(name, lines):
    data = BOM + "".join(l + "\r\n" for l in lines).encode("utf-8")
    with open("vectors/" + name, "wb") as f:
        f.write(data)


def date_line(s):
    return "Дата" + ":   %02d-%02d-%4d" % (s["day"], s["month"], s["year"])


def plotter(name, inputs, s=STAMP):
    """inputs: list of (name, values) for the present inputs in the order X, Y, Z."""
    n = min((len(v) for _, v in inputs), default=0)
    lines = ["XYZ плоттер", "Количество точек" + " = %d" % n, date_line(s),
             "Время" + ":  %2d:%02d:%02d" % (s["hour"], s["minute"], s["second"]),
             "Точка" + "\t" + "\t".join(nm for nm, _ in inputs)]
    for i in range(n):
        lines.append("\t".join(["%f" % f32(i + 1)] + ["%f" % f32(v[i]) for _, v in inputs]))
    write(name, lines)


def oscilloscope(name, names, units, rate, interval, blocks, s=STAMP):
    rows = min(int(rate * interval), 100000) if rate > 0 and interval > 0 else 0
    lines = ["Временная реализация сигнала", "%s+%s+%s" % tuple(names),
             "Частотный диапазон - от" + " 0 " + "Гц" + " " + "до" + " %f " % (rate * 0.5) + "Гц",
             date_line(s), "Время" + ": % 2d : % 02d : % 02d" % (s["hour"], s["minute"], s["second"]),
             "Время" + "\t%s\t%s\t%s" % tuple(names), "сек" + "\t%s\t%s\t%s" % tuple(units)]
    for i in range(rows):
        lines.append("%f\t%f\t%f\t%f" % (i / rate, f32(blocks[0][i]), f32(blocks[1][i]), f32(blocks[2][i])))
    write(name, lines)


X = [0.5, -1.25, 3.1415927, 1234567.875, -0.0000004]
Y = [10.0, 20.5, -30.25, 0.1, 2.0, 7.0]
Z = [-1.0, 0.333333, 1e-7]

plotter("plot_xyz.dtu", [("Ось X", X), ("Y", Y), ("Z-канал", Z)])
plotter("plot_yz.dtu", [("Y", Y[:5]), ("Z", Z)])
plotter("plot_x.dtu", [("X", X)])
plotter("plot_none.dtu", [])

# Four rows at 1000 Hz over 4 ms; then 500 rows at 50000 Hz, decade 1, 0.1 s.
oscilloscope("osc_small.dtu", ["A", "Бэ", "C"], ["В", "м/с", ""], 1000.0, 0.004,
             [[0.5, -0.5, 1.5, 2.25], [1, 2, 3, 4], [-7.125, 0, 0, 1e6]])
ramp = [i * 0.001 for i in range(500)]
oscilloscope("osc_decade.dtu", ["X", "Y", "Z"], ["V", "V", "V"], 50000 * 0.1, 0.1, [ramp, ramp, ramp])
