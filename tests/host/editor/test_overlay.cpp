// The design view's scene without GL: link curves against de Casteljau,
// routing, tags, the grid, markers, picking, text layout, the scene built from
// the host's tables and the QPainter renderer's pixels.
#include "overlay_fixture.h"

#include "CGLScene.h"
#include "ScenePainter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cmath>

using namespace kuv;
using namespace kuv::overlay;
using kuv::test::Tables;

namespace {

// De Casteljau: repeated linear interpolation of the control polygon.
Point deCasteljau(std::vector<Point> p, float t) {
    // Each round blends neighbouring points and leaves one fewer, so a cubic's four points shrink
    // to three, two, one. The rounds work in place: p[i] is overwritten only after p[i - 1] has
    // used it, which holds because i runs upwards. p is a copy, so the caller's polygon stays
    // intact.
    for (std::size_t n = p.size(); n > 1; --n)
        for (std::size_t i = 0; i + 1 < n; ++i)
            p[i] = {p[i].x + (p[i + 1].x - p[i].x) * t, p[i].y + (p[i + 1].y - p[i].y) * t};
    // The survivor of the last round is the curve point. The polygon must hold at least one point,
    // or there is no p[0] to read.
    return p[0];
}

// ASSERT_EQ only returns from this helper, so a wrong count is reported once, nothing is indexed
// past the end, and the calling test carries on.
void expectPoints(const std::vector<Point>& got, const std::vector<Point>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << what << " point " << i;
    }
}

} // namespace

// ---- curves -----------------------------------------------------------------------------------

