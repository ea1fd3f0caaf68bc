// The page window and the two page views: hosting, the interface switch,
// scrolling and drawing.
#include "PageViews.h"

#include "MainFrame.h"

#include <PropertiesWnd.h>
#include <ShadowDialog.h>

#include <QMainWindow>

#include <hostcore/HostStrings.h>
#include <hostcore/PropertyStore.h>

#include <kuv/commctrl.h>
#include <kuv/msgbox.h>
#include <kuv/protocol.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace kuv {

namespace {

// Child window ids of the two views, given in CBasic::Create according to the view's kind.
constexpr int kDesignViewId = 1;
constexpr int kOperateViewId = 2;
// Messages private to the views, handled in CBasic::windowProc. The second one is posted by
// scheduleScrollBars to gather many changes into a single update.
constexpr UINT WM_KUV_FREE_BUFFERS = WM_APP + 17;
constexpr UINT WM_KUV_SCROLL_BARS = WM_APP + 18;
// Timer ids within one view window: the first fires once for a late repaint after a highlight, the
// second repeats while a component flashes.
constexpr std::uintptr_t kRepaintTimer = 1;
constexpr std::uintptr_t kFlashTimer = 2;

// Takes a colour with red in the lowest byte, as Windows stores it: 0x00FF0000 is pure blue.
QColor colorOf(std::uint32_t bgr, int alpha = 255) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF), alpha);
}

} // namespace

// ---- CChildFrame ------------------------------------------------------------------------------------

CChildFrame::CChildFrame(CMainFrame& frame) : m_frame(frame) {}

CChildFrame::~CChildFrame() { DestroyPage(); }

// Makes the page window and both views first, and adds the page record only when all three exist,
// so a failure leaves no record behind.
bool CChildFrame::Create(HWND client, const QString& name) {
    QRect r;
    GetClientRect(client, &r);
    // A client area that has no size yet gets a stand-by size of 800 by 600; WM_SIZE corrects it
    // later.
    if (r.isEmpty()) r = QRect(0, 0, 800, 600);
    if (!Window::create(client, QRect(0, 0, r.width(), r.height()), WS_CHILD | WS_CLIPCHILDREN, 0, name)) return false;
    m_design = std::make_unique<CKuvView2View>(m_frame, *this);
    m_operate = std::make_unique<CKuvView2ViewOperate>(m_frame, *this);
    if (!m_design->Create(hwnd(), true) || !m_operate->Create(hwnd(), false)) {
        DestroyPage();
        return false;
    }
    // Hidden for good: a child face not hidden explicitly would show with the page.
    ShowWindow(m_operate->hwnd(), SW_HIDE);
    // The record ties the page together by window handles, which is why it is filled after the
    // views are created. page() finds it again by the frame's handle.
    PageInfo p;
    p.frame = hwnd();
    p.design = m_design->hwnd();
    p.operate = m_operate->hwnd();
    p.name = name;
    p.rect = {0, 0, r.width(), r.height()};
    CCommon& common = m_frame.common();
    common.m_pages.push_back(p);
    common.m_lastActivePage = hwnd();
    return true;
}

// Returns a pointer into m_pages, so it must be fetched anew after pages are added or removed. The
// check on hwnd() keeps a page without a window from matching a record whose frame is 0.
PageInfo* CChildFrame::page() const {
    CCommon& common = m_frame.common();
    for (PageInfo& p : common.m_pages)
        if (p.frame == hwnd() && hwnd()) return &p;
    return nullptr;
}

int CChildFrame::pageIndex() const { return m_frame.common().PageOfWindow(hwnd()); }

// A page without a record counts as being in design mode.
QString CChildFrame::mode() const {
    const PageInfo* p = page();
    return p ? p->mode : QStringLiteral("design");
}

QWidget* CChildFrame::createWidget(QWidget* parent) {
    QWidget* w = Window::createWidget(parent);
    // The window paints all of itself (WM_PAINT), so Qt skips the siblings it covers.
    if (w) w->setAttribute(Qt::WA_OpaquePaintEvent);
    return w;
}

