/*
 * Turns a number into the characters of a fixed set of display places and tells which segments a
 * character lights. Digits::update clamps the two place counts, formats the magnitude as text and
 * passes each character through setPlace, which also records whether the place differs from its
 * previous content. SegmentLit reads one bit of the mask that segmentMask builds for a character.
 */
#include "LcdDigits.h"

#include <kuv/numbers.h>

#include <QString>

#include <cmath>

namespace kuv::lcd {

namespace {

// Segments lit by each character, bit n for segment n.
constexpr std::uint16_t bits(std::initializer_list<int> segments) {
    std::uint16_t m = 0;
    // Segments 2, 3 and 10 give 4 + 8 + 1024 = 0x40C.
    for (int s : segments) m = std::uint16_t(m | (1u << s));
    return m;
}

std::uint16_t segmentMask(QChar ch) {
    switch (ch.unicode()) {
    case '0': return bits({0, 1, 2, 3, 4, 5, 6, 7});
    case '1': return bits({2, 3, 10});
    case '2': return bits({0, 1, 2, 4, 5, 6, 11, 12});
    case '3': return bits({0, 1, 2, 3, 4, 5, 11, 12});
    case '4': return bits({2, 3, 7, 11, 12});
    case '5': return bits({0, 1, 3, 4, 5, 7, 11, 12});
    case '6': return bits({0, 1, 3, 4, 5, 6, 7, 11, 12});
    case '7': return bits({0, 1, 2, 3});
    case '8': return bits({0, 1, 2, 3, 4, 5, 6, 7, 11, 12});
    case '9': return bits({0, 1, 2, 3, 4, 5, 7, 11, 12});
    case '*': return bits({8, 9, 10, 11, 12, 14, 15});
    case '-': return bits({11, 12});
    default: return 0;
    }
}

// The character at pos, "-" past the end of the text.
QChar charAt(const QString& text, int pos) { return pos >= 0 && pos < text.size() ? text[pos] : QLatin1Char('-'); }

void setPlace(QChar& place, std::uint8_t& changed, QChar ch) {
    // The comparison must come before the assignment, or no change would ever be flagged.
    changed = place != ch ? 1 : 0;
    place = ch;
}

} // namespace

bool SegmentLit(int segment, QChar ch) {
    // The range check guards the shift below, since a negative shift count is undefined.
    if (segment < 0 || segment >= kSegmentCount) return false;
    return (segmentMask(ch) >> segment) & 1u;
}

void Digits::reset() {
    integer.fill(QLatin1Char('-'));
    fraction.fill(QLatin1Char('-'));
    integerChanged.fill(0);
    fractionChanged.fill(0);
}

void Digits::update(float value) {
    // Places at or beyond the clamped counts keep their old character and flag.
    const int ni = ClampIntegerCount(integerCount);
    const int nf = ClampFractionCount(fractionCount);
    const float a = float(std::fabs(double(value)));
    if (!std::isfinite(a)) {
        for (int i = 0; i < ni; ++i) setPlace(integer[i], integerChanged[i], QLatin1Char('-'));
        for (int j = 0; j < nf; ++j) setPlace(fraction[j], fractionChanged[j], QLatin1Char('-'));
        return;
    }
    QString text = csprintf("%0.*f", nf, double(a));
    // E: the leading decimal integer of the text, k its number of digits.
    int k = 0;
    while (k < text.size() && text[k].isDigit()) ++k;
    const double e = k > 0 ? cStrToD(text.left(k)) : 0.0;
    if (k == 0) k = 1;
    if (e < 1000000.0 && ni > k) text.prepend(QString(ni - k, QLatin1Char('0')));
    for (int i = 0; i < ni; ++i) setPlace(integer[i], integerChanged[i], charAt(text, i));

    // The fraction is measured from the rounded integer part, which may exceed the value: 9.999
    // with two places gives "10.00", e = 10 and a rest of "0.00". Its digits start at index 2,
    // after "0.".
    const QString rest = csprintf("%0.*f", nf, std::fabs(double(a) - e));
    for (int j = 0; j < nf; ++j) setPlace(fraction[j], fractionChanged[j], charAt(rest, j + 2));

    // The sign takes over a leading zero: -5.25 in three places becomes "005", then "-05".
    if (integer[0] == QLatin1Char('0') && value < 0) integer[0] = QLatin1Char('-');
}

} // namespace kuv::lcd
