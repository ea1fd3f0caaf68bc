// The 3D model view under Xvfb with Mesa: contacts and design height from the
// sensor count, a model loaded on the loader thread, the arcball against scipy
// vectors, CPU picking against OpenGL's own selection mode and through the
// component (sensor or light moved by the keys), the BMP picture, the info file
// written at close, zoom limits, bad input, and every thread joined at close.
#include "arcball_vectors.h"

#include <Fixture3ds.h>
#include <ModelScene.h>
#include <ModelView.h>

#include <component_rig.h>
#include <pane_lines.h>
#include <test_threads.h>

#include <kuv/eventlog.h>
#include <kuv/module.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QWidget>

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::fixture3ds;

namespace {

const QString kProgId = QStringLiteral("Kuv.KuvGLModelView.1");
enum : DISPID {
    ID_MODEL = 1, ID_INFO, ID_SENSORCOUNT, ID_SENSORVIS, ID_SENSORSIZE, ID_MAX, ID_MIN, ID_SPOT, ID_LIGHTCOUNT,
    ID_LIGHTVIS, ID_PICTURE, ID_POINTLIGHT, ID_DIFFUSE, ID_SPECULAR
};
enum : UINT { WM_KUV_GL_ZOOM_STEP = 1028 };

void pumpUntil(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) processPending(2);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray bytesOf(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// A cube of edge 20 round the origin (the view's D is 5 x 10 = 50, the camera at 25).
QByteArray cubeFile() {
    return bytesOf(mainChunk({editor({meshVersion(), cube("cube", 20, -10, -10, -10)})}));
}

class GLModelView : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
        registerComponentModule(QStringLiteral("KuvGLModelView"));
        ASSERT_TRUE(dir.isValid());
        model = dir.filePath(QStringLiteral("cube.3ds"));
        ASSERT_TRUE(writeFile(model, cubeFile()));
        clearEventLog();
        setSteppedSteadyTime(true);
    }
    void TearDown() override { setSteppedSteadyTime(false); }
    TestHost::Component& make(bool operate = true) {
        return host.create(kProgId, operate, 0, QRect(0, 0, 400, 400));
    }
    static HWND glWindow(const TestHost::Component& c) { return GetDlgItem(c.wnd, 1001); }
    // Loads the model and waits for the loader's message.
    void load(TestHost::Component& c, const QString& path) {
        ASSERT_EQ(host.put(c, ID_MODEL, Variant(path)), S_OK);
        pumpUntil([&] { return glWindow(c) && IsWindowVisible(glWindow(c)); });
        ASSERT_TRUE(IsWindowVisible(glWindow(c)));
    }
    void click(const TestHost::Component& c, int x, int y) {
        SendMessage(c.wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessage(c.wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void key(const TestHost::Component& c, WPARAM vk) {
        SendMessage(c.wnd, WM_KEYDOWN, vk, 0);
        SendMessage(c.wnd, WM_KEYUP, vk, 0);
    }
    bool logged(const QString& part) const {
        for (const EventLogRecord& r : eventLogRecords(QStringLiteral("KuvGLModelView")))
            if (r.strings.join(QLatin1Char(' ')).contains(part)) return true;
        return false;
    }
    // An info file with the given sensors and lights (positions only).
    QString infoFile(const std::vector<ModelSensor>& s, const std::vector<ModelLight>& l) {
        const QString path = dir.filePath(QStringLiteral("info%1.xml").arg(++infoCount));
        EXPECT_TRUE(WriteInfoFile(path, ModelInfo{}, s, l));
        return path;
    }
    QTemporaryDir dir;
    QString model;
    int infoCount = 0;
    TestHost host;
};

} // namespace

TEST_F(GLModelView, ContactsAndDesignHeightFollowTheSensorCount) {
    TestHost::Component& c = make(false);
    ASSERT_EQ(host.put(c, ID_SENSORCOUNT, Variant(std::int32_t(3))), S_OK);
    const auto& pins = announced(host, c);
    struct Pin {
        std::int32_t number;
        const char* name;
        float y;
        std::int32_t type;
    } want[] = {{1, "Сохранить", 0.2f, IN_BOOL}, {3, "Данные 1", 0.4f, IN_SIGNAL}, {4, "Данные 2", 0.6f, IN_SIGNAL},
                {5, "Данные 3", 0.8f, IN_SIGNAL}};
    for (const Pin& p : want) {
        ASSERT_TRUE(pins.count(p.number)) << p.number;
        EXPECT_EQ(pins.at(p.number).name, QString::fromUtf8(p.name));
        EXPECT_FLOAT_EQ(pins.at(p.number).y, p.y);
        EXPECT_EQ(pins.at(p.number).contactType, p.type);
        EXPECT_EQ(pins.at(p.number).kind, CONTACT_INPUT);
    }
    EXPECT_TRUE(!pins.count(2) || pins.at(2).name.isEmpty());
    EXPECT_EQ(host.standardSizes[std::int32_t(c.wnd)].at(1), 84);
    for (std::int32_t bad : {0, -5}) {
        ASSERT_EQ(host.put(c, ID_SENSORCOUNT, Variant(bad)), S_OK);
        EXPECT_EQ(host.get(c, ID_SENSORCOUNT).toInt(), 1);
        EXPECT_EQ(host.standardSizes[std::int32_t(c.wnd)].at(1), 52);
        // Contacts of the lost sensors are withdrawn.
        EXPECT_TRUE(announced(host, c).at(5).name.isEmpty());
    }
    // Clamped and whole-number properties.
    ASSERT_EQ(host.put(c, ID_SPOT, Variant(55.7f)), S_OK);
    EXPECT_EQ(host.get(c, ID_SPOT).toDouble(), 55.0);
    ASSERT_EQ(host.put(c, ID_LIGHTCOUNT, Variant(std::int32_t(20))), S_OK);
    EXPECT_EQ(host.get(c, ID_LIGHTCOUNT).toInt(), 8);
    ASSERT_EQ(host.put(c, ID_MAX, Variant(-3.0f)), S_OK);   // below Min: becomes Min
    EXPECT_EQ(host.get(c, ID_MAX).toDouble(), 0.0);

    // The design view's picture: the grey placeholder at the component's place, the page outside.
    QImage page(400, 400, QImage::Format_ARGB32);
    page.fill(QColor(0, 0, 255));
    ASSERT_EQ(host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromPointer(&page)}), S_OK);
    const QPoint at(host.get(c, DISPID_KUV_LEFTX).toInt(), host.get(c, DISPID_KUV_LEFTY).toInt());
    EXPECT_EQ(page.pixel(at + QPoint(3, 3)), qRgb(0x5A, 0x5A, 0x5A));
    EXPECT_EQ(page.pixel(at + QPoint(120, 3)), qRgb(0, 0, 255));
}

