// The endless selector through the test host: turned by synthetic mouse messages,
// every change sent at once on contact 1; and the knob family's turning maths.
#include <component_rig.h>
#include "../control_threads.h"

#include <KnobMath.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.InfinitySelectorCtrl.1");
enum : DISPID {
    ID_BODYCOLOR = 1, ID_FORM, ID_CURSORFORM, ID_CURSORCOLOR, ID_CURSORSTYLE, ID_SHADE, ID_RULERVISIBLE, ID_RULERSTYLE,
    ID_RULERCOLOR, ID_LAP, ID_VALUE, ID_STEPMOVE, ID_STEP
};
constexpr double kPi = std::numbers::pi;
constexpr double kUp = -kPi / 2;

// The default operator-view knob of 150 x 150: centre (75, 75), the cursor's centre 37 pixels out.
constexpr double kCentre = 75, kCursorRadius = 37;

using Sent = std::vector<std::pair<float, std::int32_t>>;   // value, type

class Selector : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvInfinitySelector")); }

    // A selector in a view with a probe on contact 1.
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 150, 150));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(c, 1, *pc, 2);
        return c;
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    float value(const TestHost::Component& c) { return host.get(c, ID_VALUE).toFloat(); }

    static void mouse(const TestHost::Component& c, UINT msg, QPoint p) {
        SendMessage(c.wnd, msg, msg == WM_MOUSEMOVE ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(p.x(), p.y()));
    }
    // The point at the radius in the direction theta (clockwise from the x axis, y down).
    static QPoint at(double theta, double radius = kCursorRadius) {
        return QPoint(int(std::lround(kCentre + radius * std::cos(theta))),
                      int(std::lround(kCentre + radius * std::sin(theta))));
    }
    // Moves around the centre (far out, for a fine angle) in moves of at most 0.05 rad.
    static void sweep(const TestHost::Component& c, double from, double to) {
        const int n = std::max(1, int(std::ceil(std::fabs(to - from) / 0.05)));
        for (int i = 1; i <= n; ++i) mouse(c, WM_MOUSEMOVE, at(from + (to - from) * i / n, 70));
    }
    // Presses on the cursor straight up, follows the way points, releases.
    static void drag(const TestHost::Component& c, const std::vector<double>& way) {
        mouse(c, WM_LBUTTONDOWN, at(kUp));
        double from = kUp;
        for (double to : way) {
            sweep(c, from, to);
            from = to;
        }
        mouse(c, WM_LBUTTONUP, at(from));
    }
    Sent sent() const {
        Sent out;
        for (const Received& r : probe->received) out.push_back({r.asFloat(), r.type});
        return out;
    }
    QImage face(const TestHost::Component& c) {
        QImage img(170, 170, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 150, 150);
    }
    static void setPageColour(const TestHost::Component& c, std::uint32_t colorref) {
        SendMessage(c.wnd, WM_KUV_SET_COLOR, WPARAM(colorref), 0);
    }
    TestHost host;
    Probe* probe = nullptr;
};

} // namespace

// ---- the turning maths of the knob family ------------------------------------------------------------------------

TEST(KnobMath, AnglesFractionsAndTheCut) {
    // Moves around the centre (100, 100): the angle reached and the fraction of a lap moved.
    struct Move { const char* what; float x, y; float angle; float fraction; };
    const float up = -1.57f;
    const Move moves[] = {
        {"straight up to the right", 200, 100, 0.0f, 0.25f},
        {"down on the right", 100.0001f, 200, 1.5708f, 0.25f},
        {"across the cut clockwise", 99.9999f, 200, -4.71f, 0.0f},
        {"to the left", 0, 100, -3.14f, 0.25f},
        {"up", 100, 0, -1.57f, 0.25f},
        {"back to the left", 0, 100, -3.14f, -0.25f},
        {"down on the left", 100, 200, -4.71f, -0.25f},
        {"across the cut counter-clockwise", 101, 200, 1.5608f, -0.0016f},
        {"up on the right", 200, 99, -0.01f, -0.25f},
    };
    knob::Dial dial;
    EXPECT_FLOAT_EQ(dial.angle, up);
    for (const Move& m : moves) {
        float f = 99;
        ASSERT_TRUE(dial.Turn(100, m.x, m.y, &f)) << m.what;
        EXPECT_NEAR(dial.angle, m.angle, 0.002f) << m.what;
        EXPECT_NEAR(f, m.fraction, 0.001f) << m.what;
    }
    // The centre has no direction: nothing changes.
    const knob::Dial before = dial;
    float f = 99;
    EXPECT_FALSE(dial.Turn(100, 100, 100, &f));
    EXPECT_FALSE(dial.Turn(100, 100.004f, 99.996f, &f)) << "within the relative tolerance";
    EXPECT_EQ(f, 99);
    EXPECT_EQ(dial.angle, before.angle);
    EXPECT_EQ(dial.quadrant, before.quadrant);
}

