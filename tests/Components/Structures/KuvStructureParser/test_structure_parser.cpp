// The structure parser through the test host: its contacts for a definition
// (and the rebuild with surplus contacts withdrawn and host buffers given back),
// the packager's structures parsed back field by field with the time in UTC and
// local time, texts that fill their field, arrays in the operate view from the
// parser's own buffer, the definitions folder for a missing binary file, and
// the structures it drops.
#include "../schema_test_helpers.h"
#include "../structure_test_helpers.h"

#include <KuvPathCtrl.h>
#include <StructureSchema.h>

#include <kuv/paths.h>
#include <kuv/registry.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <pane_lines.h>
#include <test_paths.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.StructureParser.1");
const QString kPackager = QStringLiteral("Kuv.StructurePackager.1");
enum : DISPID { FILE_NAME = 1, CONVERT_TIME = 2 };

// text 40..48, small 48, on 52, wave 56..72, value 72, count 80, big 88, level 96; total 112.
const char* const kSchema = R"(struct station : 300 {
    char text[8] { description "Текст" }
    u8 small
    u32 on { control checkbox }
    f32 wave[4]
    f64 value
    s32 count
    u64 big
    f32 level
}
)";
constexpr std::uint32_t kType = 300, kSize = 112;

class StructureParser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        registerComponentModule(QStringLiteral("KuvStructureParser"));
        registerComponentModule(QStringLiteral("KuvStructurePackager"));
        ASSERT_TRUE(writeFile(dir.filePath("station.kschema1"), kSchema));
    }
    // The parser with its outputs 2..9 on the inputs of two probes (2, 4, 6, 8 each).
    TestHost::Component& place(bool operate) {
        parser = &host.create(kProgId, operate);
        EXPECT_EQ(host.put(*parser, FILE_NAME, Variant(dir.filePath("station.kschema1"))), S_OK);
        for (int k = 0; k < 2; ++k) {
            TestHost::Component* c = nullptr;
            probes[k] = &host.createLocal<StructureProbe>(QStringLiteral("Test.StructureProbe.1"), true, 0, &c);
            for (std::int32_t j = 0; j < 4; ++j) host.link(*parser, 2 + 4 * k + j, *c, 2 + 2 * j);
        }
        return *parser;
    }
    // The newest value that output contact c sent.
    const Received* at(std::int32_t c) const { return probes[(c - 2) / 4]->last(2 + 2 * ((c - 2) % 4)); }
    std::size_t heard() const { return probes[0]->received.size() + probes[1]->received.size(); }

    QTemporaryDir dir;
    TestHost host;
    TestHost::Component* parser = nullptr;
    StructureProbe* probes[2] = {};
};

