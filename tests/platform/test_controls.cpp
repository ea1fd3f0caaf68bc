/*
 * Drives Win32-style controls, scroll bars, input state, image lists, menus and dialogs that sit
 * on Qt widgets, by sending messages and key events and checking what comes back. Window tests
 * share a fixture whose parent records the notifications it gets; a test sets the parent's answers
 * beforehand to refuse or change an action. Subclass procedures and an instance counter show the
 * order of messages and the moment an object is deleted. Posted messages arrive only when pending
 * events are processed, so tests pump before they look. In the menu and dialog tests an installed
 * answerer takes the user's place and a log keeps the requests; both outlast a test, so the log is
 * cleared first and the answerer is taken out again.
 */
#include <kuv/commctrl.h>
#include <kuv/commdlg.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

using namespace kuv;

namespace {

// A parent that records the WM_COMMAND and WM_NOTIFY it gets; answers set per code.
class Parent : public Window {
public:
    // One recorded notification; msg tells which of the two code fields counts. An item or width
    // of -1 means that the notification was not a header's, or that it carried no width.
    struct Note {
        UINT msg;
        WORD code;          // WM_COMMAND: the notification; WM_NOTIFY: low word of the code
        UINT nmCode;
        HWND from;
        int item = -1;
        int width = -1;
    };
    std::vector<Note> notes;
    // A code without an entry is answered with 0, which lets the action go on; the tests use 1 to
    // refuse.
    std::map<UINT, LRESULT> answers;                 // WM_NOTIFY code -> answer
    // Runs while the sender waits and gets the sender's own structure, so it can write back into
    // it. The tests raise a column width and supply a tooltip text this way.
    std::function<void(NMHDR*)> onNotify;
    std::vector<std::pair<UINT, WPARAM>> scrolls;    // WM_HSCROLL / WM_VSCROLL
    // Grows in step with scrolls, one entry for each message, so trackPositions[0] belongs to
    // scrolls[0]. Clearing just one of the two breaks that pairing.
    std::vector<int> trackPositions;
    std::vector<WPARAM> commands;                    // posted WM_COMMAND with lParam 0

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_COMMAND) {
            // A control's notification carries the control's handle in lParam and its code in the
            // high word of wParam. A zero lParam marks a command from a menu or from a subclass,
            // kept apart in commands.
            if (l == 0) commands.push_back(w);
            else notes.push_back({msg, HIWORD(w), 0, HWND(l)});
            return 0;
        }
        if (msg == WM_NOTIFY) {
            auto* h = reinterpret_cast<NMHDR*>(l);
            Note n{msg, 0, h->code, h->hwndFrom};
            // Header codes are negative numbers held in an unsigned type, from -300 down to -399,
            // so the range check reads backwards. The cast to the larger structure is valid only
            // inside that range; a tooltip's notification has another layout after the common
            // NMHDR.
            if (h->code <= HDN_FIRST && h->code >= UINT(-399)) {
                auto* nh = reinterpret_cast<NMHEADERW*>(h);
                n.item = nh->iItem;
                // The width may be read only when an item is attached and its mask says the field
                // is filled.
                if (nh->pitem && (nh->pitem->mask & HDI_WIDTH)) n.width = nh->pitem->cxy;
            }
            // Recorded before onNotify runs, so the note keeps the width as the header sent it,
            // whatever the callback writes back.
            notes.push_back(n);
            if (onNotify) onNotify(h);
            // Looked up after the callback, so a callback could still change the answer for the
            // notification in hand.
            auto it = answers.find(h->code);
            return it == answers.end() ? 0 : it->second;
        }
        if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
            scrolls.emplace_back(msg, w);
            SCROLLINFO si;
            // The full thumb place has to be asked for while the message is handled: the high word
            // of wParam holds just 16 bits of it. Nothing here sets a new position, so a scroll
            // message leaves the window where it was.
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd(), msg == WM_HSCROLL ? SB_HORZ : SB_VERT, &si);
            trackPositions.push_back(si.nTrackPos);
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    // Ends the window while this override and the recording vectors still exist. In the base
    // destructor a virtual call would no longer reach this class, and its members would be gone.
    ~Parent() override { destroy(); }

    // Codes in order of arrival, limited to one sender so that two controls under the same parent
    // don't mix.
    std::vector<WORD> commandCodes(HWND from) const {
        std::vector<WORD> out;
        for (const Note& n : notes)
            if (n.msg == WM_COMMAND && n.from == from) out.push_back(n.code);
        return out;
    }
    std::vector<UINT> notifyCodes() const {
        std::vector<UINT> out;
        for (const Note& n : notes)
            if (n.msg == WM_NOTIFY) out.push_back(n.nmCode);
        return out;
    }
    // Searches from the newest note back. The pointer goes into notes, so it holds only until the
    // next notification is recorded or notes is cleared.
    const Note* lastNotify(UINT code) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->msg == WM_NOTIFY && it->nmCode == code) return &*it;
        return nullptr;
    }
};

bool has(const std::vector<WORD>& v, WORD c) { return std::find(v.begin(), v.end(), c) != v.end(); }

// Delivers press and release directly, without the event queue, so the effects are there on
// return. A scan code of 0 stands for a key event without a native code.
void sendKey(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier,
             quint32 scanCode = 0) {
    QKeyEvent press(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(w, &release);
}

// Asks by message, so a subclass sees the request, and lParam points to a QString rather than a
// character buffer. The size counts the end mark: 1000 allows up to 999 characters.
QString textOf(HWND h) {
    QString s;
    SendMessage(h, WM_GETTEXT, 1000, LPARAM(&s));
    return s;
}

struct Fixture : ::testing::Test {
    Parent parent;
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use the
    // parent's handle without a check.
    void SetUp() override { ASSERT_TRUE(parent.create(0, QRect(0, 0, 400, 300), WS_VISIBLE)); }
    // Runs even when an assertion ended the test early. The simulated keys and cursor place are
    // not tied to a window and would otherwise carry over into the next test.
    void TearDown() override {
        clearKeyStateForTest();
        setCursorPosForTest(nullptr);
    }
};

// A class of the tests' own, to see registration, ownership and the subclass chain.
class Counting : public Window {
public:
    // Up in the constructor and down in the destructor, so the count tells whether destroying a
    // handle also deleted its object. It is shared by the instances of both class names registered
    // below.
    static inline int alive = 0;
    // Null switches recording off. It points to a vector local to a test, which has to reset it
    // before that vector goes.
    static inline std::vector<UINT>* seen = nullptr;
    Counting() { ++alive; }
    ~Counting() override {
        destroy();
        --alive;
    }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // Messages below WM_USER are left out, since creation and layout send some of their own
        // and would blur the expected lists.
        if (seen && msg >= WM_USER) seen->push_back(msg);
        // An answer of its own, so a test can tell that the message came through the whole
        // subclass chain to the window.
        if (msg == WM_USER + 9) return 9;
        return Window::windowProc(msg, w, l);
    }
};

} // namespace

// ---- classes and subclassing --------------------------------------------------------------------

