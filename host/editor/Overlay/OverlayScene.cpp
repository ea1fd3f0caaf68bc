/*
 * Turns the host's component and link tables into a flat scene and answers geometric questions
 * about it: where curves, tags, handles and text lines lie, and what is under a point. BuildScene
 * copies what it needs into blocks, groups, links and tags, and the pick, layout and extent
 * functions then work on that copy with a camera. World y grows upwards and window y downwards,
 * and the Camera functions are the bridge between the two. List order carries meaning: entries are
 * appended in table order, and picking walks them backwards so that later ones win. Pick results
 * are single integers, which DecodePick takes apart again.
 */
#include "OverlayScene.h"

#include <hostcore/Common.h>

#include <algorithm>
#include <cmath>

namespace kuv::overlay {

// Undoes the packing of the pick functions: block index times kBlockPickFactor plus a part, or
// kLinkPickBase plus a link index. The link range has to be tested first, because a link name
// would also divide into a plausible block index and part. Part 0 is the body, 1 to 899 a contact
// number, and from 900 up a handle, so handle code 902 comes back as part 2.
PickName DecodePick(int name) {
    PickName p;
    // A negative name, or one from 0x40000000 up, gives the default PickName, so callers have to
    // look at kind before they use index.
    if (name < 0 || name >= 0x40000000) return p;
    if (name >= kLinkPickBase) {
        p.kind = PickName::Link;
        p.index = name - kLinkPickBase;
        return p;
    }
    p.index = name / kBlockPickFactor;
    const int part = name % kBlockPickFactor;
    if (part == 0) {
        p.kind = PickName::Block;
    } else if (part < 900) {
        p.kind = PickName::Contact;
        p.part = part;
    } else {
        p.kind = PickName::Handle;
        p.part = part - 900;
    }
    return p;
}

// ---- camera ---------------------------------------------------------------------------------

Point Camera::toWorld(float x, float y) const {
    // Pan is in window pixels, so it is applied before the division by zoom, which must not be
    // zero. With width 800, panX 100 and zoom 2, window x 400 gives (400 - 400 + 100) / 2 = 50.
    return {(x - float(width) / 2 + panX) / zoom, (float(height) / 2 - y - panY) / zoom};
}

// Exact inverse of toWorld, so the signs must change together: world x 50 with width 800, panX 100
// and zoom 2 gives 400 + 100 - 100 = 400.
Point Camera::toWindow(Point w) const {
    return {float(width) / 2 + w.x * zoom - panX, float(height) / 2 - (w.y * zoom + panY)};
}

// Equals toWorld of the window's corners, in the order left, bottom, right, top. The result is an
// ordered rectangle only for a positive zoom.
Rect Camera::visibleWorld() const {
    const float w2 = float(width) / 2, h2 = float(height) / 2;
    return {(-w2 + panX) / zoom, (-h2 - panY) / zoom, (w2 + panX) / zoom, (h2 - panY) / zoom};
}

namespace {
// The tolerance is relative: k scales the sum of both values. For c = 0.125 and k = 0.000625 the
// allowed difference is about 0.25 * 0.000625 = 0.00016, enough to absorb float rounding of a
// computed zoom.
bool zoomEquals(float zoom, float c, float k) { return std::fabs(zoom - c) <= std::fabs(zoom + c) * k; }
} // namespace

int GridStep(float zoom) {
    if (zoomEquals(zoom, 0.125f, 0.000625f)) return 1000;
    if (zoomEquals(zoom, 0.0625f, 0.0003125f)) return 2000;
    return 250;
}

bool ViewState::hasBand() const {
    // One parked coordinate is enough to switch the band off. The test is "at or below", so a
    // value beyond the parking value counts as parked too.
    return std::none_of(band.begin(), band.end(), [](float v) { return v <= kParkedBand; });
}

// ---- markers --------------------------------------------------------------------------------

const ContactMarker& MarkerOf(int type) {
    // Stands for types outside the table, so callers get a valid reference and can read its fields
    // without a null check.
    static const ContactMarker none{};
    static const ContactMarker table[] = {
        {true, false, "F", {0, 128, 0}, {166, 255, 166}},        // 1, 2
        {true, false, "B", {128, 0, 0}, {255, 166, 166}},        // 3, 4
        {true, false, "P", {35, 150, 255}, {180, 220, 255}},     // 5, 6
        {true, false, "C", {175, 180, 72}, {213, 216, 158}},     // 7, 8
        {true, false, "", {0, 149, 149}, {0, 200, 200}},         // 9, 10 power
        {true, false, "...", {0, 220, 0}, {232, 255, 232}},      // 11, 12
        {true, false, "T", {0, 0, 0}, {192, 192, 192}},          // 13, 14
        {},                                                      // 15, 16
        {true, false, "A", {106, 106, 255}, {223, 223, 255}},    // 17, 18
        {true, true, "i", {244, 196, 48}, {255, 250, 205}},      // 19, 20
        {true, false, "A", {57, 118, 119}, {94, 187, 186}},      // 21, 22
        {true, false, "E", {181, 230, 29}, {181, 230, 160}},     // 23, 24
        {true, false, "D", {0, 166, 0}, {192, 255, 192}},        // 25, 26
        {true, false, "S", {120, 20, 120}, {210, 120, 210}},     // 27, 28
    };
    if (type < 1 || type > 28) return none;
    // Two consecutive types share a row: 19 and 20 both give (type - 1) / 2 = 9, the "i" marker. A
    // new row therefore needs the upper limit in the range check raised by two, and the empty row
    // for 15 and 16 must stay to keep later rows in place.
    return table[(type - 1) / 2];
}

// ---- scene records --------------------------------------------------------------------------

bool IsContactDrawn(const SceneContact& c, float zoom) {
    // Both pick paths ask this too, so a contact hidden by a zoom below 0.5 cannot be hit, and the
    // click falls through to the body.
    return zoom >= 0.5f && c.isDrawnKind() && MarkerOf(c.type).drawn;
}

// Searches by number, because BuildScene leaves out contacts that are not present: with contacts 1
// and 3 present, number 3 sits at position 1. The pointer refers into the contacts vector and is
// invalid once that vector changes.
const SceneContact* SceneBlock::contact(int number) const {
    for (const SceneContact& c : contacts)
        if (c.number == number) return &c;
    return nullptr;
}

namespace {

// The kind picks the edge the point is pinned to: 1 left, 2 right, 5 top, 6 bottom. Only the
// fraction along that edge counts, and fy is measured from the bottom. Other kinds use both
// fractions. In a rectangle from (100, 0) to (280, 100), kind 2 with fy 0.25 lies at (280, 25).
Point contactPointIn(const Rect& r, int kind, float fx, float fy) {
    const float w = r.width(), h = r.height();
    switch (kind) {
    case 1: return {r.left, r.bottom + h * fy};
    case 2: return {r.left + w, r.bottom + h * fy};
    case 5: return {r.left + w * fx, r.bottom + h};
    case 6: return {r.left + w * fx, r.bottom};
    default: return {r.left + w * fx, r.bottom + h * fy};
    }
}

// Rect is filled in the order left, bottom, right, top, so the host's top value becomes the lower
// edge in world coordinates. Swapping the two would turn height() negative and upset the
// visibility and containment tests.
Rect worldRect(const HostRect& b) {
    return {float(b.left), float(b.top), float(b.right), float(b.bottom)};
}

// Where a link meets contact number of a record (its lower-left corner when
// the contact was never announced).
Point linkEnd(const ComponentInfo& r, std::int32_t number) {
    const ContactInfo* c = r.contact(number);
    if (!c) return contactPointIn(worldRect(r.block), 0, 0, 0);
    return contactPointIn(worldRect(r.block), c->kind, c->x, c->y);
}

constexpr std::uint32_t kSelectedLink = 0x3333FF;
constexpr std::uint32_t kSelectedTagOutline = 0x181878;

} // namespace

Point SceneBlock::contactPoint(const SceneContact& c) const { return contactPointIn(rect, c.kind, c.fx, c.fy); }

// ---- builder --------------------------------------------------------------------------------

namespace {

// A group box qualifies without a control; another component needs one. BuildScene and
// MarkLinksOfSelection share this test, so both agree on which components belong to the view.
bool inDesignView(const ComponentInfo& r, HWND view) {
    return r.view == view && !r.isOperatorView && (r.isGroupBox() || r.control);
}

} // namespace

// Blocks and groups come first, then links and tags. A record's position in m_components, or in
// m_links, is stored as its index, and pick names are made from it, so a name is meaningful only
// while those tables keep their order.
Scene BuildScene(const CCommon& common, HWND view, Point drawingEnd) {
    Scene s;
    // The front of the selection is the primary component. With an empty selection -1 matches no
    // index, so no block is marked primary.
    const std::int32_t primary = common.m_selection.empty() ? -1 : std::int32_t(common.m_selection.front());
    for (std::size_t i = 0; i < common.m_components.size(); ++i) {
        const ComponentInfo& r = common.m_components[i];
        if (!inDesignView(r, view)) continue;
        SceneBlock b;
        b.index = std::int32_t(i);
        b.rect = worldRect(r.block);
        b.caption = r.caption;
        b.progId = r.progId;
        b.groupBox = r.isGroupBox();
        b.selected = r.selected;
        b.primary = r.selected && primary == std::int32_t(i);
        b.isDebug = r.isDebug;
        b.wide = r.wideBlock || r.block.width() == 180;
        b.backColor = r.backColor;
        for (std::size_t n = 0; n < r.contacts.size() && n < std::size_t(kMaxContacts); ++n) {
            const ContactInfo& c = r.contacts[n];
            // Skipped contacts keep their number, since it comes from the table position n and not
            // from the size of the output list. Links refer to contacts by this number.
            if (!c.present) continue;
            SceneContact sc;
            sc.number = std::int32_t(n) + 1;
            sc.kind = c.kind;
            sc.type = c.type;
            sc.fx = c.x;
            sc.fy = c.y;
            sc.linked = c.linked;
            sc.sigma = c.flag1 == 1;
            sc.name = c.name();
            sc.description = c.description();
            sc.linkColor = c.linkColor;
            sc.fillColor = c.fillColor;
            b.contacts.push_back(std::move(sc));
        }
        (b.groupBox ? s.groups : s.blocks).push_back(std::move(b));
    }
    // While running, the scene consists of blocks and groups alone, with no links or tags to draw
    // or pick.
    if (common.m_bRunning) return s;

    // Numbers the selected links drawn as curves from 1 in table order; 0 means no label. If links
    // 3 and 5 are the selected curves, they get labels 1 and 2.
    int selectedCount = 0;
    // Resolves a window to its record, or null for 0, an unknown window or an index outside the
    // table. The result may belong to another view, which is why aHere and bHere are worked out
    // separately.
    const auto record = [&](std::int32_t wnd) -> const ComponentInfo* {
        if (wnd == 0) return nullptr;
        const std::int32_t i = common.FindComponentByHwnd(wnd);
        if (i == kNoComponent || i < 0 || std::size_t(i) >= common.m_components.size()) return nullptr;
        return &common.m_components[std::size_t(i)];
    };
    for (std::size_t li = 0; li < common.m_links.size(); ++li) {
        const LinkInfo& L = common.m_links[li];
        if (L.firstWnd == 0 && L.secondWnd == 0) continue;
        const bool drawing = common.m_bLinkDrawing && common.m_currentLink == std::int32_t(li);
        const ComponentInfo* a = record(L.firstWnd);
        // The second end of a link still being drawn is not looked up, since its free end follows
        // drawingEnd.
        const ComponentInfo* b = drawing ? nullptr : record(L.secondWnd);
        const bool aHere = a && inDesignView(*a, view), bHere = b && inDesignView(*b, view);
        // A selected component at either end marks the link too, even if that component is in
        // another view. A tag here then takes the selection colours although its partner is
        // elsewhere.
        const bool selected = L.selected || (a && a->selected) || (b && b->selected);
        SceneLink link;
        link.index = std::int32_t(li);
        link.vertical = L.isVertical;
        link.selected = selected;
        if (a) link.start = linkEnd(*a, L.firstContNum);
        if (drawing) {
            // An unfinished link appears only in the view that holds its first end. It gets no
            // tags and no selection label.
            if (!aHere) continue;
            link.end = drawingEnd;
            link.curve = true;
            link.color = L.linkColor;
            s.links.push_back(link);
            continue;
        }
        if (b) link.end = linkEnd(*b, L.secondContNum);
        // A curve needs both ends in this view. Such a link is complete here and skips the tags
        // below; links that fail the test are shown by tags at whichever ends are in this view.
        if (L.sameView && L.isCurve && aHere && bHere) {
            link.curve = true;
            link.color = selected ? kSelectedLink : L.linkColor;
            link.label = selected ? ++selectedCount : 0;
            s.links.push_back(link);
            continue;
        }
        // A link normally shown by tags also gets a numbered curve while selected, in addition to
        // its tags, so both ends can be traced.
        if (selected && aHere && bHere) {
            link.curve = true;
            link.color = kSelectedLink;
            link.label = ++selectedCount;
            s.links.push_back(link);
        }
        // Adds the tag at one end. Its text is the caption of the component at the other end, so
        // it stays empty when that record is not found. The colours come from this end's contact
        // unless the link is selected; without a contact the SceneTag defaults remain.
        const auto tag = [&](const ComponentInfo& self, std::int32_t number, Point at, bool second,
                             const ComponentInfo* other) {
            SceneTag t;
            t.link = std::int32_t(li);
            t.at = at;
            t.secondEnd = second;
            if (other) t.text = other->caption;
            if (selected) {
                t.fill = kSelectedLink;
                t.outline = kSelectedTagOutline;
            } else if (const ContactInfo* c = self.contact(number)) {
                t.fill = c->fillColor;
                t.outline = c->linkColor;
            }
            s.tags.push_back(std::move(t));
        };
        // Tags are appended link by link, so s.tags is ascending by link index just like s.links.
        // PickPrimitives merges the two lists from their ends and depends on that order.
        if (aHere) tag(*a, L.firstContNum, link.start, false, b);
        if (bHere) tag(*b, L.secondContNum, link.end, true, a);
    }
    return s;
}

// Extends the link selection to live links with a selected component of this view at either end.
// It only adds: links selected earlier stay selected. The return value counts new entries in
// m_selectedLinks, not links matched, so a second call on the same state returns 0.
int MarkLinksOfSelection(CCommon& common, HWND view) {
    int added = 0;
    const auto selectedHere = [&](std::int32_t wnd) {
        const std::int32_t i = common.FindComponentByHwnd(wnd);
        if (i == kNoComponent || i < 0 || std::size_t(i) >= common.m_components.size()) return false;
        const ComponentInfo& r = common.m_components[std::size_t(i)];
        return r.selected && inDesignView(r, view);
    };
    for (std::size_t li = 0; li < common.m_links.size(); ++li) {
        LinkInfo& L = common.m_links[li];
        if (!L.isLive()) continue;
        if (!selectedHere(L.firstWnd) && !selectedHere(L.secondWnd)) continue;
        L.selected = true;
        const auto index = std::uint32_t(li);
        // Keeps m_selectedLinks free of duplicates. The search looks at the list rather than at
        // L.selected, as the flag alone does not show that the index is listed.
        if (std::find(common.m_selectedLinks.begin(), common.m_selectedLinks.end(), index) ==
            common.m_selectedLinks.end()) {
            common.m_selectedLinks.push_back(index);
            ++added;
        }
    }
    return added;
}

// ---- geometry -------------------------------------------------------------------------------

bool IsBlockVisible(const Rect& block, const Rect& visible) {
    const Point c = block.center();
    const float hw = block.width() / 2, hh = block.height() / 2;
    return c.x >= visible.left - hw && c.x <= visible.right + hw && c.y >= visible.bottom - hh &&
           c.y <= visible.top + hh;
}

// A Bezier curve stays within the convex hull of its control points, so this box is a cheap first
// test before the curve is evaluated. The box can be much larger than the curve.
Rect ControlBox(const std::vector<Point>& ctrl) {
    if (ctrl.empty()) return {};
    Rect box{ctrl[0].x, ctrl[0].y, ctrl[0].x, ctrl[0].y};
    for (const Point& q : ctrl) {
        box.left = std::min(box.left, q.x);
        box.right = std::max(box.right, q.x);
        box.bottom = std::min(box.bottom, q.y);
        box.top = std::max(box.top, q.y);
    }
    return box;
}

// Gives 4 or 7 points of one Bezier curve, depending on how far the second end lies ahead of the
// first. Each shape is symmetric about the midpoint of the two ends, and LabelPoint relies on
// that.
std::vector<Point> ControlPoints(Point a, Point b, bool vertical) {
    const auto turn = [](Point p) { return Point{-p.y, p.x}; };
    const auto back = [](Point p) { return Point{p.y, -p.x}; };
    // A vertical link is computed as a horizontal one after a quarter turn and turned back at the
    // end. Turning maps (x, y) to (-y, x), so a link running down from (0, 100) to (0, 0) gets dx
    // = 100 and the plain forward shape.
    if (vertical) {
        a = turn(a);
        b = turn(b);
    }
    const float x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
    const float dx = x2 - x1, xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
    std::vector<Point> p;
    // Enough room ahead: a cubic whose handles cross over in x. From (0, 0) to (100, 50) the inner
    // points are (75, 0) and (25, 50), giving a level start and end.
    if (dx > 35) {
        p = {{x1, y1}, {0.25f * x1 + 0.75f * x2, y1}, {0.75f * x1 + 0.25f * x2, y2}, {x2, y2}};
    } else if (dx >= 0) {
        // With 0 to 35 units ahead, a cubic would be too cramped, so the line leaves 80 units
        // forward and comes back through the midpoint. For x from 0 to 20, the third and fifth
        // points are both at x = 10.
        p = {{x1, y1}, {x1 + 80, y1}, {x1 + 30 - dx, ym}, {xm, ym}, {x2 - 30 + dx, ym}, {x2 - 80, y2}, {x2, y2}};
    } else {
        const float dy = y1 - y2;
        Point p3, p5;
        // The second end lies behind the first. With more than 140 units of height the way back
        // runs at mid height; with less, the inner points move 100 units up or down from their own
        // ends to open the loop. Equal heights take the last branch.
        if (std::fabs(dy) > 140) {
            p3 = {x1 + 50, ym};
            p5 = {x2 - 50, ym};
        } else if (dy < 0) {
            p3 = {x1 + 25, y1 + 100};
            p5 = {x2 - 25, y2 - 100};
        } else {
            p3 = {x1 + 25, y1 - 100};
            p5 = {x2 - 25, y2 + 100};
        }
        p = {{x1, y1}, {x1 + 80, y1}, p3, {xm, ym}, p5, {x2 - 80, y2}, {x2, y2}};
    }
    if (vertical)
        for (Point& q : p) q = back(q);
    return p;
}

Point BezierPoint(const std::vector<Point>& control, float t) {
    if (control.empty()) return {};
    const int n = int(control.size()) - 1;
    const double u = 1.0 - double(t);
    // Bernstein weights C(n, k) t^k u^(n-k) from running powers.
    double tp[8], up[8];
    // The power tables hold exponents 0 to 7. Curves of higher degree use std::pow in the loop, so
    // the tables are not read past their end.
    const int m = std::min(n, 7);
    tp[0] = up[0] = 1;
    for (int k = 1; k <= m; ++k) {
        tp[k] = tp[k - 1] * double(t);
        up[k] = up[k - 1] * u;
    }
    double x = 0, y = 0, binom = 1;
    for (int k = 0; k <= n; ++k) {
        const double w = n <= 7 ? binom * tp[k] * up[n - k] : binom * std::pow(double(t), k) * std::pow(u, n - k);
        x += w * control[std::size_t(k)].x;
        y += w * control[std::size_t(k)].y;
        // Steps from C(n, k) to C(n, k + 1) without factorials; for a cubic the weights run 1, 3,
        // 3, 1. At t = 0.5 that gives 1/8, 3/8, 3/8, 1/8.
        binom = binom * (n - k) / (k + 1);
    }
    return {float(x), float(y)};
}

namespace {

// Bernstein weights of the drawn evaluations for 4 and 7 control points.
template <int N>
const std::array<std::array<double, N>, kCurveEvaluations>& curveWeights() {
    // Built once per N on first use and shared afterwards. The weights depend only on t, so
    // evaluating a curve comes down to multiplying and adding.
    static const auto table = [] {
        std::array<std::array<double, N>, kCurveEvaluations> w{};
        for (int i = 0; i < kCurveEvaluations; ++i) {
            for (int k = 0; k < N; ++k) {
                // Dividing by the count minus one makes t reach both 0 and 1. Since std::pow(0, 0)
                // is 1, the first and last points coincide with the end control points.
                const double t = double(i) / (kCurveEvaluations - 1), u = 1 - t;
                double binom = 1;
                for (int j = 0; j < k; ++j) binom = binom * (N - 1 - j) / (j + 1);
                w[std::size_t(i)][std::size_t(k)] = binom * std::pow(t, k) * std::pow(u, N - 1 - k);
            }
        }
        return w;
    }();
    return table;
}

// Appends kCurveEvaluations points to out. The vector c must hold at least N points, which
// CurvePolyline ensures by its size checks.
template <int N>
void evaluate(const std::vector<Point>& c, std::vector<Point>& out) {
    const auto& w = curveWeights<N>();
    for (int i = 0; i < kCurveEvaluations; ++i) {
        double x = 0, y = 0;
        for (int k = 0; k < N; ++k) {
            x += w[std::size_t(i)][std::size_t(k)] * c[std::size_t(k)].x;
            y += w[std::size_t(i)][std::size_t(k)] * c[std::size_t(k)].y;
        }
        out.push_back({float(x), float(y)});
    }
}

} // namespace

// The result has kCurveEvaluations points for every input. The sizes 4 and 7 made by ControlPoints
// use the weight tables; other sizes go through BezierPoint, and an empty input gives that many
// default points.
std::vector<Point> CurvePolyline(const std::vector<Point>& control) {
    std::vector<Point> out;
    out.reserve(kCurveEvaluations);
    if (control.size() == 4) evaluate<4>(control, out);
    else if (control.size() == 7) evaluate<7>(control, out);
    else
        for (int i = 0; i < kCurveEvaluations; ++i) out.push_back(BezierPoint(control, float(i) / (kCurveEvaluations - 1)));
    return out;
}

// For points from ControlPoints, both cases give the midpoint of the link's ends, which is also
// the curve's point at t = 0.5, so the label sits on the line without evaluating it.
Point LabelPoint(const std::vector<Point>& control) {
    if (control.size() == 7) return control[3];
    if (control.size() == 4) return {(control[1].x + control[2].x) / 2, (control[1].y + control[2].y) / 2};
    return control.empty() ? Point{} : control[control.size() / 2];
}

// A hexagon 92 wide and 12 high, pointed at both sides, to the right of a first end and to the
// left of a second. For c.x = 100 it spans 108.015 to 200.015, or 1.995 to 93.995. The points run
// counter-clockwise, as polygonHits requires.
std::array<Point, 6> TagOutline(Point c, bool secondEnd) {
    const float ox = c.x + (secondEnd ? -105.005f : 1.015f), oy = c.y;
    return {{{ox + 10.01f, oy - 6}, {ox + 96.01f, oy - 6}, {ox + 99, oy}, {ox + 96.01f, oy + 6}, {ox + 10.01f, oy + 6},
             {ox + 7, oy}}};
}

// The handles lie in a strip 5 units wide outside the rectangle. Each code is also the part added
// to the pick name, so 902 to 909 must stay at 900 or above for DecodePick to see handles.
std::array<Handle, 8> GroupHandles(const Rect& r) {
    const float L = r.left, B = r.bottom, R = r.right, T = r.top;
    constexpr float k = 5, arm = 15;
    const auto corner = [&](int code, float x, float y, float sx, float sy) {
        // Outer corner at (x + sx k, y + sy k); arms run back along the edges.
        Handle h;
        h.code = code;
        const float ox = x + sx * k, oy = y + sy * k;
        const float ex = x - sx * arm, ey = y - sy * arm;
        // The horizontal arm, then the vertical one; both include the 5 by 5 outer corner. For the
        // lower-left corner at (0, 0) they are (-5, -5) to (15, 0) and (-5, -5) to (0, 15).
        h.parts.push_back({std::min(ox, ex), std::min(oy, y), std::max(ox, ex), std::max(oy, y)});
        h.parts.push_back({std::min(ox, x), std::min(oy, ey), std::max(ox, x), std::max(oy, ey)});
        return h;
    };
    const auto bar = [](int code, Rect rect) {
        Handle h;
        h.code = code;
        // On an edge of 30 units or less the two corner arms leave no room, so the bar stays
        // without parts. The handle itself is still returned, and code that loops over its parts
        // has nothing to hit.
        if (rect.right > rect.left && rect.top > rect.bottom) h.parts.push_back(rect);
        return h;
    };
    return {bar(902, {R, B + arm, R + k, T - arm}),
            bar(903, {L - k, B + arm, L, T - arm}),
            bar(904, {L + arm, B - k, R - arm, B}),
            bar(905, {L + arm, T, R - arm, T + k}),
            corner(906, L, B, -1, -1),
            corner(907, L, T, -1, 1),
            corner(908, R, T, 1, 1),
            corner(909, R, B, 1, -1)};
}

// ---- picking --------------------------------------------------------------------------------

int PickContactOrBlock(const Scene& scene, const Camera& camera, Point world) {
    const Rect visible = camera.visibleWorld();
    // Contacts first (they win over bodies drawn above them), then bodies.
    for (auto it = scene.blocks.rbegin(); it != scene.blocks.rend(); ++it) {
        const SceneBlock& b = *it;
        if (!IsBlockVisible(b.rect, visible)) continue;
        for (const SceneContact& c : b.contacts) {
            if (!IsContactDrawn(c, camera.zoom)) continue;
            const Point p = b.contactPoint(c);
            // The distance is in world units, so the radius on screen grows with the zoom.
            if (std::hypot(p.x - world.x, p.y - world.y) <= kContactPickRadius)
                return b.index * kBlockPickFactor + c.number;
        }
    }
    for (auto it = scene.blocks.rbegin(); it != scene.blocks.rend(); ++it) {
        const SceneBlock& b = *it;
        // Strict containment leaves the border out; a point exactly on the edge is still found by
        // the square test in PickPrimitives.
        if (IsBlockVisible(b.rect, visible) && b.rect.containsStrictly(world)) return b.index * kBlockPickFactor;
    }
    return kPickNothing;
}

namespace {

// Liang-Barsky: whether segment a-b touches the rectangle.
bool segmentHits(Point a, Point b, const Rect& r) {
    float t0 = 0, t1 = 1;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - r.left, r.right - a.x, a.y - r.bottom, r.top - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it misses if it lies outside, otherwise the side
        // sets no limit. A segment of zero length takes this path four times and so becomes a
        // point-in-rectangle test.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float t = q[i] / p[i];
        // A negative p means entering across this side, a positive one leaving. From (-10, 0) to
        // (10, 0) against x from -5 to 5, t0 becomes 0.25 and t1 0.75. Once t0 passes t1, no part
        // lies inside.
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool polylineHits(const std::vector<Point>& line, const Rect& r) {
    for (std::size_t i = 1; i < line.size(); ++i)
        if (segmentHits(line[i - 1], line[i], r)) return true;
    return false;
}

// A convex polygon (counter-clockwise) against a rectangle.
template <class Poly>
bool polygonHits(const Poly& poly, const Rect& r) {
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i)
        if (segmentHits(poly[i], poly[(i + 1) % n], r)) return true;
    // The rectangle inside the polygon.
    const Point c = r.center();
    // With no edge touching, the rectangle is either wholly inside or wholly outside, so its
    // centre decides for all of it. A negative cross product puts the centre to the right of an
    // edge, which is outside for counter-clockwise order.
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = poly[i], b = poly[(i + 1) % n];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0) return false;
    }
    return true;
}