TEST(GLModelViewArcball, MatchesScipyRotations) {
    using namespace arcball_vectors;
    Arcball a;
    a.SetBounds(kWidth, kHeight);
    std::size_t drag = 0;
    for (const Step& s : kSteps) {
        if (s.kind == 'c') {
            a.Click(s.x, s.y);
            continue;
        }
        a.Drag(s.x, s.y);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.ThisRot()[i], kThisRot[drag][i], 2e-5f) << drag << " " << i;
        // The transform carries ThisRot at scale 1, in OpenGL's column order.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(a.Transform()[col * 4 + r], a.ThisRot()[r * 3 + col], 1e-5f);
        ++drag;
    }
    EXPECT_EQ(drag, std::size(kThisRot));
    // A drag that does not move keeps the identity turn of the last click.
    Arcball still;
    still.Click(100, 100);
    still.Drag(100, 100);
    EXPECT_EQ(still.ThisRot()[0], 1);
    EXPECT_EQ(still.ThisRot()[1], 0);
}

// The CPU pick gives the hits of OpenGL's selection mode (2 x 2 pixel pick
// region) over a grid of window points, away from the spheres' outlines.
TEST(GLModelViewPick, AgreesWithSelectionMode) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    QSurfaceFormat f;
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    QOpenGLContext ctx;
    ctx.setFormat(f);
    ASSERT_TRUE(ctx.create());
    QOffscreenSurface surface;
    surface.setFormat(ctx.format());
    surface.create();
    ASSERT_TRUE(ctx.makeCurrent(&surface));

    Arcball ball;
    ball.SetBounds(400, 300);
    ball.Click(200, 150);
    ball.Drag(240, 170);
    const std::vector<PickSphere> spheres = {{0, 0, 10, 2}, {3, 1, 5, 2.5f}, {-4, -2, 0, 1.5f}, {1, 0, 12, 0.5f}};
    PickCamera cam;
    cam.width = 400, cam.height = 300, cam.distance = 25, cam.farPlane = 100, cam.transform = ball.Transform();
    GLUquadric* q = gluNewQuadric();
    auto glPick = [&](int x, int y) {
        GLuint buf[64];
        glSelectBuffer(64, buf);
        const GLint viewport[4] = {0, 0, 400, 300};
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPickMatrix(x, 300 - y, 2, 2, const_cast<GLint*>(viewport));
        gluPerspective(45, 400.0 / 300.0, 0.1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 25, 0, 0, 0, 0, 1, 0);
        glMultMatrixf(ball.Transform());
        for (std::size_t i = 0; i < spheres.size(); ++i) {
            glPushName(GLuint(i));
            glPushMatrix();
            glTranslatef(spheres[i].x, spheres[i].y, spheres[i].z);
            gluSphere(q, spheres[i].radius, 50, 50);
            glPopMatrix();
            glPopName();
        }
        const GLint hits = glRenderMode(GL_RENDER);
        int best = -1;
        GLuint bestDepth = 0;
        for (GLint h = 0; h < hits; ++h) {
            const GLuint* rec = buf + h * 4;
            if (best < 0 || rec[1] < bestDepth) best = int(rec[3]), bestDepth = rec[1];
        }
        return best;
    };
    auto scaled = [&](float k) {
        std::vector<PickSphere> s = spheres;
        for (PickSphere& p : s) p.radius *= k;
        return s;
    };
    const std::vector<PickSphere> inner = scaled(0.97f), outer = scaled(1.03f);
    int compared = 0, hits = 0;
    for (int y = 2; y < 300; y += 7)
        for (int x = 2; x < 400; x += 7) {
            const int a = PickNearestSphere(cam, inner, float(x), float(y));
            if (a != PickNearestSphere(cam, outer, float(x), float(y))) continue;   // on an outline
            ++compared;
            hits += a >= 0;
            EXPECT_EQ(PickNearestSphere(cam, spheres, float(x), float(y)), glPick(x, y)) << x << ", " << y;
        }
    gluDeleteQuadric(q);
    ctx.doneCurrent();
    EXPECT_GT(compared, 2000);
    EXPECT_GT(hits, 100);
}

