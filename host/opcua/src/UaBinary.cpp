/*
 * Converts OPC UA binary messages to and from typed values: Decoder walks a bounded byte range,
 * Encoder appends to m_out. The composite readers build on the fixed-width and text readers, which
 * advance m_pos after checking the bytes left; a failed read returns false and the callers pass
 * that up at once. Variants, data values and diagnostic infos can contain one another, so their
 * readers take a Nest before consuming anything. The two sides mirror each other in field order
 * and mask bits, so a layout change has to be made in both. Variant arrays are the exception:
 * decoding checks the elements but keeps only type, length and dimensions, and encoding writes an
 * empty array.
 */
#include <opcua/UaBinary.h>

#include <cstring>

namespace kuv::ua {

namespace {

// The shortest encoding of one element of each built-in type (arrays are
// bounded by it against the bytes left).
std::size_t minimumBytes(BuiltIn t) {
    // Each value is the sum of the parts that must be present: a qualified name needs a two-byte
    // namespace and a four-byte text length, so 6; an extension object needs the two-byte node id
    // form and an encoding byte, so 3. A value set too high would make readVariant reject valid
    // arrays.
    switch (t) {
    case BuiltIn::Int16:
    case BuiltIn::UInt16:
    case BuiltIn::NodeId:
    case BuiltIn::ExpandedNodeId: return 2;
    case BuiltIn::Int32:
    case BuiltIn::UInt32:
    case BuiltIn::Float:
    case BuiltIn::String:
    case BuiltIn::ByteString:
    case BuiltIn::XmlElement:
    case BuiltIn::StatusCode: return 4;
    case BuiltIn::Int64:
    case BuiltIn::UInt64:
    case BuiltIn::Double:
    case BuiltIn::DateTime: return 8;
    case BuiltIn::Guid: return 16;
    case BuiltIn::QualifiedName: return 6;
    case BuiltIn::ExtensionObject: return 3;
    // The types left over can be as short as one byte, being a single-byte value or a lone mask.
    // The result must never be 0, because readVariant divides by it.
    default: return 1;
    }
}

} // namespace

// Keeps the first reason only, so a later failure while unwinding cannot hide the root cause.
// Returning false lets a caller report and leave in one statement.
bool Decoder::fail(const char* why) {
    if (!m_error) m_error = why;
    return false;
}

// Assembles the value from its lowest byte upward with shifts, so the result does not depend on
// the host's byte order or on alignment. For example, the bytes 34 12 give 0x1234. On failure
// neither v nor the position changes.
template <class T>
bool Decoder::readRaw(T& v) {
    if (!ok()) return false;
    if (left() < sizeof(T)) return fail("truncated");
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) x |= std::uint64_t(m_data[m_pos + i]) << (8 * i);
    m_pos += sizeof(T);
    // Floating types need their bit pattern copied; a plain conversion would turn the integer's
    // numeric value into a float instead.
    if constexpr (std::is_same_v<T, float>) {
        const std::uint32_t bits = std::uint32_t(x);
        std::memcpy(&v, &bits, sizeof v);
    } else if constexpr (std::is_same_v<T, double>) {
        std::memcpy(&v, &x, sizeof v);
    } else {
        // Narrowing keeps the low bits, so FF FF read as an int16_t becomes -1.
        v = T(x);
    }
    return true;
}

bool Decoder::readBool(bool& v) {
    std::uint8_t b = 0;
    if (!readRaw(b)) return false;
    // Any nonzero byte counts as true, not just 1.
    v = b != 0;
    return true;
}
bool Decoder::readU8(std::uint8_t& v) { return readRaw(v); }
bool Decoder::readI8(std::int8_t& v) { return readRaw(v); }
bool Decoder::readU16(std::uint16_t& v) { return readRaw(v); }
bool Decoder::readI16(std::int16_t& v) { return readRaw(v); }
bool Decoder::readU32(std::uint32_t& v) { return readRaw(v); }
bool Decoder::readI32(std::int32_t& v) { return readRaw(v); }
bool Decoder::readU64(std::uint64_t& v) { return readRaw(v); }
bool Decoder::readI64(std::int64_t& v) { return readRaw(v); }
bool Decoder::readFloat(float& v) { return readRaw(v); }
bool Decoder::readDouble(double& v) { return readRaw(v); }

