// Keyboard, mouse capture, cursors, system colours and metrics.
#include <kuv/commctrl.h>

#include "window_internal.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QWheelEvent>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace kuv {

namespace {

// Translates between Qt input and the Win32 model: key and mouse events become virtual keys and
// message parameters, and Win32 style queries are answered from Qt. Key events feed g_keysDown,
// which GetKeyState falls back on after forced states and Qt's live modifiers and buttons. Mouse
// positions pass through the clip rectangle before they reach a message. Hover and leave tracking
// keeps its state in each window's WindowExtra, armed by TrackMouseEvent and advanced by
// trackMouseMessage. Queries that need an application object check for it first and otherwise use
// fixed values.
bool haveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
// QApplication derives from QGuiApplication, so true here implies true for haveGuiApp. Styles,
// widgetAt and beep need this stronger check.
bool haveWidgetsApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

WPARAM vkFromQtKey(int key, Qt::KeyboardModifiers mods) {
    // Qt gives keypad and main block operators the same key code; this modifier is what tells
    // VK_ADD from VK_OEM_PLUS.
    const bool keypad = mods & Qt::KeypadModifier;
    // Qt letter codes are the same with and without Shift, so no case handling is needed.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return WPARAM('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return WPARAM('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + WPARAM(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return keypad ? WPARAM(VK_ADD) : WPARAM(VK_OEM_PLUS);
    case Qt::Key_Minus: return keypad ? WPARAM(VK_SUBTRACT) : WPARAM(VK_OEM_MINUS);
    // Off the keypad an asterisk is a shifted key, so 0 lets the caller go by its place: on a US
    // layout that is code 17, which gives '8'.
    case Qt::Key_Asterisk: return keypad ? WPARAM(VK_MULTIPLY) : WPARAM(0);
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Semicolon: return VK_OEM_1;
    case Qt::Key_Apostrophe: return VK_OEM_7;
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_BracketRight: return VK_OEM_6;
    case Qt::Key_Backslash: return VK_OEM_5;
    case Qt::Key_QuoteLeft: return VK_OEM_3;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Meta: case Qt::Key_Super_L: return VK_LWIN;
    case Qt::Key_Super_R: return VK_RWIN;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Clear: return VK_CLEAR;
    // 0 means not known and sends virtualKeyFromKeyEvent on to its next source. Shift+1 arrives as
    // an exclamation mark and is resolved that way.
    default: return 0;
    }
}

// The keys of the main block by X11/xkb key code (evdev code + 8), US places.
WPARAM vkFromNativeKeycode(quint32 code) {
    static const char* const rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // First key code of each row; the codes run on without gaps inside a row. Code 26 is in the
    // row starting at 24, at offset 2, so it gives 'E'.
    static const quint32 starts[] = {10, 24, 38, 52};
    for (int r = 0; r < 4; ++r) {
        const quint32 n = quint32(std::strlen(rows[r]));
        if (code >= starts[r] && code < starts[r] + n) return WPARAM(rows[r][code - starts[r]]);
    }
    // The punctuation keys lie between and after the rows, so they are listed singly.
    switch (code) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    case 94: return VK_OEM_102;
    default: return 0;
    }
}

// Letters of the Russian layout by their place (upper case).
WPARAM vkFromCyrillic(char16_t c) {
    // The two strings pair up by position and must keep the same length and order: 'Ф' is at index
    // 10, and so is 'A'.
    static const char16_t letters[] = u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ";
    static const char places[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    for (int i = 0; letters[i]; ++i)
        if (letters[i] == c) return WPARAM(places[i]);
    // These letters sit on keys that carry punctuation in the US layout, so they map to OEM codes
    // instead of letters.
    switch (c) {
    case u'Х': return VK_OEM_4;
    case u'Ъ': return VK_OEM_6;
    case u'Ж': return VK_OEM_1;
    case u'Э': return VK_OEM_7;
    case u'Б': return VK_OEM_COMMA;
    case u'Ю': return VK_OEM_PERIOD;
    case u'Ё': return VK_OEM_3;
    default: return 0;
    }
}

// ---- key state -----------------------------------------------------------------------------

std::mutex g_keyMutex;
// Forced states by virtual key. An entry holding false forces the key up, which differs from
// having no entry.
std::map<int, bool> g_keyOverride;
// Virtual keys held down, as reported through noteKeyEvent. Shares g_keyMutex with the map above.
std::set<int> g_keysDown;

// ---- capture and pointer ---------------------------------------------------------------------

HWND g_capture = 0;
// When set, GetCursorPos starts from this point instead of the real pointer.
std::optional<QPoint> g_cursorOverride;
std::optional<QRect> g_clip;            // ClipCursor, screen coordinates
// Guards both g_clip and g_cursorOverride. It is not recursive, so it is released before calls
// that could come back here.
std::mutex g_cursorMutex;

constexpr UINT_PTR kHoverTimer = UINT_PTR(0xFFFF4B55u);   // the platform's own, never delivered
// Applied to each axis on both sides: with the anchor at 10, positions 8 to 12 keep the hover
// running and 13 restarts it.
constexpr int kHoverSlop = 2;           // half of the hover rectangle (SM_CXMOUSEHOVER 4)
constexpr UINT kDefaultHoverMs = 400;

QPoint clampInto(const QRect& r, QPoint p) {
    // QRect's right and bottom are the last pixels inside, so with left 0 and width 100 an x of
    // 120 becomes 99. The rectangle must not be empty, or the clamp bounds would be reversed.
    return QPoint(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()));
}

