/*
 * Gives Qt programs Win32-style windows: handles, messages, timers and per-thread queues. One
 * table, guarded by g_tableMutex, holds an entry per window; calls by handle look there, then act
 * directly on the owning thread or queue a request to it and wait. Posted messages and timers
 * reach windows through a Qt event on threads with a Qt loop, otherwise through GetMessage. A
 * window's widget may be made long after its handle, so the entry keeps geometry, text and style
 * until then. The table lock is taken before a queue's lock, and window procedures run with
 * neither held, because they call back into these functions.
 */
#include <kuv/window.h>

#include "window_internal.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include <kuv/oletime.h>
#include <kuv/sanitizer.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kuv {

void makeChildrenShownWith(Window* w);
bool childWidgetsNeeded(Window* w);

namespace {

// ---- handle table ------------------------------------------------------------------

struct HandleEntry {
    Window* obj = nullptr;          // touched only on the owner thread
    // The creating thread. Window objects are looked up and called there; other threads send
    // requests to it.
    DWORD thread = 0;
    HWND parent = 0;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int madeChildren = 0;           // children of the same thread whose widget is made
    QString className;
    // Set at the start of destroy() and not taken back. From then on IsWindow is false and no new
    // message is accepted, while the owner thread can still reach the object for its last
    // messages.
    bool closing = false;
    bool erase = false;             // the next paint erases the background
    bool listed = false;            // in its parent's list of children
    QRect rect;                     // geometry of windows without a face
    QString text;
    // The children, bottom first, in creation order changed by SetWindowPos: a list
    // linked through the children's own entries (below and above), so that one is
    // taken out, put on top or put under another at once, however many there are.
    HWND bottomChild = 0;
    HWND topChild = 0;
    HWND below = 0;                 // siblings next to this window in its parent's list
    HWND above = 0;
};

// Handles are given out in sequence and never again, so the table is a vector
// indexed by handle minus the first one; a dead window leaves an empty slot.
constexpr HWND kFirstHandle = 0x00010010;
// Not recursive: code that holds it must use entryOf, since IsWindow, GetWindowLong and the like
// take it again and would deadlock.
std::mutex g_tableMutex;
struct HandleTable {
    // Each entry has its own allocation, so pointers to entries stay good when the vector grows.
    std::vector<std::unique_ptr<HandleEntry>> entries;
    HandleEntry* find(HWND h) {
        // Handle 0 ends here with null, which the child lists rely on at both ends. Without the
        // test the subtraction below would wrap for small values.
        if (h < kFirstHandle) return nullptr;
        const std::size_t i = h - kFirstHandle;
        return i < entries.size() ? entries[i].get() : nullptr;
    }
    HWND add(const HandleEntry& e) {
        entries.push_back(std::make_unique<HandleEntry>(e));
        // The index is the size before the push: the first window gets kFirstHandle, the third
        // kFirstHandle + 2.
        return HWND(kFirstHandle + entries.size() - 1);
    }
    void erase(HWND h) {
        if (h >= kFirstHandle && h - kFirstHandle < entries.size()) entries[h - kFirstHandle].reset();
    }
};
HandleTable& table() {
    // Not deleted at exit, so windows destroyed by late static destructors still find the table.
    static auto* t = new HandleTable;
    return *t;
}

// ---- child lists (with the table lock held) ---------------------------------------------

void unlinkChild(HandleEntry& p, HandleEntry& e) {
    // Joins the two neighbours around e: with A, B, C from the bottom, removing B makes C the one
    // above A and A the one below C. A missing neighbour means e was at an end, so the parent's
    // end pointer moves instead.
    if (!e.listed) return;
    HandleEntry* b = table().find(e.below);
    HandleEntry* a = table().find(e.above);
    if (b) b->above = e.above;
    else p.bottomChild = e.above;
    if (a) a->below = e.below;
    else p.topChild = e.below;
    e.below = e.above = 0;
    e.listed = false;
}

// Puts child h of p just under sibling under (on top when under is 0 or not a listed child of p).
void linkChild(HandleEntry& p, HWND h, HWND under = 0) {
    HandleEntry* e = table().find(h);
    if (!e) return;
    // Taking the child out first makes this serve for moving as well as for adding.
    unlinkChild(p, *e);
    HandleEntry* u = under && under != h ? table().find(under) : nullptr;
    // A sibling that is not in this parent's list cannot give a place, so the child goes on top.
    if (u && (!u->listed || u->parent != e->parent)) u = nullptr;
    if (!u) {
        e->below = p.topChild;
        if (HandleEntry* t = table().find(p.topChild)) t->above = h;
        else p.bottomChild = h;
        p.topChild = h;
    } else {
        // With A and B from the bottom, putting C under B gives A, C, B: C takes over B's lower
        // neighbour, and that neighbour, or the parent's bottom pointer, now names C.
        e->above = under;
        e->below = u->below;
        if (HandleEntry* b = table().find(u->below)) b->above = h;
        else p.bottomChild = h;
        u->below = h;
    }
    e->listed = true;
}

void linkChildAtBottom(HandleEntry& p, HWND h) {
    // Already at the bottom nothing changes. Otherwise the child goes just under the present
    // bottom one, and an empty list takes it as its first.
    if (p.bottomChild == h) return;
    if (p.bottomChild) linkChild(p, h, p.bottomChild);
    else linkChild(p, h);
}

// Calls f(child handle, child entry) bottom first; stops when f returns true.
template <class F>
void forEachChild(const HandleEntry& p, F&& f) {
    for (HWND c = p.bottomChild; c;) {
        HandleEntry* ce = table().find(c);
        if (!ce) return;
        // Read before the call, so f may take the child out of the list. f runs with the table
        // lock held and must not call anything that takes it.
        const HWND next = ce->above;
        if (f(c, *ce)) return;
        c = next;
    }
}

std::vector<HWND> childrenBottomFirst(const HandleEntry& p) {
    std::vector<HWND> v;
    forEachChild(p, [&](HWND c, HandleEntry&) {
        v.push_back(c);
        return false;
    });
    return v;
}

// ---- thread queues -------------------------------------------------------------------

struct SendRequest {
    // Runs on the thread that owns target. After a timeout the sender is gone while this may still
    // run, so what it captures must outlive the wait or be held by value.
    std::function<LRESULT()> fn;
    HWND target = 0;
    LRESULT result = 0;
    bool done = false;
    // The target went away or its thread ended before fn ran; done is set as well, so the sender
    // stops waiting.
    bool aborted = false;
    // The sender's queue: its mutex guards result, done and aborted, and its condition variable
    // announces them. The shared pointer below keeps it alive as long as the request.
    struct ThreadQueue* replyTo = nullptr;
    std::shared_ptr<struct ThreadQueue> replyToKeep;
};

class Pump;

struct TimerEntry {
    HWND hwnd = 0;
    std::uintptr_t id = 0;
    UINT interval = 0;
    // Kept on Qt threads too, where deliverDueTimers goes by it when the clock is stepped.
    std::uint64_t due = 0;      // own-loop threads
    int qtTimer = 0;            // Qt threads
};

struct ThreadQueue {
    DWORD id = 0;
    // Guards posted and sent, and the outcome of the requests this thread is waiting for.
    std::mutex m;
    std::condition_variable cv;
    std::deque<Msg> posted;
    std::deque<std::shared_ptr<SendRequest>> sent;
    std::vector<TimerEntry> timers;     // owner thread only
    // Set once by the owner in threads with a Qt event loop; other threads read it to wake the loop.
    std::atomic<Pump*> pump{nullptr};
    // True while a wake event is on its way, so a burst of messages costs one Qt event and not one
    // each.
    std::atomic<bool> wakePending{false};

