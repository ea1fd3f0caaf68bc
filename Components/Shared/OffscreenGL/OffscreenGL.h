#pragma once
// OpenGL drawn into a framebuffer object of an offscreen context and shown as an
// image by a plain raster widget. A QOpenGLWidget would turn the whole top-level
// window it sits in into a GL composite (every repaint of any widget of that
// window through GL, a software rasteriser where there is no GPU); this keeps the
// window a raster surface and draws GL only when a frame is asked for.
// User-interface thread only.
#include <QImage>
#include <QSize>
#include <QString>
#include <QSurfaceFormat>
#include <QWidget>

#include <functional>
#include <memory>

class QOpenGLContext;

namespace kuv {

// The platforms without a screen (offscreen, minimal): no picture is seen, so a
// context that cannot be had there is nothing to tell the user.
bool ScreenlessPlatform();

// A context on an offscreen surface with one framebuffer object (colour, depth
// and stencil) of the size last asked.
class OffscreenGLContext {
public:
    OffscreenGLContext();
    ~OffscreenGLContext();
    OffscreenGLContext(const OffscreenGLContext&) = delete;
    OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

    // Makes the context and its surface; false with the reason when either
    // cannot be had or the context lacks framebuffer objects.
    bool create(const QSurfaceFormat& format, QString* why = nullptr);
    bool isValid() const;
    QOpenGLContext* context() const;
    // Current, with a framebuffer of size (device pixels, at least 1 x 1) bound;
    // the framebuffer is made again when the size changes.
    bool makeCurrent(QSize size);
    // Current with the framebuffer there is (the default one before the first).
    bool makeCurrent();
    void doneCurrent();
    bool isCurrent() const;
    QSize size() const;
    // The bound framebuffer as an opaque image, top row first (context current).
    QImage readBack() const;
    // Calls release with the context current (the caller's textures, lists),
    // then frees the framebuffer, the context and the surface. Idempotent.
    void destroy(const std::function<void()>& release = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// QOpenGLWidget's shape (initializeGL, paintGL, makeCurrent, grabFramebuffer)
// on a raster widget: a frame is drawn only after requestFrame(), a size change
// or a grab; other paint events show the kept frame.
class OffscreenGLWidget : public QWidget {
public:
    explicit OffscreenGLWidget(QWidget* parent = nullptr);
    ~OffscreenGLWidget() override;

    // Before the first initialize().
    void setFormat(const QSurfaceFormat& format) { m_format = format; }
    QSurfaceFormat format() const { return m_format; }
    // Makes the context once (initializeGL runs with it current); false with the
    // reason when no context can be had here.
    bool initialize(QString* why = nullptr);
    bool isValid() const { return m_gl.isValid(); }
    QOpenGLContext* context() const { return m_gl.context(); }
    // Current with a framebuffer of the widget's device size bound.
    bool makeCurrent();
    void doneCurrent() { m_gl.doneCurrent(); }
    // Schedules a new frame (what update() is to QOpenGLWidget).
    void requestFrame();
    // Draws a frame now; false without a context.
    bool renderNow();
    // Draws a frame now and returns it (null without a context).
    QImage grabFramebuffer();
    // The last frame drawn.
    const QImage& frame() const { return m_frame; }
    // Calls release with the context current, then frees the context.
    void releaseGL(const std::function<void()>& release = {});

protected:
    virtual void initializeGL() {}
    virtual void paintGL() = 0;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QSize deviceSize() const;
    OffscreenGLContext m_gl;
    QSurfaceFormat m_format;
    QImage m_frame;
    bool m_due = true, m_initialized = false, m_failed = false;
};

} // namespace kuv