// Releases the mouse only if this window's own widget holds the grab, so a grab taken by another
// widget is left alone. A window without a widget needs nothing.
void releaseGrabOf(HWND h) {
    if (Window* w = windowFromHandle(h))
        if (QWidget* face = w->madeWidget())
            if (QWidget::mouseGrabber() == face) face->releaseMouse();
}

Qt::CursorShape qtCursor(CursorShape s) {
    switch (s) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    case IDC_APPSTARTING: return Qt::BusyCursor;
    case IDC_HELP: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

// Takes an int so that values outside the enumeration can be tested. Keep it in step with
// qtCursor: a shape missing here is replaced by the arrow in SetWindowCursor.
bool knownCursor(int s) {
    switch (s) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW: case IDC_SIZENWSE:
    case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL: case IDC_NO: case IDC_HAND:
    case IDC_APPSTARTING: case IDC_HELP: return true;
    default: return false;
    }
}

} // namespace

// ---- shared with the faces ------------------------------------------------------------------------

WPARAM mouseKeyState(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    WPARAM k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (b & Qt::XButton1) k |= MK_XBUTTON1;
    if (b & Qt::XButton2) k |= MK_XBUTTON2;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// kind is the offset from the button's down message: 0 down, 1 up, 2 double click. The right
// button with kind 1 gives 0x0204 + 1, WM_RBUTTONUP.
bool mouseMessage(const QMouseEvent* e, int kind, UINT* msg, WPARAM* w, LPARAM* l) {
    UINT base;
    switch (e->button()) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    case Qt::XButton1: case Qt::XButton2: base = WM_XBUTTONDOWN; break;
    // A plain move has no button of its own; the outputs stay untouched.
    default: return false;
    }
    WPARAM keys = mouseKeyState(e->buttons(), e->modifiers());
    // For the X buttons the high word tells which one it was, while the low word keeps the key
    // state.
    if (base == WM_XBUTTONDOWN) keys = MAKEWPARAM(int(keys), e->button() == Qt::XButton1 ? 1 : 2);
    // This can also move the real pointer back into the clip rectangle.
    const QPoint p = clippedPosition(e);
    *msg = base + UINT(kind);
    *w = keys;
    *l = MAKELPARAM(p.x(), p.y());
    return true;
}

void wheelMessage(const QWheelEvent* e, WPARAM* w, LPARAM* l) {
    // Wheel messages carry screen coordinates, unlike the button messages, which use positions
    // local to the widget. The vertical delta goes into the high word, where one usual notch is
    // 120.
    const QPoint g = e->globalPosition().toPoint();
    *w = MAKEWPARAM(int(mouseKeyState(e->buttons(), e->modifiers())), e->angleDelta().y());
    *l = MAKELPARAM(g.x(), g.y());
}

std::vector<WPARAM> charsOfKeyEvent(const QKeyEvent* e) {
    std::vector<WPARAM> out;
    for (QChar c : e->text()) {
        const char16_t u = c.unicode();
        // Keeps printable units plus Enter, Backspace, Tab and Escape. Other control codes, such
        // as 0x01 from Ctrl+A, and DEL give no character. A character outside the BMP yields two
        // entries, one for each surrogate.
        if ((u >= 0x20 && u != 0x7F) || u == u'\r' || u == u'\b' || u == u'\t' || u == 0x1B) out.push_back(u);
    }
    return out;
}

