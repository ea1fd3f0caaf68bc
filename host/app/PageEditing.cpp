// Editing a page: selection by click and band, moving and resizing with the
// handles, placing library components, group comments, alignment, deletion,
// the component and page menus and their commands.
#include "PageViews.h"

#include "MainFrame.h"

#include <PropertiesWnd.h>
#include <WatchView.h>

#include <hostcore/HostStrings.h>
#include <hostcore/PropertyStore.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QWidget>

#include <algorithm>
#include <climits>

namespace kuv {

namespace {

// Compared with m_dragSource in OnLButtonUp: releasing the mouse places a pending component only
// when the drag came from this source.
constexpr char kLibraryDragSource[] = "VI_COMPONENTS";
constexpr char kPageLinkProgId[] = "Kuv.ExternalConnect.1";
// Menu ids carry an index: a library entry is 1224 plus its item index (400 ids), a page entry
// 1624 plus its place in m_pageList (101 ids). The ranges touch, so neither can grow into the
// other without breaking the dispatch in OnViewCommand.
constexpr UINT kFirstLibraryCommand = 1224, kLastLibraryCommand = 1623;
constexpr UINT kFirstPageCommand = 1624, kLastPageCommand = 1724;
constexpr UINT ID_GROUP_COMMENT = 32787, ID_PASTE_HERE = 32827;

// SelectAtPoint uses this to keep containers out of a selection that is being extended with Ctrl.
bool isContainer(const ComponentInfo& r) {
    return r.progId == QLatin1String("Kuv.BlockCtrl.1") || r.progId == QLatin1String("Kuv.GroupBoxCtrl.1");
}

// Swaps crossed edges, so a band drawn up and to the left still works: {30, 40, 10, 20} becomes
// {10, 20, 30, 40}.
HostRect normalised(HostRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// A shared edge does not count as inside: a component whose left edge equals the band's left is
// not caught by this test.
bool strictlyInside(const HostRect& r, const HostRect& band) {
    return r.left > band.left && r.right < band.right && r.top > band.top && r.bottom < band.bottom;
}

// Rounds to a multiple of ten, with a rest of 5 going towards zero: 15 gives 10, 16 gives 20. It
// works on the magnitude, so negative values mirror positive ones: -15 gives -10 and -17 gives
// -20.
int snap10(int v) {
    const int sign = v < 0 ? -1 : 1;
    const int a = std::abs(v), rest = a % 10;
    return sign * (rest <= 5 ? a - rest : a - rest + 10);
}

// GetKeyState sets the high bit of its short result while the key is down, which makes the value
// negative.
bool keyDown(int vk) { return GetKeyState(vk) < 0; }

} // namespace

// ---- helpers ----------------------------------------------------------------------------------------------

HostRect CBasic::viewRect(const ComponentInfo& r) const {
    // The operator view derives its rectangle from main, converted to client coordinates; the
    // design view reads block. Code that moves a design record must therefore keep block in step
    // with main.
    return m_bOperatorView ? PageToClientRect(r.main, true, 0) : r.block;
}

// The rectangle is ignored and the entire view is repainted, so callers need not work out the area
// they left behind.
void CBasic::focusRect(const HostRect&) { InvalidateRect(hwnd(), nullptr, false); }

// m_nPrimary is a position within m_selection, not a component index, and can outlast a selection
// that has shrunk; hence both bounds are checked.
bool CBasic::primaryValid() const {
    const CCommon& c = common();
    return c.m_nPrimary >= 0 && std::size_t(c.m_nPrimary) < c.m_selection.size();
}

// Turns the position into a component index: with m_selection {7, 12} and m_nPrimary 1 the result
// is 12. Without a valid primary it is -1, which callers must expect.
std::int32_t CBasic::primaryIndex() const {
    return primaryValid() ? std::int32_t(common().m_selection[std::size_t(common().m_nPrimary)]) : -1;
}

QPoint CBasic::SnapToGrid(QPoint p) { return {snap10(p.x()), snap10(p.y())}; }

// Announces the first selected component, not the primary one. An empty selection or an invalid
// component posts nothing.
void CBasic::NotifySelection() {
    CCommon& c = common();
    if (!c.m_selection.empty() && IsComponentValid(std::int32_t(c.m_selection.front())))
        PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_selection.front(), 1);
}

// ---- mouse ------------------------------------------------------------------------------------------------

void CBasic::OnLButtonDown(UINT, int x, int y) {
    CCommon& c = common();
    if (c.m_bRunning) return;
    c.m_bButtonDown = true;
    // The capture keeps mouse moves and the release coming to this view when the pointer leaves it
    // during a drag.
    SetCapture(hwnd());
    // Both ends start at the press point, so a click without movement ends as a band of almost no
    // size, which SelectAtPoint treats as a click.
    m_bandStart = m_bandEnd = QPoint(x, y);
    c.BeginDrag(x, y, hwnd(), m_bOperatorView);
    // Asked after BeginDrag. An index past the end of the component list stands for "no component"
    // in this message.
    if (!primaryValid()) PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_components.size() + 1, 0);
}

