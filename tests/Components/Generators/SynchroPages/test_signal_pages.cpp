// The signal parameter pages on their own: what InitControls writes into the
// edit boxes and the level sliders, a slider move and a left edit box storing
// the field, the coupling rules of every page with their worked cases, typed
// values that are refused, the file button and the check boxes; the dialog's
// list, its unknown kinds and its tabs over the slots' records.
#include "GeneratorDialog.h"
#include "SignalPages.h"

#include <LevelSliderCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/numbers.h>
#include <kuv/widgethost.h>

#include <QDialog>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::synchro;
using kuv::levelslider::LevelSliderCtrl;

namespace {

// The order of the fields matters, because the expected values are written as brace lists:
// minimum, maximum, value, step.
struct Bounds {
    double min, max, value, step;
};

// Each page is tested in a bare parent window and driven by messages and direct slider moves. The
// order is make, Bind, InitControls: until a record is bound, InitControls writes nothing. The
// pages are locals of the test body, so they are gone before TearDown destroys the parent.
class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any page is created, since the pages carry level sliders.
        levelslider::registerLevelSliderControl();
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 520, 240), WS_VISIBLE));
    }
    void TearDown() override {
        // The file test's answerer refers to that test's locals, so it is removed before another
        // test could call it.
        setFileDialogAnswerer(nullptr);
        parent.destroy();
    }
    template <class P>
    void make(P& page) {
        // A page made here is shown but has no record yet. A failed ASSERT leaves this helper, not
        // the test.
        ASSERT_TRUE(page.Create(parent.hwnd(), QRect(0, 0, 470, 175)));
        ShowWindow(page.hwnd(), SW_SHOW);
    }
    // This is the control itself, needed for moveTo and for its journal of writes; sliderOf gives
    // the page's wrapper around the same window.
    static LevelSliderCtrl* slider(CSignalPage& page, int row) {
        return LevelSliderCtrl::fromWindow(page.sliderOf(row).hwnd());
    }
    static Bounds bounds(CSignalPage& page, int row) {
        const CHorizontalLevel& s = page.sliderOf(row);
        return {s.GetMin(), s.GetMax(), s.GetValue(), s.GetStep()};
    }
    static QString edit(CSignalPage& page, int row) { return GetWindowText(page.editOf(row)); }
    // The user types a text into a row's edit box and leaves it.
    static void type(CSignalPage& page, int row, const QString& text) {
        // Setting the text stores nothing by itself. The notification that the box lost the focus,
        // sent to its parent, is what makes the page read the text.
        SetWindowText(page.editOf(row), text);
        commandParent(page.editOf(row), EN_KILLFOCUS);
    }
    // The user moves a row's slider (held and snapped by the slider itself).
    static void move(CSignalPage& page, int row, double v) { ASSERT_TRUE(slider(page, row)->moveTo(v)); }

    // The pages' windows are children of this one, so it has to exist before the first make.
    Window parent;
};

// The ends have a wider tolerance because some expected ones are written rounded, such as
// 1993.157. The step is a constant and has to match almost exactly.
void expectBounds(const Bounds& got, const Bounds& want, const char* what) {
    EXPECT_NEAR(got.min, want.min, 5e-4) << what;
    EXPECT_NEAR(got.max, want.max, 5e-4) << what;
    EXPECT_NEAR(got.value, want.value, 1e-4) << what;
    EXPECT_NEAR(got.step, want.step, 1e-12) << what;
}

} // namespace