TEST_F(GLModelView, PicksTheSensorOrLightUnderTheMouseAndMovesIt) {
    TestHost::Component& c = make();
    ModelSensor s0, s1;
    s0.z = 12;
    s1.x = 3, s1.z = 12;
    const QString info = infoFile({s0, s1}, {ModelLight{-3, 0, 12}});
    ASSERT_EQ(host.put(c, ID_SENSORSIZE, Variant(1.0f)), S_OK);
    ASSERT_EQ(host.put(c, ID_INFO, Variant(info)), S_OK);
    // Right click before a model is loaded picks nothing and breaks nothing.
    click(c, 200, 200);
    load(c, model);

    // The sensors project to x = 200 and 311 at y = 200, the light to x = 89.
    ASSERT_EQ(host.put(c, ID_SENSORSIZE, Variant(2.0f)), S_OK);   // moves by trunc(2 x 0.5) = 1
    click(c, 311, 200);
    key(c, VK_RIGHT);
    key(c, VK_UP);
    click(c, 89, 200);       // the light: moved by the model step, trunc(E x 0.025) = trunc(0.5) ... with Ctrl 1
    SendMessage(c.wnd, WM_KEYDOWN, VK_CONTROL, 0);
    key(c, VK_SUBTRACT);
    SendMessage(c.wnd, WM_KEYUP, VK_CONTROL, 0);
    click(c, 5, 5);          // nothing there: no sensor, no light
    SendMessage(c.wnd, WM_KEYDOWN, VK_CONTROL, 0);
    key(c, VK_LEFT);         // the whole model moves (and its sensors with it)
    SendMessage(c.wnd, WM_KEYUP, VK_CONTROL, 0);

    EXPECT_EQ(namedThreadCount("kuvgl-colour"), 1);
    host.destroy(c);
    EXPECT_EQ(namedThreadCount("kuvgl-colour"), 0);
    EXPECT_EQ(namedThreadCount("kuvgl-load"), 0);
    EXPECT_EQ(namedThreadCount("kuvgl-zoom"), 0);
    ModelInfo back;
    std::vector<ModelSensor> sensors;
    std::vector<ModelLight> lights;
    ASSERT_EQ(ReadInfoFile(info, back, sensors, lights), InfoRead::Read);
    ASSERT_EQ(sensors.size(), 2u);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_FLOAT_EQ(back.offset[0], -1);
    EXPECT_FLOAT_EQ(sensors[0].x, -1);            // only the model move
    EXPECT_FLOAT_EQ(sensors[1].x, 3 + 1 - 1);     // picked: right by 1, then the model move
    EXPECT_FLOAT_EQ(sensors[1].y, 1);
    EXPECT_FLOAT_EQ(lights[0].z, 13);             // picked light: numeric-pad minus with Ctrl
    EXPECT_FLOAT_EQ(lights[0].x, -3);             // lights stay when the model moves
}

