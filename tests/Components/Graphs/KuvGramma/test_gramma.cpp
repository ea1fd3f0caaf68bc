// The time-frequency picture through the test host with the picture and colour
// scale stand-ins as its children: sequential and index filling, bounded counts,
// the X axis, the clear and index contacts, the cursor outputs on the stepped
// clock, the colour scale coupling, the ".gru" save and its path rules.
#include <component_rig.h>

#include <GruFile.h>
#include <HuebarCtrl.h>
#include <SonoviewCtrl.h>

#include <ChartArrays.h>
#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::sonoview;
using namespace kuv::huebar;

namespace {

const QString kProgId = QStringLiteral("Kuv.GrammaCtrl.1");
// The numbers run on from 1 in this order, so ID_FILLTYPE is 14 and ID_USEDATETIME is 15. A name
// added or moved in the middle would shift the ones after it, and the tests would then put and get
// other properties.
enum : DISPID {
    ID_ALLOWPICTURE = 1, ID_PICTUREFILE, ID_LINEQUANTITY, ID_DELTAT, ID_XAUTOSCALE, ID_YAUTOSCALE, ID_XSTRING,
    ID_YSTRING, ID_ZSTRING, ID_BLACKMODE, ID_XAXIS, ID_FILENAME, ID_COPYPICTURE, ID_FILLTYPE, ID_USEDATETIME
};

// Each test gets its own fixture object, so the host and its components are new every time. The
// clocks, the dialog answerer and the current directory are set through free functions and outlive
// the object, which is why TearDown puts them back.
class Gramma : public ::testing::Test {
protected:
    // The component and both child controls are registered before make() can create a component
    // that needs them. The steady clock is stepped, so the cursor outputs wait for tick() and do
    // not depend on the machine's speed.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvGramma"));
        registerSonoviewControl();
        registerHuebarControl();
        setSteppedSteadyTime(true);
    }
    // Also undoes what the tests and the derived GrammaSave set: the system time, the dialog
    // answerer and the current directory. GrammaSave has no TearDown of its own and relies on this
    // one.
    void TearDown() override {
        setSteppedSteadyTime(false);
        setSteppedSystemTime(std::numeric_limits<double>::quiet_NaN());
        setFileDialogAnswerer(nullptr);
        setWinCurrentDirectory(QString());
    }

    // Tests count on the 330 by 250 size: the layout check subtracts from the width, and Picture
    // renders into an image of the same size.
    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 330, 250)); }
    // A picture in the operator view, running, with a probe on contacts 7, 8 and 9.
    TestHost::Component& running() {
        // Output contacts 7, 8 and 9 go to the probe's contacts 2, 4 and 8, so the tests look for
        // those numbers in probe->received. The links are made before the run starts. A second
        // call in one test points probe at the newest probe, and the earlier one is no longer
        // reachable through it.
        TestHost::Component& c = make();
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(c, 7, *pc, 2);
        host.link(c, 8, *pc, 4);
        host.link(c, 9, *pc, 8);
        host.start();
        return c;
    }
    static SonoviewCtrl* sono(const TestHost::Component& c) { return SonoviewCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    static HuebarCtrl* hue(const TestHost::Component& c) { return HuebarCtrl::fromWindow(GetDlgItem(c.wnd, 1002)); }
    // Contact 1 takes the values of a line and contact 2 the X array. v is taken by value, so the
    // pointer handed to the host stays valid until the call returns.
    void send(const TestHost::Component& c, std::vector<float> v, const QString& text = QStringLiteral("S"), int pin = 1) {
        host.sendArray(c, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT, text);
    }
    // ASSERT_EQ leaves just this helper when it fails. The calling test is marked as failed but
    // goes on with its next line.
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    // A missing row gives an empty vector, so a comparison fails with a readable message and no
    // null pointer is followed.
    static std::vector<float> line(const SonoviewCtrl* s, std::size_t row) {
        const GruLine* l = s->line(row);
        return l ? l->values : std::vector<float>{};
    }
    // Counts method calls in the picture's journal. An entry with the same id but another dispatch
    // kind, such as a property access, does not count.
    static int calls(const SonoviewCtrl* s, DISPID id) {
        int n = 0;
        for (const JournalEntry& e : s->journal().entries()) n += e.id == id && e.kind == DISPATCH_METHOD;
        return n;
    }
    // One step of 100 ms with the messages it causes. The cursor test expects exactly one round of
    // outputs from each call.
    void tick() {
        advanceSteadyTime(100);
        processPending();
    }

    TestHost host;
    // Null until running() has been called; tests that use make() must not touch it.
    Probe* probe = nullptr;
};

