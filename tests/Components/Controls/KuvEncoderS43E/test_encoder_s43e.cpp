// The encoder knob through the test host: turned by synthetic mouse messages,
// following a data-server channel on the stepped clocks, sending on its 100 ms timer.
#include <component_rig.h>
#include "../control_threads.h"

#include <Flux.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.KuvEncoderS43ECtrl.1");
// Counted up from 1 in this order, so ID_LAP is 11, ID_VALUE 12 and ID_MIN 16. A name inserted in
// the middle would shift the ids after it.
enum : DISPID {
    ID_BACKCOLOR = 1, ID_BODYCOLOR, ID_FORM, ID_CURSORFORM, ID_CURSORCOLOR, ID_CURSORSTYLE, ID_SHADE, ID_RULERVISIBLE,
    ID_RULERSTYLE, ID_RULERCOLOR, ID_LAP, ID_VALUE, ID_STEPMOVE, ID_STEP, ID_MAX, ID_MIN
};
constexpr double kPi = std::numbers::pi;

// The default operator-view knob of 150 x 150: centre (75, 75), the cursor's centre 37 pixels out.
constexpr double kCentre = 75, kRadius = 37;

using Sent = std::vector<std::pair<float, std::int32_t>>;   // value, type

// A server channel whose reading is table[round(t)] at t seconds.
FluxChannelConfig tableChannel(const QString& name, std::vector<double> table) {
    FluxChannelConfig c;
    c.name = name;
    c.frequency = 100;
    // The function keeps its own copy of the table, because the server calls it long after
    // tableChannel has returned.
    c.source = flux::makeFunction([table](double t) {
        // Time is rounded to the nearest second and held inside the table: 1.4 s reads entry 1,
        // and times past the end keep the last entry. The table needs at least one entry, or the
        // upper bound would fall below the lower one.
        const auto i = std::size_t(std::clamp<long long>(std::llround(t), 0, (long long)table.size() - 1));
        return table[i];
    });
    return c;
}

// Fixture with two independent stepped clocks. tick() moves the steady time that drives the knob's
// timer, while server().advance moves the time that selects the channel's reading. A test that
// wants a new reading sent must advance the server first and then tick.
class Encoder : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvEncoderS43E"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
    }
    // The server is one instance for the whole process and the steady time is global too, so both
    // have to go back to real time for the tests that follow.
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // A knob in a view with a probe on contact 2.
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 150, 150));
        TestHost::Component* pc = nullptr;
        // Each knob gets a probe of its own and the member points to the newest. After a second
        // make(), sent() no longer shows what the first knob sends.
        probe = &host.createProbe(true, 0, &pc);
        host.link(c, 2, *pc, 2);
        return c;
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    float value(const TestHost::Component& c) { return host.get(c, ID_VALUE).toFloat(); }

    // Moves are sent without the button flag even during a drag, so the knob has to remember the
    // press itself. SendMessage returns only after the message was handled, and the value can be
    // read straight away.
    static void mouse(const TestHost::Component& c, UINT msg, QPoint p) {
        SendMessage(c.wnd, msg, msg == WM_MOUSEMOVE ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(p.x(), p.y()));
    }
    // The point at the cursor's radius in the direction theta (clockwise from the x axis, y down).
    static QPoint at(double theta) {
        // Straight up, -pi/2, gives (75, 38) and the x axis gives (112, 75). Rounding to whole
        // pixels can turn a direction by up to about 0.019 rad, or 0.003 of a turn, which is why
        // most comparisons allow that much.
        return QPoint(int(std::lround(kCentre + kRadius * std::cos(theta))),
                      int(std::lround(kCentre + kRadius * std::sin(theta))));
    }
    // Moves around the centre from one direction to the next in moves of at most 0.05 rad.
    static void sweep(const TestHost::Component& c, double from, double to) {
        // A quarter turn is 1.571 rad, or 31.4 moves of 0.05, so it takes 32. At least one move is
        // made even when both directions are equal. The starting point itself is left out, as the
        // pointer is already there.
        const int n = std::max(1, int(std::ceil(std::fabs(to - from) / 0.05)));
        for (int i = 1; i <= n; ++i) mouse(c, WM_MOUSEMOVE, at(from + (to - from) * i / n));
    }
    // Presses on the cursor straight up, follows the way points, releases.
    static void drag(const TestHost::Component& c, const std::vector<double>& way) {
        // Only a press on the cursor starts a turn, so this works when the cursor points straight
        // up, as on a new knob. After an earlier turn the tests press at the direction where it
        // was left.
        mouse(c, WM_LBUTTONDOWN, at(-kPi / 2));
        double from = -kPi / 2;
        for (double to : way) {
            sweep(c, from, to);
            from = to;
        }
        mouse(c, WM_LBUTTONUP, at(from));
    }

    // Does not empty the probe, unlike the reading of output in some other tests. Call
    // probe->clear() before a step whose output is to be judged alone.
    Sent sent() const {
        Sent out;
        for (const Received& r : probe->received) out.push_back({r.asFloat(), r.type});
        return out;
    }
    // One tick of the 100 ms timer.
    void tick() {
        // Advances the clock first and then handles the messages, because the timer becomes due
        // only through the advance. The server's time stays where it is.
        advanceSteadyTime(100);
        processPending();
    }
    QImage face(const TestHost::Component& c) {
        // The component draws at its own position, (10, 10), so the image is larger than the knob
        // by that margin and the knob is then cut out of it. The image is passed as a bare address
        // and only has to live during the call.
        QImage img(170, 170, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 150, 150);
    }
    // A pixel near the top left corner lies in the indicator that shows whether a channel is
    // bound. The alpha byte is masked off so that the result compares directly with kGreen and
    // kRed.
    QRgb indicator(const TestHost::Component& c) { return face(c).pixel(10, 10) & 0xFFFFFF; }
    // The server's channels: 0 a table the knob must not follow, 1 "Энкодер A" with the given readings.
    void configure(std::vector<double> readings) {
        FluxConfig cfg;
        // The first channel rises by 10 a second, so a knob that followed it by mistake would show
        // a large change at once.
        cfg.channels = {tableChannel(QStringLiteral("Шум"), {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}),
                        tableChannel(QStringLiteral("Энкодер A"), std::move(readings))};
        server().configure(cfg);
    }

    TestHost host;
    Probe* probe = nullptr;
};

