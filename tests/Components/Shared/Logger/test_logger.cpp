// The logger base through a module of good and unusable structure definitions:
// the identity it gives, the client made at the first run start, each valid
// definition registered once in a component's life, unusable ones skipped and
// reported. And the structure calls of the tools library it relies on.
#include <component_rig.h>
#include <test_paths.h>

#include <KuvLoggerClient.h>
#include <KuvStructure.h>

#include <kuv/eventlog.h>
#include <kuv/module.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProbe = QStringLiteral("Kuv.LoggerProbe.1");

// CRC-32 bit by bit, as the standard gives it.
std::uint32_t plainCrc(const QByteArray& bytes) {
    // Computed here without the library, so that its CRC can be held against a second source. The
    // register starts with all bits set and is inverted at the end, which gives 0 for empty input.
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The cast keeps a char above 0x7F from being sign-extended into the upper bits of the
        // register.
        c ^= std::uint8_t(ch);
        // 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only for a set bit.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Low byte first, so "K" becomes 4B 00. The library's text CRC is compared over these bytes.
QByteArray utf16le(const QString& s) {
    QByteArray b;
    for (QChar ch : s) {
        b.append(char(ch.unicode() & 0xFF));
        b.append(char(ch.unicode() >> 8));
    }
    return b;
}

// The journal, the faults and the event log live outside the fixture and outlast a test, so SetUp
// empties them before each one. The module must be registered before host.create can find kProbe.
class Logger : public ::testing::Test {
protected:
    void SetUp() override {
        std::shared_ptr<Module> m;
        QString error;
        ASSERT_EQ(Module::load(testModule(QStringLiteral("KuvLoggerProbe")), &m, &error), S_OK) << error.toStdString();
        ASSERT_EQ(m->registerServer(), S_OK);
        logger::clearJournal();
        logger::clearFaults();
        clearEventLog();
    }
    // Lifts the creation fault even when a test ends early, so that it does not reach the next
    // one.
    void TearDown() override { logger::clearFaults(); }
    // The ids are those of the probe's dispatch table: 1 program id as hexadecimal text, 2 module
    // id, 3 program number, 4 module instance, 5 whether there is a client, 6 the number of
    // definitions kept.
    Variant ask(const TestHost::Component& c, DISPID id) {
        Variant r;
        EXPECT_EQ(host.call(c, id, {}, &r), S_OK);
        return r;
    }
    static std::vector<std::uint32_t> definitionTypes() {
        std::vector<std::uint32_t> out;
        for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Definition)) {
            std::uint32_t t;
            // The type is the second 32-bit word of the header. It is copied out because the byte
            // array promises no alignment for a direct read.
            std::memcpy(&t, e.bytes.constData() + 4, 4);
            out.push_back(t);
        }
        return out;
    }
    TestHost host;
};

TEST_F(Logger, ValidDefinitionsAreRegisteredOnceInAComponentsLife) {
    TestHost::Component& c = host.create(kProbe);
    EXPECT_FALSE(ask(c, 5).toBool());
    EXPECT_TRUE(logger::journal().empty());
    // The second run must add nothing: one client, two definitions and three reports are expected
    // after both.
    for (int i = 0; i < 2; ++i) {
        host.start();
        host.stop();
    }
    EXPECT_TRUE(ask(c, 5).toBool());
    EXPECT_EQ(logger::journal(logger::JournalEntry::Created).size(), 1u);
    // The unusable ones between and after them do not cost the good ones.
    EXPECT_EQ(definitionTypes(), (std::vector<std::uint32_t>{0x80000001u, 0x80000003u}));
    EXPECT_EQ(ask(c, 6).toInt(), 2);
    QStringList skipped;
    for (const EventLogRecord& r : eventLogRecords(QStringLiteral("KUV"))) skipped << r.strings.join(u' ');
    ASSERT_EQ(skipped.size(), 3);
    // 1002 has a wrong CRC, 1004 claims 1 << 20 bytes, and 1005 has a type without the top bit
    // that marks a definition.
    const int names[3] = {1002, 1004, 1005};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(skipped[i].startsWith(QStringLiteral("KuvLoggerProbe: structure definition %1").arg(names[i])))
            << skipped[i].toStdString();
        EXPECT_TRUE(skipped[i].contains(QStringLiteral("7777"))) << skipped[i].toStdString();
    }
    // Each registration carries the component's identity.
    for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Definition)) {
        EXPECT_EQ(e.id.moduleInstance, std::uint16_t(ask(c, 4).toInt()));
        // The probe returns the id as a signed 32-bit number; the cast brings back a CRC whose top
        // bit is set.
        EXPECT_EQ(e.id.moduleId, std::uint32_t(ask(c, 2).toInt()));
    }
    host.destroy(c);
    EXPECT_EQ(logger::journal(logger::JournalEntry::Destroyed).size(), 1u);
}

