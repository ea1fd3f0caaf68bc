/*
 * Draws the page scheme (groups, links, tags and blocks) in a child widget and finds the object
 * under a point. Create chooses between two paths: one OpenGL context shared by all GL scenes,
 * whose frames are read back and shown as images, or a QPainter fallback. Render(true) marks a
 * frame as due, and the next paint event makes the context current, fetches the scene and runs
 * GLRenderer::draw. PickSelection runs the same draw in selection mode, so what is seen and what
 * can be hit come from one routine. The renderer is shared, so each scene hands it its own
 * textures before a pass, and Destroy gives up the scene's share of the context.
 */
#include "CGLScene.h"

#include <hostcore/Common.h>
#include <kuv/eventlog.h>

#include <OffscreenGL.h>

#include <QGuiApplication>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>
#include <FTGL/ftgl.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace kuv {

using namespace overlay;

namespace {

// Used both by the probe and by the shared context, so the probe tests what will later be asked
// for. The compatibility profile is needed because the renderer relies on glBegin, display lists,
// evaluators and GL_SELECT, which a core profile lacks.
QSurfaceFormat sceneFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(2, 1);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setDepthBufferSize(16);
    f.setStencilBufferSize(8);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

// The file of "Arial" as fontconfig resolves it (Liberation Sans on Debian).
std::string sceneFontFile() {
    // Stays empty when fontconfig finds nothing; init() then leaves the font unset and drawText
    // draws no text.
    std::string path;
    if (FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Arial"))) {
        // Both substitutions have to come before FcFontMatch: they apply the configured aliases
        // and fill in the defaults that the matching works with.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
            FcChar8* file = nullptr;
            // The returned string belongs to the match pattern, so it is copied into path before
            // that pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    return path;
}

void color(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
// The lowest byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128/255 and blue 1.
void colorRef(std::uint32_t c, float a) {
    glColor4f(float(c & 0xFF) / 255.f, float(c >> 8 & 0xFF) / 255.f, float(c >> 16 & 0xFF) / 255.f, a);
}
void colorRgb(Rgb c, float a) { glColor4f(c.r / 255.f, c.g / 255.f, c.b / 255.f, a); }

// The corners run counter-clockwise for x0 < x1 and y0 < y1. Callers must keep that order, since
// init() turns on back-face culling and a quad mirrored in one direction would vanish.
void quad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// One scene's component pictures as textures of the shared context (each
// scene has its own provider).
struct IconTextures {
    IconProvider icons;
    // ids and sizes are filled together by iconTexture under the same progId, so a picture with an
    // id also has its size here.
    QHash<QString, GLuint> ids;
    QHash<QString, QSize> sizes;

    // With the context current.
    void release() {
        // Texture ids mean something only within their context, hence the need for it to be
        // current. Clearing the maps makes a later draw load the pictures again instead of using
        // deleted ids.
        for (GLuint id : std::as_const(ids)) glDeleteTextures(1, &id);
        ids.clear();
        sizes.clear();
    }
};

// The fixed-function renderer. Every call runs with its context current; the
// pictures come from the scene's textures set before a pass.
class GLRenderer {
public:
    bool ready = false;
    IconTextures* iconCache = nullptr;

    // Sets the state that later passes take for granted and do not set again, such as blending and
    // culling. A pass that changes any of it must put it back.
    void init(QOpenGLContext*) {
        glShadeModel(GL_SMOOTH);
        glEnable(GL_POLYGON_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_DEPTH_TEST);
        glClearColor(1.0f, 0.984f, 0.941f, 1.0f);
        const std::string file = sceneFontFile();
        if (!file.empty()) {
            font = std::make_unique<FTTextureFont>(file.c_str());
            // 32 points at 72 dpi make the face 32 units high, so a text scale of 0.4 gives
            // letters of 12.8 world units. A font that fails to load is dropped and the scene is
            // drawn without texts.
            if (font->Error() || !font->FaceSize(32, 72)) font.reset();
        }
        if (font) {
            // The lambda keeps a bare pointer to the font, so metrics.width may be called only
            // while the font lives.
            metrics.width = [f = font.get()](const QString& s) {
                const std::wstring w = s.toStdWString();
                return f->Advance(w.c_str());
            };
            const FTBBox q = font->BBox(L"Q");
            metrics.qHeight = q.Upper().Yf() - q.Lower().Yf();
        }
        quadric = gluNewQuadric();
        // Five lists with consecutive ids, addressed as lists + 0 to lists + 4 in draw(); adding
        // one means changing this count and the one in release().
        lists = glGenLists(5);
        // Four slices put the corners on the axes, so the "square" markers stand on a corner:
        // radius 6 gives corners at (0, 6), (6, 0), (0, -6) and (-6, 0).
        const auto discList = [&](GLuint id, double radius, int slices) {
            glNewList(id, GL_COMPILE);
            gluDisk(quadric, 0, radius, slices, 1);
            glEndList();
        };
        discList(lists + 0, 6, 16);     // contact marker
        discList(lists + 1, 6, 4);      // square contact marker
        discList(lists + 2, 10, 16);    // selection disc
        discList(lists + 3, 10, 4);
        // Outline of the round marker: the same radius 6 and 16 steps as list 0, so the line
        // follows the edge of the disc.
        glNewList(lists + 4, GL_COMPILE);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < 16; ++i) {
            const double a = 2 * M_PI * i / 16;
            glVertex2d(6 * std::sin(a), 6 * std::cos(a));
        }
        glEnd();
        glEndList();
        ready = true;
    }

    void release() {
        // Without a finished init() there is nothing to free, and a second call does nothing. Past
        // this point the context must be current, because the font and the lists own GL objects.
        if (!ready) return;
        font.reset();
        if (lists) glDeleteLists(lists, 5);
        lists = 0;
        if (quadric) gluDeleteQuadric(quadric);
        quadric = nullptr;
        layouts.clear();
        ready = false;
    }

    // Projection and model-view of a pass; pick: a pick square around window point (x, y).
    void setProjection(const Camera& cam, int deviceWidth, int deviceHeight, bool pick, float x, float y, int size) {
        glViewport(0, 0, deviceWidth, deviceHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (pick) {
            // Window y grows downwards and GL's upwards, hence cam.height - y. The pick matrix
            // must come before glOrtho, as it narrows the finished projection to the square around
            // the point.
            GLint vp[4] = {0, 0, cam.width, cam.height};
            gluPickMatrix(x, cam.height - y, size, size, vp);
        }
        // One unit is one window pixel at zoom 1, with the origin in the middle. With the eye at z
        // = 999, the depth range of -1000 to 1000 shows world z from -1 to 1999, which bounds the
        // layer depths used in draw().
        glOrtho(-cam.width / 2.0, cam.width / 2.0, -cam.height / 2.0, cam.height / 2.0, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 999, 0, 0, 0, 0, 1, 0);
        // The pan is applied outside the zoom, so it counts in window pixels. With width 800, zoom
        // 2 and panX 100, world x = 50 lands at 2 * 50 - 100 = 0, the middle of the window, pixel
        // 400.
        glTranslatef(-cam.panX, cam.panY, 0);
        glScalef(cam.zoom, cam.zoom, 1);
    }

    void drawText(const QString& text, bool centred, float scale, float maxWidth) {
        if (!font || text.isEmpty()) return;
        // Everything that shapes the layout goes into the key; the separator keeps text ending in
        // digits from running into the scale. The cache is shared by all scenes, so nothing
        // particular to one scene may influence a layout.
        const QString key = text + QLatin1Char('\x1f') + QString::number(scale) + QLatin1Char('\x1f') +
                            QString::number(maxWidth) + (centred ? QLatin1Char('c') : QLatin1Char('l'));
        auto it = layouts.find(key);
        if (it == layouts.end()) {
            // Caps the memory used when captions or zoom-dependent texts keep changing. The cache
            // is emptied before the insert, so the iterator taken from the insert stays valid.
            if (layouts.size() > 20000) layouts.clear();
            it = layouts.insert(key, LayoutText(text, centred, scale, maxWidth, metrics));
        }
        for (const TextLine& line : *it) {
            const std::wstring w = line.text.toStdWString();
            glPushMatrix();
            // The line offsets are applied before the scaling, so they are in world units already;
            // only the glyphs are shrunk by scale.
            glTranslatef(line.x, line.y, 0);
            glScalef(scale, scale, 1);
            font->Render(w.c_str());
            glPopMatrix();
        }
    }

    void textAt(const QString& text, float x, float y, bool centred, float scale, float maxWidth) {
        glPushMatrix();
        glTranslatef(x, y, 0);
        drawText(text, centred, scale, maxWidth);
        glPopMatrix();
    }

    // Draws the scene; pick: into the selection pass (names, no highlight, no texts).
    SceneStats draw(const Scene& scene, const ViewState& view, bool pick) {
        // Counts what passes the visibility tests, in a selection pass too; objects outside the
        // view are not counted.
        SceneStats stats;
        const Camera& cam = view.camera;
        const float zoom = cam.zoom;
        const Rect visible = cam.visibleWorld();
        const bool present = view.present && !pick;
        // Stacking depth of the selection pass: later objects nearer the camera.
        const std::size_t layers = scene.groups.size() + scene.links.size() + scene.tags.size() + scene.blocks.size() + 2;
        // Each object moves two steps towards the camera, and the total must stay inside the depth
        // range set by setProjection. Up to 3800 layers the step is 0.25; with 10000 it falls to
        // 1900 / 20000 = 0.095. An ordinary drawing uses 0, since there the order of painting
        // decides what is on top.
        const float step = pick ? std::min(0.25f, 1900.0f / float(2 * layers)) : 0.0f;
        float layer = 0;
        const auto name = [&](int n) {
            if (pick) glLoadName(GLuint(n));
        };
        if (pick) {
            // glLoadName replaces the top of the name stack and is an error on an empty one, so a
            // placeholder is pushed first. The stack stays one deep, which is why a hit record
            // takes four values.
            glInitNames();
            glPushName(0);
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawGrid(scene.page, cam, visible);
        }

        // Pass 1: GroupBox blocks.
        for (const SceneBlock& g : scene.groups) {
            // Counted before the visibility test, so an object's depth does not depend on which
            // others happen to be in view.
            layer += 2;
            if (!IsBlockVisible(g.rect, visible)) continue;
            ++stats.blocks;
            const float w = g.rect.width(), h = g.rect.height();
            glPushMatrix();
            glTranslatef(0, 0, layer * step);
            // The handles come before the body and at the same depth. PickSelection keeps the
            // first of two equally near hits, so a handle wins where it overlaps its group. They
            // are in world coordinates and must be drawn before the shift to the group's corner.
            if (g.selected && (present || pick)) {
                color(1.0f, 1.0f, 0.7f, 1.0f);
                for (const Handle& hd : GroupHandles(g.rect)) {
                    name(g.index * kBlockPickFactor + hd.code);
                    for (const Rect& part : hd.parts) quad(part.left, part.bottom, part.right, part.top);
                }
            }
            name(g.index * kBlockPickFactor);
            glTranslatef(g.rect.left, g.rect.bottom, 0);
            // Keeps 30 % of the distance from white: 0 becomes 0.7, while 1 stays 1. The title
            // strip below is drawn in the unlightened colour.
            const auto light = [](float c) { return 1.0f - (1.0f - c) * 0.3f; };
            const float r = float(g.backColor & 0xFF) / 255.f, gg = float(g.backColor >> 8 & 0xFF) / 255.f,
                        b = float(g.backColor >> 16 & 0xFF) / 255.f;
            color(light(r), light(gg), light(b), 0.9f);
            quad(0, 0, w, h);
            color(r, gg, b, 0.5f);
            quad(1, 1, w - 1, 24);
            if (!pick) {
                color(0, 0, 0, 0.9f);
                textAt(g.caption, w / 2, 12, true, 0.4f, 0);
            }
            glPopMatrix();
            (void)h;
        }

        // Pass 2: links and tags, in link order.
        glEnable(GL_LINE_SMOOTH);
        glDisable(GL_DEPTH_TEST);
        // Merges two lists: before each link, the waiting tags with a smaller link number are
        // drawn. With links 1 and 3 and tags 2, 2 and 4 the order is 1, 2, 2, 3, 4. Both lists
        // must be sorted by link number, since an out-of-place tag would hold back the ones behind
        // it.
        std::size_t ti = 0;
        const auto drawTag = [&](const SceneTag& tag) {
            layer += 2;
            // Puts the tag to the left of its point for the second end and to the right otherwise.
            // For at.x = 200 the tested span, ox + 7 to ox + 99, is about 102 to 194 for the
            // second end and 208 to 300 for the first.
            const float ox = tag.at.x + (tag.secondEnd ? -105.005f : 1.015f);
            if (ox + 99 < visible.left || ox + 7 > visible.right || tag.at.y + 6 < visible.bottom ||
                tag.at.y - 6 > visible.top)
                return;
            ++stats.tags;
            // A tag carries the name of its link, in the same number range as drawn links, so a
            // hit on either gives the same kind of result.
            name(kLinkPickBase + tag.link);
            const std::array<Point, 6> hex = TagOutline(tag.at, tag.secondEnd);
            glPushMatrix();
            glTranslatef(0, 0, layer * step);
            colorRef(tag.fill, 0.8f);
            glBegin(GL_POLYGON);
            for (const Point& q : hex) glVertex2f(q.x, q.y);
            glEnd();
            if (zoom > 0.75f && !pick) {
                glLineWidth(2);
                colorRef(tag.outline, 0.95f);
                glBegin(GL_LINE_LOOP);
                for (const Point& q : hex) glVertex2f(q.x, q.y);
                glEnd();
                color(0, 0, 0, 1);
                textAt(tag.text, ox + 10.5f, tag.at.y + 1, false, 0.2f, 86);
            }
            glPopMatrix();
        };
        for (const SceneLink& l : scene.links) {
            while (ti < scene.tags.size() && scene.tags[ti].link < l.index) drawTag(scene.tags[ti++]);
            layer += 2;
            const std::vector<Point> ctrl = ControlPoints(l.start, l.end, l.vertical);
            // A Bézier curve stays inside the hull of its control points, so their box is enough
            // to test visibility without evaluating the curve.
            const Rect box = ControlBox(ctrl);
            // A margin of 15 window pixels turned into world units, 30 units at zoom 0.5, so that
            // a thick line is not dropped while its edge still shows.
            const float pad = 15 / zoom;
            if (!Rect{box.left - pad, box.bottom - pad, box.right + pad, box.top + pad}.intersects(visible)) continue;
            ++stats.links;
            name(kLinkPickBase + l.index);
            glPushMatrix();
            glTranslatef(0, 0, layer * step);
            // Holds seven points of three coordinates; ControlPoints must not return more, or the
            // loop writes past the end.
            GLfloat pts[7 * 3];
            for (std::size_t i = 0; i < ctrl.size(); ++i) {
                pts[i * 3] = ctrl[i].x;
                pts[i * 3 + 1] = ctrl[i].y;
                pts[i * 3 + 2] = 0;
            }
            // The number of points is the order of the curve, so all of them shape one Bézier
            // curve, which starts at the first point and ends at the last.
            glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, GLint(ctrl.size()), pts);
            glEnable(GL_MAP1_VERTEX_3);
            colorRef(l.color, 0.8f);
            // The width follows the zoom but not below one pixel: at zoom 0.2 the computed 0.6 is
            // raised to 1, so links stay visible when zoomed far out.
            glLineWidth(std::max(3 * zoom, 1.0f));
            glBegin(GL_LINE_STRIP);
            // Dividing by one less than the count makes the parameter reach exactly 1, so the line
            // meets its end point.
            for (int i = 0; i < kCurveEvaluations; ++i) glEvalCoord1f(float(i) / (kCurveEvaluations - 1));
            glEnd();
            glDisable(GL_MAP1_VERTEX_3);
            if (zoom >= 1.0f && l.label > 0) {
                const Point m = LabelPoint(ctrl);
                colorRef(l.color, 0.8f);
                // The label's box is drawn in the selection pass as well, under the link's name,
                // so a click on the number hits the link.
                quad(m.x - 12, m.y - 5.5f, m.x + 12, m.y + 4.5f);
                if (!pick) {
                    color(0, 0, 0, 0.8f);
                    textAt(QString::number(l.label), m.x, m.y, true, 0.3f, 0);
                }
            }
            glPopMatrix();
        }
        while (ti < scene.tags.size()) drawTag(scene.tags[ti++]);
        glDisable(GL_LINE_SMOOTH);

        // Pass 3: the other blocks.
        for (const SceneBlock& b : scene.blocks) {
            layer += 2;
            if (!IsBlockVisible(b.rect, visible)) continue;
            ++stats.blocks;
            const float w = b.rect.width(), h = b.rect.height();
            // Block and contacts share one number range: index * kBlockPickFactor is the body, and
            // adding the contact number gives the contact. Contact numbers must therefore lie
            // between 1 and kBlockPickFactor - 1, or a hit would be read as another object.
            name(b.index * kBlockPickFactor);
            glPushMatrix();
            // From here to the matching glPopMatrix, coordinates are relative to the block's
            // lower-left corner.
            glTranslatef(b.rect.left, b.rect.bottom, layer * step);
            if (b.selected && present) {
                if (b.primary) color(1, 0.4f, 0, 0.8f);
                else color(1, 0.2f, 0.2f, 0.8f);
                quad(-3, -3, w + 3, h + 3);
                // Larger discs of radius 10 go behind the contact markers of radius 6, so the
                // highlight frame continues as a rim 4 units wide around contacts that stick out
                // of the block.
                if (zoom >= 0.5f) {
                    for (const SceneContact& c : b.contacts) {
                        if (!c.isDrawnKind()) continue;
                        const Point p = local(b, c);
                        glPushMatrix();
                        glTranslatef(p.x, p.y, 0);
                        glCallList(lists + (c.type == 19 || c.type == 20 ? 3 : 2));
                        glPopMatrix();
                    }
                }
            }
            color(0.14f, 0.14f, 0.14f, 0.8f);
            // The dark quad is covered by one inset by 1 unit, which leaves a border that scales
            // with the zoom.
            quad(0, 0, w, h);
            if (b.isDebug) color(0.99f, 0.6f, 0.6f, 0.99f);
            else color(0.9f, 0.9f, 0.9f, 0.8f);
            quad(1, 1, w - 1, h - 1);
            if (zoom >= 0.5f && !pick) {
                if (zoom > 0.75f) {
                    glLineWidth(2);
                    color(0.5f, 0.5f, 0.5f, 0.8f);
                    glBegin(GL_LINES);
                    glVertex2f(w / 2 - 19, 1);
                    glVertex2f(w / 2 - 19, h - 1);
                    glVertex2f(w / 2 + 19, 1);
                    glVertex2f(w / 2 + 19, h - 1);
                    glEnd();
                }
                if (zoom >= 0.75f) color(0, 0, 0, 0.9f);
                else color(0.4f, 0.4f, 0.4f, 0.5f);
                textAt(b.caption, w / 2, h + 9, true, 0.4f, 0);
            }
            if (b.wide) {
                // Grows the fields by 1 unit up to zoom 1 and by 0.5 from 1.5 to 3; between 1 and
                // 1.5 and beyond 3 they keep their plain size.
                const float widen = zoom <= 1.0f ? 1.0f : (zoom >= 1.5f && zoom <= 3.0f ? 0.5f : 0.0f);
                for (const SceneContact& c : b.contacts) {
                    if (c.kind != 1 && c.kind != 2) continue;
                    const float cy = h * c.fy;
                    // Kind 1 gets a field in the left part, kind 2 in the right. For w = 200 these
                    // are 12 to 76 and 124 to 188, each 64 wide; the text limit of 0.32 * 200 - 4
                    // = 60 leaves 2 units free on each side.
                    const float x0 = w * (c.kind == 1 ? 0.06f : 0.62f), x1 = w * (c.kind == 1 ? 0.38f : 0.94f);
                    if (zoom <= 0.75f) color(0.4f, 0.4f, 0.4f, 0.5f);
                    else color(0.14f, 0.14f, 0.14f, 0.8f);
                    quad(x0 - widen, cy - 8 - widen, x1 + widen, cy + 8 + widen);
                    if (zoom >= 1.0f && !pick) {
                        glLineWidth(1);
                        color(0.5f, 0.5f, 0.5f, 0.8f);
                        glBegin(GL_LINE_LOOP);
                        glVertex2f(x0 - widen, cy - 8 - widen);
                        glVertex2f(x1 + widen, cy - 8 - widen);
                        glVertex2f(x1 + widen, cy + 8 + widen);
                        glVertex2f(x0 - widen, cy + 8 + widen);
                        glEnd();
                        color(0.98f, 0.98f, 0.98f, 1);
                        // From zoom 3 there is room for the longer description, written at half
                        // the scale of the name.
                        const bool desc = zoom >= 3.0f;
                        textAt(desc ? c.description : c.name, (x0 + x1) / 2, cy, true, desc ? 0.15f : 0.3f,
                               0.32f * w - 4);
                    }
                }
            }
            // Not needed for picking, as the body quad has already registered the block.
            if (!pick) drawIcon(b);
            if (zoom >= 0.5f) {
                // Lifts the contacts above their own block but keeps them below the next object,
                // which is two steps away. With a step of 0.25 and the block at 2.5, contacts lie
                // at 2.625 and the next block at 3.0.
                glTranslatef(0, 0, step / 2);
                for (const SceneContact& c : b.contacts) {
                    if (!IsContactDrawn(c, zoom)) continue;
                    const ContactMarker& m = MarkerOf(c.type);
                    name(b.index * kBlockPickFactor + c.number);
                    const Point p = local(b, c);
                    ++stats.contacts;
                    glPushMatrix();
                    glTranslatef(p.x, p.y, 0);
                    // A square marker is filled with its outline colour and gets no separate line;
                    // a round one is filled with its own colour and outlined by list 4 when zoomed
                    // in.
                    if (m.square) {
                        colorRgb(m.outline, 1);
                        glCallList(lists + 1);
                    } else {
                        colorRgb(m.fill, 0.95f);
                        glCallList(lists + 0);
                    }
                    if (zoom > 0.75f && !pick) {
                        if (!m.square) {
                            glLineWidth(2);
                            colorRgb(m.outline, 0.7f);
                            glCallList(lists + 4);
                        }
                        color(0.13f, 0.13f, 0.13f, 0.8f);
                        drawText(QString::fromUtf8(m.letter), true, 0.3f, 0);
                    }
                    if (zoom > 1.0f && c.kind == 1 && c.sigma && !pick) {
                        // The sign starts at x = 6, the marker's radius, so it stands directly to
                        // the right of the disc.
                        color(0, 0, 0, 0.9f);
                        textAt(QString(QChar(0x01A9)), 6, 0, false, 0.2f, 0);
                    }
                    glPopMatrix();
                }
            }
            glPopMatrix();
        }

        if (!pick && view.hasBand()) {
            glLineWidth(2);
            color(0, 0, 0, 0.5f);
            // The corners are used under the scene's own matrices, so the band is kept in world
            // coordinates and moves with pan and zoom.
            const auto& c = view.band;
            glBegin(GL_LINE_LOOP);
            glVertex2f(c[0], c[1]);
            glVertex2f(c[2], c[1]);
            glVertex2f(c[2], c[3]);
            glVertex2f(c[0], c[3]);
            glEnd();
        }
        glFinish();
        return stats;
    }

    // Names of a selection pass: every object that can be hit.
    static std::size_t nameCount(const Scene& s) {
        // Sizes the first selection buffer in PickSelection. A selected group adds 8 for its
        // handles; objects that can be hit but are missing from this sum cost a repeated pass when
        // the buffer overflows.
        std::size_t n = s.links.size() + s.tags.size();
        for (const SceneBlock& g : s.groups) n += 1 + (g.selected ? 8 : 0);
        for (const SceneBlock& b : s.blocks) n += 1 + b.contacts.size();
        return n;
    }

    TextMetrics metrics;

private:
    // contactPoint is in world coordinates, while draw() places markers in the block's frame.
    static Point local(const SceneBlock& b, const SceneContact& c) {
        const Point p = b.contactPoint(c);
        return {p.x - b.rect.left, p.y - b.rect.bottom};
    }

    void drawGrid(const PageArea& a, const Camera& cam, const Rect& visible) {
        color(0.6f, 0.6f, 0.6f, 0.8f);
        glLineWidth(2);
        glBegin(GL_LINE_LOOP);
        glVertex2f(a.left, a.bottom);
        glVertex2f(a.right, a.bottom);
        glVertex2f(a.right, a.top);
        glVertex2f(a.left, a.top);
        glEnd();
        glBegin(GL_LINES);
        glVertex2f(a.left, 0);
        glVertex2f(a.right, 0);
        glVertex2f(0, a.bottom);
        glVertex2f(0, a.top);
        glEnd();
        glLineWidth(1);
        // GridStep has to return 10 or more: a smaller value gives minor = 0, which divides by
        // zero below and never advances the loops.
        const int step = GridStep(cam.zoom), minor = step / 10;
        const float x0 = std::max<float>(a.left, visible.left), x1 = std::min<float>(a.right, visible.right);
        const float y0 = std::max<float>(a.bottom, visible.bottom), y1 = std::min<float>(a.top, visible.top);
        // Fine lines first, then the main ones. With step 100 the first pass draws 10 to 90 and
        // 110 to 190 but skips 100, which would otherwise be blended twice and look too dark. Zero
        // is skipped in both because the axes are already drawn.
        for (int pass = 0; pass < 2; ++pass) {
            const int s = pass == 0 ? minor : step;
            color(0.6f, 0.6f, 0.6f, pass == 0 ? 0.4f : 0.6f);
            glBegin(GL_LINES);
            // Starts at the first multiple of s not left of the visible edge: x0 = -37 with s = 10
            // gives ceil(-3.7) * 10 = -30. Limiting the range to page and view keeps the number of
            // lines small.
            for (int v = int(std::ceil(x0 / s)) * s; v <= x1; v += s) {
                if (v == 0 || (pass == 0 && v % step == 0)) continue;
                glVertex2f(float(v), a.bottom);
                glVertex2f(float(v), a.top);
            }
            for (int v = int(std::ceil(y0 / s)) * s; v <= y1; v += s) {
                if (v == 0 || (pass == 0 && v % step == 0)) continue;
                glVertex2f(a.left, float(v));
                glVertex2f(a.right, float(v));
            }
            glEnd();
        }
    }

    // A component's picture as a texture (nearest texels: its pixels magnified
    // by the zoom, as a pixel-zoomed image would show them).
    GLuint iconTexture(const QString& progId) {
        IconTextures& cache = *iconCache;
        auto it = cache.ids.find(progId);
        // A picture is asked from the provider once per progId; its texture then serves until the
        // scene releases its textures.
        if (it != cache.ids.end()) return *it;
        QImage img = cache.icons ? cache.icons(progId) : QImage();
        if (img.isNull()) img = DefaultComponentIcon();
        // RGBA8888 fixes the byte order that GL_RGBA with unsigned bytes expects, on any machine.
        // Four bytes per pixel also leave no padding at the row ends, which suits the unpack
        // alignment of 4.
        img = img.convertToFormat(QImage::Format_RGBA8888);
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.width(), img.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, img.constBits());
        cache.sizes.insert(progId, img.size());
        return *cache.ids.insert(progId, id);
    }

    // The icon with its lower-left corner at (w/2 - 16, h/2 - 16) of the block,
    // in the block's frame.
    void drawIcon(const SceneBlock& b) {
        // Must come before the size lookup, because loading the texture is what records the size.
        const GLuint id = iconTexture(b.progId);
        const QSize size = iconCache->sizes.value(b.progId);
        // For a block of 100 by 80 the corner is (34, 24), so a 32 by 32 picture ends at (66, 56)
        // and is centred. A larger one keeps this corner and grows to the right and up.
        const float x0 = b.rect.width() / 2 - 16, y0 = b.rect.height() / 2 - 16;
        const float x1 = x0 + float(size.width()), y1 = y0 + float(size.height());
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The texture is multiplied by the current colour, so white is needed to show the picture
        // in its own colours.
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        // The image's top row was uploaded first and lies at t = 0, so the lower edge of the quad
        // takes t = 1; otherwise the picture would be upside down.
        glTexCoord2f(0, 1);
        glVertex2f(x0, y0);
        glTexCoord2f(1, 1);
        glVertex2f(x1, y0);
        glTexCoord2f(1, 0);
        glVertex2f(x1, y1);
        glTexCoord2f(0, 0);
        glVertex2f(x0, y1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    std::unique_ptr<FTFont> font;
    GLUquadric* quadric = nullptr;
    GLuint lists = 0;
    QHash<QString, std::vector<TextLine>> layouts;
};

} // namespace

// ---- the shared context ---------------------------------------------------------------------

namespace {

// The one context all design views draw with: its offscreen surface and one
// framebuffer (of the size of the view drawing), the font, the display lists
// and the text layouts. Made with the first GL view, freed with the last.
struct SharedSceneGL {
    OffscreenGLContext gl;
    GLRenderer renderer;
    // One count per successful acquireSharedGL; each needs exactly one releaseSharedGL, or the
    // context is freed too early or not at all.
    int users = 0;
};

// Returns a reference, so that acquiring and releasing can replace the pointer itself.
SharedSceneGL*& sharedSceneGL() {
    static SharedSceneGL* shared = nullptr;
    return shared;
}

SharedSceneGL* acquireSharedGL(QString* why) {
    SharedSceneGL*& shared = sharedSceneGL();
    if (!shared) {
        // Owned locally until everything has worked: a failure deletes the half-made object and
        // leaves the shared pointer null, so a later call tries again.
        auto made = std::make_unique<SharedSceneGL>();
        if (!made->gl.create(sceneFormat(), why)) return nullptr;
        // The size does not matter here, since init() only needs a current context; each widget
        // asks for its own size when it draws.
        if (!made->gl.makeCurrent(QSize(1, 1))) {
            if (why) *why = QStringLiteral("контекст OpenGL не становится текущим");
            return nullptr;
        }
        made->renderer.init(made->gl.context());
        made->gl.doneCurrent();
        shared = made.release();
    }
    ++shared->users;
    return shared;
}

// Frees the scene's textures; the context goes with its last user.
void releaseSharedGL(SharedSceneGL* shared, IconTextures& icons) {
    // A null pointer, or one that is not the present shared object, is ignored, so Destroy may
    // call this for a scene that has no GL.
    if (!shared || shared != sharedSceneGL()) return;
    if (shared->gl.makeCurrent()) {
        icons.release();
        shared->gl.doneCurrent();
    }
    // Cleared even if the context could not be made current, so that no id from it is reused with
    // a later context.
    icons.ids.clear();
    icons.sizes.clear();
    if (--shared->users > 0) return;
    // The renderer's lists and font belong to the context, so their release is handed to destroy()
    // rather than left until after the context is gone.
    shared->gl.destroy([shared] { shared->renderer.release(); });
    delete shared;
    sharedSceneGL() = nullptr;
}

// GL drawn offscreen with the shared context and shown as an image: the view's
// top-level window stays a raster surface, a frame is drawn only when the view
// asks for one, and a hidden view keeps no frame.
class SceneGLWidget final : public QWidget {
public:
    SceneGLWidget(SharedSceneGL* shared, std::function<void()> paint, std::function<void()> hidden, QWidget* parent)
        : QWidget(parent), m_shared(shared), m_paint(std::move(paint)), m_hidden(std::move(hidden)) {
        // paintEvent covers the whole area itself, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QOpenGLContext* context() const { return m_shared->gl.context(); }
    bool isCurrent() const { return m_shared->gl.isCurrent(); }
    // Current with the framebuffer at the widget's device size bound.
    bool makeCurrent() { return m_shared->gl.makeCurrent(deviceSize()); }
    void doneCurrent() { m_shared->gl.doneCurrent(); }
    // Sets a flag and asks for a repaint; several requests before the next paint event end in a
    // single frame.
    void requestFrame() {
        m_due = true;
        update();
    }
    // The frame must be read back before doneCurrent. The pixel ratio is stored in the image so
    // that it is painted at the widget's logical size. If the context is not available, the old
    // frame and the due flag stay as they are.
    bool renderNow() {
        if (!makeCurrent()) return false;
        m_paint();
        m_frame = m_shared->gl.readBack();
        m_frame.setDevicePixelRatio(devicePixelRatioF());
        doneCurrent();
        m_due = false;
        return true;
    }
    QImage grabFramebuffer() { return renderNow() ? m_frame : QImage(); }
    bool holdsFrame() const { return !m_frame.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The size test also catches a changed pixel ratio, which brings no resize event of its
        // own. If drawing fails and there is no earlier frame, the window colour is shown.
        if (m_due || m_frame.isNull() || m_frame.size() != deviceSize()) renderNow();
        QPainter p(this);
        if (m_frame.isNull()) p.fillRect(e->rect(), palette().window());
        else p.drawImage(QPoint(0, 0), m_frame);
    }
    void resizeEvent(QResizeEvent* e) override {
        m_due = true;
        QWidget::resizeEvent(e);
    }
    // Nothing is kept for a view nobody sees: it draws afresh when shown.
    void hideEvent(QHideEvent* e) override {
        m_frame = QImage();
        m_due = true;
        m_hidden();
        QWidget::hideEvent(e);
    }

private:
    QSize deviceSize() const {
        // Rounded to the nearest pixel, so 301 at ratio 1.25 gives 376, and never below 1 by 1,
        // since an empty framebuffer cannot be drawn to.
        const qreal dpr = devicePixelRatioF();
        return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr))).expandedTo(QSize(1, 1));
    }

    SharedSceneGL* m_shared;
    std::function<void()> m_paint, m_hidden;
    QImage m_frame;
    bool m_due = true;
};

class ScenePaintWidget final : public QWidget {
public:
    // The fallback keeps no image: every paint event runs the callback again.
    ScenePaintWidget(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), m_paint(std::move(paint)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

} // namespace

// ---- the widgets ----------------------------------------------------------------------------

struct CGLScene::Impl {
    CGLScene* q;
    const CCommon* common = nullptr;
    HWND view = 0;
    // fixed is what SetScene stored; built is made from the source by scene() and overwritten each
    // time.
    Scene fixed, built;
    ScenePainter painter;
    SharedSceneGL* shared = nullptr;
    IconTextures icons;
    // Guarded pointers, because both widgets are children of the view and may be deleted with it
    // before this object; they then read as null and are not deleted twice.
    QPointer<SceneGLWidget> glWidget;
    QPointer<QWidget> paintWidget;
    QImage lastImage;
    int left = 0, top = 0;

