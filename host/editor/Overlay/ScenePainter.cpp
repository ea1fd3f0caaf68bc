/*
 * Paints a design-view scene with QPainter, either into an image of its own or on a painter handed
 * in. Control runs through paint: background and grid first, then GroupBoxes, then links with
 * their tags, then the other blocks, and last the selection band, so later passes cover earlier
 * ones. Shapes are drawn in world units under a transform that flips y, while texts and icons are
 * mapped to window pixels and drawn upright. paint stores the zoom in a member that drawText
 * reads, so text has to be drawn from within paint. Font metrics and converted icons are kept
 * between calls.
 */
#include "ScenePainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace kuv::overlay {

namespace {

QColor rgba(float r, float g, float b, float a) { return QColor::fromRgbF(r, g, b, a); }
// The lowest byte is red: 0x3333FF gives red 255, green 51, blue 51. The top byte is ignored;
// opacity comes from a, where 0.5 becomes 128.
QColor fromRef(std::uint32_t c, float a) {
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF), int(std::lround(a * 255)));
}
QColor fromRgb(Rgb c, float a) { return QColor(c.r, c.g, c.b, int(std::lround(a * 255))); }

// The vertices of a disc of slices segments (as the GL utility library lays them out).
QPolygonF disc(Point c, float radius, int slices) {
    // The first vertex lies straight above the centre in world terms, so 4 slices give a square
    // standing on its corner, not an upright one.
    QPolygonF p;
    for (int i = 0; i < slices; ++i) {
        const double a = 2 * M_PI * i / slices;
        p << QPointF(c.x + radius * std::sin(a), c.y + radius * std::cos(a));
    }
    return p;
}

// QRectF calls its smaller y the top, here the world's lower edge. The height stays positive, and
// the y flip is left to the painter's transform.
QRectF qrect(const Rect& r) { return QRectF(r.left, r.bottom, r.width(), r.height()); }

// A cosmetic pen's width counts in window pixels whatever the transform. The floor of 1 keeps thin
// lines visible: a link at zoom 0.25 asks for 0.75 and gets 1.
QPen cosmetic(const QColor& c, float width) {
    QPen pen(c, std::max(width, 1.0f));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

QImage DefaultComponentIcon() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(200, 210, 230));
    p.drawRoundedRect(QRectF(5.5, 7.5, 21, 17), 3, 3);
    p.setBrush(QColor(90, 120, 180));
    p.drawRect(QRectF(10.5, 12.5, 11, 7));
    return img;
}

// The pixel size of 32 is the face size TextMetrics is defined for, and drawText multiplies by the
// same 32. Change them together, or measured and drawn widths drift apart.
QFont SceneFont() {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(32);
    return f;
}

// Text is measured at face size 32, independent of zoom, so line breaks stay put while zooming.
// The lambda shares ownership of the metrics object because it outlives this constructor.
ScenePainter::ScenePainter() : m_font(SceneFont()) {
    auto fm = std::make_shared<QFontMetricsF>(m_font);
    m_metrics.width = [fm](const QString& s) { return float(fm->horizontalAdvance(s)); };
    m_metrics.qHeight = float(fm->boundingRect(QStringLiteral("Q")).height());
}