TEST(KnobMath, FullLapsThroughTheBottomAddTheValuePerLap) {
    // Laps in small moves at 80 pixels around (100, 100), from straight up.
    struct Case { double turns; float lap; };
    for (const Case& c : {Case{1, 10}, Case{-1, 10}, Case{2, 2.5f}, Case{-3, 1}}) {
        knob::Dial dial;
        float value = 0;
        const int n = int(std::fabs(c.turns) * 200);
        for (int i = 1; i <= n; ++i) {
            const double a = kUp + 2 * kPi * c.turns * i / n;
            float f = 0;
            ASSERT_TRUE(dial.Turn(100, float(100 + 80 * std::cos(a)), float(100 + 80 * std::sin(a)), &f));
            knob::ContinuousMove(value, c.lap * f, f, nullptr);
        }
        // A lap of 2 pi counts 6.2832 / 6.28 of a lap.
        EXPECT_NEAR(value, c.lap * c.turns * (2 * kPi / 6.28), 1e-3 * c.lap * std::fabs(c.turns)) << c.turns;
    }
}

TEST(KnobMath, ContinuousAndStepMoves) {
    const knob::Limits limits{-1, 1};
    struct Cont { float value, turn; const knob::Limits* limits; float out; };
    for (const Cont& c : {Cont{0, 0.3f, nullptr, 0.3f}, Cont{0.9f, 0.3f, &limits, 1}, Cont{1, 0.3f, &limits, 1},
                          Cont{1, -0.3f, &limits, 0.7f}, Cont{-1, -0.3f, &limits, -1}, Cont{5, 100, nullptr, 105}}) {
        float v = c.value;
        knob::ContinuousMove(v, c.turn, c.turn, c.limits);
        EXPECT_FLOAT_EQ(v, c.out) << c.value << " " << c.turn;
    }
    // Step 0.5: the accumulator, the value after, whether it stepped.
    struct Step { float value, acc, turn, f; float outValue, outAcc; bool stepped; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Step& s : {Step{0, 0, 0.3f, 1, 0, 0.3f, false}, Step{0, 0.3f, 0.2f, 1, 0.5f, 0.5f, true},
                          Step{0, 0, 3, 1, 0.5f, 3, true},          // one step per move at most
                          Step{0, 0, -0.6f, -1, -0.5f, -0.6f, true},
                          Step{0, 0.6f, 0, 0, 0, 0.6f, true},        // a step away, no direction: no move
                          Step{0, nan, 1, 1, 0, nan, false}}) {
        float v = s.value, acc = s.acc;
        EXPECT_EQ(knob::StepMove(v, acc, 0.5f, s.turn, s.f), s.stepped) << s.acc << " " << s.turn;
        EXPECT_FLOAT_EQ(v, s.outValue) << s.acc << " " << s.turn;
        EXPECT_TRUE(sameFloat(acc, s.outAcc) || std::fabs(acc - s.outAcc) < 1e-6f) << s.acc << " " << s.turn;
    }
    std::uint32_t shades[3];
    knob::BodyShades(0x373737, shades);
    EXPECT_EQ(shades[0], 0xFF464646u);
    EXPECT_EQ(shades[1], 0xFF5A5A5Au);
    EXPECT_EQ(shades[2], 0xFF6E6E6Eu);
    knob::BodyShades(0x10E8F5, shades);   // red F5, green E8, blue 10
    EXPECT_EQ(shades[0], 0xFFFFF71Fu);
    EXPECT_EQ(shades[2], 0xFFFFFF47u);
}

