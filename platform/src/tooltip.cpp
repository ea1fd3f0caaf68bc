// "tooltips_class32": a frameless top-level label that lets the mouse through.
#include <kuv/commctrl.h>

#include "controls_internal.h"

#include <QLabel>

#include <algorithm>

namespace kuv {

namespace {

class TipLabel : public QLabel, public FaceLink {
public:
    TipLabel(Window* owner) : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                                  Qt::WindowDoesNotAcceptFocus) {
        m_owner = owner;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Together with the window flags this leaves the focus and the active window where they
        // were.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        // Text that looks like markup is shown as written.
        setTextFormat(Qt::PlainText);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setMargin(2);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
};

// Identified by the pair of hwnd and id. With TTF_IDISHWND the id is itself a window handle and
// the tool covers that whole window; otherwise rect is in client coordinates of hwnd.
struct Tool {
    UINT flags = 0;
    HWND hwnd = 0;
    UINT_PTR id = 0;
    QRect rect;
    QString text;
    LPARAM lParam = 0;
};

constexpr UINT_PTR kTimerShow = 1, kTimerPop = 2;

// Two states run side by side: the tip on show (shown, shownHwnd, shownId) and a hover waiting for
// its delay (pending and its fields). The handles and ids mean something only while their flag is
// set.
struct TipState {
    TipLabel* face = nullptr;
    std::vector<Tool> tools;
    bool active = true;
    bool shown = false;
    HWND shownHwnd = 0;
    UINT_PTR shownId = 0;
    QString text;
    // Screen position from TTM_TRACKPOSITION, used when tracking is activated.
    QPoint trackPos;
    int maxWidth = -1;
    int initial = -1, autopop = -1, reshow = -1;   // -1 = default
    // hover (TTF_SUBCLASS tools and TTM_RELAYEVENT)
    bool pending = false;
    HWND pendingHwnd = 0;
    UINT_PTR pendingId = 0;
    QPoint pendingPos;

