#!/usr/bin/python3
# Writes vectors.h: reference vectors for the array blocks' maths (two-array
# combiner, averaging, histogram, interpolation, least-squares fit), computed
# with numpy/scipy from fixed random inputs. Run once by hand with Debian's
# python3 (python3-numpy, python3-scipy) and commit the result; the build and
# the tests never run it.
#   /usr/bin/python3 make_vectors.py > vectors.h
import numpy as np
from scipy.interpolate import CubicSpline

rng = np.random.default_rng(20240521)
f32 = np.float32
out = []


def literal(v):
    if np.isnan(v):
        return "NAN"
    if np.isinf(v):
        return "INFINITY" if v > 0 else "-INFINITY"
    text = "%.9g" % v
    if not any(c in text for c in ".e"):
        text += ".0"
    return text + "f"


def emit(name, values):
    values = np.asarray(values, dtype=np.float64)
    body = ", ".join(literal(v) for v in values)
    out.append("inline const std::vector<float> %s = {%s};" % (name, body))


def emit_int(name, value):
    out.append("inline constexpr int %s = %d;" % (name, value))


def emit_scalar(name, value):
    out.append("inline constexpr float %s = %s;" % (name, literal(value)))


def namespace(name):
    out.append("")
    out.append("namespace %s {" % name)


def end():
    out.append("}")


# ---- two-array combiner ------------------------------------------------------------------------
namespace("combine")
x = rng.uniform(-5, 5, 7).astype(f32)
y = rng.uniform(-5, 5, 5).astype(f32)
y[2] = f32(0.25)
y[1], y[3] = f32(-3.5), f32(-0.1)
x[4] = -y[4]                   # equal magnitudes: the base array's element stays
emit("x", x)
emit("y", y)
n = min(len(x), len(y))
longer = x if len(x) >= len(y) else y


def tail(common):
    return np.concatenate([common, longer[n:]])


emit("concat", np.concatenate([x, y]))
emit("sum", tail(x[:n] + y[:n]))
emit("difference", x[:n] - y[:n])
emit("product", tail(x[:n] * y[:n]))
emit("quotient", x[:n] / y[:n])
emit("mean", tail((x[:n] + y[:n]) * f32(0.5)))
emit("maximum", tail(np.maximum(x[:n], y[:n])))
emit("minimum", tail(np.minimum(x[:n], y[:n])))
# The base is the longer array (array 2 for equal lengths): its element stays on equal magnitudes.
base = (x if len(x) > len(y) else y)[:n]
other = (y if len(x) > len(y) else x)[:n]
emit("absMaximum", tail(np.where(np.abs(other) > np.abs(base), other, base)))
emit("absMinimum", tail(np.where(np.abs(other) < np.abs(base), other, base)))
# Cross-correlation of equal lengths: lags -n .. n-1 of sum x[i] y[i + lag].
cx = rng.uniform(-2, 2, 6).astype(f32)
cy = rng.uniform(-2, 2, 6).astype(f32)
emit("corrX", cx)
emit("corrY", cy)
emit("correlation", np.concatenate([[0.0], np.correlate(cy.astype(np.float64), cx.astype(np.float64), "full")]))
# Selection by index: y truncated towards zero; out of range gives 0.
sx = rng.uniform(0, 100, 9).astype(f32)
si = np.array([0, 8, 3.7, -0.5, -1, 9, 12.2, 4, 8.99, 2], dtype=f32)
sel = [sx[int(np.trunc(j))] if 0 <= int(np.trunc(j)) < len(sx) else 0.0 for j in si]
emit("selectFrom", sx)
emit("selectBy", si)
emit("selection", sel)
end()

# ---- averaging ---------------------------------------------------------------------------------
namespace("averaging")
lengths = [6, 4, 8, 8, 3, 8]
arrays = [rng.uniform(-10, 10, m).astype(f32) for m in lengths]
emit_int("count", len(arrays))
for k, a in enumerate(arrays):
    emit("in%d" % k, a)
# After each array: the element-wise mean over the arrays that reached each element.
for k in range(len(arrays)):
    m = lengths[k]
    means = []
    for i in range(m):
        vals = [arrays[j][i].astype(np.float64) for j in range(k + 1) if lengths[j] > i]
        means.append(np.mean(vals))
    emit("mean%d" % k, means)
end()

# ---- histogram ---------------------------------------------------------------------------------
namespace("histogram")
start, finish, quantity = 0.0, 10.0, 7
v = rng.uniform(-1.5, 11.5, 240).astype(f32)
edges = np.linspace(start, finish, quantity + 1)
# Keep values away from the band edges, where float and double may disagree.
for i in range(len(v)):
    while np.min(np.abs(edges - v[i])) < 1e-3:
        v[i] = f32(v[i] + f32(0.01))
