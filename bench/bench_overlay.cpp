// The design view's overlay on a synthetic page of 2,000 blocks and 3,000
// links: frame time of the GL renderer against the QPainter renderer at zoom
// 1 and 1/16 (where culling keeps and drops work), and the pick latency of
// the CPU pick against the GL selection pass; and the repaint of a plain
// widget beside the scene in the same window against the same window holding
// a QOpenGLWidget (which makes the whole window a GL composite). Prints both
// figures and the ratio (GL / QPainter, GL selection / CPU, QOpenGLWidget
// window / ours). Needs an X display with GL
// (xvfb-run -a -s "-screen 0 1600x1200x24" build/bin/bench_overlay).
#include "CGLScene.h"
#include "OverlayScene.h"
#include "ScenePainter.h"

#include <QApplication>
#include <QImage>
#include <QOpenGLWidget>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace kuv;
using namespace kuv::overlay;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 2000, kLinks = 3000;
constexpr int kWidth = 1600, kHeight = 1200;

Scene syntheticPage() {
    std::mt19937 rng(2024);
    Scene s;
    const int columns = 50, rows = kBlocks / columns;
    const float cellW = 12000.0f / columns, cellH = 8484.0f / rows;
    const int types[] = {1, 2, 3, 4, 9, 10, 13, 14, 17, 18, 19, 20, 25, 26};
    for (int i = 0; i < kBlocks; ++i) {
        SceneBlock b;
        b.index = i;
        const float left = -6000 + (i % columns) * cellW + float(rng() % 60);
        const float bottom = -4242 + float(i / columns) * cellH + float(rng() % 40);
        const bool wide = i % 7 == 0;
        b.rect = {left, bottom, left + (wide ? 180.0f : 62.0f), bottom + 68};
        b.wide = wide;
        b.caption = QStringLiteral("Блок %1").arg(i);
        b.progId = QStringLiteral("Kuv.Bench%1.1").arg(i % 5);
        b.selected = i % 97 == 0;
        for (int n = 1; n <= 6; ++n) {
            SceneContact c;
            c.number = n;
            c.kind = n <= 3 ? 1 : 2;
            c.type = types[std::size_t(rng() % std::size(types))];
            c.fx = c.kind == 1 ? 0.0f : 1.0f;
            c.fy = 1.0f - float((n - 1) % 3 + 1) / 4.0f;
            c.name = QStringLiteral("Вход %1").arg(n);
            b.contacts.push_back(c);
        }
        s.blocks.push_back(std::move(b));
    }
    for (int i = 0; i < kLinks; ++i) {
        const SceneBlock& a = s.blocks[rng() % kBlocks];
        // Mostly to a neighbour, some across the page.
        const int j = i % 10 == 0 ? int(rng() % kBlocks) : std::clamp(a.index + int(rng() % 5) + 1, 0, kBlocks - 1);
        const SceneBlock& b = s.blocks[std::size_t(j)];
        SceneLink l;
        l.index = i;
        l.start = a.contactPoint(a.contacts[3 + rng() % 3]);
        l.end = b.contactPoint(b.contacts[rng() % 3]);
        l.curve = true;
        l.vertical = i % 13 == 0;
        l.selected = i % 50 == 0;
        l.color = l.selected ? 0x3333FF : 0x008000;
        l.label = l.selected ? i / 50 + 1 : 0;
        s.links.push_back(l);
    }
    return s;
}

// A plain widget that paints a face (as an operator-view indicator does).
class Dial final : public QWidget {
public:
    using QWidget::QWidget;
    int value = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(240, 240, 240));
        p.setPen(QPen(Qt::darkGray, 3));
        p.drawEllipse(rect().adjusted(10, 10, -10, -10));
        p.drawText(rect(), Qt::AlignCenter, QString::number(value));
    }
};

class PaperGL final : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;

