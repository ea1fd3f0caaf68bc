// The design view over its OpenGL overlay on the X display: the overlay lets
// the mouse through to the view, a press selects a block, a link is wired by
// its contacts and then picked by the GL selection pass, and the frame shows
// the scene.
#include "app_fixture.h"

#include <kuv/protocol.h>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWidget>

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