TEST_F(Gramma, ChildrenOnlyInTheOperatorViewAndTheDesignViewKeepsArraysUndrawn) {
    // In the design view neither child window exists, yet an array may still arrive: the send
    // below has to pass without a picture to draw on.
    TestHost::Component& d = make(false);
    EXPECT_EQ(GetDlgItem(d.wnd, 1001), HWND(0));
    EXPECT_EQ(GetDlgItem(d.wnd, 1002), HWND(0));
    send(d, {1, 2, 3});
    TestHost::Component& c = make();
    ASSERT_NE(sono(c), nullptr);
    ASSERT_NE(hue(c), nullptr);
    // The children exist as soon as the operator view does, but stay disabled until the run
    // starts.
    EXPECT_FALSE(IsWindowEnabled(sono(c)->hwnd()));
    host.start();
    EXPECT_TRUE(IsWindowEnabled(sono(c)->hwnd()));
    EXPECT_TRUE(IsWindowEnabled(hue(c)->hwnd()));
    // Layout: the picture leaves 70 pixels to the scale.
    QRect r;
    GetWindowRect(sono(c)->hwnd(), &r);
    EXPECT_EQ(r.width(), 330 - 70);
    EXPECT_EQ(host.get(c, ID_FILLTYPE).toString(), QStringLiteral("последовательное"));
}

TEST_F(Gramma, SequentialFillingAddsNewestLinesWithTheirTimeAndIndexFillingReplacesThePicture) {
    TestHost::Component& c = running();
    SonoviewCtrl* s = sono(c);
    // With room for 3 lines and 4 arrays sent, {0, 0.5} drops out. Row 0 is the newest, {3, 3.5},
    // and row 2 the oldest kept, {1, 1.5}.
    put(c, ID_LINEQUANTITY, Variant(std::int32_t(3)));
    for (int i = 0; i < 4; ++i) {
        // The time on contact 10 has to come before the array it belongs to. The last pass sends
        // 1003, which is the stamp checked on row 0.
        host.sendDouble(c, 10, 1000.0 + i, 14);
        send(c, {float(i), float(i) + 0.5f});
    }
    ASSERT_EQ(s->lineCount(), 3u);   // the oldest went
    EXPECT_EQ(line(s, 0), (std::vector<float>{3, 3.5f}));
    EXPECT_EQ(line(s, 2), (std::vector<float>{1, 1.5f}));
    EXPECT_EQ(s->line(0)->stamp, 1003.0);
    EXPECT_EQ(calls(s, SONOVIEW_ADDLINE), 4);
    EXPECT_EQ(calls(s, SONOVIEW_LOADPICTURE), 0);
    // The read-out template from the labels and units.
    EXPECT_EQ(s->readoutText().left(8), QStringLiteral("Частота "));

    put(c, ID_FILLTYPE, Variant(QStringLiteral("по индексам")));
    EXPECT_EQ(host.get(c, ID_FILLTYPE).toString(), QStringLiteral("по индексам"));
    // The index is sent first, as it says which row the next array fills. Index 1 puts {7, 8} in
    // row 1, and the other two rows are zeros of the same length.
    host.sendFloat(c, 6, 1.0f);
    send(c, {7, 8});
    // Index filling hands over the whole picture in one call, where sequential filling adds one
    // line per array.
    EXPECT_EQ(calls(s, SONOVIEW_LOADPICTURE), 1);
    ASSERT_EQ(s->lineCount(), 3u);
    EXPECT_EQ(line(s, 0), (std::vector<float>{0, 0}));
    EXPECT_EQ(line(s, 1), (std::vector<float>{7, 8}));
    EXPECT_EQ(line(s, 2), (std::vector<float>{0, 0}));
    host.sendFloat(c, 6, 2.0f);
    send(c, {5, 6});
    EXPECT_EQ(line(s, 1), (std::vector<float>{7, 8}));   // kept in the component's buffer
    EXPECT_EQ(line(s, 2), (std::vector<float>{5, 6}));
    // Any other text selects sequential filling.
    put(c, ID_FILLTYPE, Variant(QStringLiteral("по строкам")));
    EXPECT_EQ(host.get(c, ID_FILLTYPE).toString(), QStringLiteral("последовательное"));
}

