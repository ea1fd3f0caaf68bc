// The logger client as its callers use it: the call journal of definitions (as
// a record or as bytes, size and type) and structures, the refusals, and a
// write that throws being dropped by the caller without losing the next one.
#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <StructureSchema.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The path, the journal and the fault switches belong to the process, not to a client. They are
// therefore put back on both sides of a test, so that none sees the entries or faults of another.
class LoggerClientCalls : public ::testing::Test {
protected:
    void SetUp() override {
        kuv::logger::setDatabasePath(QString());   // journal only
        kuv::logger::clearJournal();
        kuv::logger::clearFaults();
    }
    void TearDown() override {
        kuv::logger::clearFaults();
        kuv::logger::resetDatabasePath();
        kuv::logger::clearJournal();
    }
};

// A definition as the schema writer makes it (aligned copy).
std::vector<std::uint64_t> definitionWords(std::uint32_t type) {
    kuv::schema::SchemaStruct s;
    s.SetHeaderType(type);
    kuv::schema::SchemaField f;
    f.type = kuv::schema::TypeF64;
    f.SetCountExponent(0);
    s.fields.push_back(f);
    s.ComputeLayout();
    std::vector<std::uint8_t> bytes;
    kuv::schema::WriteSchemaDefinition(s, bytes);
    // The 64-bit elements give the alignment needed for reading the buffer as a KuvHeader. The
    // division drops a remainder while the copy takes all bytes, so the definition's length must
    // be a multiple of 8.
    std::vector<std::uint64_t> words(bytes.size() / 8);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// Builds a closed structure of 7 * 8 = 56 bytes with the value at offset 40, where the journal
// test reads it back. Value and module identifiers go in before the close, since a later change
// would no longer agree with the CRC.
std::vector<std::uint64_t> structureWords(std::uint32_t type, double value) {
    std::vector<std::uint64_t> words(7);
    auto* h = reinterpret_cast<KuvHeader*>(words.data());
    EXPECT_EQ(ktOpenStructure(h, type, 56), KT_OK);
    std::memcpy(reinterpret_cast<char*>(h) + 40, &value, 8);
    EXPECT_EQ(ktSetModuleValuesInHeader(h, 0xABCD, 2, true), KT_OK);
    EXPECT_EQ(ktCloseStructure(h), KT_OK);
    return words;
}

// What a component does with each structure: the result is not used and any
// exception of the logger is dropped.
void sendToLogger(CKuvLoggerClient* client, const KuvHeader* s) {
    if (!client) return;
    try {
        client->writeStructureToBuff(s);
    } catch (...) {
    }
}

} // namespace

TEST_F(LoggerClientCalls, JournalOfDefinitionsAndStructures) {
    const SKuvLoggerStructureId id{0x1234, 0x5678, 1, 3};
    auto def = definitionWords(0x10056);
    const auto* dh = reinterpret_cast<const KuvHeader*>(def.data());
    // The schema writer's CRC is the tools library's.
    ASSERT_EQ(ktIsStructureValid(dh), KT_OK);
    {
        // The inner scope destroys the client before the journal is read; otherwise the Destroyed
        // entry would be absent.
        CKuvLoggerClient client(false);
        EXPECT_EQ(client.saveStructureDefinition(dh, id), KLC_OK);
        // The same definition in its other form. The journal keeps both calls as separate entries,
        // although their content is equal.
        EXPECT_EQ(client.saveStructureDefinition(def.data(), dh->size, dh->type, id), KLC_OK);
        auto s = structureWords(0x10056, 2.5);
        sendToLogger(&client, reinterpret_cast<const KuvHeader*>(s.data()));
        sendToLogger(nullptr, reinterpret_cast<const KuvHeader*>(s.data()));   // no client: skipped
    }
    const auto all = kuv::logger::journal();
    // One creation, two definitions, one structure and one destruction; the call without a client
    // leaves no entry.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].kind, kuv::logger::JournalEntry::Created);
    EXPECT_EQ(all[4].kind, kuv::logger::JournalEntry::Destroyed);
    const auto defs = kuv::logger::journal(kuv::logger::JournalEntry::Definition);
    ASSERT_EQ(defs.size(), 2u);
    for (const auto& d : defs) {
        EXPECT_EQ(d.id.programId, 0x1234u);
        EXPECT_EQ(d.id.moduleId, 0x5678u);
        EXPECT_EQ(d.id.programNumber, 1);
        EXPECT_EQ(d.id.moduleInstance, 3);
        ASSERT_EQ(std::size_t(d.bytes.size()), std::size_t(dh->size));
        EXPECT_EQ(std::memcmp(d.bytes.data(), def.data(), dh->size), 0);
    }
    const auto structs = kuv::logger::journal(kuv::logger::JournalEntry::Structure);
    ASSERT_EQ(structs.size(), 1u);
    // A structure is journalled under the identifiers in its own header, here the 0xABCD set by
    // structureWords, whereas a definition carries the id passed with the call.
    EXPECT_EQ(structs[0].id.moduleId, 0xABCDu);
    double v;
    // Copied out because the journal's byte buffer promises no alignment for a double.
    std::memcpy(&v, structs[0].bytes.data() + 40, 8);
    EXPECT_EQ(v, 2.5);
}

