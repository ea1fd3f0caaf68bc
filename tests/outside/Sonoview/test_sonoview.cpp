// The picture and colour-scale stand-ins: ".gru" files written and read back and
// refused with a reason when damaged; the picture's lines, bounds, levels, cursor,
// read-out, save and file picture; the scale's operator input and events.
#include <GruFile.h>
#include <HuebarCtrl.h>
#include <SonoviewCtrl.h>

#include <ChartArrays.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace kuv;
using namespace kuv::sonoview;
using namespace kuv::huebar;

namespace {

// A small picture that holds the awkward cases: non-Latin text, a tab inside a text, uneven X
// values and a line without a time stamp (NaN). The X values and each line have exactly `points`
// entries, as writeGru demands.
GruPicture sample() {
    GruPicture p;
    p.points = 3;
    p.xStart = 0;
    p.xEnd = 300;
    p.lineInterval = 0.25;
    p.lowLevel = -2;
    p.highLevel = 8;
    p.texts = {QStringLiteral("Файл"), QStringLiteral("строка\tдва")};
    p.xValues = {0, 10, 250};
    p.lines = {{12.5, {1, 2, 3}}, {std::numeric_limits<double>::quiet_NaN(), {4, -5, 6}}};
    return p;
}

// Compares exactly, without a tolerance, because the file must give back the very numbers that
// were written. The line counts are compared first, so the loop can index both pictures.
bool same(const GruPicture& a, const GruPicture& b) {
    if (a.points != b.points || a.xStart != b.xStart || a.xEnd != b.xEnd || a.lineInterval != b.lineInterval ||
        a.lowLevel != b.lowLevel || a.highLevel != b.highLevel || a.texts != b.texts || a.xValues != b.xValues ||
        a.lines.size() != b.lines.size())
        return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        // NaN is unequal to itself, so two lines without a stamp need their own test to count as
        // equal.
        const bool stamps = a.lines[i].stamp == b.lines[i].stamp || (std::isnan(a.lines[i].stamp) && std::isnan(b.lines[i].stamp));
        if (!stamps || a.lines[i].values != b.lines[i].values) return false;
    }
    return true;
}

// Overwrites sizeof v bytes at a fixed offset in the machine's byte order. The type must be
// spelled out at the call to get the field's width, and the offset must lie inside the array, as
// nothing checks it. data() detaches the copy, so the intact array it was made from is not
// changed.
template <class T>
void poke(QByteArray& b, std::size_t at, T v) { std::memcpy(b.data() + at, &v, sizeof v); }

TEST(GruFile, WrittenAndReadBack) {
    QByteArray bytes;
    QString why;
    ASSERT_TRUE(writeGru(sample(), &bytes, &why)) << why.toStdString();
    // These eight bytes come first, which is why the version is found at offset 8 in the damage
    // cases below.
    EXPECT_TRUE(bytes.startsWith("KUVGRU\r\n"));
    GruPicture back;
    ASSERT_TRUE(readGru(bytes, &back, &why)) << why.toStdString();
    EXPECT_TRUE(same(back, sample()));
    // A uniform axis without X values, no lines.
    GruPicture empty;
    // `back` still holds the sample here, so the comparison also shows that reading replaces the
    // earlier lines, texts and X values instead of adding to them.
    ASSERT_TRUE(writeGru(empty, &bytes));
    ASSERT_TRUE(readGru(bytes, &back));
    EXPECT_TRUE(same(back, empty));
}