// ---- the selector -------------------------------------------------------------------------------------------------

TEST_F(Selector, RegistersWithItsNameAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Селектор"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Селектор"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    TestHost::Component& design = host.create(kProgId, false);
    EXPECT_TRUE(helpOf(host, design).startsWith(QStringLiteral("Селектор №4_"))) << helpOf(host, design).toStdString();
    const auto& pins = announced(host, design);
    ASSERT_EQ(host.standardSizes[std::int32_t(design.wnd)].size(), 6u);
    EXPECT_EQ(host.standardSizes[std::int32_t(design.wnd)][0], 115);
    EXPECT_EQ(host.standardSizes[std::int32_t(design.wnd)][1], 45);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Значение"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На выходе управляющий сигнал"));
    EXPECT_EQ(pins.at(1).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_TRUE(pins.at(1).flag1 && pins.at(1).flag2);
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
    TestHost::Component& operate = make();
    EXPECT_EQ(host.get(operate, DISPID_KUV_WIDTH).toInt(), 150);
    EXPECT_EQ(host.get(operate, DISPID_KUV_HEIGHT).toInt(), 150);
}

TEST_F(Selector, PropertiesDefaultsAndChoices) {
    TestHost::Component& k = make();
    struct Default { DISPID id; Variant v; };
    for (const Default& d : {Default{ID_BODYCOLOR, Variant(std::int32_t(0x373737))},
                             Default{ID_FORM, Variant(QStringLiteral("Окружность"))},
                             Default{ID_CURSORFORM, Variant(QStringLiteral("Окружность"))},
                             Default{ID_CURSORCOLOR, Variant(std::int32_t(0xFF5E00))},
                             Default{ID_CURSORSTYLE, Variant(QStringLiteral("Градиент"))},
                             Default{ID_SHADE, Variant(QStringLiteral("Темная"))}, Default{ID_RULERVISIBLE, Variant(true)},
                             Default{ID_RULERSTYLE, Variant(QStringLiteral("Разной длины"))},
                             Default{ID_RULERCOLOR, Variant(std::int32_t(0xA4A0A0))}, Default{ID_LAP, Variant(10.0f)},
                             Default{ID_VALUE, Variant(0.0f)}, Default{ID_STEPMOVE, Variant(false)},
                             Default{ID_STEP, Variant(0.5f)}})
        EXPECT_EQ(host.get(k, d.id).toString(), d.v.toString()) << d.id;

    // Choice texts: the exact text selects; the page colour decides what "Нет" reads back as.
    struct Choice { DISPID id; const char* in; std::uint32_t page; const char* out; };
    for (const Choice& c : {Choice{ID_FORM, "Цилиндр", 0xC0C0C0, "Цилиндр"}, Choice{ID_FORM, "Сфера", 0xC0C0C0, "Сфера"},
                            Choice{ID_FORM, "Окружность", 0xC0C0C0, "Окружность"},
                            Choice{ID_FORM, "сфера", 0xC0C0C0, "Цилиндр"},   // any other text: a cylinder
                            Choice{ID_CURSORFORM, "Треугольник", 0xC0C0C0, "Треугольник"},
                            Choice{ID_CURSORFORM, "", 0xC0C0C0, "Окружность"},
                            Choice{ID_CURSORSTYLE, "С заливкой", 0xC0C0C0, "С заливкой"},
                            Choice{ID_CURSORSTYLE, "x", 0xC0C0C0, "Градиент"},
                            Choice{ID_SHADE, "Светлая", 0xC0C0C0, "Светлая"}, Choice{ID_SHADE, "Нет", 0xC0C0C0, "Нет"},
                            Choice{ID_SHADE, "Нет", 0x000000, "Темная"},      // black page: dark is tested first
                            Choice{ID_SHADE, "Нет", 0xFFFFFF, "Светлая"},     // white page: light before none
                            Choice{ID_SHADE, "что-то", 0xC0C0C0, "Темная"},
                            Choice{ID_RULERSTYLE, "Одной длины", 0xC0C0C0, "Одной длины"},
                            Choice{ID_RULERSTYLE, "Одной", 0xC0C0C0, "Разной длины"}}) {
        setPageColour(k, c.page);
        put(k, c.id, Variant(QString::fromUtf8(c.in)));
        EXPECT_EQ(host.get(k, c.id).toString(), QString::fromUtf8(c.out)) << c.in << " " << c.page;
    }
    // A page colour that changes after "Нет": the stored colour is neither, so it reads "Темная" from then on.
    setPageColour(k, 0x808080);
    put(k, ID_SHADE, Variant(QStringLiteral("Нет")));
    setPageColour(k, 0x404040);
    EXPECT_EQ(host.get(k, ID_SHADE).toString(), QStringLiteral("Темная"));
    setPageColour(k, 0x808080);
    EXPECT_EQ(host.get(k, ID_SHADE).toString(), QStringLiteral("Темная")) << "reset to 0";

    // Step, lap and value.
    struct Num { DISPID id; float in; DISPID readId; float out; };
    for (const Num& n : {Num{ID_STEP, 2, ID_STEP, 1.25f},               // at most a lap / 8
                         Num{ID_STEP, 0.25f, ID_STEP, 0.25f}, Num{ID_LAP, 10.0004f, ID_LAP, 10},   // within tolerance
                         Num{ID_LAP, 4, ID_LAP, 4}, Num{ID_VALUE, 1e6f, ID_VALUE, 1e6f},         // no limits
                         Num{ID_VALUE, 1e6f + 10, ID_VALUE, 1e6f},                                // relatively equal
                         Num{ID_VALUE, std::numeric_limits<float>::quiet_NaN(), ID_VALUE, 1e6f},   // never
                         Num{ID_LAP, std::numeric_limits<float>::quiet_NaN(), ID_LAP, 4},
                         Num{ID_VALUE, -3, ID_VALUE, -3}}) {
        put(k, n.id, Variant(n.in));
        EXPECT_FLOAT_EQ(host.get(k, n.readId).toFloat(), n.out) << n.id << " " << n.in;
    }
    EXPECT_TRUE(probe->received.empty()) << "no setter sends";
}