constexpr QRgb kGreen = 0x02C03C, kRed = 0xC41E3A;

} // namespace

// The name is checked at three places that must agree: the registry entry, the module loaded from
// the path in that entry, and the components created from it.
TEST_F(Encoder, RegistersWithItsNameAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Энкодер S43E"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Энкодер S43E"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    TestHost::Component& design = host.create(kProgId, false);
    EXPECT_TRUE(helpOf(host, design).startsWith(QStringLiteral("Энкодер_")));
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Канал связи с реальным энкодером"));
    EXPECT_EQ(pins.at(1).contactType, IN_POLYSIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, 5);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Значение"));
    EXPECT_EQ(pins.at(2).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(2).valueKind, VALUE_FLOAT);
    EXPECT_TRUE(pins.at(2).flag1 && pins.at(2).flag2);
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);
    TestHost::Component& operate = make();
    EXPECT_EQ(host.get(operate, DISPID_KUV_WIDTH).toInt(), 150);
    EXPECT_EQ(host.get(operate, DISPID_KUV_HEIGHT).toInt(), 150);
    // It asks for the channel list and owns a data-server control (id 1000).
    EXPECT_NE(std::find(host.channelSubscribers.begin(), host.channelSubscribers.end(), operate.wnd),
              host.channelSubscribers.end());
    EXPECT_TRUE(IsWindow(GetDlgItem(operate.wnd, 1000)));
}

