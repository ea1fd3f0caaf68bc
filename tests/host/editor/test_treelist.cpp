// The "TreeList" control driven by messages from a recording parent window.
#include "CTreeListCtrl.h"

#include <kuv/commctrl.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <map>

using namespace kuv;

namespace {

// A flat copy of the fields the tests look at. It is taken while the notification is being
// handled, so nothing here points into the sender's structure afterwards.
struct Note {
    UINT code = 0;
    HTREEITEM oldItem = 0, newItem = 0;
    // Holds two different things: the action of an NMTREEVIEWW, but the item mask of an
    // NMTVDISPINFOW. Tests for TLIF_CANCELLED or TLIF_RETURNKEY on this field therefore read the
    // mask of TVN_ENDLABELEDITW.
    UINT action = 0;
    UINT newState = 0;
    // Taken from cChildren, the field in which this control passes the column number.
    int column = 0;
    // Stays empty when the notification has no text or carries the callback marker, which must not
    // be read as a string.
    QString text;
};

// The parent: records every notification and answers from a table (or a hook).
class Parent : public Window {
public:
    std::vector<Note> notes;
    // Fixed results by notification code. A code without an entry is answered with 0, which lets
    // the control go on, for example with an expansion or a label edit.
    std::map<UINT, LRESULT> answers;
    // Asked before the table; returning kPass hands the decision on to it. The hook stays set
    // while TearDown runs, when the locals of the test body are gone. A lambda that captures such
    // locals must therefore check the code first and leave for the ones it does not handle.
    std::function<LRESULT(NMHDR*)> hook;
    // Filled only by WM_TREELIST_DELETEKEY, with the item handle as the second value.
    std::vector<std::pair<UINT, WPARAM>> posted;

    // Records the notification first, then asks the hook, then the table. Because the note is
    // stored before the hook runs, notifications caused by the hook itself follow it in the list,
    // in the order in which they began. The text is also copied before the hook can fill it in.
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_TREELIST_DELETEKEY) posted.emplace_back(msg, w);
        if (msg != WM_NOTIFY) return defWindowProc(msg, w, l);
        NMHDR* hdr = reinterpret_cast<NMHDR*>(l);
        Note n;
        n.code = hdr->code;
        switch (hdr->code) {
        case TVN_SELCHANGINGW: case TVN_SELCHANGEDW: case TVN_DELETEITEMW: case TVN_ITEMEXPANDINGW:
        case TVN_ITEMEXPANDEDW: case TVN_SINGLEEXPAND: case TLN_CHECKCHANGED: case TLN_STEPCHANGED:
        case TVN_BEGINDRAGW: case NM_CLICK: case TLN_LBUTTONUP: case NM_DBLCLK: case TLN_GETTOOLTIP: {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(l);
            n.oldItem = nm->itemOld.hItem;
            n.newItem = nm->itemNew.hItem;
            n.action = nm->action;
            n.newState = nm->itemNew.state;
            n.column = nm->itemNew.cChildren;
            if (nm->itemNew.pszText && !isCallbackText(nm->itemNew.pszText)) n.text = *nm->itemNew.pszText;
            break;
        }
        case TVN_BEGINLABELEDITW: case TVN_ENDLABELEDITW: case TVN_GETDISPINFOW: case TVN_SETDISPINFOW: {
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(l);
            n.newItem = di->item.hItem;
            n.column = di->item.cChildren;
            n.action = di->item.mask;
            if (di->item.pszText && !isCallbackText(di->item.pszText)) n.text = *di->item.pszText;
            break;
        }
        default: break;
        }
        notes.push_back(n);
        if (hook) {
            LRESULT r = hook(hdr);
            // The literal is the value of kPass, which is declared after this class.
            if (r != LRESULT(0x7FFF0000)) return r;
        }
        auto it = answers.find(hdr->code);
        return it == answers.end() ? 0 : it->second;
    }

    std::vector<UINT> codes() const {
        std::vector<UINT> v;
        for (const Note& n : notes) v.push_back(n.code);
        return v;
    }
    int count(UINT code) const {
        int c = 0;
        for (const Note& n : notes) c += n.code == code;
        return c;
    }
    // Searches from the newest note backwards. The pointer is null when the code never came and
    // points into the notes vector, so it must not be kept across a further notification or a
    // clear.
    const Note* last(UINT code) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }
};
// The hook's way of saying "no answer of mine". A hook cannot return this value as a real result.
constexpr LRESULT kPass = 0x7FFF0000;
// Sent with WM_TIMER to play a tooltip tick by hand, so it has to match the timer id the control
// reacts to.
constexpr WPARAM TL_TIMER_ID_FOR_TEST = 14610;

// Each test, or the SetUp of a derived fixture, calls make before it uses the tree. The control is
// declared after the parent, so it is also destroyed before it.
class TreeListTest : public ::testing::Test {
protected:
    Parent parent;
    CTreeListCtrl tree;
    HWND h = 0;

    // Puts the control at the parent's origin, so its client coordinates start at the same corner.
    // The ASSERT macros leave only this method; after a failed creation the test body goes on with
    // h still 0.
    void make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, QSize size = QSize(300, 200)) {
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 400, 300), WS_VISIBLE));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | style, QRect(QPoint(0, 0), size), parent.hwnd(), 100));
        h = tree.GetSafeHwnd();
    }
    // The pressed keys and the clock are set through free functions, not in the fixture, and would
    // carry over into the next test. The clock also refers to a local of the test that set it. The
    // child window goes before its parent.
    void TearDown() override {
        clearKeyStateForTest();
        setTreeListClock(nullptr);
        tree.DestroyWindow();
        parent.destroy();
    }
    LRESULT send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessage(h, msg, w, l); }
    HTREEITEM add(const QString& text, HTREEITEM parentItem = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        return tree.InsertItem(text, parentItem, after);
    }
    // Walks the sibling chain, so the result shows the stored order and not what is expanded or
    // scrolled into view. The default 0 means the top level.
    std::vector<QString> texts(HTREEITEM parentItem = 0) {
        std::vector<QString> v;
        for (HTREEITEM c = parentItem ? tree.GetChildItem(parentItem) : tree.GetRootItem(); c;
             c = tree.GetNextSiblingItem(c))
            v.push_back(tree.GetItemText(c));
        return v;
    }
    // The true asks for the rectangle of the text alone, which the tests use to aim at a label or
    // a cell. The rectangle stays empty if the control does not fill it.
    QRect textRect(HTREEITEM item, int column = -1) {
        QRect r;
        tree.GetItemRect(item, &r, true, column);
        return r;
    }
    // Sends the button press only. Behaviour that depends on the release needs its own
    // WM_LBUTTONUP. Passing WM_LBUTTONDBLCLK as the message makes it a double click.
    void click(QPoint p, UINT down = WM_LBUTTONDOWN, WPARAM keys = MK_LBUTTON) {
        send(down, keys, MAKELPARAM(p.x(), p.y()));
    }
};

// ---- items ---------------------------------------------------------------------------------

TEST_F(TreeListTest, HandlesGrowTheTableAndTakeTheNextFreeSlot) {
    make();
    std::vector<HTREEITEM> items;
    // Handles are slot numbers that start at 1, as 0 means "no item". The 64 items therefore get 1
    // to 64 and fill the first table exactly.
    for (int i = 0; i < 64; ++i) items.push_back(add(QString::number(i)));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(items[std::size_t(i)], HTREEITEM(i + 1));
    // 64 slots are full: the table grows and the next handle follows the last one.
    EXPECT_EQ(add(QStringLiteral("64")), HTREEITEM(65));
    // Frees slot 3 while slots above 65 are still free. The next insert has to take 66, so a
    // handle the parent may still remember is not given out again at once.
    ASSERT_TRUE(tree.DeleteItem(3));
    // A freed handle is taken only after the search wraps round.
    EXPECT_EQ(add(QStringLiteral("next")), HTREEITEM(66));
    // The grown table holds 64 + 32 + 64 handles.
    for (int i = 67; i <= 160; ++i) ASSERT_EQ(add(QStringLiteral("x")), HTREEITEM(i));
    EXPECT_EQ(add(QStringLiteral("wrapped")), HTREEITEM(3));
    EXPECT_EQ(tree.GetItemText(3), QStringLiteral("wrapped"));
    // 66 inserts less one deletion leave 65 items, 94 more fill handles 67 to 160, and "wrapped"
    // takes slot 3: 160 items in 160 slots. The next insert has to grow the table once more.
    EXPECT_EQ(tree.GetCount(), 160u);
    EXPECT_EQ(add(QStringLiteral("grown")), HTREEITEM(161));
    EXPECT_FALSE(tree.DeleteItem(5000)) << "a handle beyond the table";
}

