// The GL renderer on the X display (Xvfb with Mesa under scripts/test): the
// selection pass agrees with the CPU pick on the fixture, the frame shows the
// scene, and repeated GL passes change no table.
#include "overlay_fixture.h"

#include "CGLScene.h"
#include "ScenePainter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace kuv;
using namespace kuv::overlay;

namespace {

// Each test starts with a 600 by 400 scene created on a shown widget and filled with the fixture
// scene. Positions are written in world units and turned into window pixels through the scene's
// current camera, then handed to a pick or read from a grabbed frame.
class OverlayGL : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset and an empty DISPLAY are treated alike. The skip returns from SetUp, so no
        // widget is created and the test body does not run.
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        face.resize(600, 400);
        face.show();
        ASSERT_EQ(scene.Create(&face, 0, 0, 600, 400), 0);
        // Fatal, so a test body never compares picks or pixels from a scene that has no GL
        // context.
        ASSERT_TRUE(scene.HasGL()) << "a compatibility-profile context on the display";
        scene.SetScene(kuv::test::fixtureScene());
    }

    // Reads the camera at the moment of the call, so a pixel worked out before a zoom change does
    // not fit the view after it.
    Point window(Point world) const { return scene.GetCamera().toWindow(world); }

    // Declared before the scene, so the scene is destroyed first, while the widget it was created
    // on still exists.
    QWidget face;
    CGLScene scene;
};

