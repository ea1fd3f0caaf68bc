// The drawing frame: paint in the operator view only, painting into the page
// image, the setter variants, the animation timer, and the helpers' arithmetic.
#include <DrawingHelpers.h>
#include <DrawnControl.h>
#include <test_host.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// A face: the left half opaque red, the right half transparent, the bottom row white at alpha 128.
class FaceCtrl : public CKuvDrawnControl {
    // Declares the staticDispatchTable that is defined after the class.
    KUV_DECLARE_DISPATCH()
public:
    // Counts its calls, which is how the tests tell a repaint from none. For a 40 x 30 rectangle,
    // columns 0 to 19 are red in rows 0 to 28, and row 29 is the translucent white one. The rest
    // is left untouched, so whatever is beneath shows through.
    void DrawControl(QPainter& p, const QRect& r) override {
        ++draws;
        p.fillRect(QRect(r.left(), r.top(), r.width() / 2, r.height() - 1), QColor(255, 0, 0));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(255, 255, 255, 128));
    }
    // Moves shown one unit towards target. The return value tells the frame whether to keep the
    // timer: true means another step is wanted, false ends the animation.
    bool AnimationStep() override {
        ++steps;
        if (holdSteps > 0) {    // a step that leaves the face as it is
            --holdSteps;
            return true;
        }
        // Kept to compare with after the move: a step taken when shown already equals target must
        // not ask for a repaint.
        const int before = shown;
        if (shown < target) ++shown;
        else if (shown > target) --shown;
        if (shown != before) Repaint();
        // False already in the step that arrives, so no idle step follows: from 3 to 1 takes
        // exactly two steps.
        return shown != target;
    }
    // The target is set before the timer starts, so the first step already sees it. The tests
    // advance the stepped time by the same 20.
    void moveTo(int t) {
        target = t;
        StartAnimation(20);
    }
    // These three wrappers share one signature, so a test can hold them in a table of member
    // pointers. Each hands the member value to the setter, which writes the new number into it.
    void setCompare(int v) { SetCompare(value, v); }
    void setStore(int v) { SetStore(value, v); }
    void setStoreOnly(int v) { SetStoreOnly(value, v); }
    using CKuvDrawnControl::animating;
    using CKuvDrawnControl::m_animationGeneration;
    using CKuvDrawnControl::m_bLayoutDirty;

    // Counters that only grow; the tests compare them before and after an action.
    int draws = 0, steps = 0;
    int value = 0, shown = 0, target = 0;
    // Number of coming steps that keep the timer running without moving or repainting.
    int holdSteps = 0;
};

// The table has no entries of its own and names the CKuvBasicOle table as its parent, so the calls
// made through dispatch are those of the base. It is built once, at the first call.
const DispatchTable& FaceCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DTestFace"), {});
    return t;
}

class Frame : public ::testing::Test {
protected:
    // Runs before the host member is destroyed, and also after a failed assertion, so stepped time
    // does not carry over into the next test.
    void TearDown() override { setSteppedSteadyTime(false); }
    // With operate false the component is in the design view, with true in the operator view. A
    // caller that needs the window or the control object passes c to receive the host's record of
    // the component.
    FaceCtrl& face(bool operate, TestHost::Component** c = nullptr) {
        return host.createLocal<FaceCtrl>(QStringLiteral("Kuv.TestFace.1"), operate, 0, c);
    }
    // Lets the window paint what was invalidated.
    static void settle() {
        // Several rounds, because handling one event can post another.
        for (int i = 0; i < 5; ++i) processPending(20);
    }
    TestHost host;
};

} // namespace

