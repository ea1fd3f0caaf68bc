#pragma once
// Windows over QWidget (hidden ones too) with 32-bit handles that are never
// reused, numbered messages sent and posted with wParam/lParam, message maps,
// window timers by id and the message queues of threads.
//
// A window belongs to the thread that created it; its handler (windowProc) runs
// only there. SendMessage from another thread blocks until the owner has
// handled the message; it returns 0 at once when the window is closing or gone,
// and a thread waiting in a send keeps handling messages sent to its own
// windows, so that two threads sending to each other do not deadlock.
#include <kuv/messages.h>

#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QWidget;

namespace kuv {

class Window;
struct WindowExtra;

KUV_API DWORD GetCurrentThreadId();

// One message of a queue.
struct Msg {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint64_t time = 0;    // tick count when posted
};

// A table that routes messages to member functions:
//   static const kuv::MessageEntry<CMy> map[] = {{WM_TIMER, &CMy::OnTimer}, ...};
//   return kuv::dispatchMessage(this, map, msg, w, l, [&] { return Base::windowProc(msg, w, l); });
template <class T>
struct MessageEntry {
    UINT message;
    LRESULT (T::*handler)(WPARAM, LPARAM);
};

template <class T, std::size_t N, class Fallback>
LRESULT dispatchMessage(T* self, const MessageEntry<T> (&map)[N], UINT msg, WPARAM w, LPARAM l, Fallback&& fallback) {
    for (const MessageEntry<T>& e : map)
        if (e.message == msg) return (self->*e.handler)(w, l);
    return fallback();
}

class KUV_API Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window of this object on the calling thread. With WS_CHILD the
    // parent must be a window of the same thread; without a parent the window is
    // top-level. On the GUI thread the window is a QWidget (see makeFaceOnDemand);
    // elsewhere, or with messageOnly, it is a window without a face. WM_CREATE is sent before the
    // window is shown; a result of -1 destroys it again and create fails.
    bool create(HWND parent, const QRect& rect, DWORD style, int id = 0, const QString& text = {},
                bool messageOnly = false);
    // DestroyWindow: the window is marked closing (sends to it return 0 from now
    // on), WM_DESTROY goes to it and then to its children, the handle dies.
    void destroy();

    HWND hwnd() const { return m_hwnd; }
    // The thread that created the window (0 without a window).
    DWORD threadId() const { return m_thread; }
    // True when the calling thread is not the window's (the window exists).
    bool offWindowThread() const { return m_thread && m_thread != GetCurrentThreadId(); }
    // The QWidget of a face window (null without a face). One made on demand comes on
    // first use; until then the window keeps what the window functions set.
    QWidget* widget() const { return m_widget || !m_faceDue ? m_widget : makeWidget(); }
    // The widget when it is made already; never makes it.
    QWidget* madeWidget() const { return m_widget; }
    // Hides the face for good, also when its parent is shown, without messages and
    // without making the widget.
    void hideFace();
    bool isWindow() const;
    // True from creation until the window starts closing (IsWindow without the handle table's
    // lock); the flag outlives the window, so a holder may test it after the window went.
    std::shared_ptr<const std::atomic<bool>> liveness() const;

    // The handler of every message of this window.
    virtual LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // What a window does with a message nobody handled.
    LRESULT defWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // The painter of the WM_PAINT being handled (null outside WM_PAINT).
    QPainter* paintPainter() const { return m_painter; }
    // The region being painted, in client coordinates.
    QRect paintRect() const { return m_paintRect; }

    // Creates the QWidget of a face window; override to use a widget class of one's own.
    virtual QWidget* createWidget(QWidget* parent);

protected:
    // Called before create: the widget is made when first needed (widget(), shown on
    // screen, shown with a made parent) instead of by create.
    void makeFaceOnDemand() { m_faceOnDemand = true; }

private:
    friend struct WindowAccess;
    QWidget* makeWidget() const;
    HWND m_hwnd = 0;
    DWORD m_thread = 0;
    QWidget* m_widget = nullptr;
    QPainter* m_painter = nullptr;
    QRect m_paintRect;
    WindowExtra* m_extra = nullptr;     // class, subclasses, font, scroll bars
    bool m_faceDue = false;             // a face window whose widget is not made yet
    bool m_faceOnDemand = false;
};

// ---- by handle, as the Win32 functions -------------------------------------------

KUV_API bool IsWindow(HWND h);                    // from any thread
KUV_API Window* windowFromHandle(HWND h);         // null unless h is a live window of the calling thread
KUV_API DWORD GetWindowThreadId(HWND h);          // 0 for no window