bool discHits(Point c, float radius, const Rect& r) {
    // Clamping the centre gives the rectangle's nearest point, or the centre itself when it lies
    // inside, where the distance is 0.
    const float x = std::clamp(c.x, r.left, r.right), y = std::clamp(c.y, r.bottom, r.top);
    return std::hypot(x - c.x, y - c.y) <= radius;
}

} // namespace

// Tests a square around the window point from the top layer down: blocks, links with their tags,
// then groups. The first hit is returned, so the order of the sections is the stacking order.
int PickPrimitives(const Scene& scene, const ViewState& view, float x, float y, int size) {
    const Camera& cam = view.camera;
    const Point w = cam.toWorld(x, y);
    // The size is in window pixels and becomes world units here: size 8 at zoom 2 reaches 2 units
    // each way. Sizes below 1 count as 1, so the square keeps some area.
    const float half = float(std::max(size, 1)) / 2 / cam.zoom;
    const Rect square{w.x - half, w.y - half, w.x + half, w.y + half};
    const Rect visible = cam.visibleWorld();

    // Blocks: later on top; within a block the contacts above the body.
    for (auto it = scene.blocks.rbegin(); it != scene.blocks.rend(); ++it) {
        const SceneBlock& b = *it;
        if (!IsBlockVisible(b.rect, visible)) continue;
        for (const SceneContact& c : b.contacts) {
            if (!IsContactDrawn(c, cam.zoom)) continue;
            if (discHits(b.contactPoint(c), 6, square)) return b.index * kBlockPickFactor + c.number;
        }
        if (b.rect.intersects(square)) return b.index * kBlockPickFactor;
    }
    // Links (curves, labels, tags): the higher index on top.
    std::size_t ti = scene.tags.size();
    for (auto it = scene.links.rbegin(); it != scene.links.rend() || ti > 0;) {
        // Merges links and tags from their ends by taking the higher index left in either list.
        // Links 2 and 5 with tags of links 3, 5 and 5 are visited as 5, 3, 2. The index equals one
        // of the two tails, so each round consumes an entry and the loop ends.
        const int linkIndex = std::max(it != scene.links.rend() ? it->index : -1, ti > 0 ? scene.tags[ti - 1].link : -1);
        bool hit = false;
        while (it != scene.links.rend() && it->index == linkIndex) {
            const SceneLink& l = *it;
            const std::vector<Point> ctrl = ControlPoints(l.start, l.end, l.vertical);
            // The curve lies inside its control polygon's box (the label box may stick out).
            const Rect box = ControlBox(ctrl);
            if (box.intersects(square) && polylineHits(CurvePolyline(ctrl), square)) hit = true;
            // The label box is tested apart from the curve's box because it can extend beyond it.
            // It counts only from zoom 1 up and for numbered links.
            if (l.label > 0 && cam.zoom >= 1.0f) {
                const Point m = LabelPoint(ctrl);
                if (Rect{m.x - 12, m.y - 5.5f, m.x + 12, m.y + 4.5f}.intersects(square)) hit = true;
            }
            ++it;
        }
        // All tags of the index are consumed even after a hit on the curve, so ti stays in step
        // with the link list.
        while (ti > 0 && scene.tags[ti - 1].link == linkIndex) {
            if (polygonHits(TagOutline(scene.tags[ti - 1].at, scene.tags[ti - 1].secondEnd), square)) hit = true;
            --ti;
        }
        if (hit) return kLinkPickBase + linkIndex;
    }
    // GroupBoxes: handles of a selected one, then the body.
    for (auto it = scene.groups.rbegin(); it != scene.groups.rend(); ++it) {
        const SceneBlock& g = *it;
        if (!IsBlockVisible(g.rect, visible)) continue;
        // Handles count only on a selected group and come before its body, as they share an edge
        // with it and a square there touches both.
        if (g.selected) {
            for (const Handle& h : GroupHandles(g.rect))
                for (const Rect& part : h.parts)
                    if (part.intersects(square)) return g.index * kBlockPickFactor + h.code;
        }
        if (g.rect.intersects(square)) return g.index * kBlockPickFactor;
    }
    return kPickNothing;
}

