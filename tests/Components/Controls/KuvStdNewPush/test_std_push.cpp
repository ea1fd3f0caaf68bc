// The momentary push button through the test host, driven by synthetic mouse and focus messages.
#include "../control_threads.h"

#include <component_rig.h>
#include <paint_log.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <optional>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Presses, hovers, disables and saves a push button, then checks three things: the values its
// contact sends, the pixels it draws and the state it keeps. button() builds a running button with
// a probe behind contact 1; the tests send it window messages, read the probe through sent() and
// look at the drawing through face(). Tests of the hover fade switch to the stepped clock before
// they create the button and move time with advance(). Tests of final colours turn the animation
// off instead, so that the colour shows at once.
const QString kProgId = QStringLiteral("Kuv.StdPush.1");
enum : DISPID {
    ID_STATUS = 2, ID_TEXTSIZE = 4, ID_TEXTSTYLE = 5, ID_ENABLE = 8, ID_ONCAPTION = 9, ID_BTNCOLOR = 10, ID_PRESS = 11,
    ID_ANIMATION = 12
};
using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;   // value, type code

class StdPush : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvStdNewPush")); }
    // Only some tests step the clock. Switching it back here covers those that an ASSERT ends
    // early.
    void TearDown() override { setSteppedSteadyTime(false); }

    // A running button with a probe on contact 1; the leave the tracking posts at creation is handled.
    Rig button() {
        // The button lies at (10, 10) and measures 100 by 30, and face() cuts out just this area.
        // Each call adds another button to the same host, so a table row starts with an untouched
        // one.
        Rig r = withProbe(host, host.create(kProgId, true, 0, QRect(10, 10, 100, 30)), {{1, 2}});
        host.start();
        // Pending messages are handled first and the probe is emptied after that. In the other
        // order, something sent while handling them would count as a result of the test, and a
        // leave still waiting could end a hover later on.
        processPending();
        r.sink->clear();
        return r;
    }
    void put(const Rig& r, DISPID id, const Variant& v) { ASSERT_EQ(host.put(*r.block, id, v), S_OK) << id; }
    // The default point is the middle of the 100 by 30 button. SendMessage returns after the
    // window has handled the message, so results can be checked right away.
    static void mouse(const Rig& r, UINT msg, int x = 50, int y = 15) {
        SendMessage(r.block->wnd, msg, msg == WM_LBUTTONDOWN ? WPARAM(MK_LBUTTON) : 0, MAKELPARAM(x, y));
    }
    static Sent sent(const Rig& r) {
        Sent out;
        for (const Received& x : r.sink->received) out.push_back({x.value, x.type});
        return out;
    }
    // The page image leaves a margin of 10 pixels on each side of the button. Its address is
    // passed as an integer, which works because the image lives on this stack frame until the call
    // has returned.
    QImage face(const Rig& r) {
        QImage img(120, 50, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(*r.block, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 100, 30);
    }
    // The inner face near its bottom, left of the caption.
    QRgb bottomColour(const Rig& r) { return face(r).pixel(10, 25); }
    static void advance(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }

    TestHost host;
};

// At the sample row the inner gradient is about 15/16 of the way from white to c.
QRgb atSampleRow(QRgb c) {
    // For a channel of 70 this gives 255 - 185 * 15 / 16 = 82, and for 210 it gives 213. The
    // integer division drops the fraction, which the tolerance in expectNear() absorbs.
    auto mix = [](int v) { return 255 + (v - 255) * 15 / 16; };
    return qRgb(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)));
}

// The channels are compared one by one, so a failure names the colour that is off.
void expectNear(QRgb got, QRgb want, int tolerance, const char* what) {
    EXPECT_NEAR(qRed(got), qRed(want), tolerance) << what << " red";
    EXPECT_NEAR(qGreen(got), qGreen(want), tolerance) << what << " green";
    EXPECT_NEAR(qBlue(got), qBlue(want), tolerance) << what << " blue";
}

} // namespace

