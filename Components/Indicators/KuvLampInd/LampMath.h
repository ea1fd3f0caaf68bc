#pragma once
// The lamp's channel brightening: lift(c) = c + 100 x (c div 255), so that only
// a full channel (255) is raised; the body keeps the low byte of one lift, the
// highlight the low byte of four lifts on the 16-bit value.
#include <cstdint>

namespace kuv::lamp {

inline std::uint16_t Lift(std::uint16_t c) { return std::uint16_t(c + 100 * (c / 255)); }

inline std::uint8_t LiftOnce(std::uint8_t c) { return std::uint8_t(Lift(c) & 0xFF); }

inline std::uint8_t LiftFourTimes(std::uint8_t c) {
    std::uint16_t v = c;
    for (int i = 0; i < 4; ++i) v = Lift(v);
    return std::uint8_t(v & 0xFF);
}

// A COLORREF (0x00BBGGRR) with each channel lifted once or four times.
inline std::uint32_t LiftColor(std::uint32_t ref, bool fourTimes) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const auto c = std::uint8_t(ref >> shift);
        out |= std::uint32_t(fourTimes ? LiftFourTimes(c) : LiftOnce(c)) << shift;
    }
    return out;
}

} // namespace kuv::lamp