// A new sweep record holds level 1, start 1, end 10, duration 10 and speed 19.93. These agree with
// each other: log2(10 / 1) = 3.3219 octaves in 10 s is 3.3219 / 10 * 60 = 19.93 octaves a minute.
TEST_F(Pages, InitControlsWritesEveryEditThenEverySliderInOrderAndTheCheckBoxes) {
    LogFreqModParams sweep;
    sweep.inversion = true;
    CLogFreqMod page;
    make(page);
    page.InitControls();   // not bound yet: nothing
    EXPECT_EQ(edit(page, 0), QString());
    // The first limit is the 10 V behind the level's range. Half of the second, 1000000 / 2 =
    // 500000, is the highest frequency the sliders offer.
    page.Bind(&sweep, 10.0f, 1000000.0f);
    page.InitControls();
    // Each row has its own number of decimals: four for the level, two for the frequencies and the
    // speed, one for the duration.
    const char* edits[] = {"1.0000", "1.00", "10.00", "10.0", "19.93"};
    // The speed's value is the stored 19.93 and not 19.9316, so InitControls shows the record as
    // it is and doesn't recompute it from the octaves.
    const Bounds want[] = {
        {0, 10 / std::sqrt(2.0), 1, 0.0001},
        {0.01, 500000, 1, 0.01},
        {0.01, 500000, 10, 0.01},
        {1, 1993.157, 10, 0.1},      // octaves 3.3219 / 0.1 * 60
        {0.1, 199.316, 19.93, 0.01}, // octaves * 60
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(edit(page, row), QString::fromLatin1(edits[row])) << row;
        expectBounds(bounds(page, row), want[row], edits[row]);
        // minimum, maximum, value, step: in this order, once each
        const std::vector<JournalEntry> puts = slider(page, row)->journal().puts();
        // Exactly four writes also show that the InitControls call before Bind left the sliders
        // alone. The ASSERT stops the test before a shorter journal would be indexed out of range.
        ASSERT_EQ(puts.size(), 4u) << row;
        EXPECT_EQ(puts[0].id, 12);
        EXPECT_EQ(puts[1].id, 13);
        EXPECT_EQ(puts[2].id, 14);
        EXPECT_EQ(puts[3].id, 22);
    }
    EXPECT_NEAR(page.Octaves(), 3.3219, 1e-4);
    EXPECT_EQ(SendMessage(GetDlgItem(page.hwnd(), CLogFreqMod::ID_INVERSION), BM_GETCHECK), LRESULT(BST_CHECKED));
    // The box starts checked, so the click clears it, and the page copies the new state into the
    // record.
    SendMessage(GetDlgItem(page.hwnd(), CLogFreqMod::ID_INVERSION), BM_CLICK);
    EXPECT_FALSE(sweep.inversion) << "a click on the check box sets the flag from it";

    // The labels are the templates' texts, under their ids.
    EXPECT_EQ(GetWindowText(GetDlgItem(page.hwnd(), 10037)), QString());   // a label is a widget window
    EXPECT_NE(GetDlgItem(page.hwnd(), 10037), HWND(0));
    EXPECT_NE(GetDlgItem(page.hwnd(), 10039), HWND(0));
}

// The bounds count level * sqrt 2 as the sine's peak and keep peak plus shift within 10 V. Storing
// either value renews the other slider's range.
TEST_F(Pages, SinePageBoundsTheLevelAgainstTheShift) {
    SinusParams s;
    CSinus page;
    make(page);
    page.Bind(&s, 10.0f);
    page.InitControls();
    expectBounds(bounds(page, 0), {0, 10 / std::sqrt(2.0), 1, 0.0001}, "level");
    // With level 1 the peak is 1.4142, so the shift may move 10 - 1.4142 = 8.5858 either way.
    expectBounds(bounds(page, 1), {-(10 - std::sqrt(2.0)), 10 - std::sqrt(2.0), 0, 0.0001}, "shift");
    expectBounds(bounds(page, 2), {0, 360, 0, 0.1}, "phase");

    type(page, 0, QStringLiteral("5"));
    EXPECT_FLOAT_EQ(s.level, 5.0f);
    EXPECT_EQ(edit(page, 0), QStringLiteral("5.0000"));
    EXPECT_DOUBLE_EQ(bounds(page, 0).value, 5.0) << "the slider follows the edit";
    // Level 5 has a peak of 7.0711, which leaves 10 - 7.0711 = 2.9289 on each side.
    EXPECT_NEAR(bounds(page, 1).min, -2.9289, 1e-4);
    EXPECT_NEAR(bounds(page, 1).max, 2.9289, 1e-4);

    move(page, 1, 2.0);
    EXPECT_FLOAT_EQ(s.shift, 2.0f);
    EXPECT_EQ(edit(page, 1), QStringLiteral("2.0000")) << "the edit follows the slider";
    // The level's end is now (10 - 2) / 1.41421 = 5.6569.
    EXPECT_NEAR(bounds(page, 0).max, 5.6569, 1e-4);
    // A move beyond the slider's end stops there; a typed value is taken as typed.
    move(page, 0, 100.0);
    EXPECT_NEAR(s.level, 5.6569, 1e-4);
    type(page, 0, QStringLiteral("9"));
    // The 9 is stored though the slider ends at 5.6569: bounds limit moves, not typed values.
    EXPECT_FLOAT_EQ(s.level, 9.0f);
    move(page, 2, 123.456);
    // The phase slider has a step of 0.1, so 123.456 snaps to 123.5.
    EXPECT_NEAR(s.phase, 123.5, 1e-4);
    EXPECT_EQ(edit(page, 2), QStringLiteral("123.5"));
}