    // The pointer goes stale when tools are added or removed, so look the tool up again after
    // sending a message.
    Tool* find(HWND h, UINT_PTR id) {
        for (Tool& t : tools)
            if (t.hwnd == h && t.id == id) return &t;
        return nullptr;
    }
    // Unset delays follow the double-click time: at 500 ms they are 500 to show, 5000 to pop and
    // 100 to reshow.
    int delay(WPARAM which) const {
        const int dbl = int(GetDoubleClickTime());
        switch (which) {
        case TTDT_INITIAL: return initial >= 0 ? initial : dbl;
        case TTDT_AUTOPOP: return autopop >= 0 ? autopop : dbl * 10;
        case TTDT_RESHOW: return reshow >= 0 ? reshow : dbl / 5;
        default: return 0;
        }
    }
};

} // namespace

// Deriving from TipState lets ToolTipOps work on the state without naming the nested Impl.
struct ToolTip::Impl : TipState {};

ToolTip::ToolTip() : m_impl(new Impl) { WindowAccess::extra(this)->noScrollBars = true; }

ToolTip::~ToolTip() {
    // Must come before the delete, because windowProc reads the tools from m_impl on WM_DESTROY.
    destroy();
    delete m_impl;
}

QLabel* ToolTip::label() const { return widget() ? m_impl->face : nullptr; }

QWidget* ToolTip::createWidget(QWidget*) {
    m_impl->face = new TipLabel(this);
    return m_impl->face;
}

namespace {

// Null for an unknown handle and for a window of another class.
ToolTip* tipOf(HWND h) { return dynamic_cast<ToolTip*>(windowFromHandle(h)); }

// Anchor (100, 200) puts the tip at (108, 216), clear of the pointer; TTF_ABSOLUTE takes the
// anchor as it is.
QPoint placeOf(const Tool& t, QPoint anchor) { return (t.flags & TTF_ABSOLUTE) ? anchor : anchor + QPoint(8, 16); }

} // namespace

namespace {

// The tooltip's show and hide, shared by the message handler and the hover logic.
struct ToolTipOps {
    static void hide(TipState* d, HWND self) {
        KillTimer(self, kTimerPop);
        if (!d->shown) return;
        // Cleared before TTN_POP goes out, so a handler that hides the tip again returns early and
        // sends no second notification.
        d->shown = false;
        if (d->face) d->face->hide();
        // Copied because the handler may show another tool and overwrite these fields.
        const HWND owner = d->shownHwnd;
        const UINT_PTR id = d->shownId;
        NMHDR n;
        n.hwndFrom = self;
        n.idFrom = id;
        n.code = TTN_POP;
        if (IsWindow(owner)) SendMessage(owner, WM_NOTIFY, id, LPARAM(&n));
    }
    // Shows the tool's tip at a screen anchor, or refreshes it if it is already on show. Each
    // SendMessage runs foreign code that may destroy the tooltip or change its tools, so the state
    // is checked again afterwards.
    static void show(TipState* d, HWND self, HWND toolHwnd, UINT_PTR toolId, QPoint anchor) {
        Tool* t = d->find(toolHwnd, toolId);
        if (!t || !d->active) return;
        QString text = t->text;
        // The text is not stored; the tool's window is asked for it now.
        if (isTextCallback(text)) {
            NMTTDISPINFOW di;
            di.hdr.hwndFrom = self;
            di.hdr.idFrom = toolId;
            di.hdr.code = TTN_GETDISPINFOW;
            di.uFlags = t->flags;
            di.lParam = t->lParam;
            SendMessage(toolHwnd, WM_NOTIFY, toolId, LPARAM(&di));
            // With the window gone, d may be gone too, so nothing of it may be touched.
            if (!IsWindow(self)) return;
            // lpszText wins if it holds real text; otherwise szText is used.
            text = !di.lpszText.isEmpty() && !isTextCallback(di.lpszText) ? di.lpszText : di.szText;
            t = d->find(toolHwnd, toolId);
            if (!t) return;
            // The owner asked for the answer to be kept, so later shows do not ask again.
            if (di.uFlags & TTF_DI_SETITEM) t->text = text;
        }
        // An empty text also takes down a tip that is already showing.
        if (text.isEmpty()) {
            hide(d, self);
            return;
        }
        // Worked out before the shown fields are overwritten. A refresh of the same tool sends no
        // second TTN_SHOW.
        const bool again = d->shown && d->shownHwnd == toolHwnd && d->shownId == toolId;
        d->text = text;
        d->shownHwnd = toolHwnd;
        d->shownId = toolId;
        if (QLabel* l = d->face) {
            l->setWordWrap(d->maxWidth > 0);
            // The large maximum lifts a limit left from an earlier width.
            l->setMaximumWidth(d->maxWidth > 0 ? d->maxWidth : QWIDGETSIZE_MAX);
            l->setText(text);
            l->adjustSize();
            l->move(placeOf(*t, anchor));
        }
        if (!again) {
            // Set before TTN_SHOW, so that a handler which hides the tip clears it again and the
            // check below leaves the label hidden.
            d->shown = true;
            NMHDR n;
            n.hwndFrom = self;
            n.idFrom = toolId;
            n.code = TTN_SHOW;
            SendMessage(toolHwnd, WM_NOTIFY, toolId, LPARAM(&n));
            if (!IsWindow(self)) return;
            if (d->face && d->shown) {
                d->face->show();
                d->face->raise();
            }
        }
    }
    // A mouse message of a tool window (TTF_SUBCLASS or TTM_RELAYEVENT).
    static void relay(TipState* d, HWND self, HWND w, UINT msg, LPARAM l) {
        if (msg == WM_MOUSEMOVE) {
            const QPoint p(GET_X_LPARAM(l), GET_Y_LPARAM(l));
            const Tool* hit = nullptr;
            for (const Tool& t : d->tools) {
                // Tracking tools appear through TTM_TRACKACTIVATE, not by hovering.
                if (t.flags & TTF_TRACK) continue;
                // The first match in the order of adding wins where rectangles overlap.
                if ((t.flags & TTF_IDISHWND) ? HWND(t.id) == w : (t.hwnd == w && t.rect.contains(p))) {
                    hit = &t;
                    break;
                }
            }
            // The mouse is over no tool: drop the waiting hover as well as the visible tip.
            if (!hit) {
                d->pending = false;
                KillTimer(self, kTimerShow);
                hide(d, self);
                return;
            }
            if (d->shown && d->shownHwnd == hit->hwnd && d->shownId == hit->id) return;
            // Further moves within the same tool do not restart the delay, so the tip comes up at
            // the point where the hover began.
            if (d->pending && d->pendingHwnd == hit->hwnd && d->pendingId == hit->id) return;
            hide(d, self);
            d->pending = true;
            d->pendingHwnd = hit->hwnd;
            d->pendingId = hit->id;
            // Converted now, because the timer message carries neither the window nor the point.
            d->pendingPos = ClientToScreen(w, p);
            // At least 1 ms, since a delay of 0 can be set.
            SetTimer(self, kTimerShow, UINT(std::max(1, d->delay(TTDT_INITIAL))));
        } else if (msg == WM_MOUSELEAVE || (msg >= WM_LBUTTONDOWN && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL)) {
            // A button message or the mouse leaving ends the hover; WM_MOUSEWHEEL does not.
            d->pending = false;
            KillTimer(self, kTimerShow);
            hide(d, self);
        }
    }
};

} // namespace

LRESULT ToolTip::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl* d = m_impl;
    const HWND self = hwnd();
    // Cast for all messages, but read only in the cases whose lParam is a TOOLINFOW.
    auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
    switch (msg) {
    case TTM_ADDTOOLW: {
        // A second tool with the same hwnd and id is refused with 0; the first stays unchanged.
        if (!ti || d->find(ti->hwnd, ti->uId)) return 0;
        Tool t{ti->uFlags, ti->hwnd, ti->uId, ti->rect, ti->lpszText, ti->lParam};
        d->tools.push_back(t);
        if (t.flags & TTF_SUBCLASS) {
            const HWND target = (t.flags & TTF_IDISHWND) ? HWND(t.id) : t.hwnd;
            // The subclass id is the tooltip's handle with bit 40 set, so handle 7 gives
            // 1099511627783. WM_DESTROY builds the same value to remove the hook. The lambda holds
            // the handle, not a pointer to the tooltip.
            SetWindowSubclass(target, UINT_PTR(self) | (UINT_PTR(1) << 40), [self](HWND w, UINT m, WPARAM wp, LPARAM lp) {
                if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE) {
                    Msg relayed{w, m, wp, lp, 0};
                    SendMessage(self, TTM_RELAYEVENT, 0, LPARAM(&relayed));
                }
                // The tool's window still gets its message after the relay.
                return DefSubclassProc(w, m, wp, lp);
            });
        }
        return 1;
    }
    case TTM_DELTOOLW: {
        if (!ti) return 0;
        // Hidden while the tool still exists, then removed.
        if (d->shown && d->shownHwnd == ti->hwnd && d->shownId == ti->uId) ToolTipOps::hide(d, self);
        std::erase_if(d->tools, [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; });
        return 0;
    }
    case TTM_GETTOOLINFOW: case TTM_GETTEXTW: {
        if (!ti) return 0;
        const Tool* t = d->find(ti->hwnd, ti->uId);
        if (!t) return 0;
        ti->lpszText = t->text;
        // TTM_GETTEXTW fills in only the text; TTM_GETTOOLINFOW goes on to the other fields.
        if (msg == TTM_GETTEXTW) return 1;
        ti->uFlags = t->flags;
        ti->rect = t->rect;
        ti->lParam = t->lParam;
        return 1;
    }
    case TTM_SETTOOLINFOW: {
        if (!ti) return 0;
        Tool* t = d->find(ti->hwnd, ti->uId);
        if (!t) return 0;
        // TTF_SUBCLASS keeps its value from TTM_ADDTOOLW, where the hook is installed, because
        // WM_DESTROY goes by this flag to remove it.
        t->flags = (t->flags & TTF_SUBCLASS) | (ti->uFlags & ~UINT(TTF_SUBCLASS));
        t->rect = ti->rect;
        t->text = ti->lpszText;
        t->lParam = ti->lParam;
        return 0;
    }
    case TTM_NEWTOOLRECTW:
        if (ti)
            if (Tool* t = d->find(ti->hwnd, ti->uId)) t->rect = ti->rect;
        return 0;
    case TTM_UPDATETIPTEXTW: {
        if (!ti) return 0;
        Tool* t = d->find(ti->hwnd, ti->uId);
        if (!t) return 0;
        t->text = ti->lpszText;
        // A visible tip is redrawn in place. Subtracting the tool's offset from the label's
        // position gives back the anchor: (108, 216) less (8, 16) is (100, 200), and show() adds
        // the offset again.
        if (d->shown && d->shownHwnd == ti->hwnd && d->shownId == ti->uId)
            ToolTipOps::show(d, self, ti->hwnd, ti->uId, d->face ? d->face->pos() - placeOf(*t, QPoint()) : d->trackPos);
        return 0;
    }
    case TTM_GETTOOLCOUNT:
        return LRESULT(d->tools.size());
    case TTM_TRACKACTIVATE: {
        if (!ti) return 0;
        if (wParam) {
            ToolTipOps::show(d, self, ti->hwnd, ti->uId, d->trackPos);
        } else if (d->shown && d->shownHwnd == ti->hwnd && d->shownId == ti->uId) {
            // Reached only if this very tool is on show; another tool's tip is left alone.
            ToolTipOps::hide(d, self);
        }
        return 0;
    }
    case TTM_TRACKPOSITION: {
        d->trackPos = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // A tip shown by hovering does not follow the tracking position.
        if (d->shown && d->face)
            if (const Tool* t = d->find(d->shownHwnd, d->shownId))
                if (t->flags & TTF_TRACK) d->face->move(placeOf(*t, d->trackPos));
        return 0;
    }
    case TTM_SETMAXTIPWIDTH: {
        const int old = d->maxWidth;
        // Zero or less means no limit and is stored as -1, which also turns word wrap off.
        d->maxWidth = int(lParam) > 0 ? int(lParam) : -1;
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return d->maxWidth;
    case TTM_SETDELAYTIME: {
        // The low word is read as signed, so 0xFFFF becomes -1 and brings back the default.
        const int ms = std::int16_t(LOWORD(std::uintptr_t(lParam)));
        const int v = ms < 0 ? -1 : ms;
        switch (wParam) {
        case TTDT_INITIAL: d->initial = v; break;
        case TTDT_AUTOPOP: d->autopop = v; break;
        case TTDT_RESHOW: d->reshow = v; break;
        default:
            // One value sets all three: 400 gives 400 to show, 4000 to pop and 80 to reshow.
            d->initial = v;
            d->autopop = v < 0 ? -1 : v * 10;
            d->reshow = v < 0 ? -1 : v / 5;
            break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        return d->delay(wParam);
    case TTM_ACTIVATE:
        // The tools are kept. A hover still waiting runs out harmlessly, as show() returns while
        // inactive.
        d->active = wParam != 0;
        if (!d->active) ToolTipOps::hide(d, self);
        return 0;
    case TTM_POP:
        d->pending = false;
        KillTimer(self, kTimerShow);
        ToolTipOps::hide(d, self);
        return 0;
    case TTM_UPDATE:
        // Asks for callback text again and keeps the tip where it is.
        if (d->shown && d->face)
            if (const Tool* t = d->find(d->shownHwnd, d->shownId))
                ToolTipOps::show(d, self, t->hwnd, t->id, d->face->pos() - placeOf(*t, QPoint()));
        return 0;
    case TTM_SETTIPBKCOLOR: case TTM_SETTIPTEXTCOLOR:
        if (d->face) {
            QPalette pal = d->face->palette();
            pal.setColor(msg == TTM_SETTIPBKCOLOR ? QPalette::ToolTipBase : QPalette::ToolTipText,
                         colorFromColorRef(COLORREF(wParam)));
            d->face->setPalette(pal);
        }
        return 0;
    case TTM_RELAYEVENT: {
        auto* m = reinterpret_cast<const Msg*>(lParam);
        if (m) ToolTipOps::relay(d, self, m->hwnd, m->message, m->lParam);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kTimerShow) {
            // Timers repeat until killed; this one is wanted once.
            KillTimer(self, kTimerShow);
            // A timer message may already be on its way when the hover is dropped.
            if (!d->pending) return 0;
            d->pending = false;
            ToolTipOps::show(d, self, d->pendingHwnd, d->pendingId, d->pendingPos);
            // IsWindow comes first because show() may have let a handler destroy the tooltip. Only
            // tips shown by hovering get the pop timer here; tracked ones stay until told to hide.
            if (IsWindow(self) && d->shown) SetTimer(self, kTimerPop, UINT(std::max(1, d->delay(TTDT_AUTOPOP))));
        } else if (wParam == kTimerPop) {
            ToolTipOps::hide(d, self);
        }
        return 0;
    case WM_SETFONT: {
        LRESULT r = Window::windowProc(msg, wParam, lParam);
        // The label's size depends on the font, so a visible tip is measured again.
        if (d->face && d->shown) d->face->adjustSize();
        return r;
    }
    case WM_DESTROY:
        // The hooks relay to this window's handle, so they are taken off before it goes.
        for (const Tool& t : d->tools)
            if (t.flags & TTF_SUBCLASS)
                RemoveWindowSubclass((t.flags & TTF_IDISHWND) ? HWND(t.id) : t.hwnd, UINT_PTR(self) | (UINT_PTR(1) << 40));
        // Cleared directly, so no TTN_POP is sent from here during destruction.
        d->shown = false;
        return Window::windowProc(msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // Passes the hit test on to the window beneath.
        return HTTRANSPARENT;
    default:
        return Window::windowProc(msg, wParam, lParam);
    }
}

bool tooltipIsShown(HWND tooltip) {
    ToolTip* tt = tipOf(tooltip);
    // Asks the label itself, not the shown flag; false for a handle that is no tooltip or has no
    // widget yet.
    return tt && tt->label() ? tt->label()->isVisible() : false;
}

QString tooltipText(HWND tooltip) {
    ToolTip* tt = tipOf(tooltip);
    return tt && tt->label() ? tt->label()->text() : QString();
}

// Screen position of the label; a missing tooltip gives (0, 0), the same as a tip in the top left
// corner.
QPoint tooltipPosition(HWND tooltip) {
    ToolTip* tt = tipOf(tooltip);
    return tt && tt->label() ? tt->label()->pos() : QPoint();
}

} // namespace kuv
