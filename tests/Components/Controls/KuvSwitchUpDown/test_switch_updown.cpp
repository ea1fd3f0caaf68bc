// The toggle switch through the test host, driven by synthetic mouse messages.
#include "SwitchParts.h"

#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.SwitchUpDown.1");
// Dispatch ids passed to host.get and host.put; the registration test checks that the type
// information gives them the names Color and Status.
enum : DISPID { ID_COLOR = 1, ID_STATUS = 2 };

// Each test starts with a running, switched-off control whose output contact 1 feeds contact 2 of
// a probe, so a test acts on sw and reads the effect from probe.
class SwitchUpDown : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSwitchUpDown"));
        sw = &host.create(kProgId, true, 0, QRect(10, 10, 70, 70));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(*sw, 1, *pc, 2);
        host.start();
        // Linking and starting may already deliver values, so the probe is emptied last; sent()
        // then holds just what the test itself caused.
        probe->clear();
    }

    void mouse(UINT msg, int x, int y) {
        // SendMessage returns after the window has handled the message, so callers can check the
        // result at once. MAKELPARAM keeps 16 bits per coordinate: -5 travels as 0xFFFB and is
        // negative again only if the receiver reads it as signed.
        SendMessage(sw->wnd, msg, msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    // The default point is the centre of the 70 by 70 control. Both messages are needed, since a
    // release without a press does not toggle.
    void click(int x = 35, int y = 35) {
        mouse(WM_LBUTTONDOWN, x, y);
        mouse(WM_LBUTTONUP, x, y);
    }
    // Values and type codes received since the last clear.
    std::vector<std::pair<std::int32_t, std::int32_t>> sent() const {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const Received& r : probe->received) out.push_back({r.value, r.type});
        return out;
    }
    using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;
    bool status() { return host.get(*sw, ID_STATUS).toBool(); }
    // Draws the control into a larger opaque black image and cuts out the rectangle it was created
    // with, so pixel (0, 0) of the result is the control's own corner.
    QImage face() {
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        // The image travels as a bare address, which is valid only during this call because img is
        // a local.
        host.call(*sw, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 70, 70);
    }

    TestHost host;
    // Points at what the host created; nothing in the fixture deletes it, and the same holds for
    // probe.
    TestHost::Component* sw = nullptr;
    Probe* probe = nullptr;
};

} // namespace

TEST_F(SwitchUpDown, RegistrationContactAndNames) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Тумблер №1"));
    EXPECT_EQ(host.get(*sw, DISPID_KUV_WIDTH).toInt(), 70);
    EXPECT_EQ(host.get(*sw, DISPID_KUV_HEIGHT).toInt(), 70);
    // The contacts are read from a second instance, created with the operate flag false, while
    // names and defaults come from the running one.
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Данные"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Выходное значение тумблера"));
    EXPECT_EQ(pins.at(1).contactType, OUT_BOOL);
    const TypeInfo* info = sw->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvSwitchUpDown"));
    QString name, doc;
    ASSERT_EQ(info->GetDocumentation(ID_COLOR, &name, &doc), S_OK);
    EXPECT_EQ(name, QStringLiteral("Color"));
    EXPECT_EQ(doc, QStringLiteral("Цвет ручки тумблера"));
    ASSERT_EQ(info->GetDocumentation(ID_STATUS, &name, &doc), S_OK);
    EXPECT_EQ(name, QStringLiteral("Status"));
    EXPECT_EQ(host.get(*sw, ID_COLOR).toInt(), 0x505050);
    EXPECT_FALSE(status());
}