bool Decoder::skip(std::size_t n) {
    if (!ok()) return false;
    // Comparing against the bytes left, instead of adding n to the position first, keeps a huge n
    // from wrapping around.
    if (left() < n) return fail("truncated");
    m_pos += n;
    return true;
}

bool Decoder::readText(Text& v) {
    std::int32_t n = 0;
    if (!readI32(n)) return false;
    // A length of -1 marks a null text, which is kept distinct from an empty one of length 0.
    if (n == -1) {
        v = Text();
        return true;
    }
    // The sign must be tested before the casts below, since a negative length would turn into a
    // huge size_t. Both bounds come before the string is built, so a false length cannot trigger a
    // large allocation.
    if (n < 0) return fail("negative length");
    if (std::size_t(n) > left()) return fail("length beyond the message");
    if (std::size_t(n) > m_limits.maxStringLength) return fail("string too long");
    v = Text(std::string(reinterpret_cast<const char*>(m_data + m_pos), std::size_t(n)));
    m_pos += std::size_t(n);
    return true;
}

bool Decoder::readGuid(Guid& v) {
    if (!readU32(v.data1) || !readU16(v.data2) || !readU16(v.data3)) return false;
    for (auto& b : v.data4)
        if (!readU8(b)) return false;
    return true;
}

namespace {

// Expects the form byte already consumed and stripped of flags, because plain and expanded node
// ids treat the two top bits differently. Forms 0 to 2 are numeric and leave the kind at its
// default, hence the reset first.
bool readNodeIdBody(Decoder& d, std::uint8_t form, NodeId& v) {
    v = NodeId();
    switch (form) {
    case 0: {
        // The shortest form carries no namespace, so ns stays as the reset left it.
        std::uint8_t id = 0;
        if (!d.readU8(id)) return false;
        v.numeric = id;
        return true;
    }
    case 1: {
        std::uint8_t ns = 0;
        std::uint16_t id = 0;
        if (!d.readU8(ns) || !d.readU16(id)) return false;
        v.ns = ns;
        v.numeric = id;
        return true;
    }
    case 2: return d.readU16(v.ns) && d.readU32(v.numeric);
    case 3:
    case 5: {
        Text t;
        if (!d.readU16(v.ns) || !d.readText(t)) return false;
        // Forms 3 and 5 have the same layout, and only the kind tells them apart afterwards.
        v.kind = form == 3 ? NodeId::Kind::String : NodeId::Kind::Opaque;
        v.bytes = std::move(t.bytes);
        return true;
    }
    case 4:
        v.kind = NodeId::Kind::Guid;
        return d.readU16(v.ns) && d.readGuid(v.guid);
    default: return d.fail("unknown node id form");
    }
}

} // namespace

bool Decoder::readNodeId(NodeId& v) {
    std::uint8_t form = 0;
    if (!readU8(form)) return false;
    // The two top bits announce a namespace URI and a server index, which a plain NodeId has no
    // fields for. Ignoring them would leave those bytes unread and shift everything after them.
    if (form & 0xC0) return fail("node id with expanded flags");
    return readNodeIdBody(*this, form, v);
}

bool Decoder::readExpandedNodeId(ExpandedNodeId& v) {
    std::uint8_t form = 0;
    if (!readU8(form)) return false;
    v = ExpandedNodeId();
    // The low six bits select the body and the top two announce trailing fields. A form byte of
    // 0x81, for instance, is body form 1 followed by a namespace URI.
    if (!readNodeIdBody(*this, form & 0x3F, v.node)) return false;
    if ((form & 0x80) && !readText(v.namespaceUri)) return false;
    if ((form & 0x40) && !readU32(v.serverIndex)) return false;
    return true;
}

bool Decoder::readQualifiedName(QualifiedName& v) { return readU16(v.ns) && readText(v.name); }

bool Decoder::readLocalizedText(LocalizedText& v) {
    std::uint8_t mask = 0;
    if (!readU8(mask)) return false;
    // An unknown bit might announce a field of unknown size, so reading on would lose the
    // position.
    if (mask & ~0x03) return fail("unknown localized text bits");
    v = LocalizedText();
    if (mask & 0x01) {
        Text t;
        if (!readText(t)) return false;
        // A field that is present but holds a null text still counts as set, unlike one whose mask
        // bit is clear.
        v.locale = std::move(t);
    }
    if (mask & 0x02) {
        Text t;
        if (!readText(t)) return false;
        v.text = std::move(t);
    }
    return true;
}