TEST_F(StructureParser, IdentityAndContactsOfADefinition) {
    expectRegistered(kProgId, QStringLiteral("KuvStructureParser"), QStringLiteral("Парсер структур"));

    TestHost::Component& p = host.create(kProgId, false);
    EXPECT_TRUE(host.get(p, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Парсер структур_")));
    EXPECT_EQ(host.get(p, CONVERT_TIME).toBool(), true);
    ASSERT_TRUE(writeFile(dir.filePath("edge.kschema1"),
                          "struct edge : 9 { char c[4] u8 b u32 flag { control checkbox } f32 w[4] f64 d }"));
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(dir.filePath("edge.kschema1"))), S_OK);
    const auto& pins = announced(host, p);
    ASSERT_EQ(pins.size(), 6u);
    const std::pair<const char*, std::int32_t> expected[] = {
        {"Данные", 28}, {"Timestamp", OUT_DOUBLE}, {"c", OUT_STRING}, {"flag", OUT_BOOL}, {"w", OUT_PARRAY},
        {"d", OUT_DOUBLE},
    };
    for (std::int32_t n = 1; n <= 6; ++n) {
        EXPECT_EQ(pins.at(n).name, QString::fromUtf8(expected[n - 1].first)) << n;
        EXPECT_EQ(pins.at(n).contactType, expected[n - 1].second) << n;
    }
    EXPECT_EQ(pins.at(1).valueKind, 26);
    EXPECT_FLOAT_EQ(pins.at(3).y, 2.0f / 6);
    EXPECT_EQ(host.get(p, DISPID_KUV_HEIGHT).toInt(), 5 * 16 + 20);
    const auto buffers = host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &p);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->args[2].toInt(), 16);   // the field's bytes

    // No supported field: only the time stamp; the surplus contacts are withdrawn, the buffer given back.
    ASSERT_TRUE(writeFile(dir.filePath("none.kschema1"), "struct none : 10 { u8 a s16 b }"));
    host.clearEvents();
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(dir.filePath("none.kschema1"))), S_OK);
    EXPECT_EQ(host.eventsOf(156, &p).size(), 1u);
    std::vector<std::int32_t> withdrawn;
    for (const auto& [number, blank] : pinEvents(host, p))
        if (blank) withdrawn.push_back(number);
    EXPECT_EQ(withdrawn, (std::vector<std::int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(host.get(p, DISPID_KUV_HEIGHT).toInt(), 2 * 16 + 20);

    // The same name, an empty one, a missing text file or one that does not parse: nothing changes.
    for (const QString& name : {dir.filePath("none.kschema1"), QString(), dir.filePath("missing.kschema1"),
                                dir.filePath("edge.txt")}) {
        host.clearEvents();
        ASSERT_EQ(host.put(p, FILE_NAME, Variant(name)), S_OK);
        EXPECT_TRUE(pinEvents(host, p).empty()) << name.toStdString();
    }
    ASSERT_TRUE(writeFile(dir.filePath("bad.kschema1"), "struct bad : 11 { f32 }"));
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(dir.filePath("bad.kschema1"))), S_OK);
    EXPECT_EQ(host.get(p, DISPID_KUV_HEIGHT).toInt(), 2 * 16 + 20);
}

TEST_F(StructureParser, PackagerStructuresParsedBackInTheOperateView) {
    place(true);   // the operate view lends no buffers: the array goes out from the parser's own
    TestHost::Component& pack = host.create(kPackager, true);
    ASSERT_EQ(host.put(pack, FILE_NAME, Variant(dir.filePath("station.kschema1"))), S_OK);
    host.link(pack, 2, *parser, 1);
    // packager contacts: 4 text, 5 on, 6 wave, 7 value, 8 big, 9 level (s32 and u8 have none)
    sendWord(pack, 4, 0, VT_KUV_TEXT, QStringLiteral("abcdefgh"));   // fills the field: no zero byte
    sendWord(pack, 5, 1, VT_KUV_LONG);
    const float wave[4] = {1.5f, -2.0f, 3.25f, 4.0f};
    sendArray(pack, 6, wave, 4, ARRAY_FLOAT);
    sendDouble(pack, 7, 6.125, VT_KUV_DOUBLE);
    sendDouble(pack, 8, 12345678901.0, VT_KUV_DOUBLE);
    sendWord(pack, 9, floatBits(0.75f), VT_KUV_FLOAT);
    const double local = 45000.5;
    sendDouble(pack, 3, local, VT_KUV_DOUBLE);
    sendWord(pack, 1, 1, VT_KUV_LONG);

    ASSERT_TRUE(at(2) && at(3) && at(4) && at(5) && at(6) && at(7) && at(8) && at(9));
    EXPECT_NEAR(at(2)->dvalue, local, 1e-9);
    EXPECT_EQ(at(2)->type, 14);
    EXPECT_EQ(at(3)->text, QStringLiteral("abcdefgh"));
    EXPECT_EQ(at(4)->asFloat(), 1.0f);
    EXPECT_EQ(at(5)->floats, std::vector<float>(wave, wave + 4));
    EXPECT_EQ(at(6)->dvalue, 6.125);
    EXPECT_EQ(at(7)->asFloat(), 0.0f);   // the s32 field has no packager contact
    EXPECT_EQ(at(8)->dvalue, 12345678901.0);
    EXPECT_EQ(at(9)->asFloat(), 0.75f);
    for (std::int32_t c : {2, 6, 8}) EXPECT_EQ(at(c)->member, DISPID_KUV_REFRESHDATA5) << c;
    for (std::int32_t c : {4, 7, 9}) EXPECT_EQ(at(c)->type, VT_KUV_FLOAT) << c;

    // Without conversion the time stamp is the structure's UTC time.
    ASSERT_EQ(host.put(*parser, CONVERT_TIME, Variant(false)), S_OK);
    sendWord(pack, 1, 1, VT_KUV_LONG);
    TestStructure probe(kType, kSize);
    ktSetStructureTimeLocal(probe.header(), local);
    double utc = 0;
    ktGetStructureTimeUTC(probe.header(), &utc);
    EXPECT_NEAR(at(2)->dvalue, utc, 1e-9);
}