void noteKeyEvent(const QKeyEvent* e) {
    const WPARAM vk = virtualKeyFromKeyEvent(*e);
    // Auto-repeat can arrive as release and press pairs; ignoring them keeps a held key down
    // throughout.
    if (!vk || e->isAutoRepeat()) return;
    std::lock_guard lock(g_keyMutex);
    if (e->type() == QEvent::KeyPress) g_keysDown.insert(int(vk));
    else g_keysDown.erase(int(vk));
}

QPoint clippedPosition(const QMouseEvent* e) {
    const QPoint local = e->position().toPoint();
    std::optional<QRect> clip;
    {
        // The clip is copied so that QCursor::setPos below runs without the lock.
        std::lock_guard lock(g_cursorMutex);
        clip = g_clip;
    }
    if (!clip || clip->isEmpty()) return local;
    const QPoint global = e->globalPosition().toPoint();
    const QPoint kept = clampInto(*clip, global);
    // Inside the clip the local position needs no correction.
    if (kept == global) return local;
    if (haveGuiApp()) QCursor::setPos(kept);
    // The same shift applies to both systems: global x 120 kept at 99 moves local x 50 to 29.
    return local + (kept - global);
}

// Updates the tracking state ahead of the window's own handling. True means the message was
// consumed, which happens just for the hover timer; moves and leaves return false and go on to the
// window.
bool trackMouseMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowExtra* x = WindowAccess::extra(w);
    const HWND h = w->hwnd();
    switch (msg) {
    case WM_TIMER:
        if (wParam != kHoverTimer) return false;
        // Timers repeat until killed, while a hover is reported once for each request.
        KillTimer(h, kHoverTimer);
        if (x->trackFlags & TME_HOVER) {
            // Cleared before the window is called, so a handler that asks for a new hover in
            // WM_MOUSEHOVER does not lose it on return.
            x->trackFlags &= ~DWORD(TME_HOVER);
            const WPARAM keys =
                haveGuiApp() ? mouseKeyState(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()) : 0;
            // Reports the anchor, which may differ from the latest position by up to kHoverSlop.
            callWindowChain(w, WM_MOUSEHOVER, keys, MAKELPARAM(x->hoverAnchor.x(), x->hoverAnchor.y()));
        }
        return true;
    case WM_MOUSEMOVE: {
        const QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        QRect client;
        GetClientRect(h, &client);
        // TrackMouseEvent reads this to decide whether the pointer is over the window. The test
        // matters because a captured window also gets moves from outside its client area.
        x->pointerIn = client.contains(p);
        // Without a hover request the anchor follows the pointer, so a later request starts from
        // the last known position.
        if (!(x->trackFlags & TME_HOVER)) x->hoverAnchor = p;
        else if (
            (std::abs(p.x() - x->hoverAnchor.x()) > kHoverSlop || std::abs(p.y() - x->hoverAnchor.y()) > kHoverSlop)) {
            x->hoverAnchor = p;     // moved off the hover rectangle: the hover time starts again
            // Setting a timer with an id already in use restarts it rather than adding a second
            // one.
            SetTimer(h, kHoverTimer, x->hoverMs);
        }
        return false;
    }
    case WM_MOUSELEAVE:
        x->pointerIn = false;
        // A leave ends both kinds of tracking, so the window has to ask again after the pointer
        // returns.
        if (x->trackFlags & TME_HOVER) KillTimer(h, kHoverTimer);
        x->trackFlags = 0;
        return false;
    default:
        return false;
    }
}

// Drops the capture of a window that is going away, without sending WM_CAPTURECHANGED. The handle
// must still resolve to its window here, or the widget's grab would not be released.
void captureWindowGone(HWND h) {
    if (g_capture != h) return;
    releaseGrabOf(h);
    g_capture = 0;
}

// ---- keyboard -------------------------------------------------------------------------------------

WPARAM virtualKeyFromKeyEvent(const QKeyEvent& e) {
    // Qt's key comes first because it follows the active layout; the place on the keyboard is
    // tried next, for symbols and letters that have no virtual key of their own.
    if (WPARAM vk = vkFromQtKey(e.key(), e.modifiers())) return vk;
    if (WPARAM vk = vkFromNativeKeycode(e.nativeScanCode())) return vk;
    // Reached when the native code gave nothing. Qt may report a Cyrillic letter as its Unicode
    // value: 0x0424 is 'Ф' and gives 'A'.
    if (e.key() >= 0x0400 && e.key() <= 0x04FF) return vkFromCyrillic(QChar(char16_t(e.key())).toUpper().unicode());
    // Last source: the typed text, where the first Cyrillic character decides.
    for (QChar c : e.text())
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return vkFromCyrillic(c.toUpper().unicode());
    return 0;
}

