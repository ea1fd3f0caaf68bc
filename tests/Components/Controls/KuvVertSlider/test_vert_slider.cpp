// The vertical slider through the test host, driven by synthetic mouse messages.
#include <component_rig.h>
#include "../control_threads.h"

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.VertSliderCtrl.1");

// The numbers are the control's dispatch identifiers. They count up from 1 to 12, leave out 13 and
// go on from ID_TEXTCOLOR = 14, which makes ID_ORIENTATION 23 and ID_ENABLED 24. A new entry in
// the middle would shift all after it up to the next explicit number.
enum : DISPID {
    ID_TEXTSIZE = 1, ID_TEXTSTYLE, ID_VALUE, ID_FROM, ID_TO, ID_STEP, ID_ACCURACY, ID_GAP, ID_MARKS, ID_UNDERLINE,
    ID_CURSORWIDTH, ID_SIDEWIDTH, ID_TEXTCOLOR = 14, ID_BACKUP, ID_BACKDOWN, ID_SIDEUP, ID_SIDEDOWN, ID_CURSORUP,
    ID_CURSORDOWN, ID_FORM, ID_LINEARVISIBLE, ID_ORIENTATION, ID_ENABLED
};

// The default 55 x 500 slider with the ruler on the left: the track lies right of x 35.
constexpr int kTrackX = 45;
constexpr int kTopButtonY = 10, kBottomButtonY = 490;
// Rows of the scale: T = 27 (DigitTo), B = 471 (DigitFrom).
int row(float v, float from = 0, float to = 10) { return int(27 + 444 * (v - to) / (from - to)); }
// The value at a cursor centre row.
float valueAt(int centre, float from = 0, float to = 10) { return to + float(centre - 27) / 444.0f * (from - to); }

