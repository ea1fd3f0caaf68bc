// The blocks that work on the bits of a number, through the test host and their
// real modules: the mask, the bit-set converters, the bit value and the colour block.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace kuv;
using namespace kuv::test;

namespace {

// Module names for registerComponentModule, not the program ids: each block is created as
// "Kuv.<name>.1" once its module is registered.
const char* const kModules[] = {"KuvMasking", "KuvBitToNumber", "KuvNumberToBit", "KuvBitValue", "KuvColorRGB"};

// Tests build a block with rig, feed its inputs through the host and read what the probes on its
// outputs received. Contact numbers and property ids overlap but mean different things: on the
// mask block, contact 3 is the logical output while property 3 is the first operand.
class Bits : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, so the same modules are registered again and again within
        // one process.
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }

    // A block with one probe linked to each of the given outputs; the probe of output n
    // receives on its contact 8.
    struct BitRig {
        TestHost::Component* block;
        // The probes are borrowed, not owned. Asking at() for an output without a probe throws
        // instead of returning null, so a wrong number in a test shows at once.
        std::map<std::int32_t, Probe*> sinks;
        Probe& at(std::int32_t output) { return *sinks.at(output); }
    };
    BitRig rig(const QString& progId, std::vector<std::int32_t> outputs, bool operate = true) {
        BitRig r;
        r.block = &host.create(progId, operate);
        // Every probe listens on its contact 8, so the output a value came from is known by the
        // probe that holds it and not by the pin.
        for (std::int32_t o : outputs) r.sinks[o] = withProbe(host, *r.block, {{o, 8}}).sink;
        return r;
    }
    // Asks a block for the current value of one of its contacts, as a linked consumer on contact 8
    // would. The call's result is ignored; what counts is whether a value then arrives at the
    // probe.
    void pull(const TestHost::Component& c, std::int32_t ownContact) {
        Variant res;
        callMethod(c.dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(0), std::int32_t(8), ownContact);
    }

    TestHost host;
};

// The bit outputs of a block with outputs 2 ... n + 1 as one probe per output received them:
// bit k is the last value of the probe on output k + 2, -1 when it received nothing.
std::vector<std::int32_t> bitsOf(std::map<std::int32_t, Probe*>& sinks, std::int32_t n) {
    std::vector<std::int32_t> out;
    for (std::int32_t k = 0; k < n; ++k) {
        // The count comes first because operator[] on a map would insert a null entry for a
        // missing output.
        Probe* p = sinks.count(k + 2) ? sinks[k + 2] : nullptr;
        // With -1 for silence, an output that sent 0 can be told from one that sent nothing.
        out.push_back(p && p->last(8) ? p->last(8)->value : -1);
    }
    return out;
}

// The lowest n bits of a word, bit 0 first.
std::vector<std::int32_t> bitsOfWord(std::uint32_t w, std::int32_t n) {
    // For example, the word 5 with n = 3 gives 1, 0, 1. The word is unsigned and k stays below n,
    // so n may be as large as 32.
    std::vector<std::int32_t> v;
    for (std::int32_t k = 0; k < n; ++k) v.push_back(std::int32_t((w >> k) & 1u));
    return v;
}

// Both ends are included: range(2, 9) names the eight bit outputs of an 8-bit block. It is empty
// when first is above last.
std::vector<std::int32_t> range(std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = first; i <= last; ++i) v.push_back(i);
    return v;
}

} // namespace

TEST_F(Bits, EveryBlockRegistersWithItsProgIdAndName) {
    struct { const char* progId; const char* name; } expected[] = {
        {"Kuv.Masking.1", "Наложение маски"}, {"Kuv.BitToNumber.1", "Преобразователь набора битов в число"},
        {"Kuv.NumberToBit.1", "Преобразователь числа в набор битов"}, {"Kuv.BitValue.1", "Двоичное число"},
        {"Kuv.ColorRGB.1", "Преобразование цвета"}};
    std::set<CLSID> clsids;
    for (const auto& e : expected) {
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        ASSERT_TRUE(rec) << e.progId;
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        // The insert reports false for an id that is already in the set, so two blocks sharing a
        // class id would fail here.
        EXPECT_TRUE(clsids.insert(rec->clsid).second);
    }
}

