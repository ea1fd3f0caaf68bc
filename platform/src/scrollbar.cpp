// The standard scroll bars of a window: QScrollBar children at the right and bottom of its face.
#include <kuv/commctrl.h>

#include "window_internal.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace kuv {

namespace {

// Falls back to 17 pixels when the application object is not a QApplication, because
// QApplication::style() needs one.
int extent() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return 17;
}

DWORD styleBit(int i) { return i == 0 ? WS_HSCROLL : WS_VSCROLL; }

// Largest position the thumb can take: the last page ends at max. With min 0, max 99 and page 10
// that is 99 - 9 = 90. A page of 0 or 1 takes nothing off, and the result never drops below min.
// The sums are in 64 bits because page is unsigned and may exceed the int range.
std::int64_t maxPos(const ScrollState& s) {
    std::int64_t m = std::int64_t(s.max) - std::max<std::int64_t>(std::int64_t(s.page) - 1, 0);
    return std::max<std::int64_t>(m, s.min);
}

// The order matters, because each step relies on the one before: the range is put right, then page
// is cut to it, then pos is clamped with the final page. For 0..99 with page 200 the page becomes
// 100, maxPos becomes 0 and so pos becomes 0.
void clampState(ScrollState& s) {
    if (s.max < s.min) s.max = s.min;
    const std::int64_t range = std::int64_t(s.max) - s.min + 1;
    if (std::int64_t(s.page) > range) s.page = UINT(range);
    s.pos = int(std::clamp<std::int64_t>(s.pos, s.min, maxPos(s)));
}

// Expects a clamped state. True when at least one step of travel is left: for 0..99 a page of 99
// still leaves positions 0 and 1, while a page of 100 shows everything.
bool scrollable(const ScrollState& s) {
    return s.max > s.min && std::int64_t(s.page) <= std::int64_t(s.max) - s.min;
}

// Puts the state into the bar widget (no signals reach the window).
void syncWidget(ScrollState& s) {
    QScrollBar* b = s.widget;
    if (!b) return;
    const QSignalBlocker block(b);
    b->setRange(s.min, int(maxPos(s)));
    // Qt takes an int here, so a larger unsigned page is capped.
    b->setPageStep(int(std::min<UINT>(s.page, UINT(INT32_MAX))));
    b->setSingleStep(1);
    // During a drag the thumb belongs to the user. A position set by the window is kept in the
    // state and reaches the widget when the release handler syncs again.
    if (!s.tracking) b->setValue(s.pos);
    // Two separate switches: disabled comes from SetScrollInfo, arrows from EnableScrollBar.
    // Disabling just one arrow leaves the whole bar enabled.
    b->setEnabled(!s.disabled && s.arrows != ESB_DISABLE_BOTH);
}

// The position travels in the high 16 bits of wParam, so 70000 arrives as 4464. A handler that
// needs the full value gets it from GetScrollInfo with SIF_TRACKPOS.
void sendScroll(HWND h, int i, WORD code, int pos) {
    SendMessage(h, i == 0 ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos), 0);
}

// Ends a scroll made by pressing an arrow or the trough, for which the slider signals give no
// release.
class BarFilter : public QObject {
public:
    BarFilter(HWND h, int i, QObject* parent) : QObject(parent), m_h(h), m_i(i) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* b = static_cast<QScrollBar*>(o);
            // The filter runs before the bar handles the release, so the slider still counts as
            // down after a thumb drag. That case is left to the sliderReleased handler, which
            // sends its own SB_ENDSCROLL; without the test the window would get two.
            if (!b->isSliderDown()) sendScroll(m_h, m_i, SB_ENDSCROLL, 0);
        }
        return false;
    }
    HWND m_h;
    int m_i;
};

// Looked up anew for each use instead of keeping a pointer, since a message handler may destroy
// the window. Null means the handle no longer leads to a window, or the index is neither 0 nor 1.
ScrollState* stateOf(HWND h, int i) {
    Window* w = windowFromHandle(h);
    if (!w || i < 0 || i > 1) return nullptr;
    return &WindowAccess::extra(w)->bars[i];
}

