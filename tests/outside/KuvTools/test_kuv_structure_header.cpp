// The structure calls that fill a header after it is opened: the sender's
// identity, the time in UTC or from the clock, the time field in place, and
// the copy of a whole structure into a buffer prepared for it, local times and
// the checks that make a structure valid.
#include <KuvStructure.h>
#include <KuvTools.h>

#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Room for one 64-byte structure, zeroed, and aligned to 8 so that its start can be used as a
// header. It is a plain value, so assigning one Buffer to another takes a full snapshot of the
// bytes.
struct alignas(8) Buffer {
    std::uint8_t bytes[64] = {};
    // Points into the same bytes, so what a call writes through the header can be checked at raw
    // offsets in bytes.
    KuvHeader* h() { return reinterpret_cast<KuvHeader*>(bytes); }
};

} // namespace

TEST(KuvStructureHeader, IdentityIsWrittenOrKept) {
    struct Case {
        bool overwrite;
        std::uint64_t program;   // already in the header
        std::uint32_t module;
        std::uint64_t programAfter;
        std::uint32_t moduleAfter;
    };
    // With overwrite the new ids replace zero and non-zero ones alike. Without it they go in where
    // the header holds 0, so {0, 0} becomes 0x1234 and 0x77, while {9, 8} stays.
    const Case cases[] = {
        {true, 0, 0, 0x1234, 0x77}, {true, 9, 8, 0x1234, 0x77}, {false, 0, 0, 0x1234, 0x77}, {false, 9, 8, 9, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.overwrite);
        Buffer b;
        ASSERT_EQ(ktOpenStructure(b.h(), 5, 64), KT_OK);
        // Planted after the structure is opened, so that these are the ids the two setters find.
        b.h()->id.programId = k.program;
        b.h()->id.moduleId = k.module;
        ASSERT_EQ(ktSetProgramValuesInHeader(b.h(), 0x1234, 3, k.overwrite), KT_OK);
        ASSERT_EQ(ktSetModuleValuesInHeader(b.h(), 0x77, 4, k.overwrite), KT_OK);
        EXPECT_EQ(b.h()->id.programId, k.programAfter);
        EXPECT_EQ(b.h()->id.moduleId, k.moduleAfter);
        // The numbers 3 and 4 are written in all four cases, even where the id beside them is
        // kept.
        EXPECT_EQ(b.h()->id.programNumber, 3);
        EXPECT_EQ(b.h()->id.moduleInstance, 4);
        // At their offsets: program 8, module 16, numbers 20 and 22.
        std::uint64_t p;
        // Read from the raw bytes rather than through the struct, so that a field that moved would
        // show. The copy also avoids reading the bytes through a pointer of another type.
        std::memcpy(&p, b.bytes + 8, 8);
        EXPECT_EQ(p, k.programAfter);
        std::uint16_t instance;
        std::memcpy(&instance, b.bytes + 22, 2);
        EXPECT_EQ(instance, 4);
        // Closing comes after the last change to the header, because the checksum covers it. A
        // CRC-32 run over data followed by its own CRC gives a constant, so one pass over the 64
        // bytes proves the stored value.
        ASSERT_EQ(ktCloseStructure(b.h()), KT_OK);
        EXPECT_EQ(std::uint32_t(crc32(0, b.bytes, 64)), KT_CRC_RESIDUE);
    }
    EXPECT_EQ(ktSetProgramValuesInHeader(nullptr, 1, 1, true), KT_E_ARGUMENT);
    EXPECT_EQ(ktSetModuleValuesInHeader(nullptr, 1, 1, true), KT_E_ARGUMENT);
}

TEST(KuvStructureHeader, TimesInUtcAndFromTheClock) {
    Buffer b;
    ASSERT_EQ(ktOpenStructure(b.h(), 5, 64), KT_OK);
    ASSERT_EQ(ktSetStructureTimeUTC(b.h(), 45000.25), KT_OK);
    double utc = 0;
    ASSERT_EQ(ktGetStructureTimeUTC(b.h(), &utc), KT_OK);
    EXPECT_NEAR(utc, 45000.25, 1e-9);
    // The pointer leads into the header at byte 24 and is no copy, so the later reads through t
    // see the time that ktSetStructureCurrentTimeUTC puts there.
    CKuvTime* t = ktGetPointerCTimeInHeader(b.h());
    ASSERT_EQ(static_cast<void*>(t), static_cast<void*>(b.bytes + 24));
    EXPECT_NEAR(t->GetDateUTC(), 45000.25, 1e-9);
    for (double bad : {std::nan(""), double(INFINITY), -1e9, 3e6}) EXPECT_EQ(ktSetStructureTimeUTC(b.h(), bad), KT_E_TIME);
    EXPECT_NEAR(utc, 45000.25, 1e-9);
    // The clock is read on both sides of the call to bracket the stored time. Flooring the lower
    // bound and adding a second to the upper one lets a time cut or rounded to a whole second
    // pass: with 100.7 before, a stored 100 is accepted.
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_EQ(ktSetStructureCurrentTimeUTC(b.h()), KT_OK);
    const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_GE(t->GetUnixSeconds(), std::floor(before));
    EXPECT_LE(t->GetUnixSeconds(), after + 1);
    EXPECT_EQ(ktSetStructureCurrentTimeUTC(nullptr), KT_E_ARGUMENT);
    EXPECT_EQ(ktGetPointerCTimeInHeader(static_cast<KuvHeader*>(nullptr)), nullptr);
}