bool Decoder::readExtensionObject(ExtensionObject& v) {
    v = ExtensionObject();
    std::uint8_t encoding = 0;
    if (!readNodeId(v.typeId) || !readU8(encoding)) return false;
    // Checked before the cast, so body only ever receives 0, 1 or 2.
    if (encoding > 2) return fail("unknown extension object body");
    v.body = ExtensionObject::Body(encoding);
    // Without a body there is no length field either; reading one would eat into the next value.
    if (encoding == 0) return true;
    Text t;
    if (!readText(t)) return false;
    // The body is kept as raw bytes for both encodings, without being interpreted. Its length
    // prefix has the same layout as a text, so the string limit applies to it too.
    v.bytes = std::move(t.bytes);
    return true;
}

bool Decoder::readDataValue(DataValue& v) {
    Nest nest(*this);
    if (!nest.ok) return false;
    std::uint8_t mask = 0;
    if (!readU8(mask)) return false;
    if (mask & ~0x3F) return fail("unknown data value bits");
    v = DataValue();
    if (mask & 0x01) {
        Variant x;
        if (!readVariant(x)) return false;
        v.value = std::move(x);
    }
    // Reads one optional field if its mask bit is set and otherwise succeeds without touching the
    // input. The temporary takes its type from the field, which must match the reader passed in.
    auto opt = [&](std::uint8_t bit, auto& field, auto read) {
        if (!(mask & bit)) return true;
        typename std::remove_reference_t<decltype(field)>::value_type x{};
        if (!(this->*read)(x)) return false;
        field = x;
        return true;
    };
    // The order of the calls is the order on the wire, not that of the bits: source picoseconds
    // (0x10) come before the server timestamp (0x08). The && chain stops at the first failure.
    return opt(0x02, v.status, &Decoder::readU32) && opt(0x04, v.sourceTimestamp, &Decoder::readI64) &&
           opt(0x10, v.sourcePicoseconds, &Decoder::readU16) && opt(0x08, v.serverTimestamp, &Decoder::readI64) &&
           opt(0x20, v.serverPicoseconds, &Decoder::readU16);
}

bool Decoder::readScalar(BuiltIn type, Variant::Value& out) {
    // The type of x picks both the reader's argument and the alternative stored in out.
    // writeScalar looks up the same alternative later, so the two switches must agree.
    auto as = [&](auto x, auto read) {
        if (!(this->*read)(x)) return false;
        out = x;
        return true;
    };
    switch (type) {
    case BuiltIn::Boolean: {
        bool b = false;
        if (!readBool(b)) return false;
        out = b;
        return true;
    }
    case BuiltIn::SByte: return as(std::int8_t(), &Decoder::readI8);
    case BuiltIn::Byte: return as(std::uint8_t(), &Decoder::readU8);
    case BuiltIn::Int16: return as(std::int16_t(), &Decoder::readI16);
    case BuiltIn::UInt16: return as(std::uint16_t(), &Decoder::readU16);
    case BuiltIn::Int32: return as(std::int32_t(), &Decoder::readI32);
    case BuiltIn::UInt32:
    // A status code shares its alternative with UInt32, as DateTime does with Int64 and the three
    // text types do with each other. Only the type stored beside the value tells them apart.
    case BuiltIn::StatusCode: return as(std::uint32_t(), &Decoder::readU32);
    case BuiltIn::Int64:
    case BuiltIn::DateTime: return as(std::int64_t(), &Decoder::readI64);
    case BuiltIn::UInt64: return as(std::uint64_t(), &Decoder::readU64);
    case BuiltIn::Float: return as(float(), &Decoder::readFloat);
    case BuiltIn::Double: return as(double(), &Decoder::readDouble);
    case BuiltIn::String:
    case BuiltIn::ByteString:
    case BuiltIn::XmlElement: return as(Text(), &Decoder::readText);
    case BuiltIn::Guid: return as(Guid(), &Decoder::readGuid);
    case BuiltIn::NodeId: return as(NodeId(), &Decoder::readNodeId);
    case BuiltIn::ExpandedNodeId: return as(ExpandedNodeId(), &Decoder::readExpandedNodeId);
    case BuiltIn::QualifiedName: return as(QualifiedName(), &Decoder::readQualifiedName);
    case BuiltIn::LocalizedText: return as(LocalizedText(), &Decoder::readLocalizedText);
    case BuiltIn::ExtensionObject: return as(ExtensionObject(), &Decoder::readExtensionObject);
    case BuiltIn::DataValue: {
        auto dv = std::make_shared<DataValue>();
        if (!readDataValue(*dv)) return false;
        out = std::shared_ptr<const DataValue>(std::move(dv));
        return true;
    }
    case BuiltIn::Variant: {
        Variant inner;
        if (!readVariant(inner)) return false;
        // The inner variant is decoded to validate it and move past it, then dropped. This case
        // serves array elements, as readVariant refuses a scalar variant that holds a variant.
        out = std::monostate();
        return true;
    }
    case BuiltIn::DiagnosticInfo:
        out = std::monostate();
        return skipDiagnosticInfo();
    case BuiltIn::Null: out = std::monostate(); return true;
    }
    return fail("unknown built-in type");
}

