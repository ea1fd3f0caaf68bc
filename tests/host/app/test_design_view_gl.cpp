// The design view over its OpenGL overlay on the X display: the overlay lets
// the mouse through to the view, a press selects a block, a link is wired by
// its contacts and then picked by the GL selection pass, and the frame shows
// the scene; the main window stays a raster surface while the scene draws
// with GL.
#include "app_fixture.h"

#include <kuv/protocol.h>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

using namespace kuv;
using namespace kuv::test;

namespace {

class DesignGL : public AppTest {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        AppTest::SetUp();
        makeFrame();
        open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), false, {}, {}}}}));
        frame->face()->resize(1000, 700);
        frame->face()->show();
        pump(200);
        v = dynamic_cast<CKuvView2View*>(frame->viewOf(common().m_pages.at(0).design));
        ASSERT_TRUE(v && v->scene());
        ASSERT_TRUE(v->scene()->HasGL()) << "a compatibility-profile context on the display";
        setRect("A", {-200, 0, -138, 52});
        setRect("B", {100, -100, 162, -48});
        v->SetCamera(5, QPointF());
        pumpUntil([&] { return v->widget()->isVisible(); });
        pump(100);
    }
    CCommon& common() { return frame->common(); }
    ComponentInfo& rec(const char* caption) { return common().m_components.at(std::size_t(recordOf(QString::fromUtf8(caption)))); }
    void setRect(const char* caption, HostRect r) { rec(caption).main = rec(caption).block = r; }
    QPoint client(QPointF world) const {
        const QSize s = v->widget()->size();
        return QPoint(int(s.width() / 2.0 + world.x() * v->zoom() - v->pan().x()),
                      int(s.height() / 2.0 - world.y() * v->zoom() - v->pan().y()));
    }
    // A click where the user would click: the widget under the point gets the events.
    QWidget* click(QPoint at) {
        const QPoint global = v->widget()->mapToGlobal(at);
        QWidget* target = QApplication::widgetAt(global);
        if (!target) return nullptr;
        const QPointF local = target->mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        pump();
        return target;
    }
    CKuvView2View* v = nullptr;
};

} // namespace

TEST_F(DesignGL, TheOverlayLetsTheMouseThroughAndPicksLinksWithGL) {
    // A block: the view gets the press (the overlay is transparent for the mouse).
    EXPECT_EQ(click(client(QPointF(-169, 26))), v->widget());
    ASSERT_EQ(common().m_selection.size(), 1u);
    EXPECT_EQ(common().m_components[common().m_selection.front()].caption, QStringLiteral("A"));
    // A link from A's output to B's input, by two clicks.
    click(client(QPointF(-138, 26)));
    ASSERT_TRUE(common().m_bLinkDrawing);
    click(client(QPointF(100, -74)));
    ASSERT_FALSE(common().m_bLinkDrawing);
    std::size_t link = common().m_links.size();
    for (std::size_t i = 0; i < common().m_links.size(); ++i)
        if (common().m_links[i].isLive()) link = i;
    ASSERT_LT(link, common().m_links.size());
    // The curve's middle is only found by the selection pass.
    const QPoint middle = client(QPointF((-138 + 100) / 2.0, (26 - 74) / 2.0));
    EXPECT_EQ(v->scene()->PickSelection(middle.x(), middle.y(), 3), 10000000 + int(link));
    click(middle);
    EXPECT_EQ(common().m_selectedLinks, std::vector<std::uint32_t>{std::uint32_t(link)});
    // The frame is drawn: not one colour.
    v->scene()->RenderNow();
    const QImage frameImage = v->scene()->GrabFrame();
    ASSERT_FALSE(frameImage.isNull());
    const QRgb first = frameImage.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < frameImage.height() && !varied; y += 7)
        for (int x = 0; x < frameImage.width() && !varied; x += 7) varied = frameImage.pixel(x, y) != first;
    EXPECT_TRUE(varied);
}

TEST_F(DesignGL, TheMainWindowStaysRasterWhileTheSceneDrawsWithGL) {
    // A link from A's output to B's input, drawn in the design view.
    click(client(QPointF(-138, 26)));
    click(client(QPointF(100, -74)));
    ASSERT_FALSE(common().m_bLinkDrawing);
    std::size_t link = common().m_links.size();
    for (std::size_t i = 0; i < common().m_links.size(); ++i)
        if (common().m_links[i].isLive()) link = i;
    ASSERT_LT(link, common().m_links.size());
    v->Redraw();
    pump(100);

    // Every widget of the main window is composed by the raster engine: no GL
    // widget anywhere in it, and its top-level window a raster surface.
    QWidget* top = frame->face()->window();
    EXPECT_TRUE(top->findChildren<QOpenGLWidget*>().isEmpty());
    ASSERT_TRUE(top->windowHandle());
    EXPECT_EQ(top->windowHandle()->surfaceType(), QSurface::RasterSurface);
    EXPECT_TRUE(v->scene()->HasGL());

    // The GL frame shows the link and the blocks: at the curve's middle the
    // link's colour, on A's body the block's grey, on empty paper the paper.
    const QImage frameImage = v->scene()->GrabFrame();
    ASSERT_EQ(frameImage.size(), v->widget()->size());
    const auto near = [&](QPoint at, auto&& wanted) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (wanted(frameImage.pixelColor(at + QPoint(dx, dy)))) return true;
        return false;
    };
    const QPoint middle = client(QPointF((-138 + 100) / 2.0, (26 - 74) / 2.0));
    std::uint32_t drawn = 0;
    bool found = false;
    for (const overlay::SceneLink& l : v->scene()->CurrentScene().links)
        if (l.index == int(link)) {
            drawn = l.color;
            found = l.curve;
        }
    ASSERT_TRUE(found) << "the link is drawn as a curve";
    const QColor linkColour(int(drawn & 0xFF), int(drawn >> 8 & 0xFF), int(drawn >> 16 & 0xFF));
    const auto close = [](QColor a, QColor b, int limit) {
        return std::abs(a.red() - b.red()) <= limit && std::abs(a.green() - b.green()) <= limit &&
               std::abs(a.blue() - b.blue()) <= limit;
    };
    const QColor paper(255, 251, 240);
    const auto over = [&](QColor c, double alpha) {
        return QColor(int(alpha * c.red() + (1 - alpha) * paper.red()), int(alpha * c.green() + (1 - alpha) * paper.green()),
                      int(alpha * c.blue() + (1 - alpha) * paper.blue()));
    };
    EXPECT_TRUE(near(middle, [&](QColor c) { return close(c, over(linkColour, 0.8), 12); })) << "link at its middle";
    EXPECT_TRUE(near(client(QPointF(-185, 20)), [&](QColor c) { return c.red() < 235 && close(c, QColor(c.red(), c.red(), c.red()), 3); }))
        << "A's body";
    EXPECT_TRUE(close(frameImage.pixelColor(client(QPointF(-60, 150))), paper, 3) ||
                close(frameImage.pixelColor(client(QPointF(-62, 152))), paper, 3))
        << "paper";
}