QColor over(QColor top, float alpha, QColor under) {
    const auto mix = [&](int a, int b) { return int(std::lround(alpha * a + (1 - alpha) * b)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// The largest difference of the three channels, not their sum, so a tolerance bounds each channel
// by itself: (205, 204, 202) against (200, 204, 203) is 5.
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

TEST_F(OverlayGL, SelectionPassAgreesWithTheCpuPick) {
    const Scene fixture = kuv::test::fixtureScene();
    // No expected id is listed, because the two picks are compared with each other. The label only
    // names the place in a failure message.
    const struct {
        const char* what;
        Point world;
        float zoom;
    } points[] = {
        {"contact", {-138, -14}, 1},
        {"near a contact", {-206.5f, -14}, 1},
        {"paper beside a contact", {-209, -14}, 1},
        {"body", {-185, 0}, 1},
        {"paper", {250, 150}, 1},
        {"link", {-69, -14}, 1},
        {"vertical link", {-169, -84}, 1},
        {"tag", {-90, -154}, 1},
        {"overlap", {40, 0}, 1},
        {"lower block", {10, -30}, 1},
        {"GroupBox", {-180, 110}, 1},
        {"handle", {-77.5f, 110}, 1},
        {"corner handle", {-283, 57}, 1},
        {"power contact", {-138, 1.6f}, 1},
        {"contact at zoom 0.5", {-207, -14}, 0.5f},
        {"paper at zoom 0.25", {-207, -14}, 0.25f},
        {"body at zoom 2", {-190, -30}, 2},
    };
    for (const auto& p : points) {
        // The zoom comes first, because the conversion on the next line uses the camera it
        // changes.
        scene.SetZoom(p.zoom);
        const Point w = window(p.world);
        // Both picks get the same whole pixel, so rounding cannot make them disagree.
        const int x = int(std::lround(w.x)), y = int(std::lround(w.y));
        // A copy taken after the zoom; changing it affects the CPU picks and not the scene.
        ViewState v = scene.View();
        v.present = false;
        EXPECT_EQ(scene.PickSelection(x, y, 3), PickPrimitives(fixture, v, float(x), float(y), 3)) << p.what;
        EXPECT_EQ(scene.Pick(x, y, 3), PickScene(fixture, v, float(x), float(y), 3)) << p.what;
    }
    // Stacking: the selection pass answers the topmost of overlapping objects,
    // also when the two are far apart in the table.
    Scene stacked = fixture;
    stacked.blocks.push_back(kuv::test::block(7, -10, -30, 30, 30, QStringLiteral("верхний")));
    scene.SetScene(stacked);
    scene.SetZoom(1);
    const Point c = window({0, -14});
    // An id is the block number times 1000 plus the contact number, with 0 for the body: 7000 is
    // the body of block 7, and 2001 below is contact 1 of block 2.
    EXPECT_EQ(scene.PickSelection(int(c.x), int(c.y), 3), 7000);
    EXPECT_EQ(scene.Pick(int(c.x), int(c.y), 3), 2001) << "the contact within 7 units first";
}

TEST_F(OverlayGL, SelectionBufferHoldsEveryHit) {
    // 600 blocks with five contacts each stacked on one point: 3600 hits, far
    // more than the blocks drawn.
    Scene s;
    // Blocks are appended in rising order, so number 599 is the last and the topmost.
    for (int i = 0; i < 600; ++i) {
        SceneBlock b = kuv::test::block(i, -20, -20, 40, 40, QString());
        for (int n = 1; n <= 5; ++n) b.contacts.push_back(kuv::test::contact(n, 1, 2, 0, 0.5f));
        s.blocks.push_back(b);
    }
    scene.SetScene(s);
    const Point c = window({-20, 0});
    EXPECT_EQ(scene.PickSelection(int(c.x), int(c.y), 5), 599001) << "the first contact of the topmost block";
    // Away from the shared contact point at (-20, 0), so the answer is the body of the topmost
    // block, 599 * 1000 + 0.
    const Point body = window({10, 10});
    EXPECT_EQ(scene.PickSelection(int(body.x), int(body.y), 5), 599000);
}

TEST_F(OverlayGL, FrameShowsTheScene) {
    // The frame is drawn before the statistics are read, so the counts belong to this scene.
    scene.RenderNow();
    const SceneStats stats = scene.LastStats();
    EXPECT_EQ(stats.blocks, 5);
    EXPECT_EQ(stats.links, 2);
    EXPECT_EQ(stats.tags, 1);
    EXPECT_EQ(stats.contacts, 7);
    const QImage frame = scene.GrabFrame();
    ASSERT_EQ(frame.size(), QSize(600, 400));
    const QColor paper(255, 251, 240);
    // Rounding down gives the pixel that contains the point: 4.7 lies in pixel 4, while rounding
    // to nearest would read its neighbour.
    const auto at = [&](Point world) {
        const Point w = window(world);
        return frame.pixelColor(int(std::floor(w.x)), int(std::floor(w.y)));
    };
    EXPECT_LE(distance(at({262, 137}), paper), 3);
    // Two layers are mixed from the bottom up: the body over the paper, then the light grey over
    // that result.
    const QColor body = over(QColor::fromRgbF(0.14f, 0.14f, 0.14f), 0.8f, paper);
    EXPECT_LE(distance(at({-190, -30}), over(QColor::fromRgbF(0.9f, 0.9f, 0.9f), 0.8f, body)), 4);
    EXPECT_LE(distance(at({-134.5f, 1.6f}), over(QColor(0, 200, 200), 0.95f, paper)), 6) << "power contact";
    EXPECT_LE(distance(at({-77.5f, 110}), QColor::fromRgbF(1, 1, 0.7f)), 4) << "handle";
    EXPECT_LE(distance(at({-45.5f, -157.5f}), over(QColor(192, 192, 192), 0.8f, paper)), 6) << "tag";

    // The canvas renderer draws the same picture (away from anti-aliased edges).
    ScenePainter painter;
    // The canvas is painted with the scene's own view, so one window position is valid in both
    // images.
    const QImage canvas = painter.render(kuv::test::fixtureScene(), scene.View());
    for (Point p : {Point{262, 137}, Point{-190, -30}, Point{-180, 110}, Point{-77.5f, 110}, Point{-134.5f, 1.6f}}) {
        const Point w = window(p);
        EXPECT_LE(distance(frame.pixelColor(int(w.x), int(w.y)), canvas.pixelColor(int(w.x), int(w.y))), 6)
            << p.x << ", " << p.y;
    }
}

TEST_F(OverlayGL, RepeatedGLPassesChangeNoTable) {
    kuv::test::Tables t;
    const HWND view = HWND(41);
    const int a = t.add(view, 1001, "A", {0, 0, 62, 52});
    const int b = t.add(view, 1002, "B", {200, 0, 262, 52});
    t.addContact(a, 2, 2, 1, 1, 0.5f);
    t.addContact(b, 1, 1, 2, 0, 0.5f);
    t.link(a, 2, b, 1);
    // The component is marked in both its flag and the selection list, while the link at its
    // contact stays unselected. The checks after the passes expect that difference to remain.
    t.common.m_components[std::size_t(a)].selected = true;
    t.common.m_selection = {std::uint32_t(a)};
    scene.SetSource(&t.common, view);
    for (int i = 0; i < 30; ++i) scene.RenderNow();
    for (int i = 0; i < 5; ++i) (void)scene.Pick(400, 190, 3);
    (void)scene.GrabFrame();
    EXPECT_TRUE(t.common.m_selectedLinks.empty());
    EXPECT_FALSE(t.common.m_links[0].selected);
    EXPECT_EQ(scene.CurrentScene().links.at(0).label, 1);
    EXPECT_EQ(scene.LastStats().links, 1);
}

// Scenes draw with one context: each keeps its own pictures, one going leaves
// the others drawing, and a hidden scene drops its frame and draws afresh when shown.
TEST_F(OverlayGL, ScenesShareTheContextAndKeepTheirOwnPictures) {
    QImage red(32, 32, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    QWidget otherFace;
    otherFace.resize(600, 400);
    otherFace.show();
    auto other = std::make_unique<CGLScene>();
    ASSERT_EQ(other->Create(&otherFace, 0, 0, 600, 400), 0);
    ASSERT_TRUE(other->HasGL());
    other->SetIconProvider([red](const QString&) { return red; });
    other->SetScene(kuv::test::fixtureScene());

    // Converted with this scene's camera but used on both frames, which works because both scenes
    // have the same size, content and untouched view.
    const Point centre = window(kuv::test::fixtureScene().blocks.at(0).rect.center());
    const QPoint iconPixel(int(centre.x), int(centre.y));
    const QImage own = scene.GrabFrame(), others = other->GrabFrame();
    ASSERT_FALSE(own.isNull());
    ASSERT_FALSE(others.isNull());
    // The two limits leave a gap: a pixel within 40 of red cannot also be more than 100 away, so
    // one shared picture would fail one of the checks.
    EXPECT_LE(distance(others.pixelColor(iconPixel), QColor(255, 0, 0)), 40) << "the other scene's picture";
    EXPECT_GT(distance(own.pixelColor(iconPixel), QColor(255, 0, 0)), 100) << "this scene's own picture";

    other->Destroy();
    other.reset();
    // Compared pixel for pixel with the frame grabbed while both scenes existed.
    EXPECT_EQ(scene.GrabFrame(), own) << "the scene draws on after another one went";

    EXPECT_TRUE(scene.HoldsFrame());
    face.hide();
    EXPECT_FALSE(scene.HoldsFrame()) << "a hidden scene keeps no frame";
    face.show();
    EXPECT_EQ(scene.GrabFrame(), own);
}