// Reads a length and bounds it before the caller loops. A null array (-1) is reported as 0, so
// callers cannot tell it from an empty one.
bool Decoder::readArrayLength(std::int32_t& n, std::size_t minElementBytes) {
    if (!readI32(n)) return false;
    if (n == -1) {
        n = 0;
        return true;
    }
    if (n < 0) return fail("negative array length");
    if (std::size_t(n) > m_limits.maxArrayLength) return fail("array too long");
    // Dividing avoids the overflow that multiplying could cause. With 10 bytes left and 4 per
    // element, 2 elements pass and 3 fail. A minimum of 0 turns this check off, leaving only the
    // configured limit.
    if (minElementBytes && std::size_t(n) > left() / minElementBytes) return fail("array beyond the message");
    return true;
}

bool Decoder::skipArray(std::size_t minElementBytes, bool (*skipOne)(Decoder&)) {
    std::int32_t n = 0;
    if (!readArrayLength(n, minElementBytes)) return false;
    for (std::int32_t i = 0; i < n; ++i)
        if (!skipOne(*this)) return false;
    return true;
}

bool Decoder::readVariant(Variant& v) {
    Nest nest(*this);
    if (!nest.ok) return false;
    std::uint8_t mask = 0;
    if (!readU8(mask)) return false;
    v = Variant();
    // The low six bits are the type and the top two are flags: 0x86 means an array of type 6, and
    // 0xC6 the same with dimensions.
    const std::uint8_t typeNumber = mask & 0x3F;
    if (typeNumber > kLastBuiltIn) return fail("unknown variant type");
    v.type = BuiltIn(typeNumber);
    const bool isArray = mask & 0x80;
    const bool hasDimensions = mask & 0x40;
    if (!isArray) {
        if (hasDimensions) return fail("dimensions without an array");
        if (v.type == BuiltIn::Variant) return fail("variant in a scalar variant");
        return readScalar(v.type, v.value);
    }
    v.array = true;
    std::int32_t raw = 0;
    if (!readI32(raw)) return false;
    // Keeps the raw length, so a null array stays visible as -1 while the loop below treats it as
    // empty.
    v.arrayLength = raw;
    if (raw < -1) return fail("negative array length");
    const std::size_t n = raw < 0 ? 0 : std::size_t(raw);
    if (n > m_limits.maxArrayLength) return fail("array too long");
    // Null elements take up no bytes, so the message size could not bound their number.
    if (n && v.type == BuiltIn::Null) return fail("array of null values");
    if (n > left() / minimumBytes(v.type)) return fail("array beyond the message");
    // Elements are decoded one after another into the same scratch value, purely to check them and
    // reach the bytes that follow.
    Variant::Value scratch;
    for (std::size_t i = 0; i < n; ++i)
        if (!readScalar(v.type, scratch)) return false;
    if (hasDimensions) {
        if (!readArray(v.dimensions, [](Decoder& d, std::int32_t& x) { return d.readI32(x); }, 4)) return false;
    }
    return true;
}

bool Decoder::skipDiagnosticInfo() {
    Nest nest(*this);
    if (!nest.ok) return false;
    std::uint8_t mask = 0;
    if (!readU8(mask)) return false;
    if (mask & 0x80) return fail("unknown diagnostic info bits");
    // All four fields are four bytes wide, so the order in which they are skipped does not affect
    // the position.
    for (std::uint8_t bit : {0x01, 0x02, 0x08, 0x04})   // symbolic id, namespace, locale, localized text
        if ((mask & bit) && !skip(4)) return false;
    Text t;
    // This text has a variable length, so it has to go through readText and obeys the same limits.
    if ((mask & 0x10) && !readText(t)) return false;
    if ((mask & 0x20) && !skip(4)) return false;
    // The nested info comes last. This call's Nest is still alive during the recursion, so a chain
    // of infos counts as nested and not as a sequence.
    if (mask & 0x40) return skipDiagnosticInfo();
    return true;
}

