#pragma once
// What the window sources share inside the platform library.
#include <kuv/commctrl.h>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QScrollBar;

namespace kuv {

// Wakes every thread's queue (a stepped steady clock moved: due timers fire).
void wakeAllThreadQueues();

struct SubclassNode {
    UINT_PTR id = 0;
    SubclassProc proc;
    bool removed = false;
};

// One standard scroll bar of a window.
struct ScrollState {
    int min = 0, max = 100;
    UINT page = 0;
    int pos = 0;
    int track = 0;
    bool tracking = false;
    bool disabled = false;     // by SIF_DISABLENOSCROLL or EnableScrollBar
    UINT arrows = 0;           // ESB_* disabled arrows
    QScrollBar* widget = nullptr;
};

// Per-window state beyond the handle table; owner thread only.
struct WindowExtra {
    QString className;
    DWORD exStyle = 0;
    bool ownedByHandle = false;    // made by CreateWindowEx: deleted after WM_NCDESTROY
    bool pendingDelete = false;
    int depth = 0;                 // messages being delivered to it
    std::vector<std::shared_ptr<SubclassNode>> subclasses;   // oldest first
    HFONT font = 0;
    bool noScrollBars = false;     // the control's face handles WS_HSCROLL / WS_VSCROLL itself
    ScrollState bars[2];
    QWidget* corner = nullptr;
    CursorShape cursor = IDC_ARROW;
    // TrackMouseEvent
    DWORD trackFlags = 0;          // TME_HOVER | TME_LEAVE armed
    UINT hoverMs = 0;
    QPoint hoverAnchor;
    bool pointerIn = false;        // the last mouse message was inside the client area
    std::shared_ptr<std::atomic<bool>> live;   // this handle's liveness (Window::liveness)
    // Kept for a face whose widget is not made yet.
    enum class Face : unsigned char {
        AsMade,         // made by create: as Qt makes it
        WithParent,     // a child shown with its parent (made while the parent was not shown)
        Hidden,
        Shown,
    };
    Face face = Face::Hidden;
    bool redrawOff = false;        // WM_SETREDRAW 0
    bool showsChildren = false;    // its face makes the widgets of its children when it shows
    DWORD laidBars = 0;            // WS_HSCROLL / WS_VSCROLL as the bars were last laid out
};

struct WindowAccess {
    static HWND& hwnd(Window* w) { return w->m_hwnd; }
    static QWidget*& widget(Window* w) { return w->m_widget; }
    static QPainter*& painter(Window* w) { return w->m_painter; }
    static QRect& paintRect(Window* w) { return w->m_paintRect; }
    static WindowExtra* extra(const Window* w) { return w->m_extra; }
    static bool faceDue(const Window* w) { return w->m_faceDue; }
};

// Enables or disables a face; its accessibility object, which Qt makes for the change,
// goes again while no assistive client listens.
void setFaceEnabled(QWidget* w, bool enable);
// The size of the window's rectangle as its handle keeps it.
QSize keptSize(HWND h);

// Links a face widget to its window; cleared when the window dies.
struct FaceLink {
    Window* m_owner = nullptr;
    virtual ~FaceLink() = default;
};

// The window whose face w is (or contains w), null for none.
Window* windowOfWidget(QWidget* w);

// Style bits changed without messages (scroll bars).
void setStyleBits(HWND h, DWORD bits, bool on);

// ---- scroll bars (scrollbar.cpp) ----
// Size of the client area of a face (without the shown bars).
QSize clientSizeOf(Window* w);
QSize clientSizeFor(Window* w, DWORD style);   // without taking the handle table's lock
// The client size of a face of the given outer size and bars.
QSize clientSizeWithin(Window* w, QSize outer, DWORD style);
// Places the bars in the face after a resize.
void layoutScrollBars(Window* w);
// Creates the bars a new window's style asks for.
void initScrollBars(Window* w);
void dropScrollBars(Window* w);

// ---- input (input.cpp) ----
void noteKeyEvent(const QKeyEvent* e);
void captureWindowGone(HWND h);
WPARAM mouseKeyState(Qt::MouseButtons b, Qt::KeyboardModifiers m);
// The event's position in its widget, kept inside the ClipCursor rectangle (the pointer is put back there).
QPoint clippedPosition(const QMouseEvent* e);
// Hover and leave tracking of a message about to reach w; true when the platform took it (its hover timer).
bool trackMouseMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);