TEST_F(Encoder, PropertiesDefaultsChoicesAndLimits) {
    TestHost::Component& k = make();
    // Compared as text so that one loop can cover colours, choices, switches and numbers.
    struct Default { DISPID id; Variant v; };
    for (const Default& d : {Default{ID_BACKCOLOR, Variant(std::int32_t(0xFFFFFF))},
                             Default{ID_BODYCOLOR, Variant(std::int32_t(0x373737))},
                             Default{ID_FORM, Variant(QStringLiteral("Сфера"))},
                             Default{ID_CURSORFORM, Variant(QStringLiteral("Окружность"))},
                             Default{ID_CURSORCOLOR, Variant(std::int32_t(0xFF5E00))},
                             Default{ID_CURSORSTYLE, Variant(QStringLiteral("Градиент"))},
                             Default{ID_SHADE, Variant(QStringLiteral("Темная"))}, Default{ID_RULERVISIBLE, Variant(true)},
                             Default{ID_RULERSTYLE, Variant(QStringLiteral("Разной длины"))},
                             Default{ID_RULERCOLOR, Variant(std::int32_t(0xA4A0A0))}, Default{ID_LAP, Variant(1.0f)},
                             Default{ID_VALUE, Variant(0.0f)}, Default{ID_STEPMOVE, Variant(true)},
                             Default{ID_STEP, Variant(0.05f)}, Default{ID_MAX, Variant(10.0f)},
                             Default{ID_MIN, Variant(-10.0f)}})
        EXPECT_EQ(host.get(k, d.id).toString(), d.v.toString()) << d.id;

    // Choice texts: the exact text selects, anything else gives the other code.
    struct Choice { DISPID id; const char* in; const char* out; };
    // The rows share one knob, and a row with an unknown text always follows one that selected a
    // different choice. A setter that simply ignored unknown text would fail here. The comparison
    // is case sensitive: "цилиндр" gives "Сфера".
    for (const Choice& c : {Choice{ID_FORM, "Цилиндр", "Цилиндр"}, Choice{ID_FORM, "цилиндр", "Сфера"},
                            Choice{ID_CURSORFORM, "Треугольник", "Треугольник"}, Choice{ID_CURSORFORM, "", "Окружность"},
                            Choice{ID_CURSORSTYLE, "С заливкой", "С заливкой"}, Choice{ID_CURSORSTYLE, "x", "Градиент"},
                            Choice{ID_SHADE, "Светлая", "Светлая"}, Choice{ID_SHADE, "Нет", "Нет"},
                            Choice{ID_SHADE, "что-то", "Темная"}, Choice{ID_RULERSTYLE, "Одной длины", "Одной длины"},
                            Choice{ID_RULERSTYLE, "Одной", "Разной длины"}}) {
        put(k, c.id, Variant(QString::fromUtf8(c.in)));
        EXPECT_EQ(host.get(k, c.id).toString(), QString::fromUtf8(c.out)) << c.in;
    }

    // Value, step and limits.
    struct Step { DISPID id; float v; float value, step, max, min; };
    // The rows build on each other, and the last four columns are the full state after the row.
    // Lowering the maximum to -5 stops at the minimum, -2, and pulls the value from 4 to -2;
    // raising it to 8 again does not bring the value back.
    const Step steps[] = {
        {ID_VALUE, 25, 10, 0.05f, 10, -10},         // clamped to the maximum
        {ID_MAX, 4, 4, 0.05f, 4, -10},              // the value follows the lowered maximum
        {ID_MIN, 6, 4, 0.05f, 4, 4},                // a minimum above the maximum becomes it
        {ID_MIN, -2, 4, 0.05f, 4, -2},
        {ID_MAX, -5, -2, 0.05f, -2, -2},            // a maximum below the minimum becomes it
        {ID_MAX, 8, -2, 0.05f, 8, -2},
        {ID_STEP, 1, -2, 0.125f, 8, -2},            // at most a lap / 8
        {ID_STEP, 0.1f, -2, 0.1f, 8, -2},
        {ID_VALUE, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.1f, 8, -2},
        {ID_VALUE, -7, -2, 0.1f, 8, -2},
    };
    for (const Step& s : steps) {
        put(k, s.id, Variant(s.v));
        // Not a number is unequal to itself, so the row that stores one needs a comparison that
        // accepts two of them as the same.
        EXPECT_TRUE(sameFloat(value(k), s.value)) << s.id << " " << s.v;
        EXPECT_FLOAT_EQ(host.get(k, ID_STEP).toFloat(), s.step) << s.id << " " << s.v;
        EXPECT_FLOAT_EQ(host.get(k, ID_MAX).toFloat(), s.max) << s.id << " " << s.v;
        EXPECT_FLOAT_EQ(host.get(k, ID_MIN).toFloat(), s.min) << s.id << " " << s.v;
    }
    // The difference of 0.00001 is well above what EXPECT_FLOAT_EQ forgives, so this shows that
    // the old lap was kept and not just that both are close.
    put(k, ID_LAP, Variant(1.00001f));
    EXPECT_FLOAT_EQ(host.get(k, ID_LAP).toFloat(), 1.0f) << "within the relative tolerance: kept";
    put(k, ID_LAP, Variant(2.0f));
    EXPECT_FLOAT_EQ(host.get(k, ID_LAP).toFloat(), 2.0f);
    EXPECT_TRUE(probe->received.empty()) << "no setter sends";
}