LRESULT CChildFrame::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        // The background under the views: with an opaque widget nothing else clears it.
        if (QPainter* p = paintPainter())
            if (QWidget* face = madeWidget()) p->fillRect(paintRect(), face->palette().window());
        return 0;
    case WM_SIZE: {
        const int cx = GET_X_LPARAM(l), cy = GET_Y_LPARAM(l);
        // An empty size is ignored, so the views and the record keep their last usable one.
        if (cx <= 0 || cy <= 0) return 0;
        // Both views are resized, the hidden one too, so it already fits when SwitchInterface
        // shows it. The pointers are still null when a size message arrives during Create.
        for (CBasic* v : {static_cast<CBasic*>(m_design.get()), static_cast<CBasic*>(m_operate.get())})
            if (v && v->hwnd()) MoveWindow(v->hwnd(), 0, 0, cx, cy, true);
        if (PageInfo* p = page()) p->rect = {0, 0, cx, cy};
        // The title is set by the design view when it handles this message; posting it puts that
        // off until the resize is done.
        if (m_design && m_design->hwnd()) PostMessage(m_design->hwnd(), WM_KUV_PAGE_TITLE, 0, 0);
        return 0;
    }
    case WM_SHOWWINDOW:
        if (w && m_design && m_design->hwnd()) PostMessage(m_design->hwnd(), WM_KUV_PAGE_TITLE, 0, 0);
        return 0;
    case WM_SETFOCUS: {
        // Only a change of page needs the repaint. The comparison must come before setActivePage,
        // after which the two handles would be equal.
        if (m_frame.activePage() != hwnd()) {
            const PageInfo* p = page();
            if (p) InvalidateRect(p->activeView(), nullptr, false);
        }
        m_frame.setActivePage(hwnd());
        return 0;
    }
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_LBUTTONDOWN:
        // Clicks on the page window itself end here and do not reach the base class.
        return 0;
    default:
        return Window::windowProc(msg, w, l);
    }
}

// Removes the page with its components: ask, delete the components through the selection, clear
// leftover group boxes, destroy the windows, drop the record. The order matters, since each step
// needs handles or indexes that a later one takes away. A running project blocks it.
void CChildFrame::OnClose() {
    CCommon& common = m_frame.common();
    if (common.m_bRunning) return;
    const HWND views[2] = {m_design ? m_design->hwnd() : 0, m_operate ? m_operate->hwnd() : 0};
    // Judged by the real parent of the control's window, not by the view noted in the record.
    auto onThisPage = [&](const ComponentInfo& r) {
        if (!IsLiveWindow(r.control.get())) return false;
        const HWND parent = GetParent(r.control->hwnd());
        return parent && (parent == views[0] || parent == views[1]);
    };
    // The records that go with the page: its controls, its group boxes and what was kept
    // from the file without a control.
    auto goesWithPage = [&](const ComponentInfo& r) {
        const bool here = r.view && (r.view == views[0] || r.view == views[1]);
        return onThisPage(r) || (here && !r.control && (r.isGroupBox() || r.preserved));
    };
    // The question is left out when the whole program or all windows are closing.
    if (!m_frame.isClosing() && !common.m_bClosingWindows) {
        // A page with components is work to lose: asked always, naming how many go (a
        // component's two views count once). An empty page goes without a question.
        std::vector<Guid> going;
        // Records are counted by Guid: three components with a record in each view are six records
        // but are shown as 3.
        for (const ComponentInfo& r : common.m_components)
            if (goesWithPage(r) && std::find(going.begin(), going.end(), r.guid) == going.end()) going.push_back(r.guid);
        if (!going.empty()) {
            const QString text = LoadTranslatedString(IDS_DELETE_PAGE_QUESTION) + QLatin1Char('\n') +
                                 LoadTranslatedString(IDS_PAGE_COMPONENTS_GO) + QStringLiteral(": %1").arg(going.size());
            // Behind the shade's veil when it can be made, else plainly.
            int answer = CShadowDialog(m_frame.face()).Ask(text, MB_YESNO | MB_ICONWARNING);
            // An answer of -1 means the shaded dialog could not be shown, and the plain box asks
            // instead.
            if (answer == -1)
                answer = messageBox(m_frame.face(), text, LoadTranslatedString(IDS_ATTENTION), MB_YESNO | MB_ICONWARNING);
            // Anything but Yes keeps the page, and up to here nothing has been changed.
            if (answer != IDYES) return;
        }
    }
    // DeleteSelection works on the current selection, so the user's choice is cleared first and
    // replaced by exactly the records that go with this page.
    common.ClearSelection();
    for (std::size_t i = 0; i < common.m_components.size(); ++i)
        if (goesWithPage(common.m_components[i])) common.m_selection.push_back(std::uint32_t(i));
    common.DeleteSelection();
    common.SetModified(true);
    // Group box records still tied to the page are blanked in place, not erased. Erasing would
    // shift the records behind them, and indexOf derives a component's index from its event id.
    for (ComponentInfo& r : common.m_components)
        if (r.isGroupBox() && (r.view == views[0] || r.view == views[1])) {
            r.progId.clear();
            r.view = 0;
        }
    // Taken while the window still exists, because the lookup goes by its handle. It is negative
    // if the page has no record.
    const int index = pageIndex();
    DestroyPage();
    if (index >= 0) common.m_pages.erase(common.m_pages.begin() + index);
    if (common.m_lastActivePage == HWND(0) || index >= 0) common.m_lastActivePage = 0;
    // Kept as the last step, so no member is used after the main frame has let go of this page.
    m_frame.RemovePageFrame(this);
}

