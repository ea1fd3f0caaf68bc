#pragma once
// The binary encoding of the built-in types. The decoder takes bytes from
// outside: every length is checked against the bytes left and the limits,
// nesting (Variant, DataValue, DiagnosticInfo) is bounded, and the first
// failure sticks, so a caller checks ok() once at the end.
#include <opcua/UaTypes.h>

#include <cstddef>
#include <string>

namespace kuv::ua {

struct DecodeLimits {
    std::size_t maxStringLength = 16u << 20;   // bytes of one String, ByteString or XmlElement
    std::size_t maxArrayLength = 1u << 20;     // elements of one array
    int maxDepth = 32;                         // nested Variant, DataValue, DiagnosticInfo
};

class Decoder {
public:
    Decoder(const void* data, std::size_t size, DecodeLimits limits = {})
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size), m_limits(limits) {}
    explicit Decoder(const std::string& bytes, DecodeLimits limits = {})
        : Decoder(bytes.data(), bytes.size(), limits) {}
    // The decoder reads the caller's bytes in place: a temporary would be gone.
    Decoder(std::string&&, DecodeLimits = {}) = delete;

    bool ok() const { return m_error == nullptr; }
    // Why decoding stopped ("" while ok).
    const char* error() const { return m_error ? m_error : ""; }
    std::size_t position() const { return m_pos; }
    std::size_t left() const { return m_size - m_pos; }
    // Marks the input bad; returns false.
    bool fail(const char* why);

    bool readBool(bool& v);
    bool readU8(std::uint8_t& v);
    bool readI8(std::int8_t& v);
    bool readU16(std::uint16_t& v);
    bool readI16(std::int16_t& v);
    bool readU32(std::uint32_t& v);
    bool readI32(std::int32_t& v);
    bool readU64(std::uint64_t& v);
    bool readI64(std::int64_t& v);
    bool readFloat(float& v);
    bool readDouble(double& v);
    bool readText(Text& v);                  // String, ByteString, XmlElement
    bool readGuid(Guid& v);
    bool readNodeId(NodeId& v);
    bool readExpandedNodeId(ExpandedNodeId& v);
    bool readQualifiedName(QualifiedName& v);
    bool readLocalizedText(LocalizedText& v);
    bool readExtensionObject(ExtensionObject& v);
    bool readDataValue(DataValue& v);
    bool readVariant(Variant& v);
    bool skipDiagnosticInfo();
    bool skip(std::size_t n);
    // The length of an array that follows (-1, null, gives 0), each element at
    // least minElementBytes long: refused when more than the bytes left allow.
    bool readArrayLength(std::int32_t& n, std::size_t minElementBytes = 1);
    // An array of elements read by fn(decoder, element).
    template <class T, class F>
    bool readArray(std::vector<T>& out, F&& fn, std::size_t minElementBytes = 1) {
        std::int32_t n = 0;
        if (!readArrayLength(n, minElementBytes)) return false;
        out.clear();
        out.reserve(std::size_t(n));
        for (std::int32_t i = 0; i < n; ++i) {
            T x{};
            if (!fn(*this, x)) return false;
            out.push_back(std::move(x));
        }
        return true;
    }
    bool skipArray(std::size_t minElementBytes, bool (*skipOne)(Decoder&));
    // Reads (and drops) one scalar of a built-in type.
    bool readScalar(BuiltIn type, Variant::Value& out);

private:
    struct Nest {
        Decoder& d;
        bool ok;
        explicit Nest(Decoder& dec) : d(dec), ok(++dec.m_depth <= dec.m_limits.maxDepth) {
            if (!ok) d.fail("nesting too deep");
        }
        ~Nest() { --d.m_depth; }
    };
    template <class T>
    bool readRaw(T& v);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    DecodeLimits m_limits;
    int m_depth = 0;
    const char* m_error = nullptr;
};

class Encoder {
public:
    const std::string& bytes() const { return m_out; }
    std::string take() { return std::move(m_out); }
    std::size_t size() const { return m_out.size(); }
    // Writes over 4 bytes at a position already written (sizes filled in later).
    void patchU32(std::size_t at, std::uint32_t v);

    void writeBool(bool v) { writeU8(v ? 1 : 0); }
    void writeU8(std::uint8_t v) { m_out.push_back(char(v)); }
    void writeI8(std::int8_t v) { writeU8(std::uint8_t(v)); }
    void writeU16(std::uint16_t v);
    void writeI16(std::int16_t v) { writeU16(std::uint16_t(v)); }
    void writeU32(std::uint32_t v);
    void writeI32(std::int32_t v) { writeU32(std::uint32_t(v)); }
    void writeU64(std::uint64_t v);
    void writeI64(std::int64_t v) { writeU64(std::uint64_t(v)); }
    void writeFloat(float v);
    void writeDouble(double v);
    void writeText(const Text& v);
    void writeString(const std::string& utf8) { writeText(Text(utf8)); }
    void writeNull() { writeI32(-1); }
    void writeBytes(const void* data, std::size_t n);
    void writeGuid(const Guid& v);
    void writeNodeId(const NodeId& v);        // in its shortest form
    void writeExpandedNodeId(const ExpandedNodeId& v);
    void writeQualifiedName(const QualifiedName& v);
    void writeLocalizedText(const LocalizedText& v);
    void writeExtensionObject(const ExtensionObject& v);
    void writeDataValue(const DataValue& v);
    // Scalars only; an array variant is written as an empty array of its type.
    void writeVariant(const Variant& v);
    void writeScalar(BuiltIn type, const Variant::Value& v);
    void writeArrayLength(std::int32_t n) { writeI32(n); }

private:
    std::string m_out;
};

} // namespace kuv::ua