TEST_F(Selector, TurningTableAndWhatGoesOut) {
    struct Case {
        const char* what;
        bool step;
        float lap, inStep, start;
        std::vector<double> way;   // directions the pointer passes, from straight up
        float expected, tolerance;
    };
    const double right = 0, down = kPi / 2, left = kPi;
    const double lapBy628 = 2 * kPi / 6.28;   // a true lap counts a little more than one
    const Case cases[] = {
        {"quarter turn clockwise", false, 10, 0.5f, 0, {right}, 2.5f, 0.02f},
        {"quarter turn counter-clockwise", false, 10, 0.5f, 0, {kUp - kPi / 2}, -2.5f, 0.02f},
        {"a full lap clockwise through the bottom", false, 10, 0.5f, 0, {right, down, left, kUp + 2 * kPi},
         float(10 * lapBy628), 0.02f},
        {"a full lap counter-clockwise through the bottom", false, 10, 0.5f, 0, {kUp - 2 * kPi},
         float(-10 * lapBy628), 0.02f},
        {"three laps, value per lap 2, from 100", false, 2, 0.25f, 100, {kUp + 6 * kPi}, float(100 + 6 * lapBy628),
         0.02f},
        {"to and fro over the bottom", false, 10, 0.5f, 0, {down + 1, down - 1, down + 1, down - 1, kUp}, 0, 0.02f},
        {"no limits: far below zero", false, 100, 0.5f, 0, {kUp - 4 * kPi}, float(-200 * lapBy628), 0.2f},
        {"steps: a quarter turn, 0.05 rad moves", true, 10, 0.5f, 0, {right}, 2.0f, 0},
        {"steps: a full lap through the bottom", true, 10, 0.5f, 0, {kUp + 2 * kPi}, 9.0f, 0},
        {"steps: counter-clockwise quarter", true, 10, 0.5f, 1, {kUp - kPi / 2}, -1.0f, 0},
    };
    for (const Case& c : cases) {
        TestHost::Component& k = make();
        put(k, ID_LAP, Variant(c.lap));
        put(k, ID_STEP, Variant(c.inStep));
        put(k, ID_VALUE, Variant(c.start));
        put(k, ID_STEPMOVE, Variant(!c.step));
        put(k, ID_STEPMOVE, Variant(c.step));   // the accumulator starts at the value
        drag(k, c.way);
        EXPECT_NEAR(value(k), c.expected, c.tolerance) << c.what;
        // Every change went out at once as a float (type 1); the last one is the value.
        const Sent got = sent();
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const auto& s) { return s.second == VT_KUV_FLOAT; }));
        EXPECT_EQ(got.back().first, value(k)) << c.what;
        EXPECT_EQ(probe->received.back().text, helpOf(host, k));
        if (c.step) {
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(std::fabs(got[i].first - (i ? got[i - 1].first : c.start)), c.inStep, 1e-5f)
                    << c.what << ": one step per send";
        }
        host.destroy(k);
    }
}