// Unlike the sine, the pulse's amplitude counts in full and in one direction: the upper bounds
// keep amplitude + shift within 10, while the shift's lower end stays at -10 whatever the
// amplitude is.
TEST_F(Pages, PulsePageBoundsAmplitudeAndShiftAgainstEachOther) {
    PulseParams p;
    CPulse page;
    make(page);
    page.Bind(&p, 10.0f);
    page.InitControls();
    expectBounds(bounds(page, 0), {0, 10, 1, 0.0001}, "amplitude");
    expectBounds(bounds(page, 1), {-10, 9, 0, 0.0001}, "shift");
    expectBounds(bounds(page, 2), {0, 1, 0.5, 0.0001}, "porosity");
    EXPECT_EQ(edit(page, 2), QStringLiteral("0.5000"));
    type(page, 0, QStringLiteral("7"));
    EXPECT_NEAR(bounds(page, 1).min, -10, 1e-9);
    // 10 - 7 = 3.
    EXPECT_NEAR(bounds(page, 1).max, 3, 1e-6);
    type(page, 1, QStringLiteral("-4"));
    // A negative shift makes room above: 10 - (-4) = 14, so an amplitude of more than 10 can be
    // reached.
    EXPECT_NEAR(bounds(page, 0).max, 14, 1e-6);
    move(page, 0, 14.0);
    EXPECT_FLOAT_EQ(p.amplitude, 14.0f);
}