TEST_F(Encoder, MouseTurningTable) {
    struct Case {
        const char* what;
        bool step;
        float lap, inStep, min, max, start;
        std::vector<double> way;   // directions the pointer passes, from straight up (-pi/2)
        float expected, tolerance;
    };
    // Angles grow clockwise because y points down. Way points may go beyond a full turn, since
    // at() uses only their sine and cosine, and the sweep then simply goes round again.
    const double up = -kPi / 2, right = 0, down = kPi / 2, left = kPi;
    // The change is the part of a turn times the lap: two turns at 2.5 from 1 give 6. Without
    // steps the value stops exactly at a limit and the excess is forgotten, so a quarter turn
    // against 0.1 and back ends at -0.15. With steps a step that would pass the limit is dropped:
    // 0.05, 0.10, then 0.15 exceeds 0.12 and 0.1 stays.
    const Case cases[] = {
        {"quarter turn clockwise", false, 1, 0.05f, -10, 10, 0, {right}, 0.25f, 0.003f},
        {"quarter turn counter-clockwise", false, 1, 0.05f, -10, 10, 0, {up - kPi / 2}, -0.25f, 0.003f},
        {"up to down on the left: half a lap down", false, 1, 0.05f, -10, 10, 0, {up - kPi}, -0.5f, 0.003f},
        {"a full turn clockwise, across the cut", false, 1, 0.05f, -10, 10, 0, {right, down, left, up + 2 * kPi},
         1.0f, 0.004f},
        {"a full turn counter-clockwise, across the cut", false, 1, 0.05f, -10, 10, 0, {up - 2 * kPi}, -1.0f, 0.004f},
        {"two turns clockwise, value per lap 2.5", false, 2.5f, 0.05f, -10, 10, 1, {up + 4 * kPi}, 6.0f, 0.02f},
        {"to and fro over the cut", false, 1, 0.05f, -10, 10, 0, {down + 1, down - 1, down + 1, down - 1, up}, 0,
         0.004f},
        {"counter-clockwise stops at the minimum", false, 1, 0.05f, -0.3f, 10, 0, {up - kPi}, -0.3f, 0},
        {"clockwise at the maximum stays", false, 1, 0.05f, -10, 0.5f, 0.5f, {right, down}, 0.5f, 0},
        {"at the maximum, back down", false, 1, 0.05f, -10, 0.1f, 0, {right, up}, -0.15f, 0.003f},
        {"steps: 0.12 of a turn clockwise gives two steps", true, 1, 0.05f, -10, 10, 0, {up + 0.12 * 6.28}, 0.1f,
         1e-5f},
        {"steps: 0.12 of a turn counter-clockwise", true, 1, 0.05f, -10, 10, 0, {up - 0.12 * 6.28}, -0.1f, 1e-5f},
        {"steps: quarter turn, lap 2, step 0.25", true, 2, 0.25f, -10, 10, 0, {right}, 0.5f, 1e-5f},
        {"steps: a full turn across the cut", true, 1, 0.125f, -10, 10, 0, {up + 2 * kPi}, 1.0f, 1e-5f},
        {"steps: a step past the maximum is taken back", true, 1, 0.05f, -10, 0.12f, 0, {right}, 0.1f, 1e-5f},
        {"steps: a step past the minimum is taken back", true, 1, 0.05f, -0.12f, 10, 0, {up - kPi / 2}, -0.1f,
         1e-5f},
    };
    for (const Case& c : cases) {
        TestHost::Component& k = make();
        // The order of the setters matters. The step is limited to an eighth of the lap, so a step
        // of 0.25 would be cut to 0.125 before the lap is 2. The value comes after both limits so
        // that it is clamped to the ones of this case.
        put(k, ID_LAP, Variant(c.lap));
        put(k, ID_STEP, Variant(c.inStep));
        put(k, ID_MAX, Variant(c.max));
        put(k, ID_MIN, Variant(c.min));
        put(k, ID_VALUE, Variant(c.start));
        // Setting the opposite mode first makes sure the next line is a real change of mode,
        // whichever mode the knob had.
        put(k, ID_STEPMOVE, Variant(!c.step));
        put(k, ID_STEPMOVE, Variant(c.step));   // the accumulator starts at the value
        drag(k, c.way);
        EXPECT_NEAR(value(k), c.expected, c.tolerance) << c.what;
        EXPECT_TRUE(probe->received.empty()) << c.what << ": the mouse sends nothing";
        host.destroy(k);
    }
}