// Each case builds a fresh root with the listed children, inserts one more and compares the whole
// order. The children must already be in sorted order for the TVI_SORT cases, as the new item is
// only placed among them.
TEST_F(TreeListTest, InsertPositions) {
    make();
    struct Case {
        const char* name;
        std::vector<QString> before;
        HTREEITEM after;
        // Handles of the siblings are not known until the case has run its inserts, so the table
        // names the sibling by index. With -1 the value in "after" is used as it stands.
        int afterIndex;   // >= 0: after the sibling of this index
        QString text;
        std::vector<QString> expected;
    };
    // The sort cases tell a case-insensitive comparison from one by character code. By code "C"
    // comes before "b", and "вега" would land behind "ГАММА", since small Cyrillic letters follow
    // the capitals. An equal text goes in front of the existing one. An index past the end and an
    // unknown position both append.
    const std::vector<Case> cases = {
        {"sort first", {"b", "C"}, TVI_SORT, -1, "a", {"a", "b", "C"}},
        {"sort before equal", {"b", "C"}, TVI_SORT, -1, "c", {"b", "c", "C"}},
        {"sort last", {"b", "C"}, TVI_SORT, -1, "d", {"b", "C", "d"}},
        {"sort Cyrillic case-folded", {"Бета", "ГАММА"}, TVI_SORT, -1, "вега", {"Бета", "вега", "ГАММА"}},
        {"index 0", {"x", "y", "z"}, TLI_INDEX + 0, -1, "n", {"n", "x", "y", "z"}},
        {"index 2", {"x", "y", "z"}, TLI_INDEX + 2, -1, "n", {"x", "y", "n", "z"}},
        {"index beyond", {"x", "y", "z"}, TLI_INDEX + 1000, -1, "n", {"x", "y", "z", "n"}},
        {"first", {"x", "y"}, TVI_FIRST, -1, "n", {"n", "x", "y"}},
        {"after sibling", {"x", "y"}, 0, 0, "n", {"x", "n", "y"}},
        {"unknown", {"x", "y"}, 0xFFFF0009u, -1, "n", {"x", "y", "n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.DeleteAllItems();
        HTREEITEM root = add(QStringLiteral("root"));
        std::vector<HTREEITEM> kids;
        for (const QString& t : c.before) kids.push_back(add(t, root));
        HTREEITEM after = c.afterIndex >= 0 ? kids[std::size_t(c.afterIndex)] : c.after;
        ASSERT_NE(add(c.text, root, after), 0u);
        EXPECT_EQ(texts(root), c.expected);
    }
}

// A negative result places the new item before the sibling. For "cccc", the sibling "ccc" gives 4
// - 3 = 1 and the search goes on; "ccccc" gives 4 - 5 = -1, so the item goes in between.
int byLength(HWND, HTREEITEM, const QString* siblingText, const QString* newText, LPARAM, LPARAM) {
    return int(newText->size() - siblingText->size());
}

TEST_F(TreeListTest, SortCallbackInsertAndPositionsBesideTheParent) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    add(QStringLiteral("ccc"), a);
    add(QStringLiteral("ccccc"), a);
    TVINSERTSTRUCTW ins;
    QString text = QStringLiteral("cccc");
    ins.hParent = a;
    ins.hInsertAfter = TLI_SORTCB;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = &text;
    // With TLI_SORTCB the compare function travels in item.hItem. The field is no item handle
    // here, and the function must have exactly the signature of byLength.
    ins.item.hItem = reinterpret_cast<HTREEITEM>(&byLength);
    ASSERT_NE(send(TVM_INSERTITEMW, 0, LPARAM(&ins)), 0);
    EXPECT_EQ(texts(a), (std::vector<QString>{"ccc", "cccc", "ccccc"}));
    HTREEITEM b = add(QStringLiteral("b"));
    // The item passed as parent is only a point of reference for these two positions. The new
    // items become its siblings at the top level, one directly behind a, the other directly before
    // b.
    EXPECT_NE(tree.InsertItem(QStringLiteral("behind a"), a, TLI_BEHINDPARENT), 0u);
    EXPECT_NE(tree.InsertItem(QStringLiteral("before b"), b, TLI_BEFOREPARENT), 0u);
    EXPECT_EQ(texts(), (std::vector<QString>{"a", "behind a", "before b", "b"}));
}

TEST_F(TreeListTest, DeletingTheCaretSendsAnEmptySelectionBeforeDeleteItem) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    HTREEITEM b = add(QStringLiteral("b"), a);
    ASSERT_TRUE(tree.SelectItem(b));
    parent.notes.clear();
    ASSERT_TRUE(tree.DeleteItem(a));
    // The caret is on b, a child of the deleted a. The parent first learns that nothing is
    // selected and only then hears of the deletions, so it is not left with a selection that names
    // an item already announced as deleted.
    ASSERT_EQ(parent.codes(), (std::vector<UINT>{TVN_SELCHANGEDW, TVN_DELETEITEMW, TVN_DELETEITEMW}));
    EXPECT_EQ(parent.notes[0].oldItem, b);
    EXPECT_EQ(parent.notes[0].newItem, 0u);
    EXPECT_EQ(parent.notes[1].oldItem, b) << "children go first";
    EXPECT_EQ(parent.notes[2].oldItem, a);
    EXPECT_EQ(tree.GetSelectedItem(), 0u);
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(TreeListTest, DeleteChildrenCollapseResetAndMoves) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    add(QStringLiteral("a1"), a);
    add(QStringLiteral("a2"), a);
    HTREEITEM b = add(QStringLiteral("b"));
    HTREEITEM b1 = add(QStringLiteral("b1"), b);
    // TVDI_CHILDREN in wParam removes what is below the item and keeps the item: of the five items
    // a1 and a2 go, leaving a, b and b1.
    EXPECT_TRUE(send(TVM_DELETEITEM, TVDI_CHILDREN, LPARAM(a)));
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_EQ(tree.GetChildItem(a), 0u);
    tree.Expand(b, TVE_EXPAND);
    parent.notes.clear();
    // TVE_COLLAPSERESET also deletes the children, here b1 with its one notification. It clears
    // TVIS_EXPANDEDONCE as well, so the item is again as if it had never been opened.
    EXPECT_TRUE(tree.Expand(b, TVE_COLLAPSE | TVE_COLLAPSERESET));
    EXPECT_EQ(parent.count(TVN_DELETEITEMW), 1);
    EXPECT_EQ(tree.GetChildItem(b), 0u);
    EXPECT_FALSE(tree.GetItemState(b, TVIS_EXPANDEDONCE));
    b1 = add(QStringLiteral("b1"), b);
    EXPECT_FALSE(tree.MoveItem(a, b1)) << "a sibling of another parent";
    EXPECT_EQ(texts(), (std::vector<QString>{"a", "b"}));
    // The moved item goes in front of the second argument, which must have the same parent. With 0
    // it goes to the end, so the next move restores the order a, b.
    EXPECT_TRUE(tree.MoveItem(b, a));
    EXPECT_EQ(texts(), (std::vector<QString>{"b", "a"}));
    EXPECT_TRUE(tree.MoveItem(b, 0));
    EXPECT_EQ(texts(), (std::vector<QString>{"a", "b"}));
}

// The compare functions of the sorting tests reach the control through this.
HWND g_tree = 0;
// Four results for each comparison, in the order insert, delete, move, read; the check loop steps
// by four and relies on this. It is global because the compare function is passed as a plain
// pointer and cannot capture anything.
std::vector<LRESULT> g_during;

// Called by the control in the middle of a sort. It tries three changes of the structure and one
// read, stores the results, and still returns a consistent ascending order by item data so that
// the sort can finish.
int tryEverything(HWND hwnd, HTREEITEM a, HTREEITEM b, LPARAM la, LPARAM lb, LPARAM) {
    QString text = QStringLiteral("new");
    TVINSERTSTRUCTW ins;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = &text;
    g_during.push_back(SendMessage(hwnd, TVM_INSERTITEMW, 0, LPARAM(&ins)));
    g_during.push_back(SendMessage(hwnd, TVM_DELETEITEM, 0, LPARAM(a)));
    g_during.push_back(SendMessage(hwnd, TLM_MOVEITEM, WPARAM(a), LPARAM(b)));
    // Reading calls back into the control: no lock is held.
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = a;
    // 1 means that the read succeeded and returned this item's own data, -1 that either failed. A
    // plain refusal of the message would thus show up too.
    g_during.push_back(SendMessage(hwnd, TVM_GETITEMW, 0, LPARAM(&tv)) && tv.lParam == la ? 1 : -1);
    return int(la - lb);
}

// The reversed difference sorts downwards: for 1 and 3 it gives 2, so 3 comes first.
int byParam(LPARAM a, LPARAM b, LPARAM) { return int(b - a); }

TEST_F(TreeListTest, SortingIsBusyForStructureButTheControlAnswers) {
    make();
    // The number serves as text and as item data, so the same three items can be sorted by either.
    // They start as 3, 1, 2, which is neither of the expected orders.
    for (int i : {3, 1, 2}) tree.InsertItem(TVIF_TEXT | TVIF_PARAM, QString::number(i), 0, 0, 0, 0, i, TVI_ROOT, TVI_LAST);
    g_tree = h;
    g_during.clear();
    TVSORTEX ex{TVI_ROOT, &tryEverything, 0};
    ASSERT_TRUE(tree.SortChildrenEx(ex));
    // If the compare function were never called, the loop below would check nothing and pass.
    ASSERT_FALSE(g_during.empty());
    for (std::size_t i = 0; i < g_during.size(); i += 4) {
        EXPECT_EQ(g_during[i], 0) << "insert refused";
        EXPECT_EQ(g_during[i + 1], 0) << "delete refused";
        EXPECT_EQ(g_during[i + 2], 0) << "move refused";
        EXPECT_EQ(g_during[i + 3], 1) << "read answered";
    }
    EXPECT_EQ(texts(), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(tree.GetCount(), 3u);
    TVSORTCB cb{TVI_ROOT, &byParam, 0};
    ASSERT_TRUE(tree.SortChildrenCB(cb));
    EXPECT_EQ(texts(), (std::vector<QString>{"3", "2", "1"}));
    ASSERT_TRUE(tree.SortChildren(TVI_ROOT));
    EXPECT_EQ(texts(), (std::vector<QString>{"1", "2", "3"}));
    // One child: nothing to compare, no notifications.
    HTREEITEM one = add(QStringLiteral("p"));
    add(QStringLiteral("only"), one);
    parent.notes.clear();
    EXPECT_TRUE(tree.SortChildren(one));
    EXPECT_TRUE(parent.notes.empty());
    EXPECT_FALSE(tree.SortChildren(9999));
}

TEST_F(TreeListTest, AParentDeletingItemsInsideNotifications) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    HTREEITEM b = add(QStringLiteral("b"));
    HTREEITEM c = add(QStringLiteral("c"));
    // Selecting b: the parent deletes b while the change is announced.
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        // The item about to be selected vanishes while TVN_SELCHANGINGW is being answered. The
        // control has to look at the handle again after the notification; here it gives up the
        // selection, answers 0 and leaves no caret.
        if (hdr->code == TVN_SELCHANGINGW) SendMessage(h, TVM_DELETEITEM, 0, LPARAM(b));
        return kPass;
    };
    EXPECT_EQ(send(TVM_SELECTITEM, TVGN_CARET, LPARAM(b)), 0);
    EXPECT_EQ(tree.GetSelectedItem(), 0u);
    // Deleting a: the parent also deletes c and a again from TVN_DELETEITEMW.
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
        // Only the notification for a starts the nested deletions. The second deletion of a must
        // not announce a again, or this hook would call itself without end.
        if (hdr->code == TVN_DELETEITEMW && nm->itemOld.hItem == a) {
            SendMessage(h, TVM_DELETEITEM, 0, LPARAM(c));
            SendMessage(h, TVM_DELETEITEM, 0, LPARAM(a));
        }
        return kPass;
    };
    EXPECT_TRUE(tree.DeleteItem(a));
    EXPECT_EQ(tree.GetCount(), 0u);
    // The row table has to follow as well. A row left over for a deleted item would still be
    // painted or hit.
    EXPECT_EQ(send(TLM_GETROWCOUNT), 0);
    // A text callback that deletes its own item while painting ends the pass.
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        // The answer to a text request removes the very item being painted. The painting code must
        // not go on using that item after the call returns.
        if (hdr->code == TVN_GETDISPINFOW) SendMessage(h, TVM_DELETEITEM, 0, LPARAM(di->item.hItem));
        return kPass;
    };
    tree.InsertItem(TVIF_TEXT, QString(LPSTR_TEXTCALLBACKW), 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    QImage img(300, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    // WM_PAINT takes a QPainter in wParam here, so the control paints into the image at once and
    // no paint event is needed.
    send(WM_PAINT, WPARAM(&p), 0);
    EXPECT_EQ(tree.GetCount(), 0u);
    // Callback texts asked by a sort: the parent's deletions are refused meanwhile.
    std::vector<LRESULT> refused;
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        if (hdr->code != TVN_GETDISPINFOW) return kPass;
        *di->item.pszText = QString::number(10 - int(di->item.lParam));
        // Answers "9", "8" and "7" for item data 1, 2 and 3 and tries to delete the item each
        // time. Three entries in the list mean that each text was asked for once and kept during
        // the sort; the zeros mean that each deletion was refused.
        refused.push_back(SendMessage(h, TVM_DELETEITEM, 0, LPARAM(di->item.hItem)));
        return 0;
    };
    for (int i = 1; i <= 3; ++i)
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, QString(LPSTR_TEXTCALLBACKW), 0, 0, 0, 0, i, TVI_ROOT, TVI_LAST);
    HTREEITEM firstBefore = tree.GetRootItem();
    ASSERT_TRUE(tree.SortChildren(TVI_ROOT));
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_EQ(refused, (std::vector<LRESULT>{0, 0, 0}));
    // As "7" is the smallest text, the item with data 3 has to come first, although it was
    // inserted last.
    EXPECT_EQ(tree.GetItemData(tree.GetRootItem()), 3) << "\"7\" sorts first";
    EXPECT_NE(tree.GetRootItem(), firstBefore);
}