    void wake();
    ~ThreadQueue();
};

// Ids start at 1 because 0 in t_threadId means that none was given yet.
std::atomic<DWORD> g_nextThreadId{1};
// Read on every value a component passes on: the library is loaded with the program,
// so the thread's own block holds it (no lookup call per read).
[[gnu::tls_model("initial-exec")]] thread_local DWORD t_threadId = 0;
// The owning reference; the map of queues holds weak ones. The queue thus ends with its thread,
// apart from short borrowings by other threads.
thread_local std::shared_ptr<ThreadQueue> t_queue;

std::mutex g_queuesMutex;
std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>& queues() {
    static auto* q = new std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>;
    return *q;
}

std::shared_ptr<ThreadQueue> queueOf(DWORD thread) {
    std::lock_guard lock(g_queuesMutex);
    auto it = queues().find(thread);
    // Null for a thread that has not made a queue or has ended. The strong pointer keeps the queue
    // alive while the caller uses it.
    return it == queues().end() ? nullptr : it->second.lock();
}

const QEvent::Type kWakeEvent = QEvent::Type(QEvent::registerEventType());

void runSent(ThreadQueue* q);
void drainPosted(ThreadQueue* q, int maxMessages);
void deliverTimer(ThreadQueue* q, int qtTimer);
void deliverDueTimers(ThreadQueue* q);

// Set while keepAnswering runs: the thread's messages, sends and timers wait.
thread_local bool t_queueHeld = false;
// A wake event that came while the queue was held; keepAnswering posts a new one afterwards.
thread_local bool t_wakeWhileHeld = false;

class Pump : public QObject {
public:
    // A QObject belongs to the thread that creates it, so events posted to the pump from anywhere
    // are handled on the queue's own thread.
    explicit Pump(ThreadQueue* q) : m_q(q) {}
    ThreadQueue* m_q;
    bool event(QEvent* e) override {
        sanitizerTakeOver(e);
        if (e->type() == kWakeEvent && t_queueHeld) {
            t_wakeWhileHeld = true;    // wakePending stays set: no further wakes until released
            return true;
        }
        if (e->type() == kWakeEvent) {
            // Cleared before the work starts: a message queued during the draining then posts a
            // new event and is not left lying.
            m_q->wakePending = false;
            runSent(m_q);
            // The limit gives Qt's own events a turn between batches; drainPosted wakes the queue
            // again for what remains.
            drainPosted(m_q, 200);
            deliverDueTimers(m_q);
            return true;
        }
        return QObject::event(e);
    }
    void timerEvent(QTimerEvent* e) override {
        if (!t_queueHeld) deliverTimer(m_q, e->timerId());
    }
};

void ThreadQueue::wake() {
    // Reaches a thread blocked in a wait of this platform, while the posted event reaches one
    // inside Qt's loop. It takes no lock, since some callers hold m already.
    cv.notify_all();
    Pump* p = pump.load();
    if (p && !wakePending.exchange(true)) {
        auto* e = new QEvent(kWakeEvent);
        sanitizerHandOver(e);
        QCoreApplication::postEvent(p, e);
    }
}

ThreadQueue::~ThreadQueue() {
    std::deque<std::shared_ptr<SendRequest>> pending;
    {
        std::lock_guard lock(m);
        // Taken out under the lock and answered after it, so that this queue's mutex is not held
        // while a sender's is locked.
        pending.swap(sent);
    }
    for (auto& r : pending) {
        std::lock_guard lock(r->replyTo->m);
        // Nobody will run these requests now, and a sender without a timeout would otherwise wait
        // forever.
        r->aborted = true;
        r->done = true;
        r->replyTo->cv.notify_all();
    }
    {
        std::lock_guard lock(g_queuesMutex);
        queues().erase(id);
    }
    if (Pump* p = pump.load()) {
        p->m_q = nullptr;
        p->deleteLater();
    }
}

bool threadHasQtLoop() {
    return QCoreApplication::instance() && QThread::currentThread()->eventDispatcher() != nullptr;
}

DWORD currentThreadId() {
    if (__builtin_expect(t_threadId != 0, 1)) return t_threadId;
    t_threadId = g_nextThreadId++;
    return t_threadId;
}

ThreadQueue* currentQueue() {
    // Made on the thread's first use of it and registered, so that other threads can find it by
    // id.
    if (!t_queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->id = currentThreadId();
        {
            std::lock_guard lock(g_queuesMutex);
            queues()[q->id] = q;
        }
        t_queue = q;
    }
    // Tested on every call, because a thread may use the queue before its Qt loop exists; the pump
    // is added as soon as there is one.
    if (!t_queue->pump && threadHasQtLoop()) {
        t_queue->pump = new Pump(t_queue.get());
        std::lock_guard lock(t_queue->m);
        // What arrived before the pump existed posted no Qt event, so one wake is made up for it
        // here.
        if (!t_queue->posted.empty() || !t_queue->sent.empty()) t_queue->wake();
    }
    return t_queue.get();
}

bool isGuiThread() {
    // The cast asks for a QApplication: in a program with a plain QCoreApplication no thread
    // counts as the GUI thread, and so no widgets are made.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The window of each face widget (GUI thread only): a lookup for windowOfWidget that
// costs no dynamic property per widget.
std::unordered_map<const QWidget*, HWND>& faceWindows() {
    static auto* m = new std::unordered_map<const QWidget*, HWND>;   // outlives windows destroyed at exit
    return *m;
}

void completeRequest(const std::shared_ptr<SendRequest>& r, LRESULT result, bool aborted) {
    std::lock_guard lock(r->replyTo->m);
    // The result is stored and done set under the sender's lock, so a sender that sees done also
    // sees the result.
    r->result = result;
    r->aborted = aborted;
    r->done = true;
    r->replyTo->cv.notify_all();
}

// Runs the requests other threads sent to this thread.
void runSent(ThreadQueue* q) {
    if (!q) return;
    for (;;) {
        std::shared_ptr<SendRequest> r;
        {
            std::lock_guard lock(q->m);
            if (q->sent.empty()) return;
            // The request is taken out under the lock and run without it, since fn may send
            // messages or wait in turn.
            r = q->sent.front();
            q->sent.pop_front();
        }
        LRESULT res = 0;
        bool aborted = false;
        // The window may have gone after the request was queued. The request is still completed
        // below, or the sender would hang.
        if (r->target && !IsWindow(r->target)) aborted = true;
        else res = r->fn();
        completeRequest(r, res, aborted);
    }
}

void drainPosted(ThreadQueue* q, int maxMessages) {
    for (int n = 0; q && n < maxMessages; ++n) {
        Msg msg;
        {
            std::lock_guard lock(q->m);
            if (q->posted.empty()) return;
            msg = q->posted.front();
            q->posted.pop_front();
        }
        // A quit message has no window to go to: on the GUI thread it ends Qt's event loop with
        // the given code, on others it is skipped.
        if (msg.message == WM_QUIT && msg.hwnd == 0) {
            if (isGuiThread()) QCoreApplication::exit(int(msg.wParam));
            continue;
        }
        DispatchMessage(msg);
        // Other threads block until they are answered, so they are served after each message and
        // not after the whole batch.
        runSent(q);
    }
    if (q) {
        std::lock_guard lock(q->m);
        // Reached when the limit ended the loop with messages still queued; a new wake event
        // continues later.
        if (!q->posted.empty()) q->wake();
    }
}

void deliverTimer(ThreadQueue* q, int qtTimer) {
    if (!q || steadyTimeStepped()) return;    // a stepped clock decides when timers fire
    for (TimerEntry& t : q->timers) {
        if (t.qtTimer == qtTimer) {
            t.due = tickCount64() + t.interval;
            // Copied before the call: the handler may set or kill timers, which can move or remove
            // the element t refers to. For the same reason the loop ends after the call.
            HWND h = t.hwnd;
            std::uintptr_t id = t.id;
            if (Window* w = windowFromHandle(h)) callWindowChain(w, WM_TIMER, id, 0);
            return;
        }
    }
}

// On a stepped clock: the timers of a Qt thread whose due time has passed, once each.
void deliverDueTimers(ThreadQueue* q) {
    if (!q || !q->pump || !steadyTimeStepped()) return;
    const std::uint64_t now = tickCount64();
    for (;;) {
        // The list may change in a handler: look again after each.
        auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const TimerEntry& t) { return t.due <= now; });
        if (it == q->timers.end()) return;
        // Moved past now before the handler runs, so each timer fires once per pass: at 1000, a
        // timer of 100 ms that was due at 700 runs once and is next due at 1100. Intervals are at
        // least 10, so the loop comes to an end.
        it->due = now + it->interval;
        const HWND h = it->hwnd;
        const std::uintptr_t id = it->id;
        if (Window* w = windowFromHandle(h)) callWindowChain(w, WM_TIMER, id, 0);
    }
}

} // namespace

void wakeAllThreadQueues() {
    // The queues are gathered under the map's lock and woken after it is released, so the map's
    // lock is not held while a queue's mutex is taken.
    std::vector<std::shared_ptr<ThreadQueue>> all;
    {
        std::lock_guard lock(g_queuesMutex);
        for (auto& [id, weak] : queues())
            if (auto q = weak.lock()) all.push_back(std::move(q));
    }
    for (auto& q : all) {
        { std::lock_guard lock(q->m); }   // a waiter has looked at the clock or is waiting
        q->wake();
    }
}

