// The algorithm framework: the clamp/snap/NaN rules of typed parameters, their
// construction and assignment, text parameters, configuration blocks over a
// structure, and SetConfig keeping the own limits and refusing other types.
#include <AlgorithmFramework.h>
#include <KuvTools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kuv::algorithm::dsp::seismo;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// A configuration structure: f32 at 40, f64 at 48, u32 at 56, char[32] at 60, char[64] at 92.
constexpr std::uint32_t kType = 0x10077;
// A multiple of 8, because the buffers are made of kSize / 8 = 21 words of 64 bits. The last field
// ends at 92 + 64 = 156, inside the structure.
constexpr std::uint32_t kSize = 168;

// A block whose limits are narrow enough for the configurations below to break them: a threshold
// of 150 is over its maximum, a window of 0.25 under its minimum, and a mode of 5 is not in its
// set.
struct TestBlock : CAlgorithmParameterSet {
    TestBlock() : CAlgorithmParameterSet(kType, kSize) {}
    CAlgorithmParameter<float> threshold{2.0f, 100.0f, "The threshold value for ratio accel peak value", 10.0f};
    CAlgorithmParameter<double> window{0.5, 60.0, 5.0};
    CAlgorithmParameter<std::uint32_t> mode{0, 10, 0, {1, 4, 8}};
    CTextParameter32 station{"station", "ST01"};
    CTextParameter64 topObject{"object"};
    // Ties each parameter to its byte offset. The pointers lead to the members of this very
    // object, so the list must not be used for another block or outlive this one. The name given
    // here is the one that write errors quote, "nameTopObject" and not the parameter's own
    // "object".
    std::vector<Field> Fields() override {
        return {{"threshold", 40, &threshold}, {"window", 48, &window}, {"mode", 56, &mode},
                {"station", 60, &station}, {"nameTopObject", 92, &topObject}};
    }
};

// Room for one structure, zeroed at the start. The 64-bit words give the alignment that the cast
// to KuvHeader needs.
struct Structure {
    std::uint64_t words[kSize / 8] = {};
    KuvHeader* h() { return reinterpret_cast<KuvHeader*>(words); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(words); }
    template <class T>
    void put(std::uint32_t at, T v) { std::memcpy(bytes() + at, &v, sizeof v); }
    // Copies the terminator too and does not check the length, so a station text may have at most
    // 31 characters before it runs into the next field.
    void text(std::uint32_t at, const char* t) { std::memcpy(bytes() + at, t, std::strlen(t) + 1); }
};

// Opens, fills and closes a structure, in that order. Closing comes last because a byte changed
// afterwards makes the structure invalid, as the bad CRC case further down shows.
Structure makeConfig(std::uint32_t type, float threshold, double window, std::uint32_t mode, const char* station) {
    Structure s;
    // EXPECT and not ASSERT, since ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(ktOpenStructure(s.h(), type, kSize), 0);
    // Set after opening, which writes an id of its own: a freshly opened header has module id
    // 0xFFFFFFFF.
    s.h()->id = {0x1122334455667788ull, 0xAABBCCDD, 3, 7};
    s.put(40, threshold);
    s.put(48, window);
    s.put(56, mode);
    s.text(60, station);
    s.text(92, "top");
    EXPECT_EQ(ktCloseStructure(s.h()), 0);
    return s;
}

// The smallest algorithm with a configuration: ApplyConfig passes the incoming values through the
// rules of block and rebuilds own from the result.
class TestAlgorithm : public CCustomAlgorithm {
public:
    int SetConfig(const KuvHeader* config, double time) override { return ApplyConfig(block, config, time, own); }
    TestBlock block;
    CAlgorithmStructure own;
};

} // namespace