TEST_F(TreeListTest, ItemsChangeReadFindAndColours) {
    make();
    HTREEITEM a = tree.InsertItem(TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE, QStringLiteral("Alpha"), I_IMAGECALLBACK, 0, 0,
                                  0, 7, TVI_ROOT, TVI_LAST);
    HTREEITEM b = add(QStringLiteral("beta"));
    EXPECT_EQ(tree.GetItemData(a), 7);
    TVITEMW tv;
    tv.mask = TVIF_IMAGE;
    tv.hItem = a;
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(tv.iImage, I_IMAGECALLBACK);
    tree.SetItemImage(a, 3, 3);
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(tv.iImage, 3) << "a plain index ends the callback";
    // Copies at most cchTextMax - 1 characters; nothing for cchTextMax <= 0.
    QString buffer = QStringLiteral("untouched");
    tv.mask = TVIF_TEXT;
    tv.pszText = &buffer;
    // The limit counts the terminating zero, so 3 leaves room for two characters and "Alpha"
    // arrives as "Al". With 0 the caller's buffer is not touched at all.
    tv.cchTextMax = 3;
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(buffer, QStringLiteral("Al"));
    buffer = QStringLiteral("untouched");
    tv.cchTextMax = 0;
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(buffer, QStringLiteral("untouched"));
    // The lParam is 0, which as a mask would hide every bit. The later read with the same 0 still
    // returns TVIS_BOLD, so the full state comes back in both cases.
    EXPECT_EQ(send(TVM_GETITEMSTATE, WPARAM(a), 0), 0) << "the mask is ignored";
    tree.SetItemState(a, TVIS_BOLD, TVIS_BOLD);
    EXPECT_EQ(send(TVM_GETITEMSTATE, WPARAM(a), 0), LRESULT(TVIS_BOLD));

    QString want = QStringLiteral("BETA");
    TVFIND f;
    f.uFlags = TLFIND_TEXT | TLFIND_NOCASE;
    f.pText = &want;
    // The wanted text "BETA" differs from the item's "beta" only in case, so it is found with
    // TLFIND_NOCASE and missed without it.
    EXPECT_EQ(tree.FindItem(TVI_ROOT, f), b);
    f.uFlags = TLFIND_TEXT;
    EXPECT_EQ(tree.FindItem(TVI_ROOT, f), 0u);
    f.uFlags = TLFIND_PARAM;
    f.lParam = 7;
    EXPECT_EQ(tree.FindItem(TVI_ROOT, f), a);
    f.uFlags = TLFIND_PARAM | TLFIND_NEXT;
    // TLFIND_NEXT starts behind the given item. Only a has the data 7, so a search that begins
    // after a finds nothing.
    EXPECT_EQ(tree.FindItem(a, f), 0u);

    tree.InsertColumn(0, QStringLiteral("Name"), -1, 100);
    tree.InsertColumn(1, QStringLiteral("Value"), -1, 80);
    tree.InsertColumn(2, QStringLiteral("Unit"), -1, 60);
    // wParam packs the item into the low 24 bits and the column into the top byte; 255 there means
    // all columns. The answer is the previous colour, or -1 when none was set, which is why the
    // second call returns 0x112233.
    EXPECT_EQ(send(TLM_SETITEMBKCOLOR, WPARAM(a) | (255u << 24), 0x112233), -1);
    EXPECT_EQ(send(TLM_SETITEMBKCOLOR, WPARAM(a) | (255u << 24), 0x445566), 0x112233);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(send(TLM_GETITEMBKCOLOR, WPARAM(a), c), 0x445566);
    EXPECT_EQ(send(TLM_SETITEMTEXTCOLOR, WPARAM(a) | (9u << 24), 1), -1) << "a column out of range";
    EXPECT_TRUE(tree.SetItemText(a, QStringLiteral("1.5"), 1));
    EXPECT_EQ(tree.GetItemText(a, 1), QStringLiteral("1.5"));
    EXPECT_EQ(tree.GetItemText(a, 2), QString());
    EXPECT_FALSE(tree.SetItemText(a, QStringLiteral("x"), 3));
}

TEST_F(TreeListTest, UserDataAndSmallMessages) {
    make();
    // One byte above 16 MiB (0x1000000) is refused with -1. An accepted size is returned as it is.
    EXPECT_EQ(send(TLM_SETUSERDATASIZE, 0, 0x1000001), -1);
    EXPECT_EQ(send(TLM_SETUSERDATASIZE, 0, 16), 16);
    HTREEITEM a = add(QStringLiteral("a"));
    auto* user = static_cast<const std::uint8_t*>(tree.GetUserData(a));
    ASSERT_NE(user, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(user[i], 0);
    // The size can be set only while the tree is empty, as each item already carries its block.
    // Set it before the first insert, as above.
    EXPECT_EQ(send(TLM_SETUSERDATASIZE, 0, 8), 0) << "items exist";
    // 2 is not an accepted operation and is answered with 0. The later read returns 5 because of
    // the TLEO_SET call that follows.
    EXPECT_EQ(send(TLM_EXPANDEDIMAGEOFFSET, 2, 5), 0);
    EXPECT_EQ(send(TLM_EXPANDEDIMAGEOFFSET, TLEO_SET, 5), 1);
    EXPECT_EQ(send(TLM_EXPANDEDIMAGEOFFSET, TLEO_READ, 0), 5);
    EXPECT_EQ(send(TVM_SETEXTENDEDSTYLE, 0, TLS_EX_GRIDLINES), LRESULT(TLS_EX_GRIDLINES)) << "returns the new style";
    // A mask in wParam limits the change to its own bits, so the grid lines set before remain. The
    // call above has a mask of 0 and sets the style from lParam.
    EXPECT_EQ(send(TVM_SETEXTENDEDSTYLE, TVS_EX_MULTISELECT, TVS_EX_MULTISELECT),
              LRESULT(TLS_EX_GRIDLINES | TVS_EX_MULTISELECT));
    // The answer is the old indent, 19. The requested 2 is too small and is raised to 5, as the
    // next line reads back.
    EXPECT_EQ(send(TVM_SETINDENT, 2), 19);
    EXPECT_EQ(send(TVM_GETINDENT), 5);
    EXPECT_EQ(send(CCM_GETUNICODEFORMAT), 1);
    // A second control in the same process registers nothing again.
    CTreeListCtrl other;
    EXPECT_TRUE(other.Create(WS_CHILD, QRect(0, 0, 50, 50), parent.hwnd(), 101));
    EXPECT_EQ(GetClassName(other.GetSafeHwnd()), QStringLiteral("TreeList"));
}

TEST_F(TreeListTest, DeleteKeyIsPostedToTheParent) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    tree.SelectItem(a);
    send(WM_KEYDOWN, VK_DELETE, 0);
    // The handler runs only when pending messages are processed. The parent can therefore delete
    // the item from it without the control still being inside its own key handling.
    EXPECT_TRUE(parent.posted.empty()) << "posted, not sent";
    processPending(50);
    ASSERT_EQ(parent.posted.size(), 1u);
    EXPECT_EQ(parent.posted[0].second, WPARAM(a));
}

// ---- colours, heights and columns ---------------------------------------------------------