int PickScene(const Scene& scene, const ViewState& view, float x, float y, int size) {
    // The exact point decides first, so a contact or body under the pointer beats a neighbour that
    // merely touches the larger square.
    const int first = PickContactOrBlock(scene, view.camera, view.camera.toWorld(x, y));
    if (first != kPickNothing) return first;
    int r = PickPrimitives(scene, view, x, y, size);
    if (r == kPickNothing && size >= 2) r = PickPrimitives(scene, view, x, y, 1);
    return r;
}

// ---- text -----------------------------------------------------------------------------------

std::vector<TextLine> LayoutText(const QString& text, bool centred, float scale, float maxWidth,
                                 const TextMetrics& m) {
    std::vector<TextLine> lines;
    if (text.isEmpty() || !m.width) return lines;
    const QString t = text.left(kMaxTextChars);
    std::vector<QString> parts;
    qsizetype start = 0, blank = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char(' ')) blank = i;
        // Without a width limit nothing is cut, and the whole text becomes one line.
        if (maxWidth <= 0) continue;
        const float w = m.width(t.mid(start, i - start + 1)) * scale;
        // Breaks at the last blank once the line is too wide, and drops that blank. With
        // characters 1 wide and a limit of 5, "AB CD EF" splits into "AB CD" and "EF". A word
        // without a blank before it in the line is not split and may exceed the limit.
        if (w > maxWidth && blank >= start) {
            parts.push_back(t.mid(start, blank - start));
            start = blank + 1;
            blank = -1;
        }
    }
    parts.push_back(t.mid(start));
    const float lineHeight = 1.15f * m.qHeight * scale;
    const float n = float(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        TextLine line;
        line.text = parts[i];
        line.width = m.width(line.text) * scale;
        // Centres the lines vertically around 0, with y as the baseline. One line gets -0.5 line
        // heights; two lines get 0 and -1.
        line.y = -(float(i + 1) - n / 2) * lineHeight;
        line.x = centred ? -line.width / 2 : 0;
        lines.push_back(std::move(line));
    }
    return lines;
}