// ---- encoder -------------------------------------------------------------------------------------

void Encoder::patchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

void Encoder::writeU16(std::uint16_t v) {
    writeU8(std::uint8_t(v));
    writeU8(std::uint8_t(v >> 8));
}

void Encoder::writeU32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) writeU8(std::uint8_t(v >> (8 * i)));
}

void Encoder::writeU64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) writeU8(std::uint8_t(v >> (8 * i)));
}

void Encoder::writeFloat(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    writeU32(bits);
}

void Encoder::writeDouble(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    writeU64(bits);
}

void Encoder::writeBytes(const void* data, std::size_t n) { m_out.append(static_cast<const char*>(data), n); }

// An empty text that is not null is written as length 0 with no bytes, which keeps the distinction
// readText makes.
void Encoder::writeText(const Text& v) {
    if (v.null) {
        writeNull();
        return;
    }
    writeI32(std::int32_t(v.bytes.size()));
    m_out += v.bytes;
}

void Encoder::writeGuid(const Guid& v) {
    writeU32(v.data1);
    writeU16(v.data2);
    writeU16(v.data3);
    // The last eight bytes go out in stored order, while the three fields before them are written
    // lowest byte first.
    writeBytes(v.data4.data(), v.data4.size());
}

namespace {

// Chooses the shortest numeric form that fits. Namespace 0 with id 255 takes two bytes, id 256
// moves to the four-byte form, and id 70000 needs the seven-byte one. The flags share the first
// byte with the form, so they may use only its top two bits.
void writeNodeIdWithFlags(Encoder& e, const NodeId& v, std::uint8_t flags) {
    switch (v.kind) {
    case NodeId::Kind::Numeric:
        if (v.ns == 0 && v.numeric <= 0xFF) {
            e.writeU8(flags | 0x00);
            e.writeU8(std::uint8_t(v.numeric));
        } else if (v.ns <= 0xFF && v.numeric <= 0xFFFF) {
            e.writeU8(flags | 0x01);
            e.writeU8(std::uint8_t(v.ns));
            e.writeU16(std::uint16_t(v.numeric));
        } else {
            e.writeU8(flags | 0x02);
            e.writeU16(v.ns);
            e.writeU32(v.numeric);
        }
        return;
    case NodeId::Kind::String:
    case NodeId::Kind::Opaque:
        e.writeU8(flags | (v.kind == NodeId::Kind::String ? 0x03 : 0x05));
        e.writeU16(v.ns);
        e.writeText(Text(v.bytes));
        return;
    case NodeId::Kind::Guid:
        e.writeU8(flags | 0x04);
        e.writeU16(v.ns);
        e.writeGuid(v.guid);
        return;
    }
}

} // namespace

void Encoder::writeNodeId(const NodeId& v) { writeNodeIdWithFlags(*this, v, 0); }

void Encoder::writeExpandedNodeId(const ExpandedNodeId& v) {
    // The flags must be known before the node id is written, because they sit in its first byte. A
    // server index of 0 is treated as absent and takes no space.
    const std::uint8_t flags = std::uint8_t((v.namespaceUri.null ? 0 : 0x80) | (v.serverIndex ? 0x40 : 0));
    writeNodeIdWithFlags(*this, v.node, flags);
    if (!v.namespaceUri.null) writeText(v.namespaceUri);
    if (v.serverIndex) writeU32(v.serverIndex);
}

void Encoder::writeQualifiedName(const QualifiedName& v) {
    writeU16(v.ns);
    writeText(v.name);
}

void Encoder::writeLocalizedText(const LocalizedText& v) {
    // The mask records which fields are present, so a present but null text still sets its bit and
    // is written.
    writeU8(std::uint8_t((v.locale ? 0x01 : 0) | (v.text ? 0x02 : 0)));
    if (v.locale) writeText(*v.locale);
    if (v.text) writeText(*v.text);
}

void Encoder::writeExtensionObject(const ExtensionObject& v) {
    writeNodeId(v.typeId);
    writeU8(std::uint8_t(v.body));
    if (v.body != ExtensionObject::Body::None) writeText(Text(v.bytes));
}