TEST_F(Selector, StepModeTable) {
    // Value per lap 10, step 0.5: a step needs 1/20 of a lap (0.314 rad) of turning since the last one,
    // and one mouse message makes one step at most. Moves of a given angle far out, from straight up.
    struct Case { const char* what; double move; int moves; std::vector<float> out; };
    const Case cases[] = {
        {"17 degrees: no step", 0.297, 1, {}},
        {"19 degrees: one step", 0.332, 1, {0.5f}},
        {"0.09 rad moves: a step each fourth", 0.09, 12, {0.5f, 1.0f, 1.5f}},
        {"0.2 rad moves: a step each second", 0.2, 6, {0.5f, 1.0f, 1.5f}},
        {"1 rad moves: one step each", 1.0, 3, {0.5f, 1.0f, 1.5f}},
        {"counter-clockwise 0.2 rad moves", -0.2, 4, {-0.5f, -1.0f}},
    };
    for (const Case& c : cases) {
        TestHost::Component& k = make();
        put(k, ID_STEPMOVE, Variant(true));
        mouse(k, WM_LBUTTONDOWN, at(kUp));
        for (int i = 1; i <= c.moves; ++i) mouse(k, WM_MOUSEMOVE, at(kUp + c.move * i, 70));
        mouse(k, WM_LBUTTONUP, at(kUp));
        Sent want;
        for (float v : c.out) want.push_back({v, VT_KUV_FLOAT});
        EXPECT_EQ(sent(), want) << c.what;
        host.destroy(k);
    }
}

TEST_F(Selector, OnlyAPressOnTheCursorTurnsAndTheCentreIsIgnored) {
    TestHost::Component& k = make();
    struct Case { const char* what; QPoint press; bool turns; };
    for (const Case& c : {Case{"press at the centre", QPoint(75, 75), false},
                          Case{"press beside the cursor", QPoint(100, 38), false},
                          Case{"press on the cursor", at(kUp), true}}) {
        put(k, ID_VALUE, Variant(0.0f));
        probe->clear();
        mouse(k, WM_LBUTTONDOWN, c.press);
        sweep(k, kUp, 0);
        EXPECT_EQ(value(k) != 0, c.turns) << c.what;
        EXPECT_EQ(!sent().empty(), c.turns) << c.what;
        mouse(k, WM_LBUTTONUP, at(0));
        const std::size_t before = probe->received.size();
        sweep(k, 0, kPi / 2);   // released: moves do nothing
        EXPECT_EQ(probe->received.size(), before) << c.what;
        if (c.turns) {   // back to straight up for the next case
            mouse(k, WM_LBUTTONDOWN, at(0));
            sweep(k, 0, kUp);
            mouse(k, WM_LBUTTONUP, at(kUp));
        }
    }
    // The pointer exactly at the centre during a drag: no change, no send; the next move
    // counts from where the pointer was before it.
    put(k, ID_VALUE, Variant(0.0f));
    mouse(k, WM_LBUTTONDOWN, at(kUp));
    sweep(k, kUp, 0);
    const float quarter = value(k);
    probe->clear();
    mouse(k, WM_MOUSEMOVE, QPoint(75, 75));
    EXPECT_TRUE(probe->received.empty());
    EXPECT_EQ(value(k), quarter);
    mouse(k, WM_MOUSEMOVE, at(0.3, 70));
    EXPECT_NEAR(value(k) - quarter, 10 * 0.3 / 6.28, 0.02);
    mouse(k, WM_LBUTTONUP, at(0.3));
    // A value set from outside neither moves the cursor nor goes out.
    put(k, ID_VALUE, Variant(7.0f));
    probe->clear();
    mouse(k, WM_LBUTTONDOWN, at(0.3));   // the cursor is still where the drag left it
    mouse(k, WM_MOUSEMOVE, at(0.5, 70));
    mouse(k, WM_LBUTTONUP, at(0.5));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_NEAR(sent()[0].first, 7.0f + 10 * 0.2 / 6.28, 0.02);
}