counts, edges = np.histogram(v.astype(np.float64), bins=quantity, range=(start, finish))
emit("values", v)
emit_scalar("start", start)
emit_scalar("finish", finish)
emit_int("quantity", quantity)
emit("counts", counts)
emit("normed", counts / counts.sum())
emit("centres", (edges[:-1] + edges[1:]) / 2)
# Converter codes: whole multiples of a step; the smallest step of which all are multiples.
for name, step, bits, uref in (("lsb16", 0.5, 16, 7620.0), ("lsbOdd", 0.3, 16, 7620.0), ("lsb24", 0.0025, 24, 7620.0)):
    codes = rng.integers(-400, 400, 64)
    codes[0], codes[1] = 7, 8          # two neighbours whose steps have no common divisor but 1
    emit(name, (codes * step).astype(f32))
    emit_scalar(name + "Step", step)
    emit_int(name + "Bits", bits)
end()

# ---- interpolation -----------------------------------------------------------------------------
namespace("interp")
x1 = np.sort(rng.uniform(0, 10, 12)).astype(f32)
y1 = rng.uniform(-3, 3, 12).astype(f32)
x2 = np.concatenate([rng.uniform(-1, 11, 24), x1[[0, 3, 11]]]).astype(f32)
emit("x1", x1)
emit("y1", y1)
emit("x2", x2)
emit("linear", np.interp(x2.astype(np.float64), x1.astype(np.float64), y1.astype(np.float64)))
spline = CubicSpline(x1.astype(np.float64), y1.astype(np.float64), bc_type="natural", extrapolate=True)
emit("spline", spline(x2.astype(np.float64)))
# Power law pieces between positive points (log-log linear).
lx1 = np.sort(rng.uniform(1, 1000, 9)).astype(f32)
ly1 = rng.uniform(0.5, 50, 9).astype(f32)
lx2 = rng.uniform(0.5, 1200, 25).astype(f32)
for i in range(len(lx2)):       # away from the nodes (within 0.1 % a node's own value is taken)
    while np.min(np.abs(lx1 - lx2[i]) / lx1) < 3e-3:
        lx2[i] = f32(lx2[i] * 1.01)
emit("logX1", lx1)
emit("logY1", ly1)
emit("logX2", lx2)
lg = 10 ** np.interp(np.log10(lx2.astype(np.float64)), np.log10(lx1.astype(np.float64)), np.log10(ly1.astype(np.float64)))
emit("logarithmic", lg)
end()

# ---- least-squares fit -------------------------------------------------------------------------
namespace("fit")
fx = np.linspace(0.5, 6.0, 23).astype(f32)
noise = rng.normal(0, 0.02, len(fx))
models = [
    # name, y(x), u(x), w(y), (K, B) from the slope s and intercept c
    ("linear", lambda x: -1.7 * x + 4.2, lambda x: x, lambda y: y, lambda s, c: (s, c)),
    ("power", lambda x: 3.0 * x ** 1.5, np.log, np.log, lambda s, c: (np.exp(c), s)),
    ("exponential", lambda x: 2.0 * np.exp(0.5 * x), lambda x: x, np.log, lambda s, c: (s, np.exp(c))),
    ("fractionalLinear", lambda x: 1.0 / (2.0 * x + 1.0), lambda x: x, lambda y: 1 / y, lambda s, c: (s, c)),
    ("fractionalRational", lambda x: x / (2.0 * x + 1.0), lambda x: 1 / x, lambda y: 1 / y, lambda s, c: (c, s)),
    ("logarithmic", lambda x: 1.3 * np.log(x) - 0.4, np.log, lambda y: y, lambda s, c: (s, c)),
    ("hyperbolic", lambda x: 2.5 / x + 0.7, lambda x: 1 / x, lambda y: y, lambda s, c: (s, c)),
]
emit("x", fx)
for name, fy, fu, fw, kb in models:
    xd = fx.astype(np.float64)
    y = (fy(xd) * (1 + noise)).astype(f32)
    s, c = np.polyfit(fu(xd), fw(y.astype(np.float64)), 1)
    k, b = kb(s, c)
    if name == "linear":
        fitted = k * xd + b
    elif name == "power":
        fitted = k * xd ** b
    elif name == "exponential":
        fitted = b * np.exp(k * xd)
    elif name == "fractionalLinear":
        fitted = 1 / (k * xd + b)
    elif name == "fractionalRational":
        fitted = xd / (k * xd + b)
    elif name == "logarithmic":
        fitted = k * np.log(xd) + b
    else:
        fitted = k / xd + b
    emit(name + "Y", y)
    emit(name + "Fitted", fitted)
    emit_scalar(name + "K", k)
    emit_scalar(name + "B", b)
end()

print("#pragma once")
print("// Generated by make_vectors.py (numpy %s, scipy) - do not edit." % np.__version__)
print("#include <cmath>")
print("#include <vector>")
print("")
print("namespace vectors {")
print("\n".join(out))
print("")
print("} // namespace vectors")