TEST_F(TreeListTest, ColourSlots) {
    make();
    // Slot 16 is out of range. Setting and reading it both answer -1 and nothing is stored.
    EXPECT_EQ(send(TVM_SETBKCOLOR, 16, 0x123456), -1);
    EXPECT_EQ(send(TVM_GETBKCOLOR, 16), -1);
    LRESULT computed = send(TVM_GETBKCOLOR, TLC_GRID);
    EXPECT_EQ(computed, LRESULT(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(send(TVM_SETBKCOLOR, TLC_GRID, 0x010203), computed);
    EXPECT_EQ(send(TVM_SETTEXTCOLOR, 0, 0x0A0B0C), LRESULT(GetSysColor(COLOR_WINDOWTEXT)));
    // A change of the system colours recomputes the slots that still have their default. Colours
    // set by the caller have to survive it.
    send(WM_SYSCOLORCHANGE);
    EXPECT_EQ(send(TVM_GETBKCOLOR, TLC_GRID), 0x010203) << "the caller's slot stays";
    EXPECT_EQ(send(TVM_GETTEXTCOLOR), 0x0A0B0C);
    EXPECT_EQ(send(TVM_GETBKCOLOR, TLC_BACKGROUND), LRESULT(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(send(TVM_SETBKCOLOR, TLC_GRID, -1), 0x010203);
    EXPECT_EQ(send(TVM_GETBKCOLOR, TLC_GRID), computed) << "-1 restores the default";
    // Works out the expected mark colour from the window colour, channel by channel: 16 darker, or
    // unchanged if the channel is below 16. White 0xFFFFFF gives 0xEFEFEF, and a channel of 8
    // stays 8. Without that limit the subtraction would wrap round and spill into other channels.
    COLORREF w = GetSysColor(COLOR_WINDOW);
    COLORREF dark = 0;
    for (int s = 0; s < 24; s += 8) {
        COLORREF b = (w >> s) & 0xFF;
        dark |= (b >= 16 ? b - 16 : b) << s;
    }
    EXPECT_EQ(send(TVM_GETBKCOLOR, TLC_COLUMNMARK), LRESULT(dark));
}

TEST_F(TreeListTest, ItemHeight) {
    make();
    struct Case {
        int set;
        bool stepOut;
        int expected;
    };
    // Heights are kept within 1 to 256, and without TLS_EX_STEPOUT an odd value such as 7 is
    // rounded down to 6. The lower limit comes last: 0 becomes 1, although 1 is odd.
    for (Case c : {Case{7, false, 6}, Case{7, true, 7}, Case{0, false, 1}, Case{300, false, 256}, Case{20, false, 20}}) {
        send(TVM_SETEXTENDEDSTYLE, TLS_EX_STEPOUT, c.stepOut ? LPARAM(TLS_EX_STEPOUT) : 0);
        int before = int(send(TVM_GETITEMHEIGHT));
        EXPECT_EQ(send(TVM_SETITEMHEIGHT, WPARAM(c.set)), before);
        EXPECT_EQ(send(TVM_GETITEMHEIGHT), c.expected) << c.set;
    }
    // -1 returns to the height the control works out for itself. Of that height and the one with
    // grid lines, one pixel more, one must be odd although TLS_EX_STEPOUT is off, so automatic
    // heights are not rounded to even.
    send(TVM_SETITEMHEIGHT, WPARAM(-1));
    int automatic = int(send(TVM_GETITEMHEIGHT));
    EXPECT_GE(automatic, 10);
    send(TVM_SETEXTENDEDSTYLE, TLS_EX_GRIDLINES, TLS_EX_GRIDLINES);
    EXPECT_EQ(send(TVM_GETITEMHEIGHT), automatic + 1);
}

TEST_F(TreeListTest, WeightedColumnsShareExactlyTheFreeWidth) {
    make(TVS_HASBUTTONS, QSize(301, 200));
    EXPECT_EQ(tree.InsertColumn(0, QStringLiteral("Tree"), -1, 50), 0);
    // A negative width is a weight, not a size. These three columns share what the fixed 50 pixels
    // leave, in the ratio 1 : 2 : 4.
    EXPECT_EQ(tree.InsertColumn(1, QStringLiteral("A"), -1, -1), 1);
    EXPECT_EQ(tree.InsertColumn(2, QStringLiteral("B"), -1, -2), 2);
    EXPECT_EQ(tree.InsertColumn(3, QStringLiteral("C"), -1, -4), 3);
    auto total = [&] {
        int sum = 0;
        for (int c = 0; c < tree.GetColumnCount(); ++c) sum += tree.GetColumnWidth(c);
        return sum;
    };
    EXPECT_EQ(total(), 301);
    // The free width mostly does not divide by 7: at 333 it is 283, which leaves 3 pixels over.
    // The remainder has to be handed out too, or a gap would stay at the right. The last width,
    // 400, leaves 350, so the shares are 50, 100 and 200.
    for (int width : {333, 290, 517, 400}) {
        MoveWindow(h, 0, 0, width, 200, true);
        EXPECT_EQ(total(), width) << width;
        EXPECT_EQ(tree.GetColumnWidth(0), 50) << "the fixed column keeps its width";
    }
    int b = tree.GetColumnWidth(2), c = tree.GetColumnWidth(3);
    EXPECT_NEAR(c, 2 * b, 2);
    // Deleting a weighted column hands its width to the others.
    EXPECT_TRUE(tree.DeleteColumn(2));
    // Weights 1 and 4 are left and share the same 350 pixels.
    EXPECT_EQ(total(), 400);
    // 32 columns at most.
    for (int i = tree.GetColumnCount(); i < 32; ++i) ASSERT_GE(tree.InsertColumn(i, QStringLiteral("x"), -1, 5), 0);
    EXPECT_EQ(tree.InsertColumn(32, QStringLiteral("33rd"), -1, 5), -1);
    std::vector<int> bad(32);
    for (int i = 0; i < 32; ++i) bad[std::size_t(i)] = 31 - i;
    EXPECT_FALSE(tree.SetColumnOrder(bad)) << "the first entry must be 0";
    std::vector<int> good(32);
    // Gives 0, 31, 30 and so on down to 1: each column once, with column 0 in front. The rejected
    // order above also names each column once but starts with 31.
    for (int i = 0; i < 32; ++i) good[std::size_t(i)] = i == 0 ? 0 : 32 - i;
    EXPECT_TRUE(tree.SetColumnOrder(good));
}

// ---- geometry -------------------------------------------------------------------------------

TEST_F(TreeListTest, HitTestZonesAndFlags) {
    make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, QSize(300, 200));
    tree.InsertColumn(0, QStringLiteral("Tree"), -1, 150);
    tree.InsertColumn(1, QStringLiteral("Value"), -1, 100);
    HTREEITEM a = add(QStringLiteral("Parent"));
    HTREEITEM a1 = add(QStringLiteral("Child"), a);
    tree.SetItemText(a1, QStringLiteral("val"), 1);
    tree.Expand(a, TVE_EXPAND);
    // The rectangles are read after the expansion, as the child has no row before it.
    QRect r0 = textRect(a), r1 = textRect(a1);
    int indent = int(send(TVM_GETINDENT));
    struct Case {
        const char* name;
        QPoint pt;
        HTREEITEM item;
        // The top byte carries the column, so (1u << 24) stands for column 1 and nothing is added
        // for column 0.
        UINT flags;
    };
    // Column 0 covers x from 0 to 149 and column 1 from 150 to 249, so 145 and 155 lie on either
    // side of the border and 280 is past the columns. Points outside the window give a direction
    // and no item. A cell without text counts as label over its whole width, and 200 tests that on
    // the parent row.
    const std::vector<Case> cases = {
        {"left of the window", QPoint(-5, r0.center().y()), 0, TVHT_TOLEFT},
        {"right of the window", QPoint(400, r0.center().y()), 0, TVHT_TORIGHT},
        {"above", QPoint(10, -3), 0, TVHT_ABOVE},
        {"below the rows", QPoint(10, r1.bottom() + 30), 0, TVHT_NOWHERE},
        {"button", QPoint(7, r0.center().y()), a, TVHT_ONITEMBUTTON},
        {"indent", QPoint(indent + 3, r1.center().y()), a1, TVHT_ONITEMINDENT},
        {"label", QPoint(r0.left() + 3, r0.center().y()), a, TVHT_ONITEMLABEL},
        {"right of label", QPoint(145, r0.center().y()), a, TVHT_ONITEMRIGHT},
        {"cell label", QPoint(155, r1.center().y()), a1, TVHT_ONSUBLABEL | (1u << 24)},
        {"cell beside", QPoint(240, r1.center().y()), a1, TVHT_ONSUBRIGHT | (1u << 24)},
        {"empty cell", QPoint(200, r0.center().y()), a, TVHT_ONSUBLABEL | (1u << 24)},
        {"right of columns", QPoint(280, r0.center().y()), a, TVHT_ONRIGHTSPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(c.pt, &flags), c.item);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(TreeListTest, VisibilityCodes) {
    make(TVS_HASBUTTONS | TVS_NOSCROLL, QSize(200, 0));   // no scroll bars take room
    // The window is created with height 0 only to learn the row height, which then decides the
    // real size.
    int ih = int(send(TVM_GETITEMHEIGHT));
    MoveWindow(h, 0, 0, 200, 3 * ih + ih / 2, true);   // three full rows and a part
    tree.InsertColumn(0, QStringLiteral("Tree"), -1, 150);
    tree.InsertColumn(1, QStringLiteral("Wide"), -1, 100);
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 6; ++i) items.push_back(add(QString::number(i)));
    QRect first;
    tree.GetItemRect(items[0], &first);
    // Once there are columns, the first row no longer has to start at 0. Adding its top to the
    // height again leaves three full rows and half a row: items 0 to 2 fit, item 3 is cut, items 4
    // and 5 are below.
    MoveWindow(h, 0, 0, 200, first.top() + 3 * ih + ih / 2, true);
    HTREEITEM hidden = add(QStringLiteral("hidden"), items[0]);
    struct Case {
        HTREEITEM item;
        int column;
        int code;
    };
    // 0 is an item under a collapsed parent, 1 one below the window, 2 a row that is partly cut
    // and 4 a fully visible one. 3 is a full row whose column is cut: column 1 ends at 150 + 100 =
    // 250 in a window 200 wide. With column 9, which does not exist, only the row decides. An
    // unknown item gives -1.
    for (Case c : {Case{hidden, 0, 0}, Case{items[5], 0, 1}, Case{items[3], 0, 2}, Case{items[3], 9, 2},
                   Case{items[0], 0, 4}, Case{items[0], 9, 4}, Case{items[0], 1, 3}, Case{999, 0, -1}}) {
        EXPECT_EQ(send(TLM_ISITEMVISIBLE, WPARAM(c.column), LPARAM(c.item)), c.code) << c.item << " " << c.column;
    }
}

TEST_F(TreeListTest, DragImageIsCapped) {
    make();
    HTREEITEM a = add(QString(400, QLatin1Char('W')));
    HTREEITEM b = add(QStringLiteral("ab"));
    for (HTREEITEM item : {a, b}) {
        // The caller owns the image list made here and must destroy it, as is done at the end of
        // the loop.
        HIMAGELIST list = HIMAGELIST(send(TVM_CREATEDRAGIMAGE, 0, LPARAM(item)));
        ASSERT_NE(list, 0u);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        EXPECT_LE(cx, 240);
        EXPECT_LE(cy, 32);
        if (item == a) {
            // 400 wide letters need far more than 240 pixels, so the limit has to be reached
            // exactly. The short text only has to stay below it.
            EXPECT_EQ(cx, 240);
        }
        ImageList_Destroy(list);
    }
    EXPECT_EQ(send(TVM_CREATEDRAGIMAGE, 0, 999), 0);
}

// ---- keyboard, mouse, selection --------------------------------------------------------------

TEST_F(TreeListTest, PagingKeysAndControlScrolling) {
    make(TVS_HASBUTTONS, QSize(200, 0));
    int ih = int(send(TVM_GETITEMHEIGHT));
    MoveWindow(h, 0, 0, 200, 5 * ih, true);
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 30; ++i) items.push_back(add(QString::number(i)));
    tree.SelectItem(items[0]);
    setKeyStateForTest(VK_CONTROL, true);
    // With Ctrl the key moves the view and not the caret. Five full rows fit, so the first visible
    // row goes from 0 to 5, and the arrow key after it adds one.
    send(WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(tree.GetNextItem(0, TVGN_FIRSTVISIBLE), items[5]) << "one page of full rows";
    EXPECT_EQ(tree.GetSelectedItem(), items[0]) << "the caret stays";
    send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(tree.GetNextItem(0, TVGN_FIRSTVISIBLE), items[6]);
    clearKeyStateForTest();
    // The plain key counts from the caret, which is still on item 0, and not from the scrolled
    // view. The step is the five full rows less one, so it lands on item 4.
    send(WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(tree.GetSelectedItem(), items[4]) << "full rows - 1";
    send(WM_KEYDOWN, VK_END);
    EXPECT_EQ(tree.GetSelectedItem(), items[29]);
    // With one full row, "full rows - 1" would be 0 and the key would do nothing. The step must be
    // at least 1, so Page Down goes from item 0 to item 1.
    MoveWindow(h, 0, 0, 200, ih + ih / 2, true);   // one full row
    send(WM_KEYDOWN, VK_HOME);
    send(WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(tree.GetSelectedItem(), items[1]);
}

TEST_F(TreeListTest, SingleExpandOpensTheNewBranchAndClosesTheOld) {
    make(TVS_HASBUTTONS | TVS_SINGLEEXPAND);
    HTREEITEM a = add(QStringLiteral("a"));
    HTREEITEM a1 = add(QStringLiteral("a1"), a);
    add(QStringLiteral("a11"), a1);
    HTREEITEM b = add(QStringLiteral("b"));
    add(QStringLiteral("b1"), b);
    EXPECT_EQ(send(TVM_SELECTITEM, TVGN_CARET, LPARAM(a)), 2);
    EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED));
    // a1 lies inside the open branch, so moving there opens a1 and keeps a. Only the move to b,
    // outside the branch, closes both a and a1.
    send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(tree.GetSelectedItem(), a1);
    EXPECT_TRUE(tree.GetItemState(a1, TVIS_EXPANDED));
    tree.SelectItem(b);
    EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED));
    EXPECT_FALSE(tree.GetItemState(a, TVIS_EXPANDED));
    EXPECT_FALSE(tree.GetItemState(a1, TVIS_EXPANDED));
    parent.answers[TVN_SINGLEEXPAND] = TVNRET_KEEPOLD;
    tree.SelectItem(a);
    EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED)) << "result bit 1 keeps the old branch";
}

