#pragma once
// CGLScene: the design view's page overlay. One per design view: a child
// widget of the view that draws the scene (blocks, contacts, links, tags, the
// grid and the rubber band) with fixed-function OpenGL into an offscreen
// framebuffer shown by a raster widget (compatibility profile 2.1, depth 16,
// stencil 8, texts through an FTGL texture font; the view's window stays a
// raster surface), or with the QPainter renderer of the same geometry where no
// GL context can be had (said once in the message pane). It answers which
// object is under a window point.
//
// All scenes draw with one context, one framebuffer, one font and one set of
// display lists, made with the first GL scene and freed with the last; each
// keeps only its pictures' textures and the frame it shows, and a hidden
// scene keeps no frame.
//
// The widget is transparent for the mouse: the view keeps its input. The
// scene is rebuilt from the host's tables on every pass (SetSource) or is a
// fixed scene (SetScene). Everything runs on the user-interface thread.
#include "OverlayScene.h"
#include "ScenePainter.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <memory>

class QPainter;
class QRect;
class QWidget;

namespace kuv {

class CGLScene {
public:
    CGLScene();
    ~CGLScene();
    CGLScene(const CGLScene&) = delete;
    CGLScene& operator=(const CGLScene&) = delete;

    // Creates the drawing widget as a child of the view's face covering
    // (left, top)-(right, bottom): GL when a compatibility-profile context can
    // be made on this display, else the QPainter renderer (the view draws
    // either way). Zoom 1. 0, or -1 without a parent.
    int Create(QWidget* view, int left, int top, int right, int bottom);
    // Releases the widget and this scene's share of the context.
    void Destroy();
    // Whether OpenGL draws (else QPainter).
    bool HasGL() const;
    // Whether a GL context with fixed-function drawing can be made here
    // (probed once per process; false on the offscreen platform).
    static bool GLAvailable();

    // The scene of a design view from the tables (not owned; null clears).
    void SetSource(const CCommon* common, HWND view);
    // A fixed scene (used when there is no source).
    void SetScene(overlay::Scene scene);
    // The scene of the next pass (rebuilt from the source when there is one).
    const overlay::Scene& CurrentScene();
    // What the next pass draws, in world units (overlay::DrawnExtent; width 0 when nothing).
    overlay::Rect DrawnExtent();

    // ---- camera and view state ------------------------------------------------------
    void SetViewportSize(int width, int height);
    void SetZoom(float zoom);
    float Zoom() const { return m_view.camera.zoom; }
    void SetPan(float x, float y);
    QPointF Pan() const { return {m_view.camera.panX, m_view.camera.panY}; }
    // The last mouse point (window pixels): the free end of the link being drawn.
    void SetMousePoint(int x, int y);
    QPoint MousePoint() const { return m_mouse; }
    // Rubber-band corners in world units; -1000000 parks them (no band).
    void SetRubberBand(float x1, float y1, float x2, float y2);
    const overlay::ViewState& View() const { return m_view; }
    const overlay::Camera& GetCamera() const { return m_view.camera; }
    overlay::Point ClientToScene(int x, int y) const { return m_view.camera.toWorld(float(x), float(y)); }
    void SetIconProvider(overlay::IconProvider provider);

    // ---- drawing --------------------------------------------------------------------
    // present: schedules a new frame with the selection highlight. !present:
    // draws into the current GL selection pass (no highlight, no swap); only
    // inside a GL pass.
    void Render(bool present = true);
    // Draws one frame now and waits for it to finish (tests, benchmarks).
    void RenderNow();
    // The last frame as drawn (GL: read back from the framebuffer).
    QImage GrabFrame();
    // Whether the GL widget keeps a drawn frame (never while it is hidden).
    bool HoldsFrame() const;
    // Counters of the last pass.
    overlay::SceneStats LastStats() const { return m_stats; }
    // The current view drawn by the QPainter renderer, scaled to size
    // (thumbnails, previews).
    QImage RenderThumbnail(const QSize& size);
    // The current view drawn by the QPainter renderer into target (printing).
    void Print(QPainter& painter, const QRect& target);
    // Draws a text at the origin of the current GL model-view with the scene's
    // font (see overlay::LayoutText); only inside a GL pass.
    void DrawText(const QString& text, bool centred, float scale, float maxWidth);

    // ---- picking --------------------------------------------------------------------
    // The pick name of the object at window point (x, y) (overlay::DecodePick),
    // or -1: the geometric test of contacts and blocks first, then the GL
    // selection pass with a size x size square (the CPU pass without GL).
    int Pick(int x, int y, int size);
    // The GL selection pass alone (-1 when nothing, or without GL): hits read
    // by name count from a buffer sized for every name, retried larger when
    // it overflows; the name of the hit with the smallest minimum depth.
    int PickSelection(int x, int y, int size);

    QWidget* widget() const;

private:
    struct Impl;
    friend struct Impl;
    std::unique_ptr<Impl> d;
    overlay::ViewState m_view;
    overlay::SceneStats m_stats;
    QPoint m_mouse;
};

} // namespace kuv
