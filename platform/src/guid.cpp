#include <kuv/guid.h>

#include <QRandomGenerator>

#include <cstring>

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
int hexValue(char16_t u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The registry form from any text of single code units (UTF-16 or 8-bit).
template <class Unit>
HRESULT parseGuid(const Unit* text, std::size_t size, Guid* out) {
    if (size != 38 || text[0] != '{' || text[37] != '}') return CO_E_CLASSSTRING;
    for (std::size_t d : {9, 14, 19, 24})
        if (text[d] != '-') return CO_E_CLASSSTRING;
    std::uint8_t bytes[16];
    int n = 0;
    for (int i = 1; i < 37 && n < 16;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) { ++i; continue; }
        const int hi = hexValue(char16_t(text[i])), lo = hexValue(char16_t(text[i + 1]));
        if (hi < 0 || lo < 0) return CO_E_CLASSSTRING;
        bytes[n++] = std::uint8_t(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = std::uint16_t((bytes[4] << 8) | bytes[5]);
    g.data3 = std::uint16_t((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    if (out) *out = g;
    return S_OK;
}
} // namespace

HRESULT Guid::fromString(const QString& text, Guid* out) {
    return parseGuid(text.utf16(), std::size_t(text.size()), out);
}

HRESULT Guid::fromUtf8(const char* text, Guid* out) {
    // Every character of the form is ASCII, so its UTF-8 text is one byte per character.
    if (!text) return CO_E_CLASSSTRING;
    return parseGuid(reinterpret_cast<const unsigned char*>(text), std::strlen(text), out);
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
