// Binary definitions from bytes: the reader never reads past the bytes given
// (nor past the size the header names), and what it accepts is written again
// and read back to the same fields.
#include "fuzz_support.h"

#include <StructureSchema.h>

#include <vector>

using namespace kuv::schema;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

// The laid-out fields (types 1 to 11) of two definitions agree.
bool sameFields(const SchemaStruct& a, const SchemaStruct& b) {
    std::vector<const SchemaField*> x, y;
    for (const SchemaField& f : a.fields)
        if (f.IsField()) x.push_back(&f);
    for (const SchemaField& f : b.fields)
        if (f.IsField()) y.push_back(&f);
    if (x.size() != y.size() || a.totalSize != b.totalSize || a.StructId() != b.StructId()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i]->type != y[i]->type || x[i]->countExponent != y[i]->countExponent || x[i]->name != y[i]->name ||
            x[i]->offset != y[i]->offset || x[i]->size != y[i]->size || x[i]->properties != y[i]->properties)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> exact(data, data + size);
    // A fuzzed input rarely carries a right CRC: seal it so that the block walk is reached too.
    std::vector<std::uint8_t> sealed(exact);
    if (sealed.size() >= 48) {
        std::uint32_t declared = std::uint32_t(sealed[0] | sealed[1] << 8 | sealed[2] << 16 | std::uint32_t(sealed[3]) << 24);
        if (declared >= 48 && declared % 8 == 0 && declared <= sealed.size()) {
            for (int i = 0; i < 4; ++i) sealed[declared - 8 + i] = std::uint8_t(declared >> (8 * i));
            const std::uint32_t crc = Crc32Update(sealed.data(), declared - 4);
            for (int i = 0; i < 4; ++i) sealed[declared - 4 + i] = std::uint8_t(crc >> (8 * i));
        }
    }
    for (const auto* bytes : {&exact, &sealed}) {
        SchemaStruct s;
        SchemaBinaryReader reader;
        if (!reader.Read(*bytes, s)) {
            if (reader.ErrorText().empty()) kuv::fuzz::fail("a refused definition without a message");
            if (!s.fields.empty()) kuv::fuzz::fail("a refused definition kept fields");
            continue;
        }
        // A size beyond 32 bits is refused, never kept at a capped value.
        for (const SchemaField& f : s.fields)
            if (f.IsField() && !f.IsVariable() && (std::uint64_t(FieldTypeSize(f.type)) << f.countExponent) != f.size)
                kuv::fuzz::fail("an accepted field is larger than its size");
        // Laid-out fields keep their place through the writer; entries of other
        // kinds may move into the structure's own block, so the second reading
        // is also taken once more and must then stay as it is.
        std::vector<std::uint8_t> again;
        SchemaBinaryWriter().Write(s, &again);
        SchemaStruct back;
        SchemaBinaryReader r2;
        if (!r2.Read(again, back)) kuv::fuzz::fail("a written definition is refused");
        if (!sameFields(s, back)) kuv::fuzz::fail("a written definition reads back otherwise");
        std::vector<std::uint8_t> third;
        SchemaBinaryWriter().Write(back, &third);
        SchemaStruct back2;
        // (the header image is that of the bytes read, so it is left out here)
        if (!SchemaBinaryReader().Read(third, back2) || (back2.header = back.header, !(back2 == back)))
            kuv::fuzz::fail("a definition read back changes when read again");
        std::vector<std::uint8_t> fourth;
        SchemaBinaryWriter().Write(back2, &fourth);
        if (fourth != third) kuv::fuzz::fail("a definition read back is written otherwise");
        Bytes text;
        SchemaTextWriter().ToText(s, &text);
    }
    return 0;
}
