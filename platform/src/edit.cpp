// "EDIT": a single-line edit over QLineEdit.
#include <kuv/commctrl.h>

#include "controls_internal.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <climits>

namespace kuv {

// The ranges rely on Qt numbering its letters, digits and function keys consecutively: 'C' gives
// Key_A + 2, which is Key_C, and VK_F1 + 23 is F24.
int qtKeyFromVirtualKey(WPARAM vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + int(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + int(vk - '0');
    if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + int(vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_F4: return Qt::Key_F4;
    default: return 0;
    }
}

Qt::KeyboardModifiers keyStateModifiers() {
    Qt::KeyboardModifiers m;
    // GetKeyState() is negative while a key is down, so the sign is what counts.
    if (GetKeyState(VK_SHIFT) < 0) m |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) m |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) < 0) m |= Qt::AltModifier;
    return m;
}

QKeyEvent keyDownEvent(QEvent* current, WPARAM vk) {
    if (current && current->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(current);
        // Keeps the real key, modifiers and repeat state but leaves the text empty: WM_CHAR
        // inserts the character, and with text here it would go in twice.
        return QKeyEvent(QEvent::KeyPress, e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                         e->nativeModifiers(), QString(), e->isAutoRepeat(), e->count());
    }
    return QKeyEvent(QEvent::KeyPress, qtKeyFromVirtualKey(vk), keyStateModifiers(), QString());
}

LRESULT copyTextOut(const QString& text, WPARAM size, LPARAM out) {
    if (!out || size == 0) return 0;
    QString t = text;
    // size counts the terminator, so size 5 copies "abcd" out of "abcdef" and returns 4.
    if (qsizetype(size) - 1 < t.size()) t.truncate(qsizetype(size) - 1);
    *reinterpret_cast<QString*>(out) = t;
    return t.size();
}

void setLineEditSelection(QLineEdit* le, int s, int e) {
    const int len = int(le->text().size());
    if (s == -1) {
        le->deselect();
        return;
    }
    // With five characters, 2 and -1 select the last three. Start 4 and end 1 give a length of -3,
    // which selects backwards and leaves the cursor at 1.
    if (e < 0 || e > len) e = len;
    s = std::clamp(s, 0, len);
    if (s == e) le->setCursorPosition(s);
    else le->setSelection(s, e - s);
}

LRESULT lineEditSelection(QLineEdit* le, WPARAM w, LPARAM l) {
    // Without a selection both ends are the cursor position.
    int s = le->cursorPosition(), e = s;
    if (le->hasSelectedText()) {
        s = le->selectionStart();
        e = le->selectionEnd();
    }
    if (w) *reinterpret_cast<DWORD*>(w) = DWORD(s);
    if (l) *reinterpret_cast<DWORD*>(l) = DWORD(e);
    // The packed result holds 16 bits for each end, so a position of 70000 reads as 65535 there,
    // while the DWORDs get the full value.
    return LRESULT(MAKELONG(std::min(s, 0xFFFF), std::min(e, 0xFFFF)));
}

void setLineEditLimit(QLineEdit* le, std::uintptr_t n) {
    // The cap fits an int, so the cast below cannot turn negative.
    if (n == 0 || n > 0x7FFFFFFEu) n = 0x7FFFFFFEu;
    le->setMaxLength(int(n));
}

namespace {

class EditFace : public MessageFace<QLineEdit> {
public:
    EditFace(Window* owner, QWidget* parent) : MessageFace<QLineEdit>(owner, parent) {}

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // A popup takes the focus only for a while, so neither its opening nor its closing is
        // reported as a focus change; otherwise the parent would get EN_KILLFOCUS for it.
        if (e->reason() != Qt::PopupFocusReason) deliver(WM_SETFOCUS, 0, 0, nullptr);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (e->reason() != Qt::PopupFocusReason) deliver(WM_KILLFOCUS, WPARAM(GetFocus()), 0, nullptr);
    }
};

} // namespace

struct Edit::Impl {
    EditFace* face = nullptr;
    int leftMargin = 0, rightMargin = 0;
    bool settingText = false;
};

Edit::Edit() : m_impl(new Impl) { WindowAccess::extra(this)->noScrollBars = true; }

Edit::~Edit() {
    // The window goes first, because messages arriving while it closes reach windowProc(), which
    // reads m_impl.
    destroy();
    delete m_impl;
}

