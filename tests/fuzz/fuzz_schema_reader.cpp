// Definitions through the strict reader: nothing is read past the bytes given
// or past the size the header names; a refused definition leaves an empty tree
// and a message; an accepted one has every size inside 32 bits and reads back
// from the writer's bytes to the same tree and the same bytes.
#include "fuzz_support.h"

#include <StructureSchema.h>

#include <vector>

using namespace kuv::schema;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The exact bytes (a heap copy, so reading past them is seen), and a copy
    // whose footer is made right so that the record walk is reached.
    std::vector<std::uint8_t> exact(data, data + size);
    std::vector<std::uint8_t> sealed(exact);
    if (sealed.size() >= 48) {
        const std::uint32_t declared =
            std::uint32_t(sealed[0] | sealed[1] << 8 | sealed[2] << 16 | std::uint32_t(sealed[3]) << 24);
        if (declared >= 48 && declared % 8 == 0 && declared <= sealed.size()) {
            for (int i = 0; i < 4; ++i) sealed[declared - 8 + i] = std::uint8_t(declared >> (8 * i));
            const std::uint32_t crc = Crc32Update(sealed.data(), declared - 4);
            for (int i = 0; i < 4; ++i) sealed[declared - 4 + i] = std::uint8_t(crc >> (8 * i));
        }
    }
    for (const auto* bytes : {&exact, &sealed}) {
        SchemaReader reader;
        SchemaStruct s;
        s.name = "stale";
        if (!reader.Read(&s, *bytes)) {
            if (reader.ErrorText().empty()) kuv::fuzz::fail("a refused definition without a message");
            if (!(s == SchemaStruct())) kuv::fuzz::fail("a refused definition left a tree");
            continue;
        }
        if (bytes->size() < 48 || s.HeaderSize() < 48 || s.HeaderSize() > bytes->size())
            kuv::fuzz::fail("a definition of an impossible size was accepted");
        for (const SchemaField& f : s.fields)
            if (f.IsField() && !f.IsVariable() && (std::uint64_t(FieldTypeSize(f.type)) << f.countExponent) != f.size)
                kuv::fuzz::fail("a field size was cut");
        if (s.totalSize < 48 || s.totalSize % 8 != 0) kuv::fuzz::fail("a layout of an impossible size");

        std::vector<std::uint8_t> again;
        WriteSchemaDefinition(s, again);
        SchemaStruct back;
        SchemaReader r2;
        if (!r2.Read(&back, again)) kuv::fuzz::fail("a written definition is refused");
        std::vector<std::uint8_t> third;
        WriteSchemaDefinition(back, third);
        SchemaStruct back2;
        // A structure property may move into a record of its own on the first
        // writing, so the sizes (in the header image) of the two readings may differ.
        if (!SchemaReader().Read(&back2, third) || (back2.header = back.header, !(back2 == back)))
            kuv::fuzz::fail("a definition changes when read again");
        std::vector<std::uint8_t> fourth;
        WriteSchemaDefinition(back2, fourth);
        if (fourth != third) kuv::fuzz::fail("a definition read back is written otherwise");
    }
    return 0;
}
