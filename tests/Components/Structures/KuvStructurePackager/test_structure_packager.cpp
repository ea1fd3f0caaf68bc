// The structure packager through the test host: its identity and contacts for a
// definition, every kind of value stored into its field (texts cut at the
// field, arrays bounded by the field's own size, values converted by the
// field's type), the impulse and the time, the rebuild on a new definition with
// the surplus contacts withdrawn, and the definition record of a binary file.
#include "../schema_test_helpers.h"
#include "../structure_test_helpers.h"

#include <StructureSchema.h>

#include <kuv/codepage.h>
#include <kuv/registry.h>

#include <QProcess>
#include <QTemporaryDir>

#include <test_paths.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.StructurePackager.1");
constexpr DISPID FILE_NAME = 1;

// name 40, flag 48, count 52, on 56, level 60, wave 64..96, big 96, value 104, x 112; total 128.
const char* const kSchema = R"(struct station : 300 {
    title "Станция"
    char name[8] { description "Имя станции" }
    u8 flag
    u32 count
    u32 on { control checkbox }
    f32 level
    f32 wave[8]
    u64 big
    f64 value
    s16 x
}
)";
constexpr std::uint32_t kType = 300, kSize = 128;

class StructurePackager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        registerComponentModule(QStringLiteral("KuvStructurePackager"));
        ASSERT_TRUE(writeFile(dir.filePath("station.kschema1"), kSchema));
        block = &host.create(kProgId, false);
        TestHost::Component* c = nullptr;
        sink = &host.createLocal<StructureProbe>(QStringLiteral("Test.StructureProbe.1"), true, 0, &c);
        host.link(*block, 2, *c, 8);
    }
    void name(const QString& file) { ASSERT_EQ(host.put(*block, FILE_NAME, Variant(dir.filePath(file))), S_OK); }
    void impulse(std::int32_t word = 1, std::int32_t type = VT_KUV_LONG) { sendWord(*block, 1, word, type); }
    const ReceivedStructure& last() const { return sink->structures.back(); }

    QTemporaryDir dir;
    TestHost host;
    TestHost::Component* block = nullptr;
    StructureProbe* sink = nullptr;
};