// The face pointer is not reset here, so widget() decides whether it may still be used.
QLineEdit* Edit::lineEdit() const { return widget() ? m_impl->face : nullptr; }

namespace {

void applyEditStyle(QLineEdit* le, DWORD style, DWORD exStyle) {
    le->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    le->setReadOnly(style & ES_READONLY);
    // Left is the fallback when neither bit is set, and ES_CENTER wins over ES_RIGHT.
    Qt::Alignment a = Qt::AlignLeft;
    if (style & ES_CENTER) a = Qt::AlignHCenter;
    else if (style & ES_RIGHT) a = Qt::AlignRight;
    le->setAlignment(a | Qt::AlignVCenter);
    le->setFrame((style & WS_BORDER) || (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)));
}

} // namespace

QWidget* Edit::createWidget(QWidget* parent) {
    auto* face = new EditFace(this, parent);
    m_impl->face = face;
    face->setMaxLength(32767);
    // Set before textChanged is connected, so the first text sends the parent no EN_UPDATE or
    // EN_CHANGE.
    face->setText(GetWindowText(hwnd()));
    face->setCursorPosition(0);
    face->setContextMenuPolicy(Qt::NoContextMenu);
    applyEditStyle(face, DWORD(GetWindowLong(hwnd(), GWL_STYLE)), DWORD(GetWindowLong(hwnd(), GWL_EXSTYLE)));
    // Typing, pasting, undo and setText() all end up here. The window's stored text is brought up
    // to date first, so a parent that asks for it on EN_UPDATE gets the new one.
    QObject::connect(face, &QLineEdit::textChanged, face, [face](const QString& text) {
        Window* w = face->m_owner;
        if (!w || !w->hwnd()) return;
        const HWND h = w->hwnd();
        w->defWindowProc(WM_SETTEXT, 0, LPARAM(&text));
        commandParent(h, EN_UPDATE);
        // The parent may destroy the window while handling EN_UPDATE, so the handle is checked
        // again.
        if (IsWindow(h)) commandParent(h, EN_CHANGE);
    });
    return face;
}

