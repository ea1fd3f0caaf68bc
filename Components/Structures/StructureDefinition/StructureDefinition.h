#pragma once
// A structure definition as the structure components use it: the header type,
// the total size and the entries of the field list in order, each with its
// layout and the texts its contacts are named by.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::structdef {

// Value type codes of the fields the components handle.
enum FieldType : std::uint8_t {
    FT_METADATA = 0, FT_CHAR = 1, FT_U8 = 2, FT_S8 = 3, FT_U16 = 4, FT_S16 = 5, FT_U32 = 6, FT_S32 = 7,
    FT_U64 = 8, FT_S64 = 9, FT_F32 = 10, FT_F64 = 11,
};
constexpr std::uint8_t kVariableExponent = 255;
constexpr std::int64_t kControlCheckbox = 2;

struct Field {
    std::uint8_t type = 255;
    std::uint8_t exponent = 0;      // count exponent; 255 for the variable part
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    QString displayName;            // UTF-8 bytes as such, others through the ANSI code page
    QString description;            // the "description" text (decoded alike); empty when none
    bool hasDescription = false;
    std::int64_t control = -1;      // the "control" code; -1 when none
};

struct Definition {
    std::uint32_t headerType = 0;   // bit 31 set for a definition read from a file
    std::uint32_t totalSize = 48;
    std::vector<Field> fields;
    std::uint32_t structureType() const { return headerType & 0x7FFFFFFFu; }
};

enum class Form { None, Text, Binary };

// The extension of a path: from the last point of its last component on (point included); empty without one.
QString extensionOf(const QString& path);
// ".schema"/".kschema1" text, ".bin"/".kbinary1" binary (exact, case-sensitive).
Form formOf(const QString& extension);

// Reads a definition from the bytes of a file of that form (a text schema: its
// first structure). False, with out untouched and *why given the reader's
// reason (a text schema's with its line and column), when the bytes do not make one.
bool readDefinition(const QByteArray& bytes, Form form, Definition* out, QString* why = nullptr);

} // namespace kuv::structdef