TEST_F(Selector, ValuesOutOfRangeAndValueEvents) {
    // Neither a NaN value per lap nor a NaN value is taken; a huge lap overflows to infinity, never NaN.
    TestHost::Component& k = make();
    put(k, ID_LAP, Variant(std::numeric_limits<float>::quiet_NaN()));
    put(k, ID_VALUE, Variant(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(host.get(k, ID_LAP).toFloat(), 10.0f);
    EXPECT_FLOAT_EQ(value(k), 0.0f);
    put(k, ID_LAP, Variant(3e38f));
    drag(k, {kUp + 4 * kPi, kUp + 2 * kPi});
    ASSERT_FALSE(probe->received.empty());
    for (const auto& s : sent()) EXPECT_FALSE(std::isnan(s.first));
    EXPECT_TRUE(std::isinf(value(k)));
    // Value events carry what goes out.
    TestHost::Component& e = make();
    host.valueEvents(e, true);
    drag(e, {kUp + 0.3});
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &e);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()->args.at(1).toInt(), 1);
    EXPECT_FLOAT_EQ(float(events.back()->args.at(2).toDouble()), value(e));
}

TEST_F(Selector, WhatEndsADrag) {
    // The pointer is kept to the window while dragging; these end the drag and free it.
    struct Case { const char* what; std::function<void(TestHost::Component&)> act; bool ends; };
    HWND other = 0;
    const Case cases[] = {
        {"button up", [](TestHost::Component& k) { mouse(k, WM_LBUTTONUP, at(0)); }, true},
        {"focus lost", [](TestHost::Component& k) { SendMessage(k.wnd, WM_KILLFOCUS, 0, 0); }, true},
        {"cancel mode", [](TestHost::Component& k) { SendMessage(k.wnd, WM_CANCELMODE, 0, 0); }, true},
        {"another window takes the mouse", [&](TestHost::Component&) { SetCapture(other); }, true},
        {"the pointer leaves (it is held)", [](TestHost::Component& k) { SendMessage(k.wnd, WM_MOUSELEAVE, 0, 0); },
         false},
    };
    QRect free;
    GetClipCursor(&free);
    for (const Case& c : cases) {
        TestHost::Component& o = host.create(kProgId, true, 0, QRect(200, 10, 150, 150));
        TestHost::Component& k = make();
        other = o.wnd;
        QRect now, window;
        ASSERT_TRUE(GetWindowRect(k.wnd, &window));
        mouse(k, WM_LBUTTONDOWN, at(kUp));
        GetClipCursor(&now);
        EXPECT_EQ(now, window) << c.what;
        EXPECT_EQ(GetCapture(), k.wnd) << c.what;
        c.act(k);
        GetClipCursor(&now);
        EXPECT_EQ(now == free, c.ends) << c.what;
        probe->clear();
        sweep(k, kUp, 0);
        EXPECT_EQ(probe->received.empty(), c.ends) << c.what;
        mouse(k, WM_LBUTTONUP, at(0));
        if (GetCapture()) ReleaseCapture();
        GetClipCursor(&now);
        EXPECT_EQ(now, free) << c.what;
        host.destroy(o);
        host.destroy(k);
    }
}

