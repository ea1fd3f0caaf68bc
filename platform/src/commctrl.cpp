// Notifications, window classes by name, subclassing and fonts by handle.
#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include "window_internal.h"

#include <QApplication>

#include <map>
#include <mutex>
#include <unordered_map>

namespace kuv {

// ---- notifications ------------------------------------------------------------------------------

LRESULT notifyParent(HWND from, UINT code, NMHDR* rec) {
    // The caller owns rec and may pass the head of a larger record; only the three header fields
    // are written here. The parent's answer comes back, or 0 if there is no parent.
    if (!rec) return 0;
    rec->hwndFrom = from;
    rec->idFrom = UINT_PTR(GetDlgCtrlID(from));
    rec->code = code;
    HWND parent = GetParent(from);
    if (!parent) return 0;
    return SendMessage(parent, WM_NOTIFY, WPARAM(rec->idFrom), LPARAM(rec));
}

// The id goes in the low word and the code in the high word: control 100 with code 1 sends wParam
// 0x00010064.
LRESULT commandParent(HWND from, WORD code) {
    HWND parent = GetParent(from);
    if (!parent) return 0;
    return SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(from), code), LPARAM(from));
}

// U+FFFF is a Unicode noncharacter, so ordinary text doesn't collide with it. isTextCallback()
// compares the value, so copies of the marker are recognised too.
const QString& textCallbackMarker() {
    static const QString marker(QChar(0xFFFF));
    return marker;
}

bool isTextCallback(const QString& text) { return text.size() == 1 && text.at(0) == QChar(0xFFFF); }

// ---- window classes -------------------------------------------------------------------------------

namespace {

// Both maps are changed together under m, so a registered class has its spelling as well.
struct ClassTable {
    std::mutex m;
    std::map<QString, WindowFactory> classes;   // by lower-case name
    std::map<QString, QString> spelling;        // lower-case name -> name as registered
};

ClassTable& classTable() {
    // Never freed, so the table can still be used while static objects are destroyed at exit.
    static auto* t = new ClassTable;
    return *t;
}

// builtInFactory() and builtInSpelling() must know the same names. One added only here would get
// an empty factory, and CreateWindowEx() would return 0.
bool isBuiltIn(const QString& lower) {
    return lower == u"edit" || lower == u"combobox" || lower == u"sysheader32" || lower == u"tooltips_class32" ||
           lower == u"button" || lower == u"msctls_progress32";
}

WindowFactory builtInFactory(const QString& lower) {
    if (lower == u"edit") return [] { return static_cast<Window*>(new Edit); };
    if (lower == u"combobox") return [] { return static_cast<Window*>(new ComboBox); };
    if (lower == u"sysheader32") return [] { return static_cast<Window*>(new Header); };
    if (lower == u"tooltips_class32") return [] { return static_cast<Window*>(new ToolTip); };
    if (lower == u"button") return [] { return static_cast<Window*>(new Button); };
    if (lower == u"msctls_progress32") return [] { return static_cast<Window*>(new ProgressBar); };
    return {};
}

QString builtInSpelling(const QString& lower) {
    if (lower == u"edit") return QStringLiteral("EDIT");
    if (lower == u"combobox") return QStringLiteral("COMBOBOX");
    if (lower == u"sysheader32") return QStringLiteral("SysHeader32");
    if (lower == u"button") return QStringLiteral("BUTTON");
    if (lower == u"msctls_progress32") return QStringLiteral("msctls_progress32");
    // The last name left, given that callers have checked isBuiltIn() first.
    return QStringLiteral("tooltips_class32");
}

} // namespace

// Names are compared without case and the first registration stays: after "MyList", "MYLIST" is
// refused, as are the built-in names.
bool RegisterWindowClass(const QString& className, WindowFactory factory) {
    if (className.isEmpty() || !factory) return false;
    const QString lower = className.toLower();
    if (isBuiltIn(lower)) return false;
    ClassTable& t = classTable();
    std::lock_guard lock(t.m);
    if (t.classes.count(lower)) return false;
    t.classes[lower] = std::move(factory);
    t.spelling[lower] = className;
    return true;
}