// A Qt mouse event as a window message; false for buttons without one.
bool mouseMessage(const QMouseEvent* e, int kind /* 0 down, 1 up, 2 double */, UINT* msg, WPARAM* w, LPARAM* l);
void wheelMessage(const QWheelEvent* e, WPARAM* w, LPARAM* l);
// Characters of a key event that become WM_CHAR.
std::vector<WPARAM> charsOfKeyEvent(const QKeyEvent* e);

// A widget of Qt class Base that turns its input events into messages of its
// window (through the subclasses) and does its own handling only when the window's
// default procedure asks for it with runBase.
template <class Base>
class MessageFace : public Base, public FaceLink {
public:
    template <class... A>
    explicit MessageFace(Window* owner, A&&... a) : Base(std::forward<A>(a)...) { m_owner = owner; }

    // The Qt event that made the message being handled, when it still matches.
    QEvent* current(UINT msg) const { return m_current && m_currentMsg == msg ? m_current : nullptr; }
    // Qt's own handling of the event behind msg (false when there is none).
    bool runBase(UINT msg) {
        QEvent* e = current(msg);
        if (!e) return false;
        m_current = nullptr;
        switch (e->type()) {
        case QEvent::KeyPress: Base::keyPressEvent(static_cast<QKeyEvent*>(e)); break;
        case QEvent::KeyRelease: Base::keyReleaseEvent(static_cast<QKeyEvent*>(e)); break;
        case QEvent::MouseButtonPress: Base::mousePressEvent(static_cast<QMouseEvent*>(e)); break;
        case QEvent::MouseButtonRelease: Base::mouseReleaseEvent(static_cast<QMouseEvent*>(e)); break;
        case QEvent::MouseButtonDblClick: Base::mouseDoubleClickEvent(static_cast<QMouseEvent*>(e)); break;
        case QEvent::MouseMove: Base::mouseMoveEvent(static_cast<QMouseEvent*>(e)); break;
        case QEvent::Wheel: Base::wheelEvent(static_cast<QWheelEvent*>(e)); break;
        default: return false;
        }
        return true;
    }
    // Qt's handling of a key event the default procedure built itself.
    void baseKeyPress(QKeyEvent* e) { Base::keyPressEvent(e); }

protected:
    LRESULT deliver(UINT msg, WPARAM w, LPARAM l, QEvent* e) {
        if (!m_owner) return 0;
        QEvent* savedE = m_current;
        UINT savedM = m_currentMsg;
        m_current = e;
        m_currentMsg = msg;
        LRESULT r = callWindowChain(m_owner, msg, w, l);
        m_current = savedE;
        m_currentMsg = savedM;
        return r;
    }
    void keyPressEvent(QKeyEvent* e) override {
        noteKeyEvent(e);
        e->accept();
        WPARAM vk = virtualKeyFromKeyEvent(*e);
        const bool alt = e->modifiers() & Qt::AltModifier;
        if (vk) deliver(alt ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), vk, 1, e);
        for (WPARAM c : charsOfKeyEvent(e)) {
            if (!m_owner) break;
            deliver(alt ? UINT(WM_SYSCHAR) : UINT(WM_CHAR), c, 1, nullptr);
        }
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        noteKeyEvent(e);
        e->accept();
        WPARAM vk = virtualKeyFromKeyEvent(*e);
        if (vk) deliver((e->modifiers() & Qt::AltModifier) ? UINT(WM_SYSKEYUP) : UINT(WM_KEYUP), vk, LPARAM(0xC0000001), e);
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 1); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 2); }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint p = clippedPosition(e);
        deliver(WM_MOUSEMOVE, mouseKeyState(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()), e);
    }
    void wheelEvent(QWheelEvent* e) override {
        WPARAM w;
        LPARAM l;
        wheelMessage(e, &w, &l);
        deliver(WM_MOUSEWHEEL, w, l, e);
    }

private:
    void mouse(QMouseEvent* e, int kind) {
        UINT msg;
        WPARAM w;
        LPARAM l;
        if (mouseMessage(e, kind, &msg, &w, &l)) deliver(msg, w, l, e);
        else e->ignore();
    }
    QEvent* m_current = nullptr;
    UINT m_currentMsg = 0;
};

} // namespace kuv
