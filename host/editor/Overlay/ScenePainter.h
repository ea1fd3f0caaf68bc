#pragma once
// The QPainter renderer of the design view's scene: the same geometry, colours
// and level-of-detail rules as the GL renderer. Used where no GL context can
// be had (offscreen, machines without GL) and for printing and thumbnails.
#include "OverlayScene.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QSize>

#include <functional>

class QPainter;

namespace kuv::overlay {

// The picture of a component by ProgID; a null image gives the default icon.
using IconProvider = std::function<QImage(const QString& progId)>;

// The program's default component icon (32 x 32, ARGB32).
QImage DefaultComponentIcon();
// The scene's text font: "Arial" (Liberation Sans through fontconfig) at 32 pixels.
QFont SceneFont();

class ScenePainter {
public:
    ScenePainter();

    void setIconProvider(IconProvider provider) { m_icons = std::move(provider); }

    // Draws the scene into a painter whose device shows the view's viewport
    // (view.camera.width x height pixels from the device's origin). The
    // painter's state is restored afterwards.
    SceneStats paint(QPainter& painter, const Scene& scene, const ViewState& view);
    // The scene drawn into a new ARGB32 image of the viewport's size.
    QImage render(const Scene& scene, const ViewState& view);

    // Text metrics of the scene font (font units).
    const TextMetrics& metrics() const { return m_metrics; }

private:
    const QImage& iconOf(const QString& progId);
    void drawText(QPainter& p, const QString& text, Point at, bool centred, float scale, float maxWidth);

    QFont m_font;
    TextMetrics m_metrics;
    IconProvider m_icons;
    QHash<QString, QImage> m_iconCache;
    float m_zoom = 1.0f;
};

} // namespace kuv::overlay