TEST_F(Fixture, ClassesByNameCreateOwnedWindowsDeletedWithTheirHandle) {
    // The factory returns a bare pointer that the test never deletes: the object belongs to its
    // window handle, as the counter shows further down.
    EXPECT_TRUE(RegisterWindowClass("CountingTest", [] { return new Counting; }));
    EXPECT_FALSE(RegisterWindowClass("countingtest", [] { return new Counting; }));   // case-insensitive
    EXPECT_FALSE(RegisterWindowClass("Edit", [] { return new Counting; }));           // built-in
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_CHILD, QRect(), parent.hwnd(), 5), 0u);

    HWND h = CreateWindowEx(WS_EX_CLIENTEDGE, "COUNTINGTEST", "t", WS_CHILD, QRect(0, 0, 10, 10), parent.hwnd(), 7);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(Counting::alive, 1);
    // The name comes back as it was registered, not as the caller spelled it: COUNTINGTEST gives
    // CountingTest, and edit gives EDIT.
    EXPECT_EQ(GetClassName(h), "CountingTest");
    EXPECT_EQ(GetWindowLong(h, GWL_EXSTYLE), long(WS_EX_CLIENTEDGE));
    EXPECT_EQ(GetDlgItem(parent.hwnd(), 7), h);
    EXPECT_EQ(GetClassName(CreateWindowEx(0, "edit", "", WS_CHILD, QRect(), parent.hwnd(), 8)), "EDIT");

    // Destroyed from inside its own message: deleted only after that message returns.
    SetWindowSubclass(h, 1, [](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        // The procedure still runs on behalf of the window it destroys, so the object must last
        // until the message returns. After DestroyWindow it answers by itself and doesn't pass the
        // message on; its 5 still reaches the sender.
        if (m == WM_USER + 1) {
            DestroyWindow(w);
            EXPECT_EQ(Counting::alive, 1);
            return LRESULT(5);
        }
        return DefSubclassProc(w, m, wp, lp);
    });
    EXPECT_EQ(SendMessage(h, WM_USER + 1), 5);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(Counting::alive, 0);

    // Children made by class die with their parent.
    HWND c = CreateWindowEx(0, "CountingTest", "", WS_CHILD, QRect(), parent.hwnd(), 9);
    ASSERT_TRUE(c);
    EXPECT_EQ(Counting::alive, 1);
    // The child is never destroyed by name here; the count falling to 0 shows that the parent took
    // it along and that its object was deleted.
    parent.destroy();
    EXPECT_EQ(Counting::alive, 0);
    // Registered names outlast the test, so they are taken back; otherwise registering the same
    // name again, as in a repeated run, would fail.
    EXPECT_TRUE(UnregisterWindowClass("countingtest"));
}

TEST_F(Fixture, SubclassesSeeSentPostedAndTimerMessagesNewestFirstAndCanSwallow) {
    ASSERT_TRUE(RegisterWindowClass("CountingSub", [] { return new Counting; }));
    std::vector<UINT> seen;
    Counting::seen = &seen;
    HWND h = CreateWindowEx(0, "CountingSub", "", WS_CHILD, QRect(), parent.hwnd(), 1);
    std::vector<std::string> order;
    // Installed first, so it runs last, just before the window's own procedure.
    SetWindowSubclass(h, 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m >= WM_USER) order.push_back("old");
        return DefSubclassProc(w, m, wp, lp);
    });
    SetWindowSubclass(h, 2, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m >= WM_USER) order.push_back("new");
        // Returns without DefSubclassProc, which stops the message here: neither the older
        // procedure nor the window sees it, and seen still holds just WM_USER + 9 afterwards.
        if (m == WM_USER + 2) return LRESULT(77);       // swallowed
        // Takes itself out in the middle of a message, so the chain changes while it is in use.
        // From the next message on the older procedure runs alone.
        if (m == WM_USER + 3) RemoveWindowSubclass(w, 2);
        return DefSubclassProc(w, m, wp, lp);
    });
    EXPECT_EQ(SendMessage(h, WM_USER + 9), 9);
    EXPECT_EQ((std::vector<std::string>{"new", "old"}), order);
    EXPECT_EQ(SendMessage(h, WM_USER + 2), 77);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 9});
    PostMessage(h, WM_USER + 3);
    // The posted message waits until now. Without this call id 2 would still be installed when the
    // checks below ask for it.
    processPending();
    SendMessage(h, WM_USER + 4);
    EXPECT_EQ(seen.back(), WM_USER + 4u);
    EXPECT_EQ(order.back(), "old");                     // the removed one no longer runs
    EXPECT_FALSE(GetWindowSubclass(h, 2));
    EXPECT_TRUE(GetWindowSubclass(h, 1));
    // The pointer is static and would otherwise outlive the local vector it points to.
    Counting::seen = nullptr;
    DestroyWindow(h);
    UnregisterWindowClass("CountingSub");
}

// ---- EDIT -------------------------------------------------------------------------------------------

TEST_F(Fixture, EditKeysReachWindowProcFirstAndASubclassSwallowsEnterAndEscape) {
    HWND h = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, QRect(0, 0, 100, 20),
                            parent.hwnd(), 3);
    ASSERT_TRUE(h);
    // The handle leads to the window object, and that to the Qt line edit inside it, which is
    // where simulated keys must be sent.
    auto* edit = dynamic_cast<Edit*>(windowFromHandle(h));
    ASSERT_TRUE(edit && edit->lineEdit());
    std::vector<std::pair<UINT, WPARAM>> keys;
    SetWindowSubclass(h, 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_KEYDOWN || m == WM_CHAR) keys.emplace_back(m, wp);
        // Enter and Escape are turned into commands for the parent. They are posted, not sent, so
        // the parent hears of them after the key has been dealt with, and the zero lParam files
        // them under commands.
        if (m == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            PostMessage(GetParent(w), WM_COMMAND, MAKEWPARAM(3, wp == VK_RETURN ? 0x1578 : 0x1579), 0);
            return LRESULT(0);
        }
        // One key press gives a key-down and then a character message, so a key that must leave no
        // trace has to be stopped in both.
        if (m == WM_CHAR && (wp == '\r' || wp == 0x1B)) return LRESULT(0);
        if (m == WM_KEYDOWN && wp == 'X') return LRESULT(0);   // swallow the key down only
        return DefSubclassProc(w, m, wp, lp);
    });
    QLineEdit* le = edit->lineEdit();
    sendKey(le, Qt::Key_A, "a");
    sendKey(le, Qt::Key_B, "b");
    // Moves the caret between a and b, so the c typed next gives "acb" and not "abc".
    sendKey(le, Qt::Key_Left);
    sendKey(le, Qt::Key_C, "c");
    sendKey(le, Qt::Key_Return, "\r");
    sendKey(le, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(textOf(h), "acb");
    EXPECT_EQ(GetWindowText(h), "acb");
    ASSERT_GE(keys.size(), 2u);
    // The key-down carries the virtual key, a capital letter whatever the case typed, while the
    // character message carries the typed "a" itself.
    EXPECT_EQ(keys[0], (std::pair<UINT, WPARAM>{WM_KEYDOWN, 'A'}));
    EXPECT_EQ(keys[1], (std::pair<UINT, WPARAM>{WM_CHAR, 'a'}));
    // Fetches the two posted commands; parent.commands would still be empty without it.
    processPending();
    EXPECT_EQ(parent.commands, (std::vector<WPARAM>{MAKEWPARAM(3, 0x1578), MAKEWPARAM(3, 0x1579)}));
    EXPECT_TRUE(has(parent.commandCodes(h), EN_CHANGE));
    EXPECT_TRUE(has(parent.commandCodes(h), EN_UPDATE));

    // A character sent by program is inserted; Backspace works through WM_CHAR.
    SendMessage(h, WM_CHAR, 'z');
    // The caret still stands behind the c, so z goes in between c and b, and the Backspace below
    // takes out that same z.
    EXPECT_EQ(textOf(h), "aczb");
    SendMessage(h, WM_CHAR, '\b');
    EXPECT_EQ(textOf(h), "acb");
    // ES_NUMBER refuses letters typed, not digits.
    SetWindowLong(h, GWL_STYLE, GetWindowLong(h, GWL_STYLE) | ES_NUMBER);
    // The style was changed on a living control and counts at once: q is dropped, and 7 goes in at
    // the caret, giving "ac7b".
    SendMessage(h, WM_CHAR, 'q');
    SendMessage(h, WM_CHAR, '7');
    EXPECT_EQ(textOf(h), "ac7b");
}