// Lays ten rectangles around the primary component and stores the handle under the mouse in
// m_nHandle, which MoveResize then obeys. While m_bKeyMove is set it returns at once, so the
// handle chosen at the start of a drag stays in force even when the pointer runs off it.
void CBasic::UpdateSelectionHandles(int x, int y) {
    CCommon& c = common();
    if (c.m_bKeyMove) return;
    const std::int32_t index = primaryIndex();
    Control* w = GetComponentWnd(index);
    // Both views share one component list; the handles belong only to the view whose window is the
    // control's parent.
    if (w && GetParent(w->hwnd()) == hwnd()) {
        const HostRect R = viewRect(c.m_components[std::size_t(index)]);
        const std::int32_t L = R.left, T = R.top, Ri = R.right, B = R.bottom;
        // Order matters: the handle code is the array index plus one. After the body come right,
        // left, top, bottom, top left, bottom left, bottom right and top right, matching the cases
        // in MoveResize; the tenth is the outer limit and has no code.
        m_handles = {HostRect{L + 2, T + 2, Ri - 2, B - 2},
                     HostRect{Ri, T + 10, Ri + 6, B},
                     HostRect{L - 7, T + 10, L, B - 10},
                     HostRect{L + 10, T - 6, Ri - 10, T},
                     HostRect{L + 10, B, Ri - 10, B + 6},
                     HostRect{L - 6, T - 6, L, T},
                     HostRect{L - 6, B - 10, L, B + 6},
                     HostRect{Ri, B - 10, Ri + 6, B + 6},
                     HostRect{Ri, T - 6, Ri + 6, T + 10},
                     HostRect{L - 10, T - 10, Ri + 10, B + 10}};
        // Parallel to the first nine rectangles; reordering one array means reordering the other.
        static constexpr CursorShape cursors[9] = {IDC_SIZEALL, IDC_SIZEWE, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENS,
                                                   IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW};
        auto set = [&](int code) {
            c.m_nHandle = code;
            SetWindowCursor(hwnd(), cursors[code - 1]);
        };
        // Beyond the outer limit the code falls back to 1, plain moving. A point within the limit
        // that hits no handle leaves m_nHandle as it was.
        if (!m_handles[9].contains(x, y)) {
            c.m_nHandle = 1;
            SetWindowCursor(hwnd(), IDC_ARROW);
        } else if (m_handles[0].contains(x, y)) {
            set(1);
        } else if (m_bOperatorView) {
            // Only the operator view offers resizing. The first hit wins where strips overlap: for
            // a component {100, 100, 200, 160} the point (203, 155) lies in both the right strip
            // and the bottom right corner, and gets code 2.
            for (int code = 2; code <= 9; ++code)
                if (m_handles[std::size_t(code - 1)].contains(x, y)) {
                    set(code);
                    break;
                }
        }
    }
    // Several components can only be moved together, so no resize cursor is shown for them.
    if (c.m_selection.size() >= 2) SetWindowCursor(hwnd(), IDC_ARROW);
}

void CBasic::OnMouseMove(UINT, int x, int y) {
    CCommon& c = common();
    if (c.m_bRunning) return;
    // While an insertion is pending, a 30 by 30 preview follows the mouse, already snapped to the
    // point where the component would land.
    if (c.m_bInsertPending) {
        const QPoint s = SnapToGrid(QPoint(x, y));
        m_preview = QRect(s.x(), s.y(), 30, 30);
        SetWindowCursor(hwnd(), IDC_HAND);
        InvalidateRect(hwnd(), nullptr, false);
    } else {
        // A null preview means that nothing was drawn, so the repaint to erase it happens just
        // once.
        if (!m_preview.isNull()) InvalidateRect(hwnd(), nullptr, false);
        m_preview = QRect();
        SetWindowCursor(hwnd(), IDC_ARROW);
    }
    // The band grows only if the press missed the selection; otherwise the same movement drags
    // components, further down.
    if (QPoint(x, y) != m_lastMouse && !c.m_bPressOnSelection && c.m_bButtonDown) {
        m_bandEnd = QPoint(x, y);
        InvalidateRect(hwnd(), nullptr, false);
    }
    m_lastMouse = QPoint(x, y);
    // Must run before MoveResize: on the first move of a drag it picks the handle, and MoveResize
    // then sets m_bKeyMove, which freezes that choice.
    UpdateSelectionHandles(x, y);
    if (c.m_bButtonDown && c.m_bPressOnSelection) {
        Control* w = GetComponentWnd(primaryIndex());
        if (w && GetParent(w->hwnd()) == hwnd()) {
            if (c.m_selection.size() == 1) {
                MoveResize(x, y, primaryIndex());
            } else {
                // A group is only moved, whatever handle lies under the mouse. The loop walks a
                // copy of the selection, so it does not depend on the list staying unchanged
                // during the calls.
                c.m_nHandle = 1;
                for (std::uint32_t i : std::vector<std::uint32_t>(c.m_selection)) MoveResize(x, y, std::int32_t(i));
            }
        }
    }
}

// Computes the new rectangle from the mouse position and the grab offsets rather than from the
// last step, so rounding does not build up during a drag. Only the record changes here;
// OnLButtonUp moves the control windows when the drag ends.
void CBasic::MoveResize(int x, int y, std::int32_t index) {
    CCommon& c = common();
    if (!IsComponentValid(index)) return;
    c.SetModified(true);
    // Marks a move in progress: it freezes the handle in UpdateSelectionHandles and tells
    // OnLButtonUp that there is a result to apply.
    c.m_bKeyMove = true;
    ComponentInfo& r = c.m_components[std::size_t(index)];
    // C is the rectangle as it is now, S the one kept in the record for the drag; the resize cases
    // below need both.
    const HostRect C = viewRect(r), S = r.drag;
    const auto& o = r.dragOffsets;   // grab-left, grab-top, -, -, grab-right, grab-bottom
    HostRect W = C;
    if (c.m_nHandle == 1) {
        // Moving keeps the size: with the mouse at (130, 140), offsets 12 and 8 and a size of 60
        // by 40, the result is {118, 132, 178, 172}.
        W = {x - o[0], y - o[1], x - o[0] + C.width(), y - o[1] + C.height()};
        if (c.m_bSnapToGrid) {
            const std::int32_t w = W.width(), h = W.height();
            // The grid is 5 here, not the 10 used for inserting, and the division cuts towards
            // zero: 118 becomes 115 and 132 becomes 130. Right and bottom are rebuilt from the
            // saved size, so snapping never resizes.
            W.left = W.left / 5 * 5;
            W.top = W.top / 5 * 5;
            W.right = W.left + w;
            W.bottom = W.top + h;
        }
    } else if (m_bOperatorView) {
        // The edge opposite the handle comes from S, not C, because normalised may have swapped
        // edges on an earlier step. With S from 100 to 200, dragging the right edge to 80 gives 80
        // to 100; going back to 150 then gives 100 to 150, whereas C.left would give 80 to 150.
        switch (c.m_nHandle) {
        case 2: W = {S.left, C.top, x + o[4], C.bottom}; break;
        case 3: W = {x - o[0], C.top, S.right, C.bottom}; break;
        case 4: W = {C.left, y - o[1], C.right, S.bottom}; break;
        case 5: W = {C.left, S.top, C.right, y + o[5]}; break;
        case 6: W = {x - o[0], y - o[1], S.right, S.bottom}; break;
        case 7: W = {x - o[0], S.top, S.right, y + o[5]}; break;
        case 8: W = {S.left, S.top, x + o[4], y + o[5]}; break;
        case 9: W = {S.left, y - o[1], x + o[4], S.bottom}; break;
        default: return;
        }
        W = normalised(W);
    } else {
        // The design view has no resizing, so a handle other than 1 leaves the rectangle alone.
        return;
    }
    // The operator rectangle is turned back from client to page coordinates, the reverse of
    // viewRect. In the design view W is stored as it is, and block is left untouched here.
    r.main = m_bOperatorView ? PageToClientRect(W, false, 0) : W;
    focusRect(W);
}