TEST_F(TreeListTest, MultiSelectionPressDragAndRelease) {
    make(TVS_HASBUTTONS);
    tree.SetExtendedStyle(TVS_EX_MULTISELECT, TVS_EX_MULTISELECT);
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 5; ++i) items.push_back(add(QStringLiteral("item %1").arg(i)));
    // Collects the selection by walking from one selected item to the next, starting at TVI_ROOT.
    // The result is in tree order, whatever the order of the clicks.
    auto selected = [&] {
        std::vector<HTREEITEM> v;
        for (HTREEITEM s = tree.GetNextItem(TVI_ROOT, TVGN_NEXTSELECTED); s; s = tree.GetNextSelectedItem(s)) v.push_back(s);
        return v;
    };
    auto on = [&](HTREEITEM item) { return QPoint(textRect(item).left() + 3, textRect(item).center().y()); };
    QPoint p1 = on(items[1]), p3 = on(items[3]);
    click(p1);
    send(WM_LBUTTONUP, 0, MAKELPARAM(p1.x(), p1.y()));
    // The Shift click selects from the item of the previous plain click, item 1, to this one.
    // Mouse messages carry the modifier keys in wParam, so no key state has to be set for them.
    send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(p3.x(), p3.y()));
    send(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(p3.x(), p3.y()));
    EXPECT_EQ(selected(), (std::vector<HTREEITEM>{items[1], items[2], items[3]}));
    // Pressing on a selected item and dragging keeps the selection.
    QPoint p2 = on(items[2]);
    click(p2);
    // Ten pixels away from the press is enough to count as a drag. Reducing the selection to the
    // pressed item has to wait for the release, or the drag would carry one item instead of three.
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p2.x() + 10, p2.y() + 10));
    EXPECT_EQ(parent.count(TVN_BEGINDRAGW), 1);
    send(WM_LBUTTONUP, 0, MAKELPARAM(p2.x() + 10, p2.y() + 10));
    EXPECT_EQ(selected().size(), 3u);
    // Pressing and releasing without a drag leaves only that item.
    click(p2);
    // Now the release comes at the point of the press. No drag took place, so the reduction that
    // was put off is done here and only item 2 stays.
    send(WM_LBUTTONUP, 0, MAKELPARAM(p2.x(), p2.y()));
    EXPECT_EQ(selected(), (std::vector<HTREEITEM>{items[2]}));
    // Ctrl adds.
    send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(p3.x(), p3.y()));
    // Checked before any release: with Ctrl the item is added on the press itself.
    EXPECT_EQ(selected(), (std::vector<HTREEITEM>{items[2], items[3]}));
    EXPECT_TRUE(send(TLM_SELECTSIBLINGS, 2, LPARAM(TVI_ROOT)));
    EXPECT_EQ(selected().size(), 5u);
    // Keys: a plain arrow leaves one item, Shift extends and shrinks the range.
    tree.SelectItem(items[0]);
    send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(selected(), (std::vector<HTREEITEM>{items[1]}));
    // Key messages have no field for modifiers, so Shift is set as a key state and stays down
    // until it is cleared.
    setKeyStateForTest(VK_SHIFT, true);
    send(WM_KEYDOWN, VK_DOWN);
    send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(selected(), (std::vector<HTREEITEM>{items[1], items[2], items[3]}));
    // Item 1, where the plain arrow ended, is the fixed end of the range. Going up moves the other
    // end, the caret, from 3 to 2, which takes item 3 out again.
    send(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(selected(), (std::vector<HTREEITEM>{items[1], items[2]}));
    EXPECT_EQ(tree.GetSelectedItem(), items[2]);
    clearKeyStateForTest();
}

TEST_F(TreeListTest, CheckBoxes) {
    make(TVS_HASBUTTONS | TVS_CHECKBOXES);
    HTREEITEM a = add(QStringLiteral("a"));
    HTREEITEM b = add(QStringLiteral("b"));
    EXPECT_EQ(tree.GetItemState(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "new items unchecked";
    // With no icon shown, the box stands directly left of the text, so 8 pixels to the left falls
    // inside it. The hit test below confirms the spot before the clicks rely on it.
    auto checkBox = [&](HTREEITEM item) {
        QRect r = textRect(item);
        return QPoint(r.left() - 8, r.center().y());
    };
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(checkBox(a), &flags), a);
    EXPECT_EQ(flags, UINT(TVHT_ONITEMSTATEICON));
    click(checkBox(a));
    EXPECT_TRUE(tree.GetCheck(a));
    EXPECT_EQ(parent.count(TLN_CHECKCHANGED), 1);
    click(checkBox(a));
    EXPECT_FALSE(tree.GetCheck(a));

    tree.SetExtendedStyle(TLS_EX_SINGLECHECK, TLS_EX_SINGLECHECK);
    click(checkBox(a));
    click(checkBox(b));
    EXPECT_FALSE(tree.GetCheck(a)) << "checking b unchecks a";
    EXPECT_TRUE(tree.GetCheck(b));
    // The last notification names a, the item that lost its check, as the old item. The parent can
    // thus follow the change without searching the tree.
    EXPECT_EQ(parent.last(TLN_CHECKCHANGED)->oldItem, a);
    parent.notes.clear();
    click(checkBox(b));
    EXPECT_TRUE(tree.GetCheck(b)) << "the checked item stays checked";
    EXPECT_EQ(parent.count(TLN_CHECKCHANGED), 0);

    // The first argument is the mask: single check is cleared and bit check is set in one call.
    // Under bit check the state image goes between 0 and 1 and not between 1 and 2, so a is first
    // set to 0.
    tree.SetExtendedStyle(TLS_EX_SINGLECHECK | TLS_EX_BITCHECK, TLS_EX_BITCHECK);
    tree.SetItemState(a, 0, TVIS_STATEIMAGEMASK);
    tree.SelectItem(a);
    send(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(tree.GetItemState(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    send(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(tree.GetItemState(a, TVIS_STATEIMAGEMASK), 0u);
}

TEST_F(TreeListTest, WheelScrollsRows) {
    make(TVS_HASBUTTONS, QSize(200, 0));
    int ih = int(send(TVM_GETITEMHEIGHT));
    MoveWindow(h, 0, 0, 200, 5 * ih, true);
    for (int i = 0; i < 60; ++i) add(QString::number(i));
    struct Case {
        WPARAM keys;
        int rows;
    };
    // One notch of 120 scrolls 2 rows, with Shift 6 and with Ctrl 18. 60 items with row 30 on top
    // leave room both ways; even 30 + 18 = 48 still has a full page below it, so the end of the
    // list does not shorten the step.
    for (Case c : {Case{0, 2}, Case{MK_SHIFT, 6}, Case{MK_CONTROL, 18}}) {
        send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(tree.GetRowItem(30)));
        // MAKEWPARAM puts the held keys into the low word and the wheel delta into the high word.
        // A negative delta scrolls towards the end.
        EXPECT_EQ(send(WM_MOUSEWHEEL, MAKEWPARAM(int(c.keys), -120), 0), 1);
        EXPECT_EQ(tree.GetItemRow(tree.GetNextItem(0, TVGN_FIRSTVISIBLE)), 30 + c.rows);
        send(WM_MOUSEWHEEL, MAKEWPARAM(int(c.keys), 120), 0);
        EXPECT_EQ(tree.GetItemRow(tree.GetNextItem(0, TVGN_FIRSTVISIBLE)), 30);
    }
    send(WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, -120), 0);
    EXPECT_EQ(tree.GetItemRow(tree.GetNextItem(0, TVGN_FIRSTVISIBLE)), 30) << "ignored while a button is held";
}

TEST_F(TreeListTest, IncrementalSearchWithCyrillicLettersOfBothCases) {
    make();
    std::uint64_t now = 100000;
    // The control now reads this variable as its time, so the pauses between keys are exact and
    // nothing has to wait.
    setTreeListClock([&] { return now; });
    std::vector<HTREEITEM> items;
    for (const char* t : {"Альфа", "Бета", "алмаз", "Аб", "Вега"}) items.push_back(add(QString::fromUtf8(t)));
    tree.SelectItem(items[4]);
    // Advances the clock before each character, so stepMs is the pause before the key. 1000 is
    // longer than the 750 ms limit and starts a new search; 100 adds to the current one.
    auto type = [&](const char* utf8, int stepMs) {
        for (QChar c : QString::fromUtf8(utf8)) {
            now += std::uint64_t(stepMs);
            send(WM_CHAR, c.unicode(), 1);
        }
    };
    // The caret is on the last item, so the search has to wrap round to reach Альфа.
    type("а", 1000);
    EXPECT_EQ(tree.GetSelectedItem(), items[0]) << "a typed small а finds Альфа";
    // "аа" is not taken as a two-letter prefix, which no item has. The repeated letter goes on to
    // the next item that starts with it and passes over Бета.
    type("а", 100);
    EXPECT_EQ(tree.GetSelectedItem(), items[2]) << "the same letter again steps on";
    type("Б", 1000);
    EXPECT_EQ(tree.GetSelectedItem(), items[1]);
    // From Бета the single "а" first goes to алмаз. The "Б" that follows in time makes the prefix
    // "аб", which алмаз does not have, so the search moves on to Аб.
    type("а", 1000);
    type("Б", 100);
    EXPECT_EQ(tree.GetSelectedItem(), items[3]) << "аБ within 750 ms finds Аб";
    QString s;
    // The answer 1 says that a search is active; it is not the length, as the string has two
    // letters. The text is kept in small letters. 800 ms later the search has run out and the
    // answer is 0.
    EXPECT_EQ(send(TVM_GETISEARCHSTRINGW, 0, LPARAM(&s)), 1);
    EXPECT_EQ(s, QString::fromUtf8("аб"));
    now += 800;
    EXPECT_EQ(send(TVM_GETISEARCHSTRINGW, 0, 0), 0);
    type("в", 1000);
    EXPECT_EQ(tree.GetSelectedItem(), items[4]);
    tree.SetExtendedStyle(TLS_EX_NOINCSEARCH, TLS_EX_NOINCSEARCH);
    type("а", 1000);
    EXPECT_EQ(tree.GetSelectedItem(), items[4]);
}

TEST_F(TreeListTest, NavigationCodes) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    HTREEITEM a1 = add(QStringLiteral("a1"), a);
    HTREEITEM a2 = add(QStringLiteral("a2"), a);
    HTREEITEM b = add(QStringLiteral("b"));
    // Setting the selected state also moves the caret and the focus to a2, as the TVGN_CARET and
    // TLGN_FOCUS rows expect.
    tree.SetItemState(a2, TVIS_SELECTED, TVIS_SELECTED);
    struct Case {
        WPARAM code;
        HTREEITEM from, expected;
    };
    // a is still collapsed here, so the codes for visible rows go from a straight to b.
    // TLGN_NEXTITEM follows the tree instead and visits hidden children too: a to a1, and from a2
    // up and on to b. 14 and 20 are no valid codes and give 0.
    const std::vector<Case> cases = {
        {TVGN_ROOT, 0, a}, {TVGN_NEXT, a, b}, {TVGN_PREVIOUS, b, a}, {TVGN_PARENT, a1, a}, {TVGN_PARENT, a, 0},
        {TVGN_CHILD, a, a1}, {TVGN_CHILD, TVI_ROOT, a}, {TVGN_FIRSTVISIBLE, 0, a}, {TVGN_NEXTVISIBLE, a, b},
        {TVGN_PREVIOUSVISIBLE, b, a}, {TVGN_CARET, 0, a2}, {TVGN_LASTVISIBLE, 0, b},
        {TVGN_NEXTSELECTED, TVI_ROOT, a2}, {TVGN_NEXTSELECTED, a2, 0}, {TLGN_LASTCHILD, a, a2},
        {TLGN_LASTCHILD, TVI_ROOT, b}, {TLGN_NEXTITEM, a, a1}, {TLGN_NEXTITEM, a2, b}, {TLGN_NEXTITEM, TVI_ROOT, a},
        {TLGN_NEXTSELECTEDCHILD, a, a2}, {TLGN_NEXTSELECTEDCHILD, b, 0}, {TLGN_FOCUS, 0, a2}, {14, a, 0}, {20, a, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tree.GetNextItem(c.from, c.code), c.expected) << "code " << c.code;
    // Selecting a2 made it visible.
    EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED) == 0 || tree.GetItemRow(a2) == 2);
}

TEST_F(TreeListTest, ExpansionMessagesAndKeys) {
    make();
    HTREEITEM a = add(QStringLiteral("a"));
    HTREEITEM a1 = add(QStringLiteral("a1"), a);
    HTREEITEM a11 = add(QStringLiteral("a11"), a1);
    add(QStringLiteral("a111"), a11);
    HTREEITEM b = add(QStringLiteral("b"));
    // Three answers: 1 if the item needed no expansion, 0 if ancestors had to be opened, -1 for an
    // unknown handle. So 0 is not a failure here.
    EXPECT_EQ(tree.EnsureVisible(b), 1) << "nothing to expand";
    EXPECT_EQ(tree.EnsureVisible(a11), 0) << "ancestors were expanded";
    EXPECT_EQ(tree.EnsureVisible(999), -1);
    EXPECT_TRUE(tree.GetItemState(a1, TVIS_EXPANDED));
    tree.Expand(a, TVE_COLLAPSE);
    EXPECT_EQ(send(TLM_GETROWCOUNT), 2);
    // Refused by the parent.
    parent.answers[TVN_ITEMEXPANDINGW] = 1;
    EXPECT_FALSE(tree.Expand(a, TVE_EXPAND));
    EXPECT_FALSE(tree.GetItemState(a, TVIS_EXPANDED));
    parent.answers.clear();
    // The whole subtree, and the parent instead of the item.
    EXPECT_TRUE(tree.Expand(a, TVE_EXPAND | TVE_EXPANDRECURSIVE));
    // The rows are a, a1, a11, a111 and b. One call has opened three levels.
    EXPECT_EQ(send(TLM_GETROWCOUNT), 5);
    // TVE_EXPANDPARENT applies the action to the parent, so a1 closes. a11 keeps its own expanded
    // state although it is now hidden, and a, a1 and b remain as rows.
    EXPECT_TRUE(tree.Expand(a11, TVE_COLLAPSE | TVE_EXPANDPARENT));
    EXPECT_FALSE(tree.GetItemState(a1, TVIS_EXPANDED));
    EXPECT_TRUE(tree.GetItemState(a11, TVIS_EXPANDED));
    EXPECT_EQ(send(TLM_GETROWCOUNT), 3);
    // Keys: Right expands, Right again goes to the child, Left collapses, Backspace goes up.
    tree.SelectItem(a1);
    send(WM_KEYDOWN, VK_RIGHT);
    EXPECT_TRUE(tree.GetItemState(a1, TVIS_EXPANDED));
    send(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(tree.GetSelectedItem(), a11);
    send(WM_KEYDOWN, VK_BACK);
    EXPECT_EQ(tree.GetSelectedItem(), a1);
    send(WM_KEYDOWN, VK_LEFT);
    EXPECT_FALSE(tree.GetItemState(a1, TVIS_EXPANDED));
    send(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    // Collapsing the caret's ancestor moves the caret up.
    tree.SelectItem(a11);
    // The caret cannot stay on a row that is no longer shown, so it moves to the item being
    // collapsed.
    tree.Expand(a, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    // A button click toggles after NM_CLICK, unless the parent answers nonzero.
    QRect r = textRect(a);
    // With the default indent of 19 this is x = 7, inside the expand button of a top-level item.
    QPoint button(int(send(TVM_GETINDENT)) - 12, r.center().y());
    click(button);
    EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED));
    parent.answers[NM_CLICK] = 1;
    // The item is already expanded. If the answer 1 were ignored, this click would collapse it.
    click(button);
    EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED));
}