// ---- extent ---------------------------------------------------------------------------------

Rect DrawnExtent(const Scene& scene, const TextMetrics& metrics) {
    bool any = false;
    Rect box;
    const auto add = [&](float left, float bottom, float right, float top) {
        // The first item replaces the default box; otherwise the origin would be pulled into the
        // extent of a scene lying far away from it.
        if (!any) box = {left, bottom, right, top};
        box = {std::min(box.left, left), std::min(box.bottom, bottom), std::max(box.right, right), std::max(box.top, top)};
        any = true;
    };
    const auto addPoint = [&](Point p, float r) { add(p.x - r, p.y - r, p.x + r, p.y + r); };
    for (const SceneBlock& g : scene.groups) add(g.rect.left, g.rect.bottom, g.rect.right, g.rect.top);
    for (const SceneBlock& b : scene.blocks) {
        add(b.rect.left, b.rect.bottom, b.rect.right, b.rect.top);
        for (const SceneContact& c : b.contacts)
            if (c.isDrawnKind()) addPoint(b.contactPoint(c), kContactDiscRadius);
        // The caption, centred above the block (as ScenePainter and the GL renderer draw it).
        const Point anchor{b.rect.left + b.rect.width() / 2, b.rect.top + kCaptionRise};
        // Text reaches above and below its baseline, so the box takes the scaled qHeight upwards
        // and 0.3 of that downwards.
        const float ascent = metrics.qHeight * kCaptionScale, descent = 0.3f * ascent;
        for (const TextLine& line : LayoutText(b.caption, true, kCaptionScale, 0, metrics))
            add(anchor.x + line.x, anchor.y + line.y - descent, anchor.x + line.x + line.width, anchor.y + line.y + ascent);
    }
    for (const SceneLink& l : scene.links) {
        if (!l.curve) continue;
        // Uses the evaluated curve, not its control points, which may lie 80 units or more beyond
        // the ends and would inflate the extent. The margin of 1 leaves room for the line's width.
        for (const Point& p : CurvePolyline(ControlPoints(l.start, l.end, l.vertical))) addPoint(p, 1.0f);
    }
    for (const SceneTag& t : scene.tags)
        for (const Point& p : TagOutline(t.at, t.secondEnd)) addPoint(p, 0.0f);
    return any ? box : Rect{};
}

} // namespace kuv::overlay