// Creates the bar on first need and returns the same one afterwards. Returns null while the window
// has no made widget to be its parent.
QScrollBar* makeBar(Window* w, int i) {
    WindowExtra* x = WindowAccess::extra(w);
    ScrollState& s = x->bars[i];
    if (s.widget || !w->madeWidget()) return s.widget;
    auto* b = new QScrollBar(i == 0 ? Qt::Horizontal : Qt::Vertical, w->madeWidget());
    // Keeps the bar's value still while the thumb is dragged; sliderMoved is emitted all the same.
    b->setTracking(false);
    b->setFocusPolicy(Qt::NoFocus);
    s.widget = b;
    const HWND h = w->hwnd();
    // The filter is a child of the bar and is deleted with it.
    b->installEventFilter(new BarFilter(h, i, b));
    QObject::connect(b, &QAbstractSlider::actionTriggered, b, [h, i, b](int action) {
        ScrollState* st = stateOf(h, i);
        if (!st) return;
        WORD code;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        default: return;     // thumb moves come by sliderMoved
        }
        // Qt has already moved the slider position by the time actionTriggered is emitted, and
        // takes it over as the value afterwards. Setting it back leaves the move to the window:
        // the bar changes if the handler of the message calls SetScrollPos or SetScrollInfo, and
        // otherwise stays.
        b->setSliderPosition(st->pos);     // the window moves the bar itself
        sendScroll(h, i, code, st->pos);
    });
    QObject::connect(b, &QAbstractSlider::sliderMoved, b, [h, i](int position) {
        ScrollState* st = stateOf(h, i);
        if (!st) return;
        // Stored before the message goes out, so that GetScrollInfo called in the handler reports
        // the thumb as nTrackPos while nPos is still the old position.
        st->tracking = true;
        st->track = position;
        sendScroll(h, i, SB_THUMBTRACK, position);
    });
    QObject::connect(b, &QAbstractSlider::sliderReleased, b, [h, i, b] {
        ScrollState* st = stateOf(h, i);
        if (!st) return;
        // The thumb may be released without having moved; then no sliderMoved has set track and
        // the bar's own position is used.
        const int track = st->tracking ? st->track : b->sliderPosition();
        st->track = track;
        // Stays set during SB_THUMBPOSITION so that the handler can still read the drop position
        // as nTrackPos.
        st->tracking = true;
        sendScroll(h, i, SB_THUMBPOSITION, track);
        // The state is fetched again after each message because the handler may have destroyed the
        // window.
        if ((st = stateOf(h, i))) st->tracking = false;
        sendScroll(h, i, SB_ENDSCROLL, 0);
        if ((st = stateOf(h, i))) {
            // The drag is over, so the thumb goes to the position the window accepted. If it
            // ignored SB_THUMBPOSITION, the thumb jumps back to the old place.
            st->track = st->pos;
            syncWidget(*st);
        }
    });
    // Range, page and position may have been set before the widget existed; this brings them in.
    syncWidget(s);
    return b;
}

// Shows or hides the bars as the style says; WM_SIZE when the client size changed.
void relayout(Window* w, bool notify) {
    WindowExtra* x = WindowAccess::extra(w);
    if (!w->madeWidget()) {
        // Not made yet: the client size as the bars would be laid out.
        if (!WindowAccess::faceDue(w) || x->noScrollBars) return;
        const DWORD style = DWORD(GetWindowLong(w->hwnd(), GWL_STYLE));
        const QSize outer = keptSize(w->hwnd());
        // Without widgets there is no visible bar to look at, so laidBars remembers which bars the
        // last layout counted.
        const QSize before = clientSizeWithin(w, outer, x->laidBars);
        const QSize after = clientSizeWithin(w, outer, style);
        // Updated before WM_SIZE is sent: a handler that calls SetScrollInfo gets back here, finds
        // the same size before and after, and sends no second message for it.
        x->laidBars = style & (WS_HSCROLL | WS_VSCROLL);
        if (notify && before != after) SendMessage(w->hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.width(), after.height()));
        return;
    }
    if (x->noScrollBars) return;
    // The old client size is worked out from the bars now on show, not from the style, because
    // setShown has changed the style bits by this time. It has to be taken before
    // layoutScrollBars. isHidden() is used since isVisible() would also be false while the parent
    // is not shown.
    QSize before = w->widget()->size();
    if (x->bars[1].widget && !x->bars[1].widget->isHidden()) before.rwidth() -= extent();
    if (x->bars[0].widget && !x->bars[0].widget->isHidden()) before.rheight() -= extent();
    before = before.expandedTo(QSize(0, 0));
    layoutScrollBars(w);
    const QSize after = clientSizeOf(w);
    if (notify && before != after) SendMessage(w->hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.width(), after.height()));
}

// Changes the style bit and nothing else here; callers follow with relayout to move the widgets. A
// bit that is already right is left alone.
void setShown(Window* w, int i, bool show) {
    const DWORD st = DWORD(GetWindowLong(w->hwnd(), GWL_STYLE));
    if (bool(st & styleBit(i)) == show) return;
    setStyleBits(w->hwnd(), styleBit(i), show);
}

