/*
 * Turns a value record into a number and a number into display text, keeping nothing between
 * calls. ReadRecord() picks the payload member by the type word and reports through flags which
 * number it found; the caller merges that with what it holds and passes it to FormatValue(). There
 * the finite test comes first, then the 64-bit path, then the 32-bit formats, so precision counts
 * only for a decimal floating value.
 */
#include "TableFormat.h"

#include <kuv/numbers.h>

#include <cmath>
#include <cstring>

namespace kuv::table {

namespace {
constexpr int kPrecisionCount = 7;
constexpr std::uint32_t kStructureMark = 0x777;
} // namespace

QString FormatValue(double shown, std::int64_t integer, bool integerPath, int format, int precision) {
    if (!std::isfinite(shown)) return QStringLiteral("***");
    if (integerPath) {
        switch (format) {
        case FormatOctal: return csprintf("%llo", static_cast<unsigned long long>(integer));
        case FormatHex: return csprintf("%llx", static_cast<unsigned long long>(integer));
        default: return csprintf("%lld", static_cast<long long>(integer));
        }
    }
    // Octal and hexadecimal drop the fraction and show a negative number as its two's complement:
    // 10.9 gives a in hexadecimal, -1.5 gives ffffffff.
    const std::uint32_t word = std::uint32_t(x86Trunc(shown));
    switch (format) {
    case FormatOctal: return csprintf("%o", word);
    case FormatHex: return csprintf("%x", word);
    default: break;
    }
    if (precision < 0 || precision >= kPrecisionCount) precision = 1;
    return csprintf("%0.*f", precision, shown);
}

RecordValue ReadRecord(const ValueRecord& r) {
    RecordValue v;
    switch (r.type) {
    case RECORD_LONG:
    case RECORD_STAMPED_LONG:
        v.hasShown = true;
        v.shown = r.payload.i32;
        break;
    case RECORD_FLOAT:
    case RECORD_STAMPED_VALUE:
        v.hasShown = true;
        v.shown = r.payload.f32;
        break;
    case RECORD_DOUBLE:
    case RECORD_STAMPED_DOUBLE:
        v.hasShown = true;
        v.shown = r.payload.f64;
        break;
    case RECORD_POINTER: {
        // The structure's first word is its size in bytes: the words are read only inside it.
        const auto* s = static_cast<const unsigned char*>(r.payload.pointer);
        if (!s) break;
        std::uint32_t size = 0, mark = 0;
        std::memcpy(&size, s, 4);
        // The float occupies bytes 16 to 19, so 20 is the smallest size that contains it.
        if (size != 20 && size != 24) break;
        std::memcpy(&mark, s + 4, 4);
        if (mark != kStructureMark) break;
        float f = 0;
        std::memcpy(&f, s + 16, 4);
        v.hasShown = true;
        v.shown = f;
        break;
    }
    case RECORD_INT64:
        v.hasInteger = true;
        v.integer = r.payload.i64;
        break;
    default:
        break;
    }
    return v;
}

} // namespace kuv::table