TEST_F(Gramma, TheIndexContactTruncatesAndStaysWithinTheLines) {
    // With 5 lines the rows are 0 to 4: -3.7 ends at 0, 2.9 is cut to 2, and 100 ends at 4.
    // Infinity and 1e30 do not fit in an integer, so they must be bounded before the conversion;
    // NaN goes to row 0.
    struct Case { float value; std::size_t line; };
    const Case cases[] = {{-3.7f, 0}, {2.9f, 2}, {100.0f, 4}, {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 4}, {1e30f, 4}};
    TestHost::Component& c = running();
    put(c, ID_LINEQUANTITY, Variant(std::int32_t(5)));
    put(c, ID_FILLTYPE, Variant(QStringLiteral("по индексам")));
    for (const Case& k : cases) {
        // Without this the 9 written by the previous case would still stand in its row and the
        // check of the other rows would fail.
        put(c, ID_FILLTYPE, Variant(QStringLiteral("по индексам")));   // a new zeroed buffer
        host.sendFloat(c, 6, k.value);
        send(c, {9});
        // All five rows are compared, so a value that lands in a second row is caught too.
        for (std::size_t r = 0; r < 5; ++r)
            EXPECT_EQ(line(sono(c), r), std::vector<float>{r == k.line ? 9.0f : 0.0f}) << k.value << " line " << r;
    }
}

TEST_F(Gramma, CountsOutsideTheBoundsReadNothingOrAreCut) {
    TestHost::Component& c = running();
    SonoviewCtrl* s = sono(c);
    // The memory holds three real values, so what is tried here is the count alone: zero or
    // negative must add no line and set no X array.
    std::vector<float> v(3, 1.0f);
    for (std::int32_t count : {0, -1, -500}) {
        host.sendArray(c, 1, v.data(), count, ARRAY_FLOAT, QStringLiteral("S"));
        host.sendArray(c, 2, v.data(), count, ARRAY_FLOAT, QStringLiteral("X"));
    }
    // The opposite case: a valid count with no data behind it.
    host.sendArray(c, 1, nullptr, 3, ARRAY_FLOAT, QStringLiteral("S"));
    EXPECT_EQ(s->lineCount(), 0u);
    // 600000 values are cut to 500000, and the line is still added.
    std::vector<float> big(600000, 2.0f);
    send(c, big);
    ASSERT_EQ(s->lineCount(), 1u);
    EXPECT_EQ(s->GetPoints(), 500000);
    EXPECT_EQ(line(s, 0).size(), 500000u);

    // The line quantity stays within 1 and 10000, in the component and the picture.
    struct Case { std::int32_t asked, kept; };
    for (const Case& k : {Case{-3, 1}, Case{0, 1}, Case{50, 50}, Case{20000, 10000}, Case{INT32_MAX, 10000}}) {
        put(c, ID_LINEQUANTITY, Variant(k.asked));
        EXPECT_EQ(host.get(c, ID_LINEQUANTITY).toInt(), k.kept) << k.asked;
        // The quantity is held in two places, the component's property and the picture's own
        // setting. Both are read so that they cannot drift apart.
        EXPECT_EQ(s->GetLines(), k.kept) << k.asked;
    }
    // Index filling with long lines holds a bounded buffer (16 Mi values), not lines x points.
    put(c, ID_FILLTYPE, Variant(QStringLiteral("по индексам")));
    // 9999 is the last of the 10000 lines asked for, but 10000 x 500000 would be 5 billion values.
    // 16 Mi values leave room for at most 33 such lines, so the index has to be bounded by the
    // lines really held, and the array shows up in the last of them.
    host.sendFloat(c, 6, 9999.0f);
    send(c, big);
    // The product is formed in 64 bits, because an unbounded picture would overflow 32 bits and
    // could pass the check by accident.
    EXPECT_LE(std::uint64_t(s->lineCount()) * 500000u, kGruMaxValues);
    EXPECT_EQ(line(s, s->lineCount() - 1).front(), 2.0f);
}