TEST(KuvStructureHeader, CopiesOnlyAValidStructureIntoItsLikeness) {
    Buffer source;
    ASSERT_EQ(ktOpenStructure(source.h(), 7, 64), KT_OK);
    // Fills the payload, bytes 40 to 55, which lies between the header and the 8-byte footer at
    // 56.
    std::memset(source.bytes + 40, 0x5A, 16);
    ASSERT_EQ(ktCloseStructure(source.h()), KT_OK);
    struct Case {
        std::uint32_t type, size;
        int result;
    };
    // Type and size must both match those the destination was opened with. A size of 56 against 64
    // gives the same KT_E_TYPE as a wrong type.
    const Case cases[] = {{7, 64, KT_OK}, {8, 64, KT_E_TYPE}, {7, 56, KT_E_TYPE}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        Buffer d;
        ASSERT_EQ(ktOpenStructure(d.h(), k.type, k.size), KT_OK);
        // The destination as it was opened, to show that a refused copy writes nothing into it. It
        // has not been closed, and the copy does not ask for that.
        const Buffer before = d;
        EXPECT_EQ(ktCopyStructure(d.h(), source.h()), k.result);
        if (k.result == KT_OK) EXPECT_EQ(std::memcmp(d.bytes, source.bytes, 64), 0);
        else EXPECT_EQ(std::memcmp(d.bytes, before.bytes, 64), 0) << "left alone";
    }
    Buffer broken = source;
    // One flipped payload bit leaves type and size matching, so the checksum is what stops this
    // copy.
    broken.bytes[45] ^= 1;
    Buffer d;
    ASSERT_EQ(ktOpenStructure(d.h(), 7, 64), KT_OK);
    EXPECT_EQ(ktCopyStructure(d.h(), broken.h()), KT_E_CRC);
    EXPECT_EQ(ktCopyStructure(nullptr, source.h()), KT_E_ARGUMENT);
    EXPECT_EQ(ktCopyStructure(d.h(), nullptr), KT_E_ARGUMENT);
}

TEST(KuvStructureHeader, LocalTimesAndWhatMakesAStructureValid) {
    Buffer b;
    ASSERT_EQ(ktOpenStructure(b.h(), 5, 64), KT_OK);
    ASSERT_EQ(ktSetStructureTimeLocal(b.h(), 45000.75), KT_OK);
    double local = 0, utc = 0;
    ASSERT_EQ(ktGetStructureTimeLocal(b.h(), &local), KT_OK);
    ASSERT_EQ(ktGetStructureTimeUTC(b.h(), &utc), KT_OK);
    EXPECT_NEAR(local, 45000.75, 1e-9);
    // Compared with the library's own conversion instead of a fixed hour, so the check holds in
    // whatever time zone the test runs.
    EXPECT_NEAR(utc, ktTimeLocalToTimeUTC(45000.75), 1e-9);
    EXPECT_EQ(ktSetStructureTimeLocal(b.h(), std::nan("")), KT_E_TIME);
    EXPECT_EQ(ktGetStructureTimeLocal(b.h(), nullptr), KT_E_ARGUMENT);
    double now = 0;
    ASSERT_EQ(ktGetCurrentTimeLocal(&now), KT_OK);
    EXPECT_GT(now, 45000.0);   // after 2023

    std::memset(b.bytes + 40, 0x11, 16);
    ASSERT_EQ(ktCloseStructure(b.h()), KT_OK);
    EXPECT_EQ(ktIsStructureValid(b.h()), KT_OK);
    EXPECT_EQ(ktIsStructureValidN(b.bytes, 64), KT_OK);
    // One field damaged by four bytes: offset 0 is the size, 56 the size repeated in the footer,
    // and 60 the CRC.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;   // written as a u32 at `at`
        int result;
    } cases[] = {
        {"size below 48", 0, 40, KT_E_SIZE},     {"size not a multiple of 8", 0, 60, KT_E_ALIGNMENT},
        {"footer size differs", 56, 48, KT_E_FOOTER}, {"payload changed", 44, 0x22222222, KT_E_CRC},
        {"crc changed", 60, 0, KT_E_CRC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy of the closed structure. A wrong size or footer upsets
        // the checksum too, so their own codes show that these checks come before it: 40 is a
        // multiple of 8 but below 48, while 60 is large enough but leaves 4 when divided by 8.
        Buffer d = b;
        std::memcpy(d.bytes + c.at, &c.value, 4);
        EXPECT_EQ(ktIsStructureValid(d.h()), c.result);
    }
    // a size beyond the bytes there are
    EXPECT_EQ(ktIsStructureValidN(b.bytes, 56), KT_E_SIZE);
    EXPECT_EQ(ktIsStructureValid(nullptr), KT_E_ARGUMENT);
}