// Octaves, duration and speed are tied by duration = octaves / speed * 60. A new frequency keeps
// the speed and recomputes the duration, while a new duration or speed recomputes the other of the
// two.
TEST_F(Pages, SweepPageKeepsDurationAndSpeedTogetherAndTheFrequenciesApart) {
    struct Case {
        int row;                // 1 start, 2 end (typed)
        const char* text;
        float start, end;       // stored afterwards
        float octaves;
    };
    // Equal frequencies would give zero octaves and so a zero duration. The typed frequency is
    // therefore moved by 0.01, to the side of the other one where it was before: start 10 against
    // end 10 becomes 9.99, and end 1 against start 1 becomes 1.01.
    const Case cases[] = {
        {1, "10", 9.99f, 10.0f, 0.00144f},      // equal to the end, which was above: moved down
        {2, "1", 1.0f, 1.01f, 0.01434f},        // equal to the start: the end was above, moved up
        {2, "0.5", 1.0f, 0.5f, 1.0f},           // below the start: the ratio is inverted
        {1, "1000", 1000.0f, 10.0f, 6.6439f},
    };
    for (const Case& c : cases) {
        // Every case starts from a new record and page, because the direction of the move depends
        // on the frequencies held before.
        LogFreqModParams s;
        CLogFreqMod page;
        make(page);
        page.Bind(&s, 10.0f, 1000000.0f);
        page.InitControls();
        type(page, c.row, QString::fromLatin1(c.text));
        EXPECT_NEAR(s.startFrequency, c.start, 1e-5) << c.text;
        EXPECT_NEAR(s.endFrequency, c.end, 1e-5) << c.text;
        EXPECT_NEAR(page.Octaves(), c.octaves, 1e-3) << c.text;
        // For the end 0.5 the ratio 1 / 0.5 gives one octave, so the duration is 1 / 19.93 * 60 =
        // 3.01 s.
        EXPECT_NEAR(s.duration, c.octaves / 19.93f * 60, 1e-2) << "the speed stays, the duration follows";
        EXPECT_FLOAT_EQ(s.speed, 19.93f);
        EXPECT_GT(s.duration, 0);
        // The box shows the value stored, not the text typed: after "10" as the start it reads
        // 9.99.
        EXPECT_EQ(edit(page, c.row), csprintf("%.2f", double(c.row == 1 ? s.startFrequency : s.endFrequency)));
        EXPECT_NEAR(bounds(page, c.row).value, c.row == 1 ? s.startFrequency : s.endFrequency, 1e-5);
        EXPECT_EQ(edit(page, 3), csprintf("%.1f", double(s.duration)));
        // The longest duration belongs to the lowest speed, 0.1, and the highest speed to a
        // duration of 1 s, so both ends move with the octaves.
        EXPECT_NEAR(bounds(page, 3).max, page.Octaves() / 0.1 * 60, 1e-2);
        EXPECT_NEAR(bounds(page, 4).max, page.Octaves() * 60, 1e-3);
    }

    LogFreqModParams s;
    CLogFreqMod page;
    make(page);
    page.Bind(&s, 10.0f, 1000000.0f);
    page.InitControls();
    move(page, 3, 20.0);    // duration 20 s: half the speed
    // 3.3219 octaves in 20 s is 3.3219 / 20 * 60 = 9.966 octaves a minute.
    EXPECT_NEAR(s.speed, 9.966, 1e-3);
    EXPECT_EQ(edit(page, 4), QStringLiteral("9.97"));
    EXPECT_NEAR(bounds(page, 4).value, s.speed, 1e-5);
    type(page, 4, QStringLiteral("60"));
    // At 60 octaves a minute the duration in seconds equals the octaves, 3.3219. The record keeps
    // that figure although the box shows 3.3.
    EXPECT_NEAR(s.duration, 3.3219, 1e-3);
    EXPECT_EQ(edit(page, 3), QStringLiteral("3.3"));
}

// A refused text must leave the whole record alone, not just its own field, because one bad
// divisor would spread through the coupled values as an infinity.
TEST_F(Pages, RefusedTextsAndDivisorsKeepTheStoredValue) {
    LogFreqModParams s;
    CLogFreqMod sweep;
    make(sweep);
    sweep.Bind(&s, 10.0f, 1000000.0f);
    sweep.InitControls();
    struct Case {
        int row;
        const char* text;
    };
    // Not a number, not finite, or a divisor at or below zero.
    const Case refused[] = {{4, "0"}, {4, "-3"}, {3, "0"}, {1, "0"}, {2, "-1"}, {0, "abc"}, {0, "nan"}, {4, "inf"}, {0, ""}};
    for (const Case& c : refused) {
        // Taken anew for each case, so that a failure is charged to the text that caused it.
        const LogFreqModParams before = s;
        type(sweep, c.row, QString::fromLatin1(c.text));
        EXPECT_EQ(s.level, before.level) << c.text;
        EXPECT_EQ(s.startFrequency, before.startFrequency) << c.text;
        EXPECT_EQ(s.endFrequency, before.endFrequency) << c.text;
        EXPECT_EQ(s.duration, before.duration) << c.text;
        EXPECT_EQ(s.speed, before.speed) << c.text;
        EXPECT_TRUE(std::isfinite(s.duration));
        // The order follows the page's rows, so c.row picks the field its edit box belongs to.
        const float* fields[] = {&s.level, &s.startFrequency, &s.endFrequency, &s.duration, &s.speed};
        EXPECT_EQ(edit(sweep, c.row), csprintf(c.row == 3 ? "%.1f" : c.row == 0 ? "%.4f" : "%.2f",
                                                double(*fields[c.row])))
            << "the stored value is shown again";
    }
    // A text that starts with a number is taken up to it.
    type(sweep, 0, QStringLiteral("2.5 V"));
    EXPECT_FLOAT_EQ(s.level, 2.5f);

    RadioPulseParams r;
    CRadioPulse radio;
    make(radio);
    radio.Bind(&r, 10.0f, 1000000.0f);
    radio.InitControls();
    type(radio, 2, QStringLiteral("0"));
    EXPECT_FLOAT_EQ(r.followFrequency, 10.0f);
    type(radio, 1, QStringLiteral("-5"));
    EXPECT_FLOAT_EQ(r.fillFrequency, 100.0f);
    // The count slider ends at fill / follow, here 100 / 10 = 10. A stored follow frequency of 0
    // would make that end infinite.
    EXPECT_TRUE(std::isfinite(bounds(radio, 4).max));
    type(radio, 4, QStringLiteral("99999999999"));
    EXPECT_EQ(r.count, 1) << "a count beyond 32 bits is refused";

    // An edit box left untouched changes nothing, though its text is rounded.
    SinusParams sin;
    sin.level = 1.23456f;
    CSinus page;
    make(page);
    page.Bind(&sin, 10.0f);
    page.InitControls();
    EXPECT_EQ(edit(page, 0), QStringLiteral("1.2346"));
    // The notification comes without a new text. Reading the box back here would turn 1.23456 into
    // the rounded 1.2346.
    commandParent(page.editOf(0), EN_KILLFOCUS);
    EXPECT_FLOAT_EQ(sin.level, 1.23456f);
}