TEST(OverlayCurve, ControlPointsAndCurveAgainstDeCasteljau) {
    // In the case names dx is b.x - a.x, but dy is a.y - b.y: the case with a at (100, 0) and b at
    // (0, 60) is called dy -60.
    struct Case {
        const char* what;
        Point a, b;
        // Four points make one cubic, seven make two cubics that share the middle point.
        std::vector<Point> control;    // written from the routing rules
    };
    // The S-curve puts its inner points at 3/4 and 1/4 of dx: for dx 50 that is 37.5 and 12.5. In
    // a loop the second point lies 80 right of the start and the sixth 80 left of the end, so dx
    // 20 gives 80 and -60. The fourth is the midpoint of the ends, and the third and fifth mirror
    // each other about it. Cases 20 and 36 lie on either side of the switch from loop to S-curve.
    const Case cases[] = {
        {"dx 50: S-curve", {0, 0}, {50, 30}, {{0, 0}, {37.5f, 0}, {12.5f, 30}, {50, 30}}},
        {"dx 20: loop", {0, 0}, {20, 30},
         {{0, 0}, {80, 0}, {10, 15}, {10, 15}, {10, 15}, {-60, 30}, {20, 30}}},
        {"dx 0", {5, 5}, {5, -45}, {{5, 5}, {85, 5}, {35, -20}, {5, -20}, {-25, -20}, {-75, -45}, {5, -45}}},
        {"dx 36: just a curve", {0, 0}, {36, 10}, {{0, 0}, {27, 0}, {9, 10}, {36, 10}}},
        {"dx -100, dy 200", {100, 200}, {0, 0},
         {{100, 200}, {180, 200}, {150, 100}, {50, 100}, {-50, 100}, {-80, 0}, {0, 0}}},
        {"dx -100, dy -60", {100, 0}, {0, 60},
         {{100, 0}, {180, 0}, {125, 100}, {50, 30}, {-25, -40}, {-80, 60}, {0, 60}}},
        {"dx -100, dy 60", {100, 60}, {0, 0},
         {{100, 60}, {180, 60}, {125, -40}, {50, 30}, {-25, 100}, {-80, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<Point> control = ControlPoints(c.a, c.b, false);
        expectPoints(control, c.control, c.what);
        const std::vector<Point> line = CurvePolyline(control);
        // The count is the same for four and for seven control points. The 38 points bound 37
        // intervals, hence the division by 37 below, which makes the last t exactly 1.
        ASSERT_EQ(line.size(), 38u) << c.what;
        for (int i = 0; i < 38; ++i) {
            // The reference uses the handwritten control points, not the computed ones, so an
            // error in ControlPoints cannot cancel out here. Seven points are evaluated as a
            // single curve of degree six.
            const Point ref = deCasteljau(c.control, float(i) / 37);
            EXPECT_NEAR(line[std::size_t(i)].x, ref.x, 1e-2) << c.what << " t=" << i << "/37";
            EXPECT_NEAR(line[std::size_t(i)].y, ref.y, 1e-2) << c.what << " t=" << i << "/37";
        }
        // The first point must equal the start exactly, while the last one may carry float
        // rounding.
        EXPECT_EQ(line.front(), c.a) << c.what;
        EXPECT_NEAR(line.back().x, c.b.x, 1e-3) << c.what;
        EXPECT_NEAR(line.back().y, c.b.y, 1e-3) << c.what;
    }
    // The label sits on the middle control point, or between the two middle ones.
    EXPECT_EQ(LabelPoint(ControlPoints({0, 0}, {20, 30}, false)), (Point{10, 15}));
    // With four points the label is halfway between (37.5, 0) and (12.5, 30), which is (25, 15).
    EXPECT_EQ(LabelPoint(ControlPoints({0, 0}, {50, 30}, false)), (Point{25, 15}));
}

TEST(OverlayCurve, VerticalLinksAreRoutedOnTheTurnedPoints) {
    // Straight down from a bottom contact: the S-curve turned a quarter.
    expectPoints(ControlPoints({0, 0}, {0, -200}, true), {{0, 0}, {0, -150}, {0, -50}, {0, -200}}, "down");
    // A vertical link leaves and enters vertically: the second and the one
    // before the last control points keep the ends' x.
    const std::vector<Point> c = ControlPoints({100, 0}, {160, -300}, true);
    // Checked with ASSERT because the lines below index into the vector.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_FLOAT_EQ(c[1].x, 100);
    EXPECT_FLOAT_EQ(c[2].x, 160);
    const std::vector<Point> h = ControlPoints({100, 0}, {160, -300}, false);
    EXPECT_FLOAT_EQ(h[1].y, 0) << "horizontal leaves horizontally";
    // Upwards (turned dx < 0) gives a seven-point loop.
    EXPECT_EQ(ControlPoints({0, 0}, {0, 200}, true).size(), 7u);

    // From the tables: routed by the link's flag, not by the contact's side.
    Tables t;
    const int a = t.add(HWND(7), 501, "A", {0, 0, 62, 52});
    const int b = t.add(HWND(7), 502, "B", {0, -200, 62, -148});
    // The last two arguments place the contact as fractions of the block's width and height, the
    // second counted from the upper edge down: 1.0 is the bottom side and 0.0 the top, although
    // world y grows upwards.
    t.addContact(a, 1, 6, 1, 0.5f, 1.0f);   // bottom
    t.addContact(b, 1, 5, 2, 0.5f, 0.0f);   // top
    const int flagged = t.link(a, 1, b, 1);
    // The flag is set on the table entry after linking. The second link joins the same two
    // contacts, so the flag is the only difference between them that the test sets up.
    t.common.m_links[std::size_t(flagged)].isVertical = true;
    const int plain = t.link(a, 1, b, 1);
    const Scene s = BuildScene(t.common, HWND(7));
    ASSERT_EQ(s.links.size(), 2u);
    EXPECT_TRUE(s.links[0].vertical);
    EXPECT_FALSE(s.links[1].vertical);
    // Scene links carry their index in the link table, which picking later hands back as part of
    // the pick name.
    EXPECT_EQ(s.links[0].index, flagged);
    EXPECT_EQ(s.links[1].index, plain);
    // Kind 6 at (w x, 0) and kind 5 at (w x, h), where the design view links them.
    EXPECT_EQ(s.links[0].start, (Point{31, 0}));
    // Block B is stored from -200 to -148, so its top contact sits at x = 62 x 0.5 = 31 and y =
    // -200 + 52 = -148.
    EXPECT_EQ(s.links[0].end, (Point{31, -148}));
}

// ---- tags, grid, markers ------------------------------------------------------------------------

TEST(OverlayScene, LinksAcrossPagesShowTagsWithTheOtherCaption) {
    Tables t;
    const HWND page1 = HWND(11), page2 = HWND(12);
    const int a = t.add(page1, 601, QStringLiteral("Таймер"), {100, 0, 162, 52});
    const int b = t.add(page2, 602, QStringLiteral("Индикатор"), {-300, 40, -238, 92});
    t.addContact(a, 2, 2, 1, 1.0f, 0.5f);
    t.addContact(b, 1, 1, 2, 0.0f, 0.25f);
    const int l = t.link(a, 2, b, 1);
    // The rest of the test depends on this: the fixture has to have noticed that the two blocks
    // lie in different windows.
    ASSERT_FALSE(t.common.m_links[std::size_t(l)].sameView);
    // The expected colours are read from the tables through these references. No component or
    // contact is added afterwards, so they keep pointing at the same entries.
    const ContactInfo& ca = *t.common.m_components[std::size_t(a)].contact(2);
    const ContactInfo& cb = *t.common.m_components[std::size_t(b)].contact(1);

    const Scene s1 = BuildScene(t.common, page1);
    EXPECT_TRUE(s1.links.empty()) << "no curve across pages";
    ASSERT_EQ(s1.tags.size(), 1u);
    EXPECT_EQ(s1.tags[0].link, l);
    EXPECT_FALSE(s1.tags[0].secondEnd);
    EXPECT_EQ(s1.tags[0].text, QStringLiteral("Индикатор"));
    // The right side of a 62 x 52 block at x 100: 100 + 62 = 162, and half the height is 26.
    EXPECT_EQ(s1.tags[0].at, (Point{162, 26}));
    EXPECT_EQ(s1.tags[0].fill, ca.fillColor);
    EXPECT_EQ(s1.tags[0].outline, ca.linkColor);

    const Scene s2 = BuildScene(t.common, page2);
    ASSERT_EQ(s2.tags.size(), 1u);
    EXPECT_TRUE(s2.tags[0].secondEnd);
    EXPECT_EQ(s2.tags[0].text, QStringLiteral("Таймер"));
    // The fraction 0.25 counts from the upper edge, so the height above the lower edge is 0.75 of
    // 52: 40 + 39 = 79.
    EXPECT_EQ(s2.tags[0].at, (Point{-300, 40 + 52 * 0.75f}));
    EXPECT_EQ(s2.tags[0].fill, cb.fillColor);

    // Hexagons: to the right of a first end, to the left of a second one.
    const auto h1 = TagOutline({162, 26}, false), h2 = TagOutline({-300, 79}, true);
    EXPECT_NEAR(h1[5].x, 162 + 1.015f + 7, 1e-3);
    EXPECT_NEAR(h1[2].x, 162 + 1.015f + 99, 1e-3);
    // This comes to -306.005, about 6 units left of the contact at -300. Corner 2 is the right end
    // of the outline, so the whole tag stays clear of the block.
    EXPECT_NEAR(h2[2].x, -300 - 105.005f + 99, 1e-3);
    EXPECT_LT(h2[2].x, -300) << "a second end's tag stays left of its contact";

    // Selected: both tags in the selection colours, still no curve.
    t.common.m_components[std::size_t(a)].selected = true;
    // Setting the component's selected flag is enough for the colours; m_selection is not filled
    // here.
    const Scene sel = BuildScene(t.common, page1);
    ASSERT_EQ(sel.tags.size(), 1u);
    EXPECT_EQ(sel.tags[0].fill, 0x3333FFu);
    EXPECT_EQ(sel.tags[0].outline, 0x181878u);
    EXPECT_TRUE(sel.links.empty());

    // Same page but the link's curve switched off: tags at both ends; selected, also the curve.
    Tables u;
    const int c = u.add(page1, 701, "C", {0, 0, 62, 52}), d = u.add(page1, 702, "D", {200, 0, 262, 52});
    u.addContact(c, 2, 2, 1, 1, 0.5f);
    u.addContact(d, 1, 1, 2, 0, 0.5f);
    // Both ends are on page1, so tags can appear here only because isCurve is off.
    u.common.m_links[std::size_t(u.link(c, 2, d, 1))].isCurve = false;
    Scene off = BuildScene(u.common, page1);
    EXPECT_TRUE(off.links.empty());
    ASSERT_EQ(off.tags.size(), 2u);
    // The first tag belongs to the link's first end, block C, and therefore names the block at the
    // far end, D.
    EXPECT_EQ(off.tags[0].text, "D");
    EXPECT_EQ(off.tags[1].text, "C");
    // Selecting the block at either end brings the curve back; here it is the one at the second
    // end.
    u.common.m_components[std::size_t(d)].selected = true;
    off = BuildScene(u.common, page1);
    ASSERT_EQ(off.links.size(), 1u);
    // Links of selected blocks are numbered from 1, while 0 stands for a link without a number.
    EXPECT_EQ(off.links[0].label, 1);
}

TEST(OverlayScene, GridStepByZoom) {
    const struct {
        float zoom;
        int step;
    } cases[] = {{0.125f, 1000}, {0.1250005f, 1000}, {0.126f, 250}, {0.0625f, 2000}, {0.0625001f, 2000},
                 {0.25f, 250},   {1.0f, 250},        {0.5f, 250},   {5.0f, 250}};
    for (const auto& c : cases) EXPECT_EQ(GridStep(c.zoom), c.step) << c.zoom;
    // The steps divide by ten without remainder, which gives whole units for the minor lines: 100
    // and 25.
    EXPECT_EQ(GridStep(0.125f) / 10, 100);
    EXPECT_EQ(GridStep(1.0f) / 10, 25);
}

// MarkerOf has to answer for numbers without a marker too, a negative one included, so the type
// cannot be used as an array index unchecked.
TEST(OverlayScene, ContactMarkerTable) {
    const struct {
        int type;
        bool drawn, square;
        const char* letter;
        Rgb outline, fill;
    } cases[] = {
        {1, true, false, "F", {0, 128, 0}, {166, 255, 166}},      {2, true, false, "F", {0, 128, 0}, {166, 255, 166}},
        {3, true, false, "B", {128, 0, 0}, {255, 166, 166}},      {6, true, false, "P", {35, 150, 255}, {180, 220, 255}},
        {7, true, false, "C", {175, 180, 72}, {213, 216, 158}},   {9, true, false, "", {0, 149, 149}, {0, 200, 200}},
        {10, true, false, "", {0, 149, 149}, {0, 200, 200}},      {12, true, false, "...", {0, 220, 0}, {232, 255, 232}},
        {13, true, false, "T", {0, 0, 0}, {192, 192, 192}},       {17, true, false, "A", {106, 106, 255}, {223, 223, 255}},
        {19, true, true, "i", {244, 196, 48}, {255, 250, 205}},   {20, true, true, "i", {244, 196, 48}, {255, 250, 205}},
        {22, true, false, "A", {57, 118, 119}, {94, 187, 186}},   {23, true, false, "E", {181, 230, 29}, {181, 230, 160}},
        {26, true, false, "D", {0, 166, 0}, {192, 255, 192}},     {28, true, false, "S", {120, 20, 120}, {210, 120, 210}},
        {0, false, false, "", {}, {}},  {15, false, false, "", {}, {}}, {16, false, false, "", {}, {}},
        {29, false, false, "", {}, {}}, {-3, false, false, "", {}, {}},
    };
    for (const auto& c : cases) {
        const ContactMarker& m = MarkerOf(c.type);
        EXPECT_EQ(m.drawn, c.drawn) << c.type;
        // Rows that are not drawn carry empty placeholders for letter and colours, so only the
        // drawn flag is compared for them.
        if (!c.drawn) continue;
        EXPECT_EQ(m.square, c.square) << c.type;
        EXPECT_STREQ(m.letter, c.letter) << c.type;
        EXPECT_EQ(m.outline, c.outline) << c.type;
        EXPECT_EQ(m.fill, c.fill) << c.type;
    }
    // The power colours are the pin table's block colours (COLORREF 0x959500, 0xC8C800).
    const auto rgb = [](std::uint32_t ref) {
        // A COLORREF keeps red in the lowest byte: 0x959500 gives red 0, green 0x95 = 149 and blue
        // 149.
        return Rgb{std::uint8_t(ref & 0xFF), std::uint8_t(ref >> 8 & 0xFF), std::uint8_t(ref >> 16 & 0xFF)};
    };
    EXPECT_EQ(MarkerOf(9).outline, rgb(0x959500));
    EXPECT_EQ(MarkerOf(9).fill, rgb(0xC8C800));
    // Drawn from zoom 0.5 on, on the four sides only.
    EXPECT_TRUE(IsContactDrawn(kuv::test::contact(1, 2, 9, 1, 0.5f), 0.5f));
    // The limit itself is included: 0.5 draws the marker, 0.49 does not.
    EXPECT_FALSE(IsContactDrawn(kuv::test::contact(1, 2, 9, 1, 0.5f), 0.49f));
    // The second argument is the contact's kind, and kind 3 is not one of the four sides. The next
    // line fails for another reason: its kind is a side, but type 15 has no marker.
    EXPECT_FALSE(IsContactDrawn(kuv::test::contact(1, 3, 1, 1, 0.5f), 1.0f));
    EXPECT_FALSE(IsContactDrawn(kuv::test::contact(1, 1, 15, 0, 0.5f), 1.0f));
}

// ---- picking ----------------------------------------------------------------------------------

namespace {

struct PickCase {
    const char* what;
    Point world;
    float zoom;
    // A pick name is the component's index times 1000 plus a part: 1002 is contact 2 of component
    // 1, 1000 its body and 906 handle 6 of component 0. Link names start at 10000000, and -1 means
    // nothing was hit.
    int expected;
};

// Points of the fixture where the CPU pick and the selection pass must agree.
const PickCase kFixturePicks[] = {
    {"on a contact", {-138, -14}, 1, 1002},
    {"6.5 units from a contact, outside its block", {-206.5f, -14}, 1, 1001},
    {"9 units from a contact: paper", {-209, -14}, 1, -1},
    {"block body", {-185, 0}, 1, 1000},
    {"empty paper", {250, 150}, 1, -1},
    {"link middle", {-69, -14}, 1, 10000000},
    {"vertical link middle", {-169, -84}, 1, 10000001},
    {"tag of a link to another page", {-90, -154}, 1, 10000002},
    {"overlap: the topmost block", {40, 0}, 1, 3000},
    {"lower block outside the overlap", {10, -30}, 1, 2000},
    {"GroupBox body", {-180, 110}, 1, 0},
    {"GroupBox right handle", {-77.5f, 110}, 1, 902},
    {"GroupBox corner handle", {-283, 57}, 1, 906},
    {"power contact", {-138, 1.6f}, 1, 1004},
    {"contact at zoom 0.5", {-207, -14}, 0.5f, 1001},
    {"no contacts below zoom 0.5", {-207, -14}, 0.25f, -1},
};

// Only the zoom changes; pan and window size stay those of the fixture, so a case can be given in
// world units at any zoom.
ViewState fixtureViewAt(float zoom) {
    ViewState v = kuv::test::fixtureView();
    v.camera.zoom = zoom;
    return v;
}

} // namespace

// PickScene first looks for a contact or block geometrically and falls back on the drawn
// primitives. The test checks the combined answer, then the second step alone where the first
// finds nothing.
TEST(OverlayPick, CpuPickOnTheFixture) {
    const Scene s = kuv::test::fixtureScene();
    for (const PickCase& c : kFixturePicks) {
        const ViewState v = fixtureViewAt(c.zoom);
        const Point w = v.camera.toWindow(c.world);
        EXPECT_EQ(PickScene(s, v, w.x, w.y, 3), c.expected) << c.what;
        // The primitives pass alone agrees wherever the geometric step is not decisive.
        if (PickContactOrBlock(s, v.camera, c.world) == kPickNothing)
            EXPECT_EQ(PickPrimitives(s, v, w.x, w.y, 3), c.expected) << c.what;
    }
    const PickName link = DecodePick(10000002);
    EXPECT_EQ(link.kind, PickName::Link);
    EXPECT_EQ(link.index, 2);
    EXPECT_EQ(DecodePick(3007).kind, PickName::Contact);
    EXPECT_EQ(DecodePick(3007).part, 7);
    EXPECT_EQ(DecodePick(906).kind, PickName::Handle);
    EXPECT_EQ(DecodePick(906).part, 6);
    EXPECT_EQ(DecodePick(-1).kind, PickName::Nothing);
    // This value is far above 10000000, yet it must not be read as a link, so link names have an
    // upper bound as well.
    EXPECT_EQ(DecodePick(0x40000000).kind, PickName::Nothing);
}

TEST(OverlayPick, ContactsWinOverBlocksAboveThemAndTheTopmostBlockWins) {
    Scene s = kuv::test::fixtureScene();
    // A block on top of block 2's contact.
    s.blocks.push_back(kuv::test::block(5, -10, -30, 30, 30, QStringLiteral("над контактом")));
    // The new block is appended last and so is drawn on top. Its index 5 gives the name 5000.
    const ViewState v = kuv::test::fixtureView();
    const Point onContact = v.camera.toWindow({0, -14});
    // The two passes answer differently on purpose: the geometric step lets a nearby contact win
    // even when covered, while the primitives pass reports what is drawn uppermost.
    EXPECT_EQ(PickScene(s, v, onContact.x, onContact.y, 3), 2001) << "within 7 units of a contact";
    EXPECT_EQ(PickPrimitives(s, v, onContact.x, onContact.y, 3), 5000) << "drawn on top";
    // This point is about 13.5 units from the contact at (0, -14), beyond the 7-unit reach, so the
    // covering block is picked.
    const Point inside = v.camera.toWindow({10, -5});
    EXPECT_EQ(PickScene(s, v, inside.x, inside.y, 3), 5000);
    // Table order decides: the same two blocks the other way round.
    std::swap(s.blocks[1], s.blocks[2]);
    // x = 40 lies outside the added block, so only the two swapped blocks compete, and the winner
    // changes from 3000 to 2000.
    const Point overlap = v.camera.toWindow({40, 0});
    EXPECT_EQ(PickScene(s, v, overlap.x, overlap.y, 3), 2000);
    // A contact of a block that is not drawn (culled) is not picked.
    ViewState far = v;
    far.camera.panX = 5000;
    const Point c = far.camera.toWindow({-138, -14});
    // toWorld undoes toWindow, so the tested point is still right on the contact. Only the culling
    // of its block makes the answer nothing.
    EXPECT_EQ(PickContactOrBlock(s, far.camera, far.camera.toWorld(c.x, c.y)), kPickNothing);
}

TEST(OverlayPick, TheCanvasFallbackPicksAsTheCpuPick) {
    // The widget is declared before the scene and is therefore destroyed after it.
    QWidget face;
    face.resize(600, 400);
    CGLScene scene;
    ASSERT_EQ(scene.Create(&face, 0, 0, 600, 400), 0);
    EXPECT_FALSE(scene.HasGL()) << "the offscreen platform has no GL";
    scene.SetScene(kuv::test::fixtureScene());
    for (const PickCase& c : kFixturePicks) {
        scene.SetZoom(c.zoom);
        // The camera has to be fetched after SetZoom, since the window position depends on the
        // zoom.
        const Point w = scene.GetCamera().toWindow(c.world);
        // Pick takes whole pixels, so the positions are rounded first; points added to the table
        // need enough margin to survive that.
        EXPECT_EQ(scene.Pick(int(std::lround(w.x)), int(std::lround(w.y)), 3), c.expected) << c.what;
    }
    // Create reports failure for a missing parent as -1 and success as 0.
    EXPECT_EQ(scene.Create(nullptr, 0, 0, 1, 1), -1);
}

// ---- text layout ------------------------------------------------------------------------------

TEST(OverlayText, LayoutBreaksAtBlanksOnly) {
    TextMetrics m;
    // A fixed 10 units per character makes the widths easy to work out by hand and independent of
    // installed fonts.
    m.width = [](const QString& s) { return 10.0f * float(s.size()); };
    m.qHeight = 20;
    EXPECT_TRUE(LayoutText(QString(), true, 1, 100, m).empty());

    // "abc def" would be 70 wide against a limit of 65, so each word gets its own line. The blanks
    // at the breaks are dropped.
    const std::vector<TextLine> three = LayoutText(QStringLiteral("abc def ghi"), true, 1, 65, m);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].text, "abc");
    EXPECT_EQ(three[1].text, "def");
    EXPECT_EQ(three[2].text, "ghi");
    // With a line height of 23 and n = 3, line i lands at (n/2 - 1 - i) x 23. As y grows upwards,
    // the first line has the largest value.
    EXPECT_FLOAT_EQ(three[0].y, 11.5f);    // (i - n/2) line heights of 1.15 x 20, downwards
    EXPECT_FLOAT_EQ(three[1].y, -11.5f);
    EXPECT_FLOAT_EQ(three[2].y, -34.5f);
    EXPECT_FLOAT_EQ(three[0].x, -15);      // centred
    // Without centring the line starts at 0 instead of minus half its width.
    EXPECT_FLOAT_EQ(LayoutText(QStringLiteral("abc def ghi"), false, 1, 65, m)[0].x, 0);

    // Fifteen characters are 150 wide, three times the limit, but there is no blank to break at.
    const std::vector<TextLine> word = LayoutText(QStringLiteral("Широкоформатный"), true, 1, 50, m);
    ASSERT_EQ(word.size(), 1u) << "a single word is not broken";
    EXPECT_EQ(word[0].text, QStringLiteral("Широкоформатный"));

    // Text is cut to 255 characters. The limit of 0 does not matter here, as the text has no
    // blank.
    const std::vector<TextLine> longText = LayoutText(QString(300, QLatin1Char('x')), false, 1, 0, m);
    ASSERT_EQ(longText.size(), 1u);
    EXPECT_EQ(longText[0].text.size(), 255);

    // The width is compared after scaling.
    EXPECT_EQ(LayoutText(QStringLiteral("ab cd"), true, 0.5f, 30, m).size(), 1u);
    // The five characters are 50 wide at scale 1 and exceed 30; at 0.5 they are 25 and fit on one
    // line.
    EXPECT_EQ(LayoutText(QStringLiteral("ab cd"), true, 1.0f, 30, m).size(), 2u);
    const std::vector<TextLine> one = LayoutText(QStringLiteral("x"), true, 0.4f, 0, m);
    ASSERT_EQ(one.size(), 1u);
    // The same formula with n = 1 gives half a line height below the centre, and the scale applies
    // to it as well: -4.6.
    EXPECT_FLOAT_EQ(one[0].y, -0.5f * 1.15f * 20 * 0.4f);
}

// ---- the scene from the tables ------------------------------------------------------------------

TEST(OverlayScene, BuiltFromTheTablesOfOneDesignView) {
    Tables t;
    const HWND view = HWND(21), other = HWND(22);
    const int a = t.add(view, 801, "A", {-100, 0, -38, 52});
    const int b = t.add(view, 802, "B", {100, 0, 162, 52});
    const int g = t.add(view, 0, "Группа", {-300, -300, 300, 300}, true);
    const int elsewhere = t.add(other, 803, "C", {0, 0, 62, 52});
    const int op = t.add(view, 804, "Op", {0, 100, 62, 152});
    // The operator record is in the same view as A and B, so this flag alone must keep it out of
    // the scene.
    t.common.m_components[std::size_t(op)].isOperatorView = true;
    ComponentInfo empty;
    empty.view = view;
    t.common.AppendComponent(empty);
    t.addContact(a, 2, 2, 1, 1, 0.5f);
    t.addContact(b, 1, 1, 2, 0, 0.5f);
    t.addContact(b, 2, 3, 2, 0.5f, 0.5f);
    // contacts[1] is the second contact added to B, number 2. Number 1 stays present, because the
    // link ends there.
    t.common.m_components[std::size_t(b)].contacts[1].present = false;
    t.link(a, 2, b, 1);
    (void)elsewhere;

    Scene s = BuildScene(t.common, view);
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].index, g);
    ASSERT_EQ(s.blocks.size(), 2u) << "no other view, no operator record, no empty record";
    EXPECT_EQ(s.blocks[0].index, a);
    EXPECT_EQ(s.blocks[1].index, b);
    EXPECT_EQ(s.blocks[0].rect.bottom, 0);
    EXPECT_EQ(s.blocks[0].rect.top, 52) << "the stored top is the lower edge";
    ASSERT_EQ(s.blocks[1].contacts.size(), 1u) << "only present contacts";
    ASSERT_EQ(s.links.size(), 1u);
    // A's right edge is -100 + 62 = -38, and the contact sits at half of the 52 units of height.
    EXPECT_EQ(s.links[0].start, (Point{-38, 26}));
    EXPECT_EQ(s.links[0].end, (Point{100, 26}));
    EXPECT_EQ(s.links[0].color, 0xFF8000u);
    EXPECT_EQ(s.links[0].label, 0);

    // The link being drawn ends at the mouse.
    const int drawing = t.common.AddLink();
    // Only the first end is filled in. With m_bLinkDrawing set, the scene takes the second end
    // from the position passed to BuildScene.
    t.common.m_links[std::size_t(drawing)].firstWnd = 801;
    t.common.m_links[std::size_t(drawing)].firstContNum = 2;
    t.common.m_bLinkDrawing = true;
    s = BuildScene(t.common, view, {300, -40});
    ASSERT_EQ(s.links.size(), 2u);
    EXPECT_EQ(s.links[1].index, drawing);
    EXPECT_EQ(s.links[1].end, (Point{300, -40}));
    // A half-finished link has no second block, yet it must not be taken for a link to another
    // page and given a tag.
    EXPECT_TRUE(s.tags.empty());

    // While running: blocks, no links.
    t.common.m_bRunning = true;
    s = BuildScene(t.common, view);
    // m_bLinkDrawing is still set, so running hides the unfinished link together with the finished
    // one.
    EXPECT_TRUE(s.links.empty());
    EXPECT_EQ(s.blocks.size(), 2u);
}