LRESULT Edit::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    EditFace* le = widget() ? m_impl->face : nullptr;
    // Before the widget is made and after it is gone, only the dialog code is answered here.
    if (!le) {
        if (msg == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        return Window::windowProc(msg, wParam, lParam);
    }
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        if (le->runBase(msg)) return 0;
        return Window::windowProc(msg, wParam, lParam);
    }
    switch (msg) {
    case WM_KEYDOWN: {
        if (wParam == VK_BACK) return 0;        // Backspace works by its WM_CHAR
        QKeyEvent k = keyDownEvent(le->current(WM_KEYDOWN), wParam);
        // The event carries no text, so this moves the cursor or runs a shortcut but types
        // nothing. Key 0 marks a virtual key Qt has no match for, and it is swallowed.
        if (k.key()) le->baseKeyPress(&k);
        return 0;
    }
    case WM_KEYUP:
        return 0;
    case WM_CHAR: {
        const char16_t c = char16_t(wParam);
        if (c == u'\b') {
            if (le->isReadOnly()) return 0;
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            le->baseKeyPress(&k);
            return 0;
        }
        // Control characters, DEL and codes beyond 16 bits are swallowed without a beep.
        if (c < 0x20 || c == 0x7F || wParam > 0xFFFF) return 0;
        const DWORD style = DWORD(GetWindowLong(hwnd(), GWL_STYLE));
        if (le->isReadOnly()) {
            MessageBeep();
            return 0;
        }
        QChar ch(c);
        if ((style & ES_NUMBER) && !ch.isDigit()) {
            MessageBeep();
            return 0;
        }
        if (style & ES_UPPERCASE) ch = ch.toUpper();
        else if (style & ES_LOWERCASE) ch = ch.toLower();
        // With a selection the new character replaces it, so a full field still accepts input.
        // Without one, a field limited to 5 that holds 5 characters inserts nothing and tells the
        // parent.
        if (!le->hasSelectedText() && le->text().size() >= le->maxLength()) {
            commandParent(hwnd(), EN_MAXTEXT);
            return 0;
        }
        le->insert(QString(ch));
        return 0;
    }
    case WM_SETTEXT: {
        const QString text = textArg(lParam);
        Window::defWindowProc(WM_SETTEXT, 0, LPARAM(&text));
        // setText() emits textChanged only if the text differs, and that handler then notifies the
        // parent. For an equal text no signal comes, so both notifications are sent here.
        if (le->text() != text) {
            le->setText(text);
        } else {
            commandParent(hwnd(), EN_UPDATE);
            commandParent(hwnd(), EN_CHANGE);
        }
        // The notifications run the parent's code, which may have taken the widget away, so it is
        // looked up again.
        if (m_impl->face && widget()) {
            le->setCursorPosition(0);
            le->setModified(false);
        }
        return 1;
    }
    case WM_GETTEXT:
        return copyTextOut(le->text(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return le->text().size();
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        commandParent(hwnd(), EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        commandParent(hwnd(), EN_KILLFOCUS);
        return 0;
    case WM_STYLECHANGED:
        // The style indexes are negative and arrive sign-extended in wParam, hence the cast
        // through intptr_t.
        if (wParam == WPARAM(std::intptr_t(GWL_STYLE)) || wParam == WPARAM(std::intptr_t(GWL_EXSTYLE)))
            applyEditStyle(le, DWORD(GetWindowLong(hwnd(), GWL_STYLE)), DWORD(GetWindowLong(hwnd(), GWL_EXSTYLE)));
        return 0;
    case EM_SETSEL:
        setLineEditSelection(le, int(std::intptr_t(wParam)), int(lParam));
        return 0;
    case EM_GETSEL:
        return lineEditSelection(le, wParam, lParam);
    case EM_LIMITTEXT:
        setLineEditLimit(le, wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return le->maxLength();
    case EM_SETMARGINS: {
        // The low word of lParam is the left margin and the high word the right; a side whose flag
        // is missing keeps its value. EC_USEFONTINFO gives 1 instead, and negative values become 0
        // below.
        if (wParam & EC_LEFTMARGIN) m_impl->leftMargin = wParam == EC_USEFONTINFO ? 1 : GET_X_LPARAM(lParam);
        if (wParam & EC_RIGHTMARGIN) m_impl->rightMargin = wParam == EC_USEFONTINFO ? 1 : GET_Y_LPARAM(lParam);
        m_impl->leftMargin = std::max(0, m_impl->leftMargin);
        m_impl->rightMargin = std::max(0, m_impl->rightMargin);
        le->setTextMargins(m_impl->leftMargin, 0, m_impl->rightMargin, 0);
        return 0;
    }
    case EM_GETMARGINS:
        return LRESULT(MAKELONG(m_impl->leftMargin, m_impl->rightMargin));
    case EM_SETREADONLY:
        le->setReadOnly(wParam != 0);
        // The style bit has to follow the widget, since applyEditStyle() sets read-only from it
        // again at the next style change.
        setStyleBits(hwnd(), ES_READONLY, wParam != 0);
        return 1;
    case EM_REPLACESEL:
        // Replaces the selection, or inserts at the cursor if there is none. Read-only is not
        // tested, unlike for cut and paste.
        le->insert(textArg(lParam));
        return 0;
    case EM_GETMODIFY:
        return le->isModified() ? 1 : 0;
    case EM_SETMODIFY:
        le->setModified(wParam != 0);
        return 0;
    case EM_CANUNDO:
        return le->isUndoAvailable() ? 1 : 0;
    case EM_UNDO: case WM_UNDO:
        le->undo();
        return 1;
    case EM_SETPASSWORDCHAR:
        le->setEchoMode(wParam ? QLineEdit::Password : QLineEdit::Normal);
        setStyleBits(hwnd(), ES_PASSWORD, wParam != 0);
        return 0;
    case EM_GETPASSWORDCHAR:
        // Only whether the field is masked is kept, so the answer is '*' whichever character was
        // set.
        return le->echoMode() == QLineEdit::Password ? '*' : 0;
    case EM_SCROLLCARET:
        return 1;
    case WM_CUT:
        if (!le->isReadOnly()) le->cut();
        return 0;
    case WM_COPY:
        le->copy();
        return 0;
    case WM_PASTE:
        if (!le->isReadOnly()) le->paste();
        return 0;
    case WM_CLEAR:
        // del() without a selection would remove the character after the cursor, so an empty
        // selection does nothing.
        if (!le->isReadOnly() && le->hasSelectedText()) le->del();
        return 0;
    default:
        return Window::windowProc(msg, wParam, lParam);
    }
}

} // namespace kuv