TEST_F(StructureParser, SignedCountsAndDroppedStructures) {
    place(false);
    TestStructure s(kType, kSize);
    s.put(80, std::int32_t(-7)).put(88, std::uint64_t(1) << 40).putText(40, "hi");
    const ValueRecord r = s.timeUTC(45000.0).record();
    sendRecord(*parser, 1, &r);
    ASSERT_TRUE(at(7) && at(8) && at(3));
    EXPECT_EQ(at(7)->asFloat(), -7.0f);
    EXPECT_EQ(at(8)->dvalue, 1099511627776.0);
    EXPECT_EQ(at(3)->text, QStringLiteral("hi"));
    // The design view lends the host's buffer for the array.
    ASSERT_TRUE(at(5));
    EXPECT_EQ(at(5)->floats.size(), 4u);

    const std::size_t before = heard();
    TestStructure other(kType + 1, kSize);
    const ValueRecord ro = other.record();
    sendRecord(*parser, 1, &ro);
    TestStructure shorter(kType, kSize - 8);
    const ValueRecord rs = shorter.record();
    sendRecord(*parser, 1, &rs);
    TestStructure flipped(kType, kSize);
    flipped.closed();
    flipped.bytes()[60] ^= 0x10;
    ValueRecord rf;
    rf.type = RECORD_POINTER;
    rf.payload.pointer = flipped.header();
    sendRecord(*parser, 1, &rf);
    ValueRecord null;
    null.type = RECORD_POINTER;
    sendRecord(*parser, 1, &null);
    sendRecord(*parser, 2, &r);
    EXPECT_EQ(heard(), before);
}

TEST_F(StructureParser, MissingBinaryFileFromTheDefinitionsFolder) {
    const QString installed = path::folder(QStringLiteral("InstallLocation")) + QStringLiteral("structures_definitions\\");
    const QString folder = toPosix(installed);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray binary = binaryOf(kSchema);
    ASSERT_FALSE(binary.isEmpty());
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/station.kbinary1"), binary));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/10019.kbinary1"), binaryOf("struct s : 7 { f64 a }")));

    TestHost::Component& p = host.create(kProgId, false);
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(QStringLiteral("D:\\defs\\station.kbinary1"))), S_OK);
    EXPECT_EQ(host.get(p, FILE_NAME).toString(), installed + QStringLiteral("station.kbinary1"));
    EXPECT_EQ(announced(host, p).size(), 9u);
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(QStringLiteral("D:\\defs\\station.10019.kbinary1"))), S_OK);
    EXPECT_EQ(host.get(p, FILE_NAME).toString(), installed + QStringLiteral("10019.kbinary1"));
    EXPECT_EQ(host.get(p, DISPID_KUV_HEIGHT).toInt(), 2 * 16 + 20);
    EXPECT_EQ(announced(host, p).at(3).name, QStringLiteral("a"));
    // A missing text file is not looked up there.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/station.kschema1"), kSchema));
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(QStringLiteral("D:\\defs\\station.kschema1"))), S_OK);
    EXPECT_EQ(host.get(p, FILE_NAME).toString(), QStringLiteral("D:\\defs\\station.kschema1"));
    EXPECT_EQ(host.get(p, DISPID_KUV_HEIGHT).toInt(), 2 * 16 + 20);
}

} // namespace