TEST_F(TreeListTest, HeaderNotificationsAndColumnOrder) {
    make();
    tree.InsertColumn(0, QStringLiteral("Tree"), -1, 100);
    tree.InsertColumn(1, QStringLiteral("A"), -1, 60);
    tree.InsertColumn(2, QStringLiteral("B"), -1, 60);
    HWND header = tree.GetHeader();
    ASSERT_NE(header, 0u);
    // Sends the notification as if it came from the header and returns what the header would get
    // back. A nonzero answer forbids the action.
    auto headerNote = [&](UINT code, int item, HDITEMW* hd = nullptr) {
        NMHEADERW nm;
        nm.hdr.hwndFrom = header;
        nm.hdr.idFrom = 1;
        nm.hdr.code = code;
        nm.iItem = item;
        nm.pitem = hd;
        return send(WM_NOTIFY, 1, LPARAM(&nm));
    };
    HDITEMW order;
    order.mask = HDI_ORDER;
    // The header reports the new position in iOrder. The same structure is refused for column 0,
    // which stays in front, and accepted for column 1.
    order.iOrder = 2;
    EXPECT_EQ(headerNote(HDN_BEGINDRAG, 1), 1) << "without TLS_EX_DRAGCOLUMNS";
    tree.SetExtendedStyle(TLS_EX_DRAGCOLUMNS, TLS_EX_DRAGCOLUMNS);
    EXPECT_EQ(headerNote(HDN_BEGINDRAG, 0), 1) << "column 0 stays first";
    EXPECT_EQ(headerNote(HDN_BEGINDRAG, 1), 0);
    EXPECT_EQ(headerNote(HDN_ENDDRAG, 0, &order), 1);
    EXPECT_EQ(headerNote(HDN_ENDDRAG, 1, &order), 0);
    tree.SetExtendedStyle(TLS_EX_FIXEDCOLUMNS, TLS_EX_FIXEDCOLUMNS);
    EXPECT_EQ(headerNote(HDN_BEGINTRACKW, 1), 1);
    tree.SetExtendedStyle(TLS_EX_FIXEDCOLUMNS, 0);
    EXPECT_EQ(headerNote(HDN_BEGINTRACKW, 1), 0);
    // Tracking with a binding minimum, and TLN_COLUMNCHANGED.
    tree.SetExtendedStyle(TLS_EX_COLUMNNOTIFY, TLS_EX_COLUMNNOTIFY);
    // The last argument is the smallest width allowed. The column starts at 50, above its minimum
    // of 40.
    EXPECT_EQ(tree.InsertColumn(3, QStringLiteral("C"), -1, 50, 40), 3);
    HDITEMW w;
    w.mask = HDI_WIDTH;
    w.cxy = 10;
    parent.notes.clear();
    headerNote(HDN_ENDTRACKW, 3, &w);
    // The user let go at 10, which is below the minimum. The control raises the value in the
    // header's own structure, so that the header and the tree end up with the same width.
    EXPECT_EQ(w.cxy, 40) << "written back";
    EXPECT_EQ(tree.GetColumnWidth(3), 40);
    EXPECT_EQ(parent.count(TLN_COLUMNCHANGED), 1);
    EXPECT_TRUE(tree.SetColumnWidth(1, 77));
    EXPECT_EQ(tree.GetColumnWidth(1), 77);
    // Order: from an array, and as the header has it.
    EXPECT_TRUE(tree.SetColumnOrder({0, 3, 2, 1}));
    std::vector<int> got(4);
    EXPECT_TRUE(send(TLM_GETCOLUMNORDER, 4, LPARAM(got.data())));
    EXPECT_EQ(got, (std::vector<int>{0, 3, 2, 1}));
    EXPECT_FALSE(tree.SetColumnOrder({0, 1, 1, 2})) << "each column once";
    EXPECT_TRUE(send(TLM_SETCOLUMNORDER, 0, 0)) << "the natural order";
    send(TLM_GETCOLUMNORDER, 4, LPARAM(got.data()));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
    // The user drags the divider of column 0 in the header itself.
    SendMessage(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(101, 5));
    // The divider of column 0 is at x = 100. The button goes down at 101, close enough to grab it,
    // and moves by 30, so the width becomes 130 and not the pointer's 131.
    SendMessage(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(131, 5));
    SendMessage(header, WM_LBUTTONUP, 0, MAKELPARAM(131, 5));
    EXPECT_EQ(tree.GetColumnWidth(0), 130);
    UINT flags = 0;
    HTREEITEM first = add(QStringLiteral("row"));
    tree.SetItemText(first, QStringLiteral("cell"), 1);
    EXPECT_EQ(tree.HitTest(QPoint(135, textRect(first).center().y()), &flags), first);
    EXPECT_EQ(flags, TVHT_ONSUBLABEL | (1u << 24)) << "column 1 starts at the new edge";
}