TEST_F(Gramma, TheClearContactTakesTheLongOneOnly) {
    TestHost::Component& c = running();
    send(c, {1, 2});
    // Both wrong values, a float 1.0 and a long 2, are sent before the count is checked, so either
    // one clearing the picture would show.
    host.sendFloat(c, 4, 1.0f);
    host.sendLong(c, 4, 2);
    EXPECT_EQ(sono(c)->lineCount(), 1u);
    host.sendLong(c, 4, 1);
    EXPECT_EQ(sono(c)->lineCount(), 0u);
}

TEST_F(Gramma, TheXAxisFromTheXArray) {
    // With an even step the axis ends one step past the last value, as each column has a width:
    // 0..3 ends at 4, and 10, 20 ends at 30. With uneven steps the last value itself is the end,
    // so 0, 1, 3, 7 ends at 7.
    struct Case { std::vector<float> x; bool nonUniform; double start, end; };
    const Case cases[] = {
        {{0, 1, 2, 3}, false, 0, 4},
        {{0, 1, 3, 7}, true, 0, 7},
        {{10, 20}, false, 10, 30},
    };
    for (const Case& k : cases) {
        TestHost::Component& c = running();
        SonoviewCtrl* s = sono(c);
        put(c, ID_XAXIS, Variant(true));
        send(c, std::vector<float>(k.x.size(), 1.0f));
        EXPECT_EQ(s->lineCount(), 0u);   // no X array yet: nothing added
        send(c, k.x, QStringLiteral("F"), 2);
        send(c, std::vector<float>(k.x.size(), 1.0f));
        EXPECT_EQ(s->lineCount(), 1u);
        EXPECT_EQ(s->GetNonUniform(), k.nonUniform ? 1 : 0);
        // The X values are handed to the picture for uneven steps alone; for even ones the start
        // and end describe the axis.
        EXPECT_EQ(calls(s, SONOVIEW_XVALUES), k.nonUniform ? 1 : 0);
        EXPECT_EQ(s->GetXStart(), k.start);
        EXPECT_EQ(s->GetXEnd(), k.end);
        EXPECT_EQ(s->GetXScaleStart(), k.start);
        EXPECT_EQ(s->GetXScaleSpan(), k.end - k.start);
        if (k.nonUniform) {
            EXPECT_EQ(s->xValues(), k.x);
        }
        // The next case calls running() again and needs a component that has not yet seen an X
        // array.
        host.destroy(c);
    }
    // Without the X axis the columns are numbered.
    TestHost::Component& c = running();
    send(c, {1, 2, 3, 4, 5});
    // Five columns numbered from 0 give an axis from 0 to 5, by the same rule of one step past the
    // last.
    EXPECT_EQ(sono(c)->GetXStart(), 0.0);
    EXPECT_EQ(sono(c)->GetXEnd(), 5.0);
    EXPECT_EQ(sono(c)->GetYScaleSpan(), 10.0);   // delta T x line quantity
}