// Takes the views down before the frame that contains them. It serves a failed Create, OnClose and
// the destructor alike, so a view that was never made is passed over.
void CChildFrame::DestroyPage() {
    if (m_design) m_design->destroy();
    if (m_operate) m_operate->destroy();
    if (hwnd()) destroy();
}

// ---- CBasic ---------------------------------------------------------------------------------------------

CBasic::CBasic(CMainFrame& frame, CChildFrame& page, bool operatorView)
    : m_frame(frame), m_page(page), m_bOperatorView(operatorView) {}

CBasic::~CBasic() {
    if (hwnd()) destroy();
}

CCommon& CBasic::common() const { return m_frame.common(); }

bool CBasic::Create(HWND parent, bool visible) {
    QRect r;
    GetClientRect(parent, &r);
    const DWORD style = WS_CHILD | WS_CLIPCHILDREN | (visible ? DWORD(WS_VISIBLE) : DWORD(0));
    if (!Window::create(parent, r, style, m_bOperatorView ? kOperateViewId : kDesignViewId)) return false;
    if (widget()) {
        // Lets the view take the keyboard focus by click and by tab, which the key handlers depend
        // on.
        widget()->setFocusPolicy(Qt::StrongFocus);
        widget()->setAcceptDrops(true);
        // The view filters its own widget's events: eventFilter uses them for drops from the
        // library and to keep the scroll bars up to date.
        widget()->installEventFilter(this);
    }
    // The operator page gets its scroll sizes here, with a line step of 5 pixels. The design view
    // builds its scene instead; the cast there holds because only CKuvView2View passes false for
    // operatorView.
    if (m_bOperatorView) SetScrollSizes(QSize(6500, 6500), QSize(6500, 6500), QSize(5, 5));
    else static_cast<CKuvView2View*>(this)->CreateScene();
    return true;
}

CBasic* CBasic::otherView() const {
    return m_bOperatorView ? static_cast<CBasic*>(m_page.design()) : static_cast<CBasic*>(m_page.operate());
}

// The pointer leads into m_components and goes stale when records are added or removed. An invalid
// index gives null.
ComponentInfo* CBasic::GetComponent(std::int32_t index) const {
    return IsComponentValid(index) ? &common().m_components[std::size_t(index)] : nullptr;
}

// Returns a bare pointer without a reference. Callers that run component code while using it
// should hold it in a ComPtr, as the Wire methods do.
Control* CBasic::GetComponentWnd(std::int32_t index) const {
    return IsComponentValid(index) ? common().m_components[std::size_t(index)].control.get() : nullptr;
}

bool CBasic::IsComponentValid(std::int32_t index) const { return common().isValidIndex(index); }

bool CBasic::IsComponentEnabled(std::int32_t index) const {
    Control* c = GetComponentWnd(index);
    return c && IsWindowEnabled(c->hwnd());
}

// Switches the components whose windows sit directly on the given view; group boxes are left out.
// A parent of 0 is refused, since GetParent also gives 0 for a window without a parent.
void CBasic::EnableComponentsOf(bool enable, HWND parent) {
    if (!parent) return;
    CCommon& c = common();
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        Control* w = GetComponentWnd(std::int32_t(i));
        if (!w || c.m_components[i].isGroupBox() || GetParent(w->hwnd()) != parent) continue;
        if (IsWindowEnabled(w->hwnd()) != enable) EnableWindow(w->hwnd(), enable);
    }
}

void CBasic::SetBackColor(std::uint32_t colour) {
    m_backColor = colour;
    InvalidateRect(hwnd());
}

void CBasic::SetGridColor(std::uint32_t colour) {
    m_gridColor = colour;
    InvalidateRect(hwnd());
}

HostRect CBasic::PageToClientRect(HostRect r, bool toClient, int mode) const {
    // The design view draws its own scene: its cached position is (0, 0).
    const QPoint s = m_bOperatorView ? m_scroll : QPoint();
    // Towards the client the scroll position is subtracted, back to the page it is added. Scrolled
    // to (30, 40), a page rectangle starting at (100, 100) begins at (70, 60) in the client under
    // mode 0.
    const int dx = toClient ? -s.x() : s.x(), dy = toClient ? -s.y() : s.y();
    if (mode == 0) return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    if (mode == 1) return {r.left + dx, r.top, r.right + dx, r.bottom + dy};
    return r;
}