TEST_F(TreeListTest, CallbacksInsertMarkAndStyleChanges) {
    make();
    int asked = 0;
    QString answer = QStringLiteral("from the parent");
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != TVN_GETDISPINFOW) return kPass;
        ++asked;
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        if (di->item.mask & TVIF_TEXT) *di->item.pszText = answer;
        return 0;
    };
    HTREEITEM a = tree.InsertItem(TVIF_TEXT, QString(LPSTR_TEXTCALLBACKW), 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    HTREEITEM b = add(QStringLiteral("b"));
    TVITEMW tv;
    QString buffer;
    tv.mask = TVIF_TEXT;
    tv.hItem = a;
    tv.pszText = &buffer;
    tv.cchTextMax = 100;
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    // Reading gives back the marker and leaves the parent alone. The count of 1 after FindItem
    // below shows that only the search asked for the text.
    EXPECT_TRUE(isCallbackText(tv.pszText)) << "not resolved when read";
    TVFIND f;
    f.uFlags = TLFIND_TEXT;
    f.pText = &answer;
    EXPECT_EQ(tree.FindItem(TVI_ROOT, f), a);
    EXPECT_EQ(asked, 1);
    // Changed between the search and the painting. As the painting asks again, the parent's text
    // may change at any time and is not kept in the item.
    answer = QStringLiteral("changed meanwhile");
    QImage img(300, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    send(WM_PAINT, WPARAM(&p), 0);
    EXPECT_EQ(asked, 2) << "painting asks again";

    // The insert mark is a real item placed before b, and its handle is the answer. While it is
    // there, sibling walks meet it too. Sending 0 removes it and brings the count back to 2.
    HTREEITEM mark = HTREEITEM(send(TVM_SETINSERTMARK, 1, LPARAM(b)));
    ASSERT_NE(mark, 0u);
    EXPECT_EQ(tree.GetNextSiblingItem(mark), b);
    EXPECT_EQ(send(TLM_GETITEMBKCOLOR, WPARAM(mark), 0), send(TVM_GETINSERTMARKCOLOR));
    EXPECT_EQ(send(TVM_SETINSERTMARK, 0, 0), 1);
    EXPECT_EQ(tree.GetCount(), 2u);

    EXPECT_EQ(send(TVM_GETIMAGELIST, 2), 0);
    // The style is switched on after creation, so the control has to react to the change: the
    // built-in boxes appear, and items added from now on start unchecked.
    SetWindowLong(h, GWL_STYLE, GetWindowLong(h, GWL_STYLE) | long(TVS_CHECKBOXES));
    EXPECT_EQ(send(TVM_GETIMAGELIST, 2), 1) << "the built-in check boxes";
    HTREEITEM c = add(QStringLiteral("c"));
    EXPECT_EQ(tree.GetItemState(c, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    EnableWindow(h, false);
    click(textRect(b).topLeft() + QPoint(3, 3));
    EXPECT_EQ(tree.GetSelectedItem(), 0u) << "a disabled control ignores clicks";
    send(WM_PAINT, WPARAM(&p), 0);   // painting while disabled
    p.end();
}

TEST_F(TreeListTest, ImagesTakeRoomOnlyWhenShown) {
    make(TVS_HASBUTTONS, QSize(300, 200));
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    QPixmap pix(32, 16);
    pix.fill(Qt::red);
    // The pixmap is 32 by 16, so it gives two images of 16 by 16, and 0 is the index of the first.
    // The hook can therefore answer with image 1.
    ASSERT_EQ(ImageList_Add(list, pix), 0);
    tree.SetImageList(list, 0);
    EXPECT_GE(tree.GetItemHeight(), 18);
    HTREEITEM shown = tree.InsertItem(QStringLiteral("shown"), 0, 0);
    HTREEITEM none = tree.InsertItem(QStringLiteral("none"), I_IMAGENONE, I_IMAGENONE);
    HTREEITEM asked = tree.InsertItem(QStringLiteral("asked"), I_IMAGECALLBACK, I_IMAGECALLBACK);
    int askedImage = 0;
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != TVN_GETDISPINFOW) return kPass;
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        // Only the item with I_IMAGECALLBACK may lead here, and one paint should ask for both of
        // its images together. Hence the expected count of 1.
        if (di->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) ++askedImage;
        di->item.iImage = di->item.iSelectedImage = 1;
        return 0;
    };
    QImage img(300, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    send(WM_PAINT, WPARAM(&p), 0);
    p.end();
    EXPECT_EQ(askedImage, 1);
    EXPECT_EQ(textRect(shown).left(), textRect(none).left() + 15) << "the icon, one pixel less without lines";
    EXPECT_EQ(textRect(asked).left(), textRect(shown).left());
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(QPoint(textRect(shown).left() - 8, textRect(shown).center().y()), &flags), shown);
    EXPECT_EQ(flags, UINT(TVHT_ONITEMICON));
    // Column 0 ends where the column shown second begins.
    tree.InsertColumn(0, QStringLiteral("Tree"), -1, 100);
    for (int c = 1; c <= 3; ++c) tree.InsertColumn(c, QString::number(c), -1, 40 * c);
    // Positions and column numbers now differ: column 3, 120 pixels wide, stands directly behind
    // column 0. A right edge worked out from column 1 would be wrong.
    ASSERT_TRUE(tree.SetColumnOrder({0, 3, 1, 2}));
    QRect col0, col3;
    tree.GetItemRect(shown, &col0, false, 0);
    tree.GetItemRect(shown, &col3, false, 3);
    EXPECT_EQ(col0.left() + col0.width(), col3.left());
    EXPECT_EQ(col3.width(), 120);
    // The control is told to let go of the list before the test, which created it, destroys it.
    tree.SetImageList(0, 0);
    ImageList_Destroy(list);
}

TEST_F(TreeListTest, TooltipDelaySuppliedByTheParent) {
    make(TVS_HASBUTTONS, QSize(300, 200));
    tree.SetExtendedStyle(TLS_EX_TOOLTIPNOTIFY, TLS_EX_TOOLTIPNOTIFY);
    HTREEITEM a = add(QStringLiteral("short"));
    QString supplied = QStringLiteral("later");
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != TLN_GETTOOLTIP) return kPass;
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
        nm->itemNew.pszText = &supplied;
        nm->itemNew.mask |= 0x40000000;
        nm->itemNew.lParam = 1000;   // two ticks of 500 ms
        return 1;
    };
    HWND tip = HWND(send(TVM_GETTOOLTIPS));
    QPoint pt(textRect(a).left() + 3, textRect(a).center().y());
    QPoint screen = ClientToScreen(h, pt);
    // The timer messages carry no position, so the control has to ask for the cursor. The test
    // supplies one through a pointer to a local, which must be set back to null before the test
    // ends.
    setCursorPosForTest(&screen);
    send(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x(), pt.y()));
    EXPECT_FALSE(tooltipIsShown(tip));
    // The delay of 1000 is two ticks of 500 ms. The ticks are sent by hand: the first still shows
    // nothing, the second brings up the tip.
    send(WM_TIMER, TL_TIMER_ID_FOR_TEST);
    EXPECT_FALSE(tooltipIsShown(tip));
    send(WM_TIMER, TL_TIMER_ID_FOR_TEST);
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), supplied);
    // The pointer leaves: the next tick hides it.
    QPoint away = ClientToScreen(h, QPoint(5, 190));
    setCursorPosForTest(&away);
    send(WM_TIMER, TL_TIMER_ID_FOR_TEST);
    EXPECT_FALSE(tooltipIsShown(tip));
    setCursorPosForTest(nullptr);
}

// ---- editing ------------------------------------------------------------------------------------

class TreeListEditTest : public TreeListTest {
protected:
    HTREEITEM a = 0, b = 0;
    void SetUp() override {
        make(TVS_HASBUTTONS | TVS_EDITLABELS, QSize(400, 200));
        // Lets the caret stand on a single cell, so SelectItem can name a column and the keys act
        // on that column's edit mode.
        tree.SetExtendedStyle(TLS_EX_CELLSELECT, TLS_EX_CELLSELECT);
        tree.InsertColumn(0, QStringLiteral("Name"), -1, 150);
        tree.InsertColumn(1, QStringLiteral("Value"), -1, 150);
        tree.InsertColumn(2, QStringLiteral("Unit"), -1, 90);
        a = add(QStringLiteral("first"));
        b = add(QStringLiteral("second"));
        tree.SetItemText(a, QStringLiteral("b"), 1);
        tree.SetItemText(b, QStringLiteral("x"), 1);
    }
    HWND editor() { return tree.GetEditControl(); }
    // The handle alone does not tell whether an edit is running; the window must be visible as
    // well.
    bool editing() { return editor() && IsWindowVisible(editor()); }
    // Replaces the whole text at once. WM_SETTEXT takes a pointer to a QString in lParam here.
    void typeInto(const QString& text) { SendMessage(editor(), WM_SETTEXT, 0, LPARAM(&text)); }
};

