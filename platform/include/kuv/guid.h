#pragma once
// GUIDs: generation, the 38-character registry text form and its parsing.
#include <kuv/types.h>
#include <QString>
#include <array>
#include <compare>
#include <functional>

namespace kuv {

struct KUV_API Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    static Guid create();                        // a new random GUID (CoCreateGuid)
    static Guid null() { return {}; }
    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (case-insensitive).
    // Answers CO_E_CLASSSTRING for any other text; *out is left untouched then.
    static HRESULT fromString(const QString& text, Guid* out);
    static HRESULT fromUtf8(const char* text, Guid* out);   // the same, from UTF-8 text
    // Convenience for constants written in code; invalid text gives the null GUID.
    static Guid parse(const QString& text);

    QString toString() const;                    // upper-case, with braces: 38 characters
    bool isNull() const { return *this == Guid{}; }

    auto operator<=>(const Guid&) const = default;
    bool operator==(const Guid&) const = default;
};

using CLSID = Guid;
using IID = Guid;

KUV_API HRESULT CoCreateGuid(Guid* out);
KUV_API HRESULT CLSIDFromString(const QString& text, CLSID* out);
KUV_API QString StringFromGUID(const Guid& g);

} // namespace kuv

template <> struct std::hash<kuv::Guid> {
    std::size_t operator()(const kuv::Guid& g) const noexcept {
        std::uint64_t a = (std::uint64_t(g.data1) << 32) | (std::uint64_t(g.data2) << 16) | g.data3;
        std::uint64_t b = 0;
        for (auto byte : g.data4) b = (b << 8) | byte;
        return std::hash<std::uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
