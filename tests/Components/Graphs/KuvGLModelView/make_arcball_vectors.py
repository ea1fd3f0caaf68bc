#!/usr/bin/python3
# Arcball reference: window points mapped on the unit sphere, the drag's
# quaternion (start x end, start . end) turned into a matrix by scipy, and
# ThisRot = that x LastRot, for a sequence of clicks and drags in a 400 x 300
# window. Writes arcball_vectors.h (committed; the tests need no Python).
import numpy as np
from scipy.spatial.transform import Rotation

W, H = 400, 300
aw, ah = 1.0 / ((W - 1) * 0.5), 1.0 / ((H - 1) * 0.5)

def sphere(x, y):
    X, Y = x * aw - 1.0, 1.0 - y * ah
    L = X * X + Y * Y
    if L > 1.0:
        n = 1.0 / np.sqrt(L)
        return np.array([X * n, Y * n, 0.0])
    return np.array([X, Y, np.sqrt(1.0 - L)])

# (kind, x, y): 'c' click, 'd' drag
steps = [('c', 200, 150), ('d', 260, 170), ('d', 300, 90), ('c', 100, 250), ('d', 20, 290),
         ('d', 399, 0), ('c', 390, 10), ('d', 10, 150)]
this_rot = np.eye(3)
last_rot = np.eye(3)
start = None
rows = []
for kind, x, y in steps:
    if kind == 'c':
        start = sphere(x, y)
        last_rot = this_rot.copy()
        continue
    end = sphere(x, y)
    p = np.cross(start, end)
    assert np.linalg.norm(p) > 1e-5
    q = [p[0], p[1], p[2], float(np.dot(start, end))]
    this_rot = Rotation.from_quat(q).as_matrix() @ last_rot
    rows.append((x, y, this_rot.copy()))

with open('arcball_vectors.h', 'w') as f:
    f.write('#pragma once\n// Made by make_arcball_vectors.py (numpy, scipy.spatial.transform); do not edit.\n')
    f.write('namespace arcball_vectors {\n')
    f.write('constexpr int kWidth = %d, kHeight = %d;\n' % (W, H))
    f.write('struct Step { char kind; float x, y; };\n')
    f.write('constexpr Step kSteps[] = {\n')
    for kind, x, y in steps:
        f.write("    {'%s', %d, %d},\n" % (kind, x, y))
    f.write('};\n')
    f.write('// ThisRot (row by row) after each drag, in order.\n')
    f.write('constexpr float kThisRot[][9] = {\n')
    for x, y, m in rows:
        f.write('    {' + ', '.join('%.9g' % v for v in m.flatten()) + '},\n')
    f.write('};\n}\n')