TEST(AlgorithmParameter, ClampSnapAndNaN) {
    struct Case {
        double v, want;
    };
    {
        // The arguments are minimum, maximum and default. NaN has no nearest limit, so it gives
        // the default 10, while the infinities go to the limits.
        CAlgorithmParameter<double> p(2, 100, 10);
        for (Case c : {Case{150, 100}, Case{1, 2}, Case{NaN, 10}, Case{2, 2}, Case{100, 100}, Case{55.5, 55.5},
                       Case{-INFINITY, 2}, Case{INFINITY, 100}}) {
            p.SetValue(c.v);
            EXPECT_EQ(p.m_value, c.want) << c.v;
        }
    }
    {
        // Clamping is followed by a snap to the nearest member of the set: -3 becomes -1 and then
        // 0, and 0.5, halfway between 0 and 1, becomes 1.
        CAlgorithmParameter<float> p(-1, 1, 0, {0, 1});
        for (Case c : {Case{0.5, 1}, Case{0.4, 0}, Case{7, 1}, Case{-3, 0}, Case{1, 1}, Case{NaN, 0}}) {
            p.SetValue(float(c.v));
            EXPECT_EQ(p.m_value, float(c.want)) << c.v;
        }
        CAlgorithmParameter<float> q(0, 100, 50, {10, 20, 40});
        EXPECT_EQ(q.m_default, 40.0f);   // the default snapped
        // 15 and 30 lie halfway between two members and go up, while 29 is 9 away from 20 and 11
        // from 40 and goes down. NaN gives 40, the default after snapping, not the 50 that was
        // passed in.
        for (Case c : {Case{15, 20}, Case{14.9, 10}, Case{30, 40}, Case{29, 20}, Case{NaNf, 40}}) {
            q.SetValue(float(c.v));
            EXPECT_EQ(q.m_value, float(c.want)) << c.v;
        }
    }
    {
        CAlgorithmParameter<std::uint32_t> p(3, 9, 5);
        p.SetValue(0);
        EXPECT_EQ(p.m_value, 3u);
        // Read as a signed number this would be -16 and end at the minimum 3, so the result 9
        // shows that the comparison is unsigned.
        p.SetValue(0xFFFFFFF0u);
        EXPECT_EQ(p.m_value, 9u);
        CAlgorithmParameter<std::uint32_t> s(0, 100, 0, {3, 5});
        s.SetValue(4);
        EXPECT_EQ(s.m_value, 5u);   // the tie goes to the larger
        // Clamped to 100 first, then snapped to 5, the largest member, although the limits reach
        // much further.
        s.SetValue(1000);
        EXPECT_EQ(s.m_value, 5u);
    }
}

TEST(AlgorithmParameter, InitialValues) {
    // Without a default the start value is 0 where the range allows it, and the minimum otherwise.
    // For -5 to -2 that is -5, even though -2 lies nearer to 0. A set then applies as well, so {3,
    // 5} turns the 0 into 3.
    EXPECT_EQ(CAlgorithmParameter<std::uint32_t>(0, 10).m_value, 0u);
    EXPECT_EQ(CAlgorithmParameter<std::uint32_t>(0, 10, CAlgorithmParameter<std::uint32_t>::NotSet, {3, 5}).m_value, 3u);
    EXPECT_EQ(CAlgorithmParameter<std::uint32_t>(4, 10).m_value, 4u);
    EXPECT_EQ(CAlgorithmParameter<double>(-5, 5).m_value, 0.0);
    EXPECT_EQ(CAlgorithmParameter<double>(2, 5).m_value, 2.0);
    EXPECT_EQ(CAlgorithmParameter<double>(-5, -2).m_value, -5.0);
    EXPECT_EQ(CAlgorithmParameter<float>(2, 5, 9).m_value, 5.0f);
    EXPECT_EQ(CAlgorithmParameter<float>(2, 5, 1).m_default, 2.0f);
    EXPECT_EQ(CAlgorithmParameter<float>(2, 5, NaNf).m_value, 2.0f);   // a NaN default counts as not set
    const CAlgorithmParameter<float> named(0, 1, "Порог", 0.5f);
    EXPECT_EQ(named.m_name, "Порог");

    // Gives true only for the expected message, so a constructor that succeeds or fails for
    // another reason makes the check fail.
    auto throwsLimits = [](auto make) {
        try {
            make();
        } catch (const std::exception& e) {
            return std::string(e.what()) == "Invalid parameters! Maximum value less than mimimum";
        }
        return false;
    };
    EXPECT_TRUE(throwsLimits([] { CAlgorithmParameter<float>(0, -1); }));
    EXPECT_TRUE(throwsLimits([] { CAlgorithmParameter<std::uint32_t>(5, 4, 4); }));
    // Comparisons with NaN are false, so a plain test for maximum < minimum would accept this
    // limit. It has to be refused like a reversed range.
    EXPECT_TRUE(throwsLimits([] { CAlgorithmParameter<double>(NaN, 1); }));
}