// Runs fn at once if the handle resolves to a Window here, else through runOnWindowThread if it is
// still a valid window. A dead handle gives a value-initialised result, that is 0 or false. As
// result and fn are captured by reference and result is read straight after, this relies on the
// call having finished by then.
template <class F>
auto onOwnerWindow(HWND h, F&& fn) -> decltype(fn(static_cast<Window*>(nullptr))) {
    using R = decltype(fn(static_cast<Window*>(nullptr)));
    R result{};
    if (Window* w = windowFromHandle(h)) return fn(w);
    if (!IsWindow(h)) return result;
    runOnWindowThread(h, [&] {
        // Looked up again on that thread, as the window may have gone in the meantime; result then
        // keeps its zero value.
        if (Window* w = windowFromHandle(h)) result = fn(w);
    });
    return result;
}

// SB_BOTH gives -1 too, so the functions that handle a single bar refuse it.
int barIndexOf(int bar) { return bar == SB_HORZ ? 0 : bar == SB_VERT ? 1 : -1; }

} // namespace

// Returns the invalid QSize() while there is no widget; clientSizeWithin does the sum for a size
// given by the caller.
QSize clientSizeFor(Window* w, DWORD style) {
    QWidget* face = w->madeWidget();
    if (!face) return QSize();
    return clientSizeWithin(w, face->size(), style);
}

// The vertical bar costs width and the horizontal one height: 300x200 with both bars of 17 leaves
// 283x183. The size is clamped before and after, so neither a negative input nor a bar wider than
// the window yields a negative result.
QSize clientSizeWithin(Window* w, QSize size, DWORD style) {
    size = size.expandedTo(QSize(0, 0));
    if (!WindowAccess::extra(w)->noScrollBars) {
        if (style & WS_VSCROLL) size.rwidth() -= extent();
        if (style & WS_HSCROLL) size.rheight() -= extent();
    }
    return size.expandedTo(QSize(0, 0));
}

QSize clientSizeOf(Window* w) { return clientSizeFor(w, DWORD(GetWindowLong(w->hwnd(), GWL_STYLE))); }

// Places the bars by the style bits alone. For a 300x200 face and an extent of 17, the horizontal
// bar is at (0, 183) with 283x17, the vertical at (283, 0) with 17x183, and the corner fills the
// 17x17 left over. Bars no longer wanted are hidden and kept for the next time.
void layoutScrollBars(Window* w) {
    WindowExtra* x = WindowAccess::extra(w);
    QWidget* face = w->madeWidget();
    if (!face || x->noScrollBars) return;
    const DWORD style = DWORD(GetWindowLong(w->hwnd(), GWL_STYLE));
    const int e = extent();
    const bool hs = style & WS_HSCROLL, vs = style & WS_VSCROLL;
    const QSize c = clientSizeFor(w, style);
    if (hs) {
        // The face was checked above, so makeBar does not return null here.
        QScrollBar* b = makeBar(w, 0);
        b->setGeometry(0, c.height(), c.width(), e);
        b->show();
    } else if (x->bars[0].widget) {
        x->bars[0].widget->hide();
    }
    if (vs) {
        QScrollBar* b = makeBar(w, 1);
        b->setGeometry(c.width(), 0, e, c.height());
        b->show();
    } else if (x->bars[1].widget) {
        x->bars[1].widget->hide();
    }
    // Where both bars meet, neither covers the corner; a plain filled widget does.
    if (hs && vs) {
        if (!x->corner) {
            x->corner = new QWidget(face);
            x->corner->setAutoFillBackground(true);
        }
        x->corner->setGeometry(c.width(), c.height(), e, e);
        x->corner->show();
    } else if (x->corner) {
        x->corner->hide();
    }
}

void initScrollBars(Window* w) { layoutScrollBars(w); }

// Forgets the pointers without deleting the widgets, which are children of the face. Range, page
// and position stay, so bars made later by makeBar start from them.
void dropScrollBars(Window* w) {
    WindowExtra* x = WindowAccess::extra(w);
    x->bars[0].widget = nullptr;
    x->bars[1].widget = nullptr;
    x->corner = nullptr;
}