// ---- mask ------------------------------------------------------------------------------------------

TEST_F(Bits, MaskOfTruncatedNumbers) {
    struct Case { float number, mask; std::int32_t logic; float masked; };
    const float nan = std::nanf("");
    // Both inputs are cut to 32-bit integers towards zero and then combined with AND. Output 4
    // sends the result, output 3 whether it is non-zero: 13 & 6 is 1101 & 0110 = 4, so 1 and 4;
    // -2.9 becomes -2, which the mask -1 leaves as it is. In the last row the number becomes
    // INT_MIN, whose lowest bit is 0.
    const Case cases[] = {
        {13, 6, 1, 4}, {8, 7, 0, 0}, {-1, 255, 1, 255}, {2.9f, 3, 1, 2}, {-2.9f, -1, 1, -2},
        {3.0e9f, -1, 1, -2147483648.0f},        // beyond 32 bits: INT_MIN
        {nan, -1, 1, -2147483648.0f},           // NaN: INT_MIN
        {-3.0e9f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        BitRig r = rig(QStringLiteral("Kuv.Masking.1"), {3, 4});
        // The mask goes in first, so the last value on each output comes from the pair, not from a
        // number with the mask still at 0.
        host.sendFloat(*r.block, 2, c.mask);
        host.sendFloat(*r.block, 1, c.number);
        ASSERT_NE(r.at(3).last(8), nullptr);
        ASSERT_NE(r.at(4).last(8), nullptr);
        EXPECT_EQ(r.at(3).last(8)->type, VT_KUV_LONG);
        EXPECT_EQ(r.at(3).last(8)->value, c.logic) << c.number << " & " << c.mask;
        EXPECT_EQ(r.at(4).last(8)->type, VT_KUV_FLOAT);
        // Exact comparison is fine here: each expected result is a small integer or a power of
        // two, which a float holds without rounding.
        EXPECT_EQ(r.at(4).last(8)->asFloat(), c.masked) << c.number << " & " << c.mask;
        EXPECT_EQ(r.at(4).last(8)->text, helpOf(host, *r.block));
    }
    // A long is read by its bits as a tiny float: 0.
    BitRig r = rig(QStringLiteral("Kuv.Masking.1"), {3, 4});
    host.sendFloat(*r.block, 2, -1);
    // The 5 is not converted. Its bits taken as a float give about 7e-45, which is cut to 0, and
    // the first operand then reads 0 as well.
    host.sendLong(*r.block, 1, 5);
    EXPECT_EQ(r.at(4).last(8)->asFloat(), 0.0f);
    EXPECT_EQ(host.get(*r.block, 3).toInt(), 0);
}

TEST_F(Bits, MaskReactionsAndNoPulls) {
    BitRig r = rig(QStringLiteral("Kuv.Masking.1"), {3, 4});
    host.sendFloat(*r.block, 1, 6);
    host.sendFloat(*r.block, 1, 6);
    EXPECT_EQ(r.at(4).received.size(), 2u) << "each value sends both outputs, changed or not";
    EXPECT_EQ(r.at(3).received.size(), 2u);

    // Property 2 switches the reaction to the second operand, the mask. Switched off, a new mask
    // is stored but sends nothing until a number arrives.
    ASSERT_EQ(host.put(*r.block, 2, Variant(false)), S_OK);
    EXPECT_EQ(host.get(*r.block, 2).boolVal(), 0);
    host.sendFloat(*r.block, 2, 2);
    EXPECT_EQ(r.at(4).received.size(), 2u) << "the mask is stored silently";
    EXPECT_EQ(host.get(*r.block, 4).toInt(), 2);
    host.sendFloat(*r.block, 1, 7);
    EXPECT_EQ(r.at(4).last(8)->asFloat(), 2.0f) << "the next number uses it";

    // The setters only store.
    host.put(*r.block, 3, Variant(std::int32_t(255)));
    host.put(*r.block, 4, Variant(std::int32_t(15)));
    // Two sends from the start and one from the 7; neither the silent mask nor the two property
    // writes added any.
    EXPECT_EQ(r.at(4).received.size(), 3u);

    // Nothing is kept in the contact records: a pull gets nothing.
    r.at(3).clear();
    r.at(4).clear();
    pull(*r.block, 3);
    pull(*r.block, 4);
    EXPECT_TRUE(r.at(3).received.empty());
    EXPECT_TRUE(r.at(4).received.empty());
}

TEST_F(Bits, MaskPersistsItsFourProperties) {
    auto& b = host.create(QStringLiteral("Kuv.Masking.1"));
    EXPECT_TRUE(host.get(b, 1).toBool());
    EXPECT_TRUE(host.get(b, 2).toBool());
    EXPECT_EQ(host.get(b, 3).toInt(), 0);
    EXPECT_EQ(host.get(b, 4).toInt(), 0);
    host.put(b, 1, Variant(false));
    host.put(b, 3, Variant(std::int32_t(-7)));
    host.put(b, 4, Variant(std::int32_t(0xF0)));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_EQ(bag.find(QStringLiteral("Реакция на изменение первого операнда"))->toInt(), 0);
    // Compared with "not 0" because a true variant boolean may read as -1 and not as 1.
    EXPECT_NE(bag.find(QStringLiteral("Реакция на изменение второго операнда"))->toInt(), 0);
    // The operands are saved under their Russian property names as signed 32-bit integers. These
    // keys are the storage format, so renaming a property would make saved projects lose its
    // value.
    EXPECT_EQ(bag.find(QStringLiteral("Первый операнд"))->toInt(), -7);
    EXPECT_EQ(bag.find(QStringLiteral("Второй операнд"))->toInt(), 0xF0);
    EXPECT_EQ(bag.find(QStringLiteral("Первый операнд"))->vt(), VT_I4);

    auto& other = host.create(QStringLiteral("Kuv.Masking.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_FALSE(host.get(other, 1).toBool());
    EXPECT_EQ(host.get(other, 3).toInt(), -7);
    EXPECT_EQ(host.get(other, 4).toInt(), 0xF0);

    auto& d = host.create(QStringLiteral("Kuv.Masking.1"), false);
    const auto& pins = announced(host, d);
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Число"));
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Маска"));
    EXPECT_EQ(pins.at(3).name, pins.at(4).name);
    EXPECT_EQ(pins.at(3).description, QStringLiteral("На выходе результат маскирования"));
    EXPECT_EQ(pins.at(3).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(4).contactType, OUT_SIGNAL);
    // The position is the contact's rank on its side divided by the number of contacts there plus
    // one: the second of two outputs lies at 2/3. The other blocks below follow the same rule.
    EXPECT_EQ(pins.at(4).y, 2.0f / 3.0f);
    EXPECT_EQ(pins.at(5).contactType, IN_MANAGE);
}

// ---- bit-set converters ------------------------------------------------------------------------------------

TEST_F(Bits, BitsToNumberSendsTheRawWord) {
    struct Case { const char* quantity; std::vector<std::pair<std::int32_t, std::int32_t>> bits; std::uint32_t word; };
    // Input n stands for bit n - 2, so inputs 2 and 4 give 1 + 4 = 5. In the second row bit 0 is
    // set and cleared again, which leaves only bit 7. Negative zero counts as set because its sign
    // bit makes the word non-zero.
    const Case cases[] = {
        {"8", {{2, 1}, {4, 1}}, 5},
        {"8", {{2, 1}, {2, 0}, {9, 7}}, 0x80},                       // any non-zero word sets the bit
        {"8", {{3, floatBits(-0.0f)}}, 2},                            // a float counts by its bits
        {"8", {{10, 1}}, 0},                                           // no bit 8: nothing sent
        {"32", {{33, 1}, {2, 1}}, 0x80000001u},                       // bit 31 is the sign bit
        {"16", {{17, 1}}, 0x8000},
    };
    for (const Case& c : cases) {
        BitRig r = rig(QStringLiteral("Kuv.BitToNumber.1"), {1});
        host.put(*r.block, 1, Variant(QString::fromLatin1(c.quantity)));
        for (const auto& [pin, word] : c.bits) sendWord(*r.block, pin, word, VT_KUV_LONG);
        const Received* got = r.at(1).last(8);
        // A zero word in the table marks the case in which no message may arrive, not one that
        // sends the number 0.
        if (c.word == 0) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr) << c.quantity;
        EXPECT_EQ(got->type, VT_KUV_FLOAT) << "the integer's bits under type code 1";
        // The raw word is compared, not asFloat(): the integer's bits travel unconverted under the
        // float type, so read as a float a 5 would look like almost nothing.
        EXPECT_EQ(std::uint32_t(got->value), c.word);
        EXPECT_EQ(got->text, helpOf(host, *r.block));
    }
}

TEST_F(Bits, NumberToBitsSendsEveryBitOnEveryValue) {
    struct Case { const char* quantity; std::int32_t word; std::int32_t bits; std::vector<std::int32_t> expected; };
    // The input word is split without any conversion. 0x1FF has nine bits set, yet an 8-bit block
    // sends eight, so the ninth probe stays at -1. The float 1.0 yields its own bit pattern, not
    // the number 1.
    const Case cases[] = {
        {"8", 0x1FF, 9, {1, 1, 1, 1, 1, 1, 1, 1, -1}},                  // bit 8 is not sent
        {"8", 5, 8, {1, 0, 1, 0, 0, 0, 0, 0}},
        {"32", -1, 32, std::vector<std::int32_t>(32, 1)},
        {"32", floatBits(1.0f), 32, bitsOfWord(0x3F800000u, 32)},     // the word's bits, whatever the type
    };
    for (const Case& c : cases) {
        // Bit k leaves on output k + 2, hence the range up to bits + 1. The first row asks for one
        // probe more than the block has bits.
        BitRig r = rig(QStringLiteral("Kuv.NumberToBit.1"), range(2, c.bits + 1));
        host.put(*r.block, 1, Variant(QString::fromLatin1(c.quantity)));
        sendWord(*r.block, 1, c.word, VT_KUV_FLOAT);
        EXPECT_EQ(bitsOf(r.sinks, c.bits), c.expected) << c.quantity << " " << c.word;
        sendWord(*r.block, 1, c.word, VT_KUV_FLOAT);
        EXPECT_EQ(r.at(2).received.size(), 2u) << "sent again, unchanged";
        EXPECT_EQ(r.at(2).last(8)->type, VT_KUV_LONG);
    }
    // Chained, the pair reproduces the low bits of the number.
    auto& toBits = host.create(QStringLiteral("Kuv.NumberToBit.1"));
    auto& toNumber = host.create(QStringLiteral("Kuv.BitToNumber.1"));
    host.put(toBits, 1, Variant(QStringLiteral("16")));
    host.put(toNumber, 1, Variant(QStringLiteral("16")));
    // Contacts 2 to 17 carry bits 0 to 15 on both blocks, so equal numbers are linked.
    for (std::int32_t n = 2; n <= 17; ++n) host.link(toBits, n, toNumber, n);
    TestHost::Component* sc = nullptr;
    Probe& sink = host.createProbe(true, 0, &sc);
    host.link(toNumber, 1, *sc, 8);
    sendWord(toBits, 1, 0x7A5C3, VT_KUV_LONG);
    ASSERT_NE(sink.last(8), nullptr);
    // Only the low 16 bits pass: 0x7A5C3 loses its leading 7. The last value is the one to
    // compare, since the bits reach the second block one after another.
    EXPECT_EQ(sink.last(8)->value, 0xA5C3);
}

TEST_F(Bits, QuantityIsAChoiceAndRebuildsTheContacts) {
    auto& b = host.create(QStringLiteral("Kuv.BitToNumber.1"), false);
    EXPECT_EQ(host.get(b, 1).toString(), QStringLiteral("8"));
    EXPECT_EQ(announced(host, b).size(), 9u);
    EXPECT_EQ(announced(host, b).at(2).name, QStringLiteral("Бит 0"));
    EXPECT_EQ(announced(host, b).at(9).name, QStringLiteral("Бит 7"));
    EXPECT_EQ(announced(host, b).at(9).description, QStringLiteral("Битовый вход"));
    EXPECT_EQ(announced(host, b).at(9).y, 8.0f / 9.0f);
    EXPECT_EQ(announced(host, b).at(1).kind, CONTACT_OUTPUT);
    QString name, doc;
    b.dispatch()->GetTypeInfo()->GetDocumentation(1, &name, &doc);
    // The property's description doubles as its list of choices, and the same text is the key
    // under which the count is saved.
    EXPECT_EQ(doc, QStringLiteral("Количество бит:8;16;32;"));

    struct Case { const char* text; const char* expected; };
    // The match is exact, and any other text selects 8 instead of keeping the old count: after 32,
    // "16 " with a trailing space gives 8. The final 16 is the starting point for the step down
    // that follows.
    const Case cases[] = {{"16", "16"}, {"32", "32"}, {"16 ", "8"}, {"64", "8"}, {"", "8"}, {"Восемь", "8"}, {"16", "16"}};
    for (const Case& c : cases) {
        ASSERT_EQ(host.put(b, 1, Variant(QString::fromUtf8(c.text))), S_OK);
        EXPECT_EQ(host.get(b, 1).toString(), QString::fromLatin1(c.expected)) << c.text;
    }

    // Going down blanks every number above the new count up to 33, then reports the contacts.
    host.clearEvents();
    host.put(b, 1, Variant(QStringLiteral("8")));
    auto events = pinEvents(host, b);
    // Contacts 10 to 33 are blanked first, 24 in all, although a 16-bit block only reached 17.
    // Then the nine remaining contacts, the number and its eight bits, are reported. In each pair
    // true means blanked.
    ASSERT_EQ(events.size(), 24u + 9u);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(events[i], std::make_pair(std::int32_t(10 + i), true));
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(events[24 + i], std::make_pair(std::int32_t(1 + i), false));

    auto& n = host.create(QStringLiteral("Kuv.NumberToBit.1"), false);
    host.put(n, 1, Variant(QStringLiteral("32")));
    EXPECT_EQ(announced(host, n).at(33).name, QStringLiteral("Бит 31"));
    EXPECT_EQ(announced(host, n).at(33).kind, CONTACT_OUTPUT);
    EXPECT_EQ(announced(host, n).at(33).description, QStringLiteral("Битовый выход"));
    EXPECT_EQ(announced(host, n).at(1).description, QStringLiteral("Входное значение"));
}

TEST_F(Bits, BitsSetUnderALargerCountStayInTheSum) {
    BitRig r = rig(QStringLiteral("Kuv.BitToNumber.1"), {1});
    host.put(*r.block, 1, Variant(QStringLiteral("16")));
    sendWord(*r.block, 14, 1, VT_KUV_LONG);      // bit 12
    host.put(*r.block, 1, Variant(QStringLiteral("8")));
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    ASSERT_NE(r.at(1).last(8), nullptr);
    // Bit 12 was set while the block had 16 bits. The smaller count limits which inputs are taken
    // but does not mask the word, so the sum is 4096 + 1.
    EXPECT_EQ(r.at(1).last(8)->value, 4096 + 1);
    host.runMode(*r.block, true);
    // Any accepted bit makes the block send again, so a zero on bit 1 brings out the stored word
    // without adding to it.
    sendWord(*r.block, 3, 0, VT_KUV_LONG);
    EXPECT_EQ(r.at(1).last(8)->value, 4096 + 1) << "nor does a run-mode switch clear them";
}

TEST_F(Bits, BitSetPersistsItsCountAndReadsOnlyValidOnes) {
    auto& b = host.create(QStringLiteral("Kuv.NumberToBit.1"));
    host.put(b, 1, Variant(QStringLiteral("16")));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    // The choice is text to the outside but is saved as a plain integer.
    EXPECT_EQ(bag.find(QStringLiteral("Количество бит:8;16;32;"))->toInt(), 16);
    EXPECT_EQ(bag.find(QStringLiteral("Количество бит:8;16;32;"))->vt(), VT_I4);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);

    auto& other = host.create(QStringLiteral("Kuv.NumberToBit.1"), false);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, 1).toString(), QStringLiteral("16"));
    // Nine contacts are those of the default 8 bits: the count reads 16 while the announced
    // contacts stay as they were. The bit value block further down differs and rebuilds them on
    // load.
    EXPECT_EQ(announced(host, other).size(), 9u) << "loading stores the number only";

    // A stored count other than 8, 16 or 32 reads as 8: no bit beyond the word is touched.
    for (std::int32_t stored : {100, 64, -5, 0}) {
        BitRig n = rig(QStringLiteral("Kuv.NumberToBit.1"), range(2, 11));
        PropertyBag odd;
        // The bag holds no _Version entry, and the count is read all the same.
        odd.set(QStringLiteral("Количество бит:8;16;32;"), Variant(stored));
        ASSERT_EQ(persist(*n.block)->Load(odd), S_OK);
        EXPECT_EQ(host.get(*n.block, 1).toString(), QStringLiteral("8")) << stored;
        sendWord(*n.block, 1, -1, VT_KUV_LONG);
        EXPECT_EQ(bitsOf(n.sinks, 10), (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1, 1, 1, -1, -1})) << stored;

        BitRig t = rig(QStringLiteral("Kuv.BitToNumber.1"), {1});
        ASSERT_EQ(persist(*t.block)->Load(odd), S_OK);
        // Contacts 50 and 34 would be bits 48 and 32, both outside a 32-bit word. With a stored
        // count of 100 taken as it is, they would pass as inputs.
        sendWord(*t.block, 50, 1, VT_KUV_LONG);
        sendWord(*t.block, 34, 1, VT_KUV_LONG);
        EXPECT_TRUE(t.at(1).received.empty()) << stored << ": bits beyond the count are not taken";
    }
}