SHORT GetKeyState(int vk) {
    // The sign bit alone, so callers may test for a negative value or for 0x8000. The toggle bit
    // of lock keys is not reported.
    constexpr SHORT kDown = SHORT(-32768);
    {
        std::lock_guard lock(g_keyMutex);
        auto it = g_keyOverride.find(vk);
        // A forced state wins over real input, whether it says down or up.
        if (it != g_keyOverride.end()) return it->second ? kDown : 0;
    }
    if (haveGuiApp()) {
        // Asks for the modifiers as they are now, not as of the last event handled. Left and right
        // variants get the same answer, since Qt's flags do not tell them apart.
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        const Qt::MouseButtons b = QGuiApplication::mouseButtons();
        switch (vk) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return (m & Qt::ShiftModifier) ? kDown : 0;
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return (m & Qt::ControlModifier) ? kDown : 0;
        case VK_MENU: case VK_LMENU: case VK_RMENU: return (m & Qt::AltModifier) ? kDown : 0;
        case VK_LBUTTON: return (b & Qt::LeftButton) ? kDown : 0;
        case VK_RBUTTON: return (b & Qt::RightButton) ? kDown : 0;
        case VK_MBUTTON: return (b & Qt::MiddleButton) ? kDown : 0;
        case VK_XBUTTON1: return (b & Qt::XButton1) ? kDown : 0;
        case VK_XBUTTON2: return (b & Qt::XButton2) ? kDown : 0;
        default: break;
        }
    }
    std::lock_guard lock(g_keyMutex);
    // Reached by keys that are neither modifiers nor mouse buttons, and by all keys when there is
    // no GUI application.
    return g_keysDown.count(vk) ? kDown : 0;
}

// Gives the same answer as GetKeyState, with no bit for presses since the previous call.
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

void setKeyStateForTest(int vk, bool down) {
    std::lock_guard lock(g_keyMutex);
    // Stays in force until clearKeyStateForTest, which lifts all forced states at once.
    g_keyOverride[vk] = down;
}

void clearKeyStateForTest() {
    std::lock_guard lock(g_keyMutex);
    g_keyOverride.clear();
}

// ---- capture -----------------------------------------------------------------------------------------

HWND SetCapture(HWND h) {
    const HWND old = g_capture;
    Window* w = windowFromHandle(h);
    // A bad or zero handle changes nothing, so passing 0 does not release the capture;
    // ReleaseCapture does that.
    if (!w || !IsWindow(h)) return old;
    // Capturing again for the same window sends no WM_CAPTURECHANGED.
    if (old == h) return old;
    if (old) releaseGrabOf(old);
    g_capture = h;
    // A window without a visible widget still becomes the capture window here, but the mouse is
    // not grabbed in Qt.
    if (QWidget* face = w->madeWidget())
        if (face->isVisible()) face->grabMouse();
    // Sent after g_capture has changed, so a handler that calls GetCapture sees the new owner,
    // which lParam names too.
    if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(h));
    return old;
}