TEST_F(Fixture, EditMessagesSelectionLimitAndNotifications) {
    HWND h = CreateWindowEx(0, "edit", "start", WS_CHILD, QRect(0, 0, 100, 20), parent.hwnd(), 4);
    ASSERT_TRUE(h);
    QString text = "Hello world";
    EXPECT_EQ(SendMessage(h, WM_SETTEXT, 0, LPARAM(&text)), 1);
    EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH), 11);
    QString out;
    EXPECT_EQ(SendMessage(h, WM_GETTEXT, 6, LPARAM(&out)), 5);   // the buffer holds 5 characters and the end
    EXPECT_EQ(out, "Hello");
    // An end of -1 means the end of the text, so this selects characters 6 to 11, the word
    // "world".
    SendMessage(h, EM_SETSEL, 6, -1);
    DWORD s = 0, e = 0;
    // The selection comes back twice: packed in the result, start in the low word and end in the
    // high word, and through the two pointers.
    EXPECT_EQ(SendMessage(h, EM_GETSEL, WPARAM(&s), LPARAM(&e)), LRESULT(MAKELONG(6, 11)));
    EXPECT_EQ(s, 6u);
    EXPECT_EQ(e, 11u);
    QString rep = "there";
    SendMessage(h, EM_REPLACESEL, 0, LPARAM(&rep));
    EXPECT_EQ(GetWindowText(h), "Hello there");
    // The text has 11 characters, so a limit of 12 leaves room for one more: "!" goes in, "?" is
    // refused and raises EN_MAXTEXT.
    SendMessage(h, EM_LIMITTEXT, 12);
    // Equal start and end select nothing and put the caret behind the last character.
    SendMessage(h, EM_SETSEL, 11, 11);
    SendMessage(h, WM_CHAR, '!');
    SendMessage(h, WM_CHAR, '?');
    EXPECT_EQ(GetWindowText(h), "Hello there!");
    EXPECT_TRUE(has(parent.commandCodes(h), EN_MAXTEXT));
    SendMessage(h, EM_SETREADONLY, 1);
    // The read-only state shows in the window style too, so code that reads GWL_STYLE sees it.
    EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & ES_READONLY);
    SendMessage(h, WM_CHAR, 'x');
    EXPECT_EQ(GetWindowText(h), "Hello there!");
    // The flags name the sides to set; the left margin travels in the low word and the right one
    // in the high word.
    SendMessage(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 5));
    EXPECT_EQ(SendMessage(h, EM_GETMARGINS), LRESULT(MAKELONG(3, 5)));
    EXPECT_EQ(SendMessage(h, WM_GETDLGCODE), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    // SetWindowText goes through WM_SETTEXT, so a subclass sees it.
    int setTexts = 0;
    SetWindowSubclass(h, 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_SETTEXT) ++setTexts;
        return DefSubclassProc(w, m, wp, lp);
    });
    SetWindowText(h, "abc");
    EXPECT_EQ(setTexts, 1);
    EXPECT_EQ(textOf(h), "abc");
    // A font by handle.
    QFont f;
    f.setBold(true);
    // The handle stays the test's own: giving it to the control doesn't pass on ownership, so it
    // is deleted here. The second DeleteFont reports false because the handle no longer exists.
    HFONT font = CreateFontHandle(f);
    SendMessage(h, WM_SETFONT, font, 1);
    EXPECT_EQ(HFONT(SendMessage(h, WM_GETFONT)), font);
    // The font has to reach the inner Qt widget, which draws the text, and not just be remembered
    // for WM_GETFONT.
    EXPECT_TRUE(dynamic_cast<Edit*>(windowFromHandle(h))->lineEdit()->font().bold());
    EXPECT_TRUE(DeleteFont(font));
    EXPECT_FALSE(DeleteFont(font));
}

// A derived edit that does not pass Enter on: the key is swallowed, others work.
TEST_F(Fixture, DerivedEditOverridingWindowProcSwallowsWhatItKeeps) {
    // Does by inheritance what the test above does with a subclass procedure. Keys meant for the
    // line edit come to windowProc first, and what isn't passed to Edit::windowProc never gets
    // there.
    struct MyEdit : Edit {
        int enters = 0;
        LRESULT windowProc(UINT m, WPARAM w, LPARAM l) override {
            if (m == WM_KEYDOWN && w == VK_RETURN) {
                ++enters;
                return 0;
            }
            // The key-down of Q is passed on and only its character is kept back, which is enough
            // to keep the letter out of the text.
            if (m == WM_CHAR && w == 'q') return 0;
            return Edit::windowProc(m, w, l);
        }
    };
    ASSERT_TRUE(RegisterWindowClass("MyEditTest", [] { return new MyEdit; }));
    HWND h = CreateWindowEx(0, "MyEditTest", "", WS_CHILD | WS_VISIBLE, QRect(0, 0, 80, 20), parent.hwnd(), 6);
    auto* e = dynamic_cast<MyEdit*>(windowFromHandle(h));
    ASSERT_TRUE(e && e->lineEdit());
    bool returnPressed = false;
    // Watches the Qt side as well: the signal would fire if the Enter key still reached the line
    // edit.
    QObject::connect(e->lineEdit(), &QLineEdit::returnPressed, [&] { returnPressed = true; });
    sendKey(e->lineEdit(), Qt::Key_Q, "q");
    sendKey(e->lineEdit(), Qt::Key_W, "w");
    sendKey(e->lineEdit(), Qt::Key_Return, "\r");
    EXPECT_EQ(GetWindowText(h), "w");
    EXPECT_EQ(e->enters, 1);
    EXPECT_FALSE(returnPressed);
    UnregisterWindowClass("MyEditTest");
}

// ---- COMBOBOX ------------------------------------------------------------------------------------

TEST_F(Fixture, ComboBoxEntriesSearchSelectionAndNotifications) {
    HWND h = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL,
                            QRect(0, 0, 120, 200), parent.hwnd(), 3);
    ASSERT_TRUE(h);
    // The list is sorted without regard to case, so the entries end up as Apple, apricot, banana,
    // pear, and the indexes below follow that order.
    for (QString s : {QString("pear"), QString("Apple"), QString("banana"), QString("apricot")})
        SendMessage(h, CB_ADDSTRING, 0, LPARAM(&s));
    EXPECT_EQ(SendMessage(h, CB_GETCOUNT), 4);
    EXPECT_EQ(SendMessage(h, CB_GETCURSEL), CB_ERR);    // adding selects nothing
    QString t;
    SendMessage(h, CB_GETLBTEXT, 0, LPARAM(&t));
    EXPECT_EQ(t, "Apple");
    SendMessage(h, CB_GETLBTEXT, 3, LPARAM(&t));
    EXPECT_EQ(t, "pear");
    // Valid indexes run from 0 to 3; 4 is the first one outside.
    EXPECT_EQ(SendMessage(h, CB_GETLBTEXT, 4, LPARAM(&t)), CB_ERR);
    QString ap = "AP", apple = "apple", none = "zz";
    // The search starts behind the given index, so -1 includes the first entry. It compares
    // beginnings and ignores case: "AP" fits Apple and apricot.
    EXPECT_EQ(SendMessage(h, CB_FINDSTRING, WPARAM(-1), LPARAM(&ap)), 0);
    EXPECT_EQ(SendMessage(h, CB_FINDSTRING, 0, LPARAM(&ap)), 1);   // starts after index 0
    // Starts with banana at index 2, finds nothing up to the end, and goes on from the top to
    // Apple at 0.
    EXPECT_EQ(SendMessage(h, CB_FINDSTRING, 1, LPARAM(&ap)), 0);   // wraps round
    EXPECT_EQ(SendMessage(h, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(&apple)), 0);
    // The exact search wants the whole entry, so a mere beginning finds nothing, though case still
    // doesn't matter.
    EXPECT_EQ(SendMessage(h, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(&ap)), CB_ERR);
    EXPECT_EQ(SendMessage(h, CB_SELECTSTRING, WPARAM(-1), LPARAM(&none)), CB_ERR);
    // The value needs more than 32 bits, so it would come back changed if item data were kept in a
    // 32-bit integer.
    EXPECT_EQ(SendMessage(h, CB_SETITEMDATA, 2, LPARAM(0x123456789)), CB_OKAY);
    EXPECT_EQ(SendMessage(h, CB_GETITEMDATA, 2), LRESULT(0x123456789));
    EXPECT_EQ(SendMessage(h, CB_SETCURSEL, 2), 2);
    EXPECT_EQ(textOf(h), "banana");
    EXPECT_TRUE(parent.commandCodes(h).empty());          // programmatic: no notification

    // The user moves the selection by key: CBN_SELCHANGE through the chain.
    int downs = 0;
    // Shows that the key passes through the window's message chain on its way to the Qt combo box.
    SetWindowSubclass(h, 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_KEYDOWN && wp == VK_DOWN) ++downs;
        return DefSubclassProc(w, m, wp, lp);
    });
    auto* cb = dynamic_cast<ComboBox*>(windowFromHandle(h))->comboBox();
    // Goes from banana at index 2 to pear at 3. Unlike CB_SETCURSEL above, this is the user's
    // doing and so is reported.
    sendKey(cb, Qt::Key_Down);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(SendMessage(h, CB_GETCURSEL), 3);
    EXPECT_TRUE(has(parent.commandCodes(h), CBN_SELCHANGE));
    SendMessage(h, CB_SHOWDROPDOWN, 1);
    EXPECT_EQ(SendMessage(h, CB_GETDROPPEDSTATE), 1);
    SendMessage(h, CB_SHOWDROPDOWN, 0);
    EXPECT_EQ(SendMessage(h, CB_GETDROPPEDSTATE), 0);
    auto codes = parent.commandCodes(h);
    auto drop = std::find(codes.begin(), codes.end(), CBN_DROPDOWN);
    ASSERT_NE(drop, codes.end());
    // Searches from the place of CBN_DROPDOWN on, so it also checks that the list closed after it
    // opened.
    EXPECT_NE(std::find(drop, codes.end(), CBN_CLOSEUP), codes.end());
    // The result is the number of entries left, 3 of the 4.
    EXPECT_EQ(SendMessage(h, CB_DELETESTRING, 0), 3);
    SendMessage(h, CB_RESETCONTENT);
    EXPECT_EQ(SendMessage(h, CB_GETCOUNT), 0);
}