TEST_F(LoggerClientCalls, RefusedDefinitionsAreNotJournalled) {
    const SKuvLoggerStructureId id{1, 2, 3, 4};
    auto def = definitionWords(0x10057);
    const auto* dh = reinterpret_cast<const KuvHeader*>(def.data());
    auto data = structureWords(0x10057, 1.0);
    CKuvLoggerClient client(false);
    struct Case {
        const char* what;
        const void* bytes;
        std::uint32_t size, type;
        long result;
    };
    // Each row spoils one thing. Wrong sizes give KLC_E_INVALID and wrong types KLC_E_KIND. The
    // last row is consistent in size and type, so it can only be refused for not being a
    // definition.
    for (const Case& c : {Case{"null", nullptr, dh->size, dh->type, KLC_E_INVALID},
                          Case{"below 48", def.data(), 40, dh->type, KLC_E_INVALID},
                          Case{"size not the header's", def.data(), dh->size - 8, dh->type, KLC_E_INVALID},
                          Case{"type not the header's", def.data(), dh->size, dh->type ^ 1, KLC_E_KIND},
                          Case{"a data structure", data.data(), 56, 0x10057, KLC_E_KIND}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(client.saveStructureDefinition(c.bytes, c.size, c.type, id), c.result);
    }
    // Flips a bit in bytes 16 to 23 of the header. Size and type still match the arguments, which
    // leaves the CRC as the only ground for refusal.
    def[2] ^= 1;   // identifiers changed: the CRC no longer agrees
    EXPECT_EQ(client.saveStructureDefinition(def.data(), dh->size, dh->type, id), KLC_E_INVALID);
    EXPECT_TRUE(kuv::logger::journal(kuv::logger::JournalEntry::Definition).empty());
}

TEST_F(LoggerClientCalls, AThrowingWriteIsDroppedByTheCaller) {
    CKuvLoggerClient client(false);
    auto s = structureWords(0x10058, 7.0);
    const auto* h = reinterpret_cast<const KuvHeader*>(s.data());
    kuv::logger::setWritesThrow(true);
    // Called directly first, to prove that the fault really throws; without this, the check on
    // sendToLogger could pass with nothing to catch.
    EXPECT_THROW(client.writeStructureToBuff(h), std::runtime_error);
    EXPECT_NO_THROW(sendToLogger(&client, h));
    kuv::logger::setWritesThrow(false);
    sendToLogger(&client, h);
    const auto structs = kuv::logger::journal(kuv::logger::JournalEntry::Structure);
    ASSERT_EQ(structs.size(), 1u);   // only the write after the fault
    kuv::logger::setWritesRefused(true);
    // The second kind of fault reports through the return code, with no exception. TearDown clears
    // it for the next test.
    EXPECT_EQ(client.writeStructureToBuff(h), KLC_E_FAILED);
}
