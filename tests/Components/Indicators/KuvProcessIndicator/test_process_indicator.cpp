// The marquee progress bar through the test host and its module.
#include <component_rig.h>

#include <kuv/widgethost.h>

#include <QImage>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Creates a marquee progress bar control in a test host, feeds it words on contact 1 or through
// its property, and reads the outcome from the windows: style bits, enabled state and the
// marquee's interval. The control's window holds the bar as a child with id 1, so visibility is
// taken from the outer window and the marquee from the inner one. The place of a value relative to
// host.start() and host.stop() decides what is expected, since a value set before the start is
// stored and not applied.
const QString kProgId = QStringLiteral("Kuv.ProcessIndicator.1");
constexpr DISPID ID_PROCESS = 1;

class ProcessIndicator : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvProcessIndicator")); }
    // 130 by 25 differs from the standard 115 by 40, so the creation test can tell that the size
    // asked for was used.
    TestHost::Component& bar() { return host.create(kProgId, true, 0, QRect(10, 10, 130, 25)); }
    static HWND child(const TestHost::Component& c) { return GetDlgItem(c.wnd, 1); }
    static bool running(const TestHost::Component& c, UINT* ms = nullptr) { return progressMarqueeRunning(child(c), ms); }
    static bool shown(const TestHost::Component& c) { return GetWindowLong(c.wnd, GWL_STYLE) & WS_VISIBLE; }
    TestHost host;
};

} // namespace

TEST_F(ProcessIndicator, CreationGivesTheContactSizesAndADisabledMarqueeBar) {
    TestHost::Component& design = host.create(kProgId, false);
    const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 115);
    EXPECT_EQ(standard[1], 40);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1) && pins.count(2));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Процесс"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Состояние процесса"));
    EXPECT_EQ(pins.at(1).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_LONG);
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);

    TestHost::Component& c = bar();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 130);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 25);
    const HWND b = child(c);
    ASSERT_TRUE(b);
    EXPECT_EQ(GetClassName(b), QStringLiteral("msctls_progress32"));
    EXPECT_TRUE(GetWindowLong(b, GWL_STYLE) & PBS_MARQUEE);
    EXPECT_TRUE(GetWindowLong(b, GWL_STYLE) & WS_BORDER);
    EXPECT_FALSE(IsWindowEnabled(b));
    EXPECT_FALSE(running(c));
    EXPECT_EQ(host.get(c, ID_PROCESS).toInt(), 0);
}

TEST_F(ProcessIndicator, AtRunTimeTheWordStartsOrStopsTheMarqueeAndShowsOrHides) {
    TestHost::Component& c = bar();
    host.start();
    EXPECT_TRUE(IsWindowEnabled(child(c)));
    EXPECT_FALSE(shown(c)) << "hidden at run start until a value arrives";
    struct Step { std::int32_t word; std::int32_t type; bool on; };
    // The raw word decides, not the number it stands for: 0.5f has the bits 0x3F000000 and runs
    // the bar, -0.0f has 0x80000000 and runs it too, while 0.0f is the word 0 and stops it.
    const Step steps[] = {
        {1, VT_KUV_LONG, true},
        {0, VT_KUV_LONG, false},
        {std::int32_t(floatBits(0.5f)), VT_KUV_FLOAT, true},
        {std::int32_t(floatBits(0.5f)), VT_KUV_FLOAT, true},     // again: the start goes again
        {std::int32_t(floatBits(0.0f)), VT_KUV_FLOAT, false},
        {-1, VT_KUV_LONG, true},
        {std::int32_t(floatBits(-0.0f)), VT_KUV_FLOAT, true},    // a word that is not 0
        {0, VT_KUV_FLOAT, false},
    };
    for (const Step& s : steps) {
        host.sendValue(c, 1, s.word, s.type);
        // Cleared before the query, so the expected 0 for a stopped marquee holds whether or not
        // the query writes to it.
        UINT ms = 0;
        EXPECT_EQ(running(c, &ms), s.on) << std::hex << s.word;
        EXPECT_EQ(ms, s.on ? 50u : 0u);
        EXPECT_EQ(shown(c), s.on) << std::hex << s.word;
        EXPECT_EQ(host.get(c, ID_PROCESS).toInt(), s.word);
    }
    // The last step left the bar stopped, so a start caused by contact 2 would show here.
    host.sendValue(c, 2, 1, VT_KUV_LONG);
    EXPECT_FALSE(running(c)) << "only contact 1";
}

TEST_F(ProcessIndicator, DesignKeepsAValueUnappliedAndTheSwitchToDesignStopsTheMarquee) {
    TestHost::Component& c = bar();
    EXPECT_EQ(host.put(c, ID_PROCESS, Variant(std::int32_t(1))), S_OK);
    EXPECT_EQ(host.get(c, ID_PROCESS).toInt(), 1);
    EXPECT_FALSE(running(c)) << "stored only in design";
    host.start();
    EXPECT_FALSE(running(c));
    EXPECT_FALSE(shown(c));
    host.sendLong(c, 1, 1);
    ASSERT_TRUE(running(c));
    host.stop();
    EXPECT_FALSE(running(c)) << "the marquee stops with the switch to design";
    EXPECT_TRUE(shown(c));
    EXPECT_FALSE(IsWindowEnabled(child(c)));
    EXPECT_EQ(host.get(c, ID_PROCESS).toInt(), 0);
}

TEST_F(ProcessIndicator, TheBarFillsTheControlAndPagePicturesShowNothingOfIt) {
    TestHost::Component& c = bar();
    // The new size differs from the one at creation, so equal rectangles below mean that the child
    // was resized along with the control.
    MoveWindow(c.wnd, 10, 10, 200, 31, true);
    QRect r;
    ASSERT_TRUE(GetWindowRect(child(c), &r));
    QRect parent;
    ASSERT_TRUE(GetWindowRect(c.wnd, &parent));
    EXPECT_EQ(r, parent) << "the bar fills the control from (0, 0)";
    QImage page(300, 100, QImage::Format_ARGB32);
    page.fill(0xFF123456);
    const QImage before = page;
    host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page, before);
}
