/*
 * Draws OpenGL into a framebuffer of an offscreen context and hands the result to a plain widget
 * as an image. The widget owns the context and makes it when a frame or makeCurrent() first needs
 * it. A frame binds a framebuffer of the widget's device size, runs paintGL, reads the pixels back
 * and lets the context go. Painting then shows the kept image until a frame is due or the size
 * differs. GL objects can be freed only with their context current, so destroy() makes it current
 * first.
 */
#include "OffscreenGL.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPaintEvent>
#include <QPainter>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace kuv {

bool ScreenlessPlatform() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

struct OffscreenGLContext::Impl {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

OffscreenGLContext::OffscreenGLContext() : d(std::make_unique<Impl>()) {}

OffscreenGLContext::~OffscreenGLContext() { destroy(); }

bool OffscreenGLContext::create(const QSurfaceFormat& format, QString* why) {
    destroy();
    // After an early failure the locals still own what was made, and returning frees it; destroy()
    // matters for the last check, where d already owns both.
    const auto fail = [&](const char* reason) {
        if (why) *why = QString::fromUtf8(reason);
        destroy();
        return false;
    };
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create()) return fail("контекст OpenGL не создан");
    auto surface = std::make_unique<QOffscreenSurface>();
    // The format the context really got, which may differ from the one asked, so that surface and
    // context match.
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid()) return fail("поверхность OpenGL вне экрана не создана");
    if (!context->makeCurrent(surface.get())) return fail("контекст OpenGL не становится текущим");
    // The query needs a current context, so it comes before doneCurrent().
    const bool fbo = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    context->doneCurrent();
    d->context = std::move(context);
    d->surface = std::move(surface);
    if (!fbo) return fail("нет буферов кадра OpenGL");
    return true;
}

bool OffscreenGLContext::isValid() const { return d->context != nullptr; }

QOpenGLContext* OffscreenGLContext::context() const { return d->context.get(); }

bool OffscreenGLContext::makeCurrent() {
    if (!d->context || !d->context->makeCurrent(d->surface.get())) return false;
    if (d->fbo) d->fbo->bind();
    return true;
}

bool OffscreenGLContext::makeCurrent(QSize size) {
    size = size.expandedTo(QSize(1, 1));
    if (!d->context || !d->context->makeCurrent(d->surface.get())) return false;
    if (!d->fbo || d->fbo->size() != size) {
        // The old framebuffer goes first; when the new one fails none is left, and the next call
        // tries again.
        d->fbo.reset();
        auto fbo = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
        if (!fbo->isValid()) {
            d->context->doneCurrent();
            return false;
        }
        d->fbo = std::move(fbo);
    }
    return d->fbo->bind();
}

void OffscreenGLContext::doneCurrent() {
    // Another context that is current by now is left alone.
    if (d->context && QOpenGLContext::currentContext() == d->context.get()) {
        if (d->fbo) d->fbo->release();
        d->context->doneCurrent();
    }
}

bool OffscreenGLContext::isCurrent() const {
    return d->context && QOpenGLContext::currentContext() == d->context.get();
}

QSize OffscreenGLContext::size() const { return d->fbo ? d->fbo->size() : QSize(); }

QImage OffscreenGLContext::readBack() const {
    if (!d->fbo || !isCurrent()) return {};
    const QSize s = d->fbo->size();
    QImage img(s, QImage::Format_RGBA8888);
    if (img.isNull()) return {};
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, s.width(), s.height(), GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
    // The face is opaque whatever alpha the drawing left behind.
    for (int y = 0; y < s.height(); ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < s.width(); ++x) row[x * 4 + 3] = 0xFF;
    }
    // OpenGL's first row is the bottom one, so the image is flipped.
    return std::move(img).mirrored().convertToFormat(QImage::Format_RGB32);
}

void OffscreenGLContext::destroy(const std::function<void()>& release) {
    if (!d->context) return;
    if (d->context->makeCurrent(d->surface.get())) {
        if (release) release();
        d->fbo.reset();
        d->context->doneCurrent();
    }
    // When the context could not be made current, release was not called and the framebuffer is
    // still here to drop.
    d->fbo.reset();
    d->context.reset();
    d->surface.reset();
}

// ---- the widget -------------------------------------------------------------------------------------

OffscreenGLWidget::OffscreenGLWidget(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to cover the area even without a
    // frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

OffscreenGLWidget::~OffscreenGLWidget() { m_gl.destroy(); }

bool OffscreenGLWidget::initialize(QString* why) {
    if (m_gl.isValid()) return true;
    // One failure is remembered: no later call tries again, not even after releaseGL().
    if (m_failed) {
        if (why) *why = QStringLiteral("контекст OpenGL не создан");
        return false;
    }
    if (!m_gl.create(m_format, why) || !m_gl.makeCurrent(deviceSize())) {
        m_failed = true;
        m_gl.destroy();
        return false;
    }
    if (!m_initialized) {
        m_initialized = true;
        initializeGL();
    }
    m_gl.doneCurrent();
    return true;
}

QSize OffscreenGLWidget::deviceSize() const {
    // At a ratio of 1.5 a width of 101 gives 151.5, rounded to 152.
    const qreal dpr = devicePixelRatioF();
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr))).expandedTo(QSize(1, 1));
}

bool OffscreenGLWidget::makeCurrent() { return initialize() && m_gl.makeCurrent(deviceSize()); }

void OffscreenGLWidget::requestFrame() {
    m_due = true;
    update();
}

bool OffscreenGLWidget::renderNow() {
    if (!makeCurrent()) return false;
    paintGL();
    m_frame = m_gl.readBack();
    // With the ratio set, the painter shows the device pixels at the widget's logical size.
    m_frame.setDevicePixelRatio(devicePixelRatioF());
    m_gl.doneCurrent();
    m_due = false;
    return true;
}

QImage OffscreenGLWidget::grabFramebuffer() { return renderNow() ? m_frame : QImage(); }

void OffscreenGLWidget::releaseGL(const std::function<void()>& release) {
    m_gl.destroy(release);
    m_frame = QImage();
    m_due = true;
    // A new context has none of the old one's objects, so initializeGL has to run again for it.
    m_initialized = false;
}

void OffscreenGLWidget::paintEvent(QPaintEvent* e) {
    // The size test also catches a changed pixel ratio.
    if (m_due || m_frame.isNull() || m_frame.size() != deviceSize()) renderNow();
    QPainter p(this);
    if (m_frame.isNull()) p.fillRect(e->rect(), palette().window());
    else p.drawImage(QPoint(0, 0), m_frame);
}

void OffscreenGLWidget::resizeEvent(QResizeEvent* e) {
    m_due = true;
    QWidget::resizeEvent(e);
}

} // namespace kuv