// Calls SwitchParts directly, without a window, so a wrong number here points at the geometry and
// not at the painting.
TEST_F(SwitchUpDown, PartTableAtTheDefaultSize) {
    struct Case { bool on; const char* part; std::vector<float> expected; };
    const Case cases[] = {
        {false, "part_1", {25, 25, 20, 20}},
        {true, "part_1", {25, 25, 20, 20}},
        {false, "part_2", {25.97f, 55.51f, 28, 35.07f}},
        {true, "part_2", {25.97f, 14.49f, 28, 34.93f}},
        {false, "part_3", {28, 28, 14, 14, 180, 180}},
        {true, "part_3", {28, 28, 14, 14, -180, -180}},
        {false, "part_8", {53.62f, 66.01f, 41.3f, 32.9f}},
        {true, "part_6", {27.65f, 35, 35, 52.5f}},
    };
    for (const Case& c : cases) {
        const SwitchPartTable t = SwitchParts(70, 70, c.on);
        const auto it = t.find(QString::fromLatin1(c.part));
        // Both assertions guard the loop below: a missing part would dereference the end iterator,
        // and a shorter vector would be read past its end.
        ASSERT_NE(it, t.end()) << c.part;
        ASSERT_EQ(it->second.size(), c.expected.size()) << c.part;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(it->second[i], c.expected[i], 1e-3) << c.part << " on " << c.on << " #" << i;
    }
    EXPECT_EQ(SwitchParts(70, 70, false).size(), 9u);
    // Integer divisions truncate: 71 / 7 = 10.
    const SwitchPartTable odd = SwitchParts(71, 50, false);
    // The expected values fit a size of two sevenths, centred: for the width 2 * 10 = 20 and (71 -
    // 20) / 2 = 25, for the height 50 / 7 = 7, so 14 and (50 - 14) / 2 = 18.
    EXPECT_EQ(odd.at(QStringLiteral("part_1")), (std::vector<float>{25, 18, 20, 14}));
}

TEST_F(SwitchUpDown, ClicksToggleAndSendOneAndZeroAsLongs) {
    click();
    EXPECT_TRUE(status());
    click();
    EXPECT_FALSE(status());
    click();
    EXPECT_EQ(sent(), (Sent{{1, VT_KUV_LONG}, {0, VT_KUV_LONG}, {1, VT_KUV_LONG}}));
    EXPECT_EQ(probe->received.back().text, helpOf(host, *sw));
    // With value events on, the host hears each value as event 162 on contact 1.
    host.valueEvents(*sw, true);
    // Drops what came before, so that exactly one event can be expected from the next click.
    host.clearEvents();
    click();
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG, sw);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->args.at(1).toInt(), 1);
    // Three clicks have left the switch on, so the fourth one turns it off and reports 0.
    EXPECT_EQ(events[0]->args.at(2).toInt(), 0);
}

// A click counts only when press and release both fall inside and the pointer has not left in
// between. The second case shows that coming back does not revive the press.
TEST_F(SwitchUpDown, APressCarriedOutOfTheControlIsNoClick) {
    struct Case { const char* what; bool leave; int upX, upY; };
    for (const Case& c : {Case{"left in between, released outside", true, 200, 200},
                          Case{"left in between, released back inside", true, 35, 35},
                          Case{"released outside without a leave", false, 120, 30},
                          Case{"released at a negative position", false, -5, 30}}) {
        probe->clear();
        mouse(WM_LBUTTONDOWN, 35, 35);
        if (c.leave) SendMessage(sw->wnd, WM_MOUSELEAVE, 0, 0);
        mouse(WM_LBUTTONUP, c.upX, c.upY);
        EXPECT_FALSE(status()) << c.what;
        EXPECT_TRUE(sent().empty()) << c.what;
    }
    // Also shows that none of the cases above left a press pending, which this release inside the
    // control would complete.
    mouse(WM_LBUTTONUP, 35, 35);
    EXPECT_FALSE(status()) << "a release without a press";
    EXPECT_TRUE(sent().empty());
}