// Ends one of three gestures: a band or click selection, a drag of the selection, or a pending
// insertion. The selection is announced only after the gesture has been carried out.
void CBasic::OnLButtonUp(UINT, int x, int y) {
    CCommon& c = common();
    if (c.m_bRunning) {
        c.m_bButtonDown = false;
        return;
    }
    ReleaseCapture();
    if (!c.m_bInsertPending) {
        if (!c.m_bPressOnSelection && c.m_bButtonDown) {
            m_bandEnd = QPoint(x, y);
            // The start is moved back by one pixel so that a click still has an area: a click at
            // (50, 60) gives {49, 59, 50, 60}, one pixel wide and high, below the limit of 2 that
            // SelectAtPoint uses for clicks.
            const HostRect band = normalised({m_bandStart.x() - 1, m_bandStart.y() - 1, m_bandEnd.x(), m_bandEnd.y()});
            SelectAtPoint(band.left, band.top, band.right, band.bottom);
        } else if (c.m_bPressOnSelection && c.m_bKeyMove) {
            // Cleared first, so that the UpdateSelectionHandles call below works again and picks
            // the handle for the release point.
            c.m_bKeyMove = false;
            const PageInfo* page = m_page.page();
            // -1 stands for a page without a record, and so without a colour.
            const std::int32_t colour = page ? std::int32_t(page->backColor) : -1;
            for (std::uint32_t i : std::vector<std::uint32_t>(c.m_selection)) {
                if (!IsComponentValid(std::int32_t(i))) continue;
                // Brings the control window to the rectangle that the drag left in the record,
                // before the component is told its new position and size.
                ScrollToComponent(std::int32_t(i), m_scroll.x(), m_scroll.y());
                const ComponentInfo& r = c.m_components[i];
                c.NotifyComponent(0, QStringLiteral("is_update"), std::int32_t(i), r.main.left, r.main.top,
                                  std::int32_t(r.control->hwnd()), colour, r.main.width(), r.main.height());
            }
            InvalidateRect(hwnd(), nullptr, false);
        }
        if (c.m_selection.size() == 1) UpdateSelectionHandles(x, y);
    } else {
        SetWindowCursor(hwnd(), IDC_ARROW);
        const QPoint p = SnapToGrid(QPoint(x, y));
        m_preview = QRect();
        // PlacePendingComponent clears the pending flag itself.
        if (c.m_dragSource == QLatin1String(kLibraryDragSource)) PlacePendingComponent(p.x(), p.y());
        c.m_bLibraryDrag = false;
    }
    c.m_bButtonDown = false;
    m_bandStart = m_bandEnd = QPoint();
    NotifySelection();
    InvalidateRect(hwnd(), nullptr, false);
}

// Takes a component if it contains either given corner or lies strictly inside the band. A band
// that merely crosses one misses it: {90, 110, 210, 150} does not take {100, 100, 200, 160}.
// Without Ctrl the old selection is dropped first.
void CBasic::SelectAtPoint(int x1, int y1, int x2, int y2) {
    CCommon& c = common();
    // Either source is enough: the flag this view tracks, or the state of the key itself.
    const bool ctrl = m_bCtrl || keyDown(VK_CONTROL);
    if (!ctrl) c.ClearSelection();
    SetWindowCursor(hwnd(), IDC_ARROW);
    const HostRect band{x1, y1, x2, y2};
    std::vector<std::int32_t> taken;
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        Control* w = GetComponentWnd(std::int32_t(i));
        // Components of the other view and of other pages are in the same list; the parent window
        // tells them apart.
        if (!w || GetParent(w->hwnd()) != hwnd()) continue;
        ComponentInfo& r = c.m_components[i];
        const HostRect R = viewRect(r);
        if (!R.contains(x1, y1) && !R.contains(x2, y2) && !strictlyInside(R, band)) continue;
        taken.push_back(std::int32_t(i));
        // With Ctrl and a selection already begun, a container is passed over, so adding the
        // components within a group box does not add the box too.
        if (isContainer(r) && !(c.m_selection.empty() || !ctrl)) continue;
        // Prevents duplicates in m_selection; it also means that Ctrl-clicking a selected
        // component leaves it selected.
        if (r.selected) continue;
        c.m_selection.push_back(std::uint32_t(i));
        r.selected = true;
        m_changedRects.emplace_back(R, std::int32_t(i));
    }
    // A plain click on stacked components keeps just the one with the highest sortIndex. The
    // comparison is strict, so a tie goes to the earlier record: of 3, 7 and 7 the first 7 wins.
    // Ctrl-click and larger bands keep all they took.
    if (!ctrl && band.width() < 2 && band.height() < 2 && taken.size() >= 2) {
        std::int32_t best = -1, order = -1000000;
        for (std::int32_t i : taken)
            if (c.m_components[std::size_t(i)].sortIndex > order) {
                order = c.m_components[std::size_t(i)].sortIndex;
                best = i;
            }
        // The selected flags and m_selection must agree, so the flags are cleared while the list
        // still names their owners.
        for (std::uint32_t i : c.m_selection)
            if (i < c.m_components.size()) c.m_components[i].selected = false;
        c.m_selection.clear();
        if (best >= 0) {
            c.m_selection.push_back(std::uint32_t(best));
            c.m_components[std::size_t(best)].selected = true;
        }
    }
    // With several components selected, the primary is not chosen here.
    if (c.m_selection.size() == 1) c.m_nPrimary = 0;
    InvalidateRect(hwnd(), nullptr, false);
}