// ---- bit value ------------------------------------------------------------------------------------------------

TEST_F(Bits, BitValueSendsTheLowBitsOfTheTruncatedNumber) {
    struct Case { std::int32_t quantity; std::int32_t word; std::vector<std::int32_t> expected; };
    const float nan = std::nanf("");
    // The pattern of INT_MIN, in which only bit 31 is set; NaN and numbers beyond 32 bits turn
    // into it.
    std::vector<std::int32_t> sign(32, 0);
    sign[31] = 1;
    // Here the word is read as a float and cut to an integer first, unlike in the plain converter.
    // 10 is 1010 in binary and leaves lowest bit first as 0, 1, 0, 1. For -2 the lowest bit is 0,
    // so a single output sends 0.
    const Case cases[] = {
        {4, floatBits(10.0f), {0, 1, 0, 1}},
        {3, floatBits(5.0f), {1, 0, 1}},
        {3, floatBits(5.9f), {1, 0, 1}},                           // truncated
        {32, floatBits(-1.0f), std::vector<std::int32_t>(32, 1)},  // two's complement
        {3, 5, {0, 0, 0}},                                         // a long read as a tiny float
        {32, floatBits(nan), sign},                                // NaN: INT_MIN
        {32, floatBits(3.0e9f), sign},                             // beyond 32 bits: INT_MIN
        {1, floatBits(-2.0f), {0}},
    };
    for (const Case& c : cases) {
        BitRig r = rig(QStringLiteral("Kuv.BitValue.1"), {}, false);
        host.put(*r.block, 1, Variant(c.quantity));
        // The probes are linked only after the count is set, because setting it rebuilds the
        // contacts.
        for (std::int32_t n = 2; n <= c.quantity + 1; ++n) {
            TestHost::Component* pc = nullptr;
            r.sinks[n] = &host.createProbe(true, 0, &pc);
            host.link(*r.block, n, *pc, 8);
        }
        sendWord(*r.block, 1, c.word, VT_KUV_FLOAT);
        EXPECT_EQ(bitsOf(r.sinks, c.quantity), c.expected) << c.quantity << " " << bitsFloat(c.word);
        EXPECT_EQ(r.at(2).last(8)->text, helpOf(host, *r.block));
        EXPECT_EQ(r.at(2).last(8)->type, VT_KUV_LONG);
    }
}

