// The design view's editing in scene units: the camera (pan and zoom), the
// press, move and release of blocks, handles, bands and links, completing a
// link, double clicks, keys, zoom to fit, the caption, thumbnail and print.
#include "PageViews.h"

#include "MainFrame.h"

#include <hostcore/HostStrings.h>

#include <kuv/commctrl.h>
#include <kuv/protocol.h>

#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

// Coordinate far outside any diagram; OnLButtonUp puts all four values of the rubber band there
// when no band is being dragged.
constexpr float kParked = -1000000.0f;
// Zoom to fit leaves this many pixels free around the diagram.
constexpr int kFitMargin = 8;

// The source a contact of "Kuv.GeneratorAll.1" accepts; null: not checked.
const char* generatorOfContact(std::int32_t n) {
    // Contacts 2 and 9 share one source. For a number not listed, such as 1, CompleteLink gets
    // null and accepts any source.
    switch (n) {
    case 2:
    case 9: return "Kuv.GeneratorSinus.1";
    case 3: return "Kuv.GeneratorRadioImp.1";
    case 4: return "Kuv.GeneratorNoise.1";
    case 5: return "Kuv.GeneratorLinCHM.1";
    case 6: return "Kuv.GeneratorLogCHM.1";
    case 7: return "Kuv.GeneratorImp.1";
    case 8: return "Kuv.GeneratorFile.1";
    case 10: return "Kuv.GeneratorAM.1";
    case 11: return "Kuv.GeneratorCHM.1";
    case 12: return "Kuv.GeneratorSaw.1";
    case 13: return "Kuv.GeneratorInput.1";
    case 14: return "Kuv.GeneratorBarker.1";
    default: return nullptr;
    }
}

// Rounds to the 25-unit grid towards zero, as integer division does: 60 gives 50 and -60 gives
// -50. Everything from -24 to 24 therefore gives 0.
std::int32_t trunc25(std::int32_t v) { return v / 25 * 25; }

} // namespace

// ---- scene and camera ------------------------------------------------------------------------------------

void CKuvView2View::CreateScene() {
    // Does nothing when the scene exists already, in a compiled project, or before the view has a
    // widget, so it can be called again later.
    if (m_scene || m_frame.start().compiled || !widget()) return;
    m_scene = std::make_unique<CGLScene>();
    const QSize size = widget()->size();
    // A nonzero result is a failure. The pointer is reset because the other methods take a
    // non-null m_scene as a scene that works.
    if (m_scene->Create(widget(), 0, 0, size.width(), size.height()) != 0) {
        m_scene.reset();
        return;
    }
    m_scene->SetSource(&common(), hwnd());
    m_scene->SetViewportSize(size.width(), size.height());
    // Hands the zoom and pan kept in the view to the new scene, and draws it for the first time.
    SetCamera(m_zoomLevel, m_pan);
}

// Levels run from 0 to 10, the eleven entries ZoomToFit looks through in kZoomTable. The pan is in
// screen pixels, not scene units, so it must be scaled whenever the zoom changes. Setting
// m_committedPan too makes the next pan drag start from here.
void CKuvView2View::SetCamera(int level, QPointF pan) {
    m_zoomLevel = std::clamp(level, 0, 10);
    m_pan = m_committedPan = pan;
    if (m_scene) {
        m_scene->SetZoom(zoom());
        m_scene->SetPan(float(pan.x()), float(pan.y()));
    }
    Redraw();
}

// Origin in the middle of the view, y pointing up. In a view of 800 x 600 with zoom 2 and pan
// (100, 50), client point (500, 200) gives x = (500 - 400 + 100) / 2 = 100 and y = (100 - 50) / 2
// = 25. BlockOnScreen is the inverse, so the two must change together.
QPointF CKuvView2View::ClientToScene(QPoint p) const {
    const QSize s = widget() ? widget()->size() : QSize();
    const double z = zoom();
    return {(p.x() - s.width() / 2.0 + m_pan.x()) / z, (-(p.y() - s.height() / 2.0) - m_pan.y()) / z};
}

// Inverse of ClientToScene for a whole block. In a view of 800 x 600 with zoom 2 and pan (100,
// 50), a block with left 100 and bottom 25 starts at 200 + 400 - 100 = 500 and 300 - 50 - 50 = 200
// in client pixels.
QRect CKuvView2View::BlockOnScreen(const HostRect& block) const {
    // The scene's y axis points up: the record's bottom is the edge seen on top.
    const QSize s = widget() ? widget()->size() : QSize();
    const double z = zoom();
    const double left = block.left * z + s.width() / 2.0 - m_pan.x();
    const double top = s.height() / 2.0 - m_pan.y() - block.bottom * z;
    return QRect(int(std::lround(left)), int(std::lround(top)), int(std::lround(block.width() * z)),
                 int(std::lround(block.height() * z)));
}

// Gives a component its block's place in window pixels. Components without a control and those of
// the operator view are left alone.
void CKuvView2View::PlaceForSettings(std::int32_t index) {
    const ComponentInfo* r = GetComponent(index);
    Control* w = GetComponentWnd(index);
    if (!r || !w || r->isOperatorView) return;
    // Components place their menus at (left - scroll, top + height - scroll) in the
    // view's window; the scroll is what event 159 answers.
    const QRect seen = BlockOnScreen(r->block);
    // Adding the scroll position here cancels the subtraction on the component's side, so its menu
    // opens directly below the block as seen on screen.
    putProperty(w, DISPID_KUV_LEFTX, std::int32_t(seen.left() + scrollPosition().x()));
    putProperty(w, DISPID_KUV_LEFTY, std::int32_t(seen.top() + scrollPosition().y()));
    putProperty(w, DISPID_KUV_COMPWIDTH, std::int32_t(seen.width()));
    putProperty(w, DISPID_KUV_COMPHEIGHT, std::int32_t(seen.height()));
}

// The cast cuts the fraction off towards zero, so 12.9 becomes 12 and -12.9 becomes -12.
QPoint CKuvView2View::commandPoint(QPoint client) const {
    const QPointF s = ClientToScene(client);
    return {int(s.x()), int(s.y())};
}