TEST(AlgorithmParameter, AssignmentAndRules) {
    CAlgorithmParameter<double> target(0, 10, 5);
    const CAlgorithmParameter<double> wide(-100, 100, "wide", 50);
    // The limits are taken over along with the value, which is why 50 arrives whole and is not cut
    // to the old maximum of 10.
    target = wide;
    EXPECT_EQ(target.m_min, -100);
    EXPECT_EQ(target.m_max, 100);
    EXPECT_EQ(target.m_name, "wide");
    EXPECT_EQ(target.m_value, 50);

    // The target's rules stay: a strict target keeps its value for a number outside the new range.
    using P = CAlgorithmParameter<double>;
    P strict(0, 10, "", 5, {}, &P::StrictRange, &P::StrictSet);
    strict.SetValue(11);
    EXPECT_EQ(strict.m_value, 5);
    strict.SetValue(NaN);
    EXPECT_EQ(strict.m_value, 5);
    strict.SetValue(7);
    EXPECT_EQ(strict.m_value, 7);
    P strictSet(0, 10, "", 2, {2, 4}, &P::StrictRange, &P::StrictSet);
    // The default rules would move 3 up to 4, as the larger of two equally near members. The
    // strict set rule keeps the 2.
    strictSet.SetValue(3);
    EXPECT_EQ(strictSet.m_value, 2);
    strictSet.SetValue(4);
    EXPECT_EQ(strictSet.m_value, 4);
    strict = P(0, 20, 15);
    EXPECT_EQ(strict.m_value, 15);
    // The assignment brought the range 0 to 20 but not the source's rules: clamping would give 20
    // here, and the strict rule keeps 15.
    strict.SetValue(25);
    EXPECT_EQ(strict.m_value, 15);

    // Empty rules do not disturb the construction. They show only when SetValue calls them, as the
    // exception of an empty std::function.
    P empty(0, 1, "", 0, {}, P::Policy(), P::Policy());
    EXPECT_THROW(empty.SetValue(1), std::bad_function_call);
}

TEST(AlgorithmParameter, TextParameter) {
    CTextParameter32 t("name", "abc");
    EXPECT_EQ(t.m_value, "abc");
    // The field of 32 bytes includes the terminator, so 31 characters are the most that fit. A
    // refused text leaves the old one in place.
    EXPECT_THROW(t.SetValue(std::string(32, 'x')), std::invalid_argument);
    EXPECT_EQ(t.m_value, "abc");
    t.SetValue(std::string(31, 'x'));
    EXPECT_EQ(t.m_value.size(), 31u);
    // The initial text is not held against the allowed set: the empty string is no member and is
    // still accepted, while SetValue refuses "Q".
    CTextParameter64 s("kind", "", {"P", "S"});
    EXPECT_EQ(s.m_value, "");
    try {
        s.SetValue("Q");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "New value is not member of allowed value set");
    }
    s.SetValue("S");
    EXPECT_EQ(s.m_value, "S");
    try {
        CTextParameter64 u;
        u.SetValue(std::string(64, 'y'));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "New value has invalid size");
    }
}

