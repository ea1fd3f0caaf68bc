#include <kuv/guid.h>

#include <QRandomGenerator>

#include <array>
#include <cstdint>

namespace kuv {

Guid Guid::create() {
    Guid g;
    quint32 w[4];
    QRandomGenerator::system()->fillRange(w, 4);
    g.data1 = w[0];
    g.data2 = quint16(w[1] >> 16);
    g.data3 = quint16((w[1] & 0x0FFF) | 0x4000);          // version 4
    for (int i = 0; i < 4; ++i) g.data4[i] = quint8(w[2] >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) g.data4[4 + i] = quint8(w[3] >> (24 - 8 * i));
    g.data4[0] = quint8((g.data4[0] & 0x3F) | 0x80);      // RFC 4122 variant
    return g;
}

QString Guid::toString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return QString::fromLatin1(buf);
}

namespace {
constexpr auto kHexDigits = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int c = 0; c < 10; ++c) t[std::size_t('0' + c)] = std::int8_t(c);
    for (int c = 0; c < 6; ++c) t[std::size_t('a' + c)] = t[std::size_t('A' + c)] = std::int8_t(10 + c);
    return t;
}();

// Where each byte's two digits start; a dash precedes bytes 4, 6, 8 and 10.
constexpr std::uint8_t kDigitsAt[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

// The registry form from code units (UTF-16 or 8-bit), up to the closing brace. Checked in
// order, so a text that ends early (a NUL) fails before anything past its end is read.
template <class Unit>
bool parseGuid(const Unit* text, Guid* g) {
    auto hex = [](Unit u) { return std::uint32_t(u) < 256 ? kHexDigits[std::uint32_t(u)] : std::int8_t(-1); };
    if (text[0] != '{') return false;
    std::uint8_t bytes[16];
    for (int k = 0; k < 16; ++k) {
        const int p = kDigitsAt[k];
        if ((k == 4 || k == 6 || k == 8 || k == 10) && text[p - 1] != '-') return false;
        const int hi = hex(text[p]);
        if (hi < 0) return false;
        const int lo = hex(text[p + 1]);
        if (lo < 0) return false;
        bytes[k] = std::uint8_t(hi * 16 + lo);
    }
    if (text[37] != '}') return false;
    g->data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g->data2 = std::uint16_t((bytes[4] << 8) | bytes[5]);
    g->data3 = std::uint16_t((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g->data4[i] = bytes[8 + i];
    return true;
}
} // namespace

HRESULT Guid::fromString(const QString& text, Guid* out) {
    Guid g;
    if (text.size() != 38 || !parseGuid(text.utf16(), &g)) return CO_E_CLASSSTRING;
    if (out) *out = g;
    return S_OK;
}

HRESULT Guid::fromUtf8(const char* text, Guid* out) {
    // Every character of the form is ASCII, so its UTF-8 text is one byte per character.
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    Guid g;
    if (!u || !parseGuid(u, &g) || u[38] != 0) return CO_E_CLASSSTRING;
    if (out) *out = g;
    return S_OK;
}

Guid Guid::parse(const QString& text) {
    Guid g;
    if (FAILED(fromString(text, &g))) return {};
    return g;
}

HRESULT CoCreateGuid(Guid* out) {
    if (!out) return E_POINTER;
    *out = Guid::create();
    return S_OK;
}

HRESULT CLSIDFromString(const QString& text, CLSID* out) { return Guid::fromString(text, out); }

QString StringFromGUID(const Guid& g) { return g.toString(); }

} // namespace kuv
