#pragma once
// The ultra-zoom spectrum's readers of the program's records and the builder
// of its result structure. Every count that comes from the program is bounded
// by the bytes of its record and by the 500000 floats of an output buffer.
#include <KuvStructure.h>
#include <UnitCln.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kuv::ultrazoom {

constexpr std::uint32_t kInfoSize = 72;
constexpr std::uint32_t kMaxValues = 500000;   // floats in each output buffer
constexpr std::uint32_t kResultType = 0x10071;

// The program's information block (kind 0).
struct Info {
    std::uint32_t size = kInfoSize;
    std::uint32_t ns = 0;        // spectrum values (and averaged values)
    std::uint32_t nc = 0;        // centre amplitudes and phase steps
    float f0 = 0;                // frequency of the centre spectrum value, Hz
    float step = 0;              // frequency step, Hz
    std::uint32_t reserved = 0;
    std::uint32_t channelId[4] = {};
    char16_t unit[16] = {};      // zero-terminated (or all 16 used)
};
static_assert(sizeof(Info) == kInfoSize);

// The payload's bytes that are there.
inline std::uint32_t recordBytes(const CUnitResult& r) { return r.data ? std::min(r.size, r.capacity) : 0; }

// A block of kind 0 over *info: at most its 72 bytes; a shorter one overwrites
// what it has. False (info untouched) without a nonzero size word.
inline bool ReadInfo(const CUnitResult& r, Info* info) {
    const std::uint32_t bytes = recordBytes(r);
    if (!info || bytes < 4) return false;
    std::uint32_t sizeWord = 0;
    std::memcpy(&sizeWord, r.data, 4);
    if (sizeWord == 0) return false;
    std::memcpy(info, r.data, std::min(bytes, kInfoSize));
    return true;
}

// The unit of the block as a text (stops at its end).
inline QString InfoUnit(const Info& info) {
    std::size_t n = 0;
    while (n < 16 && info.unit[n]) ++n;
    return QString::fromUtf16(info.unit, qsizetype(n));
}

// The floats of a frequency series (kind 1) to send: Ns, as far as the record and the buffer go.
inline std::uint32_t SeriesCount(const CUnitResult& r, const Info& info) {
    return std::min({info.ns, recordBytes(r) / 4, kMaxValues});
}

// A spectrum record (kind 2) into samples: 2 (Ns + Nc) + 1 floats with its time
// (a double over header words 0 and 2). False when the count differs, the
// parts do not fit the output buffers or the record is short.
inline bool ReadSpectrum(const CUnitResult& r, const Info& info, std::vector<float>& samples, double* time) {
    const std::uint64_t ns = info.ns, nc = info.nc;
    if (std::uint64_t(r.count) != 2 * (ns + nc) + 1) return false;
    if (ns + 1 > kMaxValues || nc > kMaxValues) return false;
    samples.resize(std::size_t(r.count));
    unit::ArrayDescriptor d;
    d.data = samples.data();
    if (r.GetArrayWithHeader(&d) != 0) return false;
    const std::uint32_t halves[2] = {d.word0, d.word2};
    if (time) std::memcpy(time, halves, 8);
    return true;
}

// The result structure of the n spectrum values v around the block's centre,
// with a points: 96 + 8 a bytes opened as type 0x10071, amplMax and freqMax,
// then (frequency, value) pairs filled outward from point a / 2 while the value
// index c + s (c = n / 2 + 1) stays inside v; the others stay zero. False for
// n < 3, a < 3 or a beyond an output buffer.
inline bool BuildResult(std::vector<std::uint64_t>& buffer, const float* v, std::uint32_t n, std::int64_t a,
                        double f0, double df) {
    if (!v || n < 3 || a < 3 || a > std::int64_t(kMaxValues)) return false;
    const std::uint32_t size = std::uint32_t(96 + 8 * a);
    buffer.assign(size / 8, 0);
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
    if (ktOpenStructure(reinterpret_cast<KuvHeader*>(bytes), kResultType, size) != KT_OK) return false;
    // Beyond the float range a frequency becomes an infinity of its sign.
    auto put = [bytes](std::size_t offset, double x) {
        const float f = std::fabs(x) <= double(std::numeric_limits<float>::max()) || std::isnan(x)
                            ? float(x)
                            : std::copysign(std::numeric_limits<float>::infinity(), float(x > 0 ? 1 : -1));
        std::memcpy(bytes + offset, &f, 4);
    };
    const float* top = std::max_element(v, v + n);
    const std::int64_t k = top - v;
    const std::int64_t c = std::int64_t(n) / 2 + 1;
    put(80, *top);
    put(84, f0 + double(k - c) * df);
    const std::int64_t half = a / 2;
    const std::int64_t m = std::min(half, std::int64_t(n) / 2);
    for (std::int64_t s = -m; s <= m; ++s) {
        const std::int64_t j = half + s, index = c + s;
        if (j < 0 || j >= a || index < 0 || index >= std::int64_t(n)) continue;
        put(std::size_t(88 + 8 * j), f0 + double(j - half) * df);
        put(std::size_t(92 + 8 * j), v[index]);
    }
    return true;
}

} // namespace kuv::ultrazoom