// The slider's contact 1 is linked to contact 2 of a probe, so what the slider sends can be read
// back through sent().
class VertSlider : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvVertSlider"));
        // The place 10, 10 and the size 55 x 500 are repeated in face(), which cuts the same
        // rectangle out of its picture.
        slider = &host.create(kProgId, true, 0, QRect(10, 10, 55, 500));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(*slider, 1, *pc, 2);
    }
    // Restores real time even after a test that never switched it, so a failed assertion cannot
    // leave the clock stepped for the next test.
    void TearDown() override { setSteppedSteadyTime(false); }

    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*slider, id, v), S_OK) << id; }
    float value() { return host.get(*slider, ID_VALUE).toFloat(); }
    std::vector<float> sent() const { return floatsOf(*probe); }
    void mouse(UINT msg, int x, int y) {
        // A move carries no button flag. The drags below still work, so the slider has to remember
        // the press by itself and not read it from the move.
        SendMessage(slider->wnd, msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    void press(int y, int x = kTrackX) { mouse(WM_LBUTTONDOWN, x, y); }
    void release(int y = 0) { mouse(WM_LBUTTONUP, kTrackX, y); }
    void move(int y, int x = kTrackX) { mouse(WM_MOUSEMOVE, x, y); }

    // Moving the clock alone changes nothing visible: the repeat runs on a window timer, so its
    // messages have to be pumped on this thread after each step.
    void advance(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    // Advances in small steps and stamps each newly received value with the time since this call,
    // not since the press. The grain of 5 ms is half the glide's 10 ms interval, so two moves do
    // not fall into one step. Values received before the call are left out.
    std::vector<std::pair<std::uint64_t, float>> timeline(std::uint64_t total, std::uint64_t grain = 5) {
        std::vector<std::pair<std::uint64_t, float>> out;
        std::size_t seen = probe->received.size();
        for (std::uint64_t t = grain; t <= total; t += grain) {
            advance(grain);
            for (; seen < probe->received.size(); ++seen) out.push_back({t, probe->received[seen].asFloat()});
        }
        return out;
    }
    // The control draws into an image whose address is passed as an integer, so the image must
    // stay in place during the call. The copy makes pixel coordinates relative to the slider's own
    // corner.
    QImage face() {
        QImage img(80, 520, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(*slider, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 55, 500);
    }

    TestHost host;
    TestHost::Component* slider = nullptr;
    Probe* probe = nullptr;
};

} // namespace

TEST_F(VertSlider, CreationContactsAndNames) {
    EXPECT_EQ(host.get(*slider, DISPID_KUV_WIDTH).toInt(), 55);
    EXPECT_EQ(host.get(*slider, DISPID_KUV_HEIGHT).toInt(), 500);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Значение"));
    EXPECT_EQ(pins.at(1).contactType, OUT_SIGNAL);
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Вертикальная прокрутка"));
    const TypeInfo* info = slider->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvVertSlider"));
    QString name, doc;
    // One number can answer to two names: the lookup takes the first text, while the type
    // information reports the second. For 3 these are "Текущее значение" and "CurrentValue".
    struct Name { DISPID id; const char* map; const char* lib; };
    for (const Name& n : {Name{3, "Текущее значение", "CurrentValue"}, Name{6, "Шаг курсора", "ScrollStep"},
                          Name{15, "BackColorUp", "BackColorUp"}, Name{16, "BackColorDown", "BackColorDown"},
                          Name{23, "LinearOrientation", "LinearOrientation"}}) {
        DISPID id = 0;
        EXPECT_EQ(slider->dispatch()->GetIDsOfNames(QString::fromUtf8(n.map), &id), S_OK) << n.map;
        EXPECT_EQ(id, n.id);
        ASSERT_EQ(info->GetDocumentation(n.id, &name, &doc), S_OK);
        EXPECT_EQ(name, QString::fromUtf8(n.lib));
    }
    ASSERT_EQ(info->GetDocumentation(23, &name, &doc), S_OK);
    EXPECT_EQ(doc, QStringLiteral("Сторона отображения линейки: left; right;"));
    EXPECT_NE(info->GetDocumentation(13, &name, &doc), S_OK) << "no read-out";
    EXPECT_NE(info->GetDocumentation(25, &name, &doc), S_OK) << "no scale choice";
}

TEST_F(VertSlider, SettersStoreWithoutAdjustingAndTheValueIsNotSent) {
    // The rows run in order on one slider and build on each other: "Left" is refused for its
    // capital and must leave the "right" of the row before. A negative step is stored as its
    // absolute value, and a text size of 2 is raised to 5.
    struct Case { DISPID id; Variant in; Variant out; };
    const Case cases[] = {
        {ID_ORIENTATION, Variant(QStringLiteral("right")), Variant(QStringLiteral("right"))},
        {ID_ORIENTATION, Variant(QStringLiteral("Left")), Variant(QStringLiteral("right"))},
        {ID_ORIENTATION, Variant(QStringLiteral("left")), Variant(QStringLiteral("left"))},
        {ID_STEP, Variant(-0.5f), Variant(0.5f)},
        {ID_STEP, Variant(0.00001f), Variant(0.00001f)},
        {ID_FROM, Variant(-3.0f), Variant(-3.0f)},
        {ID_TEXTSIZE, Variant(std::int16_t(2)), Variant(std::int16_t(5))},
        {ID_FORM, Variant(QStringLiteral("Треугольник")), Variant(QStringLiteral("Треугольник"))},
        {ID_CURSORUP, Variant(std::int32_t(0x123456)), Variant(std::int32_t(0x123456))},
    };
    for (const Case& c : cases) {
        put(c.id, c.in);
        EXPECT_EQ(host.get(*slider, c.id).toString(), c.out.toString()) << c.id;
    }
    // The cases left the lower end at -3. It goes back to 0 so that the value -1 below is cut to
    // 0.
    put(ID_FROM, Variant(0.0f));
    probe->clear();
    struct Set { float in, out; };
    for (const Set& s : {Set{20, 10}, Set{-1, 0}, Set{7, 7}}) {
        put(ID_VALUE, Variant(s.in));
        EXPECT_FLOAT_EQ(value(), s.out);
    }
    EXPECT_TRUE(sent().empty()) << "the vertical slider's setter sends nothing";
    // The cursor moved with the value: a press on it at 7 starts a drag.
    press(row(7));
    move(row(7));
    ASSERT_EQ(sent().size(), 1u);
    // The slider sends the value of a whole row and not the 7 that was set: row(7) is 160 after
    // truncation, and 10 - 133 / 444 * 10 gives about 7.0045.
    EXPECT_NEAR(sent()[0], valueAt(row(7)), 1e-5f);
}

TEST_F(VertSlider, AValueRestoredBeforeItsRangeIsSetAgainOnceTheRangeHoldsIt) {
    // A project restores the value first, then the ends: 75 meets the default 0..10.
    put(ID_VALUE, Variant(75.0f));
    // The value reads as the nearest end, 10, but the 75 has to be remembered, because it comes
    // back as soon as the upper end becomes 100.
    EXPECT_FLOAT_EQ(value(), 10);
    put(ID_FROM, Variant(0.0f));
    put(ID_TO, Variant(100.0f));
    EXPECT_FLOAT_EQ(value(), 75);
    // A value that fitted its range stays where a change of the range leaves it.
    put(ID_TO, Variant(50.0f));
    // The range was 0..50 for a moment, which does not hold 75. After the return to 0..100 the
    // value must read 75 again.
    put(ID_TO, Variant(100.0f));
    EXPECT_FLOAT_EQ(value(), 75);
    EXPECT_TRUE(sent().empty()) << "the vertical slider's setter sends nothing";
}

TEST_F(VertSlider, DragFollowsTheRows) {
    put(ID_VALUE, Variant(5.0f));
    // The scale runs downward from DigitTo. For 5 in 0..10 the row is 27 + 444 * (5 - 10) / (0 -
    // 10) = 249, the middle of the track.
    EXPECT_EQ(row(10), 27);
    EXPECT_EQ(row(0), 471);
    EXPECT_EQ(row(5), 249);
    press(249);
    struct Move { int y; float out; };
    // Rows 0 and 600 lie beyond the track and give the ends 10 and 0. Row 138 is 111 of 444 rows
    // down, so 10 - 2.5 = 7.5. Its second entry shows that a move to the same row sends again.
    for (const Move& m : {Move{249, 5}, Move{27, 10}, Move{0, 10}, Move{471, 0}, Move{600, 0}, Move{138, 7.5f},
                          Move{138, 7.5f}}) {
        probe->clear();
        move(m.y);
        ASSERT_EQ(sent().size(), 1u) << m.y;
        EXPECT_NEAR(sent()[0], m.out, 1e-5f) << m.y;
    }
    release(138);
    probe->clear();
    move(300);
    EXPECT_TRUE(sent().empty());

    put(ID_STEP, Variant(0.5f));
    // The last drag left the cursor at 7.5, so this press lands on it and starts a new drag.
    press(row(7.5f));
    for (int y = 20; y < 480; y += 9) move(y);
    ASSERT_GT(sent().size(), 40u);
    // Multiples of 0.5 are exact in a float, so the remainder can be compared with zero. The first
    // move, to row 20, lies above the track and gives 10.
    for (float v : sent()) EXPECT_FLOAT_EQ(std::fmod(v, 0.5f), 0) << v;
    EXPECT_FLOAT_EQ(sent().front(), 10);
    release();
}

TEST_F(VertSlider, ArrowButtonsStepTowardTheirEnd) {
    // A step of 0 means a hundredth of the range: 10 / 100 = 0.1, hence 5.1 and 4.9. The top
    // button always heads for DigitTo, so with the ends swapped to 10..0 it lowers the value.
    struct Case { float from, to, step; int y; float out; };
    const Case cases[] = {{0, 10, 0, kTopButtonY, 5.1f},    {0, 10, 0, kBottomButtonY, 4.9f},
                          {0, 10, 0.5f, kTopButtonY, 5.5f}, {0, 10, 0.5f, kBottomButtonY, 4.5f},
                          {10, 0, 0, kTopButtonY, 4.9f},    {10, 0, 0, kBottomButtonY, 5.1f}};
    for (const Case& c : cases) {
        put(ID_FROM, Variant(c.from));
        put(ID_TO, Variant(c.to));
        put(ID_STEP, Variant(c.step));
        // The value is set after both ends, so 5 meets the final range and not a mixture of this
        // case and the previous one.
        put(ID_VALUE, Variant(5.0f));
        probe->clear();
        press(c.y);
        release(c.y);
        EXPECT_EQ(sent().size(), 1u);
        ASSERT_FALSE(sent().empty());
        EXPECT_NEAR(sent()[0], c.out, 1e-5f) << c.from << ".." << c.to << " step " << c.step << " at " << c.y;
    }
}

TEST_F(VertSlider, HeldTopButtonGlidesToTheEnd) {
    setSteppedSteadyTime(true);
    put(ID_VALUE, Variant(5.0f));
    press(kTopButtonY);
    EXPECT_EQ(sent(), std::vector<float>{5.1f});
    // The glide goes on from the row of the first step and not from that of 5: row(5.1) is 244, so
    // the first move is to 242, which is about 5.158.
    const int startCentre = row(5.1f);
    EXPECT_TRUE(timeline(505).empty()) << "the glide starts after 500 ms";
    const auto t = timeline(2000);
    ASSERT_GT(t.size(), 100u);
    // The times restart with each timeline call, so 5 here is 505 + 5 ms after the press.
    EXPECT_EQ(t[0].first, 5u) << "at 510 ms";
    // Two pixels every 10 ms for 99 moves, then five.
    for (std::size_t i = 0; i < 99; ++i) {
        EXPECT_NEAR(t[i].second, valueAt(startCentre - 2 * int(i + 1)), 1e-4f) << i;
        if (i) EXPECT_EQ(t[i].first - t[i - 1].first, 10u);
    }
    // After 99 moves of two rows the cursor is at 244 - 198 = 46. The hundredth goes to 41, about
    // 9.685. Three more moves reach row 27, the last one cut short at the end of the track.
    EXPECT_NEAR(t[99].second, valueAt(startCentre - 198 - 5), 1e-4f);
    EXPECT_EQ(t.back().second, 10.0f) << "ends exactly at DigitTo";
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i].second, t[i - 1].second);
    EXPECT_TRUE(timeline(1000).empty());
    release(kTopButtonY);
}