TEST_F(GLModelView, ArcballDragsReachTheInfoFile) {
    using namespace arcball_vectors;
    TestHost::Component& c = make();
    const QString info = infoFile({ModelSensor{}}, {ModelLight{}});
    ASSERT_EQ(host.put(c, ID_INFO, Variant(info)), S_OK);
    load(c, model);
    MoveWindow(c.wnd, 0, 0, kWidth, kHeight, true);
    for (const Step& s : kSteps)
        SendMessage(c.wnd, s.kind == 'c' ? WM_LBUTTONDOWN : WM_MOUSEMOVE, MK_LBUTTON,
                    MAKELPARAM(int(s.x), int(s.y)));
    host.destroy(c);
    ModelInfo back;
    std::vector<ModelSensor> sensors;
    std::vector<ModelLight> lights;
    ASSERT_EQ(ReadInfoFile(info, back, sensors, lights), InfoRead::Read);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.rotation[i], kThisRot[std::size(kThisRot) - 1][i], 2e-5f) << i;
}

TEST_F(GLModelView, SavesTheSceneAsBmpOnTheLongPulseOnly) {
    TestHost::Component& c = make();
    const QString bmp = dir.filePath(QStringLiteral("scene.bmp"));
    ASSERT_EQ(host.put(c, ID_PICTURE, Variant(bmp)), S_OK);
    ASSERT_EQ(host.put(c, ID_DIFFUSE, Variant(std::int32_t(0xFFFFFF))), S_OK);
    // A small box in front: the corners of the picture show the page.
    const QString small = dir.filePath(QStringLiteral("small.3ds"));
    ASSERT_TRUE(writeFile(small, bytesOf(mainChunk({editor({meshVersion(), cube("box", 4, -2, -10, -2)})}))));
    load(c, small);
    host.sendFloat(c, 1, 1.0f);   // a float 1.0 does not save
    host.sendFloat(c, 2, 1.0f);   // nothing on contact 2
    EXPECT_FALSE(QFile::exists(bmp));
    host.sendLong(c, 1, 1);
    QFile f(bmp);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    auto u32 = [&](int at) { return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
                                    std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24; };
    ASSERT_GE(b.size(), 54);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 400u);
    EXPECT_EQ(u32(22), 400u);
    EXPECT_EQ(std::uint8_t(b[28]), 24);
    EXPECT_EQ(u32(34), 400u * 1200u);
    EXPECT_EQ(u32(2), 54u + 400u * 1200u);
    EXPECT_EQ(b.size(), 54 + 400 * 1200);
    // The lower-left pixel (the first in the file) and the upper-right one show the page
    // colour the host gave (grey); the middle shows the box.
    const int last = 54 + 399 * 1200 + 399 * 3, mid = 54 + 200 * 1200 + 200 * 3;
    EXPECT_EQ(b.mid(54, 3), b.mid(last, 3));
    EXPECT_EQ(std::uint8_t(b[54]), std::uint8_t(b[55]));
    EXPECT_EQ(std::uint8_t(b[54]), std::uint8_t(b[56]));
    EXPECT_NE(b.mid(mid, 3), b.mid(54, 3));
}

TEST_F(GLModelView, ZoomStaysWithinItsLimits) {
    struct {
        std::int16_t delta;
        float depth;
    } cases[] = {{120, 1.0f}, {-120, 200.0f}};
    for (const auto& k : cases) {
        TestHost::Component& c = make();
        const QString info = infoFile({ModelSensor{}}, {ModelLight{}});
        ASSERT_EQ(host.put(c, ID_INFO, Variant(info)), S_OK);
        load(c, model);
        const std::uint64_t begun = steadySleepsBegun();
        // One wheel turn: ten steps of the zoom worker, 20 ms apart on the stepped clock.
        SendMessage(c.wnd, WM_MOUSEWHEEL, MK_CONTROL | (WPARAM(std::uint16_t(k.delta)) << 16), 0);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(waitForSteadySleepsBegun(begun + std::uint64_t(i) + 1));
            advanceSteadyTime(20);
        }
        for (int i = 0; i < 300; ++i) SendMessage(c.wnd, WM_KUV_GL_ZOOM_STEP);
        host.destroy(c);
        ModelInfo back;
        std::vector<ModelSensor> s;
        std::vector<ModelLight> l;
        ASSERT_EQ(ReadInfoFile(info, back, s, l), InfoRead::Read);
        EXPECT_EQ(back.depth, k.depth) << k.delta;
    }
}