// Passes the view's size, zoom, pan and rubber band to the scene before rendering. The mouse and
// key handlers therefore only change the members and then call this. While the project runs the
// scene is left alone and only the window is invalidated.
void CKuvView2View::Redraw() {
    if (m_scene && !common().m_bRunning) {
        if (QWidget* w = widget()) {
            m_scene->SetViewportSize(w->width(), w->height());
            if (QWidget* s = m_scene->widget(); s && s->size() != w->size()) s->setGeometry(0, 0, w->width(), w->height());
        }
        m_scene->SetZoom(zoom());
        m_scene->SetPan(float(m_pan.x()), float(m_pan.y()));
        m_scene->SetRubberBand(m_band[0], m_band[1], m_band[2], m_band[3]);
        m_scene->Render(true);
    }
    InvalidateRect(hwnd(), nullptr, false);
}

// Returns -1 without a scene. The result is a packed name that callers take apart with
// overlay::DecodePick. They choose the size to suit the action: 3 for a press or release, 9 for a
// double click, 1 for the right button.
int CKuvView2View::Pick(int x, int y, int size) {
    if (!m_scene) return -1;
    // The camera of what the user sees: the view's size may have changed while it was hidden.
    if (widget()) m_scene->SetViewportSize(widget()->width(), widget()->height());
    m_scene->SetZoom(zoom());
    m_scene->SetPan(float(m_pan.x()), float(m_pan.y()));
    return m_scene->Pick(x, y, size);
}

// Shift pans sideways, Ctrl pans up and down, and otherwise the wheel zooms around the point at,
// in client pixels. It is refused while a button is down, because a drag measures from a press
// point that fits only the zoom and pan at the press.
void CKuvView2View::WheelStep(UINT flags, int delta, QPoint at) {
    if (!m_scene || common().m_bRunning || common().m_bButtonDown) return;
    if (flags & MK_SHIFT) {
        // A quarter of the delta in pixels: one ordinary notch of 120 moves the view by 30.
        m_pan.rx() -= delta / 4.0;
        m_committedPan = m_pan;
    } else if (flags & MK_CONTROL) {
        m_pan.ry() -= delta / 4.0;
        m_committedPan = m_pan;
    } else {
        const float before = zoom();
        // With the extra mouse button held, one step jumps to the lowest or highest level instead
        // of the next one.
        if (delta < 0) m_zoomLevel = (flags & MK_XBUTTON1) ? 0 : std::max(0, m_zoomLevel - 1);
        else if (delta > 0) m_zoomLevel = (flags & MK_XBUTTON1) ? 10 : std::min(10, m_zoomLevel + 1);
        const float after = zoom();
        const QSize s = widget() ? widget()->size() : QSize();
        const double cx = at.x() - s.width() / 2.0, cy = at.y() - s.height() / 2.0;
        // Keeps the scene point under the pointer where it is. With cx = 100, pan 20 and a zoom
        // going from 1 to 2, the new pan is 120 * 2 - 100 = 140. The point was (100 + 20) / 1 =
        // 120 before and is (100 + 140) / 2 = 120 after. The same form serves y, as ClientToScene
        // negates both of its terms there. At an end level the factor is unchanged, and so is the
        // pan.
        m_pan = QPointF((m_pan.x() + cx) / before * after - cx, (m_pan.y() + cy) / before * after - cy);
        m_committedPan = m_pan;
    }
    Redraw();
}

// The wheel message carries screen coordinates, while WheelStep wants client ones. The base class
// still gets the original point.
void CKuvView2View::OnMouseWheel(UINT flags, int delta, QPoint screen) {
    WheelStep(flags, delta, ScreenToClient(hwnd(), screen));
    CBasic::OnMouseWheel(flags, delta, screen);
}

// Collects the rectangles of this page's blocks, widens them to what is really drawn, and picks a
// level from the zoom table. An empty page leaves the camera as it is.
void CKuvView2View::ZoomToFit() {
    const CCommon& c = common();
    if (!m_scene || c.m_bRunning) return;
    bool any = false;
    HostRect box;
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        const ComponentInfo& r = c.m_components[i];
        // Only components of this view count. Group boxes are let in by their own test, as
        // IsComponentValid alone may turn them away.
        if (r.view != hwnd() || r.isOperatorView || (!IsComponentValid(std::int32_t(i)) && !r.isGroupBox())) continue;
        const HostRect m = r.main;
        // The first rectangle seeds the box, so the default one never takes part in the union.
        if (!any) box = m;
        box = {std::min(box.left, m.left), std::min(box.top, m.top), std::max(box.right, m.right),
               std::max(box.bottom, m.bottom)};
        any = true;
    }
    if (!any || box.width() <= 0 || box.height() <= 0) return;
    // The whole diagram as drawn: besides the rectangles, the contact discs on their edges, the
    // captions above the blocks, the link curves and tags (the rectangles alone let the right
    // column's captions and contacts run off the view), with a margin of kFitMargin pixels.
    double left = box.left, lower = box.top, right = box.right, upper = box.bottom;
    // In the drawn extent bottom is the smaller y and top the larger, the other way round from
    // HostRect, where top is the smaller. An empty extent is ignored and the rectangles alone
    // decide.
    if (const overlay::Rect drawn = m_scene->DrawnExtent(); drawn.width() > 0 && drawn.height() > 0) {
        left = std::min(left, double(drawn.left));
        lower = std::min(lower, double(drawn.bottom));
        right = std::max(right, double(drawn.right));
        upper = std::max(upper, double(drawn.top));
    }
    const QSize s = widget() ? widget()->size() : QSize();
    // At least 1, so that a view smaller than its margins does not give a zero or negative ratio.
    const double w = std::max(1, s.width() - 2 * kFitMargin), h = std::max(1, s.height() - 2 * kFitMargin);
    // Pixels available per scene unit, the tighter direction deciding. A view of 816 x 616 leaves
    // 800 x 600; a diagram of 1600 x 600 then gives min(1, 0.5) = 0.5.
    const double ratio = std::min(h / (upper - lower), w / (right - left));
    int level = 0;
    // Ends with the highest level whose factor is below the ratio. If no factor is, level 0 stays,
    // and the diagram may then be larger than the view.
    for (int i = 0; i < 11; ++i)
        if (kZoomTable[i] < ratio) level = i;
    const double z = kZoomTable[level];
    // The middle of the view shows scene point (pan.x / z, -pan.y / z). The pan for a wanted
    // centre is therefore that centre times z, with y negated.
    SetCamera(level, QPointF((left + right) / 2.0 * z, -(lower + upper) / 2.0 * z));
}

