#!/usr/bin/python3
# numpy's figure for bench_vertex_normals: smooth vertex normals of the same
# mesh (raw face normals (P0 - P2) x (P2 - P1) summed per vertex, divided by
# minus the face count, normalised), vectorised with np.add.at. Reads the mesh
# files the benchmark writes (float32 x, y, z; uint32 a, b, c), writes the
# normals beside them and prints the best time. Run by hand without arguments
# it builds the benchmark's grid itself and prints the figure recorded in
# bench_vertex_normals.cpp.
import sys, time
import numpy as np

def grid(nx=126, ny=201):
    xs, ys = np.meshgrid(np.arange(nx, dtype=np.float32), np.arange(ny, dtype=np.float32), indexing='ij')
    z = (np.sin(xs * 0.11) * np.cos(ys * 0.07) * 5).astype(np.float32)
    v = np.stack([xs.ravel(), z.ravel(), ys.ravel()], axis=1).astype(np.float32)
    f = []
    for i in range(nx - 1):
        for j in range(ny - 1):
            a, b, c, d = i * ny + j, (i + 1) * ny + j, i * ny + j + 1, (i + 1) * ny + j + 1
            f.append((a, b, c)); f.append((b, d, c))
    return v, np.array(f, dtype=np.uint32)

def normals(v, f):
    p0, p1, p2 = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    n = np.cross(p0 - p2, p2 - p1)
    s = np.zeros_like(v)
    k = np.zeros(len(v), dtype=np.float32)
    for c in range(3):
        np.add.at(s, f[:, c], n)
        np.add.at(k, f[:, c], 1)
    used = k > 0
    s[used] /= -k[used, None]
    length = np.linalg.norm(s, axis=1)
    ok = length > 0
    s[ok] /= length[ok, None]
    s[~ok] = 0
    return s

if len(sys.argv) >= 3:
    v = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3)
    f = np.fromfile(sys.argv[2], dtype=np.uint32).reshape(-1, 3)
else:
    v, f = grid()
best = 1e30
for _ in range(5):
    t0 = time.perf_counter(); out = normals(v, f); best = min(best, time.perf_counter() - t0)
if len(sys.argv) >= 4:
    out.astype(np.float32).tofile(sys.argv[3])
print('faces', len(f), 'vertices', len(v), 'ms: %r' % (best * 1e3))