TEST(GruFile, DamagedFilesAreRefusedWithAReason) {
    QByteArray good;
    ASSERT_TRUE(writeGru(sample(), &good));
    struct Case { const char* what; QByteArray bytes; };
    std::vector<Case> cases;
    cases.push_back({"empty", QByteArray()});
    cases.push_back({"other file", QByteArray("PK\x03\x04 something else")});
    // Twenty bytes end just before the flags, which start at offset 20.
    cases.push_back({"cut in the header", good.left(20)});
    // One byte short and, in the next case, one byte over: the size has to match the contents
    // exactly.
    cases.push_back({"cut in the lines", good.left(good.size() - 1)});
    cases.push_back({"a byte too many", good + 'x'});
    // Each case starts from a fresh copy, so that the refusal can come only from the one field
    // damaged in it.
    QByteArray b = good;
    poke<std::uint32_t>(b, 8, 2);
    cases.push_back({"version", b});
    b = good;
    poke<std::uint32_t>(b, 12, 0);
    cases.push_back({"no points", b});
    b = good;
    poke<std::uint32_t>(b, 12, 0xFFFFFFFFu);
    cases.push_back({"huge points", b});
    b = good;
    poke<std::uint32_t>(b, 16, 10001);
    cases.push_back({"too many lines", b});
    b = good;
    // Here the product is what counts: 400000 points x 9000 lines are 3,600,000,000 values.
    poke<std::uint32_t>(b, 12, 400000);
    poke<std::uint32_t>(b, 16, 9000);
    cases.push_back({"too many values", b});
    b = good;
    poke<std::uint32_t>(b, 20, 6);
    cases.push_back({"unknown flags", b});
    b = good;
    // Offset 56 holds the number of texts and offset 60 the length of the first one. Seventeen is
    // also the count that the writer refuses at the end of this test.
    poke<std::uint32_t>(b, 56, 17);
    cases.push_back({"too many texts", b});
    b = good;
    poke<std::uint32_t>(b, 60, 0x7FFFFFFF);
    cases.push_back({"a text longer than allowed", b});
    b = good;
    // Unlike the length before it, 4000 is not refused for being too long in itself; this small
    // file just ends before such a text would.
    poke<std::uint32_t>(b, 60, 4000);
    cases.push_back({"a text past the end", b});
    for (const Case& k : cases) {
        GruPicture p = sample();
        // A mark that differs from the sample's 3 points, so a failed read that touched the
        // picture would show.
        p.points = 77;
        QString why;
        EXPECT_FALSE(readGru(k.bytes, &p, &why)) << k.what;
        EXPECT_FALSE(why.isEmpty()) << k.what;
        EXPECT_EQ(p.points, 77u) << k.what << ": the picture given is kept";
    }
    // Pictures that break the bounds are not written.
    GruPicture p = sample();
    // The second line now has two values in a picture of three points.
    p.lines[1].values.pop_back();
    QByteArray out;
    EXPECT_FALSE(writeGru(p, &out));
    p = sample();
    // Four X values for three points.
    p.xValues.push_back(1);
    EXPECT_FALSE(writeGru(p, &out));
    p = sample();
    p.texts = QStringList(17, QStringLiteral("t"));
    EXPECT_FALSE(writeGru(p, &out));
}

// Creates the picture control in a real window, since the tests send it keys and clicks. The
// colour scale's class is registered here as well, because the last test places a scale in the
// same parent.
class Sonoview : public ::testing::Test {
protected:
    void SetUp() override {
        registerSonoviewControl();
        registerHuebarControl();
        ASSERT_TRUE(window.create(0, QRect(0, 0, 400, 300), WS_VISIBLE));
        parent = window.hwnd();
        ASSERT_EQ(CreateControl(QString::fromUtf16(SONOVIEW_PROGID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 400, 300), parent,
                                1001, nullptr, &control), S_OK);
        s = SonoviewCtrl::fromWindow(control->hwnd());
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        // The child control is released before its parent window goes.
        control.reset();
        window.destroy();
    }
    // Passes on AddLine's answer: 0 for a line taken, -1 for a value refused.
    std::int32_t add(std::vector<float> v) { return s->AddLine(chart::floatArray(v)); }

    Window window;
    HWND parent = 0;
    ComPtr<Control> control;
    // Borrowed from the control's window; not to be used after the control is released.
    SonoviewCtrl* s = nullptr;
};