    explicit Impl(CGLScene* owner) : q(owner) {}

    // With a source set, every call rebuilds the scene, with the mouse position in world
    // coordinates as an input. The returned reference shows the new content after the next call,
    // so do not keep it across calls.
    const Scene& scene() {
        if (!common) return fixed;
        const Point end = q->m_view.camera.toWorld(float(q->m_mouse.x()), float(q->m_mouse.y()));
        built = BuildScene(*common, view, end);
        return built;
    }

    QWidget* widget() const { return glWidget ? static_cast<QWidget*>(glWidget.data()) : paintWidget.data(); }

    // The shared renderer with this scene's pictures; null without GL.
    GLRenderer* renderer() {
        if (!glWidget || !shared || !shared->renderer.ready) return nullptr;
        // Set on every request, since the renderer serves all scenes and may still point at the
        // textures of the one drawn last.
        shared->renderer.iconCache = &icons;
        return &shared->renderer;
    }

    // With the shared context current (inside this scene's pass).
    GLRenderer* rendererInPass() { return glWidget && glWidget->isCurrent() ? renderer() : nullptr; }

    void paintGL(QWidget* w) {
        GLRenderer* gl = renderer();
        if (!gl) return;
        const Scene& s = scene();
        const qreal dpr = w->devicePixelRatioF();
        // The viewport is in device pixels while the projection uses the camera's logical size. At
        // ratio 1.5 a camera 800 wide gets a viewport of 1200, showing the same area in finer
        // detail.
        gl->setProjection(q->m_view.camera, int(std::lround(q->m_view.camera.width * dpr)),
                          int(std::lround(q->m_view.camera.height * dpr)), false, 0, 0, 0);
        q->m_stats = gl->draw(s, q->m_view, false);
    }