TEST_F(Frame, DesignViewPaintsNothingOperatorViewPaintsTheFace) {
    TestHost::Component* dc = nullptr;
    TestHost::Component* oc = nullptr;
    FaceCtrl& design = face(false, &dc);
    FaceCtrl& operate = face(true, &oc);
    settle();
    // grab() itself asks the widget to draw, so a count of 0 afterwards shows that the design view
    // holds back the face, not merely that no paint was requested.
    const QImage d = dc->control->widget()->grab().toImage();
    const QImage o = oc->control->widget()->grab().toImage();
    EXPECT_EQ(design.draws, 0);
    EXPECT_GT(operate.draws, 0);
    EXPECT_NE(d.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(o.pixel(5, 5), qRgb(255, 0, 0));
    // Three pixels from the right edge is in the transparent half of the face.
    EXPECT_NE(o.pixel(o.width() - 3, 5), qRgb(255, 0, 0));
}

TEST_F(Frame, DrawInBufferComposesAtLeftTopAndKeepsTransparentPixels) {
    // A design view component on purpose: its window paints nothing, yet DrawInBuffer still has to
    // draw the face.
    FaceCtrl& c = face(false);
    // The face then covers columns 30 to 69 and rows 20 to 49 of the page; red ends at column 49
    // and row 48.
    c.m_nLeft = 30;
    c.m_nTop = 20;
    c.m_nWidth = 40;
    c.m_nHeight = 30;
    QImage page(200, 150, QImage::Format_ARGB32);
    page.fill(qRgb(0, 0, 255));
    // The address is that of a live QImage, which has to exist for the whole call.
    c.DrawInBuffer(Address(&page));
    EXPECT_EQ(page.pixel(30, 20), qRgb(255, 0, 0));           // the face's top-left
    EXPECT_EQ(page.pixel(49, 48), qRgb(255, 0, 0));           // last red column and row
    EXPECT_EQ(page.pixel(50, 20), qRgb(0, 0, 255));           // transparent half: the page stays
    EXPECT_EQ(page.pixel(69, 40), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(29, 20), qRgb(0, 0, 255));           // outside the component
    EXPECT_EQ(page.pixel(30, 19), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(70, 50), qRgb(0, 0, 255));
    const QRgb blend = page.pixel(60, 49);                    // white at alpha 128 over blue
    // Source-over with alpha 128 gives red 255 x 128 / 255 = 128, while blue is 255 in both
    // colours and stays 255. The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(qRed(blend), 128, 2);
    EXPECT_EQ(qBlue(blend), 255);
    EXPECT_EQ(qAlpha(blend), 255);

    // No image, an empty one, or a size beyond the limit: nothing happens.
    c.DrawInBuffer(Address());
    QImage none;
    c.DrawInBuffer(Address(&none));
    c.m_nWidth = CKuvDrawnControl::kMaxFaceSide + 1;
    // A copy of the page with the face already on it; the next call must leave every pixel equal
    // to it.
    const QImage before = page;
    c.DrawInBuffer(Address(&page));
    EXPECT_EQ(page, before);
    EXPECT_TRUE(c.RenderFace(0, 10).isNull());
}

TEST_F(Frame, DrawInBufferThroughDispatchAndRenderFace) {
    TestHost::Component* comp = nullptr;
    FaceCtrl& c = face(true, &comp);
    QImage page(100, 100, QImage::Format_ARGB32);
    page.fill(qRgb(0, 255, 0));
    // Through dispatch the image's address travels as an integer variant and must reach the same
    // drawing as the direct call.
    host.call(*comp, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page.pixel(c.m_nLeft, c.m_nTop), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(c.m_nLeft + c.m_nWidth - 1, c.m_nTop), qRgb(0, 255, 0));

    // The size is the caller's, not the component's, and the face starts at (0, 0). With no page
    // beneath it the alpha stays as drawn: 0 in the right half and 128 on the bottom row.
    const QImage f = c.RenderFace(20, 10);
    EXPECT_EQ(f.format(), QImage::Format_ARGB32);
    EXPECT_EQ(f.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(f.pixel(15, 0)), 0);
    EXPECT_EQ(qAlpha(f.pixel(15, 9)), 128);
}

TEST_F(Frame, SetterVariantsMarkModifiedAndRepaintAsTheySay) {
    FaceCtrl& c = face(true);
    settle();
    struct Case { const char* name; void (FaceCtrl::*set)(int); int value; bool repaints; };
    // The order matters, as each case starts from the value the one before it left: 0, then 5,
    // then 5 again, then 7. Only that makes the first and third cases writes of an unchanged
    // value.
    const Case cases[] = {
        {"compare, same value", &FaceCtrl::setCompare, 0, false},
        {"compare, new value", &FaceCtrl::setCompare, 5, true},
        {"store, same value", &FaceCtrl::setStore, 5, true},
        {"store only", &FaceCtrl::setStoreOnly, 7, false},
    };
    for (const Case& k : cases) {
        // Cleared for each case, so the flag seen afterwards comes from this setter, even where
        // the value did not change.
        c.SetModifiedFlag(false);
        const int before = c.draws;
        (c.*k.set)(k.value);
        settle();
        EXPECT_TRUE(c.modified()) << k.name;
        EXPECT_EQ(c.value, k.value) << k.name;
        // Asks whether any drawing happened, not how many, since the window system may merge or
        // repeat paints.
        EXPECT_EQ(c.draws > before, k.repaints) << k.name;
    }
}

TEST_F(Frame, SizeChangeSetsTheLayoutFlagAndRepaints) {
    TestHost::Component* comp = nullptr;
    FaceCtrl& c = face(true, &comp);
    settle();
    // Cleared after the first paints have settled, so only the size change can set it again.
    c.m_bLayoutDirty = false;
    const int before = c.draws;
    MoveWindow(comp->wnd, 0, 0, 80, 40, true);
    settle();
    EXPECT_TRUE(c.m_bLayoutDirty);
    EXPECT_GT(c.draws, before);
    EXPECT_EQ(c.m_nWidth, 80);
}

TEST_F(Frame, AnimationRunsOnOneTimerAndANewerStartSupersedes) {
    // From here time moves only through advanceSteadyTime, which makes the number of steps exact.
    // It is switched on before the animation starts so that the timer runs on it from the
    // beginning.
    setSteppedSteadyTime(true);
    FaceCtrl& c = face(true);
    c.moveTo(10);
    // Remembered to show that the second start raises the generation by exactly one.
    const std::uint32_t first = c.m_animationGeneration;
    EXPECT_TRUE(c.animating());
    // Each round lets one interval pass and then delivers the timer, so three rounds give three
    // steps.
    for (int i = 0; i < 3; ++i) {
        advanceSteadyTime(20);
        processPending();
    }
    EXPECT_EQ(c.shown, 3);
    c.moveTo(1);      // supersedes: back down from where it is
    EXPECT_EQ(c.m_animationGeneration, first + 1);
    // More rounds than the two steps needed from 3 to 1. If the first timer still ran beside the
    // second, or the timer outlived its last step, the count of steps would pass five.
    for (int i = 0; i < 10; ++i) {
        advanceSteadyTime(20);
        processPending();
    }
    EXPECT_EQ(c.shown, 1);
    EXPECT_FALSE(c.animating());
    EXPECT_EQ(c.steps, 5);   // three up, two down; the timer stopped with the last step
    advanceSteadyTime(100);
    processPending();
    EXPECT_EQ(c.steps, 5);
}

TEST_F(Frame, OnlyAStepThatChangesTheFaceRepaints) {
    setSteppedSteadyTime(true);
    FaceCtrl& c = face(true);
    settle();
    // Four steps that hold the face, then two that move it from 0 to 2.
    c.holdSteps = 4;
    c.moveTo(2);
    const int before = c.draws;
    for (int i = 0; i < 4; ++i) {
        advanceSteadyTime(20);
        processPending();
        // Settled within the loop, so a repaint wrongly asked for by a holding step is drawn and
        // counted before the check.
        settle();
    }
    EXPECT_EQ(c.steps, 4);
    EXPECT_EQ(c.draws, before) << "steps that changed nothing repainted";
    for (int i = 0; i < 2; ++i) {
        advanceSteadyTime(20);
        processPending();
        settle();
    }
    EXPECT_EQ(c.shown, 2);
    EXPECT_GT(c.draws, before);
    EXPECT_FALSE(c.animating());
}

TEST_F(Frame, ClosingWhileAnimatingLeavesNoTimerFiring) {
    setSteppedSteadyTime(true);
    TestHost::Component* comp = nullptr;
    FaceCtrl& c = face(true, &comp);
    // c refers to the same object, so without this reference it could not be read after the host
    // has destroyed the component.
    ComPtr<Control> keep = comp->control;    // the object outlives its window
    // Far enough away that the animation is still under way when the window closes.
    c.moveTo(100);
    advanceSteadyTime(20);
    processPending();
    // Shows that the timer was really firing; otherwise the unchanged count after closing would
    // prove nothing.
    ASSERT_EQ(c.steps, 1);
    host.destroy(*comp);
    EXPECT_FALSE(c.animating());
    for (int i = 0; i < 5; ++i) {
        advanceSteadyTime(20);
        processPending();
    }
    EXPECT_EQ(c.steps, 1);
    c.moveTo(5);                              // no window: nothing starts
    EXPECT_FALSE(c.animating());
}

// ---- helpers ---------------------------------------------------------------------------------------

TEST(DrawingHelpers, FontStyleFromName) {
    // The styles are bits, so bold 1 and italic 2 make 3. The match is exact: another case, a
    // trailing space or an empty text returns the caller's unknown value.
    struct Case { const char* name; int unknown; int style; };
    const Case cases[] = {
        {"FontStyleRegular", 2, 0},   {"FontStyleBold", 2, 1},      {"FontStyleItalic", 2, 2},
        {"FontStyleBoldItalic", 2, 3}, {"FontStyleUnderline", 2, 4}, {"FontStyleStrikeout", 2, 8},
        {"bold", 2, 2},               {"fontstylebold", 3, 3},      {"", 1, 1},
        {"FontStyleBold ", 0, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(FontStyleFromName(QString::fromLatin1(k.name), k.unknown), k.style) << k.name;
    // The lookup must leave the text it was given unchanged when it falls back.
    const QString stored = QStringLiteral("bold");
    FontStyleFromName(stored, 2);
    EXPECT_EQ(stored, QStringLiteral("bold"));
}

TEST(DrawingHelpers, FormatByAccuracyAndTheAccuracyNames) {
    // Indexes 0 to 5 give that many decimals and anything else gives six. -2.5 is exact in binary,
    // so its tie goes to the even digit: -2.
    struct Case { float v; int index; const char* text; };
    const Case cases[] = {
        {3.14159f, 0, "3"},        {3.14159f, 1, "3.1"},     {3.14159f, 2, "3.14"},     {3.14159f, 5, "3.14159"},
        {3.14159f, 6, "3.141590"}, {3.14159f, 7, "3.141590"}, {3.14159f, -1, "3.141590"}, {-2.5f, 0, "-2"},
        {1e10f, 1, "10000000000.0"},
    };
    for (const Case& k : cases) EXPECT_EQ(FormatByAccuracy(k.v, k.index), QString::fromLatin1(k.text)) << k.index;
    EXPECT_EQ(AccuracyNames().size(), 7);
    // Names and indexes run from 0 to 6. An unknown name falls back to index 1 and an index
    // outside the range to "0.1", unlike FormatByAccuracy, which then uses six decimals.
    EXPECT_EQ(AccuracyIndexFromName(QStringLiteral("0.001")), 3);
    EXPECT_EQ(AccuracyIndexFromName(QStringLiteral("0.5")), 1);
    EXPECT_EQ(AccuracyName(6), QStringLiteral("0.000001"));
    EXPECT_EQ(AccuracyName(7), QStringLiteral("0.1"));
    EXPECT_EQ(AccuracyName(-1), QStringLiteral("0.1"));
}

TEST(DrawingHelpers, DarkenColor) {
    // Each colour byte becomes c - c x percent / 100 in integers, kept to 8 bits, and the top byte
    // is cleared. At 25 percent, 255 - 63 = 192, which is 0xC0.
    struct Case { std::uint32_t c; int percent; std::uint32_t out; };
    const Case cases[] = {
        {0x00FF8040, 50, 0x00804020},   // each byte halved, integer division
        {0xAAFF8040, 0, 0x00FF8040},    // unchanged less the top byte
        {0x00FF8040, 100, 0},
        {0x00FF8040, 256 + 50, 0x00804020},   // modulo 256
        {0x00FF8040, -206, 0x00804020},       // the low byte of -206 is 50
        {0x000000FF, 200, 0x00000001},        // 255 - 510 kept to 8 bits
        {0x00FFFFFF, 25, 0x00C0C0C0},
    };
    for (const Case& k : cases) EXPECT_EQ(DarkenColor(k.c, k.percent), k.out) << std::hex << k.c << " " << std::dec << k.percent;
}

TEST(DrawingHelpers, ColoursAndFonts) {
    // Here the lowest byte is red and the top byte is ignored, so the colour is opaque. Argb below
    // has blue lowest and takes alpha from the top byte: 0x96 is 150.
    EXPECT_EQ(ColorFromRef(0xAA336699), QColor(0x99, 0x66, 0x33, 255));
    EXPECT_EQ(Argb(0x96000000), QColor(0, 0, 0, 150));
    EXPECT_EQ(Argb(0x000000FF), QColor(0, 0, 255, 0));
    // The size is in points and becomes pixels at 96 per inch: 12 x 96 / 72 = 16.
    const QFont f = MakeFont(12, FontBold | FontItalic | FontUnderline);
    EXPECT_EQ(f.pixelSize(), 16);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.strikeOut());
    // QFontInfo tells the font really found, which depends on what is installed; hence the three
    // accepted families.
    const QString family = QFontInfo(f).family();
    EXPECT_TRUE(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans") ||
                family == QStringLiteral("DejaVu Sans"))
        << family.toStdString();
    // Qt ignores a pixel size of 0 or less, so sizes that are zero, negative or not finite have to
    // be replaced before they reach the font.
    for (float bad : {0.0f, -3.0f, NAN, INFINITY}) EXPECT_GE(MakeFont(bad, 0).pixelSize(), 1);
}

TEST(DrawingHelpers, MeasureScaleTextWidthTakesTheWiderEnd) {
    const QFont f = MakeFont(10, 0);
    const int narrow = MeasureScaleTextWidth(&f, 0, 5, 0);
    const int wide = MeasureScaleTextWidth(&f, -1000, 5, 0);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(MeasureScaleTextWidth(&f, 5, -1000, 0), wide);   // the magnitude, not the sign
    EXPECT_GT(MeasureScaleTextWidth(&f, 0, 5, 6), narrow);
    // Without a font a width is still returned.
    EXPECT_GT(MeasureScaleTextWidth(nullptr, 0, 5, 0), 0);
}

TEST(DrawingHelpers, RoundRectCornerModes) {
    const QRectF r(0, 0, 100, 50);
    struct Case { int mode; bool tl, tr, br, bl; };
    const Case cases[] = {
        {0, true, true, true, true},    {-1, true, true, true, true},  {1, false, false, true, true},
        {2, true, false, false, true},  {3, true, true, false, false}, {4, false, true, true, false},
    };
    for (const Case& k : cases) {
        // A point one pixel in from a corner is outside the path when that corner is rounded and
        // inside when it is square, so "not contained" means rounded. Modes 1 to 4 round the
        // bottom, left, top and right pair.
        const QPainterPath p = RoundRectPath(r, 10, k.mode);
        EXPECT_EQ(!p.contains(QPointF(1, 1)), k.tl) << k.mode;
        EXPECT_EQ(!p.contains(QPointF(99, 1)), k.tr) << k.mode;
        EXPECT_EQ(!p.contains(QPointF(99, 49)), k.br) << k.mode;
        EXPECT_EQ(!p.contains(QPointF(1, 49)), k.bl) << k.mode;
        EXPECT_TRUE(p.contains(QPointF(50, 25))) << k.mode;
    }
    EXPECT_TRUE(RoundRectPath(r, 10, 5).isEmpty());
    QImage img(110, 60, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QBrush b(Qt::red);
    DrawRoundRect(p, r, 10, nullptr, &b, 5);   // nothing
    DrawRoundRect(p, r, 10, nullptr, &b, 1);
    // The painter must finish before the pixels are read.
    p.end();
    EXPECT_EQ(img.pixel(50, 25), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 0, 0));
    // The transparent corner also shows that the earlier call with mode 5 drew nothing, as mode 1
    // alone leaves this corner open.
    EXPECT_EQ(qAlpha(img.pixel(99, 49)), 0);
}

TEST(DrawingHelpers, TriangularBlendPeaksAtTheFocus) {
    // 101 pixels wide, so the focus at 0.25 of a line of length 100 falls on pixel 25, where 0.8 x
    // 255 = 204.
    QImage img(101, 1, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), TriangularBlendGradient(QPointF(0, 0), QPointF(100, 0), Qt::black, Qt::white, 0.25, 0.8));
    p.end();
    EXPECT_LT(qRed(img.pixel(0, 0)), 8);
    EXPECT_NEAR(qRed(img.pixel(25, 0)), 204, 4);   // c1 + 0.8 (c2 - c1)
    EXPECT_LT(qRed(img.pixel(100, 0)), 8);
    EXPECT_LT(qRed(img.pixel(10, 0)), qRed(img.pixel(20, 0)));
    EXPECT_GT(qRed(img.pixel(30, 0)), qRed(img.pixel(70, 0)));
    // Degenerate lines and values give a plain brush.
    EXPECT_EQ(TriangularBlendGradient(QPointF(1, 1), QPointF(1, 1), Qt::red, Qt::blue, 0.5, 1).color(), QColor(Qt::red));
    // A proper line with a focus and scale that are not numbers still gives a linear gradient.
    EXPECT_EQ(TriangularBlendGradient(QPointF(0, 0), QPointF(1, 1), Qt::red, Qt::blue, NAN, NAN).style(),
              Qt::LinearGradientPattern);
}

TEST(DrawingHelpers, GradientLineSpansTheRectangle) {
    QPointF a, b;
    // 90 degrees runs down, since y grows downwards: from (50, 0) to (50, 50). 0 degrees runs from
    // left to right.
    GradientLine(QRectF(0, 0, 100, 50), 90, &a, &b);
    EXPECT_NEAR(a.y(), 0, 1e-9);
    EXPECT_NEAR(b.y(), 50, 1e-9);
    EXPECT_NEAR(a.x(), 50, 1e-9);
    GradientLine(QRectF(0, 0, 100, 50), 0, &a, &b);
    EXPECT_NEAR(a.x(), 0, 1e-9);
    EXPECT_NEAR(b.x(), 100, 1e-9);
}

TEST(DrawingHelpers, PathGradientRunsFromTheCentreToTheOutline) {
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 100, 100));
    // The dark points lie 2 or 3 pixels within the circle, because nothing is painted outside it.
    // In the third case (70, 50) is 20 from the centre, 0.4 of the radius and so within the focus
    // of 0.5.
    struct Case { QPointF centre; qreal focus; QPoint white, dark; };
    const Case cases[] = {
        {QPointF(50, 50), 0, QPoint(50, 50), QPoint(50, 2)},
        {QPointF(30, 30), 0, QPoint(30, 30), QPoint(97, 50)},
        {QPointF(50, 50), 0.5, QPoint(70, 50), QPoint(50, 2)},   // inside the focus: the centre colour
        {QPointF(50, 200), 0, QPoint(50, 98), QPoint(50, 2)},    // a centre outside: kept inside
    };
    for (const Case& k : cases) {
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.fillPath(circle, PathGradientBrush(circle, k.centre, Qt::white, Qt::black, k.focus, k.focus));
        p.end();
        EXPECT_GT(qRed(img.pixel(k.white)), 235) << k.centre.x() << "," << k.centre.y();
        EXPECT_LT(qRed(img.pixel(k.dark)), 40) << k.centre.x() << "," << k.centre.y();
    }
    // Interpolation colours: 0 on the outline, 1 at the centre.
    QImage img(100, 100, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), PathGradientStops(circle, QPointF(50, 50),
                                             {QGradientStop(0, Qt::red), QGradientStop(1, Qt::blue)}));
    p.end();
    EXPECT_GT(qBlue(img.pixel(50, 50)), 235);
    EXPECT_GT(qRed(img.pixel(50, 1)), 200);
    // An empty path gives a plain brush of the outline colour.
    EXPECT_EQ(PathGradientBrush(QPainterPath(), QPointF(), Qt::white, Qt::black, 0, 0).color(), QColor(Qt::black));
}