TEST_F(Fixture, EditableComboTypedTextAndEditNotifications) {
    HWND h = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                            QRect(0, 0, 120, 24), parent.hwnd(), 3);
    QString a = "alpha", b = "beta";
    SendMessage(h, CB_ADDSTRING, 0, LPARAM(&a));
    SendMessage(h, CB_ADDSTRING, 0, LPARAM(&b));
    SendMessage(h, CB_LIMITTEXT, 2048);
    QString start = "be";
    // Text set by program is no edit by the user, so no CBN_EDITCHANGE may follow. "be" is just
    // the beginning of an entry and must stay as it is.
    SendMessage(h, WM_SETTEXT, 0, LPARAM(&start));
    EXPECT_FALSE(has(parent.commandCodes(h), CBN_EDITCHANGE));
    // Start and end of 2 put the caret behind "be", so the t typed below makes "bet".
    SendMessage(h, CB_SETEDITSEL, 0, MAKELPARAM(2, 2));
    auto* cb = dynamic_cast<ComboBox*>(windowFromHandle(h))->comboBox();
    std::vector<WPARAM> chars;
    SetWindowSubclass(h, 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_CHAR) chars.push_back(wp);
        // Only the key-down of Enter is stopped. Its character message still comes, which is why
        // '\r' appears in chars.
        if (m == WM_KEYDOWN && wp == VK_RETURN) return LRESULT(0);
        return DefSubclassProc(w, m, wp, lp);
    });
    sendKey(cb->lineEdit(), Qt::Key_T, "t");     // keys of the edit field come the combo's way
    sendKey(cb->lineEdit(), Qt::Key_Return, "\r");
    EXPECT_EQ(textOf(h), "bet");
    EXPECT_EQ(chars, (std::vector<WPARAM>{'t', '\r'}));
    // An editable QComboBox adds the typed text as a new entry on Enter by default, so an
    // unchanged count shows that this didn't happen.
    EXPECT_EQ(SendMessage(h, CB_GETCOUNT), 2);   // Enter adds nothing
    EXPECT_TRUE(has(parent.commandCodes(h), CBN_EDITCHANGE));
    EXPECT_TRUE(has(parent.commandCodes(h), CBN_EDITUPDATE));
    // Start values that the answer can't have show that the message really wrote both; the caret
    // stands at 3, behind "bet".
    DWORD s = 9, e = 9;
    SendMessage(h, CB_GETEDITSEL, WPARAM(&s), LPARAM(&e));
    EXPECT_EQ(s, 3u);
    EXPECT_EQ(e, 3u);
}

// ---- header --------------------------------------------------------------------------------------

namespace {

// Builds the three columns that the header tests calculate with: 100 wide each, at 0, 100 and 200.
// The control is 400 wide, so the space from 300 on belongs to no column.
HWND makeHeader(Parent& p, DWORD extra = 0) {
    HWND h = CreateWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | extra, QRect(0, 0, 400, 20),
                            p.hwnd(), 1);
    for (int i = 0; i < 3; ++i) {
        HDITEMW it;
        it.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
        it.cxy = 100;
        it.pszText = QStringLiteral("Col %1").arg(i);
        it.fmt = HDF_STRING | HDF_LEFT;
        // A value that stays with its item, 10 to 12, so a test can recognise an item after the
        // order on screen has changed.
        it.lParam = 10 + i;
        // Index 10 lies past the end and so means append. The result is the index the item really
        // got: 0, 1, 2.
        EXPECT_EQ(SendMessage(h, HDM_INSERTITEMW, 10, LPARAM(&it)), i);
    }
    return h;
}

// Asks for the width alone; the mask tells the header which fields to fill in.
int widthOf(HWND h, int i) {
    HDITEMW it;
    it.mask = HDI_WIDTH;
    SendMessage(h, HDM_GETITEMW, WPARAM(i), LPARAM(&it));
    return it.cxy;
}

} // namespace

TEST_F(Fixture, HeaderTrackingNotificationsRefusalAndWriteBack) {
    HWND h = makeHeader(parent, HDS_FULLDRAG);
    ASSERT_TRUE(h);
    // Refused: nothing changes.
    parent.answers[HDN_BEGINTRACKW] = 1;
    // Column 0 ends at 100, so a press at 99 takes hold of its divider. The parent refuses the
    // start, and neither the move nor the release may send anything more.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(99, 5));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 5));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 5));
    EXPECT_EQ(widthOf(h, 0), 100);
    EXPECT_EQ(parent.notifyCodes(), std::vector<UINT>{HDN_BEGINTRACKW});
    // Allowed: tracking with a minimum the parent writes back during HDN_TRACKW.
    parent.answers.clear();
    // Forgets the refused drag, so the first code checked below belongs to the new one.
    parent.notes.clear();
    parent.onNotify = [](NMHDR* n) {
        if (n->code == HDN_TRACKW || n->code == HDN_ENDTRACKW) {
            auto* nh = reinterpret_cast<NMHEADERW*>(n);
            // Writes into the item the header is tracking with, and the header takes the value
            // back as the width to use, never below 60 here.
            nh->pitem->cxy = std::max(nh->pitem->cxy, 60);
        }
    };
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(99, 5));
    // The header holds the mouse capture during the drag, so it would follow the pointer outside
    // its own area; the release must give it back.
    EXPECT_EQ(GetCapture(), h);
    // The press was 1 pixel left of the edge, and that distance is kept: a pointer at 139 gives a
    // width of 140. At 20 it gives 21, which the parent raises to 60.
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(139, 5));
    EXPECT_EQ(widthOf(h, 0), 140);
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 5));
    EXPECT_EQ(widthOf(h, 0), 60);
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_EQ(widthOf(h, 0), 60);
    EXPECT_EQ(GetCapture(), 0u);
    auto codes = parent.notifyCodes();
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), HDN_BEGINTRACKW);
    EXPECT_NE(std::find(codes.begin(), codes.end(), HDN_ITEMCHANGEDW), codes.end());
    EXPECT_EQ(parent.lastNotify(HDN_ENDTRACKW)->width, 21);   // as sent; the parent raised it to 60
    // HDN_ITEMCHANGINGW refuses HDM_SETITEMW.
    parent.onNotify = nullptr;
    // The parent is asked before a change made by program as well. Its refusal shows as a result
    // of 0, and the same message succeeds once the answer is gone.
    parent.answers[HDN_ITEMCHANGINGW] = 1;
    HDITEMW it;
    it.mask = HDI_WIDTH;
    it.cxy = 33;
    EXPECT_EQ(SendMessage(h, HDM_SETITEMW, 1, LPARAM(&it)), 0);
    EXPECT_EQ(widthOf(h, 1), 100);
    parent.answers.clear();
    EXPECT_EQ(SendMessage(h, HDM_SETITEMW, 1, LPARAM(&it)), 1);
    EXPECT_EQ(widthOf(h, 1), 33);
    // Hit tests: the item, the divider at its right edge, nothing beyond.
    HDHITTESTINFO hi;
    // The columns are now 60, 33 and 100 wide and end at 60, 93 and 193. So 30 lies inside item 0,
    // 58 is near enough to its edge to count as the divider, and 300 is past the last column.
    hi.pt = QPoint(30, 5);
    EXPECT_EQ(SendMessage(h, HDM_HITTEST, 0, LPARAM(&hi)), 0);
    EXPECT_EQ(hi.flags, UINT(HHT_ONHEADER));
    hi.pt = QPoint(58, 5);
    EXPECT_EQ(SendMessage(h, HDM_HITTEST, 0, LPARAM(&hi)), 0);
    EXPECT_EQ(hi.flags, UINT(HHT_ONDIVIDER));
    hi.pt = QPoint(300, 5);
    EXPECT_EQ(SendMessage(h, HDM_HITTEST, 0, LPARAM(&hi)), -1);
    EXPECT_EQ(hi.flags, UINT(HHT_NOWHERE));
}