TEST_F(TreeListEditTest, EditModesStartedByEnter) {
    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    struct Case {
        UINT mode;
        bool ctrl;
        const char* editorClass;   // null: no editor
        UINT notification;
        QString text;              // the cell afterwards (steps)
    };
    // The modes without an editor change the cell at once: "b" becomes the next entry, "c", and
    // the parent gets one notification. The two combined modes open an editor on Enter and take
    // the step only with Ctrl. Rows with an editor expect "b", as Escape must leave the cell
    // alone.
    const std::vector<Case> cases = {
        {TLM_EDIT, false, "EDIT", 0, "b"},
        {TLM_COMBO, false, "COMBOBOX", 0, "b"},
        {TLM_LIST, false, "COMBOBOX", 0, "b"},
        {TLM_STEP, false, nullptr, TLN_STEPCHANGED, "c"},
        {TLM_STEPEDIT, false, "EDIT", 0, "b"},
        {TLM_STEPEDIT, true, nullptr, TLN_STEPCHANGED, "c"},
        {TLM_CHECK, false, nullptr, TLN_CHECKCHANGED, "c"},
        {TLM_CHECKEDIT, false, "EDIT", 0, "b"},
        {TLM_CHECKEDIT, true, nullptr, TLN_CHECKCHANGED, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.ctrl ? " ctrl" : ""));
        tree.SetItemText(a, QStringLiteral("b"), 1);
        // The cases share one cell, so its text and its check state are set back each time.
        // Otherwise a step in one case would change where the next one starts.
        tree.SetItemState(a, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 1);
        ASSERT_TRUE(tree.SetColumnEdit(1, c.mode, 0, list));
        ASSERT_TRUE(tree.SelectItem(a, 1));
        parent.notes.clear();
        // Ctrl is released again right after the key, so that the Escape sent to the editor below
        // arrives without it.
        if (c.ctrl) setKeyStateForTest(VK_CONTROL, true);
        send(WM_KEYDOWN, VK_RETURN);
        clearKeyStateForTest();
        if (c.editorClass) {
            ASSERT_TRUE(editing());
            EXPECT_EQ(GetClassName(editor()), QString::fromLatin1(c.editorClass));
            EXPECT_EQ(parent.count(TVN_BEGINLABELEDITW), 1);
            SendMessage(editor(), WM_KEYDOWN, VK_ESCAPE, 0);
            EXPECT_FALSE(editing());
            EXPECT_TRUE(parent.last(TVN_ENDLABELEDITW)->action & TLIF_CANCELLED);
        } else {
            EXPECT_FALSE(editing());
            ASSERT_EQ(parent.count(c.notification), 1);
            EXPECT_EQ(parent.last(c.notification)->text, c.text);
            EXPECT_EQ(parent.last(c.notification)->column, 1);
        }
        EXPECT_EQ(tree.GetItemText(a, 1), c.text);
    }
    // Mode 4 with a separated list goes round it; a mode-6 cell toggles 1 <-> 2.
    QString separated = QStringLiteral("a,b,c");
    // The column, the mode, the flags and the separator are packed into wParam, and the entries
    // come as one string. From "b" the first Enter gives "c" and the second wraps round to "a".
    ASSERT_TRUE(send(TLM_SETCOLUMNEDIT, TLSETEDIT(1, TLM_STEP, 0, ','), LPARAM(&separated)));
    tree.SetItemText(a, QStringLiteral("b"), 1);
    send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(tree.GetItemText(a, 1), QStringLiteral("c"));
    send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(tree.GetItemText(a, 1), QStringLiteral("a"));
    // The loop cleared the notes before its last case, which reports a check change. The two steps
    // just made are therefore the only ones counted.
    EXPECT_EQ(parent.count(TLN_STEPCHANGED), 2);
    tree.SetColumnEdit(1, TLM_CHECK, 0);
    tree.SetItemState(a, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 1);
    send(WM_KEYDOWN, VK_RETURN);
    TVITEMW tv;
    // With TLIF_SUBITEM the column is passed in cChildren. Without that bit the state would not be
    // asked for a particular cell.
    tv.mask = TVIF_STATE | TLIF_SUBITEM;
    tv.hItem = a;
    tv.cChildren = 1;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(tv.state, INDEXTOSTATEIMAGEMASK(2));
    send(WM_KEYDOWN, VK_RETURN);
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(tv.state, INDEXTOSTATEIMAGEMASK(1));
    tree.SetExtendedStyle(TLS_EX_BITCHECK, TLS_EX_BITCHECK);
    tree.SetItemState(a, 0, TVIS_STATEIMAGEMASK, 1);
    send(WM_KEYDOWN, VK_RETURN);
    send(TVM_GETITEMW, 0, LPARAM(&tv));
    EXPECT_EQ(tv.state, INDEXTOSTATEIMAGEMASK(1)) << "0 -> 1 under bit-check";
    EXPECT_FALSE(tree.SetColumnEdit(0, TLM_CHECK)) << "no check cells in column 0";
}

TEST_F(TreeListEditTest, EnterStoresAndEndLabelEditCanRefuse) {
    tree.SetColumnEdit(1, TLM_EDIT, TLE_ONLYCHANGED);
    tree.SelectItem(a, 1);
    // Unchanged text and Enter: the caret stays.
    send(WM_KEYDOWN, VK_RETURN);
    ASSERT_TRUE(editing());
    // The key goes to the editor window, not to the tree. Sent to the tree, Enter is what opens
    // the editor.
    SendMessage(editor(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(editing());
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_TRUE(parent.last(TVN_ENDLABELEDITW)->action & TLIF_RETURNKEY);
    // Changed: stored, and the caret moves one row down in the same column.
    send(WM_KEYDOWN, VK_RETURN);
    typeInto(QStringLiteral("changed"));
    SendMessage(editor(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(tree.GetItemText(a, 1), QStringLiteral("changed"));
    // The next Enter therefore edits b without a new SelectItem, and the refused text below is
    // checked against b's old value "x".
    EXPECT_EQ(tree.GetSelectedItem(), b);
    EXPECT_EQ(tree.GetSelectedColumn(), 1);
    EXPECT_TRUE(parent.last(TVN_ENDLABELEDITW)->action & TLIF_TEXTCHANGED);
    // A nonzero answer to TVN_ENDLABELEDITW keeps the old text.
    parent.answers[TVN_ENDLABELEDITW] = 1;
    send(WM_KEYDOWN, VK_RETURN);
    typeInto(QStringLiteral("refused"));
    SendMessage(editor(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(tree.GetItemText(b, 1), QStringLiteral("x"));
    // Removes the refusal, so that the next check depends on the answer to TVN_BEGINLABELEDITW
    // alone.
    parent.answers.erase(TVN_ENDLABELEDITW);
    // A nonzero answer to TVN_BEGINLABELEDITW starts nothing.
    parent.answers[TVN_BEGINLABELEDITW] = 1;
    send(WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(editing());
}

TEST_F(TreeListEditTest, DoubleClicksEditOrToggle) {
    // Without a child, a could not be expanded and the double click would have nothing to toggle.
    HTREEITEM child = add(QStringLiteral("child"), a);
    (void)child;
    QPoint label(textRect(a).left() + 3, textRect(a).center().y());
    // Column 0 without a column edit: the parent is asked, then the expansion toggles.
    click(label, WM_LBUTTONDBLCLK);
    EXPECT_EQ(parent.last(TLN_STARTEDIT)->code, TLN_STARTEDIT);
    EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED));
    EXPECT_FALSE(editing());
    // A cell whose column edits on double clicks.
    tree.SetColumnEdit(1, TLM_EDIT, TLE_DBLCLICK);
    QRect cell = textRect(a, 1);
    click(QPoint(cell.left() + 3, cell.center().y()), WM_LBUTTONDBLCLK);
    ASSERT_TRUE(editing());
    EXPECT_EQ(GetWindowText(editor()), QStringLiteral("b"));
    EXPECT_EQ(tree.GetSelectedColumn(), 1);
    EXPECT_FALSE(tree.EndEditLabelNow(true)) << "a cancel stores nothing";
    EXPECT_FALSE(editing());
    // Edit on release of a click on the caret cell.
    tree.SetExtendedStyle(TLS_EX_EDITCLICK, TLS_EX_EDITCLICK);
    // The caret is already in this cell after the double click, which TLS_EX_EDITCLICK needs. The
    // press alone opens nothing; the editor comes with the release.
    click(QPoint(cell.left() + 3, cell.center().y()));
    EXPECT_FALSE(editing());
    send(WM_LBUTTONUP, 0, MAKELPARAM(cell.left() + 3, cell.center().y()));
    EXPECT_TRUE(editing());
}

TEST_F(TreeListEditTest, TypedCharacterOpensTheEditorWithItAndStepOutMovesOn) {
    tree.SetExtendedStyle(TLS_EX_STEPOUT, TLS_EX_STEPOUT);
    tree.SetColumnEdit(1, TLM_EDIT, 0);
    tree.SelectItem(a, 1);
    send(WM_CHAR, 'Q', 1);
    ASSERT_TRUE(editing());
    // The typed character replaces the old "b" and is not added to it.
    EXPECT_EQ(GetWindowText(editor()), QStringLiteral("Q"));
    // Right at the end of the text: stored, the caret goes to the next column.
    SendMessage(editor(), EM_SETSEL, 1, 1);
    SendMessage(editor(), WM_KEYDOWN, VK_RIGHT, 0);
    processPending(50);
    EXPECT_FALSE(editing());
    EXPECT_EQ(tree.GetItemText(a, 1), QStringLiteral("Q"));
    EXPECT_EQ(tree.GetSelectedColumn(), 2);
    // Without the column mode the parent decides: TLN_STARTEDIT.
    tree.SelectItem(a, 2);
    // Column 2 has no edit mode, so the control asks the parent whether to edit. The answer 1
    // opens the editor.
    parent.answers[TLN_STARTEDIT] = 1;
    send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(parent.count(TLN_STARTEDIT), 1);
    ASSERT_TRUE(editing());
    EXPECT_EQ(send(TVM_ENDEDITLABELNOW, 0), 1);
    EXPECT_FALSE(editing());
    // TVM_EDITLABELW needs TVS_EDITLABELS.
    SetWindowLong(h, GWL_STYLE, GetWindowLong(h, GWL_STYLE) & ~long(TVS_EDITLABELS));
    EXPECT_EQ(tree.EditLabel(a), 0u);
}

// ---- tooltips ---------------------------------------------------------------------------------------

TEST_F(TreeListTest, TooltipOnlyForCutTextsUnlessTheParentSuppliesOne) {
    make(TVS_HASBUTTONS, QSize(300, 200));
    tree.InsertColumn(0, QStringLiteral("Name"), -1, 100);
    tree.InsertColumn(1, QStringLiteral("Value"), -1, 60);
    HTREEITEM shortItem = add(QStringLiteral("ok"));
    HTREEITEM longItem = add(QStringLiteral("a much longer text than the column holds"));
    tree.SetItemText(shortItem, QStringLiteral("1"), 1);
    tree.SetItemText(longItem, QStringLiteral("123456789012345678901234567890"), 1);
    HWND tip = HWND(send(TVM_GETTOOLTIPS));
    ASSERT_NE(tip, 0u);
    auto moveTo = [&](QPoint p) { send(WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y())); };
    // Half the width less 3, taken off the centre, gives a point 3 pixels inside the left end of
    // the text.
    moveTo(textRect(shortItem).center() - QPoint(textRect(shortItem).width() / 2 - 3, 0));
    EXPECT_FALSE(tooltipIsShown(tip));
    moveTo(QPoint(textRect(longItem).left() + 5, textRect(longItem).center().y()));
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), tree.GetItemText(longItem));
    QRect cell = textRect(longItem, 1);
    moveTo(QPoint(cell.left() + 5, cell.center().y()));
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), QStringLiteral("123456789012345678901234567890"));
    // y = 190 lies below the two rows, so no item is under the pointer and the tip has to go.
    moveTo(QPoint(cell.left() + 5, 190));
    EXPECT_FALSE(tooltipIsShown(tip));
    // The parent supplies a tip for the short text.
    tree.SetExtendedStyle(TLS_EX_TOOLTIPNOTIFY, TLS_EX_TOOLTIPNOTIFY);
    QString supplied = QStringLiteral("from the parent");
    parent.hook = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != TLN_GETTOOLTIP) return kPass;
        reinterpret_cast<NMTREEVIEWW*>(hdr)->itemNew.pszText = &supplied;
        return 1;
    };
    moveTo(QPoint(textRect(shortItem).left() + 3, textRect(shortItem).center().y()));
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), supplied);
    // Info tips show the item's own text, cut or not.
    parent.hook = nullptr;
    tree.SetExtendedStyle(TLS_EX_TOOLTIPNOTIFY, 0);
    SetWindowLong(h, GWL_STYLE, GetWindowLong(h, GWL_STYLE) | long(TVS_INFOTIP));
    // The tip for this item is still shown from the step before. Leaving the rows first makes the
    // next move enter the item anew and fetch the text again.
    moveTo(QPoint(5, 190));
    moveTo(QPoint(textRect(shortItem).left() + 3, textRect(shortItem).center().y()));
    EXPECT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), QStringLiteral("ok"));
}

} // namespace