TEST(DrawingHelpers, ClosedCardinalSpline) {
    const QVector<QPointF> square{{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    // Tension 0 gives straight edges, so the bounding box is exactly that of the four points.
    const QPainterPath straight = ClosedCardinalSpline(square, 0);
    EXPECT_EQ(straight.boundingRect(), QRectF(10, 10, 80, 80));
    EXPECT_TRUE(straight.contains(QPointF(88, 88)));
    const QPainterPath round = ClosedCardinalSpline(square, 0.5);
    EXPECT_GT(round.boundingRect().width(), 80);   // the curve swings out past the corners
    EXPECT_TRUE(round.contains(QPointF(50, 50)));
    EXPECT_TRUE(round.contains(QPointF(50, 8)));   // beyond the straight edge
    for (qreal t : {0.0, 0.5, 1.0}) {              // through every point
        const QPainterPath p = ClosedCardinalSpline(square, t);
        // Path elements hold the end point of each segment, so every given point must be found
        // among them at any tension.
        for (const QPointF& q : square) {
            bool found = false;
            for (int i = 0; i < p.elementCount(); ++i)
                if (QPointF(p.elementAt(i)) == q) found = true;
            EXPECT_TRUE(found) << t;
        }
    }
    EXPECT_TRUE(ClosedCardinalSpline({}, 0.5).isEmpty());
    // Two points and a tension that is not a number still give a path.
    EXPECT_FALSE(ClosedCardinalSpline({{1, 1}, {5, 5}}, NAN).isEmpty());
    QPainterPath open;
    // The open curve is added to an empty path and has to end on its last point, not return to the
    // first.
    AddCardinalCurve(open, {{0, 0}, {50, 20}, {100, 0}}, 0.65);
    EXPECT_EQ(open.currentPosition(), QPointF(100, 0));
}