TEST_F(Fixture, HeaderOrderArraysClicksAndDragRefusal) {
    HWND h = makeHeader(parent, HDS_DRAGDROP);
    int order[3] = {0, 0, 0};
    // The array runs by place on screen and holds item indexes: order[0] is the item shown first.
    EXPECT_EQ(SendMessage(h, HDM_GETORDERARRAY, 3, LPARAM(order)), 1);
    EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{0, 1, 2}));
    int bad[3] = {0, 0, 2};
    EXPECT_EQ(SendMessage(h, HDM_SETORDERARRAY, 3, LPARAM(bad)), 0);   // not a permutation
    EXPECT_EQ(SendMessage(h, HDM_SETORDERARRAY, 2, LPARAM(order)), 0);  // wrong count
    // Puts item 2 in second and item 1 in third place; the clicks and drags below work from this
    // order.
    int next[3] = {0, 2, 1};
    EXPECT_EQ(SendMessage(h, HDM_SETORDERARRAY, 3, LPARAM(next)), 1);
    // Translates a place into an item: the second place now holds item 2.
    EXPECT_EQ(SendMessage(h, HDM_ORDERTOINDEX, 1), 2);
    QRect r;
    SendMessage(h, HDM_GETITEMRECT, 1, LPARAM(&r));
    EXPECT_EQ(r.left(), 200);   // item 1 is shown third
    HDITEMW it;
    it.mask = HDI_ORDER | HDI_LPARAM | HDI_TEXT;
    // The size counts the end mark, so 4 leaves three characters and "Col 2" comes back as "Col".
    it.cchTextMax = 4;
    SendMessage(h, HDM_GETITEMW, 2, LPARAM(&it));
    EXPECT_EQ(it.iOrder, 1);
    EXPECT_EQ(it.lParam, 12);
    EXPECT_EQ(it.pszText, "Col");

    // A click on an item.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 5));
    // Two pixels between press and release still make a click, not a drag.
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(52, 5));
    ASSERT_TRUE(parent.lastNotify(HDN_ITEMCLICKW));
    EXPECT_EQ(parent.lastNotify(HDN_ITEMCLICKW)->item, 0);
    // A drag refused at its start leaves the order and sends no click.
    parent.notes.clear();
    parent.answers[HDN_BEGINDRAG] = 1;
    // 150 is the middle of the second place, far from both dividers, so this takes hold of item 2
    // and not of a column edge.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(290, 5));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(290, 5));
    EXPECT_EQ(parent.notifyCodes(), std::vector<UINT>{HDN_BEGINDRAG});
    // Allowed, but HDN_ENDDRAG refuses: the order stays.
    parent.answers = {{HDN_ENDDRAG, 1}};
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(290, 5));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(290, 5));
    SendMessage(h, HDM_GETORDERARRAY, 3, LPARAM(order));
    EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{0, 2, 1}));
    // Allowed: item 2 (shown second) dropped at the end.
    parent.answers.clear();
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(290, 5));
    // The drop at 290 lies in the last place, so item 2 moves behind item 1 and {0, 2, 1} becomes
    // {0, 1, 2}.
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(290, 5));
    SendMessage(h, HDM_GETORDERARRAY, 3, LPARAM(order));
    EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{0, 1, 2}));
    // Deleting renumbers the order.
    EXPECT_EQ(SendMessage(h, HDM_DELETEITEM, 0), 1);
    EXPECT_EQ(SendMessage(h, HDM_GETITEMCOUNT), 2);
    // Item 0 leaves the array and the higher indexes move down by one, so {0, 1, 2} becomes {0,
    // 1}.
    SendMessage(h, HDM_GETORDERARRAY, 2, LPARAM(order));
    EXPECT_EQ((std::vector<int>(order, order + 2)), (std::vector<int>{0, 1}));
    EXPECT_EQ(SendMessage(h, HDM_GETORDERARRAY, 1, LPARAM(order)), 0);   // too small a buffer
}

// ---- tooltip ---------------------------------------------------------------------------------------

TEST_F(Fixture, TrackingTooltipAsksItsTextAndShowsWhereTold) {
    HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, QRect(), parent.hwnd(), 2);
    ASSERT_TRUE(tip);
    TOOLINFOW ti;
    // The id is a window handle, the program itself shows and moves the tip, and the position is
    // taken as given instead of being adjusted to the tool.
    ti.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = parent.hwnd();
    ti.uId = parent.hwnd();
    // A marker, not a text: the tooltip asks its owner with TTN_GETDISPINFOW when it needs
    // something to show.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, LPARAM(&ti)), 1);
    EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, LPARAM(&ti)), 0);   // once per tool
    // The result is the width set before; -1 means there was no limit yet.
    EXPECT_EQ(SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 10000), -1);
    QString answer = "cut-off text";
    // Captures answer by reference, so clearing the string further down also changes what the next
    // request gets.
    parent.onNotify = [&](NMHDR* n) {
        if (n->code == TTN_GETDISPINFOW) reinterpret_cast<NMTTDISPINFOW*>(n)->lpszText = answer;
    };
    // The place is set before the tip is switched on, so it appears there at once. The same
    // message moves a tip that is already shown.
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(120, 80));
    SendMessage(tip, TTM_TRACKACTIVATE, 1, LPARAM(&ti));
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), "cut-off text");
    EXPECT_EQ(tooltipPosition(tip), QPoint(120, 80));
    const Parent::Note* n = parent.lastNotify(TTN_GETDISPINFOW);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->from, tip);
    EXPECT_TRUE(parent.lastNotify(TTN_SHOW));
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(10, 20));
    EXPECT_EQ(tooltipPosition(tip), QPoint(10, 20));
    SendMessage(tip, TTM_TRACKACTIVATE, 0, LPARAM(&ti));
    EXPECT_FALSE(tooltipIsShown(tip));
    EXPECT_TRUE(parent.lastNotify(TTN_POP));
    // An empty answer shows nothing; a fixed text needs no callback.
    answer.clear();
    SendMessage(tip, TTM_TRACKACTIVATE, 1, LPARAM(&ti));
    EXPECT_FALSE(tooltipIsShown(tip));
    ti.lpszText = "fixed";
    // Replaces the callback marker, so from here on the owner's empty answer no longer matters.
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, LPARAM(&ti));
    SendMessage(tip, TTM_TRACKACTIVATE, 1, LPARAM(&ti));
    EXPECT_EQ(tooltipText(tip), "fixed");
    // A fresh structure with just the window and the id, the pair by which the tooltip finds a
    // tool; the text has to come from the tooltip.
    TOOLINFOW q;
    q.hwnd = parent.hwnd();
    q.uId = parent.hwnd();
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLINFOW, 0, LPARAM(&q)), 1);
    EXPECT_EQ(q.lpszText, "fixed");
    SendMessage(tip, TTM_POP);
    EXPECT_FALSE(tooltipIsShown(tip));
    DestroyWindow(tip);
}