TEST_F(Sonoview, LinesComeOnTopWithinTheLinesAndThePoints) {
    s->SetPoints(2);
    s->SetLines(2);
    EXPECT_EQ(add({1, 2, 3}), 0);   // cut to the points
    EXPECT_EQ(add({4}), 0);         // filled with zeros
    EXPECT_EQ(add({5, 6}), 0);
    EXPECT_EQ(s->AddLine(Variant(1.0)), -1);   // no array
    ASSERT_EQ(s->lineCount(), 2u);
    EXPECT_EQ(s->line(0)->values, (std::vector<float>{5, 6}));
    EXPECT_EQ(s->line(1)->values, (std::vector<float>{4, 0}));
    // Three values are asked of a line with two points; the one beyond its end comes back as zero.
    Variant v = s->LineValues(1, 3);
    std::vector<float> got;
    ASSERT_TRUE(chart::floatsOfArray(v, &got, 10));
    EXPECT_EQ(got, (std::vector<float>{4, 0, 0}));
    // A row that does not exist gives an empty Variant, not an array of zeros, so a caller can
    // tell the two apart.
    EXPECT_TRUE(s->LineValues(2, 2).isEmpty());
    EXPECT_TRUE(s->LineValues(-1, 2).isEmpty());
    // Bounds: points and lines, and lines x points.
    s->SetPoints(-4);
    EXPECT_EQ(s->GetPoints(), 1);
    s->SetPoints(500000);
    s->SetLines(10000);
    // The request amounts to 10000 x 500000 = 5 billion values. The setters do not refuse it;
    // instead the capacity is cut until lines times points fit the file format's limit.
    EXPECT_LE(s->capacity() * 500000u, kGruMaxValues);
    // A whole picture; missing values are zeros.
    EXPECT_EQ(s->LoadPicture(chart::floatArray(std::vector<float>{1, 2, 3, 4, 5}), 2, 3), 0);
    ASSERT_EQ(s->lineCount(), 3u);
    EXPECT_EQ(s->line(2)->values, (std::vector<float>{5, 0}));
}

// Arrays built element by element, not by the hosts' helper: R4 as they are, R8 and
// I4 converted; the line the chart gives back is an R4 array of its values.
TEST_F(Sonoview, ArraysBuiltByHandGoInAndComeOut) {
    s->SetPoints(3);
    s->SetLines(3);
    // Two of the arrays are shorter than the three points, so they also cover the filling with
    // zeros.
    SafeArray r4(VT_R4, 3), r8(VT_R8, 2), i4(VT_I4, 2);
    r4.data<float>()[0] = 1.5f, r4.data<float>()[1] = -2.0f, r4.data<float>()[2] = 0.25f;
    r8.data<double>()[0] = 0.001, r8.data<double>()[1] = -7.5;
    i4.data<std::int32_t>()[0] = 3, i4.data<std::int32_t>()[1] = -4;
    EXPECT_EQ(s->AddLine(Variant(r4)), 0);
    EXPECT_EQ(s->AddLine(Variant(r8)), 0);
    EXPECT_EQ(s->AddLine(Variant(i4)), 0);
    ASSERT_EQ(s->lineCount(), 3u);
    EXPECT_EQ(s->line(0)->values, (std::vector<float>{3, -4, 0}));
    EXPECT_EQ(s->line(1)->values, (std::vector<float>{0.001f, -7.5f, 0}));
    EXPECT_EQ(s->line(2)->values, (std::vector<float>{1.5f, -2.0f, 0.25f}));
    const Variant out = s->LineValues(2, 4);
    // The pointer is tested along with the type, because the lines below go through it.
    ASSERT_TRUE(out.isArray() && out.array());
    ASSERT_EQ(out.array()->elementType(), VT_R4);
    ASSERT_EQ(out.array()->count(), 4u);
    const float* v = out.array()->data<float>();
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1.5f, -2.0f, 0.25f, 0}));
}