TEST_F(VertSlider, GlidePausesOffTheButtonAndEndsOnRelease) {
    setSteppedSteadyTime(true);
    put(ID_VALUE, Variant(5.0f));
    press(kBottomButtonY);
    // The glide begins at 510 ms, so by 600 ms about ten moves follow the single step that the
    // press itself sent.
    timeline(600);
    const std::size_t n = sent().size();
    EXPECT_GT(n, 5u);
    move(300);
    EXPECT_LE(timeline(300).size(), 1u) << "pointer off the button: at most the move already under way";
    EXPECT_TRUE(timeline(300).empty());
    // Coming back onto the button resumes the glide without a new press, since the button was
    // never released.
    move(kBottomButtonY);
    EXPECT_FALSE(timeline(100).empty());
    release(kBottomButtonY);
    EXPECT_TRUE(timeline(1000).empty());
    // Leaving ends it too; the glide downward ends at DigitFrom.
    put(ID_VALUE, Variant(0.5f));
    press(kBottomButtonY);
    timeline(2000);
    EXPECT_EQ(sent().back(), 0.0f);
    press(kBottomButtonY);
    SendMessage(slider->wnd, WM_MOUSELEAVE, 0, 0);
    probe->clear();
    EXPECT_TRUE(timeline(2000).empty());
}