protected:
    void paintGL() override {
        glClearColor(1.0f, 0.984f, 0.941f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timeMs(int runs, F&& f) {
    std::vector<double> t;
    f();    // warm-up: glyph caches, icons
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return medianMs(t);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_overlay needs an X display with GL (run it under xvfb-run)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

    QWidget face;
    face.resize(kWidth, kHeight);
    face.show();
    CGLScene gl;
    gl.Create(&face, 0, 0, kWidth, kHeight);
    if (!gl.HasGL()) {
        std::fprintf(stderr, "no compatibility-profile GL context on this display\n");
        return 2;
    }
    const Scene page = syntheticPage();
    gl.SetScene(page);
    ScenePainter painter;
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);

    std::printf("synthetic page: %d blocks, %d links, view %d x %d, median of %d frames\n", kBlocks, kLinks, kWidth,
                kHeight, runs);
    const float zooms[] = {1.0f, 0.0625f};
    for (float zoom : zooms) {
        gl.SetZoom(zoom);
        gl.SetPan(0, 0);
        const double glMs = timeMs(runs, [&] { gl.RenderNow(); });
        const SceneStats drawn = gl.LastStats();
        const ViewState view = gl.View();
        const double qpMs = timeMs(runs, [&] {
            QPainter p(&canvas);
            painter.paint(p, page, view);
        });
        std::printf("frame at zoom %-7g GL %9.2f ms   QPainter %9.2f ms   ratio GL/QPainter %5.2f"
                    "   (drawn: %d blocks, %d links, %d contacts)\n",
                    double(zoom), glMs, qpMs, qpMs > 0 ? glMs / qpMs : 0.0, drawn.blocks, drawn.links, drawn.contacts);
    }

    // Pick latency at random points of the view at zoom 1 (blocks, contacts,
    // links and paper), each point through both paths.
    gl.SetZoom(1.0f);
    std::mt19937 rng(7);
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 200; ++i) points.emplace_back(int(rng() % kWidth), int(rng() % kHeight));
    const ViewState view = gl.View();
    int agree = 0;
    for (const auto& [x, y] : points)
        agree += gl.PickSelection(x, y, 3) == PickPrimitives(page, view, float(x), float(y), 3) ? 1 : 0;
    const auto perPick = [&](auto&& pick) {
        return timeMs(runs, [&] {
                   for (const auto& [x, y] : points) pick(x, y);
               }) /
               double(points.size());
    };
    volatile int sink = 0;
    const double cpuMs = perPick([&](int x, int y) { sink = sink + PickScene(page, view, float(x), float(y), 3); });
    const double selMs = perPick([&](int x, int y) { sink = sink + gl.PickSelection(x, y, 3); });
    std::printf("pick at zoom 1       CPU %9.4f ms   GL selection %9.4f ms   ratio GL/CPU %7.1f"
                "   (%d of %zu points agree)\n",
                cpuMs, selMs, cpuMs > 0 ? selMs / cpuMs : 0.0, agree, points.size());

    // One indicator repainted beside the scene (as the operator view's are
    // while a project runs): our window against one holding a QOpenGLWidget.
    gl.SetScene(Scene{});
    gl.Render(true);
    Dial ours(&face);
    ours.setGeometry(kWidth - 420, kHeight - 320, 400, 300);
    ours.show();
    QWidget peerFace;
    peerFace.resize(kWidth, kHeight);
    PaperGL peerGL(&peerFace);
    peerGL.setGeometry(0, 0, kWidth, kHeight);
    Dial peer(&peerFace);
    peer.setGeometry(kWidth - 420, kHeight - 320, 400, 300);
    peerFace.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const auto repaintMs = [&](Dial& d) {
        return timeMs(runs * 4, [&] {
            ++d.value;
            d.repaint();
            QApplication::processEvents();
        });
    };
    const double oursMs = repaintMs(ours), peerMs = repaintMs(peer);
    std::printf("indicator repaint    ours %8.3f ms   QOpenGLWidget window %8.3f ms   ratio peer/ours %6.1f"
                "   (main window surface %s)\n",
                oursMs, peerMs, oursMs > 0 ? peerMs / oursMs : 0.0,
                face.windowHandle() && face.windowHandle()->surfaceType() == QSurface::RasterSurface ? "raster" : "GL");
    return 0;
}