namespace {

// A definition that does not load, as the user sees it in the message pane.
class FailuresShown : public StructureParser {
protected:
    PaneLines pane;
};

} // namespace

TEST_F(FailuresShown, ADefinitionThatDoesNotLoadNamesTheFileAndTheReason) {
    TestHost::Component& p = place(false);
    const std::size_t contacts = announced(host, p).size();
    ASSERT_GT(contacts, 2u);
    ASSERT_TRUE(writeFile(dir.filePath("broken.kschema1"), "struct s : 1 {\n    u32 a\n    wat b\n}\n"));
    ASSERT_TRUE(writeFile(dir.filePath("none.schema"), "// nothing but a comment\n"));
    ASSERT_TRUE(writeFile(dir.filePath("junk.bin"), "not a definition"));
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "struct s : 1 { u32 a }"));
    struct Case {
        const char* file;
        QString reason;   // how the line ends
    };
    const Case cases[] = {
        {"absent.kschema1", QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"broken.kschema1", QStringLiteral("(строка 3, столбец 5)")},
        {"none.schema", QStringLiteral("в файле нет ни одной структуры")},
        {"junk.bin", QStringLiteral("size too small for header and footer")},
        {"notes.txt", QStringLiteral("не файл описания структуры (.schema, .kschema1, .bin, .kbinary1)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        pane.clear();
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_EQ(host.put(p, FILE_NAME, Variant(file)), S_OK);
        const QStringList lines = pane.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Парсер структур_"))) << "the caption first";
        EXPECT_TRUE(lines[0].contains(QStringLiteral(": описание структуры не загружено: ") + file + QStringLiteral(": ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(c.reason)) << lines[0].toStdString();
        EXPECT_EQ(announced(host, p).size(), contacts) << "the contacts stay";
    }
    // A good definition again: one line that it loaded.
    pane.clear();
    ASSERT_EQ(host.put(p, FILE_NAME, Variant(dir.filePath("station.kschema1"))), S_OK);
    ASSERT_EQ(pane.lines().size(), 1);
    EXPECT_TRUE(pane.lines()[0].endsWith(QStringLiteral(": описание структуры загружено"))) << pane.lines()[0].toStdString();
}

// A definition too large for a structure's 32-bit size, as text or binary, is
// refused by every component that reads one, with the reason in the pane.
class NothingLost : public StructureParser {};

TEST_F(NothingLost, OversizedDefinitionsAreRefusedWithTheReason) {
    registerComponentModule(QStringLiteral("KuvStructHistogram"));
    ASSERT_TRUE(writeFile(dir.filePath("big.kschema1"), "struct big: 1 {\n\tu64 big[2147483648]\n}\n"));
    schema::SchemaStruct s;
    s.SetHeaderType(0x80000001u);
    schema::SchemaField f;
    f.type = schema::TypeU64;
    f.name = "big";
    f.SetCountExponent(31);
    s.fields.push_back(f);
    std::vector<std::uint8_t> bytes;
    schema::WriteSchemaDefinition(s, bytes);
    ASSERT_TRUE(writeFile(dir.filePath("big.kbinary1"),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
    for (const QString& progId : {kProgId, kPackager, QStringLiteral("KUV.STRUCTHISTOGRAM.1")})
        for (const char* name : {"big.kschema1", "big.kbinary1"}) {
            SCOPED_TRACE((progId + u' ' + QString::fromLatin1(name)).toStdString());
            PaneLines pane;
            TestHost::Component& c = host.create(progId, false);
            ASSERT_EQ(host.put(c, FILE_NAME, Variant(dir.filePath(QString::fromLatin1(name)))), S_OK);
            const QStringList told = pane.matching(QStringLiteral("описание структуры не загружено"));
            ASSERT_EQ(told.size(), 1) << pane.lines().join(u'\n').toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("field size overflow"))) << told[0].toStdString();
        }
}