// Fills in missing sizes: a page step of zero becomes a tenth of the total, a line step of zero a
// tenth of the page step. A total of 6500 with both left at zero gives 650 and 65. The page must
// be settled first because the line is derived from it.
void CBasic::SetScrollSizes(QSize total, QSize page, QSize line) {
    if (total.width() == 0 && total.height() == 0) total = QSize(1, 1);
    auto positive = [](QSize s) { return QSize(std::abs(s.width()), std::abs(s.height())); };
    page = positive(page);
    line = positive(line);
    if (page.width() == 0) page.setWidth(total.width() / 10);
    if (page.height() == 0) page.setHeight(total.height() / 10);
    if (line.width() == 0) line.setWidth(page.width() / 10);
    if (line.height() == 0) line.setHeight(page.height() / 10);
    m_scrollSizes = {total, page, line};
    InvalidateRect(hwnd());
}

// Goes through ScrollBy and so is held at the origin but not at the end of the content;
// ScrollWithin is the one that respects the end.
void CBasic::SetScrollPosition(int x, int y) { ScrollBy(x - m_scroll.x(), y - m_scroll.y()); }

void CBasic::ScrollBy(int dx, int dy) {
    // Positions never go below zero, and the children move by the distance really covered. At 3, a
    // request for -10 leads to 0 and moves them by 3, not by 10.
    const QPoint next(std::max(0, m_scroll.x() + dx), std::max(0, m_scroll.y() + dy));
    const QPoint d = next - m_scroll;
    if (d.isNull()) return;
    m_scroll = next;
    // The components are real child windows at client positions, so each one is moved against the
    // scroll direction. They are moved without repainting and marked for drawing afterwards.
    for (HWND child : GetChildWindows(hwnd())) {
        QRect r;
        if (!GetWindowRect(child, &r)) continue;
        const QPoint at = ScreenToClient(hwnd(), r.topLeft());
        MoveWindow(child, at.x() - d.x(), at.y() - d.y(), r.width(), r.height(), false);
        InvalidateRect(child, nullptr, false);
    }
    InvalidateRect(hwnd());
    if (m_bOperatorView) {
        SetScrollPos(hwnd(), SB_HORZ, m_scroll.x());
        SetScrollPos(hwnd(), SB_VERT, m_scroll.y());
        // The range depends on the scroll position as well, so the full update follows by message.
        scheduleScrollBars();
    }
}

void CBasic::ScrollWithin(int dx, int dy) {
    const QPoint limit = scrollBars().limit;
    // Back towards the origin always; forwards up to the limit (a position beyond it stays).
    auto axis = [](int pos, int d, int end) { return d > 0 ? std::max(pos, std::min(pos + d, end)) - pos : d; };
    // At 100 with the end at 120, a step of 50 is cut to 20. At 130, already past the end, a step
    // of 10 becomes 0 and does not pull the page back.
    ScrollBy(axis(m_scroll.x(), dx, limit.x()), axis(m_scroll.y(), dy, limit.y()));
}

// Measures how far the visible components reach, in page coordinates. Without any, the default
// QSize of -1 by -1 comes back, which scrollBars reduces to a limit of 0.
QSize CBasic::contentExtent() const {
    QSize extent;
    for (const ComponentInfo& r : common().m_components) {
        QRect w;
        // Only live, visible windows directly on this view count, so a hidden component does not
        // lengthen the page.
        if (!IsLiveWindow(r.control.get()) || GetParent(r.control->hwnd()) != hwnd() ||
            !(GetWindowLong(r.control->hwnd(), GWL_STYLE) & WS_VISIBLE) || !GetWindowRect(r.control->hwnd(), &w))
            continue;
        // Windows are found at their scrolled place; adding the scroll position gives the place on
        // the page. Client position 50 at scroll 200 is page position 250.
        const QPoint at = ScreenToClient(hwnd(), w.topLeft()) + m_scroll;
        extent = extent.expandedTo(QSize(at.x() + w.width(), at.y() + w.height()));
    }
    return extent;
}