TEST_F(SwitchUpDown, StatusSetterAndResizeSendThePositionEachTime) {
    ASSERT_EQ(host.put(*sw, ID_STATUS, Variant(true)), S_OK);
    // Setting the value it already has sends again; the setter does not filter out repeats. These
    // values arrive with type code 0, whereas those of a click carry VT_KUV_LONG.
    ASSERT_EQ(host.put(*sw, ID_STATUS, Variant(true)), S_OK);
    EXPECT_EQ(sent(), (Sent{{1, 0}, {1, 0}}));
    probe->clear();
    MoveWindow(sw->wnd, 10, 10, 80, 60, true);
    processPending();
    ASSERT_FALSE(sent().empty()) << "a resize sends the position again";
    // Only the last value is compared, because the number of sends during one resize is left open.
    EXPECT_EQ(sent().back(), (std::pair<std::int32_t, std::int32_t>{1, 0}));
    probe->clear();
    ASSERT_EQ(host.put(*sw, ID_STATUS, Variant(false)), S_OK);
    EXPECT_EQ(sent(), (Sent{{0, 0}}));
}

TEST_F(SwitchUpDown, HandCursorOverTheControl) {
    EXPECT_NE(GetWindowCursor(sw->wnd), IDC_HAND);
    // The hand appears in response to a mouse move; the check before it shows that it is not set
    // from the start.
    mouse(WM_MOUSEMOVE, 20, 20);
    EXPECT_EQ(GetWindowCursor(sw->wnd), IDC_HAND);
}

TEST_F(SwitchUpDown, FaceFollowsTheHandleColourAndThePosition) {
    const QImage grey = face();
    // The bushing's lower right (the gradient's handle end) and the lever's tip area.
    const QRgb bushingGrey = grey.pixel(30, 27);
    EXPECT_LT(std::abs(qRed(bushingGrey) - qBlue(bushingGrey)), 8);
    // The low byte of the colour is red, so 0x0000FF paints a red handle, as the pixel checks
    // below confirm.
    ASSERT_EQ(host.put(*sw, ID_COLOR, Variant(std::int32_t(0x0000FF))), S_OK);
    EXPECT_EQ(host.get(*sw, ID_COLOR).toInt(), 0x0000FF);
    const QImage red = face();
    const QRgb lever = red.pixel(35, 60), bushing = red.pixel(40, 30);
    EXPECT_GT(qRed(lever), qGreen(lever) + 60) << "the lever's edge is red";
    EXPECT_GT(qRed(bushing), qGreen(bushing) + 30) << "the bushing's gradient ends in red";
    // The buffer started out opaque, and painting must not leave a corner transparent.
    EXPECT_EQ(qAlpha(red.pixel(1, 1)), 255);
    // Off the lever hangs down, on it stands up.
    auto leverRows = [](const QImage& img) {
        int top = 0, bottom = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 20; x < 50; ++x) {
                const QRgb c = img.pixel(x, y);
                if (qRed(c) > qGreen(c) + 60) (y < 35 ? top : bottom)++;
            }
        return std::pair<int, int>{top, bottom};
    };
    const auto off = leverRows(red);
    click();
    const auto on = leverRows(face());
    EXPECT_GT(off.second, off.first);
    EXPECT_GT(on.first, on.second);
}

TEST_F(SwitchUpDown, DesignViewClickTogglesToo) {
    TestHost::Component& design = host.create(kProgId, false);
    // Sent directly, because the fixture's click() goes to the running sw and not to this
    // instance.
    SendMessage(design.wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessage(design.wnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_TRUE(host.get(design, ID_STATUS).toBool());
}

TEST_F(SwitchUpDown, PersistsOnlyTheBaseProperties) {
    // Differs from the default 0x505050, so a colour carried over by the saved properties would
    // show up in the second instance.
    ASSERT_EQ(host.put(*sw, ID_COLOR, Variant(std::int32_t(0x123456))), S_OK);
    PropertyBag bag;
    ASSERT_EQ(persist(*sw)->Save(bag), S_OK);
    EXPECT_FALSE(bag.contains(QStringLiteral("Color")));
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_COLOR).toInt(), 0x505050) << "the host restores Color, not the exchange";
}
