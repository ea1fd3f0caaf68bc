#pragma once
// The number formats of the digital indicator and its reading of value records.
#include <kuv/protocol.h>

#include <QString>

#include <cstdint>

namespace kuv::table {

enum NumberFormat : int { FormatOctal = 0, FormatDecimal = 1, FormatHex = 2 };

// The text of the shown value: "***" when not finite; the 64-bit integer on the
// integer path; else octal or hexadecimal of the value truncated to 32 bits
// (outside the 32-bit range -2^31), or decimal with the precision's places.
// A format or precision outside its range formats as decimal with one place.
QString FormatValue(double shown, std::int64_t integer, bool integerPath, int format, int precision);

// What a value record gives: shown is set for the plain numeric types and for a
// matching structure record, integer for a 64-bit integer record. A structure
// record (type 26) is read only when its size word says the float at byte 16 is
// inside it. Neither flag set: the shown value stays as it was.
struct RecordValue {
    bool hasShown = false;
    double shown = 0;
    bool hasInteger = false;
    std::int64_t integer = 0;
};
RecordValue ReadRecord(const ValueRecord& record);

} // namespace kuv::table