TEST_F(Bits, BitQuantityIsBoundedAndRebuildsTheContacts) {
    auto& b = host.create(QStringLiteral("Kuv.BitValue.1"), false);
    EXPECT_EQ(host.get(b, 1).toInt(), 1);
    ASSERT_EQ(announced(host, b).size(), 2u);
    // Names count from 1 here, so output 2 is "Бит 1"; the converters above call the same contact
    // "Бит 0".
    EXPECT_EQ(announced(host, b).at(2).name, QStringLiteral("Бит 1"));
    EXPECT_EQ(announced(host, b).at(2).description, QStringLiteral("1 бит числа"));
    EXPECT_FALSE(announced(host, b).at(1).flag1) << "the input made at creation";

    struct Case { std::int32_t asked, taken; };
    // An out-of-range count is moved to the nearest limit of 1 to 32, so 33 gives 32 and -3 gives
    // 1. The converters would fall back to their default instead.
    const Case cases[] = {{0, 1}, {-3, 1}, {8, 8}, {32, 32}, {33, 32}, {1000, 32}, {INT32_MAX, 32}, {INT32_MIN, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(host.put(b, 1, Variant(c.asked)), S_OK);
        EXPECT_EQ(host.get(b, 1).toInt(), c.taken) << c.asked;
    }

    host.put(b, 1, Variant(std::int32_t(32)));
    // The map is ordered by contact number, so its last entry is the highest contact: 32 bits plus
    // the input make 33.
    EXPECT_EQ(announced(host, b).rbegin()->first, 33) << "no contact beyond bit 31";
    EXPECT_EQ(announced(host, b).at(33).name, QStringLiteral("Бит 32"));
    EXPECT_EQ(announced(host, b).at(33).description, QStringLiteral("32 бит числа"));
    EXPECT_TRUE(announced(host, b).at(1).flag1) << "the input made by a rebuild";

    host.put(b, 1, Variant(std::int32_t(8)));
    host.clearEvents();
    host.put(b, 1, Variant(std::int32_t(3)));
    // Going from 8 bits to 3 blanks only the contacts that existed, from the highest down. The
    // converters blank upwards and always to 33, so the two event orders are not interchangeable.
    std::vector<std::pair<std::int32_t, bool>> expected = {{9, true}, {8, true}, {7, true}, {6, true}, {5, true},
                                                           {1, false}, {2, false}, {3, false}, {4, false}};
    EXPECT_EQ(pinEvents(host, b), expected) << "9 down to 5 blanked, then the contacts reported";
    EXPECT_EQ(announced(host, b).at(4).y, 3.0f / 4.0f);

    // Capped at 32 bits, an input with every bit set sends exactly 32 outputs.
    BitRig r = rig(QStringLiteral("Kuv.BitValue.1"), {}, false);
    host.put(*r.block, 1, Variant(std::int32_t(40)));
    // Probes go up to output 41, as if all 40 requested bits existed; the last eight must stay
    // silent.
    for (std::int32_t n = 2; n <= 41; ++n) {
        TestHost::Component* pc = nullptr;
        r.sinks[n] = &host.createProbe(true, 0, &pc);
        host.link(*r.block, n, *pc, 8);
    }
    sendWord(*r.block, 1, floatBits(-1.0f), VT_KUV_FLOAT);
    std::vector<std::int32_t> bits = bitsOf(r.sinks, 40);
    EXPECT_EQ(std::vector<std::int32_t>(bits.begin(), bits.begin() + 32), std::vector<std::int32_t>(32, 1));
    EXPECT_EQ(std::vector<std::int32_t>(bits.begin() + 32, bits.end()), std::vector<std::int32_t>(8, -1));
}

TEST_F(Bits, BitValuePersistsItsCountAndRebuildsOnLoad) {
    auto& b = host.create(QStringLiteral("Kuv.BitValue.1"), false);
    host.put(b, 1, Variant(std::int32_t(6)));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Количество бит"))->toInt(), 6);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);

    struct Case { std::uint32_t version; std::int32_t stored, taken; };
    // A stored count passes the same limits as the setter: 1000 becomes 32 and -4 becomes 1. Under
    // version 0x20000 the stored 6 is not taken, and the count stays at its default of 1.
    const Case cases[] = {{0x30000, 6, 6}, {0x30000, 1000, 32}, {0x30000, -4, 1}, {0x20000, 6, 1}};
    for (const Case& c : cases) {
        auto& other = host.create(QStringLiteral("Kuv.BitValue.1"), false);
        PropertyBag in;
        in.set(QStringLiteral("_Version"), Variant(c.version));
        in.set(QStringLiteral("Количество бит"), Variant(c.stored));
        ASSERT_EQ(persist(other)->Load(in), S_OK);
        EXPECT_EQ(host.get(other, 1).toInt(), c.taken) << c.stored;
        EXPECT_EQ(announced(host, other).rbegin()->first, c.taken + 1) << "a load rebuilds the contacts";
    }
}

// ---- colour ---------------------------------------------------------------------------------------------------

TEST_F(Bits, ColourFromTheLowBytesOfTheIntensities) {
    struct Case { float red, green, blue; std::uint32_t colour; };
    const float nan = std::nanf("");
    // Each intensity is cut to an integer and only its low byte is used, red lowest, then green,
    // then blue: 255, 128, 64 gives 0x4080FF. There is no limiting to 255: 300.9 becomes 300,
    // whose low byte is 44, and 256 becomes 0. NaN and 1e10 turn into INT_MIN, whose low byte is
    // 0.
    const Case cases[] = {
        {255, 0, 0, 255}, {0, 0, 255, 255u << 16}, {255, 128, 64, 0x4080FF}, {0, 0, 300.9f, 44u << 16},
        {256, 0, 0, 0}, {-1, 0, 0, 255}, {255, 255, 255, 0xFFFFFF}, {nan, 1, 0, 0x100}, {1e10f, 0, 2, 0x20000},
    };
    for (const Case& c : cases) {
        BitRig r = rig(QStringLiteral("Kuv.ColorRGB.1"), {4});
        host.sendFloat(*r.block, 1, c.red);
        host.sendFloat(*r.block, 2, c.green);
        host.sendFloat(*r.block, 3, c.blue);
        // The colour goes out after each input with the others at their current values, so only
        // the last of the three messages holds the whole colour.
        ASSERT_EQ(r.at(4).received.size(), 3u) << "every input sends the colour";
        const Received& got = r.at(4).received.back();
        EXPECT_EQ(got.type, VT_KUV_FLOAT);
        // A colour has at most 24 bits, which a float holds exactly, so no rounding can blur the
        // comparison.
        EXPECT_EQ(got.asFloat(), float(c.colour)) << c.red << " " << c.green << " " << c.blue;
        EXPECT_EQ(got.text, helpOf(host, *r.block));
    }
    BitRig r = rig(QStringLiteral("Kuv.ColorRGB.1"), {4});
    host.sendLong(*r.block, 1, 200);
    EXPECT_EQ(r.at(4).last(8)->asFloat(), 0.0f) << "a long is read as a tiny float";
    EXPECT_EQ(host.get(*r.block, 1).toInt(), 0);
}

TEST_F(Bits, ColourSettersSendOnlyWhileRunning) {
    BitRig r = rig(QStringLiteral("Kuv.ColorRGB.1"), {4});
    ASSERT_EQ(host.put(*r.block, 2, Variant(std::int32_t(200))), S_OK);
    EXPECT_EQ(host.get(*r.block, 2).toInt(), 200);
    EXPECT_TRUE(r.at(4).received.empty()) << "design: stored only";
    host.start();
    // Drops whatever the start itself may have sent, so the count below belongs to the one
    // property write.
    r.at(4).clear();
    host.put(*r.block, 3, Variant(std::int32_t(0x1FF)));
    ASSERT_EQ(r.at(4).received.size(), 1u);
    // Blue 0x1FF contributes only its low byte, 0xFF, and green is the 200 stored before the
    // start: together 0xFFC800.
    EXPECT_EQ(r.at(4).received[0].asFloat(), float(0xFF0000 | 200 << 8));
    EXPECT_EQ(host.get(*r.block, 3).toInt(), 0x1FF) << "the whole long is kept";

    // Nothing persisted, nothing answered on a pull.
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    // The intensities live only as long as the block. Saving one under its property name would
    // change the storage format and fail here.
    for (const auto& [key, value] : bag.items()) EXPECT_FALSE(key.startsWith(QStringLiteral("Интенсивность"))) << key.toStdString();
    r.at(4).clear();
    pull(*r.block, 4);
    EXPECT_TRUE(r.at(4).received.empty());

    auto& d = host.create(QStringLiteral("Kuv.ColorRGB.1"), false);
    const auto& pins = announced(host, d);
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Red"));
    EXPECT_EQ(pins.at(3).y, 0.75f);
    EXPECT_EQ(pins.at(4).name, QStringLiteral("Цвет"));
    EXPECT_EQ(pins.at(4).valueKind, VALUE_LONG);
    QString name, doc;
    d.dispatch()->GetTypeInfo()->GetDocumentation(1, &name, &doc);
    EXPECT_EQ(doc, QStringLiteral("Интенсивность красной составляющей цвета (от 0 до 255)"));
}