// Returns the position after clamping: 95 asked for with range 0..99 and page 10 gives 90. Zero is
// also the result for bad arguments.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, bool redraw) {
    const int i = barIndexOf(bar);
    if (!info || i < 0) return 0;
    // Copied first, so that the steps below use the values as passed.
    const SCROLLINFO in = *info;
    return onOwnerWindow(h, [&](Window* w) -> int {
        ScrollState& s = WindowAccess::extra(w)->bars[i];
        if (in.fMask & SIF_RANGE) {
            s.min = in.nMin;
            s.max = in.nMax;
        }
        if (in.fMask & SIF_PAGE) s.page = in.nPage;
        if (in.fMask & SIF_POS) s.pos = in.nPos;
        clampState(s);
        if (!s.tracking) s.track = s.pos;
        // A change of position alone cannot alter whether there is anything to scroll, so it
        // leaves the bar's visibility as it is.
        if (in.fMask & (SIF_RANGE | SIF_PAGE)) {
            if (scrollable(s)) {
                s.disabled = false;
                setShown(w, i, true);
            } else if (in.fMask & SIF_DISABLENOSCROLL) {
                // With SIF_DISABLENOSCROLL a bar that has nothing to scroll stays visible but
                // disabled, which avoids a change of client size.
                s.disabled = true;
                setShown(w, i, true);
            } else {
                setShown(w, i, false);
            }
        }
        // Saved before relayout, whose WM_SIZE may lead the window to set another position.
        const int pos = s.pos;
        syncWidget(s);
        relayout(w, true);
        if (redraw && s.widget) s.widget->update();
        return pos;
    });
}

// Fills just the fields named in fMask and leaves the others untouched. Outside a drag nTrackPos
// equals nPos.
bool GetScrollInfo(HWND h, int bar, SCROLLINFO* info) {
    const int i = barIndexOf(bar);
    if (!info || i < 0) return false;
    return onOwnerWindow(h, [&](Window* w) -> bool {
        const ScrollState& s = WindowAccess::extra(w)->bars[i];
        if (info->fMask & SIF_RANGE) {
            info->nMin = s.min;
            info->nMax = s.max;
        }
        if (info->fMask & SIF_PAGE) info->nPage = s.page;
        if (info->fMask & SIF_POS) info->nPos = s.pos;
        if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.track : s.pos;
        return true;
    });
}

// Returns the position held before the call. No relayout is needed, since the position never
// changes which bars are shown.
int SetScrollPos(HWND h, int bar, int pos, bool redraw) {
    const int i = barIndexOf(bar);
    if (i < 0) return 0;
    return onOwnerWindow(h, [&](Window* w) -> int {
        ScrollState& s = WindowAccess::extra(w)->bars[i];
        const int old = s.pos;
        s.pos = pos;
        clampState(s);
        if (!s.tracking) s.track = s.pos;
        syncWidget(s);
        if (redraw && s.widget) s.widget->update();
        return old;
    });
}

// A failure gives 0, which cannot be told from a real position 0.
int GetScrollPos(HWND h, int bar) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

// The handle is checked first because SetScrollInfo returns a position, from which failure cannot
// be seen. The page is kept, and the new range may show or hide the bar and shift the position.
bool SetScrollRange(HWND h, int bar, int minPos, int maxPos, bool redraw) {
    if (barIndexOf(bar) < 0 || !IsWindow(h)) return false;
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetScrollInfo(h, bar, &si, redraw);
    return true;
}

bool GetScrollRange(HWND h, int bar, int* minPos, int* maxPos) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(h, bar, &si)) return false;
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
    return true;
}

// Both style bits are set before the one relayout, so showing two bars makes it send at most one
// WM_SIZE.
bool ShowScrollBar(HWND h, int bar, bool show) {
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) return false;
    return onOwnerWindow(h, [&](Window* w) -> bool {
        if (bar != SB_VERT) setShown(w, 0, show);
        if (bar != SB_HORZ) setShown(w, 1, show);
        relayout(w, true);
        return true;
    });
}

// Leaves visibility alone and records which arrows are off; syncWidget disables the widget when
// both are.
bool EnableScrollBar(HWND h, UINT bar, UINT arrows) {
    if (bar != UINT(SB_HORZ) && bar != UINT(SB_VERT) && bar != UINT(SB_BOTH)) return false;
    return onOwnerWindow(h, [&](Window* w) -> bool {
        WindowExtra* x = WindowAccess::extra(w);
        for (int i = 0; i < 2; ++i) {
            if ((i == 0 && bar == UINT(SB_VERT)) || (i == 1 && bar == UINT(SB_HORZ))) continue;
            x->bars[i].arrows = arrows & ESB_DISABLE_BOTH;
            syncWidget(x->bars[i]);
        }
        return true;
    });
}

// Null when the style has no such bar, even if a hidden widget is kept from earlier, and also
// while the widget is not made yet. There is no hop to the window's thread here.
QWidget* scrollBarWidget(HWND h, int bar) {
    const int i = barIndexOf(bar);
    Window* w = windowFromHandle(h);
    if (!w || i < 0) return nullptr;
    if (!(DWORD(GetWindowLong(h, GWL_STYLE)) & styleBit(i))) return nullptr;
    return WindowAccess::extra(w)->bars[i].widget;
}

} // namespace kuv
