#pragma once
// The old font of the first versions (tooltip message, text label): a blob of a 32-bit length
// (little-endian) and a 92-byte font description (LOGFONTW: five longs, eight bytes,
// 32 UTF-16 characters of the face name).
#include <kuv/variant.h>

#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kuv::tooltip {

constexpr std::uint32_t kFontDescriptionSize = 92;
using FontDescription = std::array<std::uint8_t, kFontDescriptionSize>;

// The description stored in a blob; nothing unless the stored length is exactly 92
// and the blob holds that many bytes after it (data from a file is not trusted).
// When given, why sets the reason of a refusal.
inline std::optional<FontDescription> ReadOldFontBlob(const Variant& blob, QString* why = nullptr) {
    auto refuse = [why](const QString& reason) -> std::optional<FontDescription> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (blob.vt() != (VT_ARRAY | VT_UI1) || !blob.array() || blob.array()->dims() != 1)
        return refuse(QStringLiteral("not a byte array"));
    const SafeArray& a = *blob.array();
    const std::uint32_t n = a.count();
    if (n < 4) return refuse(QStringLiteral("%1 bytes, no length").arg(n));
    const std::uint8_t* b = a.data<std::uint8_t>();
    const std::uint32_t length = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                 std::uint32_t(b[3]) << 24;
    if (length != kFontDescriptionSize) return refuse(QStringLiteral("stored length %1, not 92").arg(length));
    if (n - 4 < length) return refuse(QStringLiteral("%1 of 92 bytes").arg(n - 4));
    FontDescription d;
    std::memcpy(d.data(), b + 4, kFontDescriptionSize);
    return d;
}

inline Variant MakeOldFontBlob(const FontDescription& d) {
    SafeArray a(VT_UI1, 4 + kFontDescriptionSize);
    std::uint8_t* b = a.data<std::uint8_t>();
    b[0] = std::uint8_t(kFontDescriptionSize);
    b[1] = b[2] = b[3] = 0;
    std::memcpy(b + 4, d.data(), kFontDescriptionSize);
    return Variant(std::move(a));
}

// A regular font of the face at `points` on a 96-dpi screen.
inline FontDescription DescribeFont(const QString& face, int points) {
    FontDescription d{};
    auto putLong = [&](int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) d[std::size_t(at + i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    };
    putLong(0, -(points * 96 + 36) / 72);   // height in pixels, negative: the character height
    putLong(16, 400);                       // weight: normal
    d[23] = 1;                              // character set: the default
    for (int i = 0; i < 31 && i < face.size(); ++i) {
        d[std::size_t(28 + 2 * i)] = std::uint8_t(face.at(i).unicode() & 0xFF);
        d[std::size_t(29 + 2 * i)] = std::uint8_t(face.at(i).unicode() >> 8);
    }
    return d;
}

} // namespace kuv::tooltip