TEST_F(GLModelView, BadInputLeavesTheViewUsable) {
    TestHost::Component& c = make();
    ASSERT_EQ(host.put(c, ID_MODEL, Variant(QStringLiteral("/nonexistent/model.3ds"))), S_OK);
    EXPECT_TRUE(logged(QStringLiteral("/nonexistent/model.3ds")));
    EXPECT_FALSE(glWindow(c) && IsWindowVisible(glWindow(c)));

    const QString junk = dir.filePath(QStringLiteral("junk.3ds"));
    ASSERT_TRUE(writeFile(junk, QByteArray("not a model at all")));
    ASSERT_EQ(host.put(c, ID_MODEL, Variant(junk)), S_OK);
    pumpUntil([&] { return logged(QStringLiteral("junk.3ds")); });
    EXPECT_TRUE(logged(QStringLiteral("junk.3ds")));
    EXPECT_FALSE(glWindow(c) && IsWindowVisible(glWindow(c))) << "the placeholder, as for a missing file";

    const QString badInfo = dir.filePath(QStringLiteral("bad.xml"));
    ASSERT_TRUE(writeFile(badInfo, QByteArray("<Model><Info")));
    ASSERT_EQ(host.put(c, ID_INFO, Variant(badInfo)), S_OK);
    EXPECT_TRUE(logged(QStringLiteral("bad.xml")));

    const QByteArray whole = cubeFile();
    const QString cut = dir.filePath(QStringLiteral("cut.3ds"));
    ASSERT_TRUE(writeFile(cut, whole.left(whole.size() - 10)));
    ASSERT_EQ(host.put(c, ID_MODEL, Variant(cut)), S_OK);
    pumpUntil([&] { return logged(QStringLiteral("cut.3ds")); });
    EXPECT_TRUE(logged(QStringLiteral("cut.3ds")));
    load(c, model);   // and a good model still loads after all that
    host.sendFloat(c, 3, 0.5f);
    host.destroy(c);
}