// More columns than pixels: a full-scale line one column wide shows wherever it falls
// (one to three pixels wide), on a uniform and on a non-uniform axis. The first and the
// last column lie under the plot's frame.
TEST_F(Sonoview, ANarrowLineShowsWhereverItFalls) {
    constexpr int kPoints = 512;
    s->SetPoints(kPoints);
    s->SetLines(4);
    s->SetXStart(0);
    s->SetXEnd(1024);
    s->SetXScaleStart(0);
    s->SetXScaleSpan(1024);
    s->SetYScaleStart(0);
    s->SetYScaleSpan(4);
    const QRect plot = s->plotRect();
    // The test is meaningful only while columns outnumber pixels; if the window or the plot's
    // margins change, this tells.
    ASSERT_LT(plot.width(), kPoints);
    const QColor full = rampColor(1);
    // The line's colour, also under a grid line's light veil.
    auto lit = [&](QRgb c) {
        // Each colour channel may be off by less than 70, enough for the veil while still keeping
        // the top of the ramp apart from the background.
        return std::abs(qRed(c) - full.red()) < 70 && std::abs(qGreen(c) - full.green()) < 70 &&
               std::abs(qBlue(c) - full.blue()) < 70;
    };
    std::vector<float> x(kPoints);
    // The step is 2 up to column 300 and 3 after it: column 300 lies at 600, column 301 at 603 and
    // the last one, 511, at 1233.
    for (int i = 0; i < kPoints; ++i) x[std::size_t(i)] = float(2 * i + (i > 300 ? i - 300 : 0));
    for (const bool nonUniform : {false, true}) {
        s->SetNonUniform(nonUniform ? 1 : 0);
        if (nonUniform) {
            s->SetXValues(chart::floatArray(x));
            // The last column also needs a width, so the scale runs one step of 3 past its start,
            // to 1236.
            s->SetXScaleSpan(double(x.back()) + 3);
        }
        // Chosen near both ends, as neighbours in a row, and around column 300 where the spacing
        // of the X values changes.
        for (const int bin : {1, 2, 25, 26, 27, 100, 101, 250, 301, 302, 303, 509, 510}) {
            // Without this the line of the previous column would stay in the picture, and the
            // tested one would not be alone.
            s->Clear();
            std::vector<float> line(kPoints, 0.0f);
            line[std::size_t(bin)] = 1.0f;
            add(line);
            const QImage face = s->render(400, 300);
            int shown = 0;
            // Four lines share the plot, so the newest takes its top quarter and a sixteenth of
            // the height is a quarter of the way into it.
            const int y = plot.top() + plot.height() / 16;   // inside the newest line, above the cursor
            for (int px = plot.left(); px <= plot.right(); ++px) shown += lit(face.pixel(px, y));
            // Zero would mean that the column was lost among those sharing its pixel; more than
            // three would mean that it is smeared over its neighbours.
            EXPECT_GE(shown, 1) << "bin " << bin << (nonUniform ? " (non-uniform)" : "");
            EXPECT_LE(shown, 3) << "bin " << bin << (nonUniform ? " (non-uniform)" : "");
        }
    }
    // Fewer columns than pixels: each column fills its share of the plot.
    s->SetNonUniform(0);
    s->SetPoints(4);
    s->SetXEnd(8);
    s->SetXScaleSpan(8);
    s->Clear();
    add({0, 1, 0, 0});
    const QImage face = s->render(400, 300);
    int shown = 0;
    for (int px = plot.left(); px <= plot.right(); ++px) shown += lit(face.pixel(px, plot.top() + plot.height() / 16));
    // Four columns over a span of 8 are 2 units wide each, a quarter of the plot. The margin of 3
    // pixels allows for the rounding of the edges.
    EXPECT_NEAR(shown, plot.width() / 4, 3);
}

