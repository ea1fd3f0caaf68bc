#pragma once
// The structure schema library: typed value lists, the schema model of a
// structure definition, the text schema language (reader and writer) and the
// binary definition block (reader and writer).
//
// API in short:
// - SchemaValueList: a type code and the values of that type (texts as byte
//   strings, numbers in their native width, little-endian, packed in Data()).
// - SchemaProperty: an id and a value list. SchemaField: one entry of a
//   definition (type, count exponent, name, properties, size/offset/index set by
//   the layout). SchemaStruct: one definition (header image, name, own
//   properties, entries, layout results); ComputeLayout() lays the fields out.
// - SchemaTextParser::Parse(text, list) appends the definitions of a text;
//   SchemaTextWriter::ToText(def, &text) writes one back.
// - SchemaBinaryReader::Read(bytes, def) reads a binary definition, bounded by
//   the bytes given and the size its header names; SchemaBinaryWriter::Write(def,
//   &bytes) writes one. SchemaReader::Read(&def, bytes) is the strict reader:
//   any block error refuses the definition.
// Nothing here throws to the caller (ValueBytesAt aside): failures are a false result and a message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kuv::schema {

// Texts are byte strings, exactly the bytes of their source.
using Bytes = std::string;

// Value type codes of fields and value lists.
enum : std::uint8_t {
    TypeMetadata = 0,
    TypeChar = 1,
    TypeU8 = 2,
    TypeS8 = 3,
    TypeU16 = 4,
    TypeS16 = 5,
    TypeU32 = 6,
    TypeS32 = 7,
    TypeU64 = 8,
    TypeS64 = 9,
    TypeF32 = 10,
    TypeF64 = 11,
    TypeNone = 255,   // an empty list; no entry under construction
};

// Property ids (ids 24 to 65534 are raw properties).
enum : std::uint16_t {
    PropTitle = 0,
    PropName = 1,
    PropDescription = 2,
    PropDefault = 3,
    PropControl = 4,
    PropConst = 5,
    PropMinimum = 6,
    PropMaximum = 7,
    PropList = 8,
    PropStringList = 9,
    PropExclude = 10,
    PropCheck = 11,
    PropExpression = 12,
    PropHidden = 13,
    PropReadonly = 14,
    PropGroup = 15,
    PropType = 17,
    PropGt = 18,
    PropLt = 19,
    PropUnit = 20,
    PropResolution = 21,
    PropReference = 22,
    PropInaccuracy = 23,
    PropNone = 0xFFFF,   // no property set
};

// Value kinds of property ids (PropertyValueType).
enum : std::uint8_t {
    KindNoValue = 0,
    KindIdentifier = 1,
    KindText = 2,
    KindTexts = 3,
    KindValue = 4,
    KindValues = 5,
    KindFlag = 6,
    KindControl = 7,
    KindConstType = 8,
    KindUserType = 9,
    KindUnknown = 255,
};

// Count exponent of a field of the variable part.
constexpr std::uint8_t ExponentVariable = 255;
// Size of the header image and of the footer of a definition or structure.
constexpr std::uint32_t HeaderImageSize = 40;
constexpr std::uint32_t FooterSize = 8;
constexpr std::uint32_t DefinitionBit = 0x80000000u;

// ---- Name tables (pure functions) ----
std::uint32_t FieldTypeSize(std::uint8_t type);          // 0 for metadata and invalid codes
const char* FieldTypeName(std::uint8_t type);            // "undefined_type" for invalid codes
Bytes PropertyName(std::uint16_t id);                    // "undefined_property(<id>)" without keyword
std::uint8_t PropertyValueType(std::uint16_t id);        // the value kind; 255 above 23
const char* ControlName(std::uint32_t code);             // "undefined_control"
int ControlCode(std::string_view keyword);               // -1 when unknown
const char* UserTypeName(std::uint32_t code);            // "undefined_user_type"
int UserTypeCode(std::string_view keyword);              // -1 when unknown
bool IsSchemaIdentifier(std::string_view text);          // [A-Za-z_][A-Za-z0-9_]*
Bytes UInt32ToText(std::uint32_t v);
// The list type of a property of the given id on an entry of the given type.
std::uint8_t PropertyListType(std::uint16_t id, std::uint8_t fieldType);

// ---- Typed values ----
class SchemaValueList {
public:
    SchemaValueList() = default;   // type 255, no values
    explicit SchemaValueList(std::uint8_t type) { Init(type); }

    void Init(std::uint8_t type);
    void Clear();
    std::uint8_t Type() const { return m_type; }
    std::size_t Count() const;
    bool CopyFrom(const SchemaValueList& other);