TEST(OverlayScene, SelectionLabelsLinksAndRenderingChangesNoTable) {
    Tables t;
    const HWND view = HWND(31);
    const int a = t.add(view, 901, "A", {0, 0, 62, 52});
    const int b = t.add(view, 902, "B", {200, 0, 262, 52});
    const int c = t.add(view, 903, "C", {200, 200, 262, 252});
    for (int i : {a, b, c}) {
        t.addContact(i, 1, 1, 2, 0, 0.5f);
        t.addContact(i, 2, 2, 1, 1, 0.5f);
    }
    // The three links form a ring, so with a and c selected there is one link touching only a, one
    // touching only c and one touching both.
    const int ab = t.link(a, 2, b, 1), bc = t.link(b, 2, c, 1), ca = t.link(c, 2, a, 1);
    // c is selected first (primary), then a.
    t.common.m_components[std::size_t(c)].selected = true;
    t.common.m_components[std::size_t(a)].selected = true;
    // The selection is held twice: as a flag on the component and as this ordered list, whose
    // first entry is the primary block.
    t.common.m_selection = {std::uint32_t(c), std::uint32_t(a)};

    const Scene s = BuildScene(t.common, view);
    ASSERT_EQ(s.links.size(), 3u);
    EXPECT_EQ(s.links[0].label, 1);    // touches a
    EXPECT_EQ(s.links[1].label, 2);    // touches c
    // This link touches both selected blocks but gets one number only, so the labels run from 1 to
    // 3 without a gap.
    EXPECT_EQ(s.links[2].label, 3);
    for (const SceneLink& l : s.links) EXPECT_EQ(l.color, 0x3333FFu);
    EXPECT_TRUE(s.blocks[2].primary);
    EXPECT_FALSE(s.blocks[0].primary);
    EXPECT_TRUE(s.blocks[0].selected);
    // The labels live in the scene alone. If building recorded them in the tables, repainting
    // would alter the user's data.
    EXPECT_TRUE(t.common.m_selectedLinks.empty()) << "building changes no table";

    // Many passes of the canvas renderer: still nothing appended, labels stable.
    QWidget face;
    face.resize(400, 300);
    CGLScene scene;
    ASSERT_EQ(scene.Create(&face, 0, 0, 400, 300), 0);
    scene.SetSource(&t.common, view);
    // A renderer that appended to the selected links on each pass would show up here as a growing
    // list or shifting labels.
    for (int i = 0; i < 25; ++i) scene.RenderNow();
    (void)scene.RenderThumbnail(QSize(160, 120));
    (void)scene.Pick(5, 5, 3);
    EXPECT_TRUE(t.common.m_selectedLinks.empty());
    for (const LinkInfo& l : t.common.m_links) EXPECT_FALSE(l.selected);
    EXPECT_EQ(scene.CurrentScene().links[2].label, 3);

    // The selection's links are listed once, however often it is asked.
    EXPECT_EQ(MarkLinksOfSelection(t.common, view), 3);
    // The return value counts newly listed links. The second call finds all three flagged as
    // selected already and adds none.
    EXPECT_EQ(MarkLinksOfSelection(t.common, view), 0);
    EXPECT_EQ(t.common.m_selectedLinks.size(), 3u);
    EXPECT_TRUE(t.common.m_links[std::size_t(ab)].selected);
    EXPECT_TRUE(t.common.m_links[std::size_t(bc)].selected);
    EXPECT_TRUE(t.common.m_links[std::size_t(ca)].selected);
    for (int i = 0; i < 10; ++i) scene.RenderNow();
    EXPECT_EQ(t.common.m_selectedLinks.size(), 3u);
}

