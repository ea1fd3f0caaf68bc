// The latching push button through the test host, driven by synthetic mouse and focus messages.
#include <component_rig.h>
#include <paint_log.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Push.1");
// The ids count up from ID_PRESS = 1 without a gap, which makes ID_ANIMATION 10. The order is
// therefore part of the interface under test; a new name in the middle would shift the ones after
// it.
enum : DISPID {
    ID_PRESS = 1, ID_STATUS, ID_TEXTSIZE, ID_TEXTSTYLE, ID_ONCOLOR, ID_OFFCOLOR, ID_ENABLE, ID_ONCAPTION, ID_OFFCAPTION,
    ID_ANIMATION
};
using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;

class Push : public ::testing::Test {
protected:
    // Every test starts with a running project, an enabled button that is off, and a probe linked
    // to its contact 1. Probe and event log are emptied last, so sent() and messages() report only
    // what the test itself causes.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvPush"));
        push = &host.create(kProgId, true, 0, QRect(10, 10, 100, 30));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(*push, 1, *pc, 2);
        host.start();
        processPending();   // the leave that the tracking asked for at creation (no pointer then)
        probe->clear();
        host.clearEvents();
    }
    // The stepped clock is a setting outside the fixture; left on, it would carry over into the
    // tests that follow.
    void TearDown() override { setSteppedSteadyTime(false); }

    // A failed ASSERT leaves this helper, not the calling test, which goes on with the failure
    // recorded.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*push, id, v), S_OK) << id; }
    bool status(const TestHost::Component* c = nullptr) { return host.get(c ? *c : *push, ID_STATUS).toBool(); }
    // SendMessage returns after the handling, so the effect can be checked at once. Coordinates
    // are relative to the button and may be negative: y = -3 travels as 0xFFFD in the high word
    // and is read back as a signed 16-bit number.
    void mouse(UINT msg, int x, int y, const TestHost::Component* c = nullptr) {
        SendMessage((c ? c : push)->wnd, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    // Point 50, 15 is the middle of the 100 x 30 button.
    void click(const TestHost::Component* c = nullptr) {
        mouse(WM_LBUTTONDOWN, 50, 15, c);
        mouse(WM_LBUTTONUP, 50, 15, c);
    }
    Sent sent() const {
        Sent out;
        for (const Received& r : probe->received) out.push_back({r.value, r.type});
        return out;
    }
    // Collects the message texts and checks on the way that each event names the button's own
    // window as its sender.
    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const FiredEvent* e : host.eventsOf(EVENT_KUV_MESSAGE_FROM_COMPONENT, push)) {
            out.push_back(e->args.at(0).toString());
            EXPECT_EQ(e->args.at(1).toInt(), std::int32_t(push->wnd)) << "the own window";
        }
        return out;
    }
    // The button draws at its place on the page, so the picture is larger than the button and the
    // 100 x 30 part at 10, 10 is cut out. The picture's address travels as an integer; img has to
    // live until the call returns.
    QImage face() {
        QImage img(120, 50, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(*push, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 100, 30);
    }
    // The inner face near its bottom, left of the caption: the face colour c.
    QRgb faceColour() { return face().pixel(10, 25); }
    // Moves the clock and then lets the work that has become due run; without the second step
    // nothing would be drawn. The tests switch to the stepped clock before they use it.
    void advance(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }

    TestHost host;
    TestHost::Component* push = nullptr;
    Probe* probe = nullptr;
};

// The expected event text has five fields parted by tabs: caption, "method", "Press", "long" and
// the new state as 1 or 0.
QString pressText(const QString& caption, int a) {
    return QStringLiteral("%1\tmethod\tPress\tlong\t%2").arg(caption).arg(a);
}

} // namespace

TEST_F(Push, RegistersKuvPushAndReportsKuvKuvPush) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Кнопка с фиксацией"));
    // The id that the module reports about itself is not registered, so a component can be created
    // only by the registered one, kProgId. The two have to stay different.
    EXPECT_FALSE(ClassRegistry::instance().findProgId(QStringLiteral("Kuv.KuvPush.1")));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, QStringLiteral("Kuv.KuvPush.1"));
    EXPECT_EQ(name, QStringLiteral("Кнопка с фиксацией"));
}