// Brings the left, top corner of a block to the middle of the view, as the answer to
// WM_KUV_HIGHLIGHT. An index outside the component list is ignored. The corner is used as the pan
// without a zoom factor, so it lands exactly in the middle when the factor is 1.
void CKuvView2View::DrawLinkPoint(std::int32_t index) {
    const CCommon& c = common();
    if (index < 0 || std::size_t(index) >= c.m_components.size()) return;
    const HostRect& b = c.m_components[std::size_t(index)].block;
    m_pan = m_committedPan = QPointF(b.left, -b.top);
    if (m_scene && !c.m_bRunning) m_zoomLevel = 5;
    Redraw();
}

// Without a name the title is the translated page word and the number of pages there are now,
// padded to two places. The same title goes to the window and to the page record, so the two
// agree.
void CKuvView2View::UpdateCaption(const QString& name) {
    CCommon& c = common();
    const QString title =
        name.isEmpty() ? LoadTranslatedString(IDS_PAGE) + QString::asprintf(" %2d", int(c.m_pages.size())) : name;
    SetWindowText(m_page.hwnd(), title);
    if (PageInfo* p = m_page.page()) {
        p->name = title;
        p->frame = m_page.hwnd();
        p->design = hwnd();
        p->startVisibility = false;
        p->coordinateGrid = true;
    }
}

// ---- press ---------------------------------------------------------------------------------------------------

void CKuvView2View::selectComponentOnPress(std::int32_t index, bool ctrl) {
    // Ctrl adds or takes away one block. Without Ctrl, a press on an unselected block replaces the
    // selection, while a press on a selected one keeps it whole, so that several blocks can be
    // dragged together.
    CCommon& c = common();
    ComponentInfo& r = c.m_components[std::size_t(index)];
    auto select = [&] {
        c.m_selection.push_back(std::uint32_t(index));
        c.m_components[std::size_t(index)].selected = true;
        // block is the rectangle changed during a drag and main the settled one. Making them equal
        // here starts the next drag from the settled place.
        c.m_components[std::size_t(index)].block = c.m_components[std::size_t(index)].main;
    };
    if (c.m_selection.empty()) {
        select();
    } else if (ctrl) {
        auto it = std::find(c.m_selection.begin(), c.m_selection.end(), std::uint32_t(index));
        if (it != c.m_selection.end()) {
            c.m_selection.erase(it);
            r.selected = false;
        } else {
            select();
        }
    } else if (!r.selected) {
        c.ClearSelection();
        select();
    }
    // m_nPrimary is a position in m_selection, not a component index. With the selection 7, 3, 9
    // and a press on 3 it becomes 1; if Ctrl has just removed the block it becomes kNoComponent.
    auto it = std::find(c.m_selection.begin(), c.m_selection.end(), std::uint32_t(index));
    c.m_nPrimary = it == c.m_selection.end() ? kNoComponent : std::int32_t(it - c.m_selection.begin());
}

void CKuvView2View::selectLinkOnPress(std::int32_t index, bool ctrl) {
    // Follows the same rules as for blocks. The first link is added without clearing, so blocks
    // that are already selected stay selected beside it.
    CCommon& c = common();
    auto& links = c.m_selectedLinks;
    auto it = std::find(links.begin(), links.end(), std::uint32_t(index));
    if (links.empty()) {
        links.push_back(std::uint32_t(index));
        c.m_links[std::size_t(index)].selected = true;
    } else if (ctrl) {
        if (it != links.end()) {
            links.erase(it);
            c.m_links[std::size_t(index)].selected = false;
        } else {
            links.push_back(std::uint32_t(index));
            c.m_links[std::size_t(index)].selected = true;
        }
    } else if (it == links.end()) {
        c.ClearSelection();
        links.push_back(std::uint32_t(index));
        c.m_links[std::size_t(index)].selected = true;
    }
}