// The timing rule is count * follow <= fill, and each of the three sliders gets its end from the
// other two. The level and the shift are bound as on the sine page.
TEST_F(Pages, RadioPageTimingBoundsFollowTheFillTheFollowAndTheCount) {
    RadioPulseParams r;
    CRadioPulse page;
    make(page);
    page.Bind(&r, 10.0f, 1000000.0f);
    page.InitControls();
    expectBounds(bounds(page, 0), {0, 10 / std::sqrt(2.0), 1, 0.0001}, "level");
    // With count 1, follow 10 and fill 100 the fill starts at 1 * 10 = 10, the follow ends at 100
    // / 1 = 100 and the count ends at 100 / 10 = 10.
    expectBounds(bounds(page, 1), {10, 500000, 100, 0.01}, "fill: at least count periods of the follow frequency");
    expectBounds(bounds(page, 2), {0.01, 100, 10, 0.01}, "follow");
    expectBounds(bounds(page, 3), {-(10 - std::sqrt(2.0)), 10 - std::sqrt(2.0), 0, 0.0001}, "shift");
    expectBounds(bounds(page, 4), {0, 10, 1, 1}, "count");
    expectBounds(bounds(page, 5), {0, 10 / std::sqrt(2.0), 0, 0.0001}, "additional level");
    expectBounds(bounds(page, 6), {0, 360, 0, 0.1}, "additional phase");
    EXPECT_EQ(edit(page, 4), QStringLiteral("1"));
    EXPECT_TRUE(GetWindowLong(page.editOf(4), GWL_STYLE) & ES_NUMBER) << "the count edit takes digits only";

    // Count 0 counts as half a period in the bounds.
    type(page, 4, QStringLiteral("0"));
    EXPECT_EQ(r.count, 0);
    // With 0.5 in place of the count, the follow ends at 100 / 0.5 = 200 and the fill starts at
    // 0.5 * 10 = 5. Dividing by the stored 0 would leave the follow without a finite end.
    EXPECT_NEAR(bounds(page, 2).max, 200, 1e-6);
    EXPECT_NEAR(bounds(page, 1).min, 5, 1e-6);
    // A slider value of the count is truncated.
    ASSERT_TRUE(slider(page, 4)->moveTo(3.0));
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(edit(page, 4), QStringLiteral("3"));
    // Three pulses need 3 * 10 = 30 as the least fill and allow a follow of 100 / 3 = 33.33.
    EXPECT_NEAR(bounds(page, 2).max, 100.0 / 3, 1e-4);
    EXPECT_NEAR(bounds(page, 1).min, 30, 1e-6);
    move(page, 1, 1000.0);
    // A fill of 1000 moves the two other ends: the follow to 1000 / 3 = 333.33 and the count to
    // 1000 / 10 = 100.
    EXPECT_NEAR(bounds(page, 2).max, 1000.0 / 3, 1e-3);
    EXPECT_NEAR(bounds(page, 4).max, 100, 1e-6);
    EXPECT_EQ(edit(page, 1), QStringLiteral("1000.00"));
    type(page, 2, QStringLiteral("250"));
    EXPECT_FLOAT_EQ(r.followFrequency, 250.0f);
    // 1000 / 250 = 4 still covers the count of 3, which stays as it is, and the least fill rises
    // to 3 * 250 = 750.
    EXPECT_NEAR(bounds(page, 4).max, 4, 1e-6);
    EXPECT_NEAR(bounds(page, 4).value, 3, 1e-9);
    EXPECT_NEAR(bounds(page, 1).min, 750, 1e-3);
    EXPECT_EQ(edit(page, 2), QStringLiteral("250.00"));

    type(page, 0, QStringLiteral("5"));
    EXPECT_NEAR(bounds(page, 3).max, 2.9289, 1e-4);
    move(page, 3, -2.0);
    // (10 + 2) / 1.41421 = 8.4853.
    EXPECT_NEAR(bounds(page, 0).max, 12 / std::sqrt(2.0), 1e-4);
}