TEST_F(Sonoview, LevelsCursorAndReadout) {
    s->SetPoints(4);
    add({-3, 1, 2, 9});
    add({0, 0, 5, 0});
    s->SetLevelMode(100);
    // Mode 100 takes the extremes of the data. Both -3 and 9 are in the older line, so the search
    // has to go beyond the newest one.
    EXPECT_EQ(s->ApplyLevels(), 0);
    EXPECT_EQ(s->GetLowLevel(), -3.0f);
    EXPECT_EQ(s->GetHighLevel(), 9.0f);
    s->SetLevelMode(0);
    s->SetLowLevel(1);
    s->ApplyLevels();
    // In mode 0 applying leaves the level set by hand; the data's minimum would have made it -3
    // again.
    EXPECT_EQ(s->GetLowLevel(), 1.0f);
    s->SetXStart(0);
    s->SetXEnd(40);
    s->SetReadout(QStringLiteral("F %.0f Hz  T %.2f s  A %.1f %s"));   // %s is no accepted conversion
    // One conversion that is not accepted makes the whole format plain text: the valid ones before
    // it are not filled in either.
    EXPECT_EQ(s->readoutText(), QStringLiteral("F %.0f Hz  T %.2f s  A %.1f %s"));
    s->SetReadout(QStringLiteral("F %.0f Hz  T %.2f s  A %.1f"));
    EnableWindow(s->hwnd(), true);
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    // Two steps right lead to column 2. Columns are 40 / 4 = 10 Hz wide and the middle of this one
    // is 25 Hz. Row 0 is the newest line, {0, 0, 5, 0}, so the value is 5 and the time 0.
    EXPECT_EQ(s->readoutText(), QStringLiteral("F 25 Hz  T 0.00 s  A 5.0"));
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    // Set after the key press on purpose: the time is worked out from the row when the text is
    // asked for, 1 x 0.5 s. Row 1 is the older line, with 2 in column 2.
    s->SetLineInterval(0.5);
    EXPECT_EQ(s->readoutText(), QStringLiteral("F 25 Hz  T 0.50 s  A 2.0"));
    // A click on the picture places the cursor.
    const QRect plot = s->plotRect();
    // Just inside the upper left corner. The cursor was on column 2, row 1, so both numbers have
    // to change.
    SendMessage(s->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(plot.left() + 2, plot.top() + 2));
    SendMessage(s->hwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(s->GetCursorColumn(), 0);
    EXPECT_EQ(s->GetCursorRow(), 0);
    // Disabled: no input.
    EnableWindow(s->hwnd(), false);
    SendMessage(s->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(s->GetCursorColumn(), 0);
}

TEST_F(Sonoview, SavedPictureComesBackAsTheFilePicture) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("p.gru"));
    s->SetPoints(3);
    s->SetNonUniform(1);
    s->SetXValues(chart::floatArray(std::vector<float>{1, 2, 8}));
    add({1, 2, 3});
    s->StampLine(99.5);
    // SetText writes to the text chosen here. Using the second one shows that the position of a
    // text survives the file, not just its words.
    s->SetTextIndex(1);
    s->SetText(QStringLiteral("второй"));
    EXPECT_EQ(s->Save(path), 0);
    // Save makes no folders: it answers -1 and leaves the reason in lastError().
    EXPECT_EQ(s->Save(QDir(dir.path()).filePath(QStringLiteral("no/such/folder.gru"))), -1);
    EXPECT_FALSE(s->lastError().isEmpty());

    ComPtr<Control> other;
    // A fresh control that shares nothing with the first but the file, so what it shows must have
    // come from there.
    ASSERT_EQ(CreateControl(QString::fromUtf16(SONOVIEW_PROGID), WS_CHILD, QRect(0, 0, 100, 100), parent, 1002, nullptr, &other),
              S_OK);
    SonoviewCtrl* t = SonoviewCtrl::fromWindow(other->hwnd());
    t->SetPictureFile(path);
    EXPECT_EQ(t->lineCount(), 0u);   // not allowed yet
    // Allowing the picture loads the file named earlier; the path does not have to be set again.
    t->SetAllowPicture(1);
    ASSERT_EQ(t->lineCount(), 1u);
    EXPECT_EQ(t->line(0)->values, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(t->line(0)->stamp, 99.5);
    EXPECT_EQ(t->xValues(), (std::vector<float>{1, 2, 8}));
    EXPECT_EQ(t->GetNonUniform(), 1);
    t->SetTextIndex(1);
    EXPECT_EQ(t->GetText(), QStringLiteral("второй"));
    // A damaged file keeps the picture shown and tells why.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening for writing emptied the file. It now has the right signature and a single byte after
    // it, so it is recognised but ends inside the header.
    f.write("KUVGRU\r\n\x01");
    f.close();
    // The path is the one already set, yet setting it again reads the file anew; otherwise the
    // damage would go unnoticed.
    t->SetPictureFile(path);
    EXPECT_EQ(t->lineCount(), 1u);
    EXPECT_FALSE(t->lastError().isEmpty());
    // Released here, while the parent window that TearDown destroys still exists.
    other.reset();
}

TEST_F(Sonoview, TheScaleTakesTheOperatorsLevels) {
    // Records the event ids in the order they fire. It is declared ahead of the scale, which is
    // given its address, and so outlives it.
    struct Sink : IEventSink {
        std::vector<DISPID> fired;
        void OnEvent(std::int32_t, DISPID id, DispParams&) override { fired.push_back(id); }
    } sink;
    ComPtr<Control> bar;
    ASSERT_EQ(CreateControl(QString::fromUtf16(HUEBAR_PROGID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 75, 200), parent, 1002,
                            &sink, &bar), S_OK);
    HuebarCtrl* h = HuebarCtrl::fromWindow(bar->hwnd());
    h->SetLowLevel(0);
    h->SetHighLevel(10);
    EnableWindow(h->hwnd(), false);
    SendMessage(h->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_TRUE(sink.fired.empty());   // disabled
    EnableWindow(h->hwnd(), true);
    SendMessage(h->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // One notch shifts both levels by 0.5 and keeps their distance of 10, yet it is reported as a
    // single change.
    EXPECT_EQ(sink.fired, std::vector<DISPID>{HUEBAR_EVENT_CHANGE});
    EXPECT_DOUBLE_EQ(h->GetLowLevel(), 0.5);
    EXPECT_DOUBLE_EQ(h->GetHighLevel(), 10.5);
    // A drag of the upper half moves the upper level; the release fires MouseUp.
    const QRect r = h->barRect();
    SendMessage(h->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.center().x(), r.top() + 5));
    // Half the bar's height stands for half the span, 10 / 2 = 5, which takes the upper level from
    // 10.5 to 15.5; the tolerance covers whole pixels. The target can lie above the window, so the
    // coordinate has to be read as signed.
    SendMessage(h->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.center().x(), r.top() + 5 - r.height() / 2));
    SendMessage(h->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(r.center().x(), r.top() + 5 - r.height() / 2));
    EXPECT_NEAR(h->GetHighLevel(), 15.5, 0.2);
    EXPECT_DOUBLE_EQ(h->GetLowLevel(), 0.5);
    SendMessage(h->hwnd(), WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(h->GetMode(), 1);
    // One Change from the wheel, then a MouseUp for the left release and another for the right
    // one. The drag itself adds no Change.
    EXPECT_EQ(sink.fired, (std::vector<DISPID>{HUEBAR_EVENT_CHANGE, HUEBAR_EVENT_MOUSEUP, HUEBAR_EVENT_MOUSEUP}));
    bar.reset();
}

} // namespace
