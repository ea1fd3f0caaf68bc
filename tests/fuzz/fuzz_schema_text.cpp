// Text schemas from bytes: the parser either fails with a message and an empty
// list or gives definitions whose layout stays inside their size; what it gives
// is written back and read again to the same fields, and through the binary
// form to the same fields.
#include "fuzz_support.h"

#include <StructureSchema.h>

#include <string>
#include <vector>

using namespace kuv::schema;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

bool sameFields(const SchemaStruct& a, const SchemaStruct& b) {
    if (a.fields.size() != b.fields.size() || a.totalSize != b.totalSize || a.StructId() != b.StructId())
        return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const SchemaField& x = a.fields[i];
        const SchemaField& y = b.fields[i];
        if (x.type != y.type || x.countExponent != y.countExponent || x.name != y.name || x.offset != y.offset ||
            x.size != y.size)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    // The bytes exactly as long as given (the sanitizer sees any read past them).
    std::vector<char> exact(data, data + size);
    SchemaTextParser parser;
    std::vector<SchemaStruct> list;
    const bool ok = parser.Parse(std::string_view(exact.data(), exact.size()), list);
    if (!ok) {
        if (!list.empty()) kuv::fuzz::fail("a failed parse kept definitions");
        if (parser.ErrorText().empty()) kuv::fuzz::fail("a failed parse without a message");
        return 0;
    }
    for (const SchemaStruct& s : list) {
        // (a fixed field behind the variable part is not laid out and keeps offset 0)
        bool behindVariable = false;
        for (const SchemaField& f : s.fields) {
            if (f.IsField() && f.IsVariable()) behindVariable = true;
            // A size beyond 32 bits is refused, never kept at a capped value.
            if (f.IsField() && !f.IsVariable() && (std::uint64_t(FieldTypeSize(f.type)) << f.countExponent) != f.size)
                kuv::fuzz::fail("an accepted field is larger than its size");
            if (f.IsField() && !f.IsVariable() && !behindVariable && std::uint64_t(f.offset) + f.size + 8 > s.totalSize)
                kuv::fuzz::fail("a field outside its structure");
            if (f.IsField() && !f.IsVariable() && behindVariable && f.offset != 0)
                kuv::fuzz::fail("a field behind the variable part was laid out");
        }
        // A structure's own raw property reads back only behind another property line.
        bool keywordOwn = false, rawOwn = false;
        for (const auto& [id, p] : s.properties)
            if (id != PropName) (IsRawForm(p, TypeNone) ? rawOwn : keywordOwn) = true;
        if (rawOwn && !keywordOwn) continue;
        Bytes text;
        SchemaTextWriter().ToText(s, &text);
        std::vector<SchemaStruct> again;
        SchemaTextParser p2;
        if (!p2.Parse(text, again) || again.size() != 1 || !sameFields(s, again[0]))
            kuv::fuzz::fail("written text does not read back", QString::fromStdString(p2.ErrorText()));
        std::vector<std::uint8_t> bin;
        SchemaBinaryWriter().Write(s, &bin);
        SchemaStruct back;
        SchemaBinaryReader r;
        if (!r.Read(bin, back) || !sameFields(s, back))
            kuv::fuzz::fail("binary form does not read back", QString::fromStdString(r.ErrorText()));
    }
    return 0;
}
