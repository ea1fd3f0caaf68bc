// The design view on an X display without GL (Qt's xcb GL integration off, as
// on a server without a driver): the scene draws with QPainter, the message
// pane says so once for all the views, and the frame still shows the blocks
// and the link.
#include "app_fixture.h"

#include <pane_lines.h>

#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include <cstdlib>

using namespace kuv;
using namespace kuv::test;

namespace {

// Before the application object: the xcb platform then offers no GL contexts.
const bool kNoGL = [] {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    return true;
}();

class DesignNoGL : public AppTest {};

} // namespace

TEST_F(DesignNoGL, DrawsWithoutGLAndSaysSoOnce) {
    ASSERT_TRUE(kNoGL);
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    makeFrame();
    PaneLines pane;
    open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}},
                       Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), false, {}, {}}},
                      {Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("C"), false, {}, {}}}},
                     {Connection{0, 2, 1, 1}}));
    frame->face()->resize(1000, 700);
    frame->face()->show();
    pump(200);
    CCommon& c = frame->common();
    ASSERT_EQ(c.m_pages.size(), 2u);
    for (const auto& page : c.m_pages) {
        auto* v = dynamic_cast<CKuvView2View*>(frame->viewOf(page.design));
        ASSERT_TRUE(v && v->scene());
        EXPECT_FALSE(v->scene()->HasGL());
    }
    const QStringList said = pane.matching(QStringLiteral("без OpenGL"));
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said.front().startsWith(QStringLiteral("Схема страницы: рисуется без OpenGL ("))) << said.front().toStdString();

    // The canvas renderer draws the page: not one colour.
    auto* v = dynamic_cast<CKuvView2View*>(frame->viewOf(c.m_pages.at(0).design));
    v->scene()->RenderNow();
    const QImage image = v->scene()->GrabFrame();
    ASSERT_FALSE(image.isNull());
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied);
}