namespace {

// Waits for a request this thread sent, handling what is sent to it meanwhile.
void waitForReply(const std::shared_ptr<SendRequest>& r, int timeoutMs) {
    ThreadQueue* me = r->replyTo;
    QElapsedTimer clock;
    clock.start();
    std::unique_lock lock(me->m);
    while (!r->done) {
        // Serves requests from other threads during the wait. Without this, two threads sending to
        // each other would both block for good.
        if (!me->sent.empty()) {
            // runSent locks the same mutex and runs handlers, so it has to be released first.
            lock.unlock();
            runSent(me);
            lock.lock();
            continue;
        }
        if (timeoutMs >= 0) {
            qint64 left = timeoutMs - clock.elapsed();
            // Returns with done still false. The request stays in the owner's queue and may run
            // later with nobody waiting.
            if (left <= 0) return;
            me->cv.wait_for(lock, std::chrono::milliseconds(left));
        } else {
            me->cv.wait(lock);
        }
    }
}

// Queues fn for the thread that owns h; null when h is not a live window of another thread.
// The request is queued under the table lock, so that a window marked closing
// (which aborts what is queued for it under the same lock) never gets one later.
// A live window of the calling thread sets *sameThread (and *own to its object) and
// queues nothing: fn is not even copied then.
template <class F>
std::shared_ptr<SendRequest> queueRequest(HWND h, F&& fn, bool* sameThread, Window** own = nullptr) {
    {
        // A first look settles the common case of the own thread without making a queue or copying
        // fn.
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = table().find(h);
        if (!e || e->closing) return nullptr;
        if (e->thread == currentThreadId()) {
            *sameThread = true;
            if (own) *own = e->obj;
            return nullptr;
        }
    }
    // Called between the two locked sections, because it may create the queue and its pump.
    ThreadQueue* me = currentQueue();
    std::lock_guard lock(g_tableMutex);
    // Looked up afresh, since the window may have been destroyed while the lock was open.
    HandleEntry* e = table().find(h);
    if (!e || e->closing) return nullptr;
    const DWORD owner = e->thread;
    auto q = queueOf(owner);
    if (!q) return nullptr;
    auto r = std::make_shared<SendRequest>();
    r->fn = std::forward<F>(fn);
    r->target = h;
    r->replyTo = me;
    // Keeps the sender's queue alive for an answer that comes after its wait timed out.
    r->replyToKeep = t_queue;
    {
        std::lock_guard qlock(q->m);
        q->sent.push_back(r);
    }
    q->wake();
    return r;
}

// Takes the requests queued for window h out of its owner's queue (call with the table lock held).
std::vector<std::shared_ptr<SendRequest>> takeSendsTo(HWND h, DWORD owner) {
    // A request leaves the queue either here or in runSent, each time under the queue's lock, so
    // just one of them completes it.
    std::vector<std::shared_ptr<SendRequest>> taken;
    auto q = queueOf(owner);
    if (!q) return taken;
    std::lock_guard lock(q->m);
    for (auto it = q->sent.begin(); it != q->sent.end();) {
        if ((*it)->target == h) {
            taken.push_back(*it);
            it = q->sent.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// For use with the table lock held, for as long as the returned pointer is used.
HandleEntry* entryOf(HWND h) { return table().find(h); }

// ---- the widget of a face window ----------------------------------------------------------

class FaceWidget : public QWidget, public FaceLink {
public:
    FaceWidget(Window* owner, QWidget* parent) : QWidget(parent) {
        m_owner = owner;
        // Makes Qt report moves without a pressed button too, which WM_MOUSEMOVE is expected to
        // do.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
    }

    // destroy() clears m_owner, and the widget lives on until its batch is deleted; events that
    // arrive in between end here with 0.
    LRESULT send(UINT msg, WPARAM w, LPARAM l) { return m_owner ? callWindowChain(m_owner, msg, w, l) : 0; }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!m_owner) return;
        QPainter p(this);
        Window* w = m_owner;
        // The painter is lent to the window for the length of this event, so that handlers such as
        // the default WM_ERASEBKGND draw with it.
        WindowAccess::painter(w) = &p;
        WindowAccess::paintRect(w) = e->rect();
        bool erase = false;
        {
            std::lock_guard lock(g_tableMutex);
            if (HandleEntry* en = entryOf(w->hwnd())) {
                // Read and cleared before the handlers run: an InvalidateRect with erase made
                // during painting then counts for the next paint.
                erase = en->erase;
                en->erase = false;
            }
        }
        if (erase) send(WM_ERASEBKGND, 0, 0);
        send(WM_PAINT, 0, 0);
        // A handler may have destroyed the window, and possibly the object too; w must not be
        // touched then.
        if (m_owner) {
            WindowAccess::painter(w) = nullptr;
            WindowAccess::paintRect(w) = QRect();
        }
    }
    void resizeEvent(QResizeEvent*) override {
        if (!m_owner) return;
        // The bars are placed first, because the client size reported in WM_SIZE depends on them.
        layoutScrollBars(m_owner);
        QSize c = clientSizeOf(m_owner);
        send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width(), c.height()));
    }
    void moveEvent(QMoveEvent*) override { send(WM_MOVE, 0, MAKELPARAM(x(), y())); }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 1); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 2); }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint p = clippedPosition(e);
        send(WM_MOUSEMOVE, mouseKeyState(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
    }
    void wheelEvent(QWheelEvent* e) override {
        WPARAM w;
        LPARAM l;
        wheelMessage(e, &w, &l);
        send(WM_MOUSEWHEEL, w, l);
    }
    void keyPressEvent(QKeyEvent* e) override {
        noteKeyEvent(e);
        WPARAM vk = virtualKeyFromKeyEvent(*e);
        // The key and its characters are separate messages: a key without a virtual code sends no
        // WM_KEYDOWN but can still give WM_CHAR, and one event may hold several characters.
        if (vk) send(WM_KEYDOWN, vk, 1);
        for (WPARAM c : charsOfKeyEvent(e)) send(WM_CHAR, c, 1);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        noteKeyEvent(e);
        WPARAM vk = virtualKeyFromKeyEvent(*e);
        if (vk) send(WM_KEYUP, vk, LPARAM(0xC0000001));
    }
    void focusInEvent(QFocusEvent*) override { send(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override { send(WM_KILLFOCUS, 0, 0); }
    void leaveEvent(QEvent*) override { send(WM_MOUSELEAVE, 0, 0); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QPoint g = e->globalPos();
        send(WM_CONTEXTMENU, WPARAM(m_owner ? m_owner->hwnd() : 0), MAKELPARAM(g.x(), g.y()));
    }
    void closeEvent(QCloseEvent* e) override {
        // Qt must not close the widget itself. WM_CLOSE decides: the default procedure destroys
        // the window, and a handler that does nothing keeps it open.
        e->ignore();
        send(WM_CLOSE, 0, 0);
    }
    void showEvent(QShowEvent*) override {
        // Done before WM_SHOWWINDOW, so the handler finds the children's widgets in place.
        if (m_owner) makeChildrenShownWith(m_owner);    // Qt has shown the made ones already
        send(WM_SHOWWINDOW, 1, 0);
    }
    void hideEvent(QHideEvent*) override { send(WM_SHOWWINDOW, 0, 0); }

private:
    void mouse(QMouseEvent* e, int kind) {
        UINT msg;
        WPARAM w;
        LPARAM l;
        if (mouseMessage(e, kind, &msg, &w, &l)) send(msg, w, l);
    }
};

// A top-level window above all others (Qt::WindowStaysOnTopHint) or not; the
// WS_EX_TOPMOST bit follows. A shown window stays shown.
void setTopMost(Window* w, bool on) {
    {
        std::lock_guard lock(g_tableMutex);
        if (HandleEntry* e = entryOf(w->hwnd())) {
            if (on) e->exStyle |= WS_EX_TOPMOST;
            else e->exStyle &= ~DWORD(WS_EX_TOPMOST);
            // The style bits are kept both in the table and in the window's extra data, where
            // makeWidget reads them; both must change together.
            WindowAccess::extra(w)->exStyle = e->exStyle;
        }
    }
    QWidget* widget = w->madeWidget();    // a widget made later takes the flag from the style
    // Returns when the flag already has the wanted value, since setting it again would hide and
    // show the window for nothing.
    if (!widget || !widget->isWindow() || bool(widget->windowFlags() & Qt::WindowStaysOnTopHint) == on) return;
    const bool shown = widget->isVisible();
    widget->setWindowFlag(Qt::WindowStaysOnTopHint, on);   // Qt hides a window whose flags change
    if (shown) widget->show();
}

// Puts a child's widget in its place among the made widgets of its siblings, as the
// handle's child list orders them.
void stackByList(Window* w, bool fresh = false) {
    QWidget* widget = w->madeWidget();
    if (!widget || widget->isWindow()) return;
    QWidget* above = nullptr;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(w->hwnd());
        HandleEntry* p = e ? entryOf(e->parent) : nullptr;
        if (!p) return;
        const DWORD me = currentThreadId();
        // Looks upwards for the nearest sibling that has a widget. With A, B, C, D from the bottom
        // and C not made, B is put under D.
        for (HandleEntry* ce = e->listed ? entryOf(e->above) : nullptr; ce; ce = entryOf(ce->above)) {
            if (ce->thread != me || !ce->obj) continue;
            QWidget* cw = ce->obj->madeWidget();
            // stackUnder works between widgets of the same parent only.
            if (!cw || cw->parentWidget() != widget->parentWidget()) continue;
            above = cw;
            break;
        }
    }
    if (above) widget->stackUnder(above);
    else if (!fresh) widget->raise();     // a new widget is on top already
}

// Applies a position change to the window, after WM_WINDOWPOSCHANGING had its say.
bool applyWindowPos(Window* w, WINDOWPOS wp) {
    // wp is this function's own copy and the handler gets its address, so a changed position, size
    // or flag takes effect in all steps below.
    callWindowChain(w, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    // The handler may have destroyed the window; the handle is then 0 and nothing more is done.
    HWND h = w->hwnd();
    if (!h) return false;
    bool parentMade = false;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return false;
        // The entry is updated first and whether or not there is a widget: a widget made later
        // takes its geometry from here.
        if (!(wp.flags & SWP_NOMOVE)) e->rect.moveTo(wp.x, wp.y);
        if (!(wp.flags & SWP_NOSIZE)) e->rect.setSize(QSize(std::max(0, wp.cx), std::max(0, wp.cy)));
        if (wp.flags & SWP_SHOWWINDOW) e->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) e->style &= ~DWORD(WS_VISIBLE);
        // Tells whether a widget shown now would really appear: at the top level yes, for a child
        // only inside a parent that needs its children's widgets.
        if (!(e->style & WS_CHILD)) parentMade = true;
        else if (HandleEntry* p = entryOf(e->parent); p && p->thread == e->thread && p->obj)
            parentMade = childWidgetsNeeded(p->obj);
        if (!(wp.flags & SWP_NOZORDER) && e->parent) {
            HandleEntry* p = entryOf(e->parent);
            if (p) {
                // Any value that is not one of the special ones names the sibling this window goes
                // under.
                if (wp.hwndInsertAfter == HWND_BOTTOM) linkChildAtBottom(*p, h);
                else if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST ||
                         wp.hwndInsertAfter == HWND_NOTOPMOST) linkChild(*p, h);
                else linkChild(*p, h, wp.hwndInsertAfter);
            }
        }
    }
    QWidget* widget = w->madeWidget();
    // The widget is still to come, so the wish to be shown or hidden is noted for makeWidget to
    // carry out.
    if (!widget && WindowAccess::faceDue(w)) {
        WindowExtra* x = WindowAccess::extra(w);
        if (wp.flags & SWP_SHOWWINDOW) x->face = WindowExtra::Face::Shown;
        if (wp.flags & SWP_HIDEWINDOW) x->face = WindowExtra::Face::Hidden;
        // Made when it may appear: shown at the top level or inside a made parent.
        if ((wp.flags & SWP_SHOWWINDOW) && parentMade) widget = w->widget();
    }
    if (widget) {
        if (!(wp.flags & SWP_NOMOVE)) widget->move(wp.x, wp.y);
        if (!(wp.flags & SWP_NOSIZE)) widget->resize(std::max(0, wp.cx), std::max(0, wp.cy));
        if (!(wp.flags & SWP_NOZORDER)) {
            if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST) widget->raise();
            else if (wp.hwndInsertAfter == HWND_BOTTOM) widget->lower();
            else if (wp.hwndInsertAfter != HWND_NOTOPMOST) {
                Window* other = windowFromHandle(wp.hwndInsertAfter);
                // The sibling may have no widget yet; then the list in the table, already updated
                // above, gives the place.
                if (other && other->madeWidget()) widget->stackUnder(other->madeWidget());
                else if (other && WindowAccess::faceDue(other)) stackByList(w);
            }
            if (widget->isWindow() && (wp.hwndInsertAfter == HWND_TOPMOST || wp.hwndInsertAfter == HWND_NOTOPMOST))
                setTopMost(w, wp.hwndInsertAfter == HWND_TOPMOST);
        }
        if (wp.flags & SWP_SHOWWINDOW) widget->show();
        if (wp.flags & SWP_HIDEWINDOW) widget->hide();
        // Asked for only when both the move and the size flags are clear, as in a MoveWindow with
        // repaint.
        if (!(wp.flags & SWP_NOREDRAW) && !(wp.flags & (SWP_NOMOVE | SWP_NOSIZE))) widget->update();
    }
    // Sent after table and widget have changed, so handlers that ask for the position get the new
    // one.
    callWindowChain(w, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    return true;
}