TEST_F(StdPush, RegistersAndReportsItsNames) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Кнопка Windows"));
    std::shared_ptr<Module> m;
    QString error;
    // An ASSERT, because m is used right after.
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Кнопка Windows"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(StdPush, CreationContactsDefaultsAndNames) {
    Rig r = button();
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_HEIGHT).toInt(), 30);
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 1);
    EXPECT_TRUE(host.get(*r.block, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Кнопка без фиксации_")));
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На выходе управляющий сигнал"));
    EXPECT_EQ(pins.at(1).contactType, OUT_BOOL);
    struct Default { DISPID id; Variant v; };
    // Both sides are compared as text, which lets one table hold flags, numbers and strings.
    for (const Default& d : {Default{ID_STATUS, Variant(false)}, Default{ID_TEXTSIZE, Variant(std::int16_t(12))},
                             Default{ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleRegular"))},
                             Default{ID_ENABLE, Variant(true)}, Default{ID_ONCAPTION, Variant(QStringLiteral("Кнопка"))},
                             Default{ID_BTNCOLOR, Variant(std::int32_t(0x00E1D646))},
                             Default{ID_ANIMATION, Variant(true)}})
        EXPECT_EQ(host.get(*r.block, d.id).toString(), d.v.toString()) << d.id;
    EXPECT_EQ(host.get(*r.block, ID_ANIMATION).toInt(), -1) << "TRUE is -1";

    // Scripts find the members by their Russian names; the type library has the English ones.
    const TypeInfo* info = r.block->dispatch()->GetTypeInfo();
    // An ASSERT, since info is dereferenced from here on.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvPush"));
    struct Name { DISPID id; const char* map; const char* lib; };
    for (const Name& n : {Name{2, "Статус", nullptr}, Name{4, "Размер текста надписей", "TextSize"},
                          Name{5, "Стиль текста надписей", "TextStyle"}, Name{8, "Доступность", "Enable"},
                          Name{9, "Текст во включенном состоянии", "OnCaption"}, Name{10, "BtnColor", "BtnColor"},
                          Name{11, "Нажатие", "press"}, Name{12, "Анимация", "AnimationEnabled"}}) {
        // The lookup by name must lead to the same number the type library uses, so both names of
        // a member reach one property.
        DISPID id = 0;
        EXPECT_EQ(r.block->dispatch()->GetIDsOfNames(QString::fromUtf8(n.map), &id), S_OK) << n.map;
        EXPECT_EQ(id, n.id) << n.map;
        QString name, doc;
        // A row without a library name stands for a member that scripts can find although the type
        // library does not describe it. For it GetDocumentation has to fail.
        if (!n.lib) {
            EXPECT_NE(info->GetDocumentation(n.id, &name, &doc), S_OK) << "not in the type library";
            continue;
        }
        ASSERT_EQ(info->GetDocumentation(n.id, &name, &doc), S_OK) << n.lib;
        EXPECT_EQ(name, QString::fromUtf8(n.lib));
    }
}

// Every way in: what the partner receives (values and type codes, in order), the
// state left behind and what a partner asking later (GetUncertainData) gets.
TEST_F(StdPush, ClickLeaveFocusPressAndSetStatusAsOneTable) {
    // The inputs a row can combine. UpOutside differs from Up only in its point, and the two
    // SetStatus steps only in the case of the first letter.
    enum Step { Down, Up, UpOutside, Leave, FocusLost, Press, Disable, SetStatus5, SetStatusOtherCase };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Sent sent;
        bool status;
        std::optional<std::int32_t> asked;   // what GetUncertainData re-sends (nothing before a first status)
    };
    // The rows show when values go out. Down followed by a leave sends nothing, so the 1 and the 0
    // of a click both belong to the release. Losing the focus while pressed sends a single 0, and
    // a release after that adds nothing. Press works on a disabled button, the mouse does not.
    // setStatus changes the state without sending, and its 5 is later reported as 1.
    const Case cases[] = {
        {"click", {Down, Up}, {{1, 0}, {0, 0}}, false, 0},
        {"release without a press", {Up}, {}, false, {}},
        {"down, leave, up", {Down, Leave, Up}, {}, false, {}},
        {"released outside", {Down, UpOutside}, {}, false, {}},
        {"down, focus lost", {Down, FocusLost}, {{0, 0}}, false, 0},
        {"down, focus lost, up", {Down, FocusLost, Up}, {{0, 0}}, false, 0},
        {"focus lost unpressed", {FocusLost}, {}, false, {}},
        {"press", {Press}, {{1, 0}, {0, 0}}, false, 0},
        {"two presses", {Press, Press}, {{1, 0}, {0, 0}, {1, 0}, {0, 0}}, false, 0},
        {"press while disabled", {Disable, Press}, {{1, 0}, {0, 0}}, false, 0},
        {"click while disabled", {Disable, Down, Up}, {}, false, {}},
        {"setStatus 5", {SetStatus5}, {}, true, 1},
        {"setStatus 5 while disabled", {Disable, SetStatus5}, {}, true, 1},
        {"SetStatus in another case", {SetStatusOtherCase}, {}, false, {}},
    };
    for (const Case& c : cases) {
        // A new button for each row, because a status left by an earlier row would change what the
        // later question returns.
        Rig r = button();
        for (Step s : c.steps) {
            switch (s) {
            case Down: mouse(r, WM_LBUTTONDOWN); break;
            case Up: mouse(r, WM_LBUTTONUP); break;
            // The x of 150 lies beyond the width of 100.
            case UpOutside: mouse(r, WM_LBUTTONUP, 150, 15); break;
            case Leave: SendMessage(r.block->wnd, WM_MOUSELEAVE, 0, 0); break;
            case FocusLost: SendMessage(r.block->wnd, WM_KILLFOCUS, 0, 0); break;
            case Press: ASSERT_EQ(host.call(*r.block, ID_PRESS, {}), S_OK); break;
            case Disable: put(r, ID_ENABLE, Variant(false)); break;
            case SetStatus5: host.sendLong(*r.block, 1, 5, QStringLiteral("setStatus")); break;
            case SetStatusOtherCase: host.sendLong(*r.block, 1, 5, QStringLiteral("SetStatus")); break;
            }
        }
        EXPECT_EQ(sent(r), c.sent) << c.what;
        for (const Received& x : r.sink->received) {
            EXPECT_EQ(x.text, helpOf(host, *r.block)) << c.what;
            EXPECT_EQ(x.source, r.block->wnd) << c.what;
        }
        EXPECT_EQ(host.get(*r.block, ID_STATUS).toBool(), c.status) << c.what;
        // The probe is emptied so that only the answer to the question is counted below.
        r.sink->clear();
        pull(r);
        // An empty optional expects no answer at all, which differs from an answer of 0. The
        // ASSERT also protects the read of element 0.
        ASSERT_EQ(r.sink->received.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(r.sink->received[0].value, *c.asked) << c.what;
        }
    }
}

TEST_F(StdPush, FacesAtRestHoveredPressedAndDisabled) {
    struct Case {
        const char* what;
        std::uint32_t button;   // BtnColor
        bool enable, hover, down;
        QRgb bottom;            // the colour the inner gradient ends at
    };
    // BtnColor keeps red in its lowest byte: 0xE1D646 is red 0x46 = 70, green 0xD6 = 214, blue
    // 0xE1 = 225. Lightening by 60 % moves each channel that far towards 255, so red becomes 70 +
    // 185 * 0.6 = 181.
    const QRgb enabledFace = qRgb(0xD2, 0xD2, 0xD2), grey = qRgb(192, 192, 192);
    const Case cases[] = {
        {"at rest", 0xE1D646, true, false, false, enabledFace},
        {"hovered: the colour lightened by 60 %", 0xE1D646, true, true, false, qRgb(181, 238, 243)},
        {"held: the button colour", 0xE1D646, true, true, true, qRgb(70, 214, 225)},
        {"held without a hover", 0xE1D646, true, false, true, qRgb(70, 214, 225)},
        {"disabled", 0xE1D646, false, false, false, grey},
        {"black, hovered: 153 grey", 0x000000, true, true, false, qRgb(153, 153, 153)},
    };
    for (const Case& c : cases) {
        Rig r = button();
        // With the animation on, the hovered rows would catch the first frame of the fade and not
        // the final colour.
        put(r, ID_ANIMATION, Variant(false));
        put(r, ID_BTNCOLOR, Variant(std::int32_t(c.button)));
        put(r, ID_ENABLE, Variant(c.enable));
        // Drawn before any mouse message, as the reference for the ring checked at the end of the
        // row.
        const QImage rest = face(r);
        if (c.hover) mouse(r, WM_MOUSEMOVE);
        if (c.down) mouse(r, WM_LBUTTONDOWN);
        const QImage img = face(r);
        // The sample row lies a little above the end of the gradient, so the colour is first
        // converted: the disabled grey of 192 is expected as 196.
        expectNear(img.pixel(10, 25), atSampleRow(c.bottom), 14, c.what);
        // The gloss lightens the upper half.
        EXPECT_GT(qGray(img.pixel(10, 8)), qGray(img.pixel(10, 25))) << c.what;
        // The page colour around the body.
        EXPECT_EQ(img.pixel(0, 0), img.pixel(99, 29)) << c.what;
        // The corner and the middle must differ, or a button that drew nothing at all would pass
        // the check before this one.
        EXPECT_NE(img.pixel(0, 0), img.pixel(50, 15)) << c.what;
        if (c.hover && c.down) {
            // Held: the ring between body and face is the pressed fill (the colour darkened by 40 %).
            EXPECT_LT(qGray(img.pixel(50, 3)) + 30, qGray(rest.pixel(50, 3))) << c.what;
            // Darkened by 40 %, the default colour has about 42 red and 135 blue, so the margin of
            // 20 is met easily while a grey ring would fail.
            EXPECT_GT(qBlue(img.pixel(50, 3)), qRed(img.pixel(50, 3)) + 20) << c.what;
        }
    }
}

TEST_F(StdPush, CaptionIsOnePointSmallerWhileHeldAndGreyWhenDisabled) {
    // Returns the width of the caption in pixels and the darkest grey found. The scan keeps to the
    // inside of the button, away from its dark edges. With no ink the width is -1 - 100 = -101,
    // which fails the checks for more than 20.
    auto inkExtent = [](const QImage& img, bool grey) {
        int left = img.width(), right = -1, darkest = 255;
        for (int y = 6; y < 24; ++y)
            for (int x = 15; x < 85; ++x) {
                const int g = qGray(img.pixel(x, y));
                darkest = std::min(darkest, g);
                // The limit has to lie between text and face. The held face, 70, 214, 225, has a
                // qGray of 166, well above 90, so only the black caption counts; grey text needs
                // the higher limit to be seen.
                if (g < (grey ? 140 : 90)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return std::make_pair(right - left, darkest);
    };
    Rig r = button();
    put(r, ID_ANIMATION, Variant(false));
    put(r, ID_TEXTSIZE, Variant(std::int16_t(14)));
    mouse(r, WM_MOUSEMOVE);
    const auto released = inkExtent(face(r), false);
    mouse(r, WM_LBUTTONDOWN);
    const auto held = inkExtent(face(r), false);
    EXPECT_GT(released.first, 20);
    EXPECT_LT(held.first, released.first) << "one point smaller";
    EXPECT_LT(released.second, 60) << "black text";
    // The leave ends the held and hovered state, so the next picture shows the disabled look
    // alone.
    SendMessage(r.block->wnd, WM_MOUSELEAVE, 0, 0);
    put(r, ID_ENABLE, Variant(false));
    const auto disabled = inkExtent(face(r), true);
    EXPECT_GT(disabled.first, 20);
    EXPECT_GT(disabled.second, 70) << "grey text";
}

TEST_F(StdPush, HoverFadesFrom95To60PercentOnTheSteppedClock) {
    // Set before the button is created, so that the whole fade runs on stepped time.
    setSteppedSteadyTime(true);
    Rig r = button();
    mouse(r, WM_MOUSEMOVE);
    // Red is followed because it is the button colour's lowest channel and so changes most:
    // lightened by 95 % it is about 246, by 60 % it is 181. The first sample is taken before any
    // time has passed.
    std::vector<int> red{qRed(bottomColour(r))};
    for (int i = 0; i < 40; ++i) {
        advance(15);
        red.push_back(qRed(bottomColour(r)));
    }
    // Neighbours may be equal, since a small change can vanish in rounding, but the colour must
    // not turn lighter again.
    for (std::size_t i = 1; i < red.size(); ++i) EXPECT_LE(red[i], red[i - 1]) << i;
    EXPECT_GT(red.front(), red.back() + 40) << "from near white";
    // Index i is the picture after i * 15 ms. Index 20 is therefore 300 ms, inside the fade, and
    // index 36 is 540 ms, its end.
    EXPECT_GT(red[20], red.back()) << "still fading";
    EXPECT_EQ(red[36], red.back()) << "36 frames, then still";
    // It ends on the hover colour that shows without the fade.
    put(r, ID_ANIMATION, Variant(false));
    EXPECT_EQ(qRed(bottomColour(r)), red.back());
    // A disabled button neither lights up nor fades; the arrow shows.
    put(r, ID_ANIMATION, Variant(true));
    // The pointer has to leave first; the button was still hovered, and the move below must count
    // as a new entry.
    SendMessage(r.block->wnd, WM_MOUSELEAVE, 0, 0);
    put(r, ID_ENABLE, Variant(false));
    const QImage before = face(r);
    mouse(r, WM_MOUSEMOVE);
    for (int i = 0; i < 10; ++i) advance(15);
    EXPECT_EQ(face(r), before);
    EXPECT_EQ(GetWindowCursor(r.block->wnd), IDC_ARROW);
    put(r, ID_ENABLE, Variant(true));
    mouse(r, WM_MOUSEMOVE);
    EXPECT_EQ(GetWindowCursor(r.block->wnd), IDC_HAND);
}

TEST_F(StdPush, TheFadeDrawsAtMostThirtyFramesASecondInItsRectangle) {
    setSteppedSteadyTime(true);
    Rig r = button();
    PaintLog log(r.block->wnd);
    ASSERT_TRUE(log.watching());
    // The first paint of the hover is handled and then dropped from the log, so only frames of the
    // running fade are counted.
    mouse(r, WM_MOUSEMOVE);
    processPending();
    log.reset();
    // This makes 300 ms. At 30 frames a second a frame takes about 33 ms, so nine fit in and the
    // limit of 10 leaves room for one at the edge. The 10 ms steps are shorter than a frame, so
    // the clock's steps do not themselves hold the count down.
    for (int i = 0; i < 30; ++i) advance(10);
    EXPECT_GE(log.paints, 3) << "it fades";
    EXPECT_LE(log.paints, 10) << "at most 30 frames a second";
    EXPECT_EQ(log.beyond, 0) << "only its own rectangle";
    // Another 400 ms takes the clock to 700 ms, past the 540 ms of the fade. The 500 ms counted
    // after it must stay without a paint.
    for (int i = 0; i < 40; ++i) advance(10);
    log.reset();
    for (int i = 0; i < 50; ++i) advance(10);
    EXPECT_EQ(log.paints, 0) << "the fade ended: still";
}

TEST_F(StdPush, ClosingDuringAFadeLeavesNothingBehind) {
    setSteppedSteadyTime(true);
    // Taken before the first button exists, so that a thread belonging to a button or to its fade
    // would raise the count.
    const int threads = threadsButPooled();
    for (bool switchedOff : {false, true}) {
        Rig r = button();
        mouse(r, WM_MOUSEMOVE);
        // 45 ms is three of the 36 frames, so the button is closed in the middle of its fade.
        advance(45);
        EXPECT_EQ(threadsButPooled(), threads) << "the fade runs on the window timer";
        if (switchedOff) put(r, ID_ANIMATION, Variant(false));
        const QImage mid = face(r);
        host.destroy(*r.block);
        // These 900 ms run well past the end of the fade. A timer that outlived its window would
        // come due here.
        for (int i = 0; i < 60; ++i) advance(15);
        EXPECT_EQ(threadsButPooled(), threads) << switchedOff;
        EXPECT_TRUE(r.sink->received.empty());
        EXPECT_FALSE(mid.isNull());
    }
}

TEST_F(StdPush, SwitchingTheAnimationOffMidFadeShowsTheHoverColour) {
    setSteppedSteadyTime(true);
    Rig r = button();
    mouse(r, WM_MOUSEMOVE);
    advance(45);
    put(r, ID_ANIMATION, Variant(false));
    const QImage off = face(r);
    // Together with the 45 ms before, 645 ms have passed, more than the whole fade. Switching the
    // animation back on must therefore not show a frame from the middle.
    for (int i = 0; i < 40; ++i) advance(15);
    EXPECT_EQ(face(r), off);
    put(r, ID_ANIMATION, Variant(true));
    EXPECT_EQ(face(r), off) << "the fade went on to its end, the hover colour";
}

TEST_F(StdPush, PersistsFaceColourSizeStyleAndEnable) {
    Rig r = button();
    // The values differ from the defaults, so after loading each one shows whether it came from
    // the bag or from the new button.
    put(r, ID_TEXTSIZE, Variant(std::int16_t(17)));
    put(r, ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleBold")));
    put(r, ID_ENABLE, Variant(false));
    put(r, ID_ONCAPTION, Variant(QStringLiteral("Пуск")));
    put(r, ID_BTNCOLOR, Variant(std::int32_t(0x123456)));
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    for (const char* n : {"Цвет Фона во включенном состоянии", "Размер шрифта", "Стиль текста", "Доступность"})
        EXPECT_TRUE(bag.contains(QString::fromUtf8(n))) << n;
    ASSERT_TRUE(bag.find(QStringLiteral("Цвет Фона во включенном состоянии")));
    // This entry holds the face colour of the button at rest, 210 in each channel, and not the
    // BtnColor of 0x123456 set above.
    EXPECT_EQ(bag.find(QStringLiteral("Цвет Фона во включенном состоянии"))->toInt(), 0xD2D2D2);
    // A fresh button with default values. Size, style and enable must change on loading, while
    // caption and button colour must stay at their defaults.
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_TEXTSIZE).toInt(), 17);
    EXPECT_EQ(host.get(other, ID_TEXTSTYLE).toString(), QStringLiteral("FontStyleBold"));
    EXPECT_FALSE(host.get(other, ID_ENABLE).toBool());
    EXPECT_EQ(host.get(other, ID_ONCAPTION).toString(), QStringLiteral("Кнопка")) << "kept by the host";
    EXPECT_EQ(host.get(other, ID_BTNCOLOR).toInt(), 0xE1D646) << "kept by the host";
}