TEST_F(Gramma, TheCursorGoesOutOnChangeAndItsLineEveryTick) {
    TestHost::Component& c = running();
    SonoviewCtrl* s = sono(c);
    send(c, {1, 2, 3});
    send(c, {4, 5, 6});
    tick();
    // The cursor stands at 0, 0 as stored: only the line of row 0 (the newest).
    ASSERT_EQ(probe->received.size(), 1u);
    // Contact 8 is the probe's end of the link from the component's contact 9, which carries the
    // line under the cursor.
    EXPECT_EQ(probe->received[0].pin, 8);
    EXPECT_EQ(probe->received[0].floats, (std::vector<float>{4, 5, 6}));
    probe->clear();
    // Down goes to row 1, the older line {1, 2, 3}, and Right to column 1. One tick then sends the
    // column, the row and the line, in that order.
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    tick();
    ASSERT_EQ(probe->received.size(), 3u);
    EXPECT_EQ(probe->received[0].pin, 2);
    EXPECT_EQ(probe->received[0].asFloat(), 1.0f);
    EXPECT_EQ(probe->received[1].pin, 4);
    EXPECT_EQ(probe->received[1].asFloat(), 1.0f);
    EXPECT_EQ(probe->received[2].floats, (std::vector<float>{1, 2, 3}));
    probe->clear();
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);   // only the column
    tick();
    ASSERT_EQ(probe->received.size(), 2u);
    EXPECT_EQ(probe->received[0].pin, 2);
    EXPECT_EQ(probe->received[0].asFloat(), 2.0f);
    EXPECT_EQ(probe->received[1].pin, 8);
    probe->clear();
    // Index filling: the row of the index sends its line, another row zeros.
    put(c, ID_FILLTYPE, Variant(QStringLiteral("по индексам")));
    // The cursor still stands at row 1, column 2, so index 1 fills the row it is on. Changing the
    // filling is no cursor move: the line goes out without column or row.
    host.sendFloat(c, 6, 1.0f);
    send(c, {7, 8, 9});
    tick();
    ASSERT_EQ(probe->received.size(), 1u);
    EXPECT_EQ(probe->received[0].floats, (std::vector<float>{7, 8, 9}));
    probe->clear();
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_UP, 0);
    tick();
    // A changed row sends the column again, then the row.
    ASSERT_EQ(probe->received.size(), 3u);
    EXPECT_EQ(probe->received[0].pin, 2);
    EXPECT_EQ(probe->received[0].asFloat(), 2.0f);
    EXPECT_EQ(probe->received[1].asFloat(), 0.0f);
    EXPECT_EQ(probe->received[2].floats, (std::vector<float>{0, 0, 0}));
}

TEST_F(Gramma, TheColourScaleSetsThePictureLevels) {
    TestHost::Component& c = running();
    SonoviewCtrl* s = sono(c);
    HuebarCtrl* h = hue(c);
    send(c, {-4, 2, 10});
    // Setting the scale's levels from code is followed by a mouse click, and it is after the click
    // that the picture is checked for them. Press and release together must apply the levels once.
    h->SetLowLevel(-1);
    h->SetHighLevel(5);
    SendMessage(h->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 20));
    SendMessage(h->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(6, 20));
    EXPECT_EQ(s->GetLowLevel(), -1.0f);
    EXPECT_EQ(s->GetHighLevel(), 5.0f);
    EXPECT_EQ(calls(s, SONOVIEW_APPLYLEVELS), 1);
    // Automatic levels: the picture's range, given back to the scale.
    SendMessage(h->hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(6, 20));
    // The range comes from the line sent above: lowest -4, highest 10. It replaces the -1 and 5 in
    // the picture and in the scale alike.
    EXPECT_EQ(s->GetLevelMode(), 100);
    EXPECT_EQ(s->GetLowLevel(), -4.0f);
    EXPECT_EQ(s->GetHighLevel(), 10.0f);
    EXPECT_EQ(h->GetLowLevel(), -4.0);
    EXPECT_EQ(h->GetHighLevel(), 10.0);
    // The wheel (event 1) moves both levels and the picture follows.
    s->SetLevelMode(0);
    SendMessage(h->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // The scale's level is narrowed to float before the comparison, so that rounding alone cannot
    // make the two differ.
    EXPECT_EQ(s->GetLowLevel(), float(h->GetLowLevel()));
    EXPECT_EQ(s->GetHighLevel(), float(h->GetHighLevel()));
    // Shows that the wheel really moved the level; the two equalities above would also hold if
    // nothing had happened.
    EXPECT_NE(s->GetLowLevel(), -4.0f);
}