// This page is bound to its record alone, without the voltage and frequency limits that the others
// take, and its ranges are fixed.
TEST_F(Pages, FilePageTakesLargeFactorsAndChoosesItsFileByTheOpenDialog) {
    FileReadParams f;
    f.name = QStringLiteral("/data/old.ana");
    CFileRead page;
    make(page);
    page.Bind(&f);
    page.InitControls();
    EXPECT_EQ(GetWindowText(GetDlgItem(page.hwnd(), CFileRead::ID_FILE_NAME)), f.name);
    EXPECT_EQ(edit(page, 0), QStringLiteral("1.000"));
    expectBounds(bounds(page, 0), {0.001, 1000, 1, 0.001}, "koeff");
    expectBounds(bounds(page, 1), {0, 60, 0, 0.1}, "delay");
    expectBounds(bounds(page, 2), {-1000, 90, 0, 0.1}, "compression");
    type(page, 0, QStringLiteral("1e9"));
    EXPECT_FLOAT_EQ(f.koeff, 1e9f);
    EXPECT_NEAR(bounds(page, 0).max, 1000, 1e-9) << "the slider stops at 1000";
    // The slider holds the typed value even beyond its own maximum, so showing the record doesn't
    // cut it down to 1000.
    EXPECT_NEAR(bounds(page, 0).value, 1e9, 1e3);

    SendMessage(GetDlgItem(page.hwnd(), CFileRead::ID_CYCLE), BM_CLICK);
    EXPECT_TRUE(f.cycle);

    std::vector<FileDialogRequest> asked;
    std::optional<QString> answer = QStringLiteral("/data/signals/шум.dtu");
    // The answerer holds references, so changing answer later steers the next dialog without
    // installing it again. An empty optional stands for Cancel.
    setFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    SendMessage(GetDlgItem(page.hwnd(), CFileRead::ID_FILE_BUTTON), BM_CLICK);
    // Checked with ASSERT because the lines below read the first request.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Open);
    // The dialog starts from the name in the record.
    EXPECT_EQ(asked[0].initial, QStringLiteral("/data/old.ana"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл сигналов (*.ana)|*.ana|Все файлы (*.*)|*.*|"));
    EXPECT_EQ(f.name, QStringLiteral("/data/signals/шум.dtu"));
    EXPECT_EQ(GetWindowText(GetDlgItem(page.hwnd(), CFileRead::ID_FILE_NAME)), f.name);

    answer.reset();   // Cancel
    SendMessage(GetDlgItem(page.hwnd(), CFileRead::ID_FILE_BUTTON), BM_CLICK);
    EXPECT_EQ(f.name, QStringLiteral("/data/signals/шум.dtu"));

    // Emptied first, so that the single record counted below can only come from this refusal.
    clearEventLog();
    answer = QStringLiteral("/data/a\tb.ana");    // would split the generator list's line
    SendMessage(GetDlgItem(page.hwnd(), CFileRead::ID_FILE_BUTTON), BM_CLICK);
    EXPECT_EQ(f.name, QStringLiteral("/data/signals/шум.dtu"));
    EXPECT_EQ(eventLogRecords(QStringLiteral("KUV")).size(), 1u) << "the refusal is logged";
}

// The dialog is worked through its own handlers here, without pointer or keys, over a long list of
// slots with one unknown kind and no outputs.
TEST_F(Pages, TheDialogListsEverySlotAndItsTabsKeepEveryRecord) {
    SynchroGeneratorSet set;
    set.count = 20;
    set.channel[19] = 5;
    set.sinus[3].level = 3.5f;
    set.kind[7] = -2;
    bool ran = false;
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
        auto* g = dynamic_cast<CGeneratorSettings*>(windowFromHandle(HWND(d.property("kuvHwnd").toUInt())));
        // A dialog that can't be found ends as rejected with ran still false, which the checks
        // after the call report.
        if (!g) return int(QDialog::Rejected);
        ran = true;
        QTableWidget* t = tableOfWindow(g->listWindow());
        EXPECT_EQ(t->rowCount(), 20);
        for (int r = 0; r < 20; ++r) EXPECT_EQ(t->item(r, 0)->text(), QString::number(r + 1));
        // The name comes from the slot's channel, 5 + 1 = 6, and not from the combo, which is
        // empty because the call passes 0 outputs.
        EXPECT_EQ(t->item(19, 1)->text(), QStringLiteral("Генератор 6")) << "no outputs reported: the list still names them";
        EXPECT_EQ(SendMessage(g->comboWindow(), CB_GETCOUNT), 0);
        EXPECT_EQ(t->item(7, 2)->text(), QStringLiteral("-2"));
        g->OnListClick(7);
        EXPECT_EQ(g->shownPage(), nullptr) << "an unknown kind has no page";
        // A row outside the list changes neither the current row nor the page.
        g->OnListClick(25);    // below the rows: nothing
        EXPECT_EQ(g->currentRow(), 7);
        g->OnListClick(3);
        EXPECT_EQ(g->shownPage(), &g->sinusPage());
        EXPECT_EQ(GetWindowText(g->sinusPage().editOf(0)), QStringLiteral("3.5000"));
        // A tab change sets the slot's kind and shows that kind's record. The sine record stays in
        // the slot, which the way back to its tab proves with 3.5000.
        g->OnTabChange(Pulse);
        EXPECT_EQ(g->Set().kind[3], Pulse);
        EXPECT_EQ(t->item(3, 2)->text(), QStringLiteral("Импульс"));
        type(g->pulsePage(), 0, QStringLiteral("6"));
        g->OnTabChange(Sinus);
        EXPECT_EQ(GetWindowText(g->sinusPage().editOf(0)), QStringLiteral("3.5000")) << "every slot keeps all five records";
        g->OnTabChange(Pulse);
        EXPECT_EQ(GetWindowText(g->pulsePage().editOf(0)), QStringLiteral("6.0000"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(EditGeneratorSet(0, set, 0));
    // TearDown of this fixture removes the file dialog's answerer but not this one, which refers
    // to locals of the test.
    setModalDialogAnswerer(nullptr);
    EXPECT_TRUE(ran);
    // The last tab chosen decides the kind, and the sine level of the same slot comes back with
    // the pulse amplitude: accepting hands over the unused records too.
    EXPECT_EQ(set.kind[3], Pulse);
    EXPECT_FLOAT_EQ(set.pulse[3].amplitude, 6.0f);
    EXPECT_FLOAT_EQ(set.sinus[3].level, 3.5f);
    EXPECT_EQ(set.kind[7], -2) << "an unknown kind is kept";
}
