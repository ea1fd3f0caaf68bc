/*
 * Turns raw records and payloads into what the pipe control passes on. A partner's record goes
 * through take, which checks and copies it, and the copy is then laid out as a numbered parameter
 * list. In the other direction RoutePipeResult picks a contact from a result's type and subtype
 * and reads the payload within its given length. Nothing here keeps state between calls, so the
 * one order that matters is to check a record before listing its parameters.
 */
#include "PipeControlCore.h"

#include <KuvStructure.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv::pipecontrol {

namespace {

template <class S>
bool take(const void* record, std::uint32_t type, S* out) {
    if (!record || !out) return false;
    const auto* h = static_cast<const KuvHeader*>(record);
    // The size word is compared first, so the validity check and the copy below are reached only
    // by a record that claims exactly sizeof(S) bytes; the caller must supply at least a readable
    // header.
    if (h->size != sizeof(S) || h->type != type || ktIsStructureValid(h) != KT_OK) return false;
    std::memcpy(out, record, sizeof(S));
    return true;
}

// A field that fills all n bytes has no closing zero, so the scan stops at n as well.
QString fieldText(const char* s, std::size_t n) {
    std::size_t len = 0;
    while (len < n && s[len]) ++len;
    return QString::fromLocal8Bit(s, qsizetype(len));
}

struct ArrayRoute {
    std::uint16_t subtype;
    std::int32_t contact;
    int buffer;
};
constexpr ArrayRoute kArrays[] = {{0, 2, 0}, {1, 3, 1}, {8, 14, 2}, {2, 4, 3}, {3, 5, 4}, {4, 6, 5}};

} // namespace

bool TakeStationEvent(const void* record, seis::Ssm_str_EventStation* out) {
    return take(record, seis::kTypeEventStation, out);
}

bool TakeRegionResult(const void* record, seis::Ssm_res_Region* out) { return take(record, seis::kTypeResRegion, out); }

std::vector<PipeParameter> StationParameters(const seis::Ssm_str_EventStation& e) {
    using P = PipeParameter;
    return {{P::Text, 14, 0, fieldText(e.shortName, sizeof e.shortName)},
            {P::Double, 1, e.latitude, {}},
            {P::Double, 2, e.longitude, {}},
            {P::Double, 3, e.altitude, {}},
            {P::Float, 4, e.peakAccelX, {}},
            {P::Float, 5, e.peakAccelY, {}},
            {P::Float, 6, e.peakAccelZ, {}},
            {P::Float, 7, e.mainPeriodX, {}},
            {P::Float, 8, e.mainPeriodY, {}},
            {P::Float, 9, e.mainPeriodZ, {}},
            {P::Float, 10, e.intensity, {}},
            {P::Float, 11, e.distance, {}},
            {P::Float, 12, e.magnitude, {}},
            {P::Float, 13, e.velocityP, {}},
            {P::Double, 15, e.mileage, {}}};
}

std::vector<PipeParameter> RegionParameters(const seis::Ssm_res_Region& r) {
    using P = PipeParameter;
    return {{P::Double, 21, r.hypoLatitude, {}},
            {P::Double, 22, r.hypoLongitude, {}},
            {P::Double, 23, r.hypoDepth, {}},
            {P::Float, 24, r.magnitude, {}},
            {P::Long, 200, 0, {}}};
}

PipeOutput RoutePipeResult(std::uint32_t type, std::uint16_t subtype, const void* data, std::uint32_t bytes) {
    PipeOutput out;
    // A null payload counts as empty: an array still gets its route, with count 0, and a status an
    // empty text, while progress and end stay None because first needs 4 bytes.
    if (!data) bytes = 0;
    const auto first = [&](float* v) {
        if (bytes < 4) return false;
        std::memcpy(v, data, 4);
        return true;
    };
    switch (type) {
    case 7:
        for (const ArrayRoute& a : kArrays)
            if (a.subtype == subtype) {
                out.what = PipeOutput::Array;
                out.contact = a.contact;
                out.buffer = a.buffer;
                // Leftover bytes of a partial value are dropped: 10 bytes give 2 values, and
                // 2000004 bytes give 500001, cut to 500000.
                out.count = std::min<std::int32_t>(std::int32_t(std::min<std::uint32_t>(bytes / 4, kMaxArray)), kMaxArray);
                break;
            }
        break;
    case 2:
        if (subtype == 7) {
            // UTF-16 up to its zero or the payload's end.
            const std::size_t units = bytes / 2;
            std::vector<char16_t> text(units);
            if (units) std::memcpy(text.data(), data, units * 2);
            std::size_t len = 0;
            while (len < units && text[len]) ++len;
            out.what = PipeOutput::Status;
            out.contact = 9;
            out.text = QString::fromUtf16(text.data(), qsizetype(len));
        }
        break;
    case 4:
        if (subtype == 6 && first(&out.value)) {
            out.what = PipeOutput::Progress;
            out.contact = 8;
        }
        break;
    case 3:
        if (subtype == 5 && first(&out.value)) {
            out.what = PipeOutput::End;
            out.contact = 7;
        }
        break;
    default: break;
    }
    return out;
}

std::int32_t TruncatedLong(float v) {
    // Infinity gives 0 here, not a limit; 1e10 is finite and becomes 2147483647, and -3.9 becomes
    // -3.
    if (!std::isfinite(v)) return 0;
    return std::int32_t(std::clamp<double>(std::trunc(double(v)), -2147483648.0, 2147483647.0));
}

} // namespace kuv::pipecontrol