// Decides from what lies under the pointer which kind of drag begins. It records that in m_drag,
// m_handleType and m_pressPoint, which OnMouseMove and OnLButtonUp then follow. The capture keeps
// moves and the release coming when the pointer leaves the window.
void CKuvView2View::OnLButtonDown(UINT flags, int x, int y) {
    CCommon& c = common();
    if (!m_scene || c.m_bRunning) return;
    SetCapture(hwnd());
    SetWindowCursor(hwnd(), IDC_HAND);
    // The remembered key states from OnKeyDown count as well as the flags of the mouse message.
    const bool ctrl = (flags & MK_CONTROL) || m_bCtrl;
    const bool shift = (flags & MK_SHIFT) || m_bShift;
    const overlay::PickName hit = overlay::DecodePick(Pick(x, y, 3));
    m_drag = {};
    m_handleType = 0;
    m_pressPoint = QPointF(x, y);
    bool selectionStep = false;
    if (hit.kind == overlay::PickName::Nothing) {
        // The component count plus 1 lies past every valid index, so it cannot be mistaken for a
        // block.
        PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_components.size() + 1, 0);
        c.ClearSelection();
        if (shift) {
            const QPointF s = ClientToScene(QPoint(x, y));
            // Both corners start at the press, in scene units; OnMouseMove then moves only the
            // second one.
            m_band = {float(s.x()), float(s.y()), float(s.x()), float(s.y())};
            m_drag[kBand] = true;
        } else {
            m_drag[kPan] = true;
        }
        // For a pan the press point includes the current pan, so OnMouseMove can simply subtract
        // the pointer. A press at 300 with pan 40 stores 340; moving to 310 gives pan 30, and the
        // scene follows the pointer 10 pixels to the right.
        m_pressPoint = QPointF(x + m_committedPan.x(), y + m_committedPan.y());
    } else if (hit.kind == overlay::PickName::Link) {
        if (hit.index >= 0 && std::size_t(hit.index) < c.m_links.size()) {
            m_drag[kLinkHit] = true;
            selectionStep = true;
        }
    } else if (IsComponentValid(hit.index) || (hit.index >= 0 && std::size_t(hit.index) < c.m_components.size() &&
                                               c.m_components[std::size_t(hit.index)].isGroupBox())) {
        const std::int32_t index = hit.index;
        m_drag[kComponentHit] = true;
        if (hit.kind == overlay::PickName::Contact) {
            // A press on a contact starts or ends a link and never moves the block.
            m_drag[kComponentHit] = false;
            m_drag[kContactHit] = true;
            const ComponentInfo& r = c.m_components[std::size_t(index)];
            const ContactInfo* ci = r.contact(hit.part);
            if (ci && r.control) {
                const HostRect m = r.main;
                const double L = m.left, T = m.top, R = m.right, B = m.bottom;
                // A press on a contact ends the link being drawn, if there is one, and otherwise
                // tries to start a new one.
                if (c.m_bLinkDrawing) {
                    endLinkOnContact(index, hit.part, ctrl);
                } else {
                    QPointF at;
                    bool starts = true;
                    // Kinds 2 and 6 can start a link. Kind 2 sits on the right edge at the
                    // fraction ci->y of the height, kind 6 on the T edge at the fraction ci->x of
                    // the width. With R = 162, T = 0, B = 50 and ci->y = 0.5, the start is (162,
                    // 25).
                    if (ci->kind == 2) at = QPointF(R, T + (B - T) * ci->y);
                    else if (ci->kind == 6) at = QPointF(L + (R - L) * ci->x, T);
                    else starts = false;
                    if (starts) {
                        OnBeginLink(0, std::int32_t(r.control->hwnd()), std::int32_t(at.x()), std::int32_t(at.y()),
                                    hit.part, ci->type, ci->kind, 0);
                        // OnBeginLink may refuse. Only when drawing has really begun is the
                        // selection cleared and kLinkPress set, which lets a release over an input
                        // complete the link.
                        if (c.m_bLinkDrawing) {
                            c.ClearSelection();
                            m_drag[kLinkPress] = true;
                        }
                    }
                }
            }
        } else if (hit.kind == overlay::PickName::Handle) {
            // A handle resizes one block only, so Ctrl is not passed on. OnMouseMove then works on
            // the first entry of the selection.
            m_drag[kComponentHit] = false;
            m_drag[kHandleDrag] = true;
            m_handleType = hit.part;
            selectComponentOnPress(index, false);
        } else {
            selectionStep = true;
        }
        // While a link is being drawn, presses on blocks and links leave the selection alone.
        if (selectionStep && !c.m_bLinkDrawing) selectComponentOnPress(index, ctrl);
        selectionStep = selectionStep && hit.kind == overlay::PickName::Block;
    }
    if (selectionStep && hit.kind == overlay::PickName::Link && !c.m_bLinkDrawing) selectLinkOnPress(hit.index, ctrl);
    // Reports the first selected block, which with Ctrl need not be the one just pressed.
    if (!c.m_selection.empty()) {
        const std::uint32_t first = c.m_selection.front();
        if (IsComponentValid(std::int32_t(first)) || (first < c.m_components.size() && c.m_components[first].isGroupBox()))
            PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, first, 0);
    }
    c.m_bButtonDown = true;
    Redraw();
}

// ---- move -------------------------------------------------------------------------------------------------

void CKuvView2View::endLinkOnContact(std::int32_t index, std::int32_t number, bool ctrl) {
    // Shared by the second press on a contact and by the release after a drag. It does nothing
    // unless a link is being drawn and the contact can take its end.
    CCommon& c = common();
    if (!c.m_bLinkDrawing || index < 0 || std::size_t(index) >= c.m_components.size()) return;
    const ComponentInfo& r = c.m_components[std::size_t(index)];
    const ContactInfo* ci = r.contact(number);
    if (!ci || !r.control) return;
    const HostRect m = r.main;
    const double L = m.left, T = m.top, R = m.right, B = m.bottom;
    // Only a left-side (1) or top-side (5) contact ends a link.
    QPointF at;
    // Positions are in scene units with y up, so B is the edge seen on top. That is why the
    // top-side kind 5 uses B, while the left-side kind 1 uses L.
    if (ci->kind == 1) at = QPointF(L, T + (B - T) * ci->y);
    else if (ci->kind == 5) at = QPointF(L + (R - L) * ci->x, B);
    else return;
    const std::int32_t current = c.m_currentLink;
    LinkInfo first;
    // Copied before CompleteLink, which can change or remove entries of the link list. The copy is
    // needed afterwards to start again.
    if (current >= 0 && std::size_t(current) < c.m_links.size()) first = c.m_links[std::size_t(current)];
    const std::int32_t firstType = c.m_firstContactType;
    // With Ctrl held, a completed link at once starts another from the same output, so one source
    // can be joined to several inputs in a row. A refused link starts nothing.
    if (CompleteLink({index, number, ci->type, at}) && ctrl)
        OnBeginLink(0, first.firstWnd, std::int32_t(first.startX), std::int32_t(first.startY), first.firstContNum,
                    firstType, first.firstKind, 0);
}

