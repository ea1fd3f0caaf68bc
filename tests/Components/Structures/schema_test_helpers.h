#pragma once
// The binary definition of the first structure a schema text defines (empty when it does not parse).
#include <StructureSchema.h>

#include <QByteArray>

#include <vector>

namespace kuv::test {

inline QByteArray binaryOf(const char* text) {
    std::vector<schema::SchemaStruct> list;
    schema::SchemaTextParser parser;
    if (!parser.Parse(text, list) || list.empty()) return {};
    std::vector<std::uint8_t> bytes;
    schema::SchemaBinaryWriter().Write(list.front(), &bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace kuv::test