    bool SetFromText(std::string_view text);
    bool AppendFromText(std::string_view text);
    bool SetFromInteger(std::uint32_t v);
    bool SetFromByte(std::uint8_t b);
    Bytes ToText(std::size_t index) const;
    // The first value as a signed 64-bit number; its low 32 bits are the value as a u32
    // (64-bit values cut, floating ones truncated). 0 for texts and an empty list.
    std::int64_t FirstAsNumber() const;
    // The first value as text: a text list's first text, u8/s8 the byte as one
    // character, other numbers in decimal (floats with six significant digits).
    Bytes FirstAsText() const;

    // Texts of a text list (empty for other types).
    const std::vector<Bytes>& Texts() const { return m_texts; }
    // The value at index by its type (0 out of range or for texts).
    std::uint64_t UnsignedAt(std::size_t index) const;
    std::int64_t SignedAt(std::size_t index) const;
    double DoubleAt(std::size_t index) const;
    // Numbers packed in their native width (Count() * FieldTypeSize(Type()) bytes).
    const std::uint8_t* Data() const { return m_raw.data(); }
    std::size_t DataSize() const { return m_raw.size(); }

    // Appends a text to a text list (false for other types).
    bool AppendText(std::string_view text);
    // Appends whole elements of a numeric list from packed little-endian bytes;
    // a trailing part of an element is ignored. False for other types.
    bool AppendPacked(const void* bytes, std::size_t count);

    bool operator==(const SchemaValueList& o) const = default;

private:
    bool parseOne(std::string_view text, std::uint8_t* out, Bytes* textOut) const;

    std::uint8_t m_type = TypeNone;
    std::vector<Bytes> m_texts;
    std::vector<std::uint8_t> m_raw;
};

struct SchemaProperty {
    std::uint16_t id = PropNone;
    SchemaValueList values;

    // Sets the id and a new empty list of the id's list type for a field of fieldType.
    void Reset(std::uint16_t newId, std::uint8_t fieldType);
    Bytes FirstAsText() const { return values.FirstAsText(); }
    bool operator==(const SchemaProperty&) const = default;
};

using SchemaPropertyMap = std::map<std::uint16_t, SchemaProperty>;

struct SchemaField {
    std::uint8_t type = TypeNone;
    std::uint8_t countExponent = 0;
    Bytes name;
    SchemaPropertyMap properties;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t index = 0;

    bool HasProperty(std::uint16_t id) const { return properties.count(id) != 0; }
    // The property of the id, or null.
    const SchemaProperty* Property(std::uint16_t id) const;
    Bytes DisplayName() const;
    void SetCountExponent(std::uint8_t e);
    bool IsField() const { return type >= TypeChar && type <= TypeF64; }
    bool IsVariable() const { return countExponent == ExponentVariable; }
    // A type-0 entry that names a constant (holds "const").
    bool IsConst() const { return HasProperty(PropConst); }
    // Elements of a fixed field (2^exponent); 0 for the variable part.
    std::uint32_t ElementCount() const { return IsVariable() ? 0u : (1u << countExponent); }
    bool operator==(const SchemaField&) const = default;
};

struct SchemaStruct {
    SchemaStruct();

    std::array<std::uint8_t, HeaderImageSize> header{};   // u32 size, u32 type, 4 x u32 ids, 16 bytes of time
    Bytes name;
    SchemaPropertyMap properties;
    std::vector<SchemaField> fields;
    std::uint32_t laidOutCount = 0;
    std::uint32_t totalSize = 48;
    std::uint32_t variableCount = 0;
    std::uint32_t variableRecordSize = 0;
    std::uint32_t variableAlignment = 1;

    std::uint32_t HeaderSize() const;
    std::uint32_t HeaderType() const;
    void SetHeaderSize(std::uint32_t v);
    void SetHeaderType(std::uint32_t v);
    // The structure id: the header type without bit 31 (the data structures' type).
    std::uint32_t StructId() const { return HeaderType() & ~DefinitionBit; }
    Bytes DisplayName() const;
    void CopyFrom(const SchemaStruct& other) { *this = other; }
    void ComputeLayout();
    // The property of the id among the structure's own, or null.
    const SchemaProperty* Property(std::uint16_t id) const;
    bool operator==(const SchemaStruct&) const = default;
};

// ---- Text schema language ----
struct SchemaTextPosition {
    std::size_t tokenOffset = 0;
    std::size_t lineStart = 0;
    std::size_t line = 0;     // from 0
    std::size_t column = 0;   // from 0
};

