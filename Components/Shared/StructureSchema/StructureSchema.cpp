#include "StructureSchema.h"

#include <KuvStructure.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <new>
#include <sstream>
#include <stdexcept>

#include <locale.h>

namespace kuv::schema {

namespace {

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t readU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
void writeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

bool isNumeric(std::uint8_t t) { return t >= TypeU8 && t <= TypeF64; }

const char* const kPropertyNames[24] = {
    "title", "name", "description", "default", "control", "const", "minimum", "maximum",
    "list", "string_list", "exclude", "check", "expression", "hidden", "readonly", "group",
    nullptr, "type", "gt", "lt", "unit", "resolution", "reference", "inaccuracy"};
const std::uint8_t kPropertyKinds[24] = {2, 1, 2, 4, 7, 8, 4, 4, 5, 3, 5, 2, 2, 6, 6, 2, 255, 9, 4, 4, 2, 4, 4, 0};

struct CodeName {
    std::uint32_t code;
    const char* name;
};
const CodeName kControls[] = {{1, "edit"},    {2, "checkbox"},        {3, "combobox"},   {4, "static"},
                              {6, "time"},    {7, "channel"},         {8, "rotate"},     {9, "ip4"},
                              {10, "ip6"},    {11, "device_channel"}, {13, "multiedit"}, {14, "file"},
                              {15, "color"}};
const CodeName kUserTypes[] = {{1, "time"}, {2, "timestamp"}, {3, "ip4"}, {4, "ip6"}, {5, "mac"}};

template <std::size_t N>
const char* nameOf(const CodeName (&table)[N], std::uint32_t code, const char* unknown) {
    for (const auto& e : table)
        if (e.code == code) return e.name;
    return unknown;
}
template <std::size_t N>
int codeOf(const CodeName (&table)[N], std::string_view keyword) {
    for (const auto& e : table)
        if (keyword == e.name) return int(e.code);
    return -1;
}

} // namespace

// ---- Name tables ----

std::uint32_t FieldTypeSize(std::uint8_t type) {
    switch (type) {
    case TypeChar: case TypeU8: case TypeS8: return 1;
    case TypeU16: case TypeS16: return 2;
    case TypeU32: case TypeS32: case TypeF32: return 4;
    case TypeU64: case TypeS64: case TypeF64: return 8;
    default: return 0;
    }
}

const char* FieldTypeName(std::uint8_t type) {
    static const char* const names[12] = {"metadata", "char", "u8", "s8", "u16", "s16",
                                          "u32", "s32", "u64", "s64", "f32", "f64"};
    return type < 12 ? names[type] : "undefined_type";
}

Bytes PropertyName(std::uint16_t id) {
    if (id < 24 && kPropertyNames[id]) return kPropertyNames[id];
    return "undefined_property(" + std::to_string(id) + ")";
}

std::uint8_t PropertyValueType(std::uint16_t id) { return id < 24 ? kPropertyKinds[id] : std::uint8_t(KindUnknown); }

const char* ControlName(std::uint32_t code) { return nameOf(kControls, code, "undefined_control"); }
int ControlCode(std::string_view keyword) { return codeOf(kControls, keyword); }
const char* UserTypeName(std::uint32_t code) { return nameOf(kUserTypes, code, "undefined_user_type"); }
int UserTypeCode(std::string_view keyword) { return codeOf(kUserTypes, keyword); }

bool IsSchemaIdentifier(std::string_view text) {
    if (text.empty()) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(text[0])) return false;
    for (char c : text)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

Bytes UInt32ToText(std::uint32_t v) { return std::to_string(v); }

std::uint8_t PropertyListType(std::uint16_t id, std::uint8_t fieldType) {
    switch (PropertyValueType(id)) {
    case KindIdentifier: case KindText: case KindTexts: return TypeChar;
    case KindValue: case KindValues: return fieldType;
    case KindFlag: case KindControl: case KindConstType: case KindUserType: return TypeU32;
    default: return TypeNone;
    }
}

// ---- SchemaValueList ----

void SchemaValueList::Init(std::uint8_t type) {
    m_texts.clear();
    m_raw.clear();
    m_type = type;
}

void SchemaValueList::Clear() { Init(TypeNone); }

std::size_t SchemaValueList::Count() const {
    if (m_type == TypeChar) return m_texts.size();
    const std::uint32_t es = FieldTypeSize(m_type);
    return es ? m_raw.size() / es : 0;
}

bool SchemaValueList::CopyFrom(const SchemaValueList& other) {
    try {
        *this = other;
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

// One value from text into out (element-size bytes) or *textOut.
bool SchemaValueList::parseOne(std::string_view text, std::uint8_t* out, Bytes* textOut) const {
    if (m_type == TypeChar) {
        *textOut = Bytes(text);
        return true;
    }
    if (!isNumeric(m_type)) return false;
    const std::string s(text);   // zero-terminated for the C conversions
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    switch (m_type) {
    case TypeU8: case TypeU16: case TypeU32: case TypeU64: {
        const unsigned long long v = strtoull_l(begin, &end, 0, cLocale());
        if (end == begin || errno == ERANGE) return false;
        const unsigned long long maxV = m_type == TypeU8 ? 0xFFull : m_type == TypeU16 ? 0xFFFFull
                                        : m_type == TypeU32 ? 0xFFFFFFFFull : ~0ull;
        if (v > maxV) return false;
        std::memcpy(out, &v, FieldTypeSize(m_type));   // little-endian: the low bytes
        return true;
    }
    case TypeS8: case TypeS16: case TypeS32: case TypeS64: {
        const long long v = strtoll_l(begin, &end, 0, cLocale());
        if (end == begin || errno == ERANGE) return false;
        long long lo = std::numeric_limits<long long>::min(), hi = std::numeric_limits<long long>::max();
        if (m_type == TypeS8) lo = -128, hi = 127;
        else if (m_type == TypeS16) lo = -32768, hi = 32767;
        else if (m_type == TypeS32) lo = -2147483648LL, hi = 2147483647LL;
        if (v < lo || v > hi) return false;
        std::memcpy(out, &v, FieldTypeSize(m_type));
        return true;
    }
    default: {
        const double v = strtod_l(begin, &end, cLocale());
        if (end == begin || errno == ERANGE) return false;
        if (m_type == TypeF32) {
            const float f = float(v);
            std::memcpy(out, &f, 4);
        } else {
            std::memcpy(out, &v, 8);
        }
        return true;
    }
    }
}

bool SchemaValueList::SetFromText(std::string_view text) {
    const std::uint8_t t = m_type;
    Init(t);
    if (!AppendFromText(text)) {
        Init(t);
        return false;
    }
    return true;
}

bool SchemaValueList::AppendFromText(std::string_view text) {
    try {
        std::uint8_t buf[8] = {};
        Bytes txt;
        if (!parseOne(text, buf, &txt)) return false;
        if (m_type == TypeChar) m_texts.push_back(std::move(txt));
        else m_raw.insert(m_raw.end(), buf, buf + FieldTypeSize(m_type));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SchemaValueList::SetFromInteger(std::uint32_t v) {
    const std::uint8_t t = m_type;
    Init(t);
    try {
        if (t == TypeChar) {
            m_texts.push_back(UInt32ToText(v));
            return true;
        }
        if (!isNumeric(t)) return false;
        std::uint8_t buf[8] = {};
        if (t == TypeF32) {
            const float f = float(v);
            std::memcpy(buf, &f, 4);
        } else if (t == TypeF64) {
            const double d = double(v);
            std::memcpy(buf, &d, 8);
        } else {
            const std::uint64_t w = v;   // 64-bit types zero-extend
            std::memcpy(buf, &w, 8);
        }
        m_raw.assign(buf, buf + FieldTypeSize(t));
        return true;
    } catch (const std::bad_alloc&) {
        Init(t);
        return false;
    }
}

bool SchemaValueList::SetFromByte(std::uint8_t b) {
    if (m_type == TypeChar) {
        Init(TypeChar);
        try {
            m_texts.push_back(b ? "1" : "0");
        } catch (const std::bad_alloc&) {
            Init(TypeChar);
            return false;
        }
        return true;
    }
    return SetFromInteger(b);
}

std::uint64_t SchemaValueList::UnsignedAt(std::size_t i) const {
    if (i >= Count() || m_type == TypeChar) return 0;
    const std::uint8_t* p = m_raw.data() + i * FieldTypeSize(m_type);
    switch (m_type) {
    case TypeU8: return p[0];
    case TypeS8: return std::uint64_t(std::int64_t(std::int8_t(p[0])));
    case TypeU16: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    case TypeS16: { std::int16_t v; std::memcpy(&v, p, 2); return std::uint64_t(std::int64_t(v)); }
    case TypeU32: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    case TypeS32: { std::int32_t v; std::memcpy(&v, p, 4); return std::uint64_t(std::int64_t(v)); }
    case TypeU64: case TypeS64: { std::uint64_t v; std::memcpy(&v, p, 8); return v; }
    default: return std::uint64_t(SignedAt(i));
    }
}

std::int64_t SchemaValueList::SignedAt(std::size_t i) const {
    if (i >= Count() || m_type == TypeChar) return 0;
    if (m_type == TypeF32 || m_type == TypeF64) {
        const double d = DoubleAt(i);
        // Truncation toward zero; out-of-range and NaN are bounded rather than undefined.
        if (std::isnan(d)) return 0;
        if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(d);
    }
    return std::int64_t(UnsignedAt(i));
}

double SchemaValueList::DoubleAt(std::size_t i) const {
    if (i >= Count() || m_type == TypeChar) return 0.0;
    const std::uint8_t* p = m_raw.data() + i * FieldTypeSize(m_type);
    if (m_type == TypeF32) { float f; std::memcpy(&f, p, 4); return f; }
    if (m_type == TypeF64) { double d; std::memcpy(&d, p, 8); return d; }
    if (m_type == TypeU64) return double(UnsignedAt(i));
    return double(std::int64_t(UnsignedAt(i)));
}

std::int64_t SchemaValueList::FirstAsNumber() const { return SignedAt(0); }

Bytes SchemaValueList::FirstAsText() const {
    if (Count() == 0) return {};
    if (m_type == TypeU8 || m_type == TypeS8) return Bytes(1, char(m_raw[0]));
    return ToText(0);
}

Bytes SchemaValueList::ToText(std::size_t i) const {
    if (i >= Count()) return {};
    if (m_type == TypeChar) return m_texts[i];
    std::ostringstream os;
    os.imbue(std::locale::classic());
    switch (m_type) {
    case TypeU8: case TypeU16: case TypeU32: case TypeU64: os << UnsignedAt(i); break;
    case TypeS8: case TypeS16: case TypeS32: case TypeS64: os << SignedAt(i); break;
    case TypeF32: { float f; std::memcpy(&f, m_raw.data() + i * 4, 4); os << f; break; }
    default: os << DoubleAt(i); break;
    }
    return os.str();
}

bool SchemaValueList::AppendText(std::string_view text) {
    if (m_type != TypeChar) return false;
    try {
        m_texts.emplace_back(text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SchemaValueList::AppendPacked(const void* bytes, std::size_t count) {
    if (!isNumeric(m_type)) return false;
    const std::uint32_t es = FieldTypeSize(m_type);
    const std::size_t whole = count / es * es;
    try {
        const auto* b = static_cast<const std::uint8_t*>(bytes);
        m_raw.insert(m_raw.end(), b, b + whole);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void SchemaProperty::Reset(std::uint16_t newId, std::uint8_t fieldType) {
    id = newId;
    values.Init(PropertyListType(newId, fieldType));
}

// ---- SchemaField ----

const SchemaProperty* SchemaField::Property(std::uint16_t id) const {
    auto it = properties.find(id);
    return it == properties.end() ? nullptr : &it->second;
}

Bytes SchemaField::DisplayName() const {
    if (!IsField()) return {};
    if (IsSchemaIdentifier(name)) return name;
    return "_field" + std::to_string(index);
}

void SchemaField::SetCountExponent(std::uint8_t e) {
    if (e == ExponentVariable) {
        countExponent = ExponentVariable;
        size = 0;
        return;
    }
    if (e >= 32) e = 0;
    countExponent = e;
    // A size beyond 32 bits (an f64 field of 2^31 elements) stays at the largest size, not a wrapped one.
    size = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(FieldTypeSize(type)) << e, 0xFFFFFFFFu));
}

// ---- SchemaStruct ----

SchemaStruct::SchemaStruct() {
    SetHeaderSize(48);
    SetHeaderType(0);
    for (int i = 0; i < 4; ++i) writeU32(header.data() + 8 + 4 * i, 0xFFFFFFFFu);
}

std::uint32_t SchemaStruct::HeaderSize() const { return readU32(header.data()); }
std::uint32_t SchemaStruct::HeaderType() const { return readU32(header.data() + 4); }
void SchemaStruct::SetHeaderSize(std::uint32_t v) { writeU32(header.data(), v); }
void SchemaStruct::SetHeaderType(std::uint32_t v) { writeU32(header.data() + 4, v); }

const SchemaProperty* SchemaStruct::Property(std::uint16_t id) const {
    auto it = properties.find(id);
    return it == properties.end() ? nullptr : &it->second;
}

Bytes SchemaStruct::DisplayName() const {
    if (!name.empty()) return name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", HeaderType());
    return Bytes("_structure") + buf;
}

void SchemaStruct::ComputeLayout() {
    std::uint64_t pos = HeaderImageSize;   // 64-bit: huge exponents cannot wrap the walk
    std::uint32_t count = 0;
    std::size_t head = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SchemaField& f = fields[i];
        f.offset = 0;
        f.index = 0;
        if (!f.IsField()) continue;
        if (f.IsVariable()) {
            head = i;
            break;
        }
        const std::uint32_t a = FieldTypeSize(f.type);
        const std::uint64_t off = (pos + a - 1) / a * a;
        f.offset = std::uint32_t(std::min<std::uint64_t>(off, 0xFFFFFFFFu));
        f.index = count++;
        pos = off + f.size;
    }
    variableCount = 0;
    variableRecordSize = 0;
    variableAlignment = 1;
    if (head < fields.size()) {
        std::uint32_t align = 1;
        for (std::size_t i = head; i < fields.size(); ++i)
            if (fields[i].IsField() && fields[i].IsVariable()) align = std::max(align, FieldTypeSize(fields[i].type));
        variableAlignment = align;
        SchemaField& h = fields[head];
        const std::uint64_t headOff = (pos + align - 1) / align * align;
        h.offset = std::uint32_t(std::min<std::uint64_t>(headOff, 0xFFFFFFFFu));
        h.index = count++;
        pos = headOff;
        variableCount = 1;
        std::uint64_t end = headOff + FieldTypeSize(h.type);
        for (std::size_t i = head + 1; i < fields.size(); ++i) {
            SchemaField& f = fields[i];
            f.offset = 0;
            f.index = 0;
            if (!f.IsField() || !f.IsVariable()) continue;
            const std::uint32_t a = FieldTypeSize(f.type);
            const std::uint64_t off = (end + a - 1) / a * a;
            f.offset = std::uint32_t(std::min<std::uint64_t>(off, 0xFFFFFFFFu));
            f.index = count++;
            ++variableCount;
            end = off + a;
        }
        variableRecordSize = std::uint32_t((end - headOff + align - 1) / align * align);
    }
    laidOutCount = count;
    const std::uint64_t total = (pos + 7) / 8 * 8 + FooterSize;
    totalSize = std::uint32_t(std::min<std::uint64_t>(total, 0xFFFFFFF8u));
}

// ---- Text writer ----

Bytes QuoteSchemaText(std::string_view text) {
    Bytes out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

namespace {

// A value of a value-kind property as the writer puts it: texts quoted, numbers
// with the default six digits unless they would not read back as the same value.
// Values must be number tokens: an f32 infinity (a value beyond the float range
// in the text) is written as a number that rounds to it.
Bytes writerValue(const SchemaValueList& l, std::size_t i) {
    if (l.Type() == TypeChar) return QuoteSchemaText(l.ToText(i));
    if (l.Type() == TypeF32 && std::isinf(l.DoubleAt(i))) return l.DoubleAt(i) > 0 ? "1e39" : "-1e39";
    Bytes t = l.ToText(i);
    if (l.Type() == TypeF32 || l.Type() == TypeF64) {
        SchemaValueList back(l.Type());
        if (!back.SetFromText(t) || back.DataSize() != FieldTypeSize(l.Type()) ||
            std::memcmp(back.Data(), l.Data() + i * FieldTypeSize(l.Type()), back.DataSize()) != 0) {
            std::ostringstream os;
            os.imbue(std::locale::classic());
            os.precision(l.Type() == TypeF32 ? 9 : 17);
            if (l.Type() == TypeF32) {
                float f;
                std::memcpy(&f, l.Data() + i * 4, 4);
                os << f;
            } else {
                os << l.DoubleAt(i);
            }
            t = os.str();
        }
    }
    return t;
}

} // namespace

bool IsRawForm(const SchemaProperty& p, std::uint8_t entryType) {
    return !(p.id < 24 && kPropertyNames[p.id]) ||
           (p.values.Type() == TypeU8 && PropertyListType(p.id, entryType) != TypeU8);
}

void SchemaTextWriter::writeProperty(const SchemaProperty& p, std::uint8_t entryType, const Bytes& indent,
                                     std::ostream& out) const {
    // A property given in the raw form with bytes where its keyword takes other values
    // is written in the raw form again.
    const bool raw = IsRawForm(p, entryType);
    const std::uint8_t kind = raw ? std::uint8_t(KindUnknown) : PropertyValueType(p.id);
    out << indent;
    if (!raw) {
        out << kPropertyNames[p.id];
    } else {
        out << "property " << p.id << " <";
        static const char hex[] = "0123456789abcdef";
        if (p.values.Type() == TypeU8)
            for (std::size_t i = 0; i < p.values.DataSize(); ++i)
                out << hex[p.values.Data()[i] >> 4] << hex[p.values.Data()[i] & 15];
        out << ">";
    }
    const std::size_t n = p.values.Count();
    switch (kind) {
    case KindIdentifier:
        if (n) out << ' ' << p.values.ToText(0);
        break;
    case KindText:
        if (n) out << ' ' << QuoteSchemaText(p.values.ToText(0));
        break;
    case KindTexts:
        for (std::size_t i = 0; i < n; ++i) out << (i ? ", " : " ") << QuoteSchemaText(p.values.ToText(i));
        break;
    case KindValue:
        if (n) out << ' ' << writerValue(p.values, 0);
        break;
    case KindValues:
        for (std::size_t i = 0; i < n; ++i) out << (i ? ", " : " ") << writerValue(p.values, i);
        break;
    case KindFlag:
        out << ' ' << (p.values.UnsignedAt(0) ? "true" : "false");
        break;
    case KindControl: {
        const std::uint32_t c = std::uint32_t(p.values.UnsignedAt(0));
        const int back = ControlCode(ControlName(c));
        // A code without keyword is written as its number (the reader takes both).
        if (back >= 0 && std::uint32_t(back) == c) out << ' ' << ControlName(c);
        else out << ' ' << c;
        break;
    }
    case KindUserType: {
        const std::uint32_t c = std::uint32_t(p.values.UnsignedAt(0));
        const int back = UserTypeCode(UserTypeName(c));
        if (back >= 0 && std::uint32_t(back) == c) out << ' ' << UserTypeName(c);
        else out << ' ' << c;
        break;
    }
    default:
        break;
    }
    out << '\n';
}

bool SchemaTextWriter::WriteStruct(const SchemaStruct& s, std::ostream& out) const {
    char id[16];
    std::snprintf(id, sizeof id, "%x", s.StructId());
    out << "struct " << s.DisplayName() << ": 0x" << id << " {\n";
    bool any = false;
    // Properties in the raw form come last: the reader gives them to the structure
    // only after a property line has opened an entry of its own.
    for (int rawPass = 0; rawPass < 2; ++rawPass)
        for (const auto& [pid, p] : s.properties) {
            if (pid == PropName || IsRawForm(p, TypeNone) != (rawPass == 1)) continue;
            writeProperty(p, TypeNone, m_indent, out);
            any = true;
        }
    if (any) out << '\n';
    // A "}" right after a constant's values ends the constant, not the structure.
    bool afterConst = false;
    for (const SchemaField& f : s.fields) {
        if (f.type == TypeNone) continue;
        afterConst = false;
        if (f.IsField()) {
            out << m_indent << FieldTypeName(f.type) << ' ' << f.DisplayName();
            if (f.IsVariable()) out << "[]";
            else if (f.countExponent >= 1 && f.countExponent <= 31) out << '[' << (1ull << f.countExponent) << ']';
            bool open = false;
            const Bytes inner = m_indent + m_indent;
            for (const auto& [pid, p] : f.properties) {
                if (pid == PropName) continue;
                if (!open) {
                    out << " {\n";
                    open = true;
                }
                writeProperty(p, f.type, inner, out);
            }
            if (open) out << m_indent << '}';
            out << '\n';
            continue;
        }
        const SchemaProperty* c = f.Property(PropConst);
        const SchemaProperty* nm = f.Property(PropName);
        const SchemaProperty* list = f.Property(PropList);
        if (f.type == TypeMetadata && c && nm && list) {
            out << m_indent << "const " << FieldTypeName(std::uint8_t(c->values.UnsignedAt(0))) << ' '
                << nm->values.ToText(0) << " =";
            for (std::size_t i = 0; i < list->values.Count(); ++i)
                out << (i ? ", " : " ") << writerValue(list->values, i);
            out << '\n';
            afterConst = true;
            for (const auto& [pid, p] : f.properties)
                if (pid != PropName && pid != PropConst && pid != PropList) {
                    writeProperty(p, f.type, m_indent, out);
                    afterConst = false;
                }
            continue;
        }
        for (const auto& [pid, p] : f.properties)
            if (pid != PropName) writeProperty(p, f.type, m_indent, out);
    }
    if (afterConst) out << "}\n";
    out << "}\n\n";
    return true;
}

bool SchemaTextWriter::ToText(const SchemaStruct& s, Bytes* text) const {
    std::ostringstream os;
    WriteStruct(s, os);
    if (text) *text = os.str();
    return true;
}

// ---- CRC-32 ----

// The tools library's CRC: one implementation for definitions and structures.
std::uint32_t Crc32Update(const void* bytes, std::size_t count) { return ktCRC32Bytes(bytes, count); }

// ---- Binary writer ----

namespace {

// The value bytes of a list as the binary form stores them.
void appendValues(const SchemaValueList& l, std::vector<std::uint8_t>& out, std::size_t room) {
    if (l.Type() == TypeChar) {
        for (const Bytes& t : l.Texts()) {
            if (t.size() + 1 > room) break;   // a property's size is 16 bits: whole values only
            out.insert(out.end(), t.begin(), t.end());
            out.push_back(0);
            room -= t.size() + 1;
        }
        return;
    }
    const std::uint32_t es = FieldTypeSize(l.Type());
    if (!es) return;
    const std::size_t n = std::min(l.DataSize(), room / es * es);
    out.insert(out.end(), l.Data(), l.Data() + n);
}

void appendBlock(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint8_t exponent,
                 const SchemaPropertyMap& props, const Bytes* name) {
    const std::size_t start = out.size();
    putU16(out, 0);
    out.push_back(type);
    out.push_back(exponent);
    auto putProperty = [&](std::uint16_t id, const SchemaValueList& values) {
        const std::size_t used = out.size() - start;
        if (used + 4 > 0xFFFF) return;
        const std::size_t pstart = out.size();
        putU16(out, 0);
        putU16(out, id);
        appendValues(values, out, std::min<std::size_t>(0xFFFF - 4, 0xFFFF - used - 4));
        const std::size_t psize = out.size() - pstart;
        out[pstart] = std::uint8_t(psize);
        out[pstart + 1] = std::uint8_t(psize >> 8);
    };
    // A name kept only in the member is written as its property.
    bool nameWritten = props.count(PropName) != 0 || !name || name->empty();
    for (const auto& [id, p] : props) {
        if (!nameWritten && id > PropName) {
            SchemaValueList l(TypeChar);
            l.AppendText(*name);
            putProperty(PropName, l);
            nameWritten = true;
        }
        putProperty(id, p.values);
    }
    if (!nameWritten) {
        SchemaValueList l(TypeChar);
        l.AppendText(*name);
        putProperty(PropName, l);
    }
    const std::size_t bsize = out.size() - start;
    out[start] = std::uint8_t(bsize);
    out[start + 1] = std::uint8_t(bsize >> 8);
}

} // namespace

bool SchemaBinaryWriter::Write(const SchemaStruct& s, std::vector<std::uint8_t>* bytes) const {
    std::vector<std::uint8_t> out;
    out.reserve(1024 + HeaderImageSize + FooterSize);
    out.resize(HeaderImageSize);
    if (!s.properties.empty() || !s.name.empty()) appendBlock(out, TypeMetadata, 0, s.properties, &s.name);
    for (const SchemaField& f : s.fields) appendBlock(out, f.type, f.countExponent, f.properties, &f.name);
    while (out.size() % 8) out.push_back(0);
    const std::uint32_t size = std::uint32_t(out.size() + FooterSize);
    writeU32(out.data(), size);
    writeU32(out.data() + 4, s.HeaderType() | DefinitionBit);
    for (int i = 0; i < 4; ++i) writeU32(out.data() + 8 + 4 * i, 0xFFFFFFFFu);
    std::memset(out.data() + 24, 0, 16);
    putU32(out, size);
    putU32(out, Crc32Update(out.data(), out.size()));
    if (bytes) *bytes = std::move(out);
    return true;
}

// ---- Binary reader ----

namespace {

// One walk for both readers. Lenient (the structure tools' reader): block errors
// are recorded and the walk stays inside the bytes. Strict (SchemaReader): every
// block error refuses the definition. Both refuse a size beyond 32 bits.
bool readDefinition(const std::uint8_t* bytes, std::size_t count, bool strict, SchemaStruct& out, Bytes& error) {
    error.clear();
    out = SchemaStruct();
    if (!bytes || count < HeaderImageSize + FooterSize) {
        error = "size too small for header and footer";
        return false;
    }
    SchemaStruct s;
    std::memcpy(s.header.data(), bytes, HeaderImageSize);
    const std::uint32_t size = s.HeaderSize();
    if (count < size || size < HeaderImageSize + FooterSize) {
        error = "structure size is too small";
        return false;
    }
    if (size % 8 != 0) {
        error = "structure size has invalid alignment";
        return false;
    }
    if (!(s.HeaderType() & DefinitionBit)) {
        error = "structure is not schema";
        return false;
    }
    if (Crc32Update(bytes, size) != 0x2144DF1Cu) {
        error = "checksum mismatch";
        return false;
    }
    auto refuse = [&](const char* text) {
        error = text;
        return false;
    };
    // A later property of the same id replaces an earlier one in the strict reader.
    auto store = [strict](SchemaPropertyMap& map, std::uint16_t id, SchemaProperty&& prop) {
        if (strict) map.insert_or_assign(id, std::move(prop));
        else map.emplace(id, std::move(prop));
    };
    try {
        // Blocks end at the footer of the size the header names (never past the bytes given).
        const std::size_t limit = size - FooterSize;
        std::size_t pos = HeaderImageSize;
        while (pos + 4 <= limit) {
            const std::uint16_t bsize = readU16(bytes + pos);
            if (bsize == 0) break;
            if (bsize < 4) {
                if (strict) return refuse("invalid block size");
                error = "invalid block size";
                break;
            }
            std::size_t bend = pos + bsize;
            if (bend > limit) {
                if (strict) return refuse("size too small for block");
                error = "size too small for block";
                bend = limit;
            }
            SchemaField entry;
            entry.type = bytes[pos + 2];
            const std::uint8_t exponent = bytes[pos + 3];
            if (const char* why = FieldSizeError(entry.type, exponent)) return refuse(why);
            entry.SetCountExponent(exponent);
            SchemaValueList keptName;
            bool haveName = false;
            int constType = -1;
            std::vector<std::uint8_t> rawList;
            bool haveRawList = false;
            std::size_t p = pos + 4;
            while (p + 4 <= bend) {
                const std::uint16_t psize = readU16(bytes + p);
                if (psize == 0) break;
                if (psize < 4 || psize > bend - p) {
                    if (strict) return refuse("invalid property size");
                    error = "invalid property size";
                    p += 4;
                    continue;
                }
                const std::uint16_t id = readU16(bytes + p + 2);
                const std::uint8_t* v = bytes + p + 4;
                const std::size_t vn = psize - 4u;
                p += psize;
                SchemaProperty prop;
                prop.Reset(id, entry.type);
                // Raw properties keep their bytes.
                if (PropertyValueType(id) == KindUnknown && id != PropNone) prop.values.Init(TypeU8);
                if (id == PropList && entry.type == TypeMetadata) {
                    rawList.assign(v, v + vn);
                    haveRawList = true;
                    continue;
                }
                if (prop.values.Type() == TypeChar) {
                    std::size_t a = 0;
                    while (a < vn) {
                        std::size_t b = a;
                        while (b < vn && v[b] != 0) ++b;
                        if (b > a) prop.values.AppendText(std::string_view(reinterpret_cast<const char*>(v + a), b - a));
                        a = b + 1;
                    }
                } else if (isNumeric(prop.values.Type())) {
                    prop.values.AppendPacked(v, vn);
                }
                if (id == PropName) {
                    keptName = prop.values;
                    haveName = true;
                    continue;
                }
                if (id == PropConst) {
                    const std::uint64_t t = prop.values.Count() ? prop.values.UnsignedAt(0) : 0;
                    if (t < TypeChar || t > TypeF64) {
                        constType = -2;   // invalid: the constant and its values are dropped
                        if (strict) entry.properties.erase(PropConst);
                        continue;
                    }
                    constType = int(t);
                    store(entry.properties, id, std::move(prop));
                    continue;
                }
                if (entry.type == TypeNone ||
                    (entry.type == TypeMetadata && (id == PropTitle || id == PropDescription || id == PropHidden ||
                                                    id == PropReadonly))) {
                    store(s.properties, id, std::move(prop));
                    continue;
                }
                store(entry.properties, id, std::move(prop));
            }
            if (haveName) {
                const Bytes n = keptName.Count() ? keptName.Texts()[0] : Bytes();
                SchemaProperty np;
                np.id = PropName;
                np.values = keptName;
                if (PropertyBelongsToStruct(entry, PropName)) {
                    s.name = n;
                    store(s.properties, PropName, std::move(np));
                } else {
                    entry.name = n;
                    store(entry.properties, PropName, std::move(np));
                }
            }
            if (entry.type == TypeMetadata && constType > 0 && haveRawList) {
                SchemaProperty lp;
                lp.id = PropList;
                lp.values.Init(std::uint8_t(constType));
                lp.values.AppendPacked(rawList.data(), rawList.size());
                store(entry.properties, PropList, std::move(lp));
            }
            // The strict reader keeps records of every type from 1 up (those beyond 11 take no room).
            if (entry.IsField() || (strict && entry.type != TypeMetadata)) {
                s.fields.push_back(std::move(entry));
            } else if (entry.type == TypeMetadata && !entry.properties.empty()) {
                s.fields.push_back(std::move(entry));
            }
            pos += bsize;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        out = SchemaStruct();
        return false;
    }
    s.ComputeLayout();   // a function of the whole list: once, after the last field
    if (const char* why = StructSizeError(s)) {
        error = why;
        return false;
    }
    out = std::move(s);
    return true;
}

} // namespace

bool SchemaBinaryReader::Read(const std::uint8_t* bytes, std::size_t count, SchemaStruct& out) {
    return readDefinition(bytes, count, false, out, m_error);
}

bool SchemaReader::Read(SchemaStruct* out, const std::uint8_t* bytes, std::size_t count) {
    m_position = 0;
    SchemaStruct s;
    const bool ok = readDefinition(bytes, count, true, s, m_error);
    if (out) *out = std::move(s);
    return ok;
}

const char* FieldSizeError(std::uint8_t type, std::uint8_t exponent) {
    // 2^exponent elements must fit the 32-bit size of a field (exponents from 32 on count as 0).
    if (exponent >= 32 || exponent == ExponentVariable) return nullptr;
    return (std::uint64_t(FieldTypeSize(type)) << exponent) > 0xFFFFFFFFull ? "field size overflow" : nullptr;
}

const char* StructSizeError(const SchemaStruct& laidOut) {
    // The layout stops counting at its cap: a data structure that large would not fit the
    // 32-bit size of its header.
    return laidOut.totalSize > 0xFFFFFFF0u ? "structure size overflow" : nullptr;
}

bool WriteSchemaDefinition(const SchemaStruct& s, std::vector<std::uint8_t>& out) {
    return SchemaBinaryWriter().Write(s, &out);
}

bool PropertyBelongsToStruct(const SchemaField& record, std::uint16_t id) {
    if (record.type != TypeMetadata) return record.type == TypeNone;
    if (id == PropTitle || id == PropDescription || id == PropHidden || id == PropReadonly) return true;
    if (id == PropName) return !record.IsConst();
    return false;
}

const std::uint8_t* ValueBytesAt(const SchemaValueList& list, std::size_t width) {
    if (list.Type() == TypeChar) {
        if (list.Texts().empty() || list.Texts()[0].size() < width) throw std::out_of_range("invalid vector<T> subscript");
        return reinterpret_cast<const std::uint8_t*>(list.Texts()[0].data());
    }
    if (width == 0 || list.DataSize() < width) throw std::out_of_range("invalid vector<T> subscript");
    return list.Data();
}

} // namespace kuv::schema