// Works out which bars are needed and the ranges they cover, without changing anything. The design
// view gets the empty default.
CBasic::ScrollBars CBasic::scrollBars() const {
    ScrollBars b;
    if (!m_bOperatorView || !widget()) return b;
    const QSize full = widget()->size();
    b.client = b.total = full;
    // While running the option "scroll bars" decides; off, the page does not scroll.
    if (common().m_bRunning && !m_frame.IsCommandChecked(ID_SCROLL_LINES)) return b;
    const QSize content = contentExtent();
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // A bar shows when the content does not fit, or to lead back from a position scrolled to.
    b.horizontal = content.width() > full.width() || m_scroll.x() > 0;
    b.vertical = content.height() > full.height() || m_scroll.y() > 0;
    // A bar takes room from the other direction and can make the second one necessary. In a view
    // of 800 by 600 with bars of 17, content of 900 by 590 needs the horizontal bar; that leaves
    // 583 in height, so the vertical one appears too.
    if (b.horizontal && !b.vertical) b.vertical = content.height() > full.height() - bar;
    if (b.vertical && !b.horizontal) b.horizontal = content.width() > full.width() - bar;
    b.client = QSize(std::max(0, full.width() - (b.vertical ? bar : 0)), std::max(0, full.height() - (b.horizontal ? bar : 0)));
    // The range covers the present position even beyond the content, so the thumb can show it. At
    // scroll 300 with a client width of 783 the total is at least 1083.
    b.total = QSize(std::max(content.width(), m_scroll.x() + b.client.width()),
                    std::max(content.height(), m_scroll.y() + b.client.height()));
    // The furthest position that forward scrolling may reach, taken from the content alone.
    // Content of 900 in a client width of 783 gives 117.
    b.limit = QPoint(std::max(0, content.width() - b.client.width()), std::max(0, content.height() - b.client.height()));
    return b;
}

void CBasic::UpdateScrollBars() {
    // Cleared first, so a change that occurs during the update can request another one.
    m_bScrollBarsPending = false;
    if (!m_bOperatorView || !hwnd()) return;
    const ScrollBars b = scrollBars();
    // The range is inclusive, hence total - 1. With total 900 and page 783 the thumb ends at 899 -
    // 783 + 1 = 117, the same as the limit. A bar that is not needed gets an empty range.
    auto set = [&](int bar, bool shown, int total, int page, int pos) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMax = shown ? total - 1 : 0;
        si.nPage = shown ? UINT(page) : 0;
        si.nPos = shown ? pos : 0;
        SetScrollInfo(hwnd(), bar, &si);
    };
    set(SB_HORZ, b.horizontal, b.total.width(), b.client.width(), m_scroll.x());
    set(SB_VERT, b.vertical, b.total.height(), b.client.height(), m_scroll.y());
}

void CBasic::scheduleScrollBars() {
    // One posted message stands for all changes until it is handled. If posting fails the flag
    // stays false, and the next change tries again.
    if (!m_bOperatorView || m_bScrollBarsPending || !hwnd()) return;
    m_bScrollBarsPending = PostMessage(hwnd(), WM_KUV_SCROLL_BARS, 0, 0);
}

// Turns a scroll bar code into a target position and leaves the bounds to ScrollWithin. The thumb
// position is read from the bar, because the one carried in the message has only 16 bits.
void CBasic::OnScroll(int bar, int code) {
    SCROLLINFO si;
    si.fMask = SIF_PAGE | SIF_TRACKPOS;
    if (!GetScrollInfo(hwnd(), bar, &si)) return;
    const bool horizontal = bar == SB_HORZ;
    const int pos = horizontal ? m_scroll.x() : m_scroll.y();
    const int line = horizontal ? m_scrollSizes.line.width() : m_scrollSizes.line.height();
    int to = pos;
    switch (code) {
    case SB_LINEUP: to = pos - line; break;
    case SB_LINEDOWN: to = pos + line; break;
    // A page step is the page size last set on the bar, which is the visible extent, not the page
    // value in m_scrollSizes.
    case SB_PAGEUP: to = pos - int(si.nPage); break;
    case SB_PAGEDOWN: to = pos + int(si.nPage); break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = horizontal ? scrollBars().limit.x() : scrollBars().limit.y(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = si.nTrackPos; break;
    // Other codes, such as the end of scrolling, move nothing.
    default: return;
    }
    if (horizontal) ScrollWithin(to - pos, 0);
    else ScrollWithin(0, to - pos);
}

// Swaps the design and operator views of the page. The current selection is put away, values pass
// from the view left to the twins in the view shown, and that view's own earlier selection comes
// back.
void CBasic::SwitchInterface() {
    CCommon& c = common();
    PageInfo* p = m_page.page();
    if (!p) return;
    c.m_bButtonDown = false;
    // Kept in this view object, while the restoring loop below reads the list of the view being
    // shown.
    m_savedSelection = c.m_selection;
    // The selected flags in the records mirror m_selection, so both are reset together.
    for (std::uint32_t i : c.m_selection)
        if (i < c.m_components.size()) c.m_components[i].selected = false;
    c.m_selection.clear();
    // The pane showed a component of the view left behind: nothing typed there could be applied.
    if (CPropertiesWnd* pane = m_frame.propertiesPane()) pane->Clear();
    // The view shown decides, whatever the mode says.
    const bool toOperate = !p->showsOperate();
    CBasic* from = toOperate ? static_cast<CBasic*>(m_page.design()) : static_cast<CBasic*>(m_page.operate());
    CBasic* to = toOperate ? static_cast<CBasic*>(m_page.operate()) : static_cast<CBasic*>(m_page.design());
    if (!from || !to) return;
    ShowWindow(from->hwnd(), SW_HIDE);
    ShowWindow(to->hwnd(), SW_SHOW);
    // The view left behind hands its values to the twins in the view shown.
    c.TransferTwinProperties(from->hwnd());
    // In the operator view the components are usable only while the project runs; in the design
    // view they are disabled in either state.
    if (toOperate) {
        if (!c.m_bRunning) EnableComponentsOf(false, to->hwnd());
    } else {
        EnableComponentsOf(false, to->hwnd());
    }
    // The saved indexes may be out of date by now, so each is checked before it is selected again.
    for (std::uint32_t i : to->m_savedSelection)
        if (i < c.m_components.size() && c.isValidIndex(std::int32_t(i))) {
            c.m_selection.push_back(i);
            c.m_components[i].selected = true;
        }
    // Looked up again after the calls above, since the pointer leads into m_pages and would not
    // survive a change of that list.
    p = m_page.page();
    p->mode = toOperate ? QStringLiteral("operate") : QStringLiteral("design");
    c.m_lastActivePage = m_page.hwnd();
    InvalidateRect(to->hwnd());
    to->scheduleScrollBars();
    // Announces the first restored component to the main frame.
    if (!c.m_selection.empty()) {
        const std::uint32_t first = c.m_selection.front();
        if (c.isValidIndex(std::int32_t(first)) || c.m_components[first].isGroupBox())
            PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, first, 0);
    }
}