// Carries on the drag that OnLButtonDown chose. Blocks change only in their block rectangle here;
// main keeps the old place until OnLButtonUp settles it.
void CKuvView2View::OnMouseMove(UINT flags, int x, int y) {
    CCommon& c = common();
    if (!m_scene || c.m_bRunning) return;
    m_scene->SetMousePoint(x, y);
    const float z = zoom();
    // The first move after something is dragged in from the library. The pending component is
    // placed at the pointer and selected, and the state is then set as if its block had just been
    // pressed, so the following moves drag it.
    if (c.m_bLibraryDrag) {
        SetWindowCursor(hwnd(), IDC_HAND);
        if (c.m_bInsertPending && c.m_dragSource == QLatin1String("VI_COMPONENTS")) {
            c.ClearSelection();
            const std::int32_t placed = PlacePendingComponent(x, y);
            if (placed >= 0) {
                c.m_selection.push_back(std::uint32_t(placed));
                c.m_components[std::size_t(placed)].selected = true;
                // The new block is the only entry of the selection, so its position there is 0.
                c.m_nPrimary = 0;
                c.SetModified(true);
            }
        }
        c.m_bLibraryDrag = false;
        c.m_bButtonDown = true;
        m_drag = {};
        m_drag[kComponentHit] = true;
        m_pressPoint = QPointF(x, y);
    } else if (c.m_bButtonDown && m_drag[kHandleDrag] && !c.m_selection.empty() &&
               c.m_selection.front() < c.m_components.size()) {
        ComponentInfo& r = c.m_components[c.m_selection.front()];
        // Pixels become scene units, with y turned round. At zoom 2, a move of 30 right and 20
        // down gives dx = 15 and dy = -10.
        const std::int32_t dx = std::int32_t((x - m_pressPoint.x()) / z), dy = std::int32_t((m_pressPoint.y() - y) / z);
        // Each move starts again from main with the whole distance since the press, so rounding
        // errors do not add up.
        HostRect b = r.main;
        const int t = m_handleType;
        // Types 2 to 5 are the right, left, top and bottom edges. The corners move two edges each:
        // 6 left and top, 7 left and bottom, 8 right and bottom, 9 right and top. Top is the
        // smaller y here.
        if (t == 2 || t == 8 || t == 9) b.right += dx;
        if (t == 3 || t == 6 || t == 7) b.left += dx;
        if (t == 4 || t == 6 || t == 9) b.top += dy;
        if (t == 5 || t == 7 || t == 8) b.bottom += dy;
        // A block stays at least 100 wide and 25 high. Only the dragged edge is held back: with
        // right = 180, a left edge pulled to 120 stops at 80, and the right edge does not move.
        if (t == 3 || t == 6 || t == 7) b.left = std::min(b.left, b.right - 100);
        if (t == 2 || t == 8 || t == 9) b.right = std::max(b.right, b.left + 100);
        if (t == 4 || t == 6 || t == 9) b.top = std::min(b.top, b.bottom - 25);
        if (t == 5 || t == 7 || t == 8) b.bottom = std::max(b.bottom, b.top + 25);
        r.block = b;
        c.SetModified(true);
    } else if (c.m_bButtonDown && m_drag[kComponentHit]) {
        const std::int32_t dx = std::int32_t((x - m_pressPoint.x()) / z), dy = std::int32_t((m_pressPoint.y() - y) / z);
        for (std::uint32_t i : c.m_selection) {
            if (i >= c.m_components.size()) continue;
            ComponentInfo& r = c.m_components[i];
            // Elements 2 and 3 hold the distance dragged so far; OnLButtonUp adds them to main and
            // sets them back to 0.
            r.dragOffsets[2] = dx;
            r.dragOffsets[3] = dy;
            // Start place and distance are both cut to the grid, while the size is kept. With left
            // 60 and a drag of 40, main.left becomes 50, the offset 25 and block.left 75.
            if (c.m_bSnapToGrid) {
                const std::int32_t w = r.main.width(), h = r.main.height();
                r.main.left = trunc25(r.main.left);
                r.main.top = trunc25(r.main.top);
                r.main.right = r.main.left + w;
                r.main.bottom = r.main.top + h;
                r.dragOffsets[2] = trunc25(dx);
                r.dragOffsets[3] = trunc25(dy);
            }
            r.block = r.main.moved(r.dragOffsets[2], r.dragOffsets[3]);
            if (c.m_bSnapToGrid) {
                const std::int32_t w = r.block.width(), h = r.block.height();
                r.block.left = trunc25(r.block.left);
                r.block.top = trunc25(r.block.top);
                r.block.right = r.block.left + w;
                r.block.bottom = r.block.top + h;
            }
        }
        if (!c.m_selection.empty()) c.SetModified(true);
    } else if (c.m_bButtonDown && m_drag[kBand]) {
        const QPointF s = ClientToScene(QPoint(x, y));
        m_band[2] = float(s.x());
        m_band[3] = float(s.y());
    } else if (c.m_bButtonDown && m_drag[kPan]) {
        // Only m_pan changes during the drag; m_committedPan follows on release.
        m_pan = m_pressPoint - QPointF(x, y);
    } else {
        SetWindowCursor(hwnd(), IDC_ARROW);
    }
    (void)flags;
    m_lastMouse = QPoint(x, y);
    if (!c.m_bButtonDown) m_drag[kBand] = false;
    Redraw();
}

// ---- release ----------------------------------------------------------------------------------------------