// Built-in classes are not in the table, so asking to remove one returns false.
bool UnregisterWindowClass(const QString& className) {
    const QString lower = className.toLower();
    ClassTable& t = classTable();
    std::lock_guard lock(t.m);
    t.spelling.erase(lower);
    return t.classes.erase(lower) > 0;
}

bool IsWindowClassRegistered(const QString& className) {
    const QString lower = className.toLower();
    if (isBuiltIn(lower)) return true;
    ClassTable& t = classTable();
    std::lock_guard lock(t.m);
    return t.classes.count(lower) > 0;
}

HWND CreateWindowEx(DWORD exStyle, const QString& className, const QString& text, DWORD style, const QRect& rect,
                    HWND parent, int id) {
    const QString lower = className.toLower();
    WindowFactory factory;
    QString name;
    if (isBuiltIn(lower)) {
        factory = builtInFactory(lower);
        name = builtInSpelling(lower);
    } else {
        ClassTable& t = classTable();
        std::lock_guard lock(t.m);
        auto it = t.classes.find(lower);
        if (it == t.classes.end()) {
            qWarning("CreateWindowEx: unknown window class \"%s\"", qPrintable(className));
            return 0;
        }
        // Copied so that the lock is released before the factory runs. The factory or a WM_CREATE
        // handler may register classes or create windows itself, and the mutex is not recursive.
        factory = it->second;
        name = t.spelling[lower];
    }
    Window* w = factory ? factory() : nullptr;
    if (!w) return 0;
    // Filled in before create(), so messages handled during creation already find the class name
    // and extended style.
    WindowExtra* x = WindowAccess::extra(w);
    x->className = name;
    x->exStyle = exStyle;
    x->ownedByHandle = true;
    ++x->depth;     // creation counts as a message being handled: a failed create deletes below
    const bool ok = w->create(parent, rect, style, id, text);
    HWND h = w->hwnd();
    --x->depth;
    if (x->pendingDelete || !ok) {
        // Destroyed during creation (WM_CREATE answered -1, or a handler destroyed it).
        if (w->hwnd()) {
            // Ownership is taken back before destroy(), which leaves the delete below to free the
            // object.
            x->ownedByHandle = false;
            w->destroy();
        }
        delete w;
        return 0;
    }
    return h;
}

// ---- subclassing -----------------------------------------------------------------------------------

namespace {

// One delivery through a window's subclasses.
struct ChainFrame {
    Window* window = nullptr;
    // A copy of the list: subclasses added during the delivery don't join it, and the shared
    // pointers keep removed nodes alive until it ends.
    std::vector<std::shared_ptr<SubclassNode>> nodes;   // newest first
    std::size_t next = 0;
    // The delivery this one interrupted on the same thread. Frames live on the stack and form a
    // chain from t_frame outwards.
    ChainFrame* outer = nullptr;
};
thread_local ChainFrame* t_frame = nullptr;

// Calls the next live subclass, or the window's own procedure when none is left. next moves on
// before the call, so DefSubclassProc() continues behind the caller: with nodes C, B, A, C runs
// with next = 1 and passes on to B. A procedure that doesn't pass the message on ends it there.
LRESULT runChain(ChainFrame& f, UINT msg, WPARAM w, LPARAM l) {
    while (f.next < f.nodes.size()) {
        std::shared_ptr<SubclassNode> n = f.nodes[f.next++];
        if (n->removed || !n->proc) continue;
        SubclassProc proc = n->proc;   // the node may be replaced or removed while it runs
        return proc(f.window->hwnd(), msg, w, l);
    }
    return f.window->windowProc(msg, w, l);
}

} // namespace

LRESULT callWindowChain(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!w) return 0;
    WindowExtra* x = WindowAccess::extra(w);
    if ((msg == WM_MOUSEMOVE || msg == WM_MOUSELEAVE || msg == WM_TIMER) && trackMouseMessage(w, msg, wParam, lParam))
        return 0;
    // Counts messages in progress for this window, nested ones included. While it is above zero, a
    // destroyed window's object must stay, because callers further up still use it.
    ++x->depth;
    LRESULT r;
    if (x->subclasses.empty()) {
        r = w->windowProc(msg, wParam, lParam);
    } else {
        ChainFrame f;
        f.window = w;
        f.nodes.assign(x->subclasses.rbegin(), x->subclasses.rend());
        f.outer = t_frame;
        t_frame = &f;
        r = runChain(f, msg, wParam, lParam);
        t_frame = f.outer;
    }
    // w may be gone after this, so only the saved result is used.
    if (--x->depth == 0 && x->pendingDelete) delete w;
    return r;
}

