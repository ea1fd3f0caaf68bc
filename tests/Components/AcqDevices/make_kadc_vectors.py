#!/usr/bin/python3
"""Reference values of the acquisition-device tests: the recorder's clock and
status words, local times and start texts under named time zones, and the
calibration arithmetic (the RMS ratio in single precision). Writes
kadc_vectors.h next to this script."""
import calendar
import os
import struct
import time


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def c_double(x):
    return repr(float(x))


out = []
out.append('#pragma once')
out.append('// Made by make_kadc_vectors.py; do not edit.')
out.append('#include <cstdint>')
out.append('')
out.append('namespace kadc_vectors {')
out.append('')

# ---- clock requests: UTC moment -> clock word and date fields
out.append('struct ClockCase { std::int64_t unix; std::uint32_t word; int day, month, yearField; };')
out.append('inline constexpr ClockCase kClock[] = {')
for y, mo, d, h, mi, s in [(2017, 6, 5, 23, 59, 59), (2020, 2, 29, 0, 0, 0), (2001, 12, 31, 12, 34, 56),
                           (1980, 1, 1, 1, 2, 3)]:
    t = calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0))
    out.append('    {%d, 0x%X, %d, %d, %d},' % (t, h * 4096 + mi * 64 + s, d, mo, y - 1980))
out.append('};')
out.append('')

# ---- status replies: FAT-style word -> local text in a zone
out.append('struct StatusCase { const char* tz; std::uint16_t word; int day, month, yearField; const char* local; };')
out.append('inline constexpr StatusCase kStatus[] = {')
for tz, (h, mi, s, d, mo, y) in [('UTC0', (17, 33, 30, 5, 6, 2017)), ('Europe/Moscow', (17, 33, 30, 5, 6, 2017)),
                                 ('America/New_York', (23, 59, 58, 31, 12, 2019)),
                                 ('America/New_York', (3, 0, 0, 1, 7, 2021))]:
    os.environ['TZ'] = tz
    time.tzset()
    lt = time.localtime(calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0)))
    word = (h << 11) | (mi << 5) | (s // 2)
    text = '%04i-%02i-%02i %02i:%02i:%02i' % lt[:6]
    out.append('    {"%s", 0x%X, %d, %d, %d, "%s"},' % (tz, word, d, mo, y - 1980, text))
out.append('};')
out.append('')

# ---- start texts as local time in a zone -> seconds since 1970
out.append('struct StartCase { const char* tz; const char* text; std::int64_t seconds; };')
out.append('inline constexpr StartCase kStart[] = {')
for tz, text, fields in [('Europe/Moscow', '2017-05-01 12:30:00', (2017, 5, 1, 12, 30, 0)),
                         ('Europe/Moscow', '2017-05-01', (2017, 5, 1, 0, 0, 0)),
                         ('America/New_York', '2021-07-01 08:15:30', (2021, 7, 1, 8, 15, 30)),
                         ('America/New_York', '2021-01-15 08:15:30', (2021, 1, 15, 8, 15, 30))]:
    os.environ['TZ'] = tz
    time.tzset()
    secs = int(time.mktime(fields + (0, 0, -1)))
    out.append('    {"%s", "%s", %d},' % (tz, text, secs))
out.append('};')
out.append('')

# ---- calibration: k' and b' from k, b, the RMS values and the offset
out.append('struct CalibrationCase {')
out.append('    int type, revision, bits; double gainOrAtten; bool dac;')
out.append('    double k, b; float reference, measured, offset;')
out.append('    double factor, additive;')
out.append('};')
out.append('inline constexpr CalibrationCase kCalibration[] = {')


def calib(type_, revision, bits, gain, dac, k, b, ref, meas, offset):
    if dac:
        additive = type_ == 15 or type_ == 19 or (type_ == 14 and bits > 16)
        other = gain != 1.0 and type_ == 15 and revision < 3
    else:
        additive = type_ in (15, 19) or (type_ == 14 and bits == 32)
        other = gain != 1.0 and (type_ == 15 or (type_ == 14 and bits == 32))
    if other:
        factor = k * f32(f32(meas) / f32(ref))
    else:
        scale = 2.0 ** (bits - 1)
        factor = (f32(f32(ref) / f32(meas)) * (scale * k * 1000.0)) / 1000.0 / scale
    add = (f32(offset) + b * 1000.0) / 1000.0 if additive else 0.0
    out.append('    {%d, %d, %d, %s, %s, %s, %s, %sf, %sf, %sf, %s, %s},' % (
        type_, revision, bits, c_double(gain), 'true' if dac else 'false', c_double(k), c_double(b),
        c_double(f32(ref)), c_double(f32(meas)), c_double(f32(offset)), c_double(factor), c_double(add)))


calib(19, 1, 24, 1.0, False, 1.0, 0.002, 1010.0, 1000.0, 3.0)   # k' 1.01, b' 0.005
calib(15, 1, 16, 10.0, False, 1.0, 0.002, 1010.0, 1000.0, 3.0)  # the other way: 1000/1010
calib(15, 1, 16, 1.0, False, 0.98, -0.01, 1000.0, 1000.0, 0.0)  # defaults keep the constants
calib(17, 1, 16, 1.0, False, 1.02, 0.5, 1000.0, 1000.0, 2.0)    # no additive constant
calib(14, 1, 32, 100.0, False, 1.5, 0.0, 999.5, 1001.25, -1.5)  # 32-bit M50 with gain
calib(15, 2, 16, 0.1, True, 1.0, 0.0, 495.0, 500.0, 0.0)        # revision 2: 500/495
calib(15, 3, 16, 0.1, True, 1.0, 0.0, 495.0, 500.0, 0.0)        # revision 3: 495/500
calib(19, 1, 16, 1.0, True, 0.99, 0.001, 1003.0, 997.0, 1.0)
out.append('};')
out.append('')
out.append('} // namespace kadc_vectors')
out.append('')

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'kadc_vectors.h'), 'w') as f:
    f.write('\n'.join(out))