KUV_API LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// False when the window does not answer within timeoutMs (or is gone); *result gets the answer.
KUV_API bool SendMessageTimeout(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);
// Same thread: handled at once, like SendMessage. Other thread: queued, the caller does not wait.
KUV_API bool SendNotifyMessage(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
KUV_API bool PostMessage(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
KUV_API bool DestroyWindow(HWND h);

KUV_API HWND GetParent(HWND h);
KUV_API int GetDlgCtrlID(HWND h);
KUV_API HWND GetDlgItem(HWND parent, int id);
KUV_API std::vector<HWND> GetChildWindows(HWND parent);   // direct children in z-order, top first
KUV_API long GetWindowLong(HWND h, int index);
KUV_API long SetWindowLong(HWND h, int index, long value);
KUV_API bool ShowWindow(HWND h, int cmd);
KUV_API bool IsWindowVisible(HWND h);
KUV_API bool EnableWindow(HWND h, bool enable);
KUV_API bool IsWindowEnabled(HWND h);
KUV_API bool MoveWindow(HWND h, int x, int y, int cx, int cy, bool repaint = true);
KUV_API bool SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
KUV_API bool GetWindowRect(HWND h, QRect* r);     // in screen coordinates
KUV_API bool GetClientRect(HWND h, QRect* r);     // (0, 0, width, height)
KUV_API QPoint ClientToScreen(HWND h, QPoint p);
KUV_API QPoint ScreenToClient(HWND h, QPoint p);
KUV_API bool InvalidateRect(HWND h, const QRect* r = nullptr, bool erase = true);
KUV_API bool UpdateWindow(HWND h);
KUV_API HWND SetFocus(HWND h);
KUV_API HWND GetFocus();
KUV_API bool SetWindowText(HWND h, const QString& text);
KUV_API QString GetWindowText(HWND h);

// ---- timers ---------------------------------------------------------------------
// WM_TIMER with wParam = id. Setting an id again replaces it; 0 ms is clamped to
// 10 ms. A timer can be killed in its own handler.
KUV_API bool SetTimer(HWND h, std::uintptr_t id, UINT elapseMs);
KUV_API bool KillTimer(HWND h, std::uintptr_t id);

// ---- thread queues ----------------------------------------------------------------

KUV_API DWORD GetCurrentThreadId();
// Posts to a thread's queue (hwnd 0). False when the thread has no queue yet:
// a thread gets one when it first creates a window or calls PeekMessage/GetMessage.
KUV_API bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
KUV_API void PostQuitMessage(int exitCode);
// Waits for the next posted message of the calling thread (timers included);
// 0 on WM_QUIT, -1 on error, else 1. Messages sent from other threads are
// handled while waiting.
KUV_API int GetMessage(Msg* msg, HWND filter = 0, UINT minMsg = 0, UINT maxMsg = 0);
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
KUV_API bool PeekMessage(Msg* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlag);
KUV_API LRESULT DispatchMessage(const Msg& msg);
// Lets the calling thread handle the messages other threads send it while it
// waits for done() (or until timeoutMs passes, -1 for no limit); true when done.
KUV_API bool waitHandlingSent(const std::function<bool()>& done, int timeoutMs = -1);
// Runs fn on the thread that owns window h and waits for it (fn runs at once on
// that thread). False when the window is gone or goes while waiting.
KUV_API bool runOnWindowThread(HWND h, const std::function<void()>& fn);
// Handles everything queued for the calling thread (posted messages, due
// timers, Qt events) until nothing is left or maxMs passes. For tests and
// modal loops.
KUV_API void processPending(int maxMs = 0);

// ---- a long run on the GUI thread -----------------------------------------------------
// A computation that holds the GUI thread (a script in a loop) calls keepAnswering() now
// and then: the windows paint; the thread's messages, sends and timers wait; the user's
// keys, clicks and window closes wait too and are delivered in their order once the
// computation has returned to the event loop, so that nothing runs under its feet. A key
// of setStopKeys() or a window close among them is a stop request. A no-op off the GUI
// thread and inside itself.
KUV_API void keepAnswering();
KUV_API void setStopKeys(const std::vector<int>& qtKeys);
// The count of stop requests; a computation that sees it grow ends. requestStop() may be
// called from a signal handler.
KUV_API void requestStop();
KUV_API std::uint64_t stopRequests();

} // namespace kuv