    // A hidden view keeps no scene of its own either (the next pass builds one).
    void hidden() { built = Scene(); }
};

// ---- CGLScene -------------------------------------------------------------------------------

CGLScene::CGLScene() : d(std::make_unique<Impl>(this)) {}

// The widgets' callbacks hold a bare pointer to Impl, so the widgets have to go before it does.
CGLScene::~CGLScene() { Destroy(); }

namespace {

// Whether a fixed-function context can be made here, and why not (empty on the
// platforms without a screen, where nobody sees the view).
struct GLProbe {
    bool ok = false;
    QString why;
};

GLProbe probeGL() {
    GLProbe r;
    // Leaves the reason empty; reportNoGL stays silent on such platforms too.
    if (ScreenlessPlatform()) return r;
    QOpenGLContext context;
    context.setFormat(sceneFormat());
    if (!context.create()) {
        r.why = QStringLiteral("контекст OpenGL не создан");
        return r;
    }
    // The driver may give something other than what was requested, so the format received is
    // checked. Version 2.0 is refused, as are OpenGL ES and any core profile; 2.1 or later is
    // accepted.
    const QSurfaceFormat f = context.format();
    if (context.isOpenGLES() || f.profile() == QSurfaceFormat::CoreProfile || f.majorVersion() < 2 ||
        (f.majorVersion() == 2 && f.minorVersion() < 1)) {
        r.why = QStringLiteral("нет OpenGL 2.1 с профилем совместимости");
        return r;
    }
    QOffscreenSurface surface;
    surface.setFormat(f);
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        r.why = QStringLiteral("контекст OpenGL не становится текущим");
        return r;
    }
    // PickSelection depends on selection mode, so a context that does not offer glRenderMode is of
    // no use here even if it can draw.
    r.ok = glGetString(GL_VERSION) != nullptr && context.getProcAddress("glRenderMode") != nullptr;
    context.doneCurrent();
    if (!r.ok) r.why = QStringLiteral("нет режима выбора OpenGL");
    return r;
}

const GLProbe& glProbe() {
    // Tested on first use and kept for the life of the process, so all views get the same answer.
    static const GLProbe probe = probeGL();
    return probe;
}

// Said once per process: the views draw on without GL.
void reportNoGL(const QString& why) {
    static bool said = false;
    if (said || ScreenlessPlatform()) return;
    said = true;
    ReportToUser(QStringLiteral("KuvView2"), EVENTLOG_WARNING_TYPE, QStringLiteral("Схема страницы"),
                 QStringLiteral("рисуется без OpenGL (%1)").arg(why));
}

} // namespace

bool CGLScene::GLAvailable() { return glProbe().ok; }

// Returns -1 only for a null view; missing GL is no error, as the QPainter widget takes over. An
// earlier widget and its share of the context are given up first, so the call can be repeated.
int CGLScene::Create(QWidget* view, int left, int top, int right, int bottom) {
    if (!view) return -1;
    Destroy();
    d->left = left;
    d->top = top;
    QWidget* w = nullptr;
    // Starts with the probe's reason; if the probe succeeded but the shared context fails,
    // acquireSharedGL puts its own in its place.
    QString why = glProbe().why;
    if (GLAvailable()) d->shared = acquireSharedGL(&why);
    if (d->shared) {
        Impl* impl = d.get();
        auto* g = new SceneGLWidget(d->shared, [impl] { impl->paintGL(impl->glWidget); }, [impl] { impl->hidden(); },
                                    view);
        g->setGeometry(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
        d->glWidget = g;
        w = g;
    }
    if (!w) {
        reportNoGL(why);
        Impl* impl = d.get();
        auto* p = new ScenePaintWidget(
            [impl](QPainter& painter) { impl->q->m_stats = impl->painter.paint(painter, impl->scene(), impl->q->m_view); },
            view);
        d->paintWidget = p;
        w = p;
    }
    // The widget only shows the picture; mouse events pass through to the view beneath, and it
    // takes no focus.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
    m_view.camera.zoom = 1.0f;
    // Takes the right and bottom edges, not a size: with left = 20 and right = 820 the camera
    // becomes 800 wide. Only the zoom is reset above; the pan is kept.
    SetViewportSize(right, bottom);
    w->show();
    return 0;
}

void CGLScene::Destroy() {
    // The widgets go first because they use the shared context, which the release below may
    // delete. Setting the pointer to null afterwards keeps a second call from lowering the user
    // count again.
    if (d->glWidget) delete d->glWidget.data();
    if (d->paintWidget) delete d->paintWidget.data();
    releaseSharedGL(d->shared, d->icons);
    d->shared = nullptr;
}

bool CGLScene::HasGL() const { return !d->glWidget.isNull(); }

bool CGLScene::HoldsFrame() const { return d->glWidget && d->glWidget->holdsFrame(); }

QWidget* CGLScene::widget() const { return d->widget(); }

// Only the pointer is stored, so the source must outlive its use here or be replaced. Null
// switches back to the scene given to SetScene.
void CGLScene::SetSource(const CCommon* common, HWND view) {
    d->common = common;
    d->view = view;
}

void CGLScene::SetScene(overlay::Scene scene) { d->fixed = std::move(scene); }

const overlay::Scene& CGLScene::CurrentScene() { return d->scene(); }

overlay::Rect CGLScene::DrawnExtent() { return overlay::DrawnExtent(d->scene(), d->painter.metrics()); }

void CGLScene::SetViewportSize(int width, int height) {
    m_view.camera.width = std::max(width - d->left, 0);
    m_view.camera.height = std::max(height - d->top, 0);
    if (QWidget* w = d->widget()) w->setGeometry(d->left, d->top, m_view.camera.width, m_view.camera.height);
}

void CGLScene::SetZoom(float zoom) {
    // Zero, negative, infinite and NaN values leave the old zoom in place; draw() divides by it.
    if (zoom > 0 && std::isfinite(zoom)) m_view.camera.zoom = zoom;
}

void CGLScene::SetPan(float x, float y) {
    m_view.camera.panX = x;
    m_view.camera.panY = y;
}

void CGLScene::SetMousePoint(int x, int y) { m_mouse = QPoint(x, y); }

void CGLScene::SetRubberBand(float x1, float y1, float x2, float y2) { m_view.band = {x1, y1, x2, y2}; }

void CGLScene::SetIconProvider(overlay::IconProvider provider) {
    // Both drawing paths need the provider, so the painter gets it first and only then is it moved
    // into the texture cache.
    d->painter.setIconProvider(provider);
    d->icons.icons = std::move(provider);
}

void CGLScene::Render(bool present) {
    if (present) {
        if (d->glWidget) d->glWidget->requestFrame();
        else if (d->paintWidget) d->paintWidget->update();
        return;
    }
    // A selection pass makes sense only while this scene's context is current; outside such a pass
    // the call does nothing.
    if (GLRenderer* gl = d->rendererInPass()) {
        ViewState v = m_view;
        v.present = false;
        gl->draw(d->scene(), v, true);
    }
}

void CGLScene::RenderNow() {
    // Draws at once, without waiting for a paint event. If GL is missing or fails, the frame goes
    // into lastImage, at least 1 by 1 in size.
    if (d->renderer() && d->glWidget->renderNow()) return;
    d->lastImage = QImage(std::max(m_view.camera.width, 1), std::max(m_view.camera.height, 1),
                          QImage::Format_ARGB32_Premultiplied);
    QPainter p(&d->lastImage);
    m_stats = d->painter.paint(p, d->scene(), m_view);
}

QImage CGLScene::GrabFrame() {
    // With GL a new frame is drawn on each call, and the result is null if that fails. Without it
    // the last image is returned, and it changes only when RenderNow runs again.
    if (d->glWidget) return d->glWidget->grabFramebuffer();
    if (d->lastImage.isNull()) RenderNow();
    return d->lastImage;
}

namespace {
// The view scaled into size: the same world area, centred.
ViewState scaledView(const ViewState& v, const QSize& size) {
    ViewState out = v;
    out.present = true;
    // The smaller ratio is used so that the whole area fits. From 800 by 600 to 200 by 200 the
    // ratios are 0.25 and 0.33, so zoom 1 becomes 0.25 and a pan of 100 becomes 25. The pan scales
    // too because it counts in pixels. A camera without size counts as ratio 1.
    const float sx = v.camera.width > 0 ? float(size.width()) / float(v.camera.width) : 1.0f;
    const float sy = v.camera.height > 0 ? float(size.height()) / float(v.camera.height) : 1.0f;
    const float s = std::min(sx, sy) > 0 ? std::min(sx, sy) : 1.0f;
    out.camera.zoom = v.camera.zoom * s;
    out.camera.panX = v.camera.panX * s;
    out.camera.panY = v.camera.panY * s;
    out.camera.width = size.width();
    out.camera.height = size.height();
    return out;
}
} // namespace

QImage CGLScene::RenderThumbnail(const QSize& size) {
    if (size.isEmpty()) return QImage();
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    // Drawn with QPainter even when the view has GL, so it needs no current context and leaves
    // m_stats untouched.
    d->painter.paint(p, d->scene(), scaledView(m_view, size));
    p.end();
    return img;
}

void CGLScene::Print(QPainter& painter, const QRect& target) {
    if (target.isEmpty()) return;
    const QImage img = RenderThumbnail(target.size());
    painter.drawImage(target, img);
}

void CGLScene::DrawText(const QString& text, bool centred, float scale, float maxWidth) {
    if (GLRenderer* gl = d->rendererInPass()) gl->drawText(text, centred, scale, maxWidth);
}

int CGLScene::Pick(int x, int y, int size) {
    const Scene& s = d->scene();
    // Contacts and blocks are looked up by geometry first, and a find ends the search. Only
    // otherwise is the square of the given size tested, by a GL selection pass or, without GL, by
    // PickPrimitives.
    const int first = PickContactOrBlock(s, m_view.camera, m_view.camera.toWorld(float(x), float(y)));
    if (first != kPickNothing) return first;
    if (HasGL()) return PickSelection(x, y, size);
    int r = PickPrimitives(s, m_view, float(x), float(y), size);
    if (r == kPickNothing && size >= 2) r = PickPrimitives(s, m_view, float(x), float(y), 1);
    return r;
}

int CGLScene::PickSelection(int x, int y, int size) {
    GLRenderer* gl = d->renderer();
    if (!gl) return kPickNothing;
    const Scene& s = d->common ? d->scene() : d->fixed;
    ViewState v = m_view;
    v.present = false;
    if (!d->glWidget->makeCurrent()) return kPickNothing;
    const auto pass = [&](int sz) {
        // A hit record with one name takes four values: name count, nearest depth, farthest depth
        // and the name. With 100 names the buffer holds 4 * 120 = 480 values.
        std::vector<GLuint> buffer(4 * (GLRenderer::nameCount(s) + 20));
        for (int attempt = 0; attempt < 8; ++attempt) {
            // The buffer must be set before entering GL_SELECT. In that mode nothing reaches the
            // framebuffer, so the visible frame is not disturbed.
            glSelectBuffer(GLsizei(buffer.size()), buffer.data());
            glRenderMode(GL_SELECT);
            // The viewport here has the camera's logical size, matching x and y, which are widget
            // pixels rather than device pixels.
            gl->setProjection(v.camera, v.camera.width, v.camera.height, true, float(x), float(y), sz);
            gl->draw(s, v, true);
            const GLint hits = glRenderMode(GL_RENDER);
            // A negative count means the buffer overflowed, so the pass is repeated with twice the
            // room. After eight failed attempts the result is kPickNothing.
            if (hits < 0) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            int best = kPickNothing;
            GLuint bestDepth = 0;
            std::size_t at = 0;
            for (GLint h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
                const GLuint names = buffer[at], zmin = buffer[at + 1];
                if (at + 3 + names > buffer.size()) break;
                if (names > 0) {
                    const GLuint top = buffer[at + 3 + names - 1];
                    // The smallest depth is nearest to the camera, and so belongs to the object
                    // drawn last. On equal depths the earlier record stays.
                    if (best == kPickNothing || zmin < bestDepth) {
                        best = int(top);
                        bestDepth = zmin;
                    }
                }
                // Records vary in length: three header values plus the names, so 4 for a record
                // with one name.
                at += 3 + names;
            }
            return best;
        }
        return kPickNothing;
    };
    int r = pass(size);
    if (r == kPickNothing && size >= 2) r = pass(1);
    // Every way past the successful makeCurrent leads through here, so the context is not left
    // current; keep it so when adding an early return.
    d->glWidget->doneCurrent();
    return r;
}

} // namespace kuv