TEST_F(Fixture, SubclassToolShowsAfterTheInitialDelay) {
    HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, QRect(), parent.hwnd(), 2);
    TOOLINFOW ti;
    // With this flag the tooltip watches the window's mouse messages through a subclass of its
    // own, so the test only has to send mouse moves to the parent.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = parent.hwnd();
    ti.uId = 5;
    ti.rect = QRect(0, 0, 50, 50);
    ti.lpszText = "hover";
    SendMessage(tip, TTM_ADDTOOLW, 0, LPARAM(&ti));
    // A short delay keeps the test quick but still leaves a moment in which the tip must not be
    // visible yet.
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 20);
    SendMessage(parent.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(tooltipIsShown(tip));
    // Waits for the timer in small steps and stops as soon as the tip shows. The bound of 100
    // rounds turns a tip that never comes into a failure instead of a hang.
    for (int i = 0; i < 100 && !tooltipIsShown(tip); ++i) processPending(10);
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), "hover");
    SendMessage(parent.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));   // left the tool
    EXPECT_FALSE(tooltipIsShown(tip));
    DestroyWindow(tip);
    // A subclass left behind would now act for a tooltip that no longer exists.
    SendMessage(parent.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));     // the subclass is gone
}

// ---- scroll bars -------------------------------------------------------------------------------------

TEST_F(Fixture, ScrollInfoRoundTripBeyondSixteenBitsAndClientArea) {
    HWND h = CreateWindowEx(0, "ScrollHostTest", "", 0, QRect(), 0, 0);   // unknown class
    EXPECT_EQ(h, 0u);
    Parent w;
    ASSERT_TRUE(w.create(parent.hwnd(), QRect(0, 0, 200, 100), WS_CHILD | WS_VISIBLE | WS_VSCROLL));
    QRect client;
    GetClientRect(w.hwnd(), &client);
    // The bar takes its width out of the client area. There is no horizontal bar, so the full
    // height stays.
    EXPECT_EQ(client.width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(client.height(), 100);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 1000000;
    si.nPage = 50;
    // Above 65535, so a position cut to 16 bits anywhere on the way would show.
    si.nPos = 70000;
    EXPECT_EQ(SetScrollInfo(w.hwnd(), SB_VERT, &si), 70000);
    SCROLLINFO out;
    out.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(w.hwnd(), SB_VERT, &out));
    EXPECT_EQ(out.nMax, 1000000);
    EXPECT_EQ(out.nPage, 50u);
    EXPECT_EQ(out.nPos, 70000);
    // While nobody drags the thumb, the track position equals the position.
    EXPECT_EQ(out.nTrackPos, 70000);
    // The result is the position before the call. The new one is limited to 1000000 - 50 + 1 =
    // 999951, where the last page ends exactly at the maximum.
    EXPECT_EQ(SetScrollPos(w.hwnd(), SB_VERT, 2000000), 70000);
    EXPECT_EQ(GetScrollPos(w.hwnd(), SB_VERT), 1000000 - 49);   // clamped to max - page + 1
    // The user drags the thumb: SB_THUMBTRACK with the place in nTrackPos, then the release.
    auto* bar = static_cast<QScrollBar*>(scrollBarWidget(w.hwnd(), SB_VERT));
    ASSERT_TRUE(bar);
    // Moving the slider while it is down is what Qt takes for dragging. Letting go then gives
    // SB_THUMBPOSITION followed by SB_ENDSCROLL.
    bar->setSliderDown(true);
    bar->setSliderPosition(123456);
    bar->setSliderDown(false);
    ASSERT_GE(w.scrolls.size(), 3u);
    EXPECT_EQ(LOWORD(w.scrolls[0].second), SB_THUMBTRACK);
    // 123456 doesn't fit in 16 bits: the high word holds 57920, which is 123456 - 65536. The whole
    // value is found only in nTrackPos, read by the parent during the message.
    EXPECT_EQ(HIWORD(w.scrolls[0].second), WORD(123456 & 0xFFFF));
    EXPECT_EQ(w.trackPositions[0], 123456);
    EXPECT_EQ(LOWORD(w.scrolls[w.scrolls.size() - 2].second), SB_THUMBPOSITION);
    EXPECT_EQ(LOWORD(w.scrolls.back().second), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(w.hwnd(), SB_VERT), 1000000 - 49);    // the window did not move it
    // A page step from the bar.
    w.scrolls.clear();
    // A step by page has no thumb to let go, and exactly one message is expected for it.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(w.scrolls.size(), 1u);
    EXPECT_EQ(LOWORD(w.scrolls[0].second), SB_PAGEDOWN);
    // A range that fits the page hides the bar (WM_SIZE with the wider client), unless asked to disable it.
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = 9;
    // 0 to 9 is ten units, and a page of ten shows them all, so there is nothing to scroll.
    si.nPage = 10;
    SetScrollInfo(w.hwnd(), SB_VERT, &si);
    EXPECT_FALSE(GetWindowLong(w.hwnd(), GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w.hwnd(), &client);
    EXPECT_EQ(client.width(), 200);
    // With this flag the bar comes back but can't be used, so the client width wouldn't jump as
    // the contents grow and shrink.
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(w.hwnd(), SB_VERT, &si);
    EXPECT_TRUE(GetWindowLong(w.hwnd(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(scrollBarWidget(w.hwnd(), SB_VERT)->isEnabled());
    // Negative ranges work too.
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    si.nMin = -2000000000;
    si.nMax = 2000000000;
    si.nPage = 0;
    // The range spans 4000000000, more than a signed 32-bit number holds, so subtracting the ends
    // as plain int would overflow. The window was made without a horizontal bar; setting a range
    // adds one.
    si.nPos = -1999999999;
    EXPECT_EQ(SetScrollInfo(w.hwnd(), SB_HORZ, &si), -1999999999);
    EXPECT_TRUE(GetWindowLong(w.hwnd(), GWL_STYLE) & WS_HSCROLL);
}

// ---- input -------------------------------------------------------------------------------------------

TEST_F(Fixture, CaptureMovesWithWmCaptureChangedAndKeyStateOverride) {
    Parent a, b;
    ASSERT_TRUE(a.create(parent.hwnd(), QRect(0, 0, 50, 50), WS_CHILD | WS_VISIBLE));
    ASSERT_TRUE(b.create(parent.hwnd(), QRect(60, 0, 50, 50), WS_CHILD | WS_VISIBLE));
    std::vector<LPARAM> lostA;
    SetWindowSubclass(a.hwnd(), 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_CAPTURECHANGED) lostA.push_back(lp);
        return DefSubclassProc(w, m, wp, lp);
    });
    // The result is the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(a.hwnd()), 0u);
    EXPECT_EQ(GetCapture(), a.hwnd());
    EXPECT_EQ(SetCapture(b.hwnd()), a.hwnd());
    // The window that loses the capture is told in lParam which one takes it; when the capture is
    // merely released, that is 0.
    EXPECT_EQ(lostA, std::vector<LPARAM>{LPARAM(b.hwnd())});
    b.destroy();
    EXPECT_EQ(GetCapture(), 0u);       // a destroyed window loses it
    SetCapture(a.hwnd());
    ReleaseCapture();
    EXPECT_EQ(lostA.back(), 0);

    // A key that is down sets the top bit of the 16-bit result, so the sign tells its state:
    // negative means pressed.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    setKeyStateForTest(VK_SHIFT, true);
    setKeyStateForTest(VK_LBUTTON, true);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    // Ends the override, and the state is that of the real keyboard again.
    clearKeyStateForTest();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    QPoint p(321, 123);
    // The position is handed over by pointer, because null has a meaning of its own: the fixture
    // uses it to end the override.
    setCursorPosForTest(&p);
    EXPECT_EQ(GetCursorPos(), p);

    SetWindowCursor(a.hwnd(), IDC_SIZEWE);
    EXPECT_EQ(GetWindowCursor(a.hwnd()), IDC_SIZEWE);
    EXPECT_EQ(a.widget()->cursor().shape(), Qt::SizeHorCursor);
    // System colours follow the palette of the Qt application, so they are compared with that and
    // not with fixed values.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), colorRefFromColor(QApplication::palette().color(QPalette::Base)));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHTTEXT), colorRefFromColor(QApplication::palette().color(QPalette::HighlightedText)));
    // Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation:
    // (1, 2, 3) is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
    EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
    EXPECT_GT(GetDoubleClickTime(), 0u);
}

TEST_F(Fixture, LetterKeysOfACyrillicLayoutGiveLatinVirtualKeys) {
    // A key as Qt reports it and the virtual key it must give. With a scan code the place of the
    // key decides; with 0 the letter itself has to lead to its place on the layout.
    struct Case {
        int qtKey;
        QString text;
        quint32 scanCode;
        WPARAM vk;
    };
    const Case cases[] = {
        {0x0424, QString::fromUtf8("ф"), 38, 'A'},            // the A key on a Russian layout
        {0x0419, QString::fromUtf8("й"), 24, 'Q'},
        {0x042F, QString::fromUtf8("я"), 52, 'Z'},
        {0x0425, QString::fromUtf8("х"), 34, VK_OEM_4},
        {0x0424, QString::fromUtf8("ф"), 0, 'A'},             // without a native code: by layout place
        {0x0411, QString::fromUtf8("б"), 0, VK_OEM_COMMA},
        {Qt::Key_Exclam, "!", 10, '1'},                       // shifted digit
        {Qt::Key_W, "w", 25, 'W'},                            // Latin keys keep their letter
    };
    for (const Case& c : cases) {
        // Built just to be translated; this event is never delivered to a widget.
        QKeyEvent e(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0, c.text);
        EXPECT_EQ(virtualKeyFromKeyEvent(e), c.vk) << c.text.toStdString();
    }
    // Through a face: WM_KEYDOWN 'A' and WM_CHAR of the Cyrillic letter.
    HWND h = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, QRect(0, 0, 80, 20), parent.hwnd(), 1);
    std::vector<std::pair<UINT, WPARAM>> got;
    SetWindowSubclass(h, 1, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_KEYDOWN || m == WM_CHAR) got.emplace_back(m, wp);
        return DefSubclassProc(w, m, wp, lp);
    });
    sendKey(dynamic_cast<Edit*>(windowFromHandle(h))->lineEdit(), 0x0424, QString::fromUtf8("ф"), Qt::NoModifier, 38);
    // The key-down names the key by its place, 'A', so shortcuts work on either layout, while the
    // character stays the letter typed, 0x0444.
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'}, {WM_CHAR, 0x0444}}));
    EXPECT_EQ(GetWindowText(h), QString::fromUtf8("ф"));
}