bool ReleaseCapture() {
    const HWND old = g_capture;
    if (!old) return true;
    releaseGrabOf(old);
    // Cleared before the message goes out, so a nested ReleaseCapture in the handler finds nothing
    // to do instead of repeating the notice.
    g_capture = 0;
    if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// A handle whose window no longer exists reads as no capture.
HWND GetCapture() { return g_capture && IsWindow(g_capture) ? g_capture : 0; }

bool ClipCursor(const QRect* rect) {
    std::lock_guard lock(g_cursorMutex);
    // A null or empty rectangle lifts the clip. Because of this g_clip is not empty when set, as
    // clampInto requires.
    if (rect && !rect->isEmpty()) g_clip = rect->normalized();
    else g_clip.reset();
    return true;
}

bool GetClipCursor(QRect* rect) {
    if (!rect) return false;
    {
        std::lock_guard lock(g_cursorMutex);
        if (g_clip) {
            *rect = *g_clip;
            return true;
        }
    }
    // Without a clip the pointer may roam the whole virtual desktop, across all screens. With no
    // GUI application the result is an empty rectangle and still true.
    QScreen* s = haveGuiApp() ? QGuiApplication::primaryScreen() : nullptr;
    *rect = s ? s->virtualGeometry() : QRect();
    return true;
}

// ---- hover and leave tracking -------------------------------------------------------------------------

UINT GetMouseHoverTime() { return kDefaultHoverMs; }

bool TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme) return false;
    Window* w = windowFromHandle(tme->hwndTrack);
    if (!w || !IsWindow(tme->hwndTrack)) return false;
    WindowExtra* x = WindowAccess::extra(w);
    const HWND h = w->hwnd();
    // A query is answered into the caller's structure and wins over the other flags.
    if (tme->dwFlags & TME_QUERY) {
        tme->dwFlags = x->trackFlags;
        tme->dwHoverTime = x->hoverMs;
        return true;
    }
    const DWORD what = tme->dwFlags & (TME_HOVER | TME_LEAVE);
    if (tme->dwFlags & TME_CANCEL) {
        if (what & TME_HOVER) KillTimer(h, kHoverTimer);
        // Removes just the kinds named: with hover and leave both tracked, cancelling TME_HOVER
        // leaves TME_LEAVE active.
        x->trackFlags &= ~what;
        return true;
    }
    // pointerIn depends on moves already handled; underMouse covers a pointer that has entered the
    // widget before any move arrived.
    const bool over = x->pointerIn || (w->madeWidget() && w->madeWidget()->underMouse());
    if (!over) {
        // Not under the pointer: the leave comes at once, nothing is tracked.
        if (what & TME_LEAVE) PostMessage(h, WM_MOUSELEAVE, 0, 0);
        return true;
    }
    // Flags are added, so asking for a hover later does not end leave tracking already in place.
    if (what & TME_LEAVE) x->trackFlags |= TME_LEAVE;
    if (what & TME_HOVER) {
        x->trackFlags |= TME_HOVER;
        // HOVER_DEFAULT becomes 400 ms, and a time of 0 is raised to 1.
        x->hoverMs = tme->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : std::max<UINT>(1, tme->dwHoverTime);
        // Repeating the request restarts the running hover time, as the timer id is the same.
        SetTimer(h, kHoverTimer, x->hoverMs);
    }
    return true;
}

// ---- cursors and pointer --------------------------------------------------------------------------------

bool SetWindowCursor(HWND h, CursorShape shape) {
    Window* w = windowFromHandle(h);
    if (!w) return false;
    if (!knownCursor(shape)) shape = IDC_ARROW;
    // Kept even when no widget exists yet, so GetWindowCursor reports it in either case.
    WindowAccess::extra(w)->cursor = shape;
    if (QWidget* face = w->madeWidget()) {
        // Unsetting lets the widget take its parent's cursor, where setting an arrow would
        // override it.
        if (shape == IDC_ARROW) face->unsetCursor();
        else face->setCursor(qtCursor(shape));
    }
    return true;
}

CursorShape GetWindowCursor(HWND h) {
    Window* w = windowFromHandle(h);
    return w ? WindowAccess::extra(w)->cursor : IDC_ARROW;
}

QPoint GetCursorPos() {
    std::lock_guard lock(g_cursorMutex);
    QPoint p = g_cursorOverride ? *g_cursorOverride : haveGuiApp() ? QCursor::pos() : QPoint();
    // The clip applies to a test position as well as to the real pointer.
    return g_clip ? clampInto(*g_clip, p) : p;
}

void setCursorPosForTest(const QPoint* pos) {
    std::lock_guard lock(g_cursorMutex);
    // A null pointer returns GetCursorPos to the real pointer.
    if (pos) g_cursorOverride = *pos;
    else g_cursorOverride.reset();
}

HWND WindowFromPoint(QPoint screen) {
    if (!haveWidgetsApp()) return 0;
    Window* w = windowOfWidget(QApplication::widgetAt(screen));
    // A point over no widget of this platform gives 0.
    return w ? w->hwnd() : 0;
}

// ---- colours and metrics ---------------------------------------------------------------------------------

QColor colorFromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Alpha is dropped, since a COLORREF has no room for it; the way back gives an opaque colour.
COLORREF colorRefFromColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

