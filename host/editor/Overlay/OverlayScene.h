#pragma once
// The design view's scene: blocks with their contacts, links and tags, the
// camera, link curves, culling, text layout and picking. Plain C++ (Qt Core
// strings only, no GL): the GL and QPainter renderers draw exactly this
// geometry, and tests build scenes by hand or from the host's tables.
//
// World coordinates: x to the right, y upwards, one unit is one page pixel at
// zoom 1. A block's stored top is its lower edge in the drawing; the block
// extends upwards by its height. Colours are COLORREF (0x00BBGGRR).
#include <QString>

#include <kuv/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kuv {
class CCommon;
}

namespace kuv::overlay {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A world rectangle (y up): bottom <= top.
struct Rect {
    float left = 0, bottom = 0, right = 0, top = 0;
    float width() const { return right - left; }
    float height() const { return top - bottom; }
    Point center() const { return {(left + right) / 2, (bottom + top) / 2}; }
    // Strictly inside.
    bool containsStrictly(Point p) const { return p.x > left && p.x < right && p.y > bottom && p.y < top; }
    bool intersects(const Rect& o) const { return left <= o.right && o.left <= right && bottom <= o.top && o.bottom <= top; }
};

// ---- pick names ---------------------------------------------------------------------------

constexpr int kPickNothing = -1;
constexpr int kLinkPickBase = 10000000;       // + link index
constexpr int kBlockPickFactor = 1000;        // component index x 1000 + part
constexpr int kHandlePickFirst = 902;         // GroupBox handles 902-905 edges, 906-909 corners
constexpr int kHandlePickLast = 909;
constexpr float kContactPickRadius = 7.0f;    // world units
constexpr float kParkedBand = -1000000.0f;    // band corners when no band is dragged

struct PickName {
    enum Kind { Nothing, Block, Contact, Handle, Link } kind = Nothing;
    int index = -1;    // component or link index
    int part = 0;      // contact number (1-899) or handle code (902-909 minus 900: 2-9)
};
// 0x40000000 or above, or negative: nothing; 10000000 + n: link n; else index x 1000 + part.
PickName DecodePick(int name);

// ---- camera -------------------------------------------------------------------------------

// Pan and zoom of a view of width x height window pixels. The model-view is
// translate(-panX, panY) then scale(zoom): window x = width/2 + world x * zoom - panX.
struct Camera {
    float zoom = 1.0f;
    float panX = 0, panY = 0;
    int width = 0, height = 0;

    Point toWorld(float x, float y) const;    // window pixel (y down) to world
    Point toWindow(Point world) const;
    Rect visibleWorld() const;                // the world rectangle the viewport shows
};

// The drawing area: border rectangle and grid extent.
struct PageArea {
    int width = 12000, height = 8484;
    int left = -6000, top = 4242, right = 6000, bottom = -4242;
};

// Major grid step: 1000 at zoom 0.125, 2000 at 0.0625, else 250 (equality with
// the relative tolerances 0.000625 and 0.0003125). Minor lines every step / 10.
int GridStep(float zoom);

// ---- contact markers ----------------------------------------------------------------------

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
struct ContactMarker {
    bool drawn = false;        // types without a marker are not drawn
    bool square = false;       // types 19 and 20: a 4-slice disc in the outline colour
    const char* letter = "";   // UTF-8
    Rgb outline, fill;
};
// The marker of a contact type. Power contacts (9, 10) get a round marker
// without a letter in the pin table's colours (0, 149, 149) / (0, 200, 200).
const ContactMarker& MarkerOf(int type);

// ---- scene --------------------------------------------------------------------------------

struct SceneContact {
    int number = 0;            // 1-100
    int kind = 0;              // 1 left, 2 right, 5 top, 6 bottom; 3 and 4 are not drawn
    int type = 0;              // contact (pin) type
    float fx = 0, fy = 0;      // fractions of the width and of the height from the lower edge
    bool linked = false;
    bool sigma = false;        // the first flag byte is 1: a left contact shows "Ʃ" above zoom 1
    QString name, description;
    std::uint32_t linkColor = 0, fillColor = 0;   // the contact's colours (tags)
    bool isDrawnKind() const { return kind == 1 || kind == 2 || kind == 5 || kind == 6; }
};

// A contact is drawn (and picked) at zoom 0.5 and above when its kind has a
// side (1, 2, 5, 6) and its type a marker.
bool IsContactDrawn(const SceneContact& contact, float zoom);

struct SceneBlock {
    int index = -1;            // component index (pick name index x 1000)
    Rect rect;                 // world
    QString caption, progId;
    bool groupBox = false;
    bool selected = false;
    bool primary = false;      // the first selected component: orange frame
    bool isDebug = false;
    bool wide = false;         // wide block: name boxes for the side contacts
    std::uint32_t backColor = 0;   // a GroupBox's colour
    std::vector<SceneContact> contacts;   // present contacts, in contact order