// The angle jumps by a full turn at straight down, where the two ends of its range meet. Single
// large moves across that point show that the knob takes the shorter of the two possible turns.
TEST_F(Encoder, CrossingTheCutStraightDownCountsTheShortWay) {
    TestHost::Component& k = make();
    put(k, ID_STEPMOVE, Variant(false));
    mouse(k, WM_LBUTTONDOWN, at(-kPi / 2));
    // Stops 0.2 rad before straight down, on the right side, so the first move of the table is the
    // one that crosses.
    sweep(k, -kPi / 2, kPi / 2 - 0.2);
    const float before = value(k);
    // One move each way between 0.2 rad right and 0.2 rad left of straight down.
    struct Move { double to; float change; };
    // The short way is 0.4 rad, about 0.064 of a lap. Counted the long way round, the same move
    // would change the value by about 0.94 in the other direction. Forward, back and forward again
    // leave one crossing in total.
    for (const Move& m : {Move{kPi / 2 + 0.2, 0.4f / 6.28f}, Move{kPi / 2 - 0.2, -0.4f / 6.28f},
                          Move{kPi / 2 + 0.2, 0.4f / 6.28f}}) {
        const float was = value(k);
        mouse(k, WM_MOUSEMOVE, at(m.to));
        EXPECT_NEAR(value(k) - was, m.change, 0.003f) << m.to;
    }
    EXPECT_NEAR(value(k) - before, 0.4f / 6.28f, 0.003f);
    mouse(k, WM_LBUTTONUP, at(kPi / 2 + 0.2));
}

TEST_F(Encoder, StepModeMovesInWholeStepsOnceTheTurnIsAStepAway) {
    TestHost::Component& k = make();
    // 0.12 of a turn clockwise in moves of 0.01 of a turn: a new step at each 0.05.
    mouse(k, WM_LBUTTONDOWN, at(-kPi / 2));
    // Starts with the value after the press, which must not have moved it, and collects a new
    // entry only when the value changes.
    std::vector<float> seen{value(k)};
    for (int i = 1; i <= 12; ++i) {
        mouse(k, WM_MOUSEMOVE, at(-kPi / 2 + i * 0.0628));
        if (value(k) != seen.back()) seen.push_back(value(k));
    }
    mouse(k, WM_LBUTTONUP, at(-kPi / 2 + 12 * 0.0628));
    // The start and two steps. The third step would need 0.15 of a turn, and the pointer stops at
    // 0.12.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[1], 0.05f);
    EXPECT_NEAR(seen[2], 0.1f, 1e-6f);
}

TEST_F(Encoder, OnlyAPressOnTheCursorTurnsAndReleaseOrLeaveEndIt) {
    TestHost::Component& k = make();
    // Without steps even a small turn shows in the value, so zero really means that the knob did
    // not follow.
    put(k, ID_STEPMOVE, Variant(false));
    struct Case { const char* what; QPoint press; bool leave; bool turns; };
    // The cursor's centre is at (75, 38). The second press is at the same height but 25 pixels to
    // the right, so it is the cursor that has to be hit and not just the ring it moves on.
    for (const Case& c : {Case{"press at the centre", QPoint(75, 75), false, false},
                          Case{"press beside the cursor", QPoint(100, 38), false, false},
                          Case{"press on the cursor", at(-kPi / 2), false, true},
                          Case{"press on the cursor, then leave", at(-kPi / 2), true, false}}) {
        put(k, ID_VALUE, Variant(0.0f));
        mouse(k, WM_LBUTTONDOWN, c.press);
        if (c.leave) SendMessage(k.wnd, WM_MOUSELEAVE, 0, 0);
        sweep(k, -kPi / 2, 0);
        EXPECT_EQ(value(k) != 0, c.turns) << c.what;
        mouse(k, WM_LBUTTONUP, at(0));
        sweep(k, 0, kPi / 2);   // released: moves do nothing
        EXPECT_EQ(value(k) != 0, c.turns) << c.what;
        // Back to straight up for the next case.
        if (c.turns) {
            // The cursor has followed the pointer to the right, and the next case presses straight
            // up, where it would find nothing without this turn back.
            mouse(k, WM_LBUTTONDOWN, at(0));
            sweep(k, 0, -kPi / 2);
            mouse(k, WM_LBUTTONUP, at(-kPi / 2));
        }
    }
}