// Calls fn(window) on the owner thread of h; false when h is not a live window.
template <class F>
bool onOwner(HWND h, F&& fn) {
    // On the owner thread fn runs at once, even for a window that is being destroyed. From another
    // thread the call blocks until the owner has run fn.
    if (Window* w = windowFromHandle(h)) {
        fn(w);
        return true;
    }
    if (!IsWindow(h)) return false;
    return runOnWindowThread(h, [&] {
        // Looked up again on the owner thread, because window pointers may be used only there.
        if (Window* w = windowFromHandle(h)) fn(w);
    });
}

} // namespace

// ---- Window ------------------------------------------------------------------------------

Window::Window() : m_extra(new WindowExtra) {}

Window::~Window() {
    if (m_hwnd) {
        // The object is being deleted already; with the flag left on, destroy() would delete it
        // again.
        m_extra->ownedByHandle = false;
        // In this destructor the derived part is gone and virtual calls reach Window's own
        // versions. A class that wants its last messages calls destroy() in its own destructor, as
        // Button does.
        if (GetWindowThreadId(m_hwnd) == currentThreadId()) destroy();
        else runOnWindowThread(m_hwnd, [this] { destroy(); });
    }
    delete m_extra;
}

QWidget* Window::createWidget(QWidget* parent) { return new FaceWidget(this, parent); }

bool Window::create(HWND parent, const QRect& rect, DWORD style, int id, const QString& text, bool messageOnly) {
    if (m_hwnd) return false;
    // The thread's queue must exist before the handle does, or a send from another thread would
    // find no queue to go to.
    currentQueue();
    DWORD me = currentThreadId();
    bool parentFace = false;
    QWidget* parentWidget = nullptr;    // made already
    if (parent) {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* p = entryOf(parent);
        if (!p || p->closing) return false;
        // A child has to live on its parent's thread, since widgets and lists are handled there
        // without further locking. A top-level window may have a parent on another thread.
        if ((style & WS_CHILD) && p->thread != me) return false;
        if (p->thread == me && p->obj) {
            // Reads the member directly, so that creating a child does not make the parent's
            // widget.
            parentWidget = p->obj->m_widget;
            parentFace = parentWidget || p->obj->m_faceDue;
        }
    } else if (style & WS_CHILD) {
        return false;
    }
    HWND h = 0;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry e;
        e.obj = this;
        e.thread = me;
        e.parent = parent;
        e.id = id;
        // The window starts as not visible; applyWindowPos below sets the bit after WM_CREATE,
        // when the window is ready to be shown.
        e.style = style & ~DWORD(WS_VISIBLE);
        e.exStyle = m_extra->exStyle;
        e.className = m_extra->className;
        e.rect = rect;
        e.text = text;
        h = table().add(e);
        if (parent)
            if (HandleEntry* p = entryOf(parent)) linkChild(*p, h);
    }
    m_hwnd = h;
    m_thread = me;
    // A flag with its own lifetime, so those who hold it can ask after the window even when the
    // object is gone.
    m_extra->live = std::make_shared<std::atomic<bool>>(true);
    // Without a face the window exists in the table alone. That holds for message-only windows,
    // for threads other than the GUI thread and for children of faceless parents.
    if (!messageOnly && isGuiThread() && (!parent || parentFace)) {
        m_faceDue = true;
        m_extra->laidBars = style & (WS_HSCROLL | WS_VSCROLL);
        if (!m_faceOnDemand) {
            m_extra->face = WindowExtra::Face::AsMade;
            widget();
        }
        // Until it comes, what Qt would do with it: a child made while its parent is not
        // shown is shown with it.
        m_extra->face = (style & WS_CHILD) && !(parentWidget && parentWidget->isVisible())
                            ? WindowExtra::Face::WithParent : WindowExtra::Face::Hidden;
    }
    // WM_CREATE can refuse the window with -1. It can also destroy it, which is why m_hwnd is
    // tested in each step after this.
    if (callWindowChain(this, WM_CREATE, 0, 0) == -1) {
        destroy();
        return false;
    }
    // A made parent shows such a child with it: its widget is needed now.
    if (m_hwnd && m_faceDue && parentWidget && (style & WS_CHILD) && m_extra->face == WindowExtra::Face::WithParent &&
        childWidgetsNeeded(windowFromHandle(parent)))
        widget();
    if (m_hwnd && (style & WS_VISIBLE)) {
        WINDOWPOS wp{m_hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW};
        applyWindowPos(this, wp);
    }
    // False as well when a handler destroyed the window while it was being shown.
    return m_hwnd != 0;
}

namespace {
// The parent whose children are being made bottom first, with none of them made before:
// each new widget is on top of the ones before it, in its place already.
thread_local HWND t_childrenInOrder = 0;
} // namespace

// Makes the widgets of the children that show with w, bottom first.
void makeChildrenShownWith(Window* w) {
    const HWND h = w->hwnd();
    std::vector<HWND> kids;
    bool inOrder = false;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return;
        // With no child made so far, making them bottom first gives the right order by itself and
        // saves a search per child.
        inOrder = e->madeChildren == 0;
        const DWORD me = currentThreadId();
        forEachChild(*e, [&](HWND c, HandleEntry& ce) {
            if (ce.closing || ce.thread != me || !ce.obj || !(ce.style & WS_CHILD)) return false;
            // Children hidden on purpose are left without a widget until someone shows them or
            // asks for it.
            if (WindowAccess::faceDue(ce.obj) && WindowAccess::extra(ce.obj)->face != WindowExtra::Face::Hidden)
                kids.push_back(c);
            return false;
        });
    }
    if (kids.empty()) return;
    // Saved because making a child can come back here for the child's own children.
    const HWND saved = t_childrenInOrder;
    t_childrenInOrder = inOrder ? h : 0;
    for (HWND c : kids)
        if (Window* cw = windowFromHandle(c)) cw->widget();
    t_childrenInOrder = saved;
}