    const SceneContact* contact(int number) const;
    // Where a contact is drawn and where links meet it: kind 1 (0, h y), kind 2
    // (w, h y), kind 5 (w x, h), kind 6 (w x, 0); other kinds (w x, h y).
    Point contactPoint(const SceneContact& c) const;
};

struct SceneLink {
    int index = -1;            // link index (pick name 10000000 + index)
    Point start, end;          // world
    bool curve = false;        // drawn as a curve (both ends here, same view, isCurve; or selected)
    bool vertical = false;     // routed vertically (the link's isVertical flag)
    bool selected = false;
    std::uint32_t color = 0;   // as drawn: the link colour, or 0x3333FF when selected
    int label = 0;             // running number of the selected links of this pass; 0: none
};

// A link end drawn as a labelled hexagon at its contact.
struct SceneTag {
    int link = -1;             // link index (picked as the link)
    Point at;                  // the contact
    bool secondEnd = false;    // placed to the left of the contact
    QString text;              // the other end's caption
    std::uint32_t fill = 0, outline = 0;
};

struct Scene {
    PageArea page;
    std::vector<SceneBlock> groups;    // pass 1: GroupBox blocks, table order
    std::vector<SceneLink> links;      // pass 2
    std::vector<SceneTag> tags;
    std::vector<SceneBlock> blocks;    // pass 3: other blocks, table order (last on top)
};

// What the renderers draw besides the scene.
struct ViewState {
    Camera camera;
    std::array<float, 4> band{kParkedBand, kParkedBand, kParkedBand, kParkedBand};   // x1, y1, x2, y2
    bool present = true;       // false: a pick pass (no selection highlight)
    bool hasBand() const;
};

// Drawn-object counters of one pass.
struct SceneStats {
    int blocks = 0;            // blocks drawn (GroupBox included)
    int links = 0;             // curves drawn
    int tags = 0;
    int contacts = 0;          // contact markers drawn
};

// The scene of a design view from the host's tables: the records with view ==
// view and not of the operator view (GroupBox records, and records with a
// control); links whose windows are not both 0, none while the project runs.
// The link being drawn (the current link while m_bLinkDrawing) ends at
// drawingEnd. A link touching a selected component is drawn selected; the
// tables are not changed.
Scene BuildScene(const CCommon& common, HWND view, Point drawingEnd = {});

// Appends every link touching a selected component of the view to
// m_selectedLinks (once: links already listed are not added again) and marks
// it selected. The number of links added.
int MarkLinksOfSelection(CCommon& common, HWND view);

// ---- geometry -----------------------------------------------------------------------------

// A block is drawn when its centre lies in the visible rectangle enlarged by
// half the block's width and height.
bool IsBlockVisible(const Rect& block, const Rect& visible);

// Bezier control points of a link from a to b: 4 points when dx > 35, else 7
// (loops for 0 <= dx <= 35 and for dx < 0). A vertical link is computed on the
// points turned a quarter ((x, y) -> (-y, x)) and turned back.
std::vector<Point> ControlPoints(Point a, Point b, bool vertical);
// The box of a control polygon; the curve lies inside it.
Rect ControlBox(const std::vector<Point>& control);
// The Bezier curve of the control points at t (0..1), Bernstein form.
Point BezierPoint(const std::vector<Point>& control, float t);
// The drawn polyline: 38 evaluations at t = i / 37.
constexpr int kCurveEvaluations = 38;
std::vector<Point> CurvePolyline(const std::vector<Point>& control);
// Where a link's number label sits: the middle control point (7 points) or
// the midpoint of the two middle ones (4 points).
Point LabelPoint(const std::vector<Point>& control);
// The tag hexagon of a link end at a contact (moved 105.005 to the left for a
// second end, 1.015 to the right otherwise), counter-clockwise.
std::array<Point, 6> TagOutline(Point contact, bool secondEnd);
// The eight handles of a selected GroupBox, outside the block (world units):
// 902 right edge, 903 left, 904 the stored top (the lower edge in the
// drawing), 905 the stored bottom (upper edge); corners 906 left and stored
// top, 907 left and stored bottom, 908 right and stored bottom, 909 right and
// stored top. Edge bars 5 wide between L-shaped corners 15 long and 5 wide.
struct Handle {
    int code = 0;
    std::vector<Rect> parts;   // one bar, or two for an L-shaped corner
};
std::array<Handle, 8> GroupHandles(const Rect& block);

// ---- picking ------------------------------------------------------------------------------

// The geometric first step: a drawn contact (IsContactDrawn, block not culled)
// within 7 units gives index x 1000 + number (topmost block first), else the
// topmost non-GroupBox block strictly containing the point gives index x 1000.
// -1 when nothing matches.
int PickContactOrBlock(const Scene& scene, const Camera& camera, Point world);
// What the GL selection pass finds with a size x size pixel pick square around
// window point (x, y): the topmost drawn primitive touching the square, in the
// drawing's stacking order (blocks and their contacts above links, links above
// GroupBoxes; later above earlier). Texts and icons are not picked. -1 when none.
int PickPrimitives(const Scene& scene, const ViewState& view, float x, float y, int size);
// The whole CPU pick: PickContactOrBlock, then PickPrimitives (retried once
// with size 1 when nothing is found and size >= 2).
int PickScene(const Scene& scene, const ViewState& view, float x, float y, int size);

// ---- text layout --------------------------------------------------------------------------

// Font measures in font units (face size 32): the advance width of a text and
// the height of the bounding box of "Q".
struct TextMetrics {
    std::function<float(const QString&)> width;
    float qHeight = 0;
};
struct TextLine {
    QString text;
    float x = 0, y = 0;        // the line's origin (baseline start) from the anchor, world units
    float width = 0;           // world units
};
// At most the first 255 characters; a line breaks at its last blank once its
// width times scale exceeds maxWidth (maxWidth <= 0: no wrapping; a single
// word is never broken). Line i (1-based) of n is moved down by (i - n/2) x
// line height (1.15 x qHeight) x scale, and left by half its width when centred.
constexpr int kMaxTextChars = 255;
std::vector<TextLine> LayoutText(const QString& text, bool centred, float scale, float maxWidth,
                                 const TextMetrics& metrics);

// ---- extent -------------------------------------------------------------------------------

// The radius of a drawn contact's disc (world units).
constexpr float kContactDiscRadius = 10.0f;
// The scale of a block's caption and its anchor above the block's upper edge (world units).
constexpr float kCaptionScale = 0.4f;
constexpr float kCaptionRise = 9.0f;
// What the renderers draw of a scene, in world units: the blocks and groups,
// the contact discs on their edges, the block captions above them (by the
// scene font's metrics), the link curves and the tags. Width 0 for an empty
// scene. Zoom to fit brings this rectangle into view.
Rect DrawnExtent(const Scene& scene, const TextMetrics& metrics);

} // namespace kuv::overlay