TEST_F(Encoder, PressConfinesThePointerUntilReleaseLeaveOrClose) {
    TestHost::Component& k = make();
    // The area that was free before the press is remembered, since that is what must be restored,
    // whatever the screen's size.
    QRect free, now, window;
    GetClipCursor(&free);
    ASSERT_TRUE(GetWindowRect(k.wnd, &window));
    mouse(k, WM_LBUTTONDOWN, at(-kPi / 2));
    GetClipCursor(&now);
    EXPECT_EQ(now, window);
    EXPECT_EQ(GetCapture(), k.wnd);
    // A release has to give back the pointer, and so do leaving the window and closing it below. A
    // way out that missed this would leave the user's pointer locked inside the knob's rectangle.
    mouse(k, WM_LBUTTONUP, at(-kPi / 2));
    GetClipCursor(&now);
    EXPECT_EQ(now, free);
    mouse(k, WM_LBUTTONDOWN, at(-kPi / 2));
    SendMessage(k.wnd, WM_MOUSELEAVE, 0, 0);
    GetClipCursor(&now);
    EXPECT_EQ(now, free);
    mouse(k, WM_LBUTTONDOWN, QPoint(75, 75));
    GetClipCursor(&now);
    EXPECT_EQ(now, free) << "a press beside the cursor confines nothing";
    mouse(k, WM_LBUTTONDOWN, at(-kPi / 2));
    host.destroy(k);
    GetClipCursor(&now);
    EXPECT_EQ(now, free) << "closing while pressed frees the pointer";
}

// The value is polled: changes by mouse, setter or limit only alter it, and the timer compares it
// with the last one sent. Each step is therefore checked twice, before the tick for silence and
// after it for the output.
TEST_F(Encoder, TheTimerSendsTheValueWhenItChanged) {
    TestHost::Component& k = make();
    put(k, ID_STEPMOVE, Variant(false));
    host.valueEvents(k, true);
    drag(k, {0});                          // turned in design mode: sent at the first tick
    const float quarter = value(k);
    tick();
    EXPECT_TRUE(sent().empty()) << "nothing while the project is stopped";
    host.start();
    // What each step sends at the next tick: nothing, the value then (nan: the knob's), or a given one.
    const float knob = std::numeric_limits<float>::quiet_NaN();
    struct Step { const char* what; std::function<void()> act; std::vector<float> out; };
    // The steps continue from one another. At the end the value is -2: a minimum of -5 leaves it
    // within the range and nothing goes out, while a minimum of -1 lies above it and moves it to
    // -1.
    const Step steps[] = {
        {"first tick after the start", [] {}, {quarter}},
        {"unchanged", [] {}, {}},
        {"a quarter turn back",
         [&] {
             mouse(k, WM_LBUTTONDOWN, at(0));
             sweep(k, 0, -kPi / 2);
             mouse(k, WM_LBUTTONUP, at(-kPi / 2));
         },
         {knob}},
        {"the setter's value", [&] { put(k, ID_VALUE, Variant(3.5f)); }, {3.5f}},
        {"not a number is never sent", [&] { put(k, ID_VALUE, Variant(std::numeric_limits<float>::quiet_NaN())); }, {}},
        {"a number again", [&] { put(k, ID_VALUE, Variant(-2.0f)); }, {-2.0f}},
        {"a lowered minimum keeps the value", [&] { put(k, ID_MIN, Variant(-5.0f)); }, {}},
        {"a raised minimum moves it", [&] { put(k, ID_MIN, Variant(-1.0f)); }, {-1.0f}},
    };
    for (const Step& s : steps) {
        probe->clear();
        s.act();
        Sent want;
        // Worked out after the action, since the mark stands for the value that the action has
        // just produced.
        for (float v : s.out) want.push_back({std::isnan(v) ? value(k) : v, VT_KUV_FLOAT});
        EXPECT_TRUE(sent().empty()) << s.what << ": only the timer sends";
        tick();
        EXPECT_EQ(sent(), want) << s.what;
    }
    // Each value went out with the help string as name, and as event 161 on contact 2.
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &k);
    // One for each value sent: the first quarter turn, the turn back, 3.5, -2 and -1. The step
    // with not a number raised none.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.back()->args.at(1).toInt(), 2);
    EXPECT_FLOAT_EQ(float(events.back()->args.at(2).toDouble()), -1.0f);
    EXPECT_EQ(probe->received.back().text, helpOf(host, k));
    host.stop();
    probe->clear();
    put(k, ID_VALUE, Variant(7.0f));
    tick();
    tick();
    EXPECT_TRUE(sent().empty()) << "the timer stops with the project";
}

TEST_F(Encoder, TheDesignViewKnobSendsNothing) {
    TestHost::Component& k = make(false);
    host.start();
    put(k, ID_VALUE, Variant(2.0f));
    tick();
    tick();
    EXPECT_TRUE(sent().empty());
}