// A file that holds no model shows what a missing file shows: the placeholder
// (fill 0x5A5A5A, the text in 0x141480, no GL face), with one pane line naming
// the file and why.
class RightNumbers : public GLModelView {
protected:
    QImage face(const TestHost::Component& c) {
        Window* w = windowFromHandle(c.wnd);
        return w && w->widget() ? w->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
};

TEST_F(RightNumbers, ModelViewShowsThePlaceholderForAFileThatHoldsNoModel) {
    TestHost::Component& c = make();
    ASSERT_EQ(host.put(c, ID_MODEL, Variant(dir.filePath(QStringLiteral("missing.3ds")))), S_OK);
    processPending(5);
    const QImage missing = face(c);
    ASSERT_FALSE(missing.isNull());
    int fill = 0, ink = 0;
    for (int y = 0; y < missing.height(); ++y)
        for (int x = 0; x < missing.width(); ++x) {
            const QRgb p = missing.pixel(x, y) & 0xFFFFFF;
            fill += p == 0x5A5A5A;
            ink += p == 0x141480;
        }
    EXPECT_GT(fill, missing.width() * missing.height() * 9 / 10);
    EXPECT_GT(ink, 20) << "the text \"Загрузите модель ...\"";

    const QByteArray whole = cubeFile();
    const std::pair<const char*, QByteArray> files[] = {
        {"text.3ds", QByteArray("not a model at all")},
        {"png.3ds", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"cut.3ds", whole.left(whole.size() - 10)},
        {"empty.3ds", QByteArray()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        PaneLines pane;
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeFile(path, bytes) || bytes.isEmpty());
        if (bytes.isEmpty()) ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        ASSERT_EQ(host.put(c, ID_MODEL, Variant(path)), S_OK);
        ASSERT_TRUE(pane.waitFor(path));
        processPending(5);
        EXPECT_EQ(pane.matching(path).size(), 1) << pane.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(glWindow(c) && IsWindowVisible(glWindow(c)));
        EXPECT_TRUE(face(c) == missing) << "the face of a missing file";
        ASSERT_EQ(host.put(c, ID_MODEL, Variant(dir.filePath(QStringLiteral("missing.3ds")))), S_OK);
    }
    load(c, model);   // a good model still loads
}

// The colouring thread on the stepped clock: a rebuild pass, then a colour
// pass a second later paints the corners in the sensor's spot with its colour.
TEST_F(GLModelView, SensorValuesColourTheModelSurface) {
    TestHost::Component& c = make();
    ModelSensor s;
    s.z = 10;   // on the box's front face
    const QString info = infoFile({s}, {ModelLight{0, 0, 100}});
    const QString bmp = dir.filePath(QStringLiteral("colour.bmp"));
    const QString small = dir.filePath(QStringLiteral("small.3ds"));
    ASSERT_TRUE(writeFile(small, bytesOf(mainChunk({editor({meshVersion(), cube("box", 4, -2, -10, -2)})}))));
    ASSERT_EQ(host.put(c, ID_PICTURE, Variant(bmp)), S_OK);
    ASSERT_EQ(host.put(c, ID_DIFFUSE, Variant(std::int32_t(0xFFFFFF))), S_OK);
    ASSERT_EQ(host.put(c, ID_SENSORSIZE, Variant(0.5f)), S_OK);
    ASSERT_EQ(host.put(c, ID_SPOT, Variant(100.0f)), S_OK);
    ASSERT_EQ(host.put(c, ID_INFO, Variant(info)), S_OK);
    const std::uint64_t begun = steadySleepsBegun();
    load(c, small);
    host.sendFloat(c, 3, 5.0f);   // above the maximum: stored as 1, red
    auto pixel = [&](int x, int y) {
        QFile::remove(bmp);
        host.sendLong(c, 1, 1);
        QFile f(bmp);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        const int at = 54 + (399 - y) * 1200 + x * 3;
        return b.size() > at + 2 ? std::array<int, 3>{std::uint8_t(b[at + 2]), std::uint8_t(b[at + 1]), std::uint8_t(b[at])}
                                 : std::array<int, 3>{-1, -1, -1};
    };
    // The rebuild pass ran before the first sleep; the corners are still white.
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    processPending(2);
    const std::array<int, 3> before = pixel(240, 240);
    EXPECT_GT(before[1], 100);
    EXPECT_NEAR(before[0], before[1], 2);
    advanceSteadyTime(1000);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 2));
    processPending(2);
    const std::array<int, 3> after = pixel(240, 240);
    EXPECT_GT(after[0], 100);
    EXPECT_LT(after[1], 10);
    EXPECT_LT(after[2], 10);
    host.destroy(c);
    EXPECT_EQ(namedThreadCount("kuvgl-colour"), 0);
}

// Number keys select a sensor: digits within 250 ms make one number, a later
// digit starts a new one, "0" clears; the selected sensor moves with the keys.
TEST_F(GLModelView, DigitKeysSelectSensorsByNumber) {
    TestHost::Component& c = make();
    const QString info = infoFile(std::vector<ModelSensor>(12), {ModelLight{}});
    ASSERT_EQ(host.put(c, ID_INFO, Variant(info)), S_OK);
    load(c, model);
    key(c, 'S');
    key(c, '1');
    advanceSteadyTime(100);
    key(c, '2');         // sensor 12
    key(c, VK_RIGHT);    // by trunc(2.5 x 0.5) = 1
    advanceSteadyTime(300);
    key(c, '2');         // a new number: sensor 2
    key(c, VK_UP);
    advanceSteadyTime(300);
    key(c, '0');         // nothing selected (and no light: "S" cleared it): the model moves
    SendMessage(c.wnd, WM_KEYDOWN, VK_CONTROL, 0);
    key(c, VK_ADD);
    SendMessage(c.wnd, WM_KEYUP, VK_CONTROL, 0);
    host.destroy(c);
    ModelInfo back;
    std::vector<ModelSensor> s;
    std::vector<ModelLight> l;
    ASSERT_EQ(ReadInfoFile(info, back, s, l), InfoRead::Read);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[11].x, 1);
    EXPECT_EQ(s[1].y, 1);
    EXPECT_EQ(s[0].x, 0);
    for (const ModelSensor& m : s) EXPECT_EQ(m.z, -1);
    EXPECT_EQ(back.offset[2], -1);
}
