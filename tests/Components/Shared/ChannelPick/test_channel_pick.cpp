#include <ChannelPick.h>

#include <gtest/gtest.h>

namespace kuv {
namespace {

std::vector<ChannelRequest> pushedList() {
    // identifier 0 is a real channel; "Sine 1" is listed twice under one identifier
    return {{"Zero", 0}, {"Sine 1", 0x10101}, {"Noise", 0x10102}, {"sine 2", 0x10103}, {"Sine 1", 0x10101},
            {"Шум", 0x10104}};
}

TEST(ChannelPick, SelectionRule) {
    struct Case { const char* text; NameMatch match; int position; int id; };
    const Case cases[] = {
        {"Noise", NameMatch::IgnoreCase, 2, 0x10102},
        {"noise;", NameMatch::IgnoreCase, 2, 0x10102},
        {"noise", NameMatch::Exact, -1, 0},
        {"Sine 1", NameMatch::IgnoreCase, 4, 0x10101},        // last position of the identifier
        {"SINE 2;Noise;", NameMatch::IgnoreCase, 3, 0x10103}, // first name only
        {";;Noise", NameMatch::IgnoreCase, 2, 0x10102},       // empty pieces skipped
        {"шум", NameMatch::IgnoreCase, 5, 0x10104},
        {"шум", NameMatch::Exact, -1, 0},
        {"Zero", NameMatch::Exact, 0, 0},                     // identifier 0 is a channel too
        {"Missing", NameMatch::IgnoreCase, -1, 0},            // selects nothing, not the identifier-0 one
        {"", NameMatch::IgnoreCase, -1, 0},
        {";", NameMatch::IgnoreCase, -1, 0},
    };
    const auto list = pushedList();
    for (const Case& c : cases) {
        const PickedChannel p = PickChannel(list, QString::fromUtf8(c.text), c.match);
        EXPECT_EQ(p.position, c.position) << c.text;
        EXPECT_EQ(p.id, c.id) << c.text;
        EXPECT_EQ(p.found(), c.position >= 0) << c.text;
        if (p.found()) EXPECT_EQ(p.name, list[std::size_t(p.position)].name) << c.text;
    }
    EXPECT_FALSE(PickChannel({}, "Noise").found());
}

TEST(ChannelPick, EveryNameKeepsItsPlace) {
    const auto picked = PickChannels(pushedList(), "Noise;Missing;Sine 1");
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].position, 2);
    EXPECT_FALSE(picked[1].found());
    EXPECT_EQ(picked[2].position, 4);
}

} // namespace
} // namespace kuv