// Only differences between readings count, and they are added to the knob's own value, so the
// first reading after the start changes nothing. The server's time is advanced by one second
// between rows and the timer then picks up one new reading.
TEST_F(Encoder, AChannelBoundByNameDrivesTheValueAtEachTick) {
    // Readings at 0, 1, 2 ... s; each tick follows one second of server time.
    configure({100, 103, 104, 101, 101.004, 101.008, 101.012, 90, 90, 95});
    TestHost::Component& k = make();
    // The knob can bind a name only after it has received the list of channels, so this comes
    // before the text.
    host.pushServerChannels(k);
    EXPECT_EQ(indicator(k), kRed);
    host.sendText(k, 1, QStringLiteral("энкодер a"));   // any letter case
    EXPECT_EQ(indicator(k), kGreen);
    put(k, ID_VALUE, Variant(9.0f));
    host.start();
    // Step mode is on (the default): the encoder's count is added one to one all the same.
    struct Row { const char* what; Sent out; };
    // From 9, the rise by 3 gives 12 and is cut to 10. The rise to 104 is lost at the limit but
    // still becomes the reference, so the fall to 101 gives 7. Readings within the tolerance leave
    // the reference at 101, so 101.012 adds 0.012 in one go, and 90 then takes off 11.012 and
    // gives -4.
    const Row rows[] = {
        {"0 s, 100: the reference; the value goes out once", {{9.0f, VT_KUV_FLOAT}}},
        {"1 s, 103: 12 clamped to 10", {{10.0f, VT_KUV_FLOAT}}},
        {"2 s, 104: at the maximum a rise changes nothing", {}},
        {"3 s, 101: down by 3", {{7.0f, VT_KUV_FLOAT}}},
        {"4 s, 101.004: within the tolerance, not remembered", {}},
        {"5 s, 101.008: still within it of 101", {}},
        {"6 s, 101.012: the drift counts at last", {{7.012f, VT_KUV_FLOAT}}},
        {"7 s, 90: down by 11.012", {{-4.0f, VT_KUV_FLOAT}}},
        {"8 s, 90 again", {}},
    };
    bool first = true;
    for (const Row& r : rows) {
        probe->clear();
        // The first row reads the channel at 0 s, so the server must not be advanced before it.
        if (!first) server().advance(1.0);
        first = false;
        tick();
        const Sent got = sent();
        ASSERT_EQ(got.size(), r.out.size()) << r.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, r.out[i].first, 2e-4f) << r.what;
            EXPECT_EQ(got[i].second, r.out[i].second) << r.what;
        }
    }
    // The mouse and the encoder add up.
    probe->clear();
    // With steps off the quarter turn adds about 0.25 instead of a multiple of the step, and the
    // sum below can be checked closely.
    put(k, ID_STEPMOVE, Variant(false));
    drag(k, {0});
    server().advance(1.0);                                // 9 s: 95, +5
    tick();
    // Both changes fall between two ticks and go out as one value, about 1.25.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_NEAR(sent()[0].first, -4.0f + 0.25f + 5.0f, 0.004f);
    EXPECT_EQ(indicator(k), kGreen);
}