// Runs the save tests in a temporary folder made the current directory, so a bare name such as
// "results" ends up there. The base TearDown lets go of the directory before dir is destroyed and
// the folder removed.
class GrammaSave : public Gramma {
protected:
    void SetUp() override {
        Gramma::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(setWinCurrentDirectory(dir.path()));
        // 5 March 2026, 09:07:03 UTC.
        setSteppedSystemTime(1772701623.0);
    }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Uses EXPECT, since ASSERT cannot stand in a function that returns a value. After a failure
    // the caller gets whatever was read, perhaps an empty picture, and must check the line count
    // before indexing.
    static GruPicture read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        GruPicture p;
        QString why;
        EXPECT_TRUE(readGru(f.readAll(), &p, &why)) << why.toStdString();
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(GrammaSave, ThePathIsCompletedAndTheFileCarriesTheTexts) {
    // ".gru" is added unless the name already contains it. "a.gru.old" has it in the middle and
    // stays as it is; the test is case-sensitive, so "b.GRU" becomes "b.GRU.gru".
    struct Case { QString name; QString file; };
    const Case cases[] = {
        {QStringLiteral("results"), QStringLiteral("results.gru")},
        {QStringLiteral("a.gru.old"), QStringLiteral("a.gru.old")},
        {QStringLiteral("b.GRU"), QStringLiteral("b.GRU.gru")},
    };
    for (const Case& k : cases) {
        TestHost::Component& c = running();
        send(c, {1, 2, 3});
        send(c, {4, 5, 6});
        put(c, ID_FILENAME, Variant(k.name));
        // A long 1 on contact 3 saves at once, and the file can be read as soon as the call
        // returns. Its lines are newest first, as in the picture.
        host.sendLong(c, 3, 1);
        const GruPicture p = read(file(k.file));
        ASSERT_EQ(p.lines.size(), 2u) << k.file.toStdString();
        EXPECT_EQ(p.lines[0].values, (std::vector<float>{4, 5, 6}));
        ASSERT_EQ(p.texts.size(), 2);
        EXPECT_EQ(p.texts[0], QStringLiteral("Файл записан из программы KuvView"));
        // The text is in local time, so the expected one is built from the same second through
        // QDateTime and holds in whatever time zone the test runs.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1772701623);
        EXPECT_EQ(p.texts[1], QStringLiteral("Дата и время создания записи:\t") +
                                  t.toString(QStringLiteral("dd.MM.yyyy - HH:mm:ss")));
        host.destroy(c);
    }
}

TEST_F(GrammaSave, AnEmptyNameAsksAndACancelWritesNothingAndStoppedNothingIsSaved) {
    TestHost::Component& c = running();
    send(c, {1});
    std::vector<FileDialogRequest> asked;
    QString answer = file(QStringLiteral("chosen.gru"));
    // The answerer refers to the locals asked and answer, so clearing answer later turns the same
    // function into a cancel. It is removed in TearDown.
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    });
    host.sendLong(c, 3, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].initial, QStringLiteral("gramma.gru"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("gru"));
    EXPECT_EQ(read(answer).lines.size(), 1u);
    EXPECT_EQ(host.get(c, ID_FILENAME).toString(), QString());   // the choice is for this save only
    answer.clear();
    // The first save is already in the journal, so the cancelled one is judged by the count not
    // growing.
    const int before = calls(sono(c), SONOVIEW_SAVE);
    host.sendLong(c, 3, 1);
    EXPECT_EQ(calls(sono(c), SONOVIEW_SAVE), before);
    // Stopped: the pulse does nothing.
    put(c, ID_FILENAME, Variant(QStringLiteral("stopped")));
    host.stop();
    host.sendLong(c, 3, 1);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("stopped.gru"))));
}

TEST_F(GrammaSave, APictureFileIsShownWhenAllowed) {
    TestHost::Component& c = running();
    send(c, {1, 2});
    put(c, ID_FILENAME, Variant(QStringLiteral("pic")));
    host.sendLong(c, 3, 1);
    TestHost::Component& d = running();
    // The file name alone shows nothing; the picture is loaded when showing it is allowed
    // afterwards.
    put(d, ID_PICTUREFILE, Variant(file(QStringLiteral("pic.gru"))));
    EXPECT_EQ(sono(d)->lineCount(), 0u);
    put(d, ID_ALLOWPICTURE, Variant(true));
    ASSERT_EQ(sono(d)->lineCount(), 1u);
    EXPECT_EQ(line(sono(d), 0), (std::vector<float>{1, 2}));
}