// True when a child of w shown now must have its widget: w's widget is made and either
// shows or does not make its children itself when it shows.
bool childWidgetsNeeded(Window* w) {
    // applyWindowPos calls this with the table lock held, so it must only read and must not make a
    // widget.
    QWidget* face = w ? w->madeWidget() : nullptr;
    return face && (!WindowAccess::extra(w)->showsChildren || face->isVisible());
}

QWidget* Window::makeWidget() const {
    auto* self = const_cast<Window*>(this);
    if (!m_hwnd || !m_faceDue) return m_widget;
    // Widgets belong to the owning thread, so another thread asks it to make the widget and waits
    // for the pointer.
    if (m_thread != currentThreadId()) {
        QWidget* made = nullptr;
        runOnWindowThread(m_hwnd, [&] { made = self->widget(); });
        return made;
    }
    const HWND h = m_hwnd;
    HWND parent = 0;
    DWORD style = 0;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return nullptr;
        parent = e->parent;
        style = e->style;
    }
    QWidget* parentWidget = nullptr;
    if (style & WS_CHILD) {
        Window* p = windowFromHandle(parent);
        // Asking the parent for its widget makes it if needed, and so on upwards to the top-level
        // window.
        parentWidget = p ? p->widget() : nullptr;
        // Making the parent may have made its children as well; a second widget for this window
        // must not follow.
        if (m_widget || !m_faceDue) return m_widget;     // its parent made it
        if (!parentWidget) {
            // A child whose parent has no widget gives up its own for good and stays a window in
            // the table.
            self->m_faceDue = false;
            return nullptr;
        }
    }
    // Cleared before createWidget, so a call to widget() from within it returns instead of
    // starting over.
    self->m_faceDue = false;
    QWidget* w = self->createWidget(parentWidget);
    self->m_widget = w;
    QRect rect;
    QString text;
    bool stack = false;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (e) {
            // Read again, because createWidget may run foreign code that changes the position,
            // style or text.
            style = e->style;
            rect = e->rect;
            text = e->text;
        }
        // The first made child has nothing to be sorted against. The count goes up here and down
        // again in destroy().
        if (HandleEntry* p = (style & WS_CHILD) && e ? entryOf(e->parent) : nullptr) stack = p->madeChildren++ > 0;
    }
    w->setAttribute(Qt::WA_DontShowOnScreen, false);
    w->setGeometry(rect);
    if (!(style & WS_CHILD)) w->setWindowTitle(text);
    if (style & WS_DISABLED) setFaceEnabled(w, false);
    // From here on windowOfWidget can lead from this widget, or one inside it, back to the window.
    faceWindows()[w] = h;
    // A top-level window's widget names its handle (dialogs are found by it).
    if (!(style & WS_CHILD)) w->setProperty("kuvHwnd", QVariant::fromValue(uint(h)));
    if (!(style & WS_CHILD)) {
        // A pop-up without a caption has no frame; WS_EX_TOPMOST keeps it above all windows.
        Qt::WindowFlags f = w->windowFlags();
        if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
        if (m_extra->exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
        // Set only on a difference, and before the widget is shown, since Qt hides a window whose
        // flags change.
        if (f != w->windowFlags()) w->setWindowFlags(f);
    }
    initScrollBars(self);
    if (m_extra->font) w->setFont(fontFromHandle(m_extra->font));
    if (m_extra->redrawOff) w->setUpdatesEnabled(false);
    if (m_extra->cursor != IDC_ARROW) SetWindowCursor(h, m_extra->cursor);
    // Skipped while the parent makes its children in list order, where each new widget is on top
    // rightly.
    if (stack && parent != t_childrenInOrder) stackByList(self, true);
    // The children that show with it: a face of this platform makes them when it shows;
    // another widget needs them now, before it shows (Qt shows them with it).
    m_extra->showsChildren = dynamic_cast<FaceWidget*>(w) != nullptr;
    if (!m_extra->showsChildren) makeChildrenShownWith(self);
    // Showing comes last, so that the first show has the geometry, flags, font and order set
    // above.
    switch (m_extra->face) {
    case WindowExtra::Face::AsMade:
        break;
    case WindowExtra::Face::Shown:
        w->show();
        break;
    case WindowExtra::Face::Hidden:
        // An explicit hide() is needed: Qt shows a child together with its parent unless it was
        // hidden expressly.
        if (parentWidget) w->hide();     // not shown with its parent
        break;
    case WindowExtra::Face::WithParent:
        if (parentWidget && parentWidget->isVisible()) w->show();
        break;
    }
    // Returns the member and not w, as showing runs handlers that may have destroyed the window.
    return m_widget;
}

// When the widget is not made yet the wish is noted, and makeWidget follows it.
void Window::hideFace() {
    if (m_widget) m_widget->hide();
    else if (m_faceDue) m_extra->face = WindowExtra::Face::Hidden;
}

void setFaceEnabled(QWidget* w, bool enable) {
    w->setEnabled(enable);
    // With no assistive tool active, the accessible interface is taken out of Qt's cache, so that
    // one does not stay behind for each widget switched.
    if (!QAccessible::isActive())
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

QSize keptSize(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e ? e->rect.size() : QSize();
}

namespace {

// The widgets of destroyed windows of this thread, hidden, deleted together by one
// deferred delete (of the batch) at the loop level they went at: one posted event per
// batch instead of one per widget, since Qt scans its posted events on every post it
// may compress and on every deletion of an object with events still posted.
class RetiredWidgets final : public QObject {
public:
    explicit RetiredWidgets(int level) : m_level(level) {}
    ~RetiredWidgets() override {
        // The next retired widget must start a new batch and not go into this one.
        if (t_current == this) t_current = nullptr;
        // The pointer is null when a widget went earlier, for example together with its parent, so
        // nothing is deleted twice.
        for (const QPointer<QWidget>& w : m_widgets) delete w.data();
    }
    static void retire(QWidget* w) {
        const int level = QThread::currentThread()->loopLevel();
        // Qt carries out a deferred delete only at the loop level where it was asked for or
        // further out. Widgets retired inside a nested loop therefore need a batch of their own.
        if (!t_current || t_current->m_level != level) {
            t_current = new RetiredWidgets(level);
            t_current->deleteLater();
        }
        t_current->m_widgets.emplace_back(w);
    }

private:
    static thread_local RetiredWidgets* t_current;
    int m_level;
    std::vector<QPointer<QWidget>> m_widgets;
};

thread_local RetiredWidgets* RetiredWidgets::t_current = nullptr;

} // namespace

void Window::destroy() {
    HWND h = m_hwnd;
    if (!h) return;
    std::vector<HWND> children;
    std::vector<std::shared_ptr<SendRequest>> aborted;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        // A handler that calls destroy() again while this one runs returns here.
        if (!e || e->closing) return;
        e->closing = true;
        // Stops a widget from being made for a window that is on its way out.
        m_faceDue = false;
        if (m_extra->live) m_extra->live->store(false, std::memory_order_release);
        // A copy, since each child takes itself out of the list as it is destroyed.
        children = childrenBottomFirst(*e);
        // Taken under the same lock that sets closing: no request can slip in between and be left
        // unanswered.
        aborted = takeSendsTo(h, e->thread);
    }
    for (auto& r : aborted) completeRequest(r, 0, true);
    captureWindowGone(h);
    // The parent hears WM_DESTROY before its children go, so a handler can still read values from
    // its controls.
    callWindowChain(this, WM_DESTROY, 0, 0);
    for (HWND c : children) {
        // A child that a handler has destroyed already is no longer found and is passed over.
        if (Window* cw = windowFromHandle(c)) cw->destroy();
    }
    // Comes after WM_DESTROY, so timers that were set in its handler are removed too.
    if (ThreadQueue* q = currentQueue()) {
        for (auto it = q->timers.begin(); it != q->timers.end();) {
            if (it->hwnd == h) {
                if (it->qtTimer && q->pump) q->pump.load()->killTimer(it->qtTimer);
                it = q->timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The last message of the window, sent when its children are gone but its handle still works.
    callWindowChain(this, WM_NCDESTROY, 0, 0);
    m_extra->subclasses.clear();
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (e && e->parent)
            if (HandleEntry* p = entryOf(e->parent)) {
                unlinkChild(*p, *e);
                // Matches the increment in makeWidget, so it is done only when this child's widget
                // was made.
                if (m_widget && (e->style & WS_CHILD) && p->madeChildren > 0) --p->madeChildren;
            }
        // Frees the entry; e points to nothing from here on.
        table().erase(h);
    }
    m_hwnd = 0;
    m_thread = 0;
    if (m_widget) {
        // Cleared before the hide below, so that hiding and later events send nothing to this
        // window.
        if (FaceLink* f = dynamic_cast<FaceLink*>(m_widget)) f->m_owner = nullptr;
        dropScrollBars(this);
        QWidget* w = m_widget;
        m_widget = nullptr;
        faceWindows().erase(w);
        // Hidden now and kept by its parent until the batch goes: a widget taken from its
        // parent one by one walks the whole focus chain of the page each time.
        w->hide();
        RetiredWidgets::retire(w);
    }
    if (m_extra->ownedByHandle) {
        m_extra->ownedByHandle = false;
        // While depth is raised a call on this object is still running, and the one who raised it
        // deletes the object. Otherwise it ends here and no member may be used afterwards.
        if (m_extra->depth > 0) m_extra->pendingDelete = true;
        else delete this;
    }
}

bool Window::isWindow() const { return m_hwnd && IsWindow(m_hwnd); }

std::shared_ptr<const std::atomic<bool>> Window::liveness() const {
    // One shared flag that stays false, for objects without a window, so callers need no null
    // test.
    static const auto gone = std::make_shared<const std::atomic<bool>>(false);
    return m_hwnd && m_extra->live ? std::shared_ptr<const std::atomic<bool>>(m_extra->live) : gone;
}

LRESULT Window::windowProc(UINT msg, WPARAM w, LPARAM l) { return defWindowProc(msg, w, l); }

LRESULT Window::defWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFONT:
        // Kept in the extra data even without a widget; makeWidget applies it later, and
        // WM_GETFONT answers from it.
        m_extra->font = HFONT(wParam);
        if (m_widget) {
            m_widget->setFont(fontFromHandle(m_extra->font));
            if (LOWORD(std::uintptr_t(lParam))) m_widget->update();
        }
        return 0;
    case WM_GETFONT:
        return LRESULT(m_extra->font);
    case WM_SETREDRAW:
        m_extra->redrawOff = wParam == 0;
        if (m_widget) {
            m_widget->setUpdatesEnabled(wParam != 0);
        }
        return 0;
    case WM_SETTEXT: {
        // Text messages carry a pointer to a QString and not to a character buffer; null stands
        // for empty text.
        const QString text = lParam ? *reinterpret_cast<const QString*>(lParam) : QString();
        std::lock_guard lock(g_tableMutex);
        if (HandleEntry* e = entryOf(m_hwnd)) e->text = text;
        if (m_widget && m_widget->isWindow()) m_widget->setWindowTitle(text);
        return 1;
    }
    case WM_GETTEXT: {
        QString text = GetWindowText(m_hwnd);
        if (!lParam || wParam == 0) return 0;
        // wParam counts the closing null as in Win32: with 5, the text "Hello" becomes "Hell" and
        // the result is 4.
        if (qsizetype(wParam) - 1 < text.size()) text.truncate(qsizetype(wParam) - 1);
        *reinterpret_cast<QString*>(lParam) = text;
        return text.size();
    }
    case WM_GETTEXTLENGTH:
        return GetWindowText(m_hwnd).size();
    case WM_CLOSE:
        destroy();
        return 0;
    case WM_ERASEBKGND:
        if (m_painter && m_widget) m_painter->fillRect(m_widget->rect(), m_widget->palette().window());
        return 1;
    default:
        return 0;
    }
}