// ---- the canvas renderer ----------------------------------------------------------------------

namespace {

::testing::AssertionResult near(const QImage& img, Point world, const ViewState& v, QColor want, int tolerance) {
    const Point p = v.camera.toWindow(world);
    // floor gives the pixel that contains the point. The point has to map inside the image, or
    // there is no pixel to compare.
    const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
    const QColor got = img.pixelColor(x, y);
    // The largest difference of the three channels decides, so one channel that is off cannot be
    // hidden by two that match.
    const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                            std::abs(got.blue() - want.blue())});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.name().toStdString()
                                         << ", expected " << want.name().toStdString();
}

// Blends a translucent colour over an opaque one, channel by channel. The minor grid line's red,
// 153 at alpha 0.4 over 255, gives 61.2 + 153 = 214.
QColor over(QColor top, float alpha, QColor under) {
    const auto mix = [&](int a, int b) { return int(std::lround(alpha * a + (1 - alpha) * b)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

} // namespace

TEST(OverlayPainter, DrawsTheFixtureScene) {
    const Scene s = kuv::test::fixtureScene();
    const ViewState v = kuv::test::fixtureView();
    ScenePainter painter;
    const QImage img = painter.render(s, v);
    ASSERT_EQ(img.size(), QSize(600, 400));
    const QColor paper(255, 251, 240);
    EXPECT_TRUE(near(img, {262, 137}, v, paper, 2)) << "paper";
    // The face is translucent on top of a translucent body, so the expected colour is built in the
    // order of painting: body over paper, then face over that.
    const QColor body = over(QColor::fromRgbF(0.14f, 0.14f, 0.14f), 0.8f, paper);
    EXPECT_TRUE(near(img, {-190, -30}, v, over(QColor::fromRgbF(0.9f, 0.9f, 0.9f), 0.8f, body), 3)) << "block face";
    EXPECT_TRUE(near(img, {-134.5f, 1.6f}, v, over(QColor(0, 200, 200), 0.95f, paper), 4)) << "power contact";
    EXPECT_TRUE(near(img, {-180, 110}, v, over(QColor(255, 236, 217), 0.9f, paper), 3)) << "GroupBox body";
    EXPECT_TRUE(near(img, {-77.5f, 110}, v, QColor::fromRgbF(1, 1, 0.7f), 3)) << "GroupBox handle";
    EXPECT_TRUE(near(img, {-68.5f, -14.2f}, v, over(QColor(0, 128, 0), 0.8f, paper), 12)) << "link";
    EXPECT_TRUE(near(img, {-45.5f, -157.5f}, v, over(QColor(192, 192, 192), 0.8f, paper), 4)) << "tag";
    // Minor grid line at x = 225 (alpha 0.4), nothing between the lines.
    const QColor minor = over(QColor(153, 153, 153), 0.4f, paper);
    // The line at 225 may fall into the pixel on either side, so one match is enough. 225 is a
    // multiple of the minor step 25 but not of the major step 250.
    EXPECT_TRUE(near(img, {225.2f, 137}, v, minor, 6) || near(img, {224.8f, 137}, v, minor, 6)) << "grid";
    // 237 lies between the minor lines at 225 and 250.
    EXPECT_TRUE(near(img, {237, 137}, v, paper, 2));

    // Selection frame of a selected block (not the first selected: red).
    Scene sel = s;
    // The change is made on a copy; the marker and thumbnail checks below still need the
    // unselected scene.
    sel.blocks[0].selected = true;
    const QImage framed = painter.render(sel, v);
    EXPECT_TRUE(near(framed, {-155, -41.5f}, v, over(QColor::fromRgbF(1, 0.2f, 0.2f), 0.8f, paper), 4)) << "frame";
    // The first block selected gets an orange frame instead of the red one, at the same pixel.
    sel.blocks[0].primary = true;
    EXPECT_TRUE(near(painter.render(sel, v), {-155, -41.5f}, v, over(QColor::fromRgbF(1, 0.4f, 0), 0.8f, paper), 4));

    // Contact markers from zoom 0.5 on only.
    ViewState out = v;
    out.camera.zoom = 0.5f;
    // The marker is blended over paper, not over the block, because this spot lies outside the
    // block's edge.
    EXPECT_TRUE(near(painter.render(s, out), {-136, -10}, out, over(QColor(166, 255, 166), 0.95f, paper), 4))
        << "marker at zoom 0.5";
    out.camera.zoom = 0.49f;
    EXPECT_TRUE(near(painter.render(s, out), {-136, -10}, out, paper, 4)) << "no marker below zoom 0.5";

    // The thumbnail is the same drawing, scaled.
    QWidget face;
    face.resize(600, 400);
    CGLScene scene;
    ASSERT_EQ(scene.Create(&face, 0, 0, 600, 400), 0);
    scene.SetScene(s);
    const QImage thumb = scene.RenderThumbnail(QSize(300, 200));
    ASSERT_EQ(thumb.size(), QSize(300, 200));
    // The thumbnail halves both sides, 600 to 300 and 400 to 200, so a camera with half the size
    // and half the zoom maps the same world points to its pixels.
    ViewState half = v;
    half.camera.width = 300;
    half.camera.height = 200;
    half.camera.zoom = 0.5f;
    EXPECT_TRUE(near(thumb, {-180, 110}, half, over(QColor(255, 236, 217), 0.9f, paper), 4));
    EXPECT_TRUE(near(thumb, {262, 137}, half, paper, 2));
}