// Does not scroll the view: it places one control where its record belongs under the given scroll
// position. A left of 300 with a scroll of 120 puts the window at 180. The control's own position
// properties are set along with the window, so that both agree.
void CBasic::ScrollToComponent(std::int32_t index, int scrollX, int scrollY) {
    Control* w = GetComponentWnd(index);
    if (!w) return;
    CCommon& c = common();
    const HostRect m = c.m_components[std::size_t(index)].main;
    putProperty(w, DISPID_KUV_LEFTX, std::int32_t(m.left - scrollX));
    putProperty(w, DISPID_KUV_LEFTY, std::int32_t(m.top - scrollY));
    // SWP_NOZORDER makes HWND_TOP without effect, so the stacking order is kept.
    SetWindowPos(w->hwnd(), HWND_TOP, m.left - scrollX, m.top - scrollY, m.width(), m.height(), SWP_NOZORDER);
    if (!c.m_selection.empty()) PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_selection.front(), 0);
}

// Opens the settings of the primary component; the mouse position is ignored, which lets
// OnContextCommand call this with zeros.
void CBasic::OnLButtonDblClk(UINT, int, int) {
    CCommon& c = common();
    if (c.m_bRunning) return;
    const std::int32_t index = primaryIndex();
    if (index >= 0) {
        if (Control* w = GetComponentWnd(index)) {
            const QString& progId = c.m_components[std::size_t(index)].progId;
            // These three kinds are wired before their settings open; the others need no such
            // step.
            if (progId == QLatin1String(kPageLinkProgId)) WireExternalConnect(index);
            else if (progId == QLatin1String("Kuv.Script.1")) WireScriptComponent(index);
            else if (progId == QLatin1String("Kuv.Assistant.1")) WireAssistantComponent(index);
            SetWindowCursor(hwnd(), IDC_ARROW);
            PlaceForSettings(index);
            // Sent, not posted: the call returns only after the control has handled it. The
            // component list may have changed by then, so the index is checked again before the
            // selection is reduced to it.
            SendMessage(w->hwnd(), WM_KUV_SHOW_SETTINGS, 0, 0);
            c.SetModified(true);
            InvalidateRect(hwnd(), nullptr, false);
            if (IsComponentValid(index)) {
                for (std::uint32_t i : c.m_selection)
                    if (i < c.m_components.size()) c.m_components[i].selected = false;
                c.m_selection = {std::uint32_t(index)};
                c.m_components[std::size_t(index)].selected = true;
                c.m_nPrimary = 0;
                m_changedRects.emplace_back(viewRect(c.m_components[std::size_t(index)]), index);
            }
        }
        PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, WPARAM(index), 0);
        c.SetModified(true);
    }
}

void CBasic::OnMouseWheel(UINT flags, int delta, QPoint) {
    // The totals gain 10 for each notch of 120, even when the view itself may not scroll. Ctrl
    // without Shift leaves them alone.
    if (flags & MK_SHIFT) m_wheelH += delta / 12;
    else if (!(flags & MK_CONTROL)) m_wheelV += delta / 12;
    // In a running project the wheel scrolls only while the ID_SCROLL_LINES command is checked.
    const bool allowed = !common().m_bRunning || m_frame.IsCommandChecked(ID_SCROLL_LINES);
    if (!m_bOperatorView || !allowed) return;
    // The division comes first, so only whole notches count: a delta of 120 gives -40, a delta of
    // 60 gives 0.
    const int step = -delta / WHEEL_DELTA * 40;
    if (flags & MK_SHIFT) ScrollWithin(step, 0);
    else ScrollWithin(0, step);
}

void CBasic::OnRButtonDown(UINT, int x, int y) {
    CCommon& c = common();
    // Kept on each right click, because OnPasteHere later reads the design view's point through
    // contextPoint.
    m_contextPoint = QPoint(x, y);
    // While editing, the selection decides which menu appears, and a held left button suppresses
    // both. While running, only the page menu is offered, and not after a compiled start.
    if (!c.m_bButtonDown && !c.m_bRunning) {
        if (c.m_selection.empty()) OnPageMenu(x, y);
        else OnComponentMenu(x, y);
    } else if (c.m_bRunning && !m_frame.isCompiledStart()) {
        OnPageMenu(x, y);
    }
}

void CBasic::OnKillFocus() {
    // The release of a key goes to whichever window has the focus by then, so without this reset a
    // held Shift or Ctrl would seem stuck.
    m_bShift = false;
    m_bCtrl = false;
}

// ---- placing components ---------------------------------------------------------------------------------

