// Made by make_channel_id_vectors.py (crcmod); do not edit.
#pragma once
#include <cstdint>

struct SerialCrcVector { std::uint64_t serial; std::uint16_t crc; };
inline constexpr SerialCrcVector kSerialCrcVectors[] = {
    {0x0000000000000000ULL, 0x0B40},
    {0x0000000000000001ULL, 0xC781},
    {0x0000000000001A2BULL, 0x61B8},
    {0xFFFFFFFFFFFFFFFFULL, 0x8F01},
    {0x0000000080000000ULL, 0xD541},
    {0x0123456789ABCDEFULL, 0x9A00},
    {0x0000000000C0FFEEULL, 0xC0D1},
    {0xDEADBEEF00000001ULL, 0xFF29},
    {0x00000001FFFFFFFFULL, 0xE701},
};

struct ChannelIdVector { std::uint64_t serial; std::int32_t type; std::uint32_t k; std::int32_t id; };
inline constexpr ChannelIdVector kChannelIdVectors[] = {
    {0x0000000000001A2BULL, 10, 0, 1639456256},
    {0x0000000000001A2BULL, 10, 3, 1639456259},
    {0x0000000000C0FFEEULL, 4, 1, -1060038655},
    {0xFFFFFFFFFFFFFFFFULL, 75, 2, -1895735550},
    {0x0123456789ABCDEFULL, 240, 0, -1711209472},
    {0x0000000080000000ULL, 0, 256, -717155072},
    {0x0000000000000001ULL, -20, 0, -947847168},
};