TEST_F(Logger, OnlyTheRunFlagOneMakesTheClient) {
    TestHost::Component& c = host.create(kProbe);
    // -1 becomes a WPARAM with all bits set, so a flag that is merely nonzero does not count.
    // SendMessage returns after the message is handled, so the answer can be asked for at once.
    for (WPARAM flag : {WPARAM(0), WPARAM(2), WPARAM(-1)}) {
        SendMessage(c.wnd, WM_KUV_RUN_MODE, flag, 1);
        EXPECT_FALSE(ask(c, 5).toBool()) << flag;
    }
    SendMessage(c.wnd, WM_KUV_RUN_MODE, 1, 1);
    EXPECT_TRUE(ask(c, 5).toBool());
}

TEST_F(Logger, AClientThatCannotBeMadeIsTriedAgainAtTheNextRunStart) {
    TestHost::Component& c = host.create(kProbe);
    logger::setCreationFails(true);
    host.start();
    host.stop();
    EXPECT_FALSE(ask(c, 5).toBool());
    EXPECT_TRUE(logger::journal().empty());
    logger::setCreationFails(false);
    host.start();
    EXPECT_TRUE(ask(c, 5).toBool());
    // Both definitions arrive with the later client, so the failed start has not used up their
    // registration.
    EXPECT_EQ(definitionTypes().size(), 2u);
}

TEST_F(Logger, TheIdentityNamesProgramModuleCopyAndInstance) {
    TestHost::Component& a = host.create(kProbe);
    TestHost::Component& b = host.create(kProbe);
    // The expected ids are CRCs of lower-case names: the executable with its extension, the module
    // without one.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    EXPECT_EQ(ask(a, 1).toString(), QString::number(plainCrc(utf16le(exe)), 16));
    EXPECT_EQ(std::uint32_t(ask(a, 2).toInt()), plainCrc(utf16le(QStringLiteral("kuvloggerprobe"))));
    EXPECT_EQ(ask(a, 3).toInt(), 1);
    for (DISPID id : {1, 2, 3}) EXPECT_EQ(ask(a, id), ask(b, id)) << id;
    // Compared with the other instance and not with a fixed number, as components made by earlier
    // tests in the process may have raised the count.
    EXPECT_EQ(ask(b, 4).toInt(), ask(a, 4).toInt() + 1);
}

TEST(KuvStructure, TheCrcIsTheCommonOne) {
    EXPECT_EQ(ktCRC32Bytes("123456789", 9), 0xCBF43926u);
    // The third argument is the finished CRC of the bytes before, so a text can be taken in
    // pieces.
    EXPECT_EQ(ktCRC32Bytes("6789", 4, ktCRC32Bytes("12345", 5)), 0xCBF43926u);
    EXPECT_EQ(ktCRC32(u"Kuv"), plainCrc(utf16le(QStringLiteral("Kuv"))));
    EXPECT_EQ(ktCRC32(u""), 0u);
}