// ---- image lists -------------------------------------------------------------------------------------

TEST(ImageLists, StripsMasksReplaceRemoveAndDraw) {
    HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_TRUE(il);
    // A list with images of no width is refused, and 0 is the handle that means none.
    EXPECT_EQ(ImageList_Create(0, 4, 0, 1, 1), 0u);
    // Three images side by side: the list cuts a strip into pieces of its own width, 12 / 4 = 3.
    QPixmap strip(12, 4);
    strip.fill(Qt::red);
    {
        // In a block of its own, so that painting has ended before the pixmap is handed on.
        QPainter p(&strip);
        p.fillRect(4, 0, 4, 4, Qt::green);
        p.fillRect(8, 0, 4, 4, QColor(255, 0, 255));   // the mask colour
        // One pixel of the third image differs from the mask colour, so it should stay visible
        // while the rest becomes transparent.
        p.fillRect(8, 0, 1, 1, Qt::blue);
    }
    // The result is the index of the first image added, not the number of images.
    EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 3);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
    EXPECT_EQ(cx, 4);
    QImage canvas(8, 8, QImage::Format_ARGB32);
    // A new QImage has undefined contents; a known white also makes masked pixels easy to
    // recognise.
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        EXPECT_TRUE(ImageList_Draw(il, 2, &p, 0, 0, ILD_TRANSPARENT));
        // Drawn in the opposite corner, so the two images don't overlap and can be checked apart.
        EXPECT_TRUE(ImageList_Draw(il, 1, &p, 4, 4, ILD_NORMAL));
        EXPECT_FALSE(ImageList_Draw(il, 3, &p, 0, 0, ILD_NORMAL));
    }
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));      // masked out
    EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::green));
    QPixmap one(4, 4);
    one.fill(Qt::black);
    EXPECT_TRUE(ImageList_Replace(il, 0, one));
    EXPECT_EQ(ImageList_GetPixmap(il, 0).toImage().pixelColor(1, 1), QColor(Qt::black));
    // The images behind it move down: green is now 0 and the masked one with the blue corner is 1.
    EXPECT_TRUE(ImageList_Remove(il, 0));
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    EXPECT_TRUE(ImageList_SetOverlayImage(il, 0, 1));
    {
        QPainter p(&canvas);
        // Draws image 1 with overlay 1, which was set to the green image 0. Pixel (1, 1) is
        // transparent in image 1, so the green there can come only from the overlay.
        EXPECT_TRUE(ImageList_Draw(il, 1, &p, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
    }
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::green));       // the overlay on top
    // An index of -1 removes every image but keeps the list itself.
    EXPECT_TRUE(ImageList_Remove(il, -1));
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
    EXPECT_TRUE(ImageList_Destroy(il));
    // The handle is dead after the first call, so destroying it again or adding to it reports
    // failure.
    EXPECT_FALSE(ImageList_Destroy(il));
    EXPECT_EQ(ImageList_Add(il, one), -1);
}

// ---- popup menus and the colour dialog ------------------------------------------------------------

TEST_F(Fixture, PopupMenuAnswererReturnsOrPostsTheCommandAndLogs) {
    // Attached to the main menu by address, so it is declared first and thereby outlives it.
    Menu sub;
    sub.append(MF_STRING, 30, "Deep");
    Menu m;
    m.append(MF_STRING | MF_CHECKED, 10, "One").appendSeparator().append(MF_GRAYED, 20, "Off").append(MF_POPUP, 0, "More", &sub);
    // The search goes down into submenus: 30 exists only in the attached one.
    EXPECT_TRUE(m.isEnabledCommand(30));
    EXPECT_FALSE(m.isEnabledCommand(20));
    EXPECT_TRUE(m.find(10)->checked);
    clearPopupMenuLog();
    // The separator counts as an item, so the main menu has four; the command chosen lies in the
    // submenu.
    setPopupMenuAnswerer([](const PopupMenuRequest& r) { return r.menu.items.size() == 4 ? UINT(30) : UINT(0); });
    // With TPM_RETURNCMD the command is the result and the parent hears nothing. Without the flag
    // the result is just 1, and the command reaches the parent as a posted WM_COMMAND.
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 5, 6, parent.hwnd()), 30);
    EXPECT_TRUE(parent.commands.empty());
    EXPECT_EQ(TrackPopupMenu(m, 0, 5, 6, parent.hwnd()), 1);
    processPending();
    EXPECT_EQ(parent.commands, std::vector<WPARAM>{MAKEWPARAM(30, 0)});
    // A user couldn't pick a disabled entry, so this answer counts as no choice, in the result and
    // in the log.
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(20); });   // disabled: none
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, parent.hwnd()), 0);
    setPopupMenuAnswerer(nullptr);
    auto log = popupMenuLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].answer, 30u);
    EXPECT_EQ(log[0].pos, QPoint(5, 6));
    EXPECT_EQ(log[2].answer, 0u);
}

TEST(ColorDialog, AnswererChoosesOrCancelsAndLogs) {
    clearColorDialogLog();
    // The return type is spelled out because the two returns differ in type, and a lambda can't
    // deduce one from a colour and nullopt.
    setColorDialogAnswerer([](const ColorDialogRequest& r) -> std::optional<COLORREF> {
        if (r.initial == RGB(1, 2, 3)) return RGB(9, 8, 7);
        return std::nullopt;
    });
    CHOOSECOLORW cc;
    cc.rgbResult = RGB(1, 2, 3);
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));
    cc.Flags = 0;   // without CC_RGBINIT the dialog starts at black
    EXPECT_FALSE(ChooseColor(&cc));
    // Cancel leaves the caller's colour alone: it is still the one chosen before.
    EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));
    // Without a structure the call fails before it gets as far as a request, so the log below
    // holds two entries and not three.
    EXPECT_FALSE(ChooseColor(nullptr));
    setColorDialogAnswerer(nullptr);
    auto log = colorDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].chosen);
    EXPECT_EQ(log[0].result, RGB(9, 8, 7));
    EXPECT_EQ(log[1].initial, 0u);
    EXPECT_FALSE(log[1].chosen);
}

