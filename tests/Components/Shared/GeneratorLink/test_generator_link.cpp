// The generator link's rules on their own: the put tolerance, device types and
// addresses (no overflow), the number menu (capped, checked), the channel text
// of a reported channel and safe integer codes.
#include <GeneratorLink.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::generator;


// The tolerance is relative: 100 to 100.004 differs by 4e-5 of the value and is no change, while
// 100.011 and 99.989 differ by 1.1e-4 and are. From 0 there is nothing to scale by, so even 1e-30
// counts as a change. A NaN or an infinity on either side gives false.
TEST(GeneratorLinkRules, FloatPutsChangeBeyondTheRelativeTolerance) {
    struct Case {
        float from, to;
        bool changes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0, 0, false}, {0, 1e-30f, true}, {0, -1e-30f, true}, {100, 100.004f, false}, {100, 100.011f, true},
        {100, 99.989f, true}, {-5, -5.0002f, false}, {1, -1, true}, {1, nan, false}, {nan, 1, false},
        {1, inf, false}, {inf, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatPutChanges(c.from, c.to), c.changes) << c.from << " -> " << c.to;
}

TEST(GeneratorLinkRules, DeviceTypesAndAddresses) {
    // Each pair is looked up in both directions, so a text and its code must stay one to one.
    const std::pair<const char*, std::int32_t> types[] = {{"Kuv D21", 10}, {"Kuv D22", 16}, {"Kuv D23", 17},
                                                          {"Kuv D24", 19}, {"KuvM50-U2", 15}, {"KuvM50-U4/8", 14}};
    for (const auto& [text, code] : types) {
        EXPECT_EQ(DeviceTypeCode(QString::fromLatin1(text)), code);
        EXPECT_EQ(DeviceTypeText(code), QString::fromLatin1(text));
    }
    EXPECT_FALSE(DeviceTypeCode(QStringLiteral("kuv d21")));   // exact only
    EXPECT_FALSE(DeviceTypeCode(QString()));
    EXPECT_EQ(DeviceTypeText(0), QString());
    // 11 lies between the known codes 10 and 14: a code has to be in the table, being within its
    // range is not enough.
    EXPECT_EQ(DeviceTypeText(11), QString());
    // 2 + 5 * 65536 + 16 * 256 + 100 = 331878.
    EXPECT_EQ(DeviceAddress(2, 5, 16), 331878);
    // A serial number of 0 or below, or a type code of 0, gives the address 0 instead of a sum
    // built from the remaining parts.
    EXPECT_EQ(DeviceAddress(2, 0, 16), 0);
    EXPECT_EQ(DeviceAddress(2, 5, 0), 0);
    EXPECT_EQ(DeviceAddress(2, -5, 16), 0);
    // The largest serial number does not overflow.
    EXPECT_EQ(DeviceAddress(7, std::numeric_limits<std::int32_t>::max(), 19),
              7 + std::int64_t(std::numeric_limits<std::int32_t>::max()) * 65536 + 19 * 256 + 100);
}

TEST(GeneratorLinkRules, NumberMenuHasAtMostSixtyItemsWithOneChecked) {
    const QString word = QStringLiteral("Генератор");
    struct Case {
        std::int32_t count, checked;
        std::size_t items;
        int checkedAt;   // -1: none
    };
    // The checked number counts from 0, so {3, 2} ticks the third item. A negative count gives an
    // empty menu. With 70 asked for and 65 checked, the ticked item falls behind the cap of 60 and
    // no item is checked.
    const Case cases[] = {{3, 2, 3, 2}, {3, 0, 3, 0}, {0, -1, 0, -1}, {-4, -5, 0, -1}, {70, 5, 60, 5}, {70, 65, 60, -1}};
    for (const Case& c : cases) {
        const Menu m = GeneratorMenu(c.count, c.checked, word);
        ASSERT_EQ(m.items.size(), c.items) << c.count;
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            // Ids start at 1001 and the shown numbers at 1, so index 0 is id 1001 with the text
            // ending in 1.
            EXPECT_EQ(m.items[i].id, 1001u + i);
            EXPECT_EQ(m.items[i].text, word + QStringLiteral(" %1").arg(i + 1));
            EXPECT_EQ(m.items[i].checked, int(i) == c.checkedAt) << c.count << " " << i;
        }
    }
}

TEST(GeneratorLinkRules, ChannelTextOfAReportedChannel) {
    const QString word = QStringLiteral("Генератор");
    EXPECT_EQ(GeneratorChannelText(word, 0.0f), word + QStringLiteral(" 1"));
    // The value is rounded to the nearest index and shown counting from 1: 1.49 becomes 1 and
    // shows 2, 1.5 becomes 2 and shows 3.
    EXPECT_EQ(GeneratorChannelText(word, 1.49f), word + QStringLiteral(" 2"));
    EXPECT_EQ(GeneratorChannelText(word, 1.5f), word + QStringLiteral(" 3"));
    // 3e9 is finite but above the largest 32-bit integer, 2147483647, so it gets no text, like
    // NaN, infinity and a negative channel.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), -3.0f, 3e9f})
        EXPECT_FALSE(GeneratorChannelText(word, bad)) << bad;
}

TEST(GeneratorLinkRules, SafeCodes) {
    // Fractions are cut towards zero, not rounded. NaN becomes 0 and values out of range stop at
    // the nearest 32-bit limit, because a plain cast of such a double is undefined in C++.
    EXPECT_EQ(UnitSafeCode(2.9), 2);
    EXPECT_EQ(UnitSafeCode(-2.9), -2);
    EXPECT_EQ(UnitSafeCode(std::nan("")), 0);
    EXPECT_EQ(UnitSafeCode(1e20), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(UnitSafeCode(-1e20), std::numeric_limits<std::int32_t>::min());
}