// ---- shared inside the platform ---------------------------------------------------------------

Window* windowOfWidget(QWidget* w) {
    // Goes up from w to the nearest widget that is a window's face, so a part inside a composite
    // widget leads to the window around it.
    const auto& faces = faceWindows();
    for (; w; w = w->parentWidget()) {
        const auto it = faces.find(w);
        if (it != faces.end())
            if (Window* win = windowFromHandle(it->second)) return win;
    }
    return nullptr;
}

// Changes the bits in the table only: no message is sent and the widget is left alone.
void setStyleBits(HWND h, DWORD bits, bool on) {
    std::lock_guard lock(g_tableMutex);
    if (HandleEntry* e = entryOf(h)) {
        if (on) e->style |= bits;
        else e->style &= ~bits;
    }
}

QString GetClassName(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e ? e->className : QString();
}

// ---- by handle --------------------------------------------------------------------------------

bool IsWindow(HWND h) {
    if (!h) return false;
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e && !e->closing;
}

Window* windowFromHandle(HWND h) {
    if (!h) return nullptr;
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    // Windows of other threads give null because their objects may not be touched from here. A
    // closing window is still returned, unlike in IsWindow, so its last messages can be handled.
    if (!e || e->thread != currentThreadId()) return nullptr;
    return e->obj;
}

DWORD GetWindowThreadId(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e ? e->thread : 0;
}

LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
    bool same = false;
    Window* own = nullptr;
    auto r = queueRequest(h, [h, msg, w, l]() -> LRESULT {
        // Looked up when the request runs, on the owner's thread, and not when it is sent.
        Window* win = windowFromHandle(h);
        return win ? callWindowChain(win, msg, w, l) : 0;
    }, &same, &own);
    if (same) return own ? callWindowChain(own, msg, w, l) : 0;
    // No such window, or one that is closing. The result is 0 too when the window goes before the
    // request has run.
    if (!r) return 0;
    waitForReply(r, -1);
    return r->result;
}

bool SendMessageTimeout(HWND h, UINT msg, WPARAM w, LPARAM l, int timeoutMs, LRESULT* result) {
    bool same = false;
    Window* own = nullptr;
    auto r = queueRequest(h, [h, msg, w, l]() -> LRESULT {
        Window* win = windowFromHandle(h);
        return win ? callWindowChain(win, msg, w, l) : 0;
    }, &same, &own);
    if (same) {
        if (!own) return false;
        // On the own thread the call is direct and the timeout does not apply.
        LRESULT res = callWindowChain(own, msg, w, l);
        if (result) *result = res;
        return true;
    }
    if (!r) return false;
    waitForReply(r, timeoutMs);
    // After a timeout the owner may be writing the answer at this moment, so the outcome is read
    // under the lock.
    std::lock_guard lock(r->replyTo->m);
    if (!r->done || r->aborted) return false;
    if (result) *result = r->result;
    return true;
}

bool SendNotifyMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // Runs at once for a window of the calling thread; for one of another thread it posts and does
    // not wait.
    if (GetWindowThreadId(h) == currentThreadId()) {
        if (!IsWindow(h)) return false;
        SendMessage(h, msg, w, l);
        return true;
    }
    return PostMessage(h, msg, w, l);
}

bool PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
    DWORD owner;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e || e->closing) return false;
        owner = e->thread;
    }
    auto q = queueOf(owner);
    if (!q) return false;
    {
        std::lock_guard lock(q->m);
        // Pointers in wParam or lParam must stay good until the message is handled, which may be
        // long after this returns.
        q->posted.push_back(Msg{h, msg, w, l, tickCount64()});
    }
    q->wake();
    return true;
}

bool DestroyWindow(HWND h) {
    // False for a window already closing, so a second call during its destruction does nothing.
    if (!IsWindow(h)) return false;
    return onOwner(h, [](Window* w) { w->destroy(); });
}

HWND GetParent(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e ? e->parent : 0;
}

int GetDlgCtrlID(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e ? e->id : 0;
}

HWND GetDlgItem(HWND parent, int id) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* p = entryOf(parent);
    if (!p) return 0;
    HWND found = 0;
    // Looks at direct children only. When several share an id, the bottom one is found, which is
    // the first created unless the order was changed.
    forEachChild(*p, [&](HWND c, HandleEntry& e) {
        if (e.closing || e.id != id) return false;
        found = c;
        return true;
    });
    return found;
}

std::vector<HWND> GetChildWindows(HWND parent) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* p = entryOf(parent);
    if (!p) return {};
    std::vector<HWND> v = childrenBottomFirst(*p);
    // The list runs from the bottom; callers get the topmost child first.
    std::reverse(v.begin(), v.end());
    return v;
}

long GetWindowLong(HWND h, int index) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    if (!e) return 0;
    switch (index) {
    // Passing through a signed 32-bit value makes a style with the highest bit set negative,
    // whatever the size of long; callers cast back to DWORD.
    case GWL_STYLE: return long(std::int32_t(e->style));
    case GWL_EXSTYLE: return long(std::int32_t(e->exStyle));
    case GWL_ID: return e->id;
    default: return 0;
    }
}

long SetWindowLong(HWND h, int index, long value) {
    long old = 0;
    bool enableChanged = false, enabled = true, styleChanged = false;
    STYLESTRUCT ss;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return 0;
        if (index == GWL_STYLE) {
            old = long(std::int32_t(e->style));
            DWORD nv = DWORD(value);
            // The exclusive or leaves the bits that differ, so the widget is switched only when
            // WS_DISABLED itself changed.
            enableChanged = ((e->style ^ nv) & WS_DISABLED) != 0;
            enabled = !(nv & WS_DISABLED);
            ss = {e->style, nv};
            styleChanged = e->style != nv;
            e->style = nv;
        } else if (index == GWL_EXSTYLE) {
            old = long(std::int32_t(e->exStyle));
            ss = {e->exStyle, DWORD(value)};
            styleChanged = e->exStyle != DWORD(value);
            e->exStyle = DWORD(value);
        } else if (index == GWL_ID) {
            old = e->id;
            // A new id is only stored; no message goes out for it.
            e->id = int(value);
        }
    }
    // The widget and the handlers follow after the lock is released, because they read the table
    // themselves.
    if (enableChanged) onOwner(h, [&](Window* w) { if (w->madeWidget()) setFaceEnabled(w->madeWidget(), enabled); });
    if (styleChanged) onOwner(h, [&](Window* w) {
        // Brings the window's own copy in line with the table before handlers see the message.
        WindowAccess::extra(w)->exStyle = DWORD(GetWindowLong(h, GWL_EXSTYLE));
        callWindowChain(w, WM_STYLECHANGED, WPARAM(std::intptr_t(index)), LPARAM(&ss));
    });
    return old;
}