// A missing provider or a null image leads to the default icon, which is cached as well, so the
// provider is asked once per progId. The reference points into the cache; paint is done with it
// before the next lookup.
const QImage& ScenePainter::iconOf(const QString& progId) {
    auto it = m_iconCache.find(progId);
    if (it != m_iconCache.end()) return *it;
    QImage img = m_icons ? m_icons(progId) : QImage();
    if (img.isNull()) img = DefaultComponentIcon();
    return *m_iconCache.insert(progId, img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// The layout is made in world units, then each line's origin is mapped to the window and the
// glyphs are drawn without the world transform, whose negative y scale would mirror them. The pen
// set by the caller gives the text colour.
void ScenePainter::drawText(QPainter& p, const QString& text, Point at, bool centred, float scale, float maxWidth) {
    if (text.isEmpty()) return;
    const std::vector<TextLine> lines = LayoutText(text, centred, scale, maxWidth, m_metrics);
    const QTransform world = p.transform();
    const double px = 32.0 * scale * m_zoom;
    // Text under half a pixel is skipped: a caption of scale 0.4 at zoom 0.03 would be 0.384
    // pixels.
    if (px < 0.5) return;
    p.save();
    p.resetTransform();
    QFont f = m_font;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    p.setFont(f);
    // Font sizes are whole pixels, so the rest is made up by scaling. Scale 0.4 at zoom 1 wants
    // 12.8, takes 13, and the factor 0.985 is close enough to draw directly; at zoom 0.5 it wants
    // 6.4, takes 6 and is stretched by 1.067.
    const double fit = px / f.pixelSize();
    for (const TextLine& line : lines) {
        const QPointF origin = world.map(QPointF(at.x + line.x, at.y + line.y));
        if (std::fabs(fit - 1.0) < 0.02) {
            p.drawText(origin, line.text);
        } else {
            p.save();
            p.translate(origin);
            p.scale(fit, fit);
            p.drawText(QPointF(0, 0), line.text);
            p.restore();
        }
    }
    p.restore();
}

QImage ScenePainter::render(const Scene& scene, const ViewState& view) {
    // At least 1 x 1, because a QImage of zero size is null and cannot be painted on.
    QImage img(std::max(view.camera.width, 1), std::max(view.camera.height, 1), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    paint(p, scene, view);
    p.end();
    return img;
}

// The counters cover what passes culling, not what the scene holds. The painter's state is saved
// on entry and restored at the end, so the caller's pen, brush and transform survive.
SceneStats ScenePainter::paint(QPainter& p, const Scene& scene, const ViewState& view) {
    SceneStats stats;
    const Camera& cam = view.camera;
    const float zoom = cam.zoom;
    // Must precede the first drawText, which derives its pixel size from it.
    m_zoom = zoom;
    const Rect visible = cam.visibleWorld();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRect(0, 0, cam.width, cam.height), rgba(1.0f, 0.984f, 0.941f, 1.0f));
    QTransform t;
    // Points are scaled first and shifted afterwards, so the pan is in window pixels. In an 800 x
    // 600 view at zoom 2 without pan, world (100, 50) lands at (600, 200).
    t.translate(cam.width / 2.0 - cam.panX, cam.height / 2.0 - cam.panY);
    t.scale(zoom, -zoom);
    p.setTransform(t);
    p.setBrush(Qt::NoBrush);

    // Grid: border and axes, then major and minor lines inside the visible part.
    const PageArea& a = scene.page;
    {
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor edge = rgba(0.6f, 0.6f, 0.6f, 0.8f);
        p.setPen(cosmetic(edge, 2));
        p.drawRect(QRectF(a.left, a.bottom, a.right - a.left, a.top - a.bottom));
        p.drawLine(QPointF(a.left, 0), QPointF(a.right, 0));
        p.drawLine(QPointF(0, a.bottom), QPointF(0, a.top));
        // The grid lies on the paper only: its colours are blended with the
        // paper here and drawn opaque (the raster engine blends narrow vertical
        // spans slowly).
        const QColor paper = rgba(1.0f, 0.984f, 0.941f, 1.0f);
        // Mixes the line grey with the paper by hand: at alpha 0.6 the red part is 0.6 x 0.6 + 0.4
        // x 1 = 0.76.
        const auto onPaper = [&](float alpha) {
            const QColor g = rgba(0.6f, 0.6f, 0.6f, 1);
            const auto mix = [&](float c, float b) { return alpha * c + (1 - alpha) * b; };
            return QColor::fromRgbF(mix(g.redF(), paper.redF()), mix(g.greenF(), paper.greenF()), mix(g.blueF(), paper.blueF()));
        };
        const int step = GridStep(zoom), minor = step / 10;
        const QPen majorPen = cosmetic(onPaper(0.6f), 1), minorPen = cosmetic(onPaper(0.4f), 1);
        // Clamps line positions to the visible part of the page. When the page is out of view the
        // start exceeds the end and the loops below do not run.
        const float x0 = std::max<float>(a.left, visible.left), x1 = std::min<float>(a.right, visible.right);
        const float y0 = std::max<float>(a.bottom, visible.bottom), y1 = std::min<float>(a.top, visible.top);
        // Minor lines go first so that major lines cross over them.
        for (int pass = 0; pass < 2; ++pass) {
            const int s = pass == 0 ? minor : step;
            p.setPen(pass == 0 ? minorPen : majorPen);
            // Starts at the first multiple of s not left of x0: -130 with s = 25 gives -125. Zero
            // is left out because the axis is already drawn there, and the minor pass leaves
            // multiples of step to the major pen.
            for (int v = int(std::ceil(x0 / s)) * s; v <= x1; v += s) {
                if (v == 0 || (pass == 0 && v % step == 0)) continue;
                p.drawLine(QPointF(v, a.bottom), QPointF(v, a.top));
            }
            for (int v = int(std::ceil(y0 / s)) * s; v <= y1; v += s) {
                if (v == 0 || (pass == 0 && v % step == 0)) continue;
                p.drawLine(QPointF(a.left, v), QPointF(a.right, v));
            }
        }
        p.setRenderHint(QPainter::Antialiasing, true);
    }

    // Pass 1: GroupBox blocks.
    p.setPen(Qt::NoPen);
    for (const SceneBlock& g : scene.groups) {
        if (!IsBlockVisible(g.rect, visible)) continue;
        ++stats.blocks;
        const float w = g.rect.width();
        // The handles lie outside the block and are left out in a pick pass, where present is
        // false.
        if (g.selected && view.present) {
            p.setBrush(rgba(1.0f, 1.0f, 0.7f, 1.0f));
            for (const Handle& h : GroupHandles(g.rect))
                for (const Rect& part : h.parts) p.drawRect(qrect(part));
        }
        // Moves a channel 70 percent of the way to white: 0 becomes 0.7, 0.5 becomes 0.85, and 1
        // stays 1.
        const auto light = [](float c) { return 1.0f - (1.0f - c) * 0.3f; };
        const QColor back = fromRef(g.backColor, 1);
        p.setBrush(rgba(light(float(back.redF())), light(float(back.greenF())), light(float(back.blueF())), 0.9f));
        p.drawRect(qrect(g.rect));
        p.setBrush(fromRef(g.backColor, 0.5f));
        // The caption bar, 23 units high and inset by 1, runs along the lower edge in the drawing,
        // since rect.bottom is the smaller world y.
        p.drawRect(QRectF(g.rect.left + 1, g.rect.bottom + 1, w - 2, 23));
        p.setPen(rgba(0, 0, 0, 0.9f));
        drawText(p, g.caption, {g.rect.left + w / 2, g.rect.bottom + 12}, true, 0.4f, 0);
        // Text needs a pen, but the next group's rectangles must have no outline.
        p.setPen(Qt::NoPen);
    }

    // Pass 2: links and tags, in link order.
    std::size_t ti = 0;
    const auto drawTag = [&](const SceneTag& tag) {
        const std::array<Point, 6> hex = TagOutline(tag.at, tag.secondEnd);
        QPolygonF poly;
        float minX = hex[0].x, maxX = hex[0].x;
        for (const Point& q : hex) {
            poly << QPointF(q.x, q.y);
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
        }
        // The x range comes from the hexagon; vertically a margin of 6 units around the contact
        // decides.
        if (maxX < visible.left || minX > visible.right || tag.at.y + 6 < visible.bottom || tag.at.y - 6 > visible.top)
            return;
        ++stats.tags;
        p.setPen(Qt::NoPen);
        p.setBrush(fromRef(tag.fill, 0.8f));
        p.drawPolygon(poly);
        if (zoom > 0.75f) {
            p.setBrush(Qt::NoBrush);
            p.setPen(cosmetic(fromRef(tag.outline, 0.95f), 2));
            p.drawPolygon(poly);
            p.setPen(rgba(0, 0, 0, 1));
            // Repeats the shift of TagOutline, so the text follows the hexagon on either side;
            // both places must change together.
            const float ox = tag.at.x + (tag.secondEnd ? -105.005f : 1.015f);
            drawText(p, tag.text, {ox + 10.5f, tag.at.y + 1}, false, 0.2f, 86);
        }
    };
    // Merges two lists by link index: tags of lower links are drawn before this link, its own tags
    // after it. With links 3 and 7 and tags of 2 and 5, the order is tag 2, link 3, tag 5, link 7.
    // The tags catch up before the culling test, so a link out of view does not upset the order.
    for (const SceneLink& l : scene.links) {
        while (ti < scene.tags.size() && scene.tags[ti].link < l.index) drawTag(scene.tags[ti++]);
        const std::vector<Point> ctrl = ControlPoints(l.start, l.end, l.vertical);
        const Rect box = ControlBox(ctrl);
        // A margin of 15 window pixels in world units, 30 at zoom 0.5, leaves room for the line
        // width. The curve lies inside its control box, so the test does not drop a visible one.
        const float pad = 15 / zoom;
        if (!Rect{box.left - pad, box.bottom - pad, box.right + pad, box.top + pad}.intersects(visible)) continue;
        ++stats.links;
        const std::vector<Point> line = CurvePolyline(ctrl);
        QPolygonF poly;
        for (const Point& q : line) poly << QPointF(q.x, q.y);
        p.setBrush(Qt::NoBrush);
        // Since a cosmetic pen ignores the transform, the zoom factor is applied here to keep
        // links 3 world units wide.
        QPen pen = cosmetic(fromRef(l.color, 0.8f), 3 * zoom);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(poly);
        if (zoom >= 1.0f && l.label > 0) {
            const Point m = LabelPoint(ctrl);
            p.setPen(Qt::NoPen);
            p.setBrush(fromRef(l.color, 0.8f));
            p.drawRect(QRectF(m.x - 12, m.y - 5.5, 24, 10));
            p.setPen(rgba(0, 0, 0, 0.8f));
            drawText(p, QString::number(l.label), m, true, 0.3f, 0);
        }
    }
    while (ti < scene.tags.size()) drawTag(scene.tags[ti++]);

    // Pass 3: the other blocks.
    const QColor grey = rgba(0.5f, 0.5f, 0.5f, 0.8f);
    for (const SceneBlock& b : scene.blocks) {
        if (!IsBlockVisible(b.rect, visible)) continue;
        ++stats.blocks;
        const float L = b.rect.left, B = b.rect.bottom, w = b.rect.width(), h = b.rect.height();
        p.setPen(Qt::NoPen);
        if (b.selected && view.present) {
            const QColor frame = b.primary ? rgba(1, 0.4f, 0, 0.8f) : rgba(1, 0.2f, 0.2f, 0.8f);
            p.setBrush(frame);
            // A filled rectangle 3 units larger on each side; the body drawn over it leaves the
            // rim as the frame.
            p.drawRect(QRectF(L - 3, B - 3, w + 6, h + 6));
            if (zoom >= 0.5f) {
                for (const SceneContact& c : b.contacts) {
                    if (!c.isDrawnKind()) continue;
                    const bool square = c.type == 19 || c.type == 20;
                    // A halo of radius 10 under the contact's disc of radius 6. Types 19 and 20
                    // get 4 slices to match their square marker.
                    p.drawPolygon(disc(b.contactPoint(c), 10, square ? 4 : 16));
                }
            }
        }
        p.setBrush(rgba(0.14f, 0.14f, 0.14f, 0.8f));
        p.drawRect(QRectF(L, B, w, h));
        p.setBrush(b.isDebug ? rgba(0.99f, 0.6f, 0.6f, 0.99f) : rgba(0.9f, 0.9f, 0.9f, 0.8f));
        // Inset by 1 on the dark rectangle, which leaves a border one unit wide.
        p.drawRect(QRectF(L + 1, B + 1, w - 2, h - 2));
        if (zoom >= 0.5f) {
            if (zoom > 0.75f) {
                p.setPen(cosmetic(grey, 2));
                p.drawLine(QPointF(L + w / 2 - 19, B + 1), QPointF(L + w / 2 - 19, B + h - 1));
                p.drawLine(QPointF(L + w / 2 + 19, B + 1), QPointF(L + w / 2 + 19, B + h - 1));
            }
            p.setPen(zoom >= 0.75f ? rgba(0, 0, 0, 0.9f) : rgba(0.4f, 0.4f, 0.4f, 0.5f));
            // Scale and rise equal kCaptionScale and kCaptionRise, the values declared for the
            // drawn extent; if they differ, zoom to fit misjudges the captions.
            drawText(p, b.caption, {L + w / 2, B + h + 9}, true, 0.4f, 0);
        }
        if (b.wide) {
            // Extra box size per side by zoom: 1 up to zoom 1, 0.5 from 1.5 to 3, otherwise 0, for
            // example at 1.2 or 4.
            const float widen = zoom <= 1.0f ? 1.0f : (zoom >= 1.5f && zoom <= 3.0f ? 0.5f : 0.0f);
            for (const SceneContact& c : b.contacts) {
                if (c.kind != 1 && c.kind != 2) continue;
                const float cy = B + h * c.fy;
                // For a block 200 wide the left box runs from 12 to 76 and the right one from 124
                // to 188; the text wraps at 0.32 x 200 - 4 = 60.
                const float x0 = L + w * (c.kind == 1 ? 0.06f : 0.62f), x1 = L + w * (c.kind == 1 ? 0.38f : 0.94f);
                const QRectF box(x0 - widen, cy - 8 - widen, x1 - x0 + 2 * widen, 16 + 2 * widen);
                p.setPen(Qt::NoPen);
                p.setBrush(zoom <= 0.75f ? rgba(0.4f, 0.4f, 0.4f, 0.5f) : rgba(0.14f, 0.14f, 0.14f, 0.8f));
                p.drawRect(box);
                if (zoom >= 1.0f) {
                    p.setBrush(Qt::NoBrush);
                    p.setPen(cosmetic(grey, 1));
                    p.drawRect(box);
                    p.setPen(rgba(0.98f, 0.98f, 0.98f, 1));
                    // From zoom 3 the longer description replaces the name at half the scale, so
                    // more of it fits in the same box.
                    const bool desc = zoom >= 3.0f;
                    drawText(p, desc ? c.description : c.name, {(x0 + x1) / 2, cy}, true, desc ? 0.15f : 0.3f,
                             0.32f * w - 4);
                }
            }
        }
        {
            const QImage& icon = iconOf(b.progId);
            const QRectF target(L + w / 2 - 16, B + h / 2 - 16, icon.width(), icon.height());
            const QTransform world = p.transform();
            p.save();
            p.resetTransform();
            // QRectF::bottom is the larger y, which is the upper edge in the y-up world, so this
            // maps to the image's top left corner in the window.
            const QPointF tl = world.map(QPointF(target.left(), target.bottom()));
            p.drawImage(QRectF(tl.x(), tl.y(), icon.width() * zoom, icon.height() * zoom), icon);
            p.restore();
        }
        // These tests mirror IsContactDrawn, which picking relies on. Keep them in step, or
        // contacts could be picked that are not shown.
        if (zoom >= 0.5f) {
            for (const SceneContact& c : b.contacts) {
                if (!c.isDrawnKind()) continue;
                const ContactMarker& m = MarkerOf(c.type);
                if (!m.drawn) continue;
                ++stats.contacts;
                const Point at = b.contactPoint(c);
                p.setPen(Qt::NoPen);
                if (m.square) {
                    p.setBrush(fromRgb(m.outline, 1));
                    p.drawPolygon(disc(at, 6, 4));
                } else {
                    p.setBrush(fromRgb(m.fill, 0.95f));
                    p.drawPolygon(disc(at, 6, 16));
                }
                if (zoom > 0.75f) {
                    if (!m.square) {
                        p.setBrush(Qt::NoBrush);
                        p.setPen(cosmetic(fromRgb(m.outline, 0.7f), 2));
                        p.drawPolygon(disc(at, 6, 16));
                    }
                    p.setPen(rgba(0.13f, 0.13f, 0.13f, 0.8f));
                    drawText(p, QString::fromUtf8(m.letter), at, true, 0.3f, 0);
                }
                // The offset of 6 is the marker's radius, which puts the sign to the right of a
                // left contact, inside the block.
                if (zoom > 1.0f && c.kind == 1 && c.sigma) {
                    p.setPen(rgba(0, 0, 0, 0.9f));
                    drawText(p, QString(QChar(0x01A9)), {at.x + 6, at.y}, false, 0.2f, 0);
                }
            }
        }
    }

    if (view.hasBand()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(cosmetic(rgba(0, 0, 0, 0.5f), 2));
        const auto& c = view.band;
        // Drawn as a polygon from two opposite corners, so the band may be dragged in any
        // direction without sorting its coordinates.
        p.drawPolygon(QPolygonF({QPointF(c[0], c[1]), QPointF(c[2], c[1]), QPointF(c[2], c[3]), QPointF(c[0], c[3])}));
    }
    p.restore();
    return stats;
}

} // namespace kuv::overlay
