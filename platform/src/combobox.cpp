// "COMBOBOX": a combo box over QComboBox.
#include <kuv/commctrl.h>

#include "controls_internal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

namespace kuv {

namespace {

// The Qt widget behind a ComboBox window. It turns popup and focus events into CBN_ notifications
// and focus messages, and its flags keep each change from being reported twice. m_owner can be
// null, so it is tested before use.
class ComboFace : public MessageFace<QComboBox> {
public:
    ComboFace(Window* owner, QWidget* parent) : MessageFace<QComboBox>(owner, parent) {}

    bool dropped = false;
    bool selected = false;      // an entry was chosen while the list was open
    int inBase = 0;             // Qt's own handling runs (the edit field's events pass)
    // The combo and its edit field count as one here.
    bool hasFocus = false;

    void showPopup() override {
        if (!m_owner) return;
        const HWND h = m_owner->hwnd();
        // The parent hears of it before the list opens, so it can still fill the entries. Its
        // handler may also destroy the window, so h is taken beforehand and checked before any
        // member is touched again.
        commandParent(h, CBN_DROPDOWN);
        if (!IsWindow(h)) return;
        selected = false;
        dropped = true;
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (!dropped) return;
        // Cleared before the notifications go out, so a hidePopup() called from one of their
        // handlers doesn't report the closing again.
        dropped = false;
        if (m_owner) {
            const HWND h = m_owner->hwnd();
            if (!selected) commandParent(h, CBN_SELENDCANCEL);
            if (IsWindow(h)) commandParent(h, CBN_CLOSEUP);
        }
    }
    void focusChange(bool in) {
        // Focus moving between the combo and its edit field arrives as several Qt events; those
        // that change nothing end here.
        if (in == hasFocus) return;
        hasFocus = in;
        deliver(in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, nullptr);
    }
    // Key and focus events of the edit field go the combo's way.
    bool eventFilter(QObject* o, QEvent* e) override {
        // While inBase is set, the field must get its events itself. Otherwise the Backspace that
        // WM_CHAR sends to it would be caught here and never delete anything.
        if (o == lineEdit() && !inBase) {
            switch (e->type()) {
            case QEvent::KeyPress: keyPressEvent(static_cast<QKeyEvent*>(e)); return true;
            case QEvent::KeyRelease: keyReleaseEvent(static_cast<QKeyEvent*>(e)); return true;
            case QEvent::FocusIn:
                // The list opening or closing moves Qt's focus too, but for the window the combo
                // keeps it.
                if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) focusChange(true);
                break;
            case QEvent::FocusOut:
                if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason && !isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != this)
                    focusChange(false);
                break;
            default: break;
            }
        }
        return MessageFace<QComboBox>::eventFilter(o, e);
    }
    void baseKey(QKeyEvent* k) {
        // A count rather than a flag, so that a nested call doesn't end the outer one's state
        // early.
        ++inBase;
        baseKeyPress(k);
        --inBase;
    }

protected:
    void focusInEvent(QFocusEvent* e) override {
        QComboBox::focusInEvent(e);
        if (e->reason() != Qt::PopupFocusReason) focusChange(true);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QComboBox::focusOutEvent(e);
        QWidget* f = QApplication::focusWidget();
        // No focus widget at all, as when the application loses focus, counts as leaving the
        // combo.
        if (e->reason() != Qt::PopupFocusReason && !(f && (f == this || isAncestorOf(f)))) focusChange(false);
    }
};

// Searches from the entry after the given one, wraps round and tests that entry last: with 5
// entries and after = 3 the order is 4, 0, 1, 2, 3. A value out of range, such as -1, starts at
// entry 0. Case is ignored, and exact chooses between whole text and prefix.
int findEntry(QComboBox* cb, WPARAM after, const QString& text, bool exact) {
    const int n = cb->count();
    // Also keeps the modulo below from dividing by zero.
    if (n == 0) return int(CB_ERR);
    int start = int(std::intptr_t(after));
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        const QString t = cb->itemText(i);
        if (exact ? t.compare(text, Qt::CaseInsensitive) == 0 : t.startsWith(text, Qt::CaseInsensitive)) return i;
    }
    return int(CB_ERR);
}