bool ShowWindow(HWND h, int cmd) {
    // The result is the window's own visible bit from before the call; hidden parents do not count
    // in it.
    bool wasVisible = (GetWindowLong(h, GWL_STYLE) & WS_VISIBLE) != 0;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (cmd == SW_HIDE ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    if (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE) flags |= SWP_NOACTIVATE;
    onOwner(h, [&](Window* w) {
        WINDOWPOS wp{h, 0, 0, 0, 0, 0, flags};
        applyWindowPos(w, wp);
    });
    return wasVisible;
}

bool IsWindowVisible(HWND h) {
    std::lock_guard lock(g_tableMutex);
    for (HandleEntry* e = entryOf(h); e; e = e->parent ? entryOf(e->parent) : nullptr) {
        // Each window up the chain must be visible: a shown child of a hidden parent gives false.
        if (!(e->style & WS_VISIBLE) || e->closing) return false;
        if (!e->parent) break;
    }
    return entryOf(h) != nullptr;
}

bool EnableWindow(HWND h, bool enable) {
    bool wasDisabled = false;
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return false;
        wasDisabled = (e->style & WS_DISABLED) != 0;
        if (enable) e->style &= ~DWORD(WS_DISABLED);
        else e->style |= WS_DISABLED;
    }
    // Nothing changes, so no WM_ENABLE is sent: for example when a disabled window is disabled
    // again.
    if (wasDisabled == !enable) return wasDisabled;
    onOwner(h, [&](Window* w) {
        if (w->madeWidget()) setFaceEnabled(w->madeWidget(), enable);
        callWindowChain(w, WM_ENABLE, enable ? 1 : 0, 0);
    });
    return wasDisabled;
}

bool IsWindowEnabled(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    // Looks at the window's own bit and not at its parents.
    return e && !(e->style & WS_DISABLED);
}

bool MoveWindow(HWND h, int x, int y, int cx, int cy, bool repaint) {
    return SetWindowPos(h, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    bool ok = false;
    onOwner(h, [&](Window* w) {
        WINDOWPOS wp{h, insertAfter, x, y, cx, cy, flags};
        ok = applyWindowPos(w, wp);
    });
    return ok;
}

bool GetClientRect(HWND h, QRect* r) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    if (!e || !r) return false;
    QSize size = e->rect.size();
    // The object and its widget may be read on the owner thread only; from other threads the size
    // comes from the entry.
    if (e->thread == currentThreadId() && e->obj) {
        // A made widget gives its real client size. For one still to be made, the size is worked
        // out from the stored rectangle and the style.
        if (e->obj->madeWidget()) size = clientSizeFor(e->obj, e->style);
        else if (WindowAccess::faceDue(e->obj)) size = clientSizeWithin(e->obj, size, e->style);
    }
    *r = QRect(QPoint(0, 0), size);
    return true;
}

QPoint ClientToScreen(HWND h, QPoint p) {
    QPoint out = p;
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    const DWORD me = currentThreadId();
    // Windows whose widget is not made sit where their rectangles say inside the nearest made one.
    for (; e; e = e->parent ? entryOf(e->parent) : nullptr) {
        // A made widget knows its place on the screen. A child at (10, 20) without a widget in
        // such a parent adds (10, 20) and lets the parent's widget map the point.
        if (e->thread == me && e->obj && e->obj->madeWidget()) return e->obj->madeWidget()->mapToGlobal(out);
        if (!(e->thread == me && e->obj && WindowAccess::faceDue(e->obj))) {
            for (; e; e = e->parent ? entryOf(e->parent) : nullptr) out += e->rect.topLeft();
            return out;
        }
        out += e->rect.topLeft();
        // The stored position of a top-level window is on the screen already, so the sum ends with
        // it.
        if (!(e->style & WS_CHILD)) break;
    }
    return out;
}

QPoint ScreenToClient(HWND h, QPoint p) {
    // Subtracting the client origin is the reverse of ClientToScreen, since both only shift the
    // point.
    QPoint origin = ClientToScreen(h, QPoint(0, 0));
    return p - origin;
}

bool GetWindowRect(HWND h, QRect* r) {
    QRect client;
    if (!r || !GetClientRect(h, &client)) return false;
    *r = QRect(ClientToScreen(h, QPoint(0, 0)), client.size());
    return true;
}

bool InvalidateRect(HWND h, const QRect* r, bool erase) {
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return false;
        // Kept until the next paint; a later call without erase does not take it back.
        if (erase) e->erase = true;
    }
    QRect area = r ? *r : QRect();
    return onOwner(h, [&](Window* w) {
        QWidget* face = w->madeWidget();     // one made later paints whole
        if (!face) return;
        // No rectangle, or one with zero width and height, repaints the whole widget.
        if (area.isNull()) face->update();
        else face->update(area);
    });
}

bool UpdateWindow(HWND h) {
    // repaint() paints before it returns, whereas InvalidateRect leaves it to the event loop.
    return onOwner(h, [](Window* w) { if (w->madeWidget()) w->madeWidget()->repaint(); });
}

HWND SetFocus(HWND h) {
    // Read before the change, as the focus handlers run inside setFocus.
    HWND old = GetFocus();
    // Uses widget() and not madeWidget(), so a window whose widget is still due gets it now in
    // order to take the focus.
    onOwner(h, [](Window* w) { if (w->widget()) w->widget()->setFocus(Qt::OtherFocusReason); });
    return old;
}

HWND GetFocus() {
    Window* w = windowOfWidget(QApplication::focusWidget());
    return w ? w->hwnd() : 0;
}

bool SetWindowText(HWND h, const QString& text) {
    {
        std::lock_guard lock(g_tableMutex);
        HandleEntry* e = entryOf(h);
        if (!e) return false;
        // Stored before WM_SETTEXT is sent, so handlers that call GetWindowText, as Button does,
        // get the new text.
        e->text = text;
    }
    onOwner(h, [&](Window* w) {
        if (w->madeWidget() && w->madeWidget()->isWindow()) w->madeWidget()->setWindowTitle(text);
        callWindowChain(w, WM_SETTEXT, 0, LPARAM(&text));
    });
    return true;
}

QString GetWindowText(HWND h) {
    std::lock_guard lock(g_tableMutex);
    HandleEntry* e = entryOf(h);
    return e ? e->text : QString();
}

// ---- timers ---------------------------------------------------------------------------------

bool SetTimer(HWND h, std::uintptr_t id, UINT elapseMs) {
    // Shorter intervals are raised to 10 ms, also to keep the loops over due timers from running
    // without end.
    if (elapseMs < 10) elapseMs = 10;
    bool ok = false;
    onOwner(h, [&](Window* w) {
        ThreadQueue* q = currentQueue();
        for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
            // Setting a timer with an id in use replaces the old one, whose interval and due time
            // are dropped.
            if (it->hwnd == w->hwnd() && it->id == id) {
                if (it->qtTimer && q->pump) q->pump.load()->killTimer(it->qtTimer);
                q->timers.erase(it);
                break;
            }
        }
        TimerEntry t;
        t.hwnd = w->hwnd();
        t.id = id;
        t.interval = elapseMs;
        t.due = tickCount64() + elapseMs;
        // On a Qt thread the pump gets a Qt timer, which deliverTimer leads back to this entry. On
        // others GetMessage goes by the due time.
        if (q->pump) t.qtTimer = q->pump.load()->startTimer(int(elapseMs), Qt::PreciseTimer);
        q->timers.push_back(t);
        q->cv.notify_all();
        ok = true;
    });
    return ok;
}

bool KillTimer(HWND h, std::uintptr_t id) {
    bool found = false;
    auto kill = [&] {
        ThreadQueue* q = currentQueue();
        for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
            if (it->hwnd == h && it->id == id) {
                if (it->qtTimer && q->pump) q->pump.load()->killTimer(it->qtTimer);
                q->timers.erase(it);
                found = true;
                return;
            }
        }
    };
    // Timers are in their thread's own list, so the removal must run there. For a handle that is
    // gone, the calling thread's list is searched.
    if (GetWindowThreadId(h) == currentThreadId() || !GetWindowThreadId(h)) kill();
    else runOnWindowThread(h, kill);
    return found;
}

// ---- thread queues -----------------------------------------------------------------------------

DWORD GetCurrentThreadId() { return currentThreadId(); }

bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM w, LPARAM l) {
    // Fails for a thread that has not used its queue yet, as there is nothing to post to.
    auto q = queueOf(threadId);
    if (!q) return false;
    {
        std::lock_guard lock(q->m);
        q->posted.push_back(Msg{0, msg, w, l, tickCount64()});
    }
    q->wake();
    return true;
}