TEST_F(Encoder, NamesThatBindNothing) {
    configure({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    TestHost::Component& k = make();
    // The first entry of this list bears identifier 0, the identifier an unknown name resolves to.
    auto channel = [](const char* name, std::int32_t id) {
        TestHost::Channel c;
        c.name = QString::fromUtf8(name);
        c.id = id;
        return c;
    };
    host.pushChannels(k, {channel("Шум", 0), channel("Энкодер A", 0x10102)});
    // What stands before the first semicolon decides: "Энкодер A;" binds, but the same name behind
    // an unknown one does not. The last row leaves the knob unbound, and the part below relies on
    // that.
    struct Case { const char* text; QRgb colour; };
    for (const Case& c : {Case{"нет такого", kRed}, Case{"Энкодер A", kGreen}, Case{"", kRed},
                          Case{"Энкодер A;", kGreen}, Case{"нет такого;Энкодер A", kRed}}) {
        host.sendText(k, 1, QString::fromUtf8(c.text));
        EXPECT_EQ(indicator(k), c.colour) << c.text;
    }
    // Unbound, the knob follows no channel while the server's readings change.
    host.start();
    for (int i = 0; i < 5; ++i) {
        server().advance(1.0);
        tick();
    }
    // Only the starting value goes out. Had the unknown name been bound through its identifier 0,
    // the first channel's rise by 10 a second would appear here.
    EXPECT_EQ(sent(), (Sent{{0.0f, VT_KUV_FLOAT}}));
    EXPECT_FLOAT_EQ(value(k), 0.0f);
    // With an empty channel list nothing binds either.
    host.pushChannels(k, {});
    // The same name was found a moment ago, so it is the new, empty list that makes it fail.
    host.sendText(k, 1, QStringLiteral("Энкодер A"));
    EXPECT_EQ(indicator(k), kRed);
}

TEST_F(Encoder, ClosingWhilePollingLeavesNothingBehind) {
    configure({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    face(host.create(kProgId, true));   // Qt's own threads start with the first paint
    processPending();
    // Taken after a first knob has been painted and before the tested one is created, so that a
    // difference later can only come from the tested knob.
    const int threads = threadsButPooled();
    TestHost::Component& k = make();
    host.pushServerChannels(k);
    host.sendText(k, 1, QStringLiteral("Энкодер A"));
    put(k, ID_STEPMOVE, Variant(false));
    host.start();
    for (int i = 0; i < 3; ++i) {
        server().advance(1.0);
        tick();
    }
    // The reading at 1 s is the reference and sends the starting value 0; the readings at 2 s and
    // 3 s add one each.
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(threadsButPooled(), threads) << "the polling is the window's timer";
    const HWND wnd = k.wnd, fluxWnd = GetDlgItem(wnd, 1000);
    ASSERT_TRUE(IsWindow(fluxWnd));
    // Emptied before the close, so that the single Disconnect counted below belongs to the close
    // and not to earlier traffic.
    server().clearCommandLog();
    mouse(k, WM_LBUTTONDOWN, at(-kPi / 2));   // closed in the middle of a drag too
    host.destroy(k);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(IsWindow(fluxWnd));
    const auto log = server().commandLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.startsWith("Disconnect"); }), 1);
    probe->clear();
    // Time goes on for the server and the timer after the close. A timer or connection left behind
    // would show itself here by sending.
    for (int i = 0; i < 5; ++i) {
        server().advance(1.0);
        tick();
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(threadsButPooled(), threads);
}

TEST_F(Encoder, FaceFormsRulerAndResize) {
    TestHost::Component& k = make();
    // Kept for comparison with the next form. The pixels tested below are chosen where the drawn
    // parts are known to lie, so a change to the geometry of the face has to move them too.
    const QImage sphere = face(k);
    EXPECT_GT(qRed(sphere.pixel(75, 75)), 230) << "the sphere's highlight at the centre";
    EXPECT_EQ(sphere.pixel(2, 140) & 0xFFFFFF, 0xFFFFFFu) << "the background outside the halo";
    put(k, ID_FORM, Variant(QStringLiteral("Цилиндр")));
    const QImage cylinder = face(k);
    EXPECT_NE(cylinder, sphere);
    EXPECT_NEAR(qRed(cylinder.pixel(75, 75)), 0x6E, 12) << "the top's third shade at the centre";
    put(k, ID_RULERVISIBLE, Variant(false));
    // The tick is darker than the body beneath it, so the green part must grow by a clear margin
    // once the ruler is hidden.
    EXPECT_GT(qGreen(face(k).pixel(75 + 64, 75)), qGreen(cylinder.pixel(75 + 64, 75)) + 15)
        << "the long ruler tick to the right is gone";
    // A filled cursor in the cursor colour (COLORREF 0xFF5E00: blue), smaller: 9 pixels, 41 out.
    put(k, ID_CURSORSTYLE, Variant(QStringLiteral("С заливкой")));
    const QRgb cursor = face(k).pixel(75, 75 - 41);
    EXPECT_GT(qBlue(cursor), 200);
    EXPECT_LT(qRed(cursor), 40);
    put(k, ID_CURSORFORM, Variant(QStringLiteral("Треугольник")));
    EXPECT_FALSE(face(k).isNull());
    // A smaller window: the knob and its gradients at the new size (centre 50, 50).
    put(k, ID_FORM, Variant(QStringLiteral("Сфера")));
    MoveWindow(k.wnd, 10, 10, 100, 100);
    processPending();
    // face() cuts out a knob of 150 pixels, so the smaller one needs an image of its own, again
    // with a margin of 10. The knob's centre is then at 10 + 50 in both directions.
    QImage small(120, 120, QImage::Format_ARGB32);
    small.fill(0xFF000000);
    host.call(k, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&small))});
    EXPECT_GT(qRed(small.pixel(10 + 50, 10 + 50)), 230);
}