std::int32_t CBasic::PlacePendingComponent(int x, int y) {
    CCommon& c = common();
    // Cleared before anything can fail, so each way out ends the insertion.
    c.m_bInsertPending = false;
    const LibraryComponentInfo e = c.m_pendingInsert;
    CBasic* design = m_page.design();
    CBasic* operate = m_page.operate();
    // Both views must exist, as a component may need a record in each of them.
    if (!design || !operate) return -1;
    const std::size_t before = c.m_components.size();
    std::int32_t placed = -1;
    if (!m_bOperatorView) {
        // The creation takes the page form of the scene point (its y pointing down).
        const QPoint w = commandPoint(QPoint(x, y));
        const QPoint s(w.x(), -w.y());
        // For a component with both forms the operator record is created first and the design
        // record second, in either view. If the first creation fails, the second is not tried, so
        // no design record is left without its partner. The partner in the other view starts at
        // the fixed point (0, 25).
        if (e.inOperate && e.inDesign) {
            const QPoint os = operate->scrollPosition();
            if (c.CreateDroppedComponent(false, operate->hwnd(), 0, 25, 0, os.x(), os.y()) >= 0)
                placed = c.CreateDroppedComponent(false, hwnd(), s.x(), s.y(), 1, 0, 0);
        } else if (e.inDesign) {
            placed = c.CreateDroppedComponent(false, hwnd(), s.x(), s.y(), 1, 0, 0);
        } else {
            SetWindowCursor(hwnd(), IDC_ARROW);
            return -1;
        }
    } else {
        // An operator-only component is raised to the top, placed under the current scroll and
        // then updated with the page's colour. A design-only one cannot be placed from this view
        // and ends in the last branch.
        if (e.inOperate && !e.inDesign) {
            placed = c.CreateDroppedComponent(false, hwnd(), x, y, 0, m_scroll.x(), m_scroll.y());
            if (Control* w = GetComponentWnd(placed)) {
                SetWindowPos(w->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                ScrollToComponent(placed, m_scroll.x(), m_scroll.y());
                const PageInfo* page = m_page.page();
                c.UpdateComponent(placed, hwnd(), page ? std::int32_t(page->backColor) : -1);
            }
        } else if (e.inOperate && e.inDesign) {
            if (c.CreateDroppedComponent(false, hwnd(), x, y, 0, m_scroll.x(), m_scroll.y()) >= 0) {
                placed = c.CreateDroppedComponent(false, design->hwnd(), 0, 25, 1, 0, 0);
                if (Control* w = GetComponentWnd(placed)) ShowWindow(w->hwnd(), SW_HIDE);
            }
        } else {
            SetWindowCursor(hwnd(), IDC_ARROW);
            return -1;
        }
    }
    PostMessage(c.m_mainFrame, WM_KUV_REFRESH_PROJECT_TREE, 0, 0);
    InvalidateRect(design->hwnd(), nullptr, false);
    // The count is compared as well as the index, so success is reported only if the list really
    // grew. The result is the last record, which relies on new records being appended.
    if (c.m_components.size() == before || placed < 0) return -1;
    return std::int32_t(c.m_components.size()) - 1;
}

void CBasic::OnInsertLibraryComponent(UINT id) {
    CCommon& c = common();
    // Reverses the id made in OnPageMenu: 1230 means item 6. That menu uses e.index, so the index
    // must match the item's position in m_libraryItems.
    const std::size_t index = id - kFirstLibraryCommand;
    if (index >= c.m_libraryItems.size()) return;
    c.m_bInsertPending = true;
    SetWindowCursor(hwnd(), IDC_ARROW);
    // The component lands on the snapped point, not exactly where the menu was opened.
    m_insertPoint = SnapToGrid(m_insertPoint);
    m_preview = QRect();
    c.m_pendingInsert = c.m_libraryItems[index];
    PlacePendingComponent(m_insertPoint.x(), m_insertPoint.y());
}

void CBasic::OnInsertPageLink(UINT id) {
    CCommon& c = common();
    const std::size_t position = id - kFirstPageCommand;
    // m_pageList is the one built by the last OnPageMenu, so an id has meaning only against that
    // menu.
    if (position >= m_pageList.size()) return;
    CLSID clsid;
    // Checked before the pending flag is set, so an unregistered class leaves no insertion
    // waiting.
    if (FAILED(CLSIDFromProgID(QLatin1String(kPageLinkProgId), &clsid))) return;
    c.m_bInsertPending = true;
    SetWindowCursor(hwnd(), IDC_ARROW);
    m_insertPoint = SnapToGrid(m_insertPoint);
    m_preview = QRect();
    // A library entry made up on the spot lets a page link go through the same placing code. It is
    // design-only, so in the operator view PlacePendingComponent returns -1 for it.
    LibraryComponentInfo e;
    e.clsid = clsid;
    e.progId = QLatin1String(kPageLinkProgId);
    e.name = m_pageList[position].second;
    e.inDesign = true;
    e.inOperate = false;
    c.m_pendingInsert = e;
    PlacePendingComponent(m_insertPoint.x(), m_insertPoint.y());
}

void CBasic::OnGroupComment() {
    CCommon& c = common();
    CBasic* design = m_page.design();
    if (!design) return;
    const std::int32_t index = c.InsertGroupRecord(design->hwnd());
    if (index < 0) return;
    // The design view's scene point of the insertion point; the record's top is its lower edge.
    const QPoint s = design->commandPoint(m_insertPoint);
    // Fetched only after the insertion, since growing the component list can invalidate earlier
    // references.
    ComponentInfo& r = c.m_components[std::size_t(index)];
    // A box of 200 by 100 centred on the point: (300, -200) gives {200, -250, 400, -150}. Block
    // gets the same rectangle because the design view reads that one.
    r.main = {s.x() - 100, s.y() - 50, s.x() + 100, s.y() + 50};
    r.block = r.main;
    c.SetModified(true);
    PostMessage(c.m_mainFrame, WM_KUV_REFRESH_PROJECT_TREE, 0, 0);
    InvalidateRect(design->hwnd(), nullptr, false);
}

void CBasic::OnPasteHere() {
    CCommon& c = common();
    const PageInfo* page = m_page.page();
    if (!page) return;
    // An operator page pastes at the client point of the menu. A design page needs the scene
    // point, with y negated so that it points down.
    if (page->mode == QLatin1String("operate")) {
        PostMessage(c.m_mainFrame, WM_KUV_PASTE_AT, WPARAM(m_insertPoint.x()), LPARAM(m_insertPoint.y()));
    } else if (CBasic* design = m_page.design()) {
        const QPoint s = design->commandPoint(design->contextPoint());
        PostMessage(c.m_mainFrame, WM_KUV_PASTE_AT, WPARAM(std::intptr_t(s.x())), LPARAM(-s.y()));
    }
}

// ---- deleting and aligning ----------------------------------------------------------------------------------

void CBasic::DeleteSelection() {
    CCommon& c = common();
    // Copied first, because the links are looked up again after the components are gone.
    const std::vector<std::uint32_t> links = c.m_selectedLinks;
    // A group comment has no control, so it is emptied in place here. Its record stays in the
    // list, and the indexes of later components do not shift.
    for (std::uint32_t i : c.m_selection)
        if (i < c.m_components.size() && c.m_components[i].isGroupBox() && !c.m_components[i].control) {
            c.m_components[i].progId.clear();
            c.m_components[i].view = 0;
            c.m_components[i].selected = false;
        }
    c.DeleteSelection();
    c.m_selectedLinks.clear();
    // Only links that outlived the deletion of the components are selected again and then removed.
    for (std::uint32_t i : links)
        if (i < c.m_links.size() && c.m_links[i].isLive()) c.m_selectedLinks.push_back(i);
    if (!c.m_selectedLinks.empty()) c.RemoveSelectedLinks();
    PostMessage(c.m_mainFrame, WM_KUV_REFRESH_PROJECT_TREE, 0, 0);
    InvalidateRect(hwnd(), nullptr, false);
}

// Aligns the selection to its first component, F. In the operator view the property pane takes
// over if there is one; the code below then runs only for the design view or when there is no
// pane.
void CBasic::OnAlignCommand(UINT id) {
    CCommon& c = common();
    if (m_bOperatorView) {
        // The property pane aligns the operator controls through their geometry properties.
        if (CPropertiesWnd* pane = m_frame.propertiesPane()) {
            PostMessage(pane->hwnd(), WM_KUV_APPLY_PROPERTIES, WPARAM(id), 0);
            return;
        }
    }
    std::vector<std::int32_t> sel;
    // Group comments are let in by their own test, as they have no control that could make them
    // valid.
    for (std::uint32_t i : c.m_selection)
        if (i < c.m_components.size() && (IsComponentValid(std::int32_t(i)) || c.m_components[i].isGroupBox()))
            sel.push_back(std::int32_t(i));
    if (sel.size() < 2) return;
    const HostRect F = c.m_components[std::size_t(sel.front())].main;
    const std::int32_t n = std::int32_t(sel.size());
    std::int32_t minLeft = INT_MAX, maxRight = INT_MIN, minTop = INT_MAX, maxBottom = INT_MIN;
    for (std::int32_t i : sel) {
        const HostRect& m = c.m_components[std::size_t(i)].main;
        minLeft = std::min(minLeft, m.left);
        maxRight = std::max(maxRight, m.right);
        minTop = std::min(minTop, m.top);
        maxBottom = std::max(maxBottom, m.bottom);
    }
    // The step for spreading: three components between 0 and 300 give 100, so the left edges go to
    // 0, 101 and 202. They are placed in selection order, not by their present position.
    const std::int32_t across = (maxRight - minLeft) / n, down = (maxBottom - minTop) / n;
    for (std::int32_t k = 0; k < n; ++k) {
        ComponentInfo& r = c.m_components[std::size_t(sel[std::size_t(k)])];
        HostRect& X = r.main;
        const std::int32_t w = X.width(), h = X.height();
        switch (id) {
        case ID_ALIGN_LEFT: X.left = F.left; X.right = X.left + w; break;
        // Design records count y upwards, so the visible upper edge is bottom: aligning to the top
        // works on bottom, aligning to the bottom works on top, and spreading down starts from the
        // largest bottom.
        case ID_ALIGN_TOP: X.bottom = F.bottom; X.top = X.bottom - h; break;
        case ID_ALIGN_MIDDLE: X = X.moved(0, (F.top + F.bottom) / 2 - (X.top + X.bottom) / 2); break;
        case ID_ALIGN_CENTER: X = X.moved((F.left + F.right) / 2 - (X.left + X.right) / 2, 0); break;
        case ID_ALIGN_RIGHT: X.right = F.right; X.left = X.right - w; break;
        case ID_ALIGN_BOTTOM: X.top = F.top; X.bottom = X.top + h; break;
        case ID_SAME_WIDTH: X.right = F.right + X.left - F.left; break;
        // The visible upper edge stays in place and the height is taken from F by moving top.
        case ID_SAME_HEIGHT: X.top = F.top + X.bottom - F.bottom; break;
        case ID_SPREAD_ACROSS: X.left = minLeft + k * (across + 1); X.right = X.left + w; break;
        case ID_SPREAD_DOWN: X.bottom = maxBottom - k * (down + 1); X.top = X.bottom - h; break;
        default: return;
        }
        // Without this the design view would go on drawing and hit-testing the old rectangle,
        // since viewRect reads block there.
        if (!m_bOperatorView) r.block = r.main;
    }
    c.SetModified(true);
    if (m_bOperatorView) {
        // The operator page applies the result to the controls at once.
        const PageInfo* page = m_page.page();
        for (std::int32_t i : sel) {
            ScrollToComponent(i, m_scroll.x(), m_scroll.y());
            c.UpdateComponent(i, hwnd(), page ? std::int32_t(page->backColor) : -1);
        }
    }
    InvalidateRect(hwnd(), nullptr, false);
}

// ---- menus and commands ---------------------------------------------------------------------------------------

void CBasic::OnComponentMenu(int x, int y) {
    CCommon& c = common();
    // The context commands act on the primary component, so the menu and its commands both refer
    // to the first one selected.
    c.m_nPrimary = 0;
    const std::int32_t first = c.m_selection.empty() ? -1 : std::int32_t(c.m_selection.front());
    const ComponentInfo* f = first >= 0 && std::size_t(first) < c.m_components.size() ? &c.m_components[std::size_t(first)] : nullptr;
    Menu m;
    m.append(MF_STRING, 1025, TranslateText(QStringLiteral("Редактировать компонент")));
    m.append(MF_STRING, 1026, TranslateText(QStringLiteral("Настраиваемые свойства")));
    // The first component's state decides which of the two entries appears, although the command
    // applies to the whole selection.
    if (f && !f->isGroupBox()) {
        if (f->isDebug) m.append(MF_STRING, 1042, TranslateText(QStringLiteral("Убрать из отладки")));
        else m.append(MF_STRING, 1041, TranslateText(QStringLiteral("Добавить в отладку")));
    }
    m.appendSeparator();
    if (m_bOperatorView) {
        Menu order;
        order.append(MF_STRING, 1027, TranslateText(QStringLiteral("На передний план")));
        order.append(MF_STRING, 1033, TranslateText(QStringLiteral("На задний план")));
        m.append(MF_POPUP, 0, TranslateText(QStringLiteral("Порядок")), &order);
        m.appendSeparator();
    }
    // The twin: the design record names the operator control; an operator record is named by its design record.
    ComPtr<Control> twin = f ? f->twin : ComPtr<Control>();
    // The link is stored on the design record only, so for an operator record the list is searched
    // for the record whose twin is this control.
    if (f && !twin && f->control)
        for (const ComponentInfo& o : c.m_components)
            if (o.twin == f->control && o.control) twin = o.control;
    if (c.m_selection.size() == 1 && twin) {
        // Greyed when the twin exists but its window does not, since there would be nothing to
        // show.
        m.append(IsLiveWindow(twin.get()) ? MF_STRING : MF_GRAYED, 1031, TranslateText(QStringLiteral("Найти второй вид")));
        m.appendSeparator();
    }
    m.append(MF_STRING, 1036, TranslateText(QStringLiteral("Удалить")));
    m.appendSeparator();
    m.append(MF_STRING, 1038, TranslateText(QStringLiteral("Копировать")));
    const QPoint screen = ClientToScreen(hwnd(), QPoint(x, y));
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command; 0 means the
    // menu was dismissed.
    const UINT id = UINT(TrackPopupMenu(m, TPM_LEFTBUTTON | TPM_RETURNCMD, screen.x(), screen.y(), hwnd()));
    if (id) OnViewCommand(id);
}

void CBasic::OnPageMenu(int x, int y) {
    CCommon& c = common();
    // The commands run after the menu has closed, and insert, comment and paste at this point.
    m_insertPoint = QPoint(x, y);
    m_pageList.clear();
    for (const PageInfo& p : c.m_pages) m_pageList.emplace_back(p.frame, p.name);
    // The library groups in the order they first appear, each with the components of this view.
    std::vector<std::pair<QString, Menu>> groups;
    for (const LibraryComponentInfo& e : c.m_libraryItems) {
        // An index from 0 to 399 fits the id range; a larger one would turn into a page command.
        if (e.index < 0 || UINT(e.index) > kLastLibraryCommand - kFirstLibraryCommand) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == e.groupName; });
        if (it == groups.end()) {
            groups.emplace_back(e.groupName, Menu());
            it = groups.end() - 1;
        }
        // The group is created even if this view can use none of its components; such empty groups
        // are left out when the library menu is built.
        if (m_bOperatorView ? e.inOperate : e.inDesign)
            it->second.append(MF_STRING, kFirstLibraryCommand + UINT(e.index), e.name);
    }
    Menu pages;
    // At most 101 pages get an entry, as many as there are page ids.
    for (std::size_t i = 0; i < m_pageList.size() && i <= kLastPageCommand - kFirstPageCommand; ++i)
        pages.append(MF_STRING, kFirstPageCommand + UINT(i), m_pageList[i].second);
    Menu library;
    // While the project runs the library submenu stays empty, so nothing can be inserted from it.
    if (!c.m_bRunning) {
        for (const auto& [name, menu] : groups)
            if (!menu.items.empty()) library.append(MF_POPUP, 0, name, &menu);
        if (!pages.items.empty()) library.append(MF_POPUP, 0, LoadTranslatedString(IDS_PAGES), &pages);
    }
    Menu m;
    m.append(MF_POPUP, 0, LoadTranslatedString(IDS_LIBRARY_PANE), &library);
    // The frame's rules of the run command: checked while the project runs.
    m.append(UINT(MF_STRING) | (m_frame.IsCommandChecked(ID_RUN_STOP) ? UINT(MF_CHECKED) : 0u) |
                 (m_frame.IsCommandEnabled(ID_RUN_STOP) ? 0u : UINT(MF_GRAYED)),
             ID_RUN_STOP, LoadTranslatedString(c.m_bRunning ? IDS_STOP_PROJECT : 110));
    if (!m_bOperatorView) m.append(MF_STRING, ID_GROUP_COMMENT, LoadTranslatedString(IDS_GROUP_COMMENT));
    m.appendSeparator();
    m.append(MF_STRING, ID_EDIT_COPY, LoadTranslatedString(IDS_MENU_COPY));
    m.append(MF_STRING, ID_PASTE_HERE, LoadTranslatedString(IDS_MENU_PASTE));
    m.appendSeparator();
    const QPoint screen = ClientToScreen(hwnd(), QPoint(x, y));
    const UINT id = UINT(TrackPopupMenu(m, TPM_LEFTBUTTON | TPM_RETURNCMD, screen.x(), screen.y(), m_frame.hwnd()));
    if (!id) return;
    // The view tries the command first; what it does not know, such as run and stop, goes to the
    // frame.
    if (!OnViewCommand(id)) SendMessage(m_frame.hwnd(), WM_COMMAND, id, 0);
}

