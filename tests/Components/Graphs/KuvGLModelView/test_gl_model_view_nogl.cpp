// The 3D model view on an X display without GL (Qt's xcb GL integration off):
// loading a model says once in the message pane that it is not shown, and the
// view stays usable (it is resized, drawn and closed).
#include <Fixture3ds.h>

#include <component_rig.h>
#include <pane_lines.h>

#include <kuv/window.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::fixture3ds;

namespace {

// Before the application object: the xcb platform then offers no GL contexts.
const bool kNoGL = [] {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    return true;
}();

constexpr DISPID ID_MODEL = 1;

} // namespace

TEST(GLModelViewNoGL, SaysOnceThatTheModelIsNotShown) {
    ASSERT_TRUE(kNoGL);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    registerComponentModule(QStringLiteral("KuvGLModelView"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("cube.3ds"));
    {
        const Bytes b = mainChunk({editor({meshVersion(), cube("cube", 20, -10, -10, -10)})});
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())), qsizetype(b.size()));
    }
    PaneLines pane;
    TestHost host;
    TestHost::Component& c = host.create(QStringLiteral("Kuv.KuvGLModelView.1"), true, 0, QRect(0, 0, 400, 400));
    ASSERT_EQ(host.put(c, ID_MODEL, Variant(model)), S_OK);
    const auto start = std::chrono::steady_clock::now();
    while (pane.matching(QStringLiteral("нет OpenGL")).isEmpty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        processPending(2);
    const QStringList said = pane.matching(QStringLiteral("нет OpenGL"));
    ASSERT_EQ(said.size(), 1) << pane.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said.front().contains(QStringLiteral("модель не показана: нет OpenGL ("))) << said.front().toStdString();
    // The view goes on: a resize and a repaint, nothing said again.
    MoveWindow(c.wnd, 0, 0, 300, 200, true);
    for (int i = 0; i < 50; ++i) processPending(2);
    EXPECT_EQ(pane.matching(QStringLiteral("нет OpenGL")).size(), 1);
}