TEST_F(Push, CreationContactsDefaultsAndNames) {
    EXPECT_EQ(host.get(*push, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(*push, DISPID_KUV_HEIGHT).toInt(), 30);
    EXPECT_EQ(host.get(*push, DISPID_KUV_QUEONRUN).toInt(), 1);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    // Checked first, because at() throws for a missing contact.
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(pins.at(1).contactType, OUT_BOOL);
    struct Default { DISPID id; Variant v; };
    // Values are compared as text, so the number type of a property does not matter here. Colours
    // keep red in the low byte: 0x0000FF for the off state is red, as the face test confirms.
    for (const Default& d : {Default{ID_STATUS, Variant(false)}, Default{ID_TEXTSIZE, Variant(std::int16_t(12))},
                             Default{ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleRegular"))},
                             Default{ID_ONCOLOR, Variant(std::int32_t(0x00FF00))},
                             Default{ID_OFFCOLOR, Variant(std::int32_t(0x0000FF))}, Default{ID_ENABLE, Variant(true)},
                             Default{ID_ONCAPTION, Variant(QStringLiteral("Вкл"))},
                             Default{ID_OFFCAPTION, Variant(QStringLiteral("Выкл"))},
                             Default{ID_ANIMATION, Variant(false)}})
        EXPECT_EQ(host.get(*push, d.id).toString(), d.v.toString()) << d.id;
    EXPECT_EQ(host.get(*push, ID_ENABLE).toInt(), -1) << "TRUE is -1";
    // Dispatch-map names are Russian, the type library's are the English ones.
    const TypeInfo* info = push->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvPush"));
    struct Name { DISPID id; const char* map; const char* lib; };
    // A script finds a member by the first name, a reader of the type library by the second, and
    // both have to lead to the same id. AnimationEnable is the one entry here with the same name
    // on both sides.
    for (const Name& n : {Name{1, "Нажатие", "Press"}, Name{2, "Статус", "status"},
                          Name{3, "Размер текста надписей", "TextSize"}, Name{7, "Доступность", "Enable"},
                          Name{9, "Текст в выключенном состоянии", "OffCaption"},
                          Name{10, "AnimationEnable", "AnimationEnable"}}) {
        DISPID id = 0;
        EXPECT_EQ(push->dispatch()->GetIDsOfNames(QString::fromUtf8(n.map), &id), S_OK) << n.map;
        EXPECT_EQ(id, n.id);
        QString name, doc;
        ASSERT_EQ(info->GetDocumentation(n.id, &name, &doc), S_OK);
        EXPECT_EQ(name, QString::fromUtf8(n.lib));
    }
}

TEST_F(Push, TwoClicksSendOneThenZeroAndFireEvent112) {
    // Read before the clicks, as each message text begins with the caption.
    const QString caption = host.get(*push, DISPID_KUV_CAPTION).toString();
    click();
    EXPECT_TRUE(status());
    click();
    EXPECT_FALSE(status());
    // The partner gets the new state as a long, and the event text names the same state as the
    // argument of Press.
    EXPECT_EQ(sent(), (Sent{{1, VT_KUV_LONG}, {0, VT_KUV_LONG}}));
    EXPECT_EQ(probe->received.back().text, helpOf(host, *push));
    EXPECT_EQ(messages(), (std::vector<QString>{pressText(caption, 1), pressText(caption, 0)}));
}

TEST_F(Push, APressCarriedOutOfTheButtonIsNoClick) {
    struct Case { const char* what; bool leave; int upX, upY; };
    // A click needs press and release on the button with no leave between them. In the second case
    // the release is back inside at 50, 15, yet the leave has already cancelled the press. 150
    // lies right of the 100 wide button, -3 above it. The button stays off throughout, so one
    // wrong toggle would also show in the cases that follow.
    for (const Case& c : {Case{"left in between", true, 200, 200}, Case{"left, back inside", true, 50, 15},
                          Case{"released outside", false, 150, 15}, Case{"released above", false, 50, -3}}) {
        mouse(WM_LBUTTONDOWN, 50, 15);
        if (c.leave) SendMessage(push->wnd, WM_MOUSELEAVE, 0, 0);
        mouse(WM_LBUTTONUP, c.upX, c.upY);
        EXPECT_FALSE(status()) << c.what;
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(Push, WhereAClickSendsNothing) {
    struct Case { const char* what; bool operate, run, enable; bool toggles; };
    // Toggling and sending are separate: in the design view and in a stopped project the button
    // still changes its state but tells nobody, while a disabled one does not even change.
    const Case cases[] = {
        {"design view", false, true, true, true},
        {"project stopped", true, false, true, true},
        {"disabled", true, true, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own button and probe, because the fixture's pair is already running
        // in the operator view.
        TestHost::Component& b = host.create(kProgId, c.operate);
        TestHost::Component* pc = nullptr;
        Probe& p = host.createProbe(c.operate, 0, &pc);
        host.link(b, 1, *pc, 2);
        host.runMode(b, c.run);
        ASSERT_EQ(host.put(b, ID_ENABLE, Variant(c.enable)), S_OK);
        // Cleared after the set-up, so that only the click can leave an event.
        host.clearEvents();
        click(&b);
        EXPECT_EQ(status(&b), c.toggles) << c.what;
        EXPECT_TRUE(p.received.empty()) << c.what;
        EXPECT_TRUE(host.eventsOf(EVENT_KUV_MESSAGE_FROM_COMPONENT, &b).empty()) << c.what;
    }
}

TEST_F(Push, ScriptAndPartnerSetTheStatus) {
    const QString caption = host.get(*push, DISPID_KUV_CAPTION).toString();
    // Four ways to the same result: the property, the Press method, and a partner's call with a
    // nonzero and a zero value. Each one sends the new state and fires the Press event, just as a
    // click does.
    put(ID_STATUS, Variant(true));
    EXPECT_TRUE(status());
    ASSERT_EQ(host.call(*push, ID_PRESS, {Variant(std::int32_t(0))}), S_OK);
    EXPECT_FALSE(status());
    // A nonzero value means on: 7 comes in, but 1 goes out, as the list of sent values shows.
    host.sendLong(*push, 1, 7, QStringLiteral("setStatus"));
    EXPECT_TRUE(status());
    host.sendLong(*push, 1, 0, QStringLiteral("setStatus"));
    EXPECT_FALSE(status());
    // The button is off at this point, so a value of 1 taken by mistake would switch it on.
    host.sendLong(*push, 1, 1, QStringLiteral("other"));
    EXPECT_FALSE(status()) << "only a call named setStatus";
    EXPECT_EQ(sent(), (Sent{{1, 0}, {0, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(messages(), (std::vector<QString>{pressText(caption, 1), pressText(caption, 0), pressText(caption, 1),
                                                pressText(caption, 0)}));
    host.stop();
    host.sendLong(*push, 1, 1, QStringLiteral("setStatus"));
    EXPECT_FALSE(status()) << "setStatus acts only while the project runs";
}

TEST_F(Push, TheLatchSurvivesFocusLoss) {
    click();
    ASSERT_TRUE(status());
    const QImage on = face();
    // The 1 sent by the click is dropped here; anything found after the focus loss was caused by
    // it.
    probe->clear();
    SendMessage(push->wnd, WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(status()) << "the partners were sent 1; the button stays on";
    EXPECT_TRUE(sent().empty());
    // The pictures are compared pixel by pixel, so the focus loss may not change the look either.
    EXPECT_EQ(face(), on);
    click();
    EXPECT_EQ(sent(), (Sent{{0, 0}})) << "the next click switches it off";
}

TEST_F(Push, FaceShowsStateHoverAndDisabled) {
    struct Case { const char* what; bool on, hover, enable; QRgb colour; };
    // At the sample row the inner gradient is 23/24 of the way from white to c.
    auto at = [](int r, int g, int b) {
        // Integer arithmetic, rounding toward zero: a channel of 0 becomes 255 - 233 = 22, 76
        // becomes 255 - 164 = 91, and 255 stays. The 76 in the table is a channel of 0 moved 30 %
        // toward white, the look without the pointer.
        auto mix = [](int c) { return 255 + (c - 255) * 22 / 24; };
        return qRgb(mix(r), mix(g), mix(b));
    };
    const Case cases[] = {
        {"off, lightened", false, false, true, at(255, 76, 76)},
        {"off, hovered", false, true, true, at(255, 0, 0)},
        {"on, lightened", true, false, true, at(76, 255, 76)},
        {"on, hovered", true, true, true, at(0, 255, 0)},
        {"disabled", false, false, false, at(192, 192, 192)},
    };
    for (const Case& c : cases) {
        // Undoes what the case before left: the leave ends a hover, and the button is enabled
        // again before its state is set. The wanted Enable comes last.
        SendMessage(push->wnd, WM_MOUSELEAVE, 0, 0);
        put(ID_ENABLE, Variant(true));
        put(ID_STATUS, Variant(c.on));
        put(ID_ENABLE, Variant(c.enable));
        if (c.hover) mouse(WM_MOUSEMOVE, 50, 15);
        const QRgb px = faceColour();
        for (int ch = 0; ch < 3; ++ch) {
            const int got = ch == 0 ? qRed(px) : ch == 1 ? qGreen(px) : qBlue(px);
            const int want = ch == 0 ? qRed(c.colour) : ch == 1 ? qGreen(c.colour) : qBlue(c.colour);
            // The tolerance of 14 allows for drawing differences and still tells the looks apart,
            // as lightened and full colour lie 69 apart (91 against 22).
            EXPECT_NEAR(got, want, 14) << c.what << " channel " << ch;
        }
    }
    // The last case left the button disabled, which is what the first cursor check needs.
    mouse(WM_MOUSEMOVE, 50, 15);
    EXPECT_EQ(GetWindowCursor(push->wnd), IDC_ARROW) << "disabled: the arrow";
    put(ID_ENABLE, Variant(true));
    mouse(WM_MOUSEMOVE, 50, 15);
    EXPECT_EQ(GetWindowCursor(push->wnd), IDC_HAND);
}

// The button is off, so its face is red and the green channel measures the fade: it falls from
// about 91 to about 22 as the lightening goes away. green[i] is the value after i advances of 20
// ms.
TEST_F(Push, HoverFadesInOverThirtyOneStepsOnTheSteppedClock) {
    setSteppedSteadyTime(true);
    put(ID_ANIMATION, Variant(true));
    mouse(WM_MOUSEMOVE, 50, 15);
    std::vector<int> green{qGreen(faceColour())};
    for (int i = 0; i < 35; ++i) {
        advance(20);
        green.push_back(qGreen(faceColour()));
    }
    // From 30 % toward white to the full colour, never back, and no more change after the last step.
    EXPECT_GT(green.front(), green.back() + 40);
    for (std::size_t i = 1; i < green.size(); ++i) EXPECT_LE(green[i], green[i - 1]) << i;
    EXPECT_GT(green[15], green.back()) << "still fading half way";
    // Element 31 is the face after 620 ms; the later samples may not differ from it.
    EXPECT_EQ(green[31], green.back()) << "done after 31 steps";
    put(ID_ANIMATION, Variant(false));
    // The pointer has to leave first, as otherwise the next move would not be a new entry and
    // would show nothing about the jump.
    SendMessage(push->wnd, WM_MOUSELEAVE, 0, 0);
    mouse(WM_MOUSEMOVE, 50, 15);
    EXPECT_EQ(qGreen(faceColour()), green.back()) << "without the fade the colour jumps";
}

TEST_F(Push, TheFadeDrawsAtMostThirtyFramesASecondInItsRectangle) {
    setSteppedSteadyTime(true);
    put(ID_ANIMATION, Variant(true));
    PaintLog log(push->wnd);
    // Without a working log the count of zero at the end would prove nothing.
    ASSERT_TRUE(log.watching());
    mouse(WM_MOUSEMOVE, 50, 15);
    // What the entry of the pointer draws at once is dropped, so that the count covers the fade
    // alone.
    processPending();
    log.reset();
    for (int i = 0; i < 30; ++i) advance(10);
    EXPECT_GE(log.paints, 3) << "it fades";
    // 30 advances of 10 ms are 300 ms, which is nine frames at 30 a second, plus one for the edge
    // of the interval.
    EXPECT_LE(log.paints, 10) << "at most 30 frames a second";
    EXPECT_EQ(log.beyond, 0) << "only its own rectangle";
    // Another 400 ms bring the total to 700 ms, past the 620 ms within which the fade is done.
    for (int i = 0; i < 40; ++i) advance(10);
    log.reset();
    for (int i = 0; i < 50; ++i) advance(10);
    EXPECT_EQ(log.paints, 0) << "the fade ended: still";
}

TEST_F(Push, ClosingDuringAFadeLeavesNothingRunning) {
    setSteppedSteadyTime(true);
    put(ID_ANIMATION, Variant(true));
    mouse(WM_MOUSEMOVE, 50, 15);
    // 100 ms into the fade, so it is still going when the button is destroyed.
    advance(100);
    click();
    host.destroy(*push);
    // A further second of clock time lets any timer that is still pending come due. Reaching the
    // end without a crash is the result; push must not be used after destroy.
    for (int i = 0; i < 50; ++i) advance(20);
    SUCCEED();
}

TEST_F(Push, PersistsSizeStyleAndEnable) {
    // Each value differs from its default, so that a value found after the load can only come from
    // the bag.
    put(ID_TEXTSIZE, Variant(std::int16_t(17)));
    put(ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleBold")));
    put(ID_ENABLE, Variant(false));
    put(ID_ONCAPTION, Variant(QStringLiteral("Пуск")));
    PropertyBag bag;
    ASSERT_EQ(persist(*push)->Save(bag), S_OK);
    // The names in the saved state are a set of their own: the text size is stored under a
    // different name from the one it has in the dispatch map.
    for (const char* n : {"Размер шрифта", "Стиль текста", "Доступность"})
        EXPECT_TRUE(bag.contains(QString::fromUtf8(n))) << n;
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_TEXTSIZE).toInt(), 17);
    EXPECT_EQ(host.get(other, ID_TEXTSTYLE).toString(), QStringLiteral("FontStyleBold"));
    EXPECT_FALSE(host.get(other, ID_ENABLE).toBool());
    // Save and Load leave the caption out, so the other button keeps its default although "Пуск"
    // was set before saving.
    EXPECT_EQ(host.get(other, ID_ONCAPTION).toString(), QStringLiteral("Вкл")) << "captions are kept by the host";
}