// Inserts without selecting anything new (Qt selects the first entry of an empty combo).
void insertEntry(QComboBox* cb, int at, const QString& text) {
    // Selecting an entry rewrites the edit field and dropping the selection clears it, so typed
    // text is kept and put back. Callers hold a Programmatic guard, which keeps the brief
    // selection from reaching the parent.
    const int before = cb->currentIndex();
    const QString edit = cb->lineEdit() ? cb->lineEdit()->text() : QString();
    cb->insertItem(at, text);
    if (before < 0 && cb->currentIndex() >= 0) cb->setCurrentIndex(-1);
    if (cb->lineEdit() && cb->lineEdit()->text() != edit) cb->lineEdit()->setText(edit);
}

} // namespace

struct ComboBox::Impl {
    ComboFace* face = nullptr;
    // Above zero while a message handler changes the list or selection; the index signals are then
    // not passed on to the parent.
    int programmatic = 0;
    // The last width set by CB_SETDROPPEDWIDTH; 0 lets the combo's own width decide.
    int droppedWidth = 0;
};

ComboBox::ComboBox() : m_impl(new Impl) { WindowAccess::extra(this)->noScrollBars = true; }

ComboBox::~ComboBox() {
    // Has to come first: a message handled while the window goes down still reads m_impl.
    destroy();
    delete m_impl;
}

// face is not reset when the widget goes, so widget() decides whether it may be used.
QComboBox* ComboBox::comboBox() const { return widget() ? m_impl->face : nullptr; }

QWidget* ComboBox::createWidget(QWidget* parent) {
    auto* cb = new ComboFace(this, parent);
    m_impl->face = cb;
    const DWORD style = DWORD(GetWindowLong(hwnd(), GWL_STYLE));
    const bool editable = (style & 0x3) != CBS_DROPDOWNLIST;
    cb->setEditable(editable);
    // By default Qt would add the typed text as a new entry on Enter.
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setMaxVisibleItems(30);
    cb->setFocusPolicy(Qt::StrongFocus);
    if (QLineEdit* le = cb->lineEdit()) {
        // Qt gives an editable combo a completer that would extend what the user types.
        cb->setCompleter(nullptr);
        le->installEventFilter(cb);
        // Set before the signals are connected, so the initial text causes no notifications.
        le->setText(GetWindowText(hwnd()));
        // setText() doesn't emit textEdited, so text set by WM_SETTEXT or a selection brings no
        // edit notifications. The first of the two may destroy the window, hence the check between
        // them.
        QObject::connect(le, &QLineEdit::textEdited, cb, [cb](const QString&) {
            if (!cb->m_owner) return;
            const HWND h = cb->m_owner->hwnd();
            commandParent(h, CBN_EDITUPDATE);
            if (IsWindow(h)) commandParent(h, CBN_EDITCHANGE);
        });
        // Emitted for setText() too, so the window's stored text follows each change. It goes to
        // defWindowProc() directly, since WM_SETTEXT through windowProc() would set the field
        // again.
        QObject::connect(le, &QLineEdit::textChanged, cb, [cb](const QString& text) {
            if (cb->m_owner) cb->m_owner->defWindowProc(WM_SETTEXT, 0, LPARAM(&text));
        });
    }
    Impl* impl = m_impl;
    QObject::connect(cb, &QComboBox::currentIndexChanged, cb, [cb, impl](int) {
        if (!cb->m_owner || impl->programmatic) return;
        // Without an edit field there is no textChanged to update the stored text. It is stored
        // before CBN_SELCHANGE, so the parent's handler already finds the new text.
        if (!cb->lineEdit()) {
            const QString t = cb->currentText();
            cb->m_owner->defWindowProc(WM_SETTEXT, 0, LPARAM(&t));
        }
        commandParent(cb->m_owner->hwnd(), CBN_SELCHANGE);
    });
    // Qt emits activated even when the user picks the entry that is already current, so
    // CBN_SELENDOK can come without CBN_SELCHANGE.
    QObject::connect(cb, &QComboBox::activated, cb, [cb, impl](int) {
        if (!cb->m_owner || impl->programmatic) return;
        cb->selected = true;
        commandParent(cb->m_owner->hwnd(), CBN_SELENDOK);
    });
    return cb;
}