LRESULT CBasic::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        if (QPainter* p = paintPainter()) paint(*p);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased; paint fills the whole area itself, which avoids a
        // flash in between.
        return 1;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (m_bOperatorView) OnScroll(msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(w));
        return 0;
    case WM_KUV_SCROLL_BARS:
        UpdateScrollBars();
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(UINT(GET_KEYSTATE_WPARAM(w)), GET_WHEEL_DELTA_WPARAM(w), QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    case WM_LBUTTONDOWN:
        // A click brings the keyboard focus to the view, so the arrow and delete keys work on what
        // was clicked.
        if (widget()) widget()->setFocus();
        OnLButtonDown(UINT(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(UINT(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(UINT(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(UINT(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(UINT(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(UINT(w));
        return 0;
    case WM_KEYUP:
        OnKeyUp(UINT(w));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus();
        return 0;
    case WM_COMMAND:
        if (OnViewCommand(LOWORD(w))) return 0;
        return Window::windowProc(msg, w, l);
    case WM_KUV_CAPTION_CHANGED: {
        // For the low values of l the caption in the record is refreshed from the control; a
        // failed read leaves the old one. The repaint below happens for any window, except during
        // loading, when changes come in numbers.
        if (w && l < 10) {
            const std::int32_t index = common().FindComponentByHwnd(std::int32_t(w));
            if (Control* c = GetComponentWnd(index)) {
                Variant caption;
                if (SUCCEEDED(getProperty(c, DISPID_KUV_CAPTION, &caption)))
                    common().m_components[std::size_t(index)].caption = caption.toString();
            }
        }
        if (w && !common().m_bLoading) InvalidateRect(hwnd(), nullptr, false);
        return 0;
    }
    case WM_KUV_PAGE_TITLE:
        // Posted by the page window when it is resized or shown. The name in the page record goes
        // to the window title and the tab.
        if (const PageInfo* p = m_page.page()) {
            SetWindowText(m_page.hwnd(), p->name);
            m_frame.UpdatePageTab(m_page.hwnd());
        }
        return 0;
    case WM_KUV_HIGHLIGHT: {
        CCommon& c = common();
        c.ClearSelection();
        const std::int32_t index = std::int32_t(w);
        // The old selection is already cleared here, so an index out of range serves to remove the
        // highlight.
        if (index < 0 || std::size_t(index) >= c.m_components.size()) return 0;
        c.m_components[std::size_t(index)].selected = true;
        c.m_selection.push_back(std::uint32_t(index));
        m_highlighted = index;
        m_flashCount = 0;
        // The operator view flashes the component every 400 ms. The design view repaints now and
        // once more after a second.
        m_flashing = m_bOperatorView;
        if (m_bOperatorView) {
            SetTimer(hwnd(), kFlashTimer, 400);
            InvalidateRect(hwnd(), nullptr, true);
        } else {
            InvalidateRect(hwnd(), nullptr, false);
            SetTimer(hwnd(), kRepaintTimer, 1000);
        }
        return 0;
    }
    case WM_TIMER:
        if (w == kRepaintTimer) {
            // Windows timers repeat, so this one is stopped at its first tick.
            KillTimer(hwnd(), kRepaintTimer);
            InvalidateRect(hwnd(), nullptr, false);
        } else if (w == kFlashTimer && m_bOperatorView && m_flashing) {
            flash();
        }
        return 0;
    case WM_KUV_FREE_BUFFERS:
        if (!m_bOperatorView) static_cast<CKuvView2View*>(this)->ReleaseBuffersOf(std::int32_t(w));
        return 0;
    default:
        return Window::windowProc(msg, w, l);
    }
}

// One tick of the flashing: covers the component with a coloured widget. If the component has gone
// in the meantime, the flashing stops and the cover is hidden.
void CBasic::flash() {
    Control* c = GetComponentWnd(m_highlighted);
    QRect r;
    if (!c || !widget() || !GetWindowRect(c->hwnd(), &r)) {
        m_flashing = false;
        KillTimer(hwnd(), kFlashTimer);
        if (m_flashWidget) m_flashWidget->hide();
        return;
    }
    // Made once and reused. It is a child of the view's widget, so Qt deletes it with the view,
    // and it lets the mouse through to what lies beneath.
    if (!m_flashWidget) {
        m_flashWidget = new QWidget(widget());
        m_flashWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_flashWidget->setAutoFillBackground(true);
    }
    QPalette pal = m_flashWidget->palette();
    // Even counts are red, odd ones green, starting with red because the highlight sets the count
    // to 0.
    pal.setColor(QPalette::Window, m_flashCount % 2 == 0 ? QColor(255, 0, 0) : QColor(0, 255, 0));
    m_flashWidget->setPalette(pal);
    m_flashWidget->setGeometry(QRect(ScreenToClient(hwnd(), r.topLeft()), r.size()));
    m_flashWidget->show();
    m_flashWidget->raise();
    ++m_flashFills;
    // The sixth tick ends it: the count goes from 5 to 6, the timer stops and the cover is hidden
    // at once. Only then is the component sent its message.
    if (++m_flashCount > 5) {
        m_flashing = false;
        KillTimer(hwnd(), kFlashTimer);
        m_flashWidget->hide();
        PostMessage(c->hwnd(), WM_KUV_GET_CONTACTS, 1, 1);
    }
}

bool CBasic::OnComponentEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    return eventMap().dispatch(this, sourceId, id, params);
}

// Turns an event's source id back into a record index: KUV_FIRST_COMPONENT_ID + 3 gives 3. An id
// below the first or past the last record gives -1.
std::int32_t CBasic::indexOf(std::int32_t sourceId) const {
    const std::int32_t index = sourceId - KUV_FIRST_COMPONENT_ID;
    return index >= 0 && std::size_t(index) < common().m_components.size() ? index : -1;
}

// Finds the control behind a window handle. A handle of 0, a window that no longer exists or one
// that is no component gives null.
Control* CBasic::controlOfWindow(std::int32_t window) const {
    if (!window || !IsWindow(HWND(window))) return nullptr;
    const std::int32_t index = common().FindComponentByHwnd(window);
    if (index == kNoComponent) return nullptr;
    return common().m_components[std::size_t(index)].control.get();
}

void CBasic::paintBackground(QPainter& p) {
    p.fillRect(QRect(QPoint(0, 0), widget() ? widget()->size() : QSize()), colorOf(m_backColor));
}

void CBasic::paint(QPainter& p) { paintBackground(p); }

bool CBasic::eventFilter(QObject* watched, QEvent* e) {
    if (m_bOperatorView) {
        // The bars follow the page and the windows on it: shown, hidden, moved, resized, added or gone.
        switch (e->type()) {
        case QEvent::ChildAdded:
            // New child widgets are filtered too, so that their own moves and size changes are
            // noticed. Scroll bars are left out, since showing or hiding them would otherwise
            // request the next update.
            if (QObject* child = static_cast<QChildEvent*>(e)->child();
                watched == widget() && child->isWidgetType() && !qobject_cast<QScrollBar*>(child))
                child->installEventFilter(this);
            [[fallthrough]];
        case QEvent::ChildRemoved:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            scheduleScrollBars();
            break;
        default:
            break;
        }
    }
    // Events of the children matter only for the scroll bars; they are never consumed here and
    // carry on to their widgets.
    if (watched != widget()) return false;
    // A drag from the library pane over the page: moves and the drop as the mouse's.
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast serves both events, because QDragEnterEvent derives from QDragMoveEvent.
        auto* d = static_cast<QDragMoveEvent*>(e);
        if (!common().m_bInsertPending) return false;
        d->acceptProposedAction();
        const QPoint at = d->position().toPoint();
        // Qt sends no mouse moves during a drag, so one is passed on with the left button reported
        // as held.
        OnMouseMove(MK_LBUTTON, at.x(), at.y());
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (!common().m_bInsertPending && !common().m_bButtonDown) return false;
        d->acceptProposedAction();
        const QPoint at = d->position().toPoint();
        // The drop acts as releasing the button. The two flags are reset only afterwards, so the
        // handler still finds them as they were during the drag.
        OnLButtonUp(0, at.x(), at.y());
        common().m_bInsertPending = false;
        common().m_bLibraryDrag = false;
        return true;
    }
    default: return false;
    }
}

// ---- the design view ----------------------------------------------------------------------------------

CKuvView2View::CKuvView2View(CMainFrame& frame, CChildFrame& page) : CBasic(frame, page, false) {}

// Destroyed here as well as in the base class: once this destructor ends, messages sent during
// destruction would no longer reach this class's overrides.
CKuvView2View::~CKuvView2View() {
    if (hwnd()) destroy();
}

// Frees all buffers of one control, as it may own several. An owner of 0 marks the entry as
// unused.
void CKuvView2View::ReleaseBuffersOf(std::int32_t controlId) {
    for (Buffer& b : m_buffers)
        if (b.owner == controlId) {
            b.bytes.reset();
            b.strings.reset();
            b.size = 0;
            b.owner = 0;
        }
}

// Gives the type of the contact where the link was begun, or 0 while no link is being drawn.
std::int32_t CKuvView2View::linkType() const {
    const CCommon& c = common();
    return c.m_bLinkDrawing ? c.m_firstContactType : 0;
}

// ---- the operator view --------------------------------------------------------------------------------

CKuvView2ViewOperate::CKuvView2ViewOperate(CMainFrame& frame, CChildFrame& page) : CBasic(frame, page, true) {}

// The text is set on the component's own widget and Qt shows it. An unknown handle is ignored.
void CKuvView2ViewOperate::AddToolTip(HWND window, const QString& text) {
    Window* w = windowFromHandle(window);
    if (w && w->widget()) w->widget()->setToolTip(text);
}

QString CKuvView2ViewOperate::toolTipOf(HWND window) const {
    Window* w = windowFromHandle(window);
    return w && w->widget() ? w->widget()->toolTip() : QString();
}

// Draws from back to front: background, grid, selection frames, fit frame, drag band. While the
// project runs only the background is drawn.
void CKuvView2ViewOperate::paint(QPainter& p) {
    paintBackground(p);
    // Done before the running check, so a snapshot can also be taken from a running project.
    writePendingSnapshot(widget() ? widget()->size() : QSize());
    const CCommon& c = common();
    if (c.m_bRunning) return;
    const PageInfo* page = m_page.page();
    const QSize size = widget() ? widget()->size() : QSize();
    if (m_bGrid && page && page->coordinateGrid) {
        p.setPen(QPen(colorOf(m_gridColor, 150), 1));
        // The grid belongs to the page and moves with it, one line every 10 pixels. At scroll 23
        // the first line is at 10 - 3 = 7, which is page position 30.
        for (int x = 10 - m_scroll.x() % 10; x < size.width(); x += 10) p.drawLine(x, 1, x, size.height() - 1);
        for (int y = 10 - m_scroll.y() % 10; y < size.height(); y += 10) p.drawLine(1, y, size.width() - 1, y);
    }
    DrawSelectionFrames(p);
    if (c.m_bFitMode) {
        p.setPen(QPen(colorOf(m_gridColor), 1));
        // Three outlines, each shifted by one pixel, give a thicker line.
        for (int d = -1; d <= 1; ++d) p.drawRect(d, d, c.m_screenWidth - 25, c.m_screenHeight - 67);
    }
    // The band being dragged and the insertion preview, as focus rectangles.
    p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A press on a selected component draws no band. The rectangle is normalized because the band
    // may be dragged up or to the left.
    if (c.m_bButtonDown && !c.m_bPressOnSelection && m_bandEnd != m_bandStart)
        p.drawRect(QRect(m_bandStart, m_bandEnd).normalized());
    if (!m_preview.isNull()) p.drawRect(m_preview);
}

} // namespace kuv