TEST(ParameterSet, WriteAndReadAStructure) {
    TestBlock b;
    // A block never loaded keeps the program id of a freshly opened header.
    auto words = b.WriteStructure();
    // The size is checked before the header and the fields are read through a cast pointer, as a
    // shorter buffer would be read past its end.
    ASSERT_EQ(words.size(), kSize / 8);
    const auto* h = reinterpret_cast<const KuvHeader*>(words.data());
    EXPECT_EQ(ktIsStructureValid(h), 0);
    EXPECT_EQ(h->type, kType);
    EXPECT_EQ(h->size, kSize);
    EXPECT_EQ(h->id.programId, 0u);
    EXPECT_EQ(h->id.moduleId, 0xFFFFFFFFu);
    float threshold;
    std::memcpy(&threshold, reinterpret_cast<const char*>(h) + 40, 4);
    EXPECT_EQ(threshold, 10.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + 60, "ST01");

    Structure cfg = makeConfig(kType, 150.0f, 0.25, 5, "ST07");
    TestBlock read;
    EXPECT_EQ(read.ReadStructure(cfg.h()), 0);
    // The block as a structure constructor reads it: unconstrained, the values as they are.
    EXPECT_EQ(read.threshold.m_value, 150.0f);
    // Reading a structure replaces the limits too. A block that must keep its own limits therefore
    // has to be filled through SetConfig.
    EXPECT_EQ(read.threshold.m_max, FLT_MAX);
    EXPECT_EQ(read.window.m_value, 0.25);
    EXPECT_EQ(read.mode.m_value, 5u);
    EXPECT_EQ(read.station.m_value, "ST07");
    EXPECT_EQ(read.topObject.m_value, "top");
    // The 64-bit program id is held in two halves: 0x1122334455667788 gives 0x55667788 as the low
    // one and 0x11223344 as the high one.
    EXPECT_EQ(read.m_programIdLow, 0x55667788u);
    EXPECT_EQ(read.m_programIdHigh, 0x11223344u);
    EXPECT_EQ(read.m_moduleId, 0xAABBCCDDu);
    EXPECT_EQ(read.m_programNumber, 3);
    EXPECT_EQ(read.m_moduleInstance, 7);
    auto again = read.WriteStructure();
    ASSERT_EQ(again.size(), kSize / 8);
    // Every byte has to agree, so the id in the header, the zeros behind the short texts and the
    // closing check value must all come out as makeConfig left them.
    EXPECT_EQ(std::memcmp(again.data(), cfg.words, kSize), 0);

    // Another type: every parameter unconstrained at 0, texts empty.
    Structure other = makeConfig(kType + 1, 150.0f, 0.25, 5, "ST07");
    // Unlike a refused SetConfig, this does not keep the earlier values: the 150 and "ST07" read
    // before are gone, so cfg is read again before the copy below.
    EXPECT_EQ(read.ReadStructure(other.h()), ALG_E_STRUCTURE_TYPE);
    EXPECT_EQ(read.threshold.m_value, 0.0f);
    EXPECT_EQ(read.station.m_value, "");

    // Block assignment: identity and every parameter.
    TestBlock copy;
    read.ReadStructure(cfg.h());
    copy = read;
    EXPECT_EQ(copy.m_moduleId, 0xAABBCCDDu);
    // The copy was built with a maximum of 100. The 150 survives because the unconstrained limits
    // come along with it.
    EXPECT_EQ(copy.threshold.m_value, 150.0f);
    EXPECT_EQ(copy.station.m_value, "ST07");

    TestBlock bad;
    bad.topObject.m_value = std::string(70, 'z');   // past the field (set behind SetValue's back)
    try {
        bad.WriteStructure();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "strcpy_s for nameTopObject failed");
    }
}

