// The colour chooser through the test host, its colour dialog answered by the test.
#include "../chooser_rig.h"

#include <kuv/window.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.Color.1");

// The fixture links a chooser to a probe and scripts the answers of the colour dialog. A test
// fills dialogs.colours, calls pulse(), then compares the recorded dialog requests with what
// sent() collected. An empty optional in the script stands for a cancelled dialog.
class ColorChooser : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvColor"));
        chooser = &host.create(kProgId, true);
        probe = &host.createLocal<NamedProbe>(QStringLiteral("Test.NamedProbe.1"), true, 0, &probeComponent);
        // Contact 2 of the chooser is its output; the probe receives on its contact 8. The help
        // string set next is the name that sent() expects beside every value.
        host.link(*chooser, 2, *probeComponent, 8);
        host.put(*chooser, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("Цвет1")));
    }

    // What contact 2 sent: (value word, type code), each named by the help string.
    std::vector<std::pair<std::int32_t, std::int32_t>> sent() {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (std::size_t i = 0; i < probe->received.size(); ++i) {
            const Received& r = probe->received[i];
            EXPECT_EQ(r.member, DISPID_KUV_REFRESHDATA);
            EXPECT_EQ(probe->names.at(i), QStringLiteral("Цвет1"));
            out.emplace_back(r.value, r.type);
        }
        return out;
    }
    void pulse() { host.sendLong(*chooser, 1, 1); }

    // Declared before host, so it is constructed first and destroyed last, and the script is there
    // for as long as the host exists.
    DialogScript dialogs;
    TestHost host;
    TestHost::Component* chooser = nullptr;
    TestHost::Component* probeComponent = nullptr;
    NamedProbe* probe = nullptr;
};

using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;
// The value word holds the float's bit pattern, so comparisons are exact. That works for colours
// because a float represents every 24-bit integer without rounding.
std::pair<std::int32_t, std::int32_t> asFloat(float f) { return {floatBits(f), VT_KUV_FLOAT}; }

} // namespace

TEST_F(ColorChooser, RegistrationAndContactsWithoutAPropertyManager) {
    expectRegistration(kProgId, "Выбор цвета", 1, 0);
    TestHost::Component& design = host.create(kProgId, false);
    expectContacts(host, design,
                   {{1, "Импульс", "Команда на выбор цвета", 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false},
                    {2, "Цвет", "На выходе число, определяющее цвет в формате RGB", 1.0f, 0.5f, CONTACT_OUTPUT,
                     OUT_SIGNAL, VALUE_LONG, true, true}},
                   false);
    EXPECT_TRUE(host.get(design, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Выбор цвета_")));
    const TypeInfo* info = design.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvColor"));
}

TEST_F(ColorChooser, APulseSendsTheColourChosenOrKeptAsAFloatOfType1) {
    host.start();
    host.valueEvents(*chooser, true);
    // Drops earlier events so that the count of three below belongs to the pulses alone.
    host.clearEvents();
    dialogs.colours = {COLORREF(0xFF0000), std::nullopt, COLORREF(0x00FF7F)};
    pulse();   // pure blue
    pulse();   // cancelled: the blue it offered
    pulse();
    ASSERT_EQ(dialogs.colourRequests.size(), 3u);
    EXPECT_EQ(dialogs.colourRequests[0].initial, 0u) << "black at first";
    EXPECT_EQ(dialogs.colourRequests[0].flags, DWORD(CC_RGBINIT));
    EXPECT_EQ(dialogs.colourRequests[0].owner, HWND(0));
    EXPECT_EQ(dialogs.colourRequests[1].initial, 0xFF0000u);
    // The cancelled dialog left the kept colour alone, so the third one still opens on blue.
    // Cancelling also still sends: 0xFF0000 goes out twice as 16711680, and then 0x00FF7F as
    // 65407.
    EXPECT_EQ(dialogs.colourRequests[2].initial, 0xFF0000u);
    EXPECT_EQ(sent(), (Sent{asFloat(16711680.0f), asFloat(16711680.0f), asFloat(float(0x00FF7F))}));
    // Each value event goes out before the value, with the colour as the value.
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, chooser);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->args.at(1).toInt(), 2);
    EXPECT_DOUBLE_EQ(events[0]->args.at(2).toDouble(), 16711680.0);
}

TEST_F(ColorChooser, TheSettingsMessageChoosesWithoutSending) {
    // The first answer serves the settings message and the second, a cancel, serves the pulse. The
    // pulse then sends the kept red, 0x0000FF, as 255, which shows that the settings choice was
    // remembered although nothing was sent for it.
    dialogs.colours = {COLORREF(0x0000FF), std::nullopt};
    SendMessage(chooser->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    EXPECT_TRUE(probe->received.empty());
    host.start();
    pulse();
    ASSERT_EQ(dialogs.colourRequests.size(), 2u);
    EXPECT_EQ(dialogs.colourRequests[1].initial, 0x0000FFu) << "the red chosen in the settings";
    EXPECT_EQ(sent(), (Sent{asFloat(255.0f)}));
}

TEST_F(ColorChooser, PulsesThatOpenNothing) {
    host.sendLong(*chooser, 1, 1);   // not running
    host.start();
    // With the host running, the remaining attempts each differ from a valid pulse in one respect:
    // a value of 2 or 0 instead of 1, a float instead of a long, or contact 2 instead of the
    // input.
    host.sendLong(*chooser, 1, 2);
    host.sendLong(*chooser, 1, 0);
    host.sendFloat(*chooser, 1, 1.0f);
    host.sendLong(*chooser, 2, 1);
    EXPECT_EQ(dialogs.opened(), 0u);
    EXPECT_TRUE(probe->received.empty());
}

TEST_F(ColorChooser, OnlyTheBaseIsStoredAndAClosedChooserSendsNothing) {
    PropertyBag bag;
    ASSERT_EQ(persist(*chooser)->Save(bag), S_OK);
    ASSERT_TRUE(bag.find(QStringLiteral("_Version")));
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    TestHost::Component& plain = host.create(QStringLiteral("KUV.Color.1"), true);
    PropertyBag other;
    ASSERT_EQ(persist(plain)->Save(other), S_OK);
    // Compares item counts with a second chooser that has no help string set, so setting one must
    // not change how many items are stored.
    EXPECT_EQ(bag.items().size(), other.items().size()) << "no property of its own";

    host.start();
    // The chooser is destroyed while its own dialog is open, and the dialog still returns a
    // colour. Nothing may be sent after that, and the chooser pointer must not be used again in
    // this test.
    dialogs.duringDialog = [&] { host.destroy(*chooser); };
    dialogs.colours = {COLORREF(0x123456)};
    pulse();
    processPending();
    // One request proves that the dialog did open, so the empty probe is not merely the result of
    // an ignored pulse.
    EXPECT_EQ(dialogs.colourRequests.size(), 1u);
    EXPECT_TRUE(probe->received.empty());
}
