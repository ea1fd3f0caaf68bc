#!/usr/bin/python3
"""Independent encoder of the tensometer's logged bytes.

Writes structure_vectors.h: the definition block of CommonMeasureResult and the
56-byte result structures for a few (index, value, time) cases, built from the
byte layout alone (struct and zlib, no code of the project)."""
import struct
import zlib

def definition():
    def prop(pid, text):
        value = text.encode() + b"\0"
        return struct.pack("<HH", 4 + len(value), pid) + value
    def block(kind, props):
        body = b"".join(props)
        return struct.pack("<HBB", 4 + len(body), kind, 0) + body
    payload = block(0, [prop(1, "CommonMeasureResult")])
    payload += block(10, [prop(1, "result"), prop(2, "Result of measures from any programm")])
    payload += b"\0" * (-len(payload) % 8)
    size = 40 + len(payload) + 8
    head = struct.pack("<II4I", size, 0x80010060, *([0xFFFFFFFF] * 4)) + b"\0" * 16
    body = head + payload + struct.pack("<I", size)
    return body + struct.pack("<I", zlib.crc32(body))

def result(index, value, seconds, nanoseconds):
    body = struct.pack("<IIqIHH", 56, 0x10060, index, index & 0xFFFFFFFF, index & 0xFFFF, index & 0xFFFF)
    body += struct.pack("<qII", seconds, nanoseconds, 0)
    body += struct.pack("<f", value) + b"\0" * 4
    body += struct.pack("<I", 56)
    return body + struct.pack("<I", zlib.crc32(body))

# (index, value, seconds since 1970, nanoseconds): what the tests produce with
# the server started at 1699920000 (a midnight, UTC) and channel time 675/256 s.
CASES = [(0, 1.5, 1699920002, 636718750), (1, -0.25, 1699920002, 636718750)]

def array(name, data):
    rows = [", ".join("0x%02x" % b for b in data[i:i + 12]) for i in range(0, len(data), 12)]
    return "alignas(8) inline const unsigned char %s[%d] = {\n    %s};\n" % (name, len(data), ",\n    ".join(rows))

out = ["// Written by make_vectors.py; do not edit.", "#pragma once", ""]
out.append(array("kDefinitionVector", definition()))
for i, case in enumerate(CASES):
    out.append("// index %d, value %r, time %d s %d ns" % case)
    out.append(array("kResultVector%d" % i, result(*case)))
open("structure_vectors.h", "w").write("\n".join(out))
print(definition().hex())