void Encoder::writeDataValue(const DataValue& v) {
    // The mask is built from presence, not from the values, and the fields then follow in the
    // order readDataValue expects.
    writeU8(std::uint8_t((v.value ? 0x01 : 0) | (v.status ? 0x02 : 0) | (v.sourceTimestamp ? 0x04 : 0) |
                         (v.serverTimestamp ? 0x08 : 0) | (v.sourcePicoseconds ? 0x10 : 0) |
                         (v.serverPicoseconds ? 0x20 : 0)));
    if (v.value) writeVariant(*v.value);
    if (v.status) writeU32(*v.status);
    if (v.sourceTimestamp) writeI64(*v.sourceTimestamp);
    if (v.sourcePicoseconds) writeU16(*v.sourcePicoseconds);
    if (v.serverTimestamp) writeI64(*v.serverTimestamp);
    if (v.serverPicoseconds) writeU16(*v.serverPicoseconds);
}

void Encoder::writeScalar(BuiltIn type, const Variant::Value& v) {
    // The fallback supplies the type to look for and also the value to write if v holds another
    // alternative. The bytes therefore still fit the type number that writeVariant has already put
    // out.
    auto put = [&](auto fallback, auto write) {
        using T = decltype(fallback);
        const T* x = std::get_if<T>(&v);
        (this->*write)(x ? *x : fallback);
    };
    switch (type) {
    case BuiltIn::Boolean: put(false, &Encoder::writeBool); return;
    case BuiltIn::SByte: put(std::int8_t(), &Encoder::writeI8); return;
    case BuiltIn::Byte: put(std::uint8_t(), &Encoder::writeU8); return;
    case BuiltIn::Int16: put(std::int16_t(), &Encoder::writeI16); return;
    case BuiltIn::UInt16: put(std::uint16_t(), &Encoder::writeU16); return;
    case BuiltIn::Int32: put(std::int32_t(), &Encoder::writeI32); return;
    case BuiltIn::UInt32:
    case BuiltIn::StatusCode: put(std::uint32_t(), &Encoder::writeU32); return;
    case BuiltIn::Int64:
    case BuiltIn::DateTime: put(std::int64_t(), &Encoder::writeI64); return;
    case BuiltIn::UInt64: put(std::uint64_t(), &Encoder::writeU64); return;
    case BuiltIn::Float: put(float(), &Encoder::writeFloat); return;
    case BuiltIn::Double: put(double(), &Encoder::writeDouble); return;
    case BuiltIn::String:
    case BuiltIn::ByteString:
    case BuiltIn::XmlElement: put(Text(), &Encoder::writeText); return;
    case BuiltIn::Guid: put(Guid(), &Encoder::writeGuid); return;
    case BuiltIn::NodeId: put(NodeId(), &Encoder::writeNodeId); return;
    case BuiltIn::ExpandedNodeId: put(ExpandedNodeId(), &Encoder::writeExpandedNodeId); return;
    case BuiltIn::QualifiedName: put(QualifiedName(), &Encoder::writeQualifiedName); return;
    case BuiltIn::LocalizedText: put(LocalizedText(), &Encoder::writeLocalizedText); return;
    case BuiltIn::ExtensionObject: put(ExtensionObject(), &Encoder::writeExtensionObject); return;
    case BuiltIn::DataValue: {
        const auto* p = std::get_if<std::shared_ptr<const DataValue>>(&v);
        // A missing or null pointer is written as a default DataValue, so the mask byte is still
        // there.
        writeDataValue(p && *p ? **p : DataValue());
        return;
    }
    // A zero mask is an info with no fields; decoding does not keep the contents, so there are
    // none to write.
    case BuiltIn::DiagnosticInfo: writeU8(0); return;
    case BuiltIn::Variant:
    case BuiltIn::Null: return;
    }
}

void Encoder::writeVariant(const Variant& v) {
    if (v.array) {
        // Writes the element type and a length of 0. A decoded array of five elements thus comes
        // out empty, and without the dimensions flag.
        writeU8(std::uint8_t(0x80 | std::uint8_t(v.type)));
        writeI32(0);
        return;
    }
    // Type number 0 is the null variant and has no value after it, so one byte is complete.
    // readVariant would refuse a scalar with the variant type.
    if (v.type == BuiltIn::Variant) {   // not a scalar: a null variant
        writeU8(0);
        return;
    }
    writeU8(std::uint8_t(v.type));
    writeScalar(v.type, v.value);
}

} // namespace kuv::ua