void CKuvView2View::OnLButtonUp(UINT flags, int x, int y) {
    // Settles what the drag has shown: moved or resized rectangles go into main, a band becomes a
    // selection, and a pan is committed. The drag flags are read first and cleared at the end,
    // ready for the next press.
    CCommon& c = common();
    if (!m_scene || c.m_bRunning) {
        c.m_bButtonDown = false;
        return;
    }
    SetWindowCursor(hwnd(), IDC_ARROW);
    if (m_drag[kLinkPress] && c.m_bLinkDrawing) {
        // A press on an output, a drag and a release on an input contact: completed as by a second
        // press there. A release anywhere else (the start contact too) leaves the link being drawn.
        const overlay::PickName hit = overlay::DecodePick(Pick(x, y, 3));
        if (hit.kind == overlay::PickName::Contact && IsComponentValid(hit.index))
            endLinkOnContact(hit.index, hit.part, (flags & MK_CONTROL) || m_bCtrl);
    }
    if (m_drag[kComponentHit]) {
        for (std::uint32_t i : c.m_selection) {
            if (i >= c.m_components.size()) continue;
            ComponentInfo& r = c.m_components[i];
            r.main = r.main.moved(r.dragOffsets[2], r.dragOffsets[3]);
            // With the grid on, block already holds the snapped place, so it is taken instead of
            // main plus offset.
            if (c.m_bSnapToGrid) r.main = r.block;
            r.block = r.main;
            r.dragOffsets[2] = r.dragOffsets[3] = 0;
        }
    }
    if (m_drag[kBand]) {
        // A band may be drawn in any direction, so its corners are put in order first.
        const HostRect band{std::int32_t(std::min(m_band[0], m_band[2])), std::int32_t(std::min(m_band[1], m_band[3])),
                            std::int32_t(std::max(m_band[0], m_band[2])), std::int32_t(std::max(m_band[1], m_band[3]))};
        for (std::size_t i = 0; i < c.m_components.size(); ++i) {
            ComponentInfo& r = c.m_components[i];
            if (r.view != hwnd() || r.isOperatorView || !IsComponentValid(std::int32_t(i)) || r.selected) continue;
            const HostRect& m = r.main;
            // A block must lie strictly inside the band; one that only touches its edge is not
            // taken. Blocks already selected were skipped above, so no index enters the selection
            // twice.
            if (m.left > band.left && m.right < band.right && m.top > band.top && m.bottom < band.bottom) {
                c.m_selection.push_back(std::uint32_t(i));
                r.selected = true;
            }
        }
    }
    if (m_drag[kHandleDrag] && !c.m_selection.empty() && c.m_selection.front() < c.m_components.size()) {
        ComponentInfo& r = c.m_components[c.m_selection.front()];
        // The resized rectangle is final as it stands, so no offset is added.
        r.main = r.block;
        r.dragOffsets[2] = r.dragOffsets[3] = 0;
    }
    if (m_drag[kPan]) m_committedPan = m_pan;
    if (!c.m_selection.empty() && IsComponentValid(std::int32_t(c.m_selection.front())))
        PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_selection.front(), 0);
    m_drag = {};
    m_handleType = 0;
    c.m_bButtonDown = false;
    // A component still waiting to be placed survives the release only while its library drag has
    // not yet reached OnMouseMove.
    c.m_bInsertPending = c.m_bInsertPending && c.m_bLibraryDrag;
    m_band = {kParked, kParked, kParked, kParked};
    ReleaseCapture();
    Redraw();
    (void)x;
    (void)y;
}

// ---- double click, right button ------------------------------------------------------------------------

void CKuvView2View::OnLButtonDblClk(UINT flags, int x, int y) {
    CCommon& c = common();
    // The base opens the settings of the block pressed; the width toggle below is for every selected block.
    const std::vector<std::uint32_t> selection = c.m_selection;
    CBasic::OnLButtonDblClk(flags, x, y);
    // Whatever the base call left selected is replaced by the selection from before it. Each index
    // is checked again, in case the component list has become shorter meanwhile.
    for (std::uint32_t i : c.m_selection)
        if (i < c.m_components.size()) c.m_components[i].selected = false;
    c.m_selection.clear();
    for (std::uint32_t i : selection)
        if (i < c.m_components.size()) {
            c.m_selection.push_back(i);
            c.m_components[i].selected = true;
        }
    if (!m_scene || c.m_bRunning) return;
    const overlay::PickName hit = overlay::DecodePick(Pick(x, y, 9));
    if (hit.kind == overlay::PickName::Link && hit.index >= 0 && std::size_t(hit.index) < c.m_links.size()) {
        LinkInfo& l = c.m_links[std::size_t(hit.index)];
        // Only a link within one view can switch between curve and straight line; CompleteLink
        // makes links between views straight.
        if (l.sameView) l.isCurve = !l.isCurve;
        c.SetModified(true);
    } else if (hit.kind == overlay::PickName::Block && hit.index >= 0 && std::size_t(hit.index) < c.m_components.size() &&
               !c.m_components[std::size_t(hit.index)].isGroupBox()) {
        for (std::uint32_t i : c.m_selection) {
            if (i >= c.m_components.size()) continue;
            ComponentInfo& r = c.m_components[i];
            r.wideBlock = !r.wideBlock;
            // The left edge stays and the width is set anew, which also replaces a width chosen
            // with a handle. With left 100 the right edge becomes 280 when wide and 162 when
            // narrow.
            r.block.right = r.block.left + (r.wideBlock ? 180 : 62);
            r.main = r.block;
        }
        c.SetModified(true);
    }
    Redraw();
}

// The selection changes here only while a link is being drawn: an empty place clears it, and an
// unselected block becomes the only one selected. In every case the point is kept in
// m_contextPoint before the base class gets the event.
void CKuvView2View::OnRButtonDown(UINT flags, int x, int y) {
    CCommon& c = common();
    if (m_scene && !c.m_bRunning && c.m_bLinkDrawing) {
        const overlay::PickName hit = overlay::DecodePick(Pick(x, y, 1));
        if (hit.kind == overlay::PickName::Nothing) {
            c.ClearSelection();
        } else if (hit.kind == overlay::PickName::Block && IsComponentValid(hit.index) &&
                   !c.m_components[std::size_t(hit.index)].isGroupBox() && !c.m_components[std::size_t(hit.index)].selected) {
            c.ClearSelection();
            c.m_selection.push_back(std::uint32_t(hit.index));
            c.m_components[std::size_t(hit.index)].selected = true;
            PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, WPARAM(hit.index), 0);
        }
    }
    m_contextPoint = QPoint(x, y);
    Redraw();
    CBasic::OnRButtonDown(flags, x, y);
}

// ---- keys -------------------------------------------------------------------------------------------------

void CKuvView2View::endDrawing(bool popHalfDrawn) {
    // Leaves the state of drawing a link. With popHalfDrawn the unfinished link is taken out as
    // well; without it the link list is untouched.
    CCommon& c = common();
    if (popHalfDrawn && c.m_bLinkDrawing && c.m_currentLink >= 0 && std::size_t(c.m_currentLink) < c.m_links.size()) {
        // The half-drawn link goes: popped when it is the last, else its slot is emptied.
        if (std::size_t(c.m_currentLink) + 1 == c.m_links.size()) {
            c.m_links.pop_back();
        } else {
            // Erasing from the middle would shift the indices of all later links, and
            // m_selectedLinks and m_currentLink hold such indices.
            LinkInfo& l = c.m_links[std::size_t(c.m_currentLink)];
            l.firstWnd = l.secondWnd = 0;
            l.firstGuid = l.secondGuid = Guid();
            l.drawing = false;
        }
    }
    c.m_currentLink = kNoLink;
    c.m_bLinkDrawing = false;
}

