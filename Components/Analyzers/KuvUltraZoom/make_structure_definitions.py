#!/usr/bin/python3
"""Writes UltraZoomStructures.h: the binary definitions (tools-library form) of
the two structures the ultra-zoom spectrum sends to the logger. Run it from any
folder: /usr/bin/python3 make_structure_definitions.py"""
import os
import struct
import zlib

CHAR, U8, U32, F32 = 1, 2, 6, 10
VARIABLE = 255
NAME, DESCRIPTION = 1, 2


def prop(pid, text):
    value = text.encode('ascii') + b'\0'
    return struct.pack('<HH', 4 + len(value), pid) + value


def block(kind, exponent, name, description):
    body = prop(NAME, name) + prop(DESCRIPTION, description)
    return struct.pack('<HBB', 4 + len(body), kind, exponent) + body


def definition(type_id, name, description, fields):
    payload = block(0, 0, name, description)
    for f in fields:
        payload += block(*f)
    payload += b'\0' * (-len(payload) % 8)
    size = 40 + len(payload) + 8
    head = struct.pack('<II', size, 0x80000000 | type_id) + b'\xff' * 16 + b'\0' * 16
    body = head + payload + struct.pack('<I', size)
    return body + struct.pack('<I', zlib.crc32(body) & 0xFFFFFFFF)


RESULT = definition(0x10071, 'UltraZoom_Analysis_Result', 'Spectrum around the centre frequency', [
    (U32, 0, 'numberOfChannels', 'Number of channels'),
    (U32, 2, 'channelID', 'Channel identifier'),
    (CHAR, 4, 'unitResult', 'Unit of the values'),
    (U8, 2, '_padding', 'Alignment'),
    (F32, 0, 'amplMax', 'Largest spectrum value'),
    (F32, 0, 'freqMax', 'Frequency of the largest value, Hz'),
    (F32, VARIABLE, 'dataX', 'Frequency of a point, Hz (pairs with dataY)'),
    (F32, VARIABLE, 'dataY', 'Value of a point'),
])

CONFIG = definition(0x10072, 'UltraZoom_Analysis_CFG', 'Settings of the ultra-zoom analysis', [
    (U32, 0, 'numberOfChannels', 'Number of channels'),
    (U32, 2, 'channelID', 'Channel identifier'),
    (U8, 0, 'typeResolution', 'Frequency resolution index'),
    (U32, 0, 'code_updata', 'Data update code'),
    (F32, 0, 'time_grammaY', 'Display time, s'),
    (F32, 0, 'freq_F0', 'Centre frequency, Hz'),
    (F32, 0, 'freq_band', 'Frequency band, Hz'),
])


def array(name, data):
    lines = []
    for i in range(0, len(data), 12):
        lines.append('    ' + ', '.join('0x%02x' % b for b in data[i:i + 12]) + ',')
    return 'alignas(8) const std::uint8_t %s[] = {\n%s\n};\n' % (name, '\n'.join(lines))


out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'UltraZoomStructures.h')
with open(out, 'w') as f:
    f.write('#pragma once\n// Made by make_structure_definitions.py: the definitions of the two logger\n'
            '// structures (resources 1001 and 1002 of the module).\n#include <cstdint>\n\nnamespace kuv::ultrazoom {\n\n')
    f.write(array('kResultDefinition', RESULT))
    f.write('\n')
    f.write(array('kConfigDefinition', CONFIG))
    f.write('\n} // namespace kuv::ultrazoom\n')
print(out, len(RESULT), len(CONFIG))