TEST(ParameterSet, SetConfigKeepsOwnLimitsAndRefusesOtherStructures) {
    TestAlgorithm a;
    Structure cfg = makeConfig(kType, 150.0f, 0.25, 5, "ST07");
    const double date = 46000.5;
    ASSERT_EQ(a.SetConfig(cfg.h(), date), 0);
    // The read values pass through the own rules.
    EXPECT_EQ(a.block.threshold.m_value, 100.0f);
    EXPECT_EQ(a.block.threshold.m_max, 100.0f);
    EXPECT_EQ(a.block.window.m_value, 0.5);
    EXPECT_EQ(a.block.mode.m_value, 4u);
    EXPECT_EQ(a.block.station.m_value, "ST07");
    EXPECT_EQ(a.block.m_moduleId, 0xAABBCCDDu);
    // A later SetValue is still clamped to the limits the parameter was built with.
    a.block.threshold.SetValue(1000.0f);
    EXPECT_EQ(a.block.threshold.m_value, 100.0f);
    a.block.threshold.SetValue(100.0f);
    // The own structure: rebuilt from the block, stamped and closed.
    const KuvHeader* own = a.own.Header();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ktIsStructureValid(own), 0);
    EXPECT_EQ(own->id.programId, 0x1122334455667788ull);
    double stamped = 0;
    ASSERT_EQ(ktGetStructureTimeLocal(own, &stamped), 0);
    EXPECT_NEAR(stamped, date, 1e-8);
    float threshold;
    std::memcpy(&threshold, reinterpret_cast<const char*>(own) + 40, 4);
    EXPECT_EQ(threshold, 100.0f);
    // A copy of the whole rebuilt structure, so that the refusals below can be checked down to the
    // time stamp and not just by the parameter values.
    const std::vector<std::uint64_t> before = a.own.words;

    // Refusals: nothing changes, the code comes back.
    Structure other = makeConfig(kType + 1, 3.0f, 1.0, 8, "X");
    Structure broken = makeConfig(kType, 3.0f, 1.0, 8, "X");
    // Byte 44 lies between the threshold (40 to 43) and the window (from 48), so no parameter
    // value changes and only the CRC is wrong.
    broken.bytes()[44] ^= 1;
    Structure shortOne;
    // Opened and closed properly with 96 bytes instead of 168, so type and CRC are right and the
    // size is the one reason to refuse it.
    ktOpenStructure(shortOne.h(), kType, 96);
    ktCloseStructure(shortOne.h());
    struct Case {
        const char* what;
        const KuvHeader* config;
        int code;
    };
    for (const Case& c : {Case{"another type", other.h(), ALG_E_STRUCTURE_TYPE},
                          Case{"bad CRC", broken.h(), ktIsStructureValid(broken.h())},
                          Case{"too short", shortOne.h(), ALG_E_STRUCTURE_SIZE}, Case{"null", nullptr, KT_E_ARGUMENT}}) {
        SCOPED_TRACE(c.what);
        // The code expected for the bad CRC comes from ktIsStructureValid itself. If that returned
        // 0, the comparison below would prove nothing.
        EXPECT_NE(c.code, 0);
        // The time differs from that of the accepted call, so a refused call that stamped the own
        // structure anew would show in its words.
        EXPECT_EQ(a.SetConfig(c.config, date + 1), c.code);
        EXPECT_EQ(a.block.threshold.m_value, 100.0f);
        EXPECT_EQ(a.block.threshold.m_min, 2.0f);
        EXPECT_EQ(a.block.mode.m_value, 4u);
        EXPECT_EQ(a.block.station.m_value, "ST07");
        EXPECT_EQ(a.block.m_moduleId, 0xAABBCCDDu);
        EXPECT_EQ(a.own.words, before);
    }

    // NaN in a field gives the default; a text without terminator or outside the set keeps the old one.
    Structure odd = makeConfig(kType, NaNf, 2.0, 1, "ST08");
    // Fills the 64 bytes of the last text without leaving a terminator. The structure then has to
    // be closed again, or it would be refused for its CRC before the text is looked at.
    std::memset(odd.bytes() + 92, 'q', 64);
    ktCloseStructure(odd.h());
    // A text that cannot be taken does not refuse the whole configuration: the call returns 0 and
    // the station still changes to "ST08".
    ASSERT_EQ(a.SetConfig(odd.h(), date), 0);
    EXPECT_EQ(a.block.threshold.m_value, 10.0f);
    EXPECT_EQ(a.block.topObject.m_value, "top");
    EXPECT_EQ(a.block.station.m_value, "ST08");

    // The root only validates.
    CCustomAlgorithm root;
    EXPECT_EQ(root.SetConfig(cfg.h(), date), 0);
    EXPECT_EQ(root.SetConfig(broken.h(), date), ktIsStructureValid(broken.h()));
}