// Editing keys work only while the project is stopped; F8 is handled before that check. Shift and
// Ctrl are remembered for the mouse handlers and for the arrow keys below.
void CKuvView2View::OnKeyDown(UINT key) {
    CCommon& c = common();
    if (key == VK_F8) WriteHeapStatistics();
    if (c.m_bRunning) return;
    if (key == VK_SHIFT) m_bShift = true;
    if (key == VK_CONTROL) m_bCtrl = true;
    // Scene units per key press: 1 with Ctrl for fine placing, otherwise 5.
    const int step = m_bCtrl ? 1 : 5;
    if (key == VK_ESCAPE) {
        ReleaseCapture();
        if (c.m_bLinkDrawing) {
            endDrawing(true);
            SetWindowCursor(hwnd(), IDC_ARROW);
        }
        c.m_bLinkDrawing = false;
        if (!c.m_selection.empty() || !c.m_selectedLinks.empty()) c.ClearSelection();
    } else if (key >= VK_LEFT && key <= VK_DOWN) {
        const int dx = key == VK_LEFT ? -step : key == VK_RIGHT ? step : 0;
        // The scene's y axis points up, so the Up key adds to y.
        const int dy = key == VK_UP ? step : key == VK_DOWN ? -step : 0;
        c.m_bKeyMove = true;
        m_bMovedByKey = true;
        c.SetModified(true);
        for (std::uint32_t i : c.m_selection) {
            if (!IsComponentValid(std::int32_t(i))) continue;
            ComponentInfo& r = c.m_components[i];
            const HostRect before = r.main;
            if (!m_bShift) {
                r.main = r.main.moved(dx, dy);
            } else {
                r.main.right += dx;
                r.main.bottom += dy;
            }
            r.block = r.main;
            // Link ends are stored as points of their own and do not follow a block by themselves.
            // They are shifted by as much as the block's left, top corner has moved.
            const float ddx = float(r.main.left - before.left), ddy = float(r.main.top - before.top);
            const std::int32_t wnd = std::int32_t(r.control->hwnd());
            // Links name their blocks by window handle. Both ends are tested separately, so a link
            // from a block to itself moves as a whole.
            for (LinkInfo& l : c.m_links) {
                if (l.firstWnd == wnd) {
                    l.startX += ddx;
                    l.startY += ddy;
                }
                if (l.secondWnd == wnd) {
                    l.endX += ddx;
                    l.endY += ddy;
                }
            }
        }
    }
    Redraw();
}

void CKuvView2View::OnKeyUp(UINT key) {
    CCommon& c = common();
    if (!c.m_bRunning) {
        if (key == VK_SHIFT && !m_bCtrl) m_bShift = false;
        // m_bKeyMove is set by OnKeyDown, so the message goes out once on release and not for
        // every repeat of a held key.
        if (key >= VK_LEFT && key <= VK_DOWN && c.m_bKeyMove) {
            c.m_bKeyMove = false;
            // The property pane shows where the keys moved the block, as after a drag.
            if (!c.m_selection.empty() && IsComponentValid(std::int32_t(c.m_selection.front())))
                PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_selection.front(), 0);
        }
        if (key == VK_DELETE) {
            DeleteSelection();
            c.SetModified(true);
        }
        if (key == VK_ADD || key == VK_SUBTRACT) {
            const QSize s = widget() ? widget()->size() : QSize();
            // Works like one notch of the wheel with no key held, around the middle of the view,
            // and so keeps to the same limits.
            WheelStep(0, key == VK_ADD ? WHEEL_DELTA : -WHEEL_DELTA, QPoint(s.width() / 2, s.height() / 2));
        }
        if (key == VK_CONTROL) m_bCtrl = false;
        Redraw();
    }
    // Typed keys are passed on whether the project runs or not.
    OnTypedKey(key);
}

// ---- completing a link ------------------------------------------------------------------------------------

void CKuvView2View::removeLink(std::int32_t index) {
    // The removal works on selected links, so this link is made the only one. The selected blocks
    // are copied before and put back after, so the user's selection outlasts it.
    CCommon& c = common();
    const std::vector<std::uint32_t> components = c.m_selection;
    c.m_selectedLinks = {std::uint32_t(index)};
    c.RemoveSelectedLinks();
    for (std::uint32_t i : components)
        if (i < c.m_components.size()) {
            c.m_selection.push_back(i);
            c.m_components[i].selected = true;
        }
}

// Joins the link being drawn to the contact hit and returns true only if the link stays. The
// checks before EndLink leave m_bLinkDrawing set, so after such a refusal the user can try another
// contact.
bool CKuvView2View::CompleteLink(const ContactHit& hit) {
    CCommon& c = common();
    ReleaseCapture();
    const std::int32_t current = c.m_currentLink;
    if (!c.m_bLinkDrawing || current < 0 || std::size_t(current) >= c.m_links.size() || !IsComponentValid(hit.component))
        return false;
    // A copy, so the start data stays usable whatever happens to the link list below.
    const LinkInfo start = c.m_links[std::size_t(current)];
    const std::int32_t second = std::int32_t(c.m_components[std::size_t(hit.component)].control->hwnd());
    // The contact where the link started: accepted, nothing changes.
    if (second == start.firstWnd && hit.number == start.firstContNum) return false;
    const std::int32_t firstType = c.m_firstContactType;
    // The types are tried in both orders, and one match is enough.
    if (!LinkTypeCompatible(firstType, hit.type) && !LinkTypeCompatible(hit.type, firstType)) return false;
    // The link stores only the window of its first block, so the component index has to be looked
    // up. It fails if that block is no longer there.
    const std::int32_t first = c.FindComponentByHwnd(start.firstWnd);
    if (first == kNoComponent) return false;
    for (std::size_t i = 0; i < c.m_links.size(); ++i) {
        const LinkInfo& l = c.m_links[i];
        // The unfinished link is in the list too and must not be compared with itself.
        if (std::int32_t(i) == current) continue;
        if (l.firstWnd == start.firstWnd && l.secondWnd == second && l.firstContNum == start.firstContNum &&
            l.secondContNum == hit.number) {
            // A duplicate: the new end is dropped and drawing goes on.
            LinkInfo& d = c.m_links[std::size_t(current)];
            d.secondWnd = 0;
            d.secondContNum = -1;
            return false;
        }
    }
    c.m_secondContactType = hit.type;
    if (!c.EndLink(first, hit.component, hit.number)) return false;
    // Fetched again after EndLink, so the reference does not depend on the list staying in the
    // same memory during that call.
    LinkInfo& link = c.m_links[std::size_t(current)];
    link.endX = float(hit.point.x());
    link.endY = float(hit.point.y());
    const ComponentInfo& ra = c.m_components[std::size_t(first)];
    const ComponentInfo& rb = c.m_components[std::size_t(hit.component)];
    // A link between two views is drawn straight, and with sameView false a double click cannot
    // turn it into a curve.
    if (ra.view != rb.view) {
        link.sameView = false;
        link.isCurve = false;
    }
    c.SetModified(true);
    if (rb.progId == QLatin1String("Kuv.Initialization.1")) PostMessage(HWND(second), WM_KUV_INITIALIZE, 0, 0);
    if (rb.progId == QLatin1String("Kuv.GeneratorAll.1")) {
        // Checked only after the link is complete, so a wrong source means removing the whole link
        // again. Contact 3, for instance, keeps a link only from "Kuv.GeneratorRadioImp.1".
        // Returning false also stops endLinkOnContact from starting the next link under Ctrl.
        if (const char* wanted = generatorOfContact(hit.number); wanted && ra.progId != QLatin1String(wanted)) {
            removeLink(current);
            return false;
        }
    }
    return true;
}