// Returns true if the id belongs to the view, even when the command then finds nothing to do. The
// alignment test relies on the ids from ID_ALIGN_LEFT to ID_SPREAD_DOWN being contiguous.
bool CBasic::OnViewCommand(UINT id) {
    if (id >= 1025 && id <= 1042) OnContextCommand(id);
    else if (id >= kFirstLibraryCommand && id <= kLastLibraryCommand) OnInsertLibraryComponent(id);
    else if (id >= kFirstPageCommand && id <= kLastPageCommand) OnInsertPageLink(id);
    else if (id == ID_GROUP_COMMENT) OnGroupComment();
    else if (id == ID_PASTE_HERE) OnPasteHere();
    else if (id >= ID_ALIGN_LEFT && id <= ID_SPREAD_DOWN) OnAlignCommand(id);
    else if (id == ID_SWITCH_INTERFACE) SwitchInterface();
    else return false;
    return true;
}

// Each command that gets past the check for a primary ends in the shared tail, which announces the
// primary again and marks the project modified.
void CBasic::OnContextCommand(UINT id) {
    CCommon& c = common();
    if (!primaryValid()) return;
    SetWindowCursor(hwnd(), IDC_ARROW);
    const std::int32_t index = primaryIndex();
    switch (id) {
    case 1025: {
        if (index < 0 || std::size_t(index) >= c.m_components.size()) break;
        const QString progId = c.m_components[std::size_t(index)].progId;
        if (progId == QLatin1String("Kuv.OPCInput.1")) SendMessage(m_frame.hwnd(), WM_COMMAND, ID_OPC_TAGS, 0);
        CBasic::OnLButtonDblClk(0, 0, 0);
        break;
    }
    case 1026:
        if (!c.m_selection.empty() && IsComponentValid(std::int32_t(c.m_selection.front())))
            PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_selection.front(), 0);
        break;
    case 1027:
    case 1033: {
        const bool front = id == 1027;
        // Starting from 0 means that a raised component gets at least 1 and a lowered one at most
        // -1. With the orders 2, 5 and 3, raising the last gives 6, while raising the one with 5
        // changes nothing.
        std::int32_t m = 0;
        for (std::size_t i = 0; i < c.m_components.size(); ++i)
            if (IsComponentValid(std::int32_t(i)))
                m = front ? std::max(m, c.m_components[i].sortIndex) : std::min(m, c.m_components[i].sortIndex);
        if (IsComponentValid(index) && c.m_components[std::size_t(index)].sortIndex != m)
            c.m_components[std::size_t(index)].sortIndex = front ? m + 1 : m - 1;
        PostMessage(c.m_mainFrame, WM_KUV_RESTORE_ZORDER, 0, 0);
        break;
    }
    case 1031: LocateComponent(index, false); break;
    case 1034: {
        Control* w = GetComponentWnd(index);
        if (!w) break;
        Variant current;
        getProperty(w, DISPID_KUV_HELPSTRING, &current);
        bool ok = false;
        const QString text = inputBox(widget(), QString(), LoadTranslatedString(IDS_NEW_IDENTIFIER) + QStringLiteral(": "),
                                      current.toString(), &ok);
        if (!ok) break;
        putProperty(w, DISPID_KUV_HELPSTRING, text);
        const ComPtr<Control> self = c.m_components[std::size_t(index)].control;
        // Both forms must carry the same identifier. The design record names its twin directly;
        // from the operator side the design record is found by searching for the one that names
        // this control.
        if (!m_bOperatorView) {
            if (Control* t = c.m_components[std::size_t(index)].twin.get(); IsLiveWindow(t))
                putProperty(t, DISPID_KUV_HELPSTRING, text);
        } else {
            for (std::size_t i = 0; i < c.m_components.size(); ++i)
                if (c.m_components[i].twin == self && IsLiveWindow(c.m_components[i].control.get()))
                    putProperty(c.m_components[i].control.get(), DISPID_KUV_HELPSTRING, text);
        }
        for (std::uint32_t i : c.m_selection)
            if (i < c.m_components.size()) c.m_components[i].selected = false;
        c.m_selection = {std::uint32_t(index)};
        c.m_components[std::size_t(index)].selected = true;
        c.m_nPrimary = 0;
        break;
    }
    case 1036: DeleteSelection(); break;
    case 1038: PostMessage(c.m_mainFrame, WM_KUV_COPY, 0, 0); break;
    case 1041:
    case 1042: {
        const bool on = id == 1041;
        for (std::uint32_t i : std::vector<std::uint32_t>(c.m_selection)) {
            if (!IsComponentValid(std::int32_t(i))) continue;
            // The debug flag and the value events are switched for both forms of the component,
            // while the watch pane is called once per selected component.
            std::vector<std::int32_t> both{std::int32_t(i)};
            const std::int32_t twin = c.FindTwinComponent(std::int32_t(i));
            if (twin >= 0) both.push_back(twin);
            for (std::int32_t k : both) {
                c.m_components[std::size_t(k)].isDebug = on;
                PostMessage(c.m_components[std::size_t(k)].control->hwnd(), WM_KUV_VALUE_EVENTS, on ? 1 : 0, on ? 1 : 0);
            }
            if (on) frame().AddToWatch(c, std::int32_t(i), twin);
            else if (CWatchView* w = frame().watchPane()) w->RemoveComponent(std::int32_t(i));
        }
        break;
    }
    default: break;
    }
    // Asked again, because deletion may have emptied the selection.
    if (primaryValid()) PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, WPARAM(primaryIndex()), 0);
    c.SetModified(true);
}