TEST_F(StructurePackager, IdentityAndContactsOfADefinition) {
    expectRegistered(kProgId, QStringLiteral("KuvStructurePackager"), QStringLiteral("Сборщик структур"));
    EXPECT_TRUE(host.get(*block, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Сборщик структур_")));
    ASSERT_EQ(announced(host, *block).size(), 3u);
    impulse();
    EXPECT_TRUE(sink->structures.empty());   // no definition: no structure

    name("station.kschema1");
    const auto& pins = announced(host, *block);
    ASSERT_EQ(pins.size(), 10u);
    struct Pin {
        std::int32_t number;
        const char* name;
        std::int32_t type;
        std::int32_t kind;
        float y;
    } expected[] = {
        {1, "Импульс", IN_BOOL, 0, 1.0f / 10},
        {2, "Структуры", 27, 0, 0.5f},
        {3, "Время", IN_DOUBLE, 14, 2.0f / 10},
        {4, "name", IN_STRING, 4, 3.0f / 10},
        {5, "count", IN_SIGNAL, 0, 4.0f / 10},
        {6, "on", IN_BOOL, 0, 5.0f / 10},
        {7, "level", IN_SIGNAL, 1, 6.0f / 10},
        {8, "wave", IN_PARRAY, 1, 7.0f / 10},
        {9, "big", IN_DOUBLE, 14, 8.0f / 10},
        {10, "value", IN_DOUBLE, 14, 9.0f / 10},
    };
    for (const Pin& p : expected) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(pins.at(p.number).name, QString::fromUtf8(p.name));
        EXPECT_EQ(pins.at(p.number).contactType, p.type);
        EXPECT_EQ(pins.at(p.number).valueKind, p.kind);
        EXPECT_FLOAT_EQ(pins.at(p.number).y, p.y);
    }
    EXPECT_EQ(pins.at(4).description, QStringLiteral("Имя станции"));
    EXPECT_TRUE(pins.at(2).flag2);
    EXPECT_EQ(host.get(*block, DISPID_KUV_HEIGHT).toInt(), 16 * 7 + 4);

    // A definition with one contact: the host forgets 5..10; the same name again does not reload.
    ASSERT_TRUE(writeFile(dir.filePath("small.kschema1"), "struct small : 301 { f64 v u8 a s16 b s32 c }"));
    host.clearEvents();
    name("small.kschema1");
    std::vector<std::int32_t> withdrawn;
    for (const auto& [number, blank] : pinEvents(host, *block))
        if (blank) withdrawn.push_back(number);
    EXPECT_EQ(withdrawn, (std::vector<std::int32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(announced(host, *block).at(4).name, QStringLiteral("v"));
    EXPECT_EQ(host.get(*block, DISPID_KUV_HEIGHT).toInt(), 20);
    host.clearEvents();
    name("small.kschema1");
    EXPECT_TRUE(pinEvents(host, *block).empty());
}

TEST_F(StructurePackager, EveryValueIntoItsFieldAndTheImpulse) {
    name("station.kschema1");
    sendWord(*block, 4, 0, VT_KUV_TEXT, QStringLiteral("abcdefghij"));   // cut at the field's 8 bytes
    sendWord(*block, 5, 42, VT_KUV_LONG);
    sendWord(*block, 6, 1, VT_KUV_LONG);
    sendWord(*block, 7, floatBits(1.5f), VT_KUV_FLOAT);
    std::vector<float> twenty(20);
    for (std::size_t i = 0; i < twenty.size(); ++i) twenty[i] = float(i) + 0.5f;
    sendArray(*block, 8, twenty.data(), 20, ARRAY_FLOAT);
    sendDouble(*block, 9, 1e10, VT_KUV_DOUBLE);
    sendDouble(*block, 10, -2.25, VT_KUV_DOUBLE);
    sendDouble(*block, 3, 40000.25, VT_KUV_DOUBLE);
    impulse();
    ASSERT_EQ(sink->structures.size(), 1u);
    const ReceivedStructure& s = last();
    ASSERT_EQ(s.bytes.size(), kSize);
    EXPECT_EQ(s.pin, 8);
    EXPECT_EQ(s.record.second, 0u);
    EXPECT_EQ(s.record.stamp, -1.0);
    EXPECT_EQ(s.at<std::uint32_t>(4), kType);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.bytes.data()) + 40, 8), QByteArray("abcdefgh"));
    EXPECT_EQ(s.at<std::uint8_t>(48), 0u);
    EXPECT_EQ(s.at<std::uint32_t>(52), 42u);
    EXPECT_EQ(s.at<std::uint32_t>(56), 1u);
    EXPECT_EQ(s.at<float>(60), 1.5f);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(s.at<float>(64 + 4 * i), twenty[i]) << i;
    EXPECT_EQ(s.at<std::uint64_t>(96), 10000000000u);   // the array stopped at its own field
    EXPECT_EQ(s.at<double>(104), -2.25);
    double local = 0;
    ASSERT_EQ(ktGetStructureTimeLocal(reinterpret_cast<const KuvHeader*>(s.bytes.data()), &local), KT_OK);
    EXPECT_NEAR(local, 40000.25, 1e-9);

    // A shorter text leaves zeros to the field's end; values stay across impulses; time 0 is ignored.
    sendWord(*block, 4, 0, VT_KUV_TEXT, QStringLiteral("xy"));
    sendDouble(*block, 3, 0.0, VT_KUV_DOUBLE);
    // Converted by the field's type: a float signal into the u32 field, a long into the f32 field.
    sendWord(*block, 5, floatBits(3.75f), VT_KUV_FLOAT);
    sendWord(*block, 7, 2, VT_KUV_LONG);
    impulse();
    ASSERT_EQ(sink->structures.size(), 2u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(last().bytes.data()) + 40, 8), QByteArray("xy\0\0\0\0\0\0", 8));
    EXPECT_EQ(last().at<std::uint32_t>(52), 3u);
    EXPECT_EQ(last().at<float>(60), 2.0f);
    EXPECT_EQ(last().at<std::uint64_t>(96), 10000000000u);
    ASSERT_EQ(ktGetStructureTimeLocal(reinterpret_cast<const KuvHeader*>(last().bytes.data()), &local), KT_OK);
    EXPECT_NEAR(local, 40000.25, 1e-9);

    // A text record on the text contact, in the ANSI code page.
    const QString text = QStringLiteral("Ёж");
    const ValueRecord r = ValueRecord::text(&text);
    sendRecord(*block, 4, &r);
    // Contact 1 with 2, or with the float 1.0 as bits, sends nothing; unknown contacts are ignored.
    impulse(2);
    impulse(floatBits(1.0f), VT_KUV_FLOAT);
    sendWord(*block, 11, 5, VT_KUV_LONG);
    EXPECT_EQ(sink->structures.size(), 2u);
    impulse();
    ASSERT_EQ(sink->structures.size(), 3u);
    EXPECT_EQ(fromAnsi(QByteArray(reinterpret_cast<const char*>(last().bytes.data()) + 40, 2)), text);
    EXPECT_EQ(last().at<std::uint8_t>(42), 0u);
}