class SchemaTextParser {
public:
    SchemaTextParser();
    ~SchemaTextParser();
    SchemaTextParser(const SchemaTextParser&) = delete;
    SchemaTextParser& operator=(const SchemaTextParser&) = delete;

    // Appends the definitions of text to list; on failure empties list and returns false
    // (a size beyond 32 bits fails too: FieldSizeError, StructSizeError).
    // Apostrophes inside numbers group digits (1'000 is 1000).
    bool Parse(std::string_view text, std::vector<SchemaStruct>& list);
    const Bytes& ErrorText() const;
    SchemaTextPosition ErrorPosition() const;

private:
    struct Impl;
    Impl* d;
};

class SchemaTextWriter {
public:
    explicit SchemaTextWriter(Bytes indent = "\t") : m_indent(std::move(indent)) {}
    bool WriteStruct(const SchemaStruct& s, std::ostream& out) const;
    // The whole written structure into *text (when given); always true.
    bool ToText(const SchemaStruct& s, Bytes* text) const;

private:
    void writeProperty(const SchemaProperty& p, std::uint8_t entryType, const Bytes& indent, std::ostream& out) const;
    Bytes m_indent;
};

// True when the text writer puts the property in the raw form ("property id <bytes>"):
// an id without keyword, or bytes where the keyword takes other values on an
// entry of entryType (TypeNone for the structure's own properties). The text
// form has a place for a structure's own raw property only after a property
// line of the structure.
bool IsRawForm(const SchemaProperty& p, std::uint8_t entryType);

// Writes text between double quotes, escaping quotes, backslashes and the
// characters the lexer reads as \n, \r and \t.
Bytes QuoteSchemaText(std::string_view text);

// ---- Binary definition ----
// The complemented CRC-32 (IEEE 802.3 / zlib) of count bytes.
std::uint32_t Crc32Update(const void* bytes, std::size_t count);

class SchemaBinaryReader {
public:
    // Reads a definition from count bytes into out; false (out empty) on a header
    // error or a size beyond 32 bits (FieldSizeError, StructSizeError).
    bool Read(const std::uint8_t* bytes, std::size_t count, SchemaStruct& out);
    bool Read(const std::vector<std::uint8_t>& bytes, SchemaStruct& out) { return Read(bytes.data(), bytes.size(), out); }
    // The header error, or the last block error of a successful read (empty when none).
    const Bytes& ErrorText() const { return m_error; }

private:
    Bytes m_error;
};

class SchemaBinaryWriter {
public:
    // Replaces *bytes (when given) by the definition block; always true.
    bool Write(const SchemaStruct& s, std::vector<std::uint8_t>* bytes) const;
};

// The strict reader of definitions the components keep (resources, the logger's
// definitions): every block error refuses the definition, as do a field of more
// than 32 bits of bytes ("field size overflow") and a layout beyond a 32-bit
// structure size ("structure size overflow"). Records are read only up to the
// footer of the size the header names. Records of types 12 to 255 are kept as
// fields that take no room. On failure *out (when given) is an empty definition.
class SchemaReader {
public:
    bool Read(SchemaStruct* out, const std::uint8_t* bytes, std::size_t count);
    bool Read(SchemaStruct* out, const std::vector<std::uint8_t>& bytes) { return Read(out, bytes.data(), bytes.size()); }
    // The text of the last failure (empty after a success).
    const Bytes& ErrorText() const { return m_error; }
    std::uint32_t ErrorPosition() const { return m_position; }   // always 0

private:
    Bytes m_error;
    std::uint32_t m_position = 0;
};

// The size checks every reader of definitions applies before a definition is
// handed on: a field of more than 32 bits of bytes ("field size overflow") and a
// layout beyond a 32-bit structure size ("structure size overflow"). Null when it fits.
const char* FieldSizeError(std::uint8_t type, std::uint8_t exponent);
const char* StructSizeError(const SchemaStruct& laidOut);

// Replaces out by the definition bytes of s (SchemaBinaryWriter); always true.
bool WriteSchemaDefinition(const SchemaStruct& s, std::vector<std::uint8_t>& out);

// Whether a property of the given id read in record goes to the structure: for
// types 1 to 255 exactly when the type is 255; for a type-0 record ids 0, 2, 13
// and 14, and id 1 when the record is no constant.
bool PropertyBelongsToStruct(const SchemaField& record, std::uint16_t id);

// The element storage of a list holding at least width bytes (a text list: its
// first text); throws std::out_of_range("invalid vector<T> subscript") otherwise.
const std::uint8_t* ValueBytesAt(const SchemaValueList& list, std::size_t width);

} // namespace kuv::schema