TEST_F(Gramma, PersistedNamesAndALoadedState) {
    TestHost::Component& c = make();
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    const QStringList own = {
        QStringLiteral("Отображать картинку"), QStringLiteral("Имя картинки"), QStringLiteral("Количество строк"),
        QStringLiteral("Интервал между строками в единицах измерения по оси Y"), QStringLiteral("Автомасштаб по оси X"),
        QStringLiteral("Автомасштаб по оси Y"), QStringLiteral("Отображение в черно-белом режиме"),
        QStringLiteral("Использование разметки по оси X"), QStringLiteral("Имя файла сохранения")};
    QStringList saved;
    bool after = false;
    // Whatever is saved before the first own name is skipped. From there to the end the names must
    // match exactly, so an added, lost or reordered property fails the test and has to be weighed
    // against states already stored.
    for (const auto& [name, v] : bag.items()) {
        after = after || name == own.front();
        if (after) saved << name;
    }
    EXPECT_EQ(saved, own);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Количество строк"))->toInt(), 10);

    PropertyBag changed = bag;
    // A loaded quantity passes the same bounds as one that is put: -7 becomes 1.
    changed.set(QStringLiteral("Количество строк"), Variant(std::int32_t(-7)));
    changed.set(QStringLiteral("Имя файла сохранения"), Variant(QStringLiteral("kept")));
    TestHost::Component& d = make();
    ASSERT_EQ(persist(d)->Load(changed), S_OK);
    EXPECT_EQ(host.get(d, ID_LINEQUANTITY).toInt(), 1);
    EXPECT_EQ(host.get(d, ID_FILENAME).toString(), QStringLiteral("kept"));
    // A state of the first version has no save name.
    changed.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));
    TestHost::Component& e = make();
    ASSERT_EQ(persist(e)->Load(changed), S_OK);
    EXPECT_EQ(host.get(e, ID_FILENAME).toString(), QString());
}

// A picture of the component as the operator sees it (KUV_WRITE_PICTURES=<folder>).
TEST_F(Gramma, Picture) {
    TestHost::Component& c = running();
    put(c, ID_LINEQUANTITY, Variant(std::int32_t(60)));
    put(c, ID_DELTAT, Variant(0.5f));
    put(c, ID_ZSTRING, Variant(QStringLiteral("дБ")));
    const int n = 256;
    for (int row = 0; row < 60; ++row) {
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i) {
            // f runs from 0 to just under 100 over the 256 columns. One peak wanders between 15
            // and 45 from row to row, the other stays at 70, and both stand on a floor of -60 with
            // a small ripple.
            const double f = i * 100.0 / n, peak = 30 + 15 * std::sin(row / 9.0);
            v[std::size_t(i)] = float(-60 + 50 * std::exp(-(f - peak) * (f - peak) / 8) + 20 * std::exp(-(f - 70) * (f - 70) / 30) +
                                      4 * std::sin(i * 0.7 + row));
        }
        send(c, v, QStringLiteral("Спектр"));
    }
    SendMessage(hue(c)->hwnd(), WM_RBUTTONUP, 0, 0);   // levels from the picture
    for (int i = 0; i < 12; ++i) SendMessage(sono(c)->hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    for (int i = 0; i < 80; ++i) SendMessage(sono(c)->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    QImage img(330, 250, QImage::Format_ARGB32);
    img.fill(Qt::white);
    windowFromHandle(c.wnd)->widget()->render(&img);
    // The picture is not one colour: lines were drawn.
    EXPECT_NE(img.pixel(120, 100), img.pixel(40, 200));
    // Without the variable nothing is written, and the test just compares the two pixels.
    if (const QByteArray out = qgetenv("KUV_WRITE_PICTURES"); !out.isEmpty())
        img.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("gramma.png")));
}

} // namespace

// An array computed at the run start can come before the picture's own run
// message: it is the first line of that run; an array of an earlier run is not.
class RightNumbers : public Gramma {};

TEST_F(RightNumbers, GrammaShowsTheArrayThatCameBeforeItsRunStart) {
    // make() is used because running() would start the host, and the array has to arrive before
    // the start.
    TestHost::Component& c = make();
    SonoviewCtrl* s = sono(c);
    ASSERT_NE(s, nullptr);
    send(c, {0, 0, 7, 0});
    host.start();
    ASSERT_EQ(s->lineCount(), 1u);
    EXPECT_EQ(line(s, 0), (std::vector<float>{0, 0, 7, 0}));
    send(c, {1, 0, 0, 0});
    EXPECT_EQ(s->lineCount(), 2u);
    // The second start empties the picture. {1, 0, 0, 0} came while the first run was on, so it
    // must not be taken for an early array of the second.
    host.stop();
    host.start();
    EXPECT_EQ(s->lineCount(), 0u) << "the last line came in the earlier run";
}