TEST_F(StructurePackager, FieldsWithoutContactsStillGoOutZero) {
    ASSERT_TRUE(writeFile(dir.filePath("plain.kschema1"), "struct plain : 5 { u8 a s16 b s32 c }"));
    name("plain.kschema1");
    EXPECT_EQ(announced(host, *block).size(), 3u);
    impulse();
    ASSERT_EQ(sink->structures.size(), 1u);
    ASSERT_EQ(last().bytes.size(), 56u);
    for (std::size_t i = 40; i < 48; ++i) EXPECT_EQ(last().bytes[i], 0u) << i;

    // The variable part (n at 40, data at 44, total 56) takes no more than the bytes up to the footer.
    ASSERT_TRUE(writeFile(dir.filePath("tail.kschema1"), "struct tail : 6 { u32 n f32 data[] }"));
    name("tail.kschema1");
    ASSERT_EQ(announced(host, *block).at(5).contactType, IN_PARRAY);
    const float five[5] = {1, 2, 3, 4, 5};
    sendArray(*block, 5, five, 5, ARRAY_FLOAT);
    sendArray(*block, 5, five, -3, ARRAY_FLOAT);
    impulse();
    ASSERT_EQ(sink->structures.size(), 2u);
    ASSERT_EQ(last().bytes.size(), 56u);
    EXPECT_EQ(last().at<float>(44), 1.0f);
    EXPECT_EQ(last().at<std::uint32_t>(48), 56u);   // the footer is the structure's own

    // A fixed field behind the variable part is not laid out: no contact, and the header stays whole.
    ASSERT_TRUE(writeFile(dir.filePath("late.kschema1"), "struct late : 7 { u32 n f32 data[] f64 late }"));
    name("late.kschema1");
    const auto& pins = announced(host, *block);
    EXPECT_EQ(pins.size(), 5u);
    for (const auto& [number, pin] : pins) EXPECT_NE(pin.name, QStringLiteral("late")) << number;
    impulse();
    ASSERT_EQ(sink->structures.size(), 3u);
    EXPECT_EQ(last().at<std::uint32_t>(0), 56u);
    EXPECT_EQ(last().at<std::uint32_t>(4), 7u);
}

TEST_F(StructurePackager, BinaryDefinitionIsSentWhileNamed) {
    const QByteArray binary = binaryOf(kSchema);
    ASSERT_FALSE(binary.isEmpty());
    ASSERT_TRUE(writeFile(dir.filePath("station.kbinary1"), binary));
    name("station.kbinary1");
    EXPECT_EQ(announced(host, *block).size(), 10u);
    impulse();
    ASSERT_EQ(sink->structures.size(), 2u);
    EXPECT_EQ(sink->structures[0].record.second, 0u);
    EXPECT_EQ(sink->structures[0].bytes.size(), kSize);
    const ReceivedStructure& d = sink->structures[1];
    EXPECT_EQ(d.record.second, 0xFFFF0001u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.bytes.data()), qsizetype(d.bytes.size())), binary);

    // A text definition named after it: only the structure goes out (no stale definition).
    name("station.kschema1");
    sink->structures.clear();
    impulse();
    ASSERT_EQ(sink->structures.size(), 1u);
    EXPECT_EQ(sink->structures[0].record.second, 0u);

    // A damaged binary file gives an empty definition: the three fixed contacts.
    QByteArray flipped = binary;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
    ASSERT_TRUE(writeFile(dir.filePath("bad.kbinary1"), flipped));
    name("bad.kbinary1");
    EXPECT_EQ(announced(host, *block).size(), 10u);   // the announced map keeps what the host learnt
    EXPECT_EQ(host.get(*block, DISPID_KUV_HEIGHT).toInt(), 4);
    // A file that cannot be opened changes nothing.
    name("station.kschema1");
    host.clearEvents();
    name("missing.kschema1");
    EXPECT_TRUE(pinEvents(host, *block).empty());
    EXPECT_EQ(host.get(*block, DISPID_KUV_HEIGHT).toInt(), 16 * 7 + 4);
}

} // namespace