void PostQuitMessage(int exitCode) { PostThreadMessage(currentThreadId(), WM_QUIT, WPARAM(exitCode), 0); }

namespace {

bool matches(const Msg& m, HWND filter, UINT lo, UINT hi) {
    if (filter && m.hwnd != filter) return false;
    // Two zeros mean every message; otherwise both limits belong to the range.
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// Takes the next message for the calling thread: posted first (WM_QUIT in its
// place), then due timers. False when there is none.
bool takeMessage(ThreadQueue* q, Msg* out, HWND filter, UINT lo, UINT hi, bool remove) {
    {
        std::lock_guard lock(q->m);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            // WM_QUIT passes any filter, or a filtered loop could not be ended.
            if (it->message == WM_QUIT || matches(*it, filter, lo, hi)) {
                *out = *it;
                if (remove) q->posted.erase(it);
                return true;
            }
        }
    }
    // Threads with a pump get their timers from Qt, so taking them here as well would deliver them
    // twice.
    if (!q->pump) {
        std::uint64_t now = tickCount64();
        for (TimerEntry& t : q->timers) {
            Msg m{t.hwnd, WM_TIMER, t.id, 0, now};
            if (t.due <= now && matches(m, filter, lo, hi)) {
                // Only taking the message moves the due time; looking without removing finds the
                // same timer again. Missed intervals are not made up for.
                if (remove) t.due = now + t.interval;
                *out = m;
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool PeekMessage(Msg* msg, HWND filter, UINT lo, UINT hi, UINT removeFlag) {
    ThreadQueue* q = currentQueue();
    // Requests from other threads are handled inside this call and do not come back as messages.
    runSent(q);
    return takeMessage(q, msg, filter, lo, hi, removeFlag & PM_REMOVE);
}

int GetMessage(Msg* msg, HWND filter, UINT lo, UINT hi) {
    if (!msg) return -1;
    ThreadQueue* q = currentQueue();
    for (;;) {
        runSent(q);
        // The loop of the caller ends on 0, which stands for WM_QUIT.
        if (takeMessage(q, msg, filter, lo, hi, true)) return msg->message == WM_QUIT ? 0 : 1;
        std::unique_lock lock(q->m);
        // Something may have arrived between takeMessage and the lock. It is looked for once more,
        // since its notification has already passed and the wait would miss it.
        if (!q->sent.empty()) continue;
        bool havePosted = false;
        for (const Msg& m : q->posted)
            if (m.message == WM_QUIT || matches(m, filter, lo, hi)) havePosted = true;
        if (havePosted) continue;
        // The earliest due time limits the wait; without timers the thread sleeps until it is
        // notified.
        std::uint64_t next = UINT64_MAX;
        if (!q->pump)
            for (const TimerEntry& t : q->timers) next = std::min(next, t.due);
        if (next == UINT64_MAX) {
            q->cv.wait(lock);
        } else {
            std::uint64_t now = tickCount64();
            if (next > now) q->cv.wait_for(lock, std::chrono::milliseconds(next - now));
        }
    }
}

LRESULT DispatchMessage(const Msg& msg) {
    if (!msg.hwnd) return 0;
    Window* w = windowFromHandle(msg.hwnd);
    // Posted messages may outlive their window. Handles are not used again, so a late one cannot
    // reach another window.
    if (!w || !IsWindow(msg.hwnd)) return 0;
    return callWindowChain(w, msg.message, msg.wParam, msg.lParam);
}

bool waitHandlingSent(const std::function<bool()>& done, int timeoutMs) {
    ThreadQueue* q = currentQueue();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        runSent(q);
        // Tested at least once, so a timeout of 0 asks without waiting.
        if (done()) return true;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs) return false;
        std::unique_lock lock(q->m);
        // done may become true without a notification, so it is asked again every 5 ms at the
        // latest.
        if (q->sent.empty()) q->cv.wait_for(lock, std::chrono::milliseconds(5));
    }
}

bool runOnWindowThread(HWND h, const std::function<void()>& fn) {
    bool same = false;
    // A reference to fn is enough, because this function does not return before the request is
    // finished or aborted.
    auto r = queueRequest(h, [&fn]() -> LRESULT {
        fn();
        return 1;
    }, &same);
    if (same) {
        fn();
        return true;
    }
    if (!r) return false;
    waitForReply(r, -1);
    // False when the window went before fn could run.
    return !r->aborted;
}

void processPending(int maxMs) {
    QElapsedTimer clock;
    clock.start();
    ThreadQueue* q = currentQueue();
    do {
        runSent(q);
        if (QCoreApplication::instance() && QThread::currentThread()->eventDispatcher())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // With a pump, what is queued is drained directly and need not wait for the wake event.
        if (q->pump) {
            runSent(q);
            drainPosted(q, 1000);
            deliverDueTimers(q);
        } else {
            Msg m;
            while (takeMessage(q, &m, 0, 0, 0, true)) {
                if (m.message == WM_QUIT) break;
                DispatchMessage(m);
            }
        }
        bool idle;
        {
            std::lock_guard lock(q->m);
            idle = q->posted.empty() && q->sent.empty();
        }
        // With maxMs of 0 or less this returns at the first idle moment; with a positive value it
        // goes on for that time even when idle.
        if (idle && maxMs <= 0) return;
        if (maxMs > 0 && clock.elapsed() >= maxMs) return;
        if (idle) QThread::msleep(1);
    } while (true);
}

// ---- a long run on the GUI thread ------------------------------------------------------

namespace {

// A growing count and not a flag: a long run notes the value at its start and compares it later,
// so nothing has to be reset.
std::atomic<std::uint64_t> g_stopRequests{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "raised from a signal handler");
std::vector<int> g_stopKeys;     // GUI thread only
bool g_answering = false;

// Keeps the user's input and window closes for later; a stop key or a close is a stop request.
class BusyFilter final : public QObject {
public:
    struct Kept {
        // The receiver may be deleted before its event is posted again; the pointer is null then
        // and the event is dropped.
        QPointer<QObject> to;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Kept> kept;

    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Shortcut:
            if (isStopKey(static_cast<QShortcutEvent*>(e)->key()[0].key())) requestStop();
            return keep(o, e, true);
        case QEvent::KeyPress:
            // A key held down counts as one request, though its repeats are kept like other key
            // presses.
            if (!static_cast<QKeyEvent*>(e)->isAutoRepeat() && isStopKey(Qt::Key(static_cast<QKeyEvent*>(e)->key())))
                requestStop();
            return keep(o, e, true);
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // once, where the window system hands it over (widgets get it from there when it is delivered)
            if (!o->isWindowType() && e->spontaneous()) return false;
            return keep(o, e, true);
        case QEvent::Close:
            // Only closes of whole windows count as a request to stop.
            if (!o->isWindowType() && !(o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())) return false;
            requestStop();
            return keep(o, e, false);
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::Timer:       // a timer comes again at its next interval
            // Dropped and not kept, because a later move or timer event makes these worthless.
            return true;
        default:
            return false;
        }
    }

private:
    static bool isStopKey(Qt::Key k) { return std::find(g_stopKeys.begin(), g_stopKeys.end(), int(k)) != g_stopKeys.end(); }
    bool keep(QObject* o, QEvent* e, bool accepted) {
        // Qt owns the event and may delete it after the filter returns, so a copy is kept.
        kept.push_back({o, std::unique_ptr<QEvent>(e->clone())});
        // accepted: a key or click goes no further up; ignored: a window close does not happen now
        e->setAccepted(accepted);
        return true;
    }
};

} // namespace

void requestStop() { g_stopRequests.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t stopRequests() { return g_stopRequests.load(std::memory_order_relaxed); }

void setStopKeys(const std::vector<int>& qtKeys) {
    // The filter reads the list without a lock on the GUI thread, so a call from another thread is
    // ignored.
    if (isGuiThread()) g_stopKeys = qtKeys;
}

void keepAnswering() {
    // A call from within the event processing below returns at once, so filters do not pile up.
    if (g_answering || !isGuiThread()) return;
    g_answering = true;
    // From here the pump holds back messages, sends and timers: the long run must not be entered
    // again by a handler.
    t_queueHeld = true;
    {
        BusyFilter filter;
        qApp->installEventFilter(&filter);
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers, 10);
        // Removed before the kept events go back, so this filter does not catch them again.
        qApp->removeEventFilter(&filter);
        // Delivered in their order once the event loop runs again (kept again meanwhile).
        for (BusyFilter::Kept& k : filter.kept)
            if (k.to && k.event) QCoreApplication::postEvent(k.to, k.event.release());
    }
    t_queueHeld = false;
    if (t_wakeWhileHeld) {
        t_wakeWhileHeld = false;
        if (t_queue && t_queue->pump) {
            // wakePending is still set from the event that was held back, so wake() would post
            // nothing; the event is therefore posted directly.
            auto* e = new QEvent(kWakeEvent);
            sanitizerHandOver(e);
            QCoreApplication::postEvent(t_queue->pump.load(), e);
        }
    }
    g_answering = false;
}

} // namespace kuv