TEST_F(VertSlider, ClosingDuringAGlideLeavesNothingRunning) {
    setSteppedSteadyTime(true);
    // Qt starts threads of its own on the first paint and pump: count after those.
    face();
    // This call pumps messages, as the test does later, so what Qt starts for that is already part
    // of the count taken next.
    timeline(50);
    const int threads = threadsButPooled();
    press(kTopButtonY);
    timeline(600);
    EXPECT_EQ(threadsButPooled(), threads) << "the repeat runs on the window's timer, no thread";
    EXPECT_GT(sent().size(), 2u);
    const HWND wnd = slider->wnd;
    host.destroy(*slider);
    EXPECT_FALSE(IsWindow(wnd));
    // The button was still held when the window closed. With the probe emptied, a repeat that
    // outlived the window would show up in the next three seconds.
    probe->clear();
    EXPECT_TRUE(timeline(3000).empty());
    EXPECT_EQ(threadsButPooled(), threads);
}

TEST_F(VertSlider, DisabledSliderTakesNoInput) {
    put(ID_ENABLED, Variant(false));
    put(ID_VALUE, Variant(5.0f));
    press(kTopButtonY);
    // Row 249 is the cursor's row for the value 5, where an enabled slider would begin a drag with
    // this press and send with the move that follows.
    press(249);
    move(100);
    EXPECT_TRUE(sent().empty());
}

TEST_F(VertSlider, FaceTrackBesideTheRuler) {
    // Tells the cursor by its colour, clearly more blue than red, on row 249. That row is the
    // cursor's only while the value stands in the middle of the range, and the test relies on the
    // default cursor colours.
    auto cursorAt = [&](int x) {
        const QRgb c = face().pixel(x, 249);
        return qBlue(c) - qRed(c) > 100;
    };
    put(ID_VALUE, Variant(5.0f));
    EXPECT_TRUE(cursorAt(55 - 12)) << "ruler left: the track at the right edge";
    EXPECT_FALSE(cursorAt(6));
    put(ID_ORIENTATION, Variant(QStringLiteral("right")));
    EXPECT_TRUE(cursorAt(10)) << "ruler right: the track from x 5";
    EXPECT_FALSE(cursorAt(55 - 6));
    // A ruler text wider than the control: the narrowest track still draws.
    put(ID_TO, Variant(1e9f));
    put(ID_ACCURACY, Variant(QStringLiteral("0.000001")));
    EXPECT_FALSE(face().isNull());
    // Both ends are now equal, which leaves a range of zero for the scale to divide by. The slider
    // still has to produce a picture.
    put(ID_FROM, Variant(1e9f));
    EXPECT_FALSE(face().isNull()) << "equal ends";
}
