#pragma once
// The digit logic of the liquid-crystal indicator: the characters of the places
// before and after the point, their change flags and the segments a character lights.
#include <QChar>

#include <array>
#include <cstdint>

namespace kuv::lcd {

constexpr int kMaxPlaces = 6;

// Segment numbers of the segment table.
enum Segment : int {
    SegTopLeft = 0, SegTopRight = 1, SegRightUpper = 2, SegRightLower = 3, SegBottomRight = 4, SegBottomLeft = 5,
    SegLeftLower = 6, SegLeftUpper = 7, SegCentreUpper = 9, SegDiagonalUpperRight = 10, SegMiddleRight = 11,
    SegMiddleLeft = 12, SegCentreLower = 14,
};
constexpr int kSegmentCount = 16;

// True when the character lights the segment (0 to 15); any other character or segment lights nothing.
bool SegmentLit(int segment, QChar ch);
// The three diagonals besides the upper-right one are lit only by "*".
inline bool OtherDiagonalLit(QChar ch) { return ch == QLatin1Char('*'); }

// Digit counts as the tables hold them: before the point 1 to 6, after it 0 to 6.
inline int ClampIntegerCount(std::int32_t n) { return n < 1 ? 1 : n > kMaxPlaces ? kMaxPlaces : int(n); }
inline int ClampFractionCount(std::int32_t n) { return n < 0 ? 0 : n > kMaxPlaces ? kMaxPlaces : int(n); }

struct Digits {
    std::array<QChar, kMaxPlaces> integer;
    std::array<QChar, kMaxPlaces> fraction;
    std::array<std::uint8_t, kMaxPlaces> integerChanged{};
    std::array<std::uint8_t, kMaxPlaces> fractionChanged{};
    int integerCount = 3;      // 1 to 6
    int fractionCount = 2;     // 0 to 6

    Digits() { reset(); }
    // Every place "-", every flag cleared.
    void reset();
    // Formats the value into the places; a place is flagged when its character changed.
    // A value that is not finite shows "-" in every place.
    void update(float value);
};

} // namespace kuv::lcd