// ---- drawing, thumbnail, print ----------------------------------------------------------------------------

void CKuvView2View::paint(QPainter& p) {
    // The overlay draws the scene over the view; without one the page stays plain.
    paintBackground(p);
    writePendingSnapshot(widget() ? widget()->size() : QSize());
}

// Grey ground, then the scene if there is one, then the page name in the middle. A page without a
// scene still gets a picture with its name.
QImage CKuvView2View::RenderThumbnail(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0xEF, 0xEF, 0xEF));
    QPainter p(&image);
    if (m_scene) p.drawImage(QRect(QPoint(0, 0), size), m_scene->RenderThumbnail(size));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(45);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor::fromRgba(0xFF464646));
    const PageInfo* page = m_page.page();
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, page ? page->name : QString());
    return image;
}

// When set, OnPrint shows no dialog and writes a PDF to the path this returns. It is static, so it
// applies to every design view.
std::function<QString()> CKuvView2View::printTarget;

// Draws one page and returns false without a scene or widget, or when the printer cannot be
// started or finished.
bool CKuvView2View::PrintScene(QPrinter& printer) {
    if (!m_scene || !widget()) return false;
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The view as the user sees it, scaled to the page with its proportions.
    const QSize view = widget()->size();
    const QRect page = p.viewport();
    // A view of 800 x 600 on a page area of 1000 x 1000 is fitted to 1000 x 750, placed at the top
    // left.
    const QSize fitted = view.scaled(page.size(), Qt::KeepAspectRatio);
    p.setViewport(QRect(page.topLeft(), fitted));
    // Window and viewport together let the scene draw in its usual view pixels, while the painter
    // scales them to the page.
    p.setWindow(QRect(QPoint(0, 0), view));
    m_scene->Print(p, QRect(QPoint(0, 0), view));
    return p.end();
}

bool CKuvView2View::PrintToFile(const QString& pdfPath) {
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageOrientation(QPageLayout::Landscape);
    return PrintScene(printer);
}

// Preview and print each show their dialog first. The direct command passes both branches and
// prints with the default settings of the printer object.
void CKuvView2View::OnPrint(UINT id) {
    if (!m_scene) return;
    if (printTarget) {
        PrintToFile(printTarget());
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (id == ID_FILE_PRINT_PREVIEW) {
        QPrintPreviewDialog preview(&printer, widget());
        // The preview asks for the page whenever it needs it, and with its own printer object, so
        // the drawing hangs on the signal.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [this](QPrinter* p) { PrintScene(*p); });
        preview.exec();
        return;
    }
    if (id == ID_FILE_PRINT) {
        QPrintDialog dialog(&printer, widget());
        if (dialog.exec() != QDialog::Accepted) return;
    }
    PrintScene(printer);
}

LRESULT CKuvView2View::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_SIZE: {
        const int cx = GET_X_LPARAM(l), cy = GET_Y_LPARAM(l);
        // A size of zero, as for a minimised window, is ignored and the scene keeps its last
        // viewport.
        if (cx > 0 && cy > 0 && m_scene && !common().m_bRunning) {
            m_scene->SetViewportSize(cx, cy);
            if (QWidget* s = m_scene->widget()) s->setGeometry(0, 0, cx, cy);
            Redraw();
        }
        return CBasic::windowProc(msg, w, l);
    }
    case WM_SHOWWINDOW:
    case WM_SETFOCUS:
        // The window may have been resized while it was hidden, so the scene takes the present
        // size before it is drawn.
        if (m_scene && !common().m_bRunning && widget()) {
            m_scene->SetViewportSize(widget()->width(), widget()->height());
            Redraw();
        }
        return CBasic::windowProc(msg, w, l);
    case WM_COMMAND:
        // Commands handled here return 0 and do not reach the base class.
        if (LOWORD(w) == ID_ZOOM_TO_FIT) {
            ZoomToFit();
            return 0;
        }
        if (LOWORD(w) == ID_FILE_PRINT || LOWORD(w) == ID_FILE_PRINT_DIRECT || LOWORD(w) == ID_FILE_PRINT_PREVIEW) {
            OnPrint(LOWORD(w));
            return 0;
        }
        return CBasic::windowProc(msg, w, l);
    case WM_KUV_HIGHLIGHT: {
        // The base class handles the message first and its answer is returned; the camera moves to
        // the block only after that.
        const LRESULT r = CBasic::windowProc(msg, w, l);
        DrawLinkPoint(std::int32_t(w));
        return r;
    }
    default: return CBasic::windowProc(msg, w, l);
    }
}

} // namespace kuv