TEST(FileDialog, AnswererChoosesOrCancelsAndTheSaveNameGetsItsExtension) {
    clearFileDialogLog();
    setFileDialogAnswerer([](const FileDialogRequest& r) -> std::optional<QString> {
        if (r.title == QLatin1String("cancel")) return std::nullopt;
        // Chosen but empty, unlike the nullopt above; both have to reach the caller as Cancel.
        if (r.title == QLatin1String("empty")) return QString();
        return r.initial + QStringLiteral("/chosen");
    });
    struct Case {
        FileDialogKind kind;
        const char* title;
        const char* defaultExt;
        // No value stands for Cancel.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {FileDialogKind::Open, "open", "wav", QStringLiteral("/data/chosen")},          // no extension for Open
        {FileDialogKind::Save, "save", "wav", QStringLiteral("/data/chosen.wav")},
        {FileDialogKind::Save, "save", "", QStringLiteral("/data/chosen")},
        {FileDialogKind::Folder, "folder", "wav", QStringLiteral("/data/chosen")},
        {FileDialogKind::Open, "cancel", "", std::nullopt},
        {FileDialogKind::Save, "empty", "wav", std::nullopt},                           // an empty answer is Cancel
    };
    for (const Case& c : cases) {
        FileDialogRequest r;
        r.kind = c.kind;
        r.title = QString::fromLatin1(c.title);
        r.initial = QStringLiteral("/data");
        r.defaultExt = QString::fromLatin1(c.defaultExt);
        EXPECT_EQ(FileDialog(r), c.expected) << c.title;
    }
    setFileDialogAnswerer(nullptr);
    const auto log = fileDialogLog();
    // Every case makes one entry in the same order, so log[1] is the first Save and log[4] the
    // cancelled one.
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_TRUE(log[1].chosen);
    // The log holds the finished name with its extension, not the bare answer.
    EXPECT_EQ(log[1].result, QStringLiteral("/data/chosen.wav"));
    EXPECT_FALSE(log[4].chosen);

    // Nobody answers and KUV_AUTO_ANSWER is set: cancelled, nothing shown.
    qputenv("KUV_AUTO_ANSWER", "1");
    EXPECT_EQ(FileDialog(FileDialogRequest{}), std::nullopt);
    // The variable belongs to the whole process; left set, it would still be there for the tests
    // that run later.
    qunsetenv("KUV_AUTO_ANSWER");
}

TEST(FileDialog, Win32FiltersBecomeQtFilters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Звуковые файлы (*.wav)|*.wav|Все файлы|*.*|", "Звуковые файлы (*.wav);;Все файлы (*)"},
        {"Text|*.txt;*.csv|", "Text (*.txt *.csv)"},
        {"Файл (*.*)|*.*", "Файл (*)"},   // the pattern in the name once, every file shown
        {"|*.kvx|", "*.kvx"},
        {"Images (*.png *.jpg);;All (*)", "Images (*.png *.jpg);;All (*)"},   // already Qt's
        {"", ""},
    };
    // Name and pattern pairs become "name (patterns)" joined by two semicolons, the semicolon
    // between patterns turns into a blank, and *.* becomes *, since *.* in Qt would miss names
    // without a dot.
    for (const auto& [in, out] : cases) EXPECT_EQ(qtFileFilter(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(DateDialog, AnswererChoosesOrCancelsAndADateAloneIsMidnight) {
    clearDateDialogLog();
    const QDateTime moment(QDate(2026, 12, 27), QTime(10, 30, 15));
    setDateDialogAnswerer([&](const DateDialogRequest& r) -> std::optional<QDateTime> {
        if (r.title == QLatin1String("cancel")) return std::nullopt;
        if (r.title == QLatin1String("invalid")) return QDateTime();
        return moment;
    });
    DateDialogRequest r;
    r.withTime = true;
    EXPECT_EQ(DateDialog(r), moment);
    // The answerer still gives 10:30:15; the dialog function itself drops the time when only a
    // date was asked for.
    r.withTime = false;
    EXPECT_EQ(DateDialog(r), QDateTime(QDate(2026, 12, 27), QTime(0, 0)));
    r.title = QStringLiteral("cancel");
    EXPECT_EQ(DateDialog(r), std::nullopt);
    r.title = QStringLiteral("invalid");
    // An answer that is present but not a valid date is treated like Cancel.
    EXPECT_EQ(DateDialog(r), std::nullopt);
    setDateDialogAnswerer(nullptr);
    const auto log = dateDialogLog();
    ASSERT_EQ(log.size(), 4u);
    // The request never set a start, so the valid one in the log was filled in on the way.
    EXPECT_TRUE(log[0].initial.isValid()) << "an invalid start is now";
    EXPECT_TRUE(log[1].chosen);
    EXPECT_FALSE(log[3].chosen);
}

TEST(ModalDialog, TheAnswererActsOnTheDialogAndItsAnswerEndsIt) {
    clearModalDialogLog();
    // Counts how the dialog ends. QDialog sends accept and reject through done, so this one
    // override sees both.
    struct Sheet : QDialog {
        int accepts = 0, rejects = 0;
        void done(int r) override {
            (r == QDialog::Accepted ? accepts : rejects)++;
            // Still needed after counting: the base class hides the dialog and stores the result.
            QDialog::done(r);
        }
    };
    setModalDialogAnswerer([](QDialog& d, const ModalDialogRequest& r) {
        // Leaves a mark on the dialog, which the test reads back to see that the answerer was
        // given this very object and not a copy of its data.
        d.setProperty("seen", r.title);
        return r.title == QLatin1String("ok") ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    Sheet a, b;
    a.setObjectName(QStringLiteral("first"));
    a.setWindowTitle(QStringLiteral("ok"));
    b.setWindowTitle(QStringLiteral("cancel"));
    // 7 is no window made here; the owner is just a number to find again in the log.
    EXPECT_EQ(ExecModalDialog(a, HWND(7)), int(QDialog::Accepted));
    EXPECT_EQ(ExecModalDialog(b, 0), int(QDialog::Rejected));
    EXPECT_EQ(a.property("seen").toString(), QStringLiteral("ok")) << "the answerer had the dialog itself";
    EXPECT_EQ(a.accepts, 1) << "ended through done, so its own OK handling runs";
    EXPECT_EQ(b.rejects, 1);
    EXPECT_FALSE(a.isVisible());

    // A dialog that goes while it is answered counts as rejected.
    setModalDialogAnswerer([](QDialog& d, const ModalDialogRequest&) {
        // Only a dialog made with new may be deleted here, which is why this one isn't a local
        // variable like the others. The Accepted returned afterwards has no dialog left to end and
        // is overruled.
        delete &d;
        return int(QDialog::Accepted);
    });
    auto* gone = new QDialog;
    // From here on gone points to a deleted object and must not be used.
    EXPECT_EQ(ExecModalDialog(*gone, 0), int(QDialog::Rejected));

    // Nobody answers and KUV_AUTO_ANSWER is set: rejected, nothing shown.
    setModalDialogAnswerer(nullptr);
    qputenv("KUV_AUTO_ANSWER", "1");
    Sheet c;
    EXPECT_EQ(ExecModalDialog(c, 0), int(QDialog::Rejected));
    // The automatic rejection also ends the dialog through done, so its own Cancel handling runs
    // as it would for a user.
    EXPECT_EQ(c.rejects, 1);
    qunsetenv("KUV_AUTO_ANSWER");

    const auto log = modalDialogLog();
    // The deleted dialog and the automatically rejected one are logged like the first two.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].name, QStringLiteral("first"));
    EXPECT_EQ(log[0].owner, HWND(7));
    EXPECT_EQ(log[0].answer, int(QDialog::Accepted));
    EXPECT_EQ(log[1].answer, int(QDialog::Rejected));
}