COLORREF GetSysColor(int index) {
    // The classic Windows scheme, used without a GUI application.
    static const COLORREF classic[31] = {
        RGB(200, 200, 200), RGB(0, 0, 0), RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
        RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0),
        RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215), RGB(255, 255, 255),
        RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0), RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0), RGB(255, 255, 225),
        RGB(0, 0, 0), RGB(0, 102, 204), RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
        RGB(240, 240, 240)};
    // 25 is a gap in the Windows numbering. It gives 0, the same as an index out of range, so
    // black and unknown look alike to the caller.
    if (index < 0 || index > 30 || index == 25) return 0;
    if (!haveGuiApp()) return classic[index];
    const QPalette pal = QGuiApplication::palette();
    // Palette colours come from the active group unless a case asks for the disabled or inactive
    // one.
    auto c = [&](QPalette::ColorRole r, QPalette::ColorGroup g = QPalette::Active) {
        return colorRefFromColor(pal.color(g, r));
    };
    switch (index) {
    case COLOR_WINDOW: return c(QPalette::Base);
    case COLOR_WINDOWTEXT: case COLOR_MENUTEXT: case COLOR_CAPTIONTEXT: return c(QPalette::Text);
    // ImageList_Draw takes its blend tint from this highlight colour, so selected icons follow the
    // palette.
    case COLOR_HIGHLIGHT: case COLOR_MENUHILIGHT: case COLOR_ACTIVECAPTION: return c(QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return c(QPalette::HighlightedText);
    case COLOR_BTNFACE: case COLOR_MENU: case COLOR_MENUBAR: return c(QPalette::Button);
    case COLOR_BTNTEXT: return c(QPalette::ButtonText);
    case COLOR_BTNSHADOW: return c(QPalette::Dark);
    case COLOR_BTNHIGHLIGHT: return c(QPalette::Light);
    case COLOR_3DDKSHADOW: return c(QPalette::Shadow);
    case COLOR_3DLIGHT: return c(QPalette::Midlight);
    case COLOR_GRAYTEXT: return c(QPalette::Text, QPalette::Disabled);
    case COLOR_INFOBK: return c(QPalette::ToolTipBase);
    case COLOR_INFOTEXT: return c(QPalette::ToolTipText);
    case COLOR_HOTLIGHT: return c(QPalette::Link);
    case COLOR_SCROLLBAR: return c(QPalette::Mid);
    case COLOR_APPWORKSPACE: return c(QPalette::Mid);
    case COLOR_WINDOWFRAME: case COLOR_ACTIVEBORDER: case COLOR_INACTIVEBORDER: return c(QPalette::Dark);
    case COLOR_INACTIVECAPTION: return c(QPalette::Highlight, QPalette::Inactive);
    case COLOR_INACTIVECAPTIONTEXT: return c(QPalette::Text, QPalette::Inactive);
    case COLOR_BACKGROUND: return c(QPalette::Window);
    // Indexes with no matching palette role, such as the gradient captions, keep the classic value
    // even under a GUI application.
    default: return classic[index];
    }
}

int GetSystemMetrics(int index) {
    // Style metrics need a QApplication, while the screen and style hint cases below manage with a
    // QGuiApplication.
    const bool gui = haveWidgetsApp();
    switch (index) {
    case SM_CXSCREEN: case SM_CYSCREEN: {
        QScreen* s = haveGuiApp() ? QGuiApplication::primaryScreen() : nullptr;
        // 0 when there is no application or no screen, so callers that divide by the size must
        // check it.
        if (!s) return 0;
        return index == SM_CXSCREEN ? s->geometry().width() : s->geometry().height();
    }
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
        // One extent serves all four scroll bar metrics, both thickness and arrow size.
        return gui ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 17;
    case SM_CYCAPTION: return gui ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK:
        // Held to at least 1, so a style hint of 0 does not give an empty double click area.
        return haveGuiApp() ? std::max(1, QGuiApplication::styleHints()->mouseDoubleClickDistance()) : 4;
    case SM_CXDRAG: case SM_CYDRAG:
        return haveGuiApp() ? std::max(1, QGuiApplication::styleHints()->startDragDistance()) : 4;
    // An unsupported index gives 0, which cannot be told from a real value of 0.
    default: return 0;
    }
}

UINT GetDoubleClickTime() {
    // In milliseconds; 500 stands in when there is no GUI application.
    return haveGuiApp() ? UINT(std::max(1, QGuiApplication::styleHints()->mouseDoubleClickInterval())) : 500;
}

void MessageBeep(UINT) {
    // The requested sound type is ignored, and without a QApplication the call is silent.
    if (haveWidgetsApp()) QApplication::beep();
}

} // namespace kuv