LRESULT ComboBox::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    ComboFace* cb = widget() ? m_impl->face : nullptr;
    if (!cb) return Window::windowProc(msg, wParam, lParam);
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        if (cb->runBase(msg)) return 0;
        return Window::windowProc(msg, wParam, lParam);
    }
    // Qt emits the index signals from inside the changing call, so a guard in the handler's scope
    // covers them, and early returns restore the count.
    struct Programmatic {
        int& n;
        explicit Programmatic(int& c) : n(c) { ++n; }
        ~Programmatic() { --n; }
    };
    const DWORD style = DWORD(GetWindowLong(hwnd(), GWL_STYLE));
    QLineEdit* le = cb->lineEdit();
    switch (msg) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: {
        if (wParam == VK_BACK && le) return 0;     // Backspace works by its WM_CHAR
        QKeyEvent k = keyDownEvent(cb->current(msg), wParam);
        // A key without a Qt counterpart has key() 0 and is dropped.
        if (k.key()) cb->baseKey(&k);
        return 0;
    }
    case WM_KEYUP:
        return 0;
    case WM_CHAR: {
        const char16_t c = char16_t(wParam);
        // Without this test the cast would cut the value down: 0x10041 would be typed as 'A'.
        if (wParam > 0xFFFF) return 0;
        if (!le) {
            if (c < 0x20) return 0;
            // Text without a key code is enough for Qt's search by typing, which selects a
            // matching entry.
            QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
            cb->baseKey(&k);
            return 0;
        }
        if (c == u'\b') {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            ++cb->inBase;
            QCoreApplication::sendEvent(le, &k);
            --cb->inBase;
            return 0;
        }
        if (c < 0x20 || c == 0x7F) return 0;
        QChar ch(c);
        if (style & CBS_UPPERCASE) ch = ch.toUpper();
        else if (style & CBS_LOWERCASE) ch = ch.toLower();
        // A full field still takes a character that replaces a selection: with limit 5 and 2 of 5
        // characters selected, the result has 4.
        if (!le->hasSelectedText() && le->text().size() >= le->maxLength()) return 0;
        le->insert(QString(ch));
        return 0;
    }
    case WM_SETTEXT: {
        const QString text = textArg(lParam);
        if (le) {
            Window::defWindowProc(WM_SETTEXT, 0, LPARAM(&text));
            le->setText(text);
            return 1;
        }
        // A combo without an edit field can only show one of its entries: other text gives CB_ERR
        // and changes nothing. The stored text takes the entry's spelling, so "abc" may select and
        // store "Abc".
        const int i = findEntry(cb, WPARAM(-1), text, true);
        if (i < 0) return CB_ERR;
        Programmatic p(m_impl->programmatic);
        cb->setCurrentIndex(i);
        const QString t = cb->currentText();
        Window::defWindowProc(WM_SETTEXT, 0, LPARAM(&t));
        return 1;
    }
    case WM_GETTEXT:
        return copyTextOut(cb->currentText(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return cb->currentText().size();
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        commandParent(hwnd(), CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Closing the list first puts CBN_CLOSEUP before CBN_KILLFOCUS.
        if (cb->dropped) cb->hidePopup();
        commandParent(hwnd(), CBN_KILLFOCUS);
        return 0;
    case CB_ADDSTRING: {
        const QString text = textArg(lParam);
        int at = cb->count();
        if (style & CBS_SORT) {
            // Relies on the list being in order already. A new entry goes after its equals: "b"
            // added to "a", "B" lands at 2.
            at = 0;
            while (at < cb->count() && QString::compare(cb->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
        }
        Programmatic p(m_impl->programmatic);
        insertEntry(cb, at, text);
        return at;
    }
    case CB_INSERTSTRING: {
        int at = int(std::intptr_t(wParam));
        // -1 appends, as does an index equal to the count. CBS_SORT plays no part here.
        if (at < 0 || at > cb->count()) {
            if (at != -1) return CB_ERR;
            at = cb->count();
        }
        Programmatic p(m_impl->programmatic);
        insertEntry(cb, at, textArg(lParam));
        return at;
    }
    case CB_DELETESTRING: {
        const int i = int(std::intptr_t(wParam));
        if (i < 0 || i >= cb->count()) return CB_ERR;
        Programmatic p(m_impl->programmatic);
        // Removing the current entry makes Qt choose another and rewrite the edit field, so its
        // text is saved and restored.
        const QString keep = le ? le->text() : QString();
        cb->removeItem(i);
        if (le) le->setText(keep);
        return cb->count();
    }
    case CB_RESETCONTENT: {
        Programmatic p(m_impl->programmatic);
        cb->clear();
        if (le) le->clear();
        return CB_OKAY;
    }
    case CB_GETCOUNT:
        return cb->count();
    case CB_GETCURSEL:
        return cb->currentIndex() >= 0 ? cb->currentIndex() : CB_ERR;
    case CB_SETCURSEL: {
        const int i = int(std::intptr_t(wParam));
        Programmatic p(m_impl->programmatic);
        // Passing -1 is the way to clear the selection, and it answers CB_ERR just like an index
        // out of range.
        if (i < 0 || i >= cb->count()) {
            cb->setCurrentIndex(-1);
            if (le) le->clear();
            return CB_ERR;
        }
        cb->setCurrentIndex(i);
        // Needed even when the index stays the same: setCurrentIndex() then does nothing, though
        // the user may have edited the field.
        if (le) le->setText(cb->itemText(i));
        const QString t = cb->itemText(i);
        Window::defWindowProc(WM_SETTEXT, 0, LPARAM(&t));
        return i;
    }
    case CB_GETLBTEXT: {
        const int i = int(std::intptr_t(wParam));
        // lParam points to a QString, not to a character buffer.
        if (i < 0 || i >= cb->count() || !lParam) return CB_ERR;
        *reinterpret_cast<QString*>(lParam) = cb->itemText(i);
        return cb->itemText(i).size();
    }
    case CB_GETLBTEXTLEN: {
        const int i = int(std::intptr_t(wParam));
        if (i < 0 || i >= cb->count()) return CB_ERR;
        return cb->itemText(i).size();
    }
    case CB_FINDSTRING:
        return findEntry(cb, wParam, textArg(lParam), false);
    case CB_FINDSTRINGEXACT:
        return findEntry(cb, wParam, textArg(lParam), true);
    case CB_SELECTSTRING: {
        const int i = findEntry(cb, wParam, textArg(lParam), false);
        if (i < 0) return CB_ERR;
        // Reuses the CB_SETCURSEL branch by a direct call, so the window's subclasses don't see a
        // second message.
        return windowProc(CB_SETCURSEL, WPARAM(i), 0);
    }
    case CB_SHOWDROPDOWN:
        // Asking for the state the list is already in does nothing, so the parent gets no repeated
        // notification.
        if (wParam && !cb->dropped) cb->showPopup();
        else if (!wParam && cb->dropped) cb->hidePopup();
        return 1;
    case CB_GETDROPPEDSTATE:
        return cb->dropped ? 1 : 0;
    case CB_LIMITTEXT:
        if (!le) return 0;
        setLineEditLimit(le, wParam);
        return 1;
    case CB_SETEDITSEL:
        if (!le) return CB_ERR;
        // Both positions are packed into lParam as signed words: 0xFFFF arrives as -1.
        setLineEditSelection(le, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 1;
    case CB_GETEDITSEL:
        if (!le) return CB_ERR;
        return lineEditSelection(le, wParam, lParam);
    case CB_SETITEMDATA: {
        const int i = int(std::intptr_t(wParam));
        if (i < 0 || i >= cb->count()) return CB_ERR;
        cb->setItemData(i, QVariant::fromValue(qlonglong(lParam)), Qt::UserRole);
        return CB_OKAY;
    }
    case CB_GETITEMDATA: {
        const int i = int(std::intptr_t(wParam));
        if (i < 0 || i >= cb->count()) return CB_ERR;
        // An entry that was never given data reads as 0.
        return LRESULT(cb->itemData(i, Qt::UserRole).toLongLong());
    }
    case CB_SETDROPPEDWIDTH: {
        const int w = int(std::intptr_t(wParam));
        if (w < 0) return CB_ERR;
        m_impl->droppedWidth = w;
        cb->view()->setMinimumWidth(w);
        // The answer is the width in effect: on a combo 120 wide, asking for 300 returns 300 and
        // asking for 50 returns 120.
        return std::max(w, cb->width());
    }
    case CB_GETDROPPEDWIDTH:
        return std::max(m_impl->droppedWidth, cb->width());
    default:
        return Window::windowProc(msg, wParam, lParam);
    }
}

} // namespace kuv