TEST_F(Selector, ClosingLeavesNothingBehind) {
    face(host.create(kProgId, true));   // Qt's own threads start with the first paint
    processPending();
    const int threads = threadsButPooled();
    TestHost::Component& k = make();
    QRect free, now;
    GetClipCursor(&free);
    // WM_CLOSE is swallowed: the window stays.
    SendMessage(k.wnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(IsWindow(k.wnd));
    drag(k, {0});
    ASSERT_FALSE(sent().empty());
    mouse(k, WM_LBUTTONDOWN, at(0));   // closed in the middle of a drag
    sweep(k, 0, 0.5);
    const HWND wnd = k.wnd;
    host.destroy(k);
    EXPECT_FALSE(IsWindow(wnd));
    GetClipCursor(&now);
    EXPECT_EQ(now, free) << "closing while dragging frees the pointer";
    EXPECT_NE(GetCapture(), wnd);
    probe->clear();
    SendMessage(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    processPending();
    EXPECT_TRUE(probe->received.empty());
    EXPECT_EQ(threadsButPooled(), threads);
}

TEST_F(Selector, FaceFormsCursorRulerAndPage) {
    TestHost::Component& k = make();
    setPageColour(k, 0xC0C0C0);
    // The default circle: a diagonal blend from white at the top left to the body colour.
    const QImage circle = face(k);
    EXPECT_GT(qRed(circle.pixel(40, 40)), qRed(circle.pixel(110, 110)) + 100);
    EXPECT_EQ(circle.pixel(2, 2) & 0xFFFFFF, 0xC0C0C0u) << "the page colour outside the halo";
    // The round gradient cursor straight up blends from the body colour to white.
    EXPECT_GT(qRed(circle.pixel(79, 42)), qRed(circle.pixel(70, 33)) + 40);

    put(k, ID_FORM, Variant(QStringLiteral("Сфера")));
    const QImage sphere = face(k);
    EXPECT_GT(qRed(sphere.pixel(75, 75)), 230) << "the sphere's highlight at the centre";
    EXPECT_NEAR(qRed(sphere.pixel(75, 38)), 0x5A, 12) << "on a sphere the round cursor is the second shade";
    put(k, ID_FORM, Variant(QStringLiteral("Цилиндр")));
    const QImage cylinder = face(k);
    EXPECT_NEAR(qRed(cylinder.pixel(75, 75)), 0x6E, 12) << "the top's third shade at the centre";
    put(k, ID_FORM, Variant(QStringLiteral("Конус")));
    EXPECT_EQ(face(k), cylinder) << "any other text draws the cylinder";

    // The halo: light or dark just outside the knob, between two ticks.
    const QPoint halo = at(0.196, 56.5);
    put(k, ID_SHADE, Variant(QStringLiteral("Светлая")));
    const int light = qRed(face(k).pixel(halo));
    put(k, ID_SHADE, Variant(QStringLiteral("Темная")));
    const int dark = qRed(face(k).pixel(halo));
    EXPECT_GT(light, dark + 20);

    // Ticks on a black page: a short tick at 0.3925 rad reaches out to the equal length only in that style.
    setPageColour(k, 0);
    const QPoint tickEnd = at(0.3925, 66);
    const int mixed = qRed(face(k).pixel(tickEnd));
    put(k, ID_RULERSTYLE, Variant(QStringLiteral("Одной длины")));
    const int equal = qRed(face(k).pixel(tickEnd));
    EXPECT_GT(equal, mixed + 40);
    EXPECT_EQ(face(k).pixel(2, 2) & 0xFFFFFF, 0u) << "the new page colour";
    const int tick = qRed(face(k).pixel(75 + 64, 75));
    put(k, ID_RULERVISIBLE, Variant(false));
    EXPECT_GT(tick, qRed(face(k).pixel(75 + 64, 75)) + 60) << "the long tick to the right is gone";

    // A filled cursor in the cursor colour (COLORREF 0xFF5E00: blue), 9 pixels, 41 out.
    put(k, ID_CURSORSTYLE, Variant(QStringLiteral("С заливкой")));
    const QRgb cursor = face(k).pixel(75, 75 - 41);
    EXPECT_GT(qBlue(cursor), 200);
    EXPECT_LT(qRed(cursor), 40);
    put(k, ID_CURSORFORM, Variant(QStringLiteral("Треугольник")));
    EXPECT_GT(qBlue(face(k).pixel(75, 75 - 41)), 150) << "the filled triangle";

    // A smaller window: the knob at the new size (centre 50, 50).
    put(k, ID_FORM, Variant(QStringLiteral("Сфера")));
    MoveWindow(k.wnd, 10, 10, 100, 100);
    processPending();
    QImage small(120, 120, QImage::Format_ARGB32);
    small.fill(0xFF000000);
    host.call(k, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&small))});
    EXPECT_GT(qRed(small.pixel(10 + 50, 10 + 50)), 230);
}