// ---- locating the twin ------------------------------------------------------------------------------------

void CBasic::LocateComponent(std::int32_t index, bool refreshPanes) {
    CCommon& c = common();
    const PageInfo* page = m_page.page();
    Control* w = GetComponentWnd(index);
    if (!page || !w) return;
    // Held by counted pointers, so both controls can still be compared after the switch of views
    // has run other code.
    const ComPtr<Control> self = c.m_components[std::size_t(index)].control;
    const ComPtr<Control> twin = c.m_components[std::size_t(index)].twin;
    CBasic* design = m_page.design();
    CBasic* operate = m_page.operate();
    if (!design || !operate) return;
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        const ComponentInfo& r = c.m_components[i];
        if (!r.control) continue;
        // The stored link runs from design to operator, so the test depends on the side: the
        // design view looks for the control it names, the operator view for the record that names
        // it.
        if (!m_bOperatorView && r.control == twin && twin) {
            // The other view is brought up before its component is highlighted; in this direction
            // pending events are also processed in between.
            SwitchInterface();
            processPending(500);
            SendMessage(operate->hwnd(), WM_KUV_HIGHLIGHT, WPARAM(i), 0);
        } else if (m_bOperatorView && r.twin == self) {
            SwitchInterface();
            SendMessage(design->hwnd(), WM_KUV_HIGHLIGHT, WPARAM(i), 0);
        }
    }
    if (refreshPanes) {
        c.TransferTwinProperties(hwnd());
    }
}

} // namespace kuv
