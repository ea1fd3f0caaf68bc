#!/usr/bin/python3
# Writes channel_id_vectors.h: CRC-16/MODBUS of serial numbers (8 bytes,
# little-endian) and the channel identifiers built from them, by crcmod.
import crcmod.predefined

crc = crcmod.predefined.mkCrcFun('modbus')
serials = [0x0, 0x1, 0x1A2B, 0xFFFFFFFFFFFFFFFF, 0x80000000, 0x0123456789ABCDEF,
           0xC0FFEE, 0xDEADBEEF00000001, 0x00000001FFFFFFFF]
cases = [(0x1A2B, 10, 0), (0x1A2B, 10, 3), (0xC0FFEE, 4, 1), (0xFFFFFFFFFFFFFFFF, 75, 2),
         (0x0123456789ABCDEF, 240, 0), (0x80000000, 0, 256), (0x1, -20, 0)]

def chan_id(serial, typ, k):
    v = ((crc(serial.to_bytes(8, 'little')) << 16) + ((typ + 20) << 8) + k) & 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v

with open('channel_id_vectors.h', 'w') as f:
    f.write('// Made by make_channel_id_vectors.py (crcmod); do not edit.\n#pragma once\n#include <cstdint>\n\n')
    f.write('struct SerialCrcVector { std::uint64_t serial; std::uint16_t crc; };\n')
    f.write('inline constexpr SerialCrcVector kSerialCrcVectors[] = {\n')
    for s in serials:
        f.write('    {0x%016XULL, 0x%04X},\n' % (s, crc(s.to_bytes(8, 'little'))))
    f.write('};\n\nstruct ChannelIdVector { std::uint64_t serial; std::int32_t type; std::uint32_t k; std::int32_t id; };\n')
    f.write('inline constexpr ChannelIdVector kChannelIdVectors[] = {\n')
    for s, t, k in cases:
        f.write('    {0x%016XULL, %d, %d, %d},\n' % (s, t, k, chan_id(s, t, k)))
    f.write('};\n')