bool SetWindowSubclass(HWND h, UINT_PTR id, SubclassProc proc) {
    Window* w = windowFromHandle(h);
    if (!w || !proc || !IsWindow(h)) return false;
    WindowExtra* x = WindowAccess::extra(w);
    for (auto& n : x->subclasses) {
        // A known id gets the new procedure and keeps its place in the order. Nodes are shared
        // with running deliveries, so one that hasn't reached this node yet calls the new
        // procedure.
        if (n->id == id) {
            n->proc = std::move(proc);
            return true;
        }
    }
    auto n = std::make_shared<SubclassNode>();
    n->id = id;
    n->proc = std::move(proc);
    // Added at the end, which callWindowChain() reads first: the newest subclass sees a message
    // before the others.
    x->subclasses.push_back(std::move(n));
    return true;
}

bool RemoveWindowSubclass(HWND h, UINT_PTR id) {
    Window* w = windowFromHandle(h);
    if (!w) return false;
    auto& subs = WindowAccess::extra(w)->subclasses;
    for (auto it = subs.begin(); it != subs.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->removed = true;
            subs.erase(it);
            return true;
        }
    }
    return false;
}

bool GetWindowSubclass(HWND h, UINT_PTR id) {
    Window* w = windowFromHandle(h);
    if (!w) return false;
    for (auto& n : WindowAccess::extra(w)->subclasses)
        if (n->id == id) return true;
    return false;
}

LRESULT DefSubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Finds the innermost delivery for h, which need not be the top one: a subclass of one window
    // may send to a second window, whose subclass then passes a message on for the first.
    for (ChainFrame* f = t_frame; f; f = f->outer) {
        if (f->window->hwnd() == h) {
            // Run the rest of this delivery's chain with this frame on top.
            ChainFrame* saved = t_frame;
            t_frame = f;
            LRESULT r = runChain(*f, msg, wParam, lParam);
            t_frame = saved;
            return r;
        }
    }
    // With no delivery for h running on this thread, the window's own procedure is called and its
    // subclasses are left out.
    Window* w = windowFromHandle(h);
    return w ? w->windowProc(msg, wParam, lParam) : 0;
}

// ---- fonts -------------------------------------------------------------------------------------------

namespace {

struct FontTable {
    std::mutex m;
    std::unordered_map<HFONT, QFont> fonts;
    // Handles count upwards and DeleteFont() doesn't give them back, so a deleted handle isn't
    // soon taken for another font.
    HFONT next = 0x2000;
};

FontTable& fontTable() {
    static auto* t = new FontTable;
    return *t;
}

} // namespace

HFONT CreateFontHandle(const QFont& font) {
    FontTable& t = fontTable();
    std::lock_guard lock(t.m);
    HFONT h = t.next++;
    t.fonts.emplace(h, font);
    return h;
}

bool DeleteFont(HFONT font) {
    FontTable& t = fontTable();
    std::lock_guard lock(t.m);
    return t.fonts.erase(font) > 0;
}

bool IsFontHandle(HFONT font) {
    FontTable& t = fontTable();
    std::lock_guard lock(t.m);
    return t.fonts.count(font) > 0;
}

QFont fontFromHandle(HFONT font) {
    {
        FontTable& t = fontTable();
        std::lock_guard lock(t.m);
        auto it = t.fonts.find(font);
        // Returned by value, so the caller's font outlives a later DeleteFont().
        if (it != t.fonts.end()) return it->second;
    }
    // For an unknown or deleted handle: the application font if a GUI application exists, else a
    // default QFont. The block above has released the lock by now.
    return QCoreApplication::instance() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::font()
               : QFont();
}

} // namespace kuv