TEST(KuvStructure, OpenCloseAndEveryWayToBeInvalid) {
    alignas(8) std::uint8_t b[64];
    // A known fill shows which bytes opening leaves alone.
    std::memset(b, 0xAB, sizeof b);
    auto* h = reinterpret_cast<KuvHeader*>(b);
    // The top bit marks a definition, and opening refuses such a type. Of the sizes, 40 covers the
    // header without a footer, and 60 is no multiple of 8.
    EXPECT_EQ(ktOpenStructure(h, 0x80000001u, 64), KT_E_ARGUMENT);
    EXPECT_EQ(ktOpenStructure(h, 7, 40), KT_E_SIZE);
    EXPECT_EQ(ktOpenStructure(h, 7, 60), KT_E_ALIGNMENT);
    ASSERT_EQ(ktOpenStructure(h, 7, 64), KT_OK);
    EXPECT_EQ(b[40], 0xAB) << "the payload stays";
    EXPECT_EQ(h->id.programId, 0u);
    ASSERT_EQ(ktSetStructureTimeLocal(h, 45000.5), KT_OK);
    double back = 0;
    ASSERT_EQ(ktGetStructureTimeLocal(h, &back), KT_OK);
    EXPECT_DOUBLE_EQ(back, 45000.5);
    EXPECT_NE(ktIsStructureValid(h), KT_OK);
    ASSERT_EQ(ktCloseStructure(h), KT_OK);
    EXPECT_EQ(ktIsStructureValid(h), KT_OK);
    // The CRC is stored in the last four bytes, and a CRC-32 run over data and its own CRC gives
    // the same constant for any content.
    EXPECT_EQ(ktCRC32Bytes(b, 64), KT_CRC_RESIDUE);
    EXPECT_EQ(ktIsStructureValidN(b, 64), KT_OK);
    EXPECT_EQ(ktIsStructureValidN(b, 63), KT_E_SIZE) << "more than the bytes there are";
    // Each case overwrites one byte of a fresh copy. A size of 56 moves the expected footer to
    // offset 48, where payload bytes lie, and gives the footer error although the CRC no longer
    // fits either, so the footer is judged first.
    struct Case {
        int offset;
        std::uint8_t value;
        int result;
    };
    const Case cases[] = {
        {0, 40, KT_E_SIZE}, {0, 60, KT_E_ALIGNMENT}, {0, 56, KT_E_FOOTER}, {44, 0x00, KT_E_CRC}, {56, 63, KT_E_FOOTER},
        {62, 0x00, KT_E_CRC},
    };
    for (const Case& k : cases) {
        std::uint8_t copy[64];
        std::memcpy(copy, b, 64);
        copy[k.offset] = k.value;
        EXPECT_EQ(ktIsStructureValidN(copy, 64), k.result) << k.offset;
    }
    EXPECT_EQ(ktIsStructureValid(nullptr), KT_E_ARGUMENT);
    EXPECT_EQ(ktSetStructureTimeLocal(h, std::nan("")), KT_E_TIME);
}

TEST(KuvStructure, TheExecutableNameAndCopyNumber) {
    // Eight units hold seven characters and the terminating zero; a longer name is cut and the
    // call still succeeds.
    char16_t name[8];
    ASSERT_EQ(ktGetNameSelfExe(name, 8), KT_OK);
    const QString full = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(QString::fromUtf16(name), full.left(7));
    std::uint16_t n = 0, again = 0;
    ASSERT_EQ(ktGetNumberSelfExe(&n), KT_OK);
    ASSERT_EQ(ktGetNumberSelfExe(&again), KT_OK);
    EXPECT_GE(n, 1);
    // Asking again must not count as another copy.
    EXPECT_EQ(n, again);
}

TEST(LoggerClient, RefusesWhatIsNotAValidStructureOfItsKind) {
    logger::clearJournal();
    CKuvLoggerClient client(false);
    alignas(8) std::uint8_t b[48] = {};
    auto* h = reinterpret_cast<KuvHeader*>(b);
    ktOpenStructure(h, 9, 48);
    // Opened but not yet closed, the structure has no matching CRC. Once closed it is valid, but
    // type 9 lacks the definition bit, so it passes as a structure and not as a definition.
    EXPECT_EQ(client.writeStructureToBuff(h), KLC_E_INVALID);
    ktCloseStructure(h);
    EXPECT_EQ(client.saveStructureDefinition(h, SKuvLoggerStructureId{}), KLC_E_KIND);
    EXPECT_EQ(client.writeStructureToBuff(h), KLC_OK);
    const auto written = logger::journal(logger::JournalEntry::Structure);
    // One entry for two write calls: the refused one left no trace.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bytes, QByteArray(reinterpret_cast<const char*>(b), 48));
}

} // namespace
