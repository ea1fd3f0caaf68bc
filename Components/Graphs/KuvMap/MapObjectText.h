#pragma once
// The object texts of the picture map: "latitude,longitude,radius1,radius2,colour,label"
// with an optional seventh field, the tooltip text. Fields are cut at every ","
// keeping empty ones; numbers must read as a whole and be finite.
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>

namespace kuv::mapobjects {

struct ObjectText {
    float latitude = 0, longitude = 0, radius1 = 0, radius2 = 0;
    std::uint32_t colorref = 0;
    QString label;
    std::optional<QString> tip;   // the seventh field
};

// A whole-text float ("C" locale, blanks around allowed); nothing for other text or a non-finite value.
inline std::optional<float> wholeFloat(const QString& s) {
    bool ok = false;
    const float v = QLocale::c().toFloat(s.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A decimal unsigned integer with an optional sign; a negative one is taken modulo 2^32.
inline std::optional<std::uint32_t> colourValue(const QString& text) {
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    if (i >= s.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9') return std::nullopt;
        v = v * 10 + std::uint64_t(s[i].unicode() - u'0');
        if (v > 0xFFFFFFFFull) return std::nullopt;   // beyond an unsigned long
    }
    const std::uint32_t u = std::uint32_t(v);
    return negative ? std::uint32_t(0u - u) : u;
}

// Reads the six or seven fields already cut; nothing when a number does not read.
inline std::optional<ObjectText> readFields(const QStringList& f) {
    if (f.size() != 6 && f.size() != 7) return std::nullopt;
    ObjectText o;
    const auto lat = wholeFloat(f[0]), lon = wholeFloat(f[1]), r1 = wholeFloat(f[2]), r2 = wholeFloat(f[3]);
    const auto colour = colourValue(f[4]);
    if (!lat || !lon || !r1 || !r2 || !colour) return std::nullopt;
    o.latitude = *lat;
    o.longitude = *lon;
    o.radius1 = *r1;
    o.radius2 = *r2;
    o.colorref = *colour;
    o.label = f[5];
    if (f.size() == 7) o.tip = f[6];
    return o;
}

} // namespace kuv::mapobjects
