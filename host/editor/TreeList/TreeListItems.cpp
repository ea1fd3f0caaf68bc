// Items and cells of the tree-list: insert, change, read, move, delete, sort,
// find, navigation, the visible-row list, the insert mark and item colours.
#include "TreeListData.h"

#include <algorithm>

namespace kuv {

namespace {

// Gives out one long-lived empty string, so getItem can hand its address to a caller as a text
// pointer that stays valid after the call returns.
const QString& emptyText() {
    static const QString e;
    return e;
}

} // namespace

// ---- tables ------------------------------------------------------------------------------

bool TreeListWnd::growTables() {
    // Grows by about half plus a fixed reserve. Slot 0 stands for "no item": an empty table gets
    // 65 slots, which is handles 1 to 64, and the next step gives 64 + 32 + 65 = 161.
    std::size_t highest = m_items.empty() ? 0 : m_items.size() - 1;
    std::size_t size = highest + highest / 2 + 64 + 1;
    if (size > 0xFFFFFF) size = 0xFFFFFF;   // handles travel with a column in the top byte
    // At the cap the computed size no longer exceeds the present one, so the caller learns that
    // there is no room for another handle.
    if (size <= m_items.size()) return false;
    try {
        m_items.resize(size);
        // If memory runs out here, m_items is already longer than some column tables. The rest of
        // the code copes with that: cell() lengthens a short table on demand, and deleteOne checks
        // the table size before it touches a slot.
        for (int c = 1; c < m_columnCount; ++c) m_cells[c].resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Finds the cell for columns 1 and up; column 0 is kept in the item itself, so it yields null
// here, as does an unknown item or column. Cells are made lazily: with create false, null also
// means that nothing was stored for this column yet. The table holds owning pointers, so a cell
// pointer survives a resize of the table but not the deletion of the item.
TreeListCell* TreeListWnd::cell(HTREEITEM h, int column, bool create) {
    TreeListItem* it = item(h);
    if (!it || column < 1 || column >= m_columnCount) return nullptr;
    auto& table = m_cells[column];
    if (table.size() < m_items.size()) table.resize(m_items.size());
    std::unique_ptr<TreeListCell>& c = table[h];
    if (!c && create) {
        c = std::make_unique<TreeListCell>();
        // A new cell starts with these two state bits of its item; the other bits start clear.
        c->state = it->state & 0x11;
    }
    return c.get();
}

// Tells whether the item belongs in the row list, which needs all its ancestors to be expanded.
// Its own expanded state does not matter, a root item is listed in any case, and being scrolled
// out of view makes no difference.
bool TreeListWnd::isListed(HTREEITEM h) const {
    const TreeListItem* it = item(h);
    if (!it) return false;
    for (HTREEITEM p = it->parent; p; p = item(p)->parent)
        if (!(item(p)->state & TVIS_EXPANDED)) return false;
    return true;
}

// Marks the row list as stale from the row of h onwards; ensureRows does the work later, so many
// changes cost one rebuild. Row numbers start at 1 and 0 means not numbered, so row 5 gives index
// 4 and keeps the first four entries. Passing 0 marks the whole list.
void TreeListWnd::rowsChangedFrom(HTREEITEM h) {
    std::size_t from = 0;
    if (TreeListItem* it = item(h)) {
        if (it->row > 0) from = std::size_t(it->row - 1);
        else if (m_rowsDirtyFrom != SIZE_MAX) return;   // not numbered yet: covered by the pending rebuild
    }
    // The smallest index wins, because everything behind the earliest change has to be renumbered.
    // SIZE_MAX stands for a clean list, so the first change replaces it.
    m_rowsDirtyFrom = std::min(m_rowsDirtyFrom, from);
}

namespace {
// Next item in display order: first child if expanded, else the next sibling, else the next
// sibling of the nearest ancestor that has one. The handle must be valid, since the item is used
// unchecked.
HTREEITEM visibleSuccessor(const TreeListWnd& w, HTREEITEM h) {
    const TreeListItem* it = w.item(h);
    if (it->firstChild && (it->state & TVIS_EXPANDED)) return it->firstChild;
    while (it) {
        if (it->nextSibling) return it->nextSibling;
        it = w.item(it->parent);
    }
    return 0;
}
} // namespace

// Brings m_rows and the row numbers in the items up to date. Code that reads m_rows or a row
// number calls this first, as changes to the tree merely record where the list became stale.
void TreeListWnd::ensureRows() {
    if (m_rowsDirtyFrom == SIZE_MAX) return;
    std::size_t from = std::min(m_rowsDirtyFrom, m_rows.size());
    // Reset before the work starts, so a further call made from one of the steps below returns at
    // once.
    m_rowsDirtyFrom = SIZE_MAX;
    std::size_t oldCount = m_rows.size();
    // Items that drop out of the list, such as those under a collapsed parent, would otherwise
    // keep an old row number. The handle may already be gone, hence the null test.
    for (std::size_t i = from; i < m_rows.size(); ++i) {
        TreeListItem* it = item(m_rows[i]);
        if (it && it->row == int(i + 1)) it->row = 0;
    }
    m_rows.resize(from);
    // The rebuild continues from the last entry kept, so that entry must still exist. deleteOne
    // sees to this by moving the stale index down to the row of a deleted item.
    HTREEITEM h = from == 0 ? m_firstRoot : visibleSuccessor(*this, m_rows[from - 1]);
    while (h) {
        m_rows.push_back(h);
        item(h)->row = int(m_rows.size());
        h = visibleSuccessor(*this, h);
    }
    if (hwnd()) {
        // Repaints from the first rebuilt row downwards. With a header of 20, rows of 16, top row
        // 10 and from = 12, the area starts at 20 + 2 * 16 = 52. Changes below the window's lower
        // edge need no repaint.
        QRect r(0, m_headerH + (int(from) - m_topRow) * m_itemHeight, m_clientW, m_clientH);
        if (r.top() < m_clientH) InvalidateRect(hwnd(), &r, false);
    }
    // With the same number of rows the scroll range is unchanged, so the top row and the scroll
    // bar can stay as they are.
    if (m_rows.size() != oldCount) {
        clampTop();
        updateVScroll();
    }
}

// Returns a copy of the child handles, which the caller may reorder while the links stay as they
// are; sortChildren relies on this.
std::vector<HTREEITEM> TreeListWnd::children(HTREEITEM parent) const {
    std::vector<HTREEITEM> v;
    for (HTREEITEM c = firstChildOf(parent); c; c = item(c)->nextSibling) v.push_back(c);
    return v;
}

// Child handles as an array, for the binary search in insertItem. One parent's list is cached at a
// time, so asking for another parent overwrites the array behind a reference returned earlier.
// Changes to the links go through dropSiblings to keep the cache honest.
const std::vector<std::uint32_t>& TreeListWnd::siblings(HTREEITEM parent) {
    if (!m_sibValid || m_sibParent != parent) {
        m_sibCache.clear();
        for (HTREEITEM c = firstChildOf(parent); c; c = item(c)->nextSibling) m_sibCache.push_back(std::uint32_t(c));
        m_sibParent = parent;
        m_sibValid = true;
    }
    return m_sibCache;
}

// Takes the item out of its sibling chain and mends the first and last links of the parent, or of
// the root list. The item keeps its parent link and its own children. The row list is not touched,
// so the caller has to mark the rows.
void TreeListWnd::unlink(HTREEITEM h) {
    TreeListItem* it = item(h);
    dropSiblings(it->parent);
    TreeListItem* prev = item(it->prevSibling);
    TreeListItem* next = item(it->nextSibling);
    TreeListItem* parent = item(it->parent);
    if (prev) prev->nextSibling = it->nextSibling;
    else if (parent) parent->firstChild = it->nextSibling;
    else m_firstRoot = it->nextSibling;
    if (next) next->prevSibling = it->prevSibling;
    else if (parent) parent->lastChild = it->prevSibling;
    else m_lastRoot = it->prevSibling;
    it->prevSibling = it->nextSibling = 0;
    // An automatic button goes away with the last child; a button set explicitly, without
    // TLX_AUTOBUTTON, stays.
    if (parent && !parent->firstChild && (parent->flags & TLX_AUTOBUTTON)) parent->flags &= ~TLX_BUTTON;
}

// Links h behind the sibling "after", or as first child when that is 0. The item must be unlinked
// at this point and "after" must be a child of the same parent. The level and the row list are
// left to the caller.
void TreeListWnd::linkAfter(HTREEITEM h, HTREEITEM parent, HTREEITEM after) {
    TreeListItem* it = item(h);
    TreeListItem* p = item(parent);
    dropSiblings(parent);
    it->parent = parent;
    it->prevSibling = after;
    // References to the end links let the same steps serve a parent item and the root list.
    HTREEITEM& first = p ? p->firstChild : m_firstRoot;
    HTREEITEM& last = p ? p->lastChild : m_lastRoot;
    if (after) {
        TreeListItem* a = item(after);
        // Inserting X behind A in the chain A, B: X points on to B, A points to X, and further
        // down B points back to X. Without a following item, X becomes the last one instead.
        it->nextSibling = a->nextSibling;
        a->nextSibling = h;
    } else {
        it->nextSibling = first;
        first = h;
    }
    if (TreeListItem* n = item(it->nextSibling)) n->prevSibling = h;
    else last = h;
}

// Rebuilds the whole chain in the given order. The vector has to contain all children of the
// parent exactly once; one left out would keep old links and could not be reached from the parent.
void TreeListWnd::relinkChildren(HTREEITEM parent, const std::vector<HTREEITEM>& order) {
    TreeListItem* p = item(parent);
    dropSiblings(parent);
    HTREEITEM prev = 0;
    for (HTREEITEM h : order) {
        TreeListItem* it = item(h);
        it->prevSibling = prev;
        it->nextSibling = 0;
        if (prev) item(prev)->nextSibling = h;
        prev = h;
    }
    HTREEITEM first = order.empty() ? 0 : order.front();
    if (p) {
        p->firstChild = first;
        p->lastChild = prev;
    } else {
        m_firstRoot = first;
        m_lastRoot = prev;
    }
}

// ---- display information -------------------------------------------------------------------

bool TreeListWnd::dispInfo(HTREEITEM h, int column, UINT mask) {
    // Asks the parent window for the parts named in mask and stores the answers in the item or
    // cell, from where drawing and reading code can take them. Returns false if the item no longer
    // exists after the request.
    TreeListItem* it = item(h);
    if (!it) return false;
    NMTVDISPINFOW di;
    // The answer buffer lives in the window, and two of them take turns, so a request made from
    // inside the handler fills the other one rather than the text being answered here.
    QString& buffer = m_dispBuffer[m_dispIndex];
    m_dispIndex ^= 1;
    buffer.clear();
    TVITEMW& tv = di.item;
    tv.mask = mask | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    tv.hItem = h;
    tv.stateMask = UINT(-1);
    tv.pszText = &buffer;
    tv.cchTextMax = 259;
    tv.lParam = it->lParam;
    if (column > 0) {
        TreeListCell* c = cell(h, column, true);
        tv.mask |= TLIF_SUBITEM;
        tv.cChildren = column;
        // Cells keep their own state except for the TLX_ITEMBITS, which belong to the whole row
        // and are taken from the item.
        tv.state = (c->state & ~TLX_ITEMBITS) | (it->state & TLX_ITEMBITS);
        tv.iImage = c->image;
    } else {
        tv.state = it->state;
        tv.iImage = -1;
        tv.iSelectedImage = -1;
        tv.cChildren = -1;
    }
    notify(&di.hdr, TVN_GETDISPINFOW);
    // The handler runs during the notification and may delete the item, so the pointer from before
    // is not used again until it has been looked up anew.
    it = item(h);
    if (!it) return false;
    if (column > 0) {
        TreeListCell* c = cell(h, column, true);
        if (!c) return false;
        if (mask & TVIF_TEXT) {
            // The handler may fill the buffer or point pszText at a string of its own; both are
            // read through the pointer and copied. A null pointer or another callback marker
            // counts as no text.
            c->text = (tv.pszText && !isCallbackText(tv.pszText)) ? *tv.pszText : QString();
            c->textWidth = 0;
        }
        if (mask & TVIF_IMAGE) c->image = tv.iImage;
        return true;
    }
    // Just the image that fits the present selection state is stored: the normal one for an
    // unselected item, the selected one for a selected item.
    if ((mask & TVIF_IMAGE) && !(it->state & TVIS_SELECTED)) it->image = tv.iImage;
    if ((mask & TVIF_SELECTEDIMAGE) && (it->state & TVIS_SELECTED)) it->selectedImage = tv.iSelectedImage;
    if (mask & TVIF_CHILDREN) {
        // An answer of 0 removes the button but leaves it automatic, so a child added later brings
        // it back. An answer of 1 fixes the button, even without children. Other values let the
        // existing children decide.
        if (tv.cChildren == 0) it->flags = (it->flags & ~(TLX_BUTTON | TLX_AUTOBUTTON)) | TLX_AUTOBUTTON;
        else if (tv.cChildren == 1) it->flags = (it->flags | TLX_BUTTON) & ~TLX_AUTOBUTTON;
        else {
            it->flags |= TLX_AUTOBUTTON;
            if (it->firstChild) it->flags |= TLX_BUTTON;
        }
    }
    if (mask & TVIF_TEXT) {
        // The callback text is held in the item until the next request.
        it->text = (tv.pszText && !isCallbackText(tv.pszText)) ? *tv.pszText : QString();
        it->textWidth = 0;
    }
    return true;
}

// Returns the live text of a column, after asking the parent for it if it is a callback text. Null
// means the item is gone. The pointer refers to the item's own string, so it must not be kept
// across a deletion of the item.
QString* TreeListWnd::itemText(HTREEITEM h, int column) {
    TreeListItem* it = item(h);
    if (!it) return nullptr;
    if (column <= 0) {
        if ((it->callbacks & TLX_CBTEXT) && !dispInfo(h, 0, TVIF_TEXT)) return nullptr;
        return &item(h)->text;
    }
    TreeListCell* c = cell(h, column, false);
    if (!c) {
        // A column without a stored cell reads as empty. The string is shared and callers get it
        // writable, so it is cleared before it is handed out.
        static QString none;
        none.clear();
        return &none;
    }
    if ((c->callbacks & TLX_CBTEXT) && !dispInfo(h, column, TVIF_TEXT)) return nullptr;
    // Looked up again because the request above runs foreign code that may have changed the cells.
    c = cell(h, column, false);
    return c ? &c->text : nullptr;
}

// One order for sorted insertion and for sortChildren by text. Both have to use the same
// comparison, or the binary search in insertItem would work on a list sorted by other rules.
int TreeListWnd::compareText(const QString& a, const QString& b) const {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// ---- notifications ------------------------------------------------------------------------

LRESULT TreeListWnd::notify(NMHDR* hdr, UINT code) {
    // SendMessage returns after the parent has handled the notification, so its handler runs in
    // the middle of the calling method and can change the tree. Callers look items up again
    // afterwards. Without a window or a parent the result is 0, the same as from a handler that
    // returns 0.
    HWND me = hwnd();
    if (!me) return 0;
    hdr->hwndFrom = me;
    hdr->idFrom = UINT_PTR(id());
    hdr->code = code;
    HWND parent = parentHwnd();
    if (!parent) return 0;
    return SendMessage(parent, WM_NOTIFY, WPARAM(hdr->idFrom), LPARAM(hdr));
}

// Describes an item for a notification. The text pointer leads to the stored string, not to a
// copy, so it holds as long as the item lives. Callback texts are not requested here. For an
// unknown item the structure stays at its defaults.
void TreeListWnd::fillTv(TVITEMW& tv, HTREEITEM h, int column, UINT mask) {
    tv = TVITEMW();
    TreeListItem* it = item(h);
    if (!it) return;
    tv.mask = mask;
    tv.hItem = h;
    tv.stateMask = UINT(-1);
    tv.lParam = it->lParam;
    // Notifications carry the column number in cChildren, not the number of children.
    tv.cChildren = column;
    tv.state = it->state;
    tv.iImage = it->image;
    tv.iSelectedImage = it->selectedImage;
    if (column > 0) {
        // Without a stored cell the state and image of the item, set above, remain in the
        // structure.
        if (TreeListCell* c = cell(h, column, false)) {
            tv.state = (c->state & ~TLX_ITEMBITS) | (it->state & TLX_ITEMBITS);
            tv.iImage = c->image;
            if (mask & TVIF_TEXT) {
                tv.pszText = &c->text;
                tv.cchTextMax = int(c->text.size());
            }
        }
    } else if (mask & TVIF_TEXT) {
        tv.pszText = &it->text;
        tv.cchTextMax = int(it->text.size());
    }
}

LRESULT TreeListWnd::notifyTree(UINT code, UINT action, HTREEITEM oldItem, int oldColumn, HTREEITEM newItem,
                                int newColumn, UINT mask, QPoint pt) {
    NMTREEVIEWW nm;
    nm.action = action;
    // A handle of 0 leaves that half of the notification at its defaults, for events that have
    // just an old or just a new item.
    if (oldItem) fillTv(nm.itemOld, oldItem, oldColumn, mask);
    if (newItem) fillTv(nm.itemNew, newItem, newColumn, mask);
    nm.ptDrag = pt;
    return notify(&nm.hdr, code);
}

// ---- insert ---------------------------------------------------------------------------------

HTREEITEM TreeListWnd::insertItem(const TVINSERTSTRUCTW* ins) {
    // Inserts in three stages: find a free handle, build the record, then work out the place and
    // link it. A result of 0 means failure. While m_busy is set a sort or search is walking over
    // sibling arrays, so the tree must not change.
    if (!ins || m_busy) return 0;
    HTREEITEM parent = ins->hParent;
    HTREEITEM after = ins->hInsertAfter;
    if (parent == TVI_ROOT) parent = 0;
    if (parent && !item(parent)) return 0;
    HTREEITEM anchor = 0;   // for the positions beside the parent
    if (after == TLI_BEHINDPARENT || after == TLI_BEFOREPARENT) {
        // For these two positions hParent names the item to stand beside, so the real parent is
        // one level up. With the root given there is no anchor, and the new item goes to the end
        // or the start of the root list.
        anchor = parent;
        parent = anchor ? item(anchor)->parent : 0;
    }
    // Slot 0 is not used, so a table of 65 slots is full with 64 items: 64 + 1 >= 65 makes it
    // grow.
    if (m_itemCount + 1 >= m_items.size() && !growTables()) return 0;
    HTREEITEM h = 0;
    // The search starts behind the handle given out last and then wraps round. With the hint at 10
    // and 65 slots it tries 11 to 64, then 1 to 10. A freed handle is thus not reused right away
    // while others are free.
    for (HTREEITEM i = m_nextHint + 1; i < m_items.size() && !h; ++i)
        if (!m_items[i]) h = i;
    for (HTREEITEM i = 1; i <= m_nextHint && i < m_items.size() && !h; ++i)
        if (!m_items[i]) h = i;
    if (!h) return 0;

    // The record is completed outside the table, so the early returns below have nothing to undo.
    auto rec = std::make_unique<TreeListItem>();
    if (m_userDataSize) {
        rec->user.reset(new (std::nothrow) std::uint8_t[m_userDataSize]());
        if (!rec->user) return 0;
    }
    const TVITEMW& tv = ins->item;
    // Just the bits named in stateMask are taken. Without a given state, check box trees start the
    // item with state image 1, unless the bit check style is on.
    if (tv.mask & TVIF_STATE) rec->state = tv.state & tv.stateMask;
    else if ((m_style & TVS_CHECKBOXES) && !(m_exStyle & TLS_EX_BITCHECK)) rec->state = INDEXTOSTATEIMAGEMASK(1);
    if (tv.mask & TVIF_PARAM) rec->lParam = tv.lParam;
    if (tv.mask & TVIF_IMAGE) {
        rec->image = tv.iImage;
        if (tv.iImage == I_IMAGECALLBACK) rec->callbacks |= TLX_CBIMAGE;
    }
    if (tv.mask & TVIF_SELECTEDIMAGE) {
        rec->selectedImage = tv.iSelectedImage;
        if (tv.iSelectedImage == I_IMAGECALLBACK) rec->callbacks |= TLX_CBSELIMAGE;
    }
    if (tv.mask & TVIF_CHILDREN) {
        // A count of 1 gives a fixed button. A count of 0 sets neither flag, so children linked
        // later do not turn the button on. Other values, or no count at all, make the button
        // follow the children.
        if (tv.cChildren == I_CHILDRENCALLBACK) rec->callbacks |= TLX_CBCHILDREN;
        else if (tv.cChildren == 1) rec->flags |= TLX_BUTTON;
        else if (tv.cChildren != 0) rec->flags |= TLX_AUTOBUTTON;
    } else {
        rec->flags |= TLX_AUTOBUTTON;
    }
    if (m_style & TVS_SINGLEEXPAND) rec->state &= ~TVIS_EXPANDED;
    if (tv.mask & TVIF_TEXT) {
        if (isCallbackText(tv.pszText)) rec->callbacks |= TLX_CBTEXT;
        else if (tv.pszText) rec->text = *tv.pszText;
    }
    // The selection is held back and applied through selectItem once the item is linked, so that
    // the usual selection handling takes place.
    bool selected = rec->state & TVIS_SELECTED;
    rec->state &= ~TVIS_SELECTED;
    // The comparisons work on these copies, and a compare callback receives the address of the
    // copied text rather than of the one in the record.
    QString newText = rec->text;
    LPARAM newParam = rec->lParam;

    // Position among the siblings.
    HTREEITEM prev = 0;   // insert after this sibling, 0 = first
    std::size_t sibIndex = SIZE_MAX;   // its place among the siblings when known
    TreeListItem* p = item(parent);
    HTREEITEM first = p ? p->firstChild : m_firstRoot;
    HTREEITEM last = p ? p->lastChild : m_lastRoot;
    if (after == TLI_BEHINDPARENT) {
        prev = anchor ? anchor : m_lastRoot;
    } else if (after == TLI_BEFOREPARENT) {
        prev = anchor ? item(anchor)->prevSibling : 0;
    } else if (after == TVI_FIRST) {
        prev = 0;
    } else if (after == TVI_SORT || after == TLI_SORTCB) {
        if (first) {
            const std::vector<std::uint32_t>& sib = siblings(parent);
            // For TLI_SORTCB the compare function travels in the otherwise unused item handle.
            // Without one the item is simply appended.
            auto cb = reinterpret_cast<PFNTLINSERTCOMPARE>(tv.hItem);
            if (after == TLI_SORTCB && !cb) {
                prev = last;
            } else {
                // Reading callback texts and calling the compare function run foreign code. The
                // flag makes insertItem, deleteItem, moveItem and sortChildren refuse, which keeps
                // the array referenced by sib intact.
                m_busy = true;
                std::size_t lo = 0, hi = sib.size();
                // Finds the first sibling that does not sort before the new item, which assumes
                // that the siblings are already sorted. Inserting C into A, C, C, E: mid 2 gives
                // equal, hi = 2; mid 1 gives equal, hi = 1; mid 0 gives greater, lo = 1. The new
                // item goes behind A and ahead of its equals.
                while (lo < hi) {
                    std::size_t mid = (lo + hi) / 2;
                    HTREEITEM s = sib[mid];
                    int r;
                    if (after == TVI_SORT) {
                        QString* t = itemText(s, 0);
                        r = t ? compareText(newText, *t) : 1;
                    } else {
                        // The callback sees the stored text of the sibling; a callback text is not
                        // requested here. A result of zero or less places the new item ahead of
                        // this sibling.
                        QString sibText = item(s) ? item(s)->text : QString();
                        LPARAM sp = item(s) ? item(s)->lParam : 0;
                        r = cb(hwnd(), s, &sibText, &newText, sp, newParam);
                    }
                    if (r <= 0) hi = mid;
                    else lo = mid + 1;
                }
                m_busy = false;
                if (parent && !item(parent)) return 0;
                if (!m_sibValid || m_sibParent != parent) return 0;   // cannot change while busy
                prev = lo == 0 ? 0 : sib[lo - 1];
                sibIndex = lo;
            }
        }
    } else if (after >= TLI_INDEX && after < TLI_INDEX_END) {
        // The offset from TLI_INDEX is the zero-based place wanted. With n = 2 the loop stops with
        // prev on the second sibling, so the new item becomes the third. A number beyond the end
        // stops at the last sibling, which appends.
        std::size_t n = after - TLI_INDEX;
        prev = 0;
        for (HTREEITEM s = first; s && n; s = item(s)->nextSibling, --n) prev = s;
    } else if (item(after) && item(after)->parent == parent && after != anchor) {
        // A handle is accepted as predecessor if it is a child of this very parent. Anything else
        // falls through to appending.
        prev = after;
    } else {
        prev = last;
    }
    // When appending, the place in the cached sibling array is known as well. A run of appended or
    // sorted items under one parent can then keep the array instead of walking the chain again for
    // each insertion.
    if (prev == last && sibIndex == SIZE_MAX && m_sibValid && m_sibParent == parent) sibIndex = m_sibCache.size();
    bool keepSiblings = sibIndex != SIZE_MAX && m_sibValid && m_sibParent == parent;
    p = item(parent);
    // Has to be read before linking, after which the parent has a child in any case.
    bool parentHadChildren = p && p->firstChild;

    m_items[h] = std::move(rec);
    m_nextHint = h;
    TreeListItem* it = m_items[h].get();
    it->level = p ? p->level + 1 : 0;
    linkAfter(h, parent, prev);
    if (keepSiblings) {
        // linkAfter has just dropped the cache, although its contents differ by this one handle.
        // The array is patched and declared valid again, which relies on dropSiblings leaving the
        // contents and m_sibParent in place.
        m_sibCache.insert(m_sibCache.begin() + std::ptrdiff_t(sibIndex), std::uint32_t(h));
        m_sibValid = true;
    }
    if (p && (p->flags & TLX_AUTOBUTTON)) p->flags |= TLX_BUTTON;
    ++m_itemCount;

    // Under a collapsed parent that already had children nothing on screen changes. A first child
    // matters even then, because the parent's button may appear.
    if (!p || !parentHadChildren || (p->state & TVIS_EXPANDED)) {
        if (isListed(h)) {
            // Starting at the previous sibling also covers its expanded descendants, which stand
            // between it and the new item. A first child starts at the parent, a first root item
            // at the top.
            if (it->prevSibling) rowsChangedFrom(it->prevSibling);
            else if (p) rowsChangedFrom(parent);
            else rowsChangedFrom(0);
        } else if (p && isListed(parent)) {
            invalidateRow(parent);   // the button appears
        }
    }
    if (m_insertMark && m_insertMark != h) {
        // nothing: the mark is an ordinary item
    }
    if (selected) selectItem(h, 0, 0);
    return h;
}

// ---- delete --------------------------------------------------------------------------------

void TreeListWnd::deleteOne(HTREEITEM h) {
    // Deletes one item with its whole subtree. Notifications are sent on the way and can change
    // the tree, so the item is looked up again after them. Everything that needs the links, the
    // row number or the state happens before the record is freed at the end.
    TreeListItem* it = item(h);
    if (!it || it->level < 0) return;
    // Level 0 becomes -1 and level 2 becomes -3. The extra 1 is needed so that root items turn
    // negative too. The test above then makes a nested call for the same item return at once.
    it->level = -1 - it->level;   // marks the item as being deleted
    // Children first, last child first; a notification may change them meanwhile.
    while ((it = item(h)) && it->lastChild) {
        HTREEITEM c = it->lastChild;
        TreeListItem* ci = item(c);
        // A child that is already being deleted further up the call stack would not go away here,
        // and the loop would not end.
        if (ci->level < 0) break;
        deleteOne(c);
    }
    if (!(it = item(h))) return;
    if (h == m_caret) {
        NMTREEVIEWW nm;
        fillTv(nm.itemOld, h, 0, 0x801C);
        // The caret is cleared before the notification, so a handler that asks for it no longer
        // gets the dying item. The old item is reported as unselected, and cChildren carries the
        // caret column.
        nm.itemOld.state &= ~TVIS_SELECTED;
        nm.itemOld.cChildren = m_caretColumn;
        m_caret = 0;
        m_caretColumn = 0;
        notify(&nm.hdr, TVN_SELCHANGEDW);
        if (!(it = item(h))) return;
    }
    // Editing ends while the item still exists and before its deletion is announced.
    if (m_editActive && m_editItem == h) endEdit(true, false);
    {
        NMTREEVIEWW nm;
        // The item is still linked and readable during this notification, so the parent can use
        // lParam to release data it attached.
        fillTv(nm.itemOld, h, 0, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
        notify(&nm.hdr, TVN_DELETEITEMW);
    }
    if (!(it = item(h))) return;
    // Children the parent added meanwhile go too, without notifications.
    while (item(h)->firstChild) {
        HTREEITEM c = item(h)->firstChild;
        if (item(c)->level < 0) break;
        deleteOne(c);
    }
    it = item(h);
    if (!it) return;
    // References to the item are cleared after the last notification, since a handler could have
    // set them again. That is why the caret is tested a second time.
    if (m_hotItem == h) m_hotItem = 0;
    if (m_insertMark == h) m_insertMark = 0;
    if (m_checkedItem == h) m_checkedItem = 0;
    if (m_anchor == h) m_anchor = 0;
    if (m_focusItem == h) m_focusItem = 0;
    if (m_tipItem == h) hideTooltip();
    if (m_caret == h) m_caret = 0;
    if (m_pendingItem == h) m_pendingItem = 0, m_pendingButton = 0;
    // Must happen before unlinking, while the parent chain and row number still hold. An item in
    // row 8 sets the stale index to 7 or leaves a lower one, so ensureRows does not keep the freed
    // handle among its first entries.
    if (isListed(h)) {
        if (it->row > 0) {
            m_rowsDirtyFrom = std::min(m_rowsDirtyFrom, std::size_t(it->row - 1));
        } else if (m_rowsDirtyFrom == SIZE_MAX) {
            m_rowsDirtyFrom = 0;
        }
    }
    unlink(h);
    // Goes through all possible columns rather than the present ones, so that no cell stays behind
    // for a later item that gets the same handle. Tables may be shorter than m_items, hence the
    // size test.
    for (int c = 1; c < TL_MAXCOLUMNS; ++c)
        if (h < m_cells[c].size()) m_cells[c][h].reset();
    if (it->state & TVIS_SELECTED) --m_selectedCount;
    // Frees the record; from here the handle is available to insertItem and the pointer above is
    // dead.
    m_items[h].reset();
    --m_itemCount;
}

// Deletes root items from the front until none is left. The loop gives up on an item that is
// already being deleted or that survives, as it would otherwise spin on the same one.
void TreeListWnd::deleteAll() {
    while (m_firstRoot) {
        HTREEITEM h = m_firstRoot;
        if (item(h)->level < 0) break;
        deleteOne(h);
        if (item(h) && m_firstRoot == h) break;   // could not be deleted
    }
    // The row list is rebuilt at once, so that the scroll bars are set from the new contents.
    m_rowsDirtyFrom = 0;
    ensureRows();
    m_topRow = 0;
    updateVScroll();
    updateHScroll();
    invalidateRows();
}

// Entry point for deletions, which refuses while a sort or search is running. The handle 0 or
// TVI_ROOT clears the whole tree, whatever onlyChildren says.
bool TreeListWnd::deleteItem(HTREEITEM h, bool onlyChildren) {
    if (m_busy) return false;
    if (h == TVI_ROOT || h == 0) {
        deleteAll();
        return true;
    }
    if (!item(h)) return false;
    if (onlyChildren) {
        // Noted beforehand, because after the loop the children are gone and the need to refresh
        // the rows could not be told.
        bool had = item(h)->firstChild != 0;
        while (item(h) && item(h)->lastChild) {
            HTREEITEM c = item(h)->lastChild;
            if (item(c)->level < 0) break;
            deleteOne(c);
        }
        if (had && item(h) && isListed(h)) rowsChangedFrom(h);
        // The row itself stays but may have lost its button.
        if (item(h)) invalidateRow(h);
        return true;
    }
    deleteOne(h);
    return true;
}

// ---- change and read -------------------------------------------------------------------

namespace {
// Stores a new text for an item or a cell. The callback marker is kept as a flag with the old text
// cleared; an ordinary text is copied and ends callback mode. The stored width belonged to the old
// text and is reset.
void storeText(QString& dst, std::uint8_t& callbacks, int& width, const TVITEMW* tv) {
    if (isCallbackText(tv->pszText)) {
        dst.clear();
        callbacks |= TLX_CBTEXT;
    } else {
        dst = tv->pszText ? *tv->pszText : QString();
        callbacks &= ~TLX_CBTEXT;
    }
    width = 0;
}
} // namespace

bool TreeListWnd::setItem(const TVITEMW* tv) {
    if (!tv) return false;
    HTREEITEM h = tv->hItem;
    TreeListItem* it = item(h);
    if (!it) return false;
    // In a sub-item request cChildren is the column number on input. The lower limit of 1 in the
    // range test lets column 0 pass even when no columns are defined.
    int column = (tv->mask & TLIF_SUBITEM) ? tv->cChildren : 0;
    if (column < 0 || column >= std::max(1, m_columnCount)) return false;
    bool changed = false;
    if (column > 0) {
        TreeListCell* c = cell(h, column, true);
        if (!c) return false;
        // The value belongs to the row, so setting it through any column changes it for the whole
        // item.
        if (tv->mask & TVIF_PARAM) it->lParam = tv->lParam;
        if ((tv->mask & TVIF_IMAGE) && c->image != tv->iImage) {
            c->image = tv->iImage;
            if (tv->iImage == I_IMAGECALLBACK) c->callbacks |= TLX_CBIMAGE;
            else c->callbacks &= ~TLX_CBIMAGE;
            changed = true;
        }
        if (tv->mask & TVIF_TEXT) {
            storeText(c->text, c->callbacks, c->textWidth, tv);
            changed = true;
        }
        if (tv->mask & TVIF_STATE) {
            // The cell takes over just its own bits. Expanding and selecting concern the row and
            // are passed on below to the routines in charge of them.
            UINT mask = tv->stateMask & ~TLX_ITEMBITS;
            UINT ns = (c->state & ~mask) | (tv->state & mask);
            if ((ns ^ c->state) & (TVIS_BOLD | TVIS_DROPHILITED)) c->textWidth = 0;
            if (ns != c->state) changed = true;
            c->state = ns;
            UINT imask = tv->stateMask & TLX_ITEMBITS;
            if ((imask & TVIS_EXPANDED) && ((tv->state ^ it->state) & TVIS_EXPANDED) && it->firstChild) {
                if (!expandItem(h, (tv->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE)) return false;
                // Expanding can run handlers that delete the item, so its existence is checked
                // before the state is read again.
                if (!item(h)) return false;
            }
            if ((imask & TVIS_SELECTED) && ((tv->state ^ item(h)->state) & TVIS_SELECTED)) {
                if (tv->state & TVIS_SELECTED) {
                    selectItem(h, (m_exStyle & TLS_EX_CELLSELECT) ? column : 0, 0);
                } else if (h == m_caret) {
                    selectItem(0, 0, 0);
                } else if (multiSelect()) {
                    toggleSelect(h, 0);
                }
            }
        }
        if (changed && item(h)) invalidateCell(h, column);
        return true;
    }
    if (tv->mask & TVIF_PARAM) it->lParam = tv->lParam;
    if ((tv->mask & TVIF_IMAGE) && it->image != tv->iImage) {
        it->image = tv->iImage;
        changed = true;
    }
    // Handled apart from the comparison above, because dispInfo stores answers in the same field.
    // If the parent last answered 3 and 3 is now set as a fixed image, the value is unchanged but
    // callback mode still has to end.
    if (tv->mask & TVIF_IMAGE) {
        if (tv->iImage == I_IMAGECALLBACK) it->callbacks |= TLX_CBIMAGE;
        else it->callbacks &= ~TLX_CBIMAGE;
    }
    if ((tv->mask & TVIF_SELECTEDIMAGE) && it->selectedImage != tv->iSelectedImage) {
        it->selectedImage = tv->iSelectedImage;
        changed = true;
    }
    if (tv->mask & TVIF_SELECTEDIMAGE) {
        if (tv->iSelectedImage == I_IMAGECALLBACK) it->callbacks |= TLX_CBSELIMAGE;
        else it->callbacks &= ~TLX_CBSELIMAGE;
    }
    if (tv->mask & TVIF_CHILDREN) {
        if (tv->cChildren == I_CHILDRENCALLBACK) {
            it->callbacks |= TLX_CBCHILDREN;
            it->flags &= ~TLX_AUTOBUTTON;
        } else if (tv->cChildren == 0) {
            it->callbacks &= ~TLX_CBCHILDREN;
            // Removes the button for now but keeps it automatic, so linking a child later shows it
            // again.
            it->flags = (it->flags & ~TLX_BUTTON) | TLX_AUTOBUTTON;
        } else if (tv->cChildren == 1) {
            it->flags |= TLX_BUTTON;
        } else {
            it->flags |= TLX_AUTOBUTTON;
            if (it->firstChild) it->flags |= TLX_BUTTON;
        }
        changed = true;
    }
    if (tv->mask & TVIF_TEXT) {
        storeText(it->text, it->callbacks, it->textWidth, tv);
        changed = true;
    }
    if (tv->mask & TVIF_STATE) {
        UINT mask = tv->stateMask;
        // With single expansion the expanded state cannot be changed by way of the item state.
        if (m_style & TVS_SINGLEEXPAND) mask &= ~TVIS_EXPANDED;
        UINT old = it->state;
        UINT keep = TVIS_SELECTED | TVIS_EXPANDED;   // through their routines below
        // Merges the bits named in mask, leaving selection and expansion as they were. If a bold,
        // selected item is asked to clear both, ns loses bold and keeps selected; the selection is
        // then removed by the calls below.
        UINT ns = (old & ~(mask & ~keep)) | (tv->state & mask & ~keep);
        if ((ns ^ old) & (TVIS_BOLD | TVIS_DROPHILITED)) it->textWidth = 0;
        // The state image index sits in bits 12 to 15, so 0x2000 gives 2. m_checkedItem follows
        // the item last put into the checked state here and is cleared when that item leaves it.
        if ((ns ^ old) & TVIS_STATEIMAGEMASK) {
            UINT img = (ns & TVIS_STATEIMAGEMASK) >> 12;
            if (img == checkedState()) m_checkedItem = h;
            else if (m_checkedItem == h) m_checkedItem = 0;
        }
        if (ns != old) changed = true;
        // Stored before selecting and expanding, since those routines work on the item's state and
        // may run handlers that read it.
        it->state = ns;
        if ((mask & TVIS_SELECTED) && ((tv->state ^ old) & TVIS_SELECTED)) {
            if (tv->state & TVIS_SELECTED) {
                selectItem(h, 0, 0);
            } else if (h == m_caret) {
                selectItem(0, 0, 0);
            } else if (multiSelect()) {
                toggleSelect(h, 0);
            }
            if (!(it = item(h))) return false;
        }
        if ((mask & TVIS_EXPANDED) && ((tv->state ^ it->state) & TVIS_EXPANDED) && it->firstChild) {
            UINT code = (tv->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE;
            if ((mask & TVIS_EXPANDPARTIAL) && (tv->state & TVIS_EXPANDPARTIAL)) code |= TVE_EXPANDPARTIAL;
            // On a refusal the changes made so far stay in force, so the row is still repainted
            // before false is returned.
            if (!expandItem(h, code)) {
                invalidateRow(h);
                return false;
            }
        } else if ((mask & TVIS_EXPANDED) && !it->firstChild) {
            // Without children there are no rows to show or hide, so the bit is stored directly.
            // Children inserted later under an expanded item are listed at once.
            it->state = (it->state & ~TVIS_EXPANDED) | (tv->state & TVIS_EXPANDED);
        }
        if (!item(h)) return false;
    }
    if (changed && item(h)) invalidateRow(h);
    return true;
}

bool TreeListWnd::getItem(TVITEMW* tv) {
    if (!tv) return false;
    HTREEITEM h = tv->hItem;
    TreeListItem* it = item(h);
    if (!it) return false;
    int column = (tv->mask & TLIF_SUBITEM) ? tv->cChildren : 0;
    if (column < 0 || column >= std::max(1, m_columnCount)) return false;
    // Returns a text in one of three ways: the callback marker if the parent supplies it, a
    // pointer to the stored string for TLIF_TEXTPTR, or a copy into the caller's string. The
    // pointer form reports the length plus one, so three characters give 4, and 0 for an empty
    // text. The copy leaves room for a terminator: a cchTextMax of 260 yields at most 259
    // characters.
    auto giveText = [tv](const QString& text, bool callback) {
        if (callback) {
            tv->pszText = textCallbackPtr();
        } else if (tv->mask & TLIF_TEXTPTR) {
            tv->pszText = const_cast<QString*>(text.isEmpty() ? &emptyText() : &text);
            tv->cchTextMax = text.isEmpty() ? 0 : int(text.size()) + 1;
        } else if (tv->pszText && !isCallbackText(tv->pszText) && tv->cchTextMax > 0) {
            *tv->pszText = text.left(tv->cchTextMax - 1);
        }
    };
    if (column > 0) {
        TreeListCell* c = cell(h, column, true);
        if (!c) return false;
        if (tv->mask & TVIF_PARAM) tv->lParam = it->lParam;
        if (tv->mask & TVIF_IMAGE) tv->iImage = c->image;
        if (tv->mask & TVIF_TEXT) giveText(c->text, c->callbacks & TLX_CBTEXT);
        // The row-wide bits are masked out here; they are obtained by asking for column 0.
        if (tv->mask & TVIF_STATE) tv->state = c->state & tv->stateMask & ~TLX_ITEMBITS;
        return true;
    }
    // -1 is the value of I_CHILDRENCALLBACK. Otherwise the answer is 1 if there are children or a
    // button promises some.
    int kids = (it->callbacks & TLX_CBCHILDREN) ? -1 : ((it->firstChild || (it->flags & TLX_BUTTON)) ? 1 : 0);
    if (tv->mask & TLIF_SUBITEM) tv->cChildren = kids;
    if (tv->mask & TVIF_PARAM) tv->lParam = it->lParam;
    // Reports the callback marker rather than the image last supplied, so a caller can tell that
    // the image is not fixed.
    if (tv->mask & TVIF_IMAGE) tv->iImage = (it->callbacks & TLX_CBIMAGE) ? I_IMAGECALLBACK : it->image;
    if (tv->mask & TVIF_SELECTEDIMAGE)
        tv->iSelectedImage = (it->callbacks & TLX_CBSELIMAGE) ? I_IMAGECALLBACK : it->selectedImage;
    if (tv->mask & TVIF_CHILDREN) tv->cChildren = kids;
    if (tv->mask & TVIF_TEXT) giveText(it->text, it->callbacks & TLX_CBTEXT);
    if (tv->mask & TVIF_STATE) tv->state = it->state & tv->stateMask;
    return true;
}

// ---- move ------------------------------------------------------------------------------

bool TreeListWnd::moveItem(HTREEITEM h, HTREEITEM before) {
    // Moves an item among its siblings, ahead of "before" or to the end when that is 0. The parent
    // stays the same, so levels and descendants need no change.
    if (m_busy) return false;
    TreeListItem* it = item(h);
    if (!it) return false;
    HTREEITEM parent = it->parent;
    if (before) {
        TreeListItem* b = item(before);
        if (!b || before == h || b->parent != parent) return false;
        // Already in place. Leaving here also ensures that the predecessor used for linking below
        // is not the moved item itself.
        if (it->nextSibling == before) return true;
        unlink(h);
        linkAfter(h, parent, item(before)->prevSibling);
    } else {
        if (!it->nextSibling) return true;
        unlink(h);
        linkAfter(h, parent, parent ? item(parent)->lastChild : m_lastRoot);
    }
    if (item(parent) && (item(parent)->flags & TLX_AUTOBUTTON)) item(parent)->flags |= TLX_BUTTON;
    // The old and the new place both lie below the parent, so starting at the parent's row covers
    // the move in either direction.
    if (!parent) rowsChangedFrom(0);
    else if (isListed(parent) && (item(parent)->state & TVIS_EXPANDED)) rowsChangedFrom(parent);
    return true;
}

// ---- sort ---------------------------------------------------------------------------------

bool TreeListWnd::sortChildren(HTREEITEM parent, bool recurse, int kind, const void* rec, bool refresh) {
    // Sorts the children by text for kind 0, by the TVSORTCB callback for kind 1 and by the
    // TVSORTEX callback otherwise; rec must point to the matching structure. The handles are
    // sorted in a copy and the chain is relinked afterwards.
    if (parent == TVI_ROOT) parent = 0;
    if (parent && !item(parent)) return false;
    if (m_busy) return false;
    std::vector<HTREEITEM> kids = children(parent);
    if (kids.empty()) return true;
    // Subtrees are sorted before m_busy is set, as the nested calls would refuse otherwise. They
    // pass refresh = false, leaving the row update to the outermost call.
    if (recurse)
        for (HTREEITEM c : kids)
            if (item(c) && item(c)->firstChild) sortChildren(c, true, kind, rec, false);
    if (kids.size() > 1) {
        kids = children(parent);
        if (kind == 0) {
            // Texts are read once (callbacks asked now, while busy), then sorted.
            std::vector<std::pair<QString, HTREEITEM>> keyed;
            keyed.reserve(kids.size());
            m_busy = true;
            for (HTREEITEM c : kids) {
                QString* t = itemText(c, 0);
                keyed.emplace_back(t ? *t : QString(), c);
            }
            // A stable sort keeps items with equal texts in their previous order.
            std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
                return compareText(a.first, b.first) < 0;
            });
            m_busy = false;
            for (std::size_t i = 0; i < kids.size(); ++i) kids[i] = keyed[i].second;
        } else {
            m_busy = true;
            HWND me = hwnd();
            // The callbacks return a three-way result, while the sort wants to know whether a
            // comes before b, hence the test for less than zero.
            std::stable_sort(kids.begin(), kids.end(), [&](HTREEITEM a, HTREEITEM b) {
                TreeListItem* ia = item(a);
                TreeListItem* ib = item(b);
                LPARAM la = ia ? ia->lParam : 0, lb = ib ? ib->lParam : 0;
                if (kind == 1) {
                    auto* cb = static_cast<const TVSORTCB*>(rec);
                    return cb->lpfnCompare(la, lb, cb->lParam) < 0;
                }
                auto* ex = static_cast<const TVSORTEX*>(rec);
                return ex->lpfnCompare(me, a, b, la, lb, ex->lParamSort) < 0;
            });
            m_busy = false;
        }
        // Nothing can have been inserted or deleted meanwhile (busy); relink.
        if (parent && !item(parent)) return false;
        relinkChildren(parent, kids);
    }
    // Children that are not on display need no new rows. Their new order is picked up when the
    // parent is expanded.
    if (refresh && (!parent || (isListed(parent) && (item(parent)->state & TVIS_EXPANDED)))) {
        rowsChangedFrom(parent);
        if (m_style & TVS_SHOWSELALWAYS) ensureVisible(m_caret, -1);
    }
    return true;
}

// ---- find and navigate ----------------------------------------------------------------------

HTREEITEM TreeListWnd::findItem(HTREEITEM start, const TVFIND* f) {
    // Searches along one chain of siblings and does not descend into children. The search includes
    // the start item unless TLFIND_NEXT is set; TLFIND_CHILD begins at its first child instead.
    // All criteria given must match.
    if (!f) return 0;
    HTREEITEM h;
    if (f->uFlags & TLFIND_CHILD) {
        if (start == TVI_ROOT || start == 0) h = m_firstRoot;
        else if (item(start)) h = item(start)->firstChild;
        else return 0;
    } else if (start == TVI_ROOT || start == 0) {
        h = m_firstRoot;
    } else if (!item(start)) {
        return 0;
    } else {
        h = (f->uFlags & TLFIND_NEXT) ? item(start)->nextSibling : start;
    }
    int column = int(f->uColumn);
    for (; h && item(h); h = item(h) ? item(h)->nextSibling : 0) {
        TreeListItem* it = item(h);
        if ((f->uFlags & TLFIND_PARAM) && it->lParam != f->lParam) continue;
        // The exclusive or leaves the bits that differ, and the mask picks those that count, so
        // one differing bit under the mask rejects the item.
        if ((f->uFlags & TLFIND_STATE) && ((it->state ^ f->uState) & f->uStateMask)) continue;
        if (!(f->uFlags & TLFIND_TEXT)) return h;
        if (column < 0 || column >= std::max(1, m_columnCount)) continue;
        QString* t = itemText(h, column);
        // Requesting a callback text may have deleted the item. Its link to the next sibling is
        // then lost and the search ends.
        if (!t || !item(h)) return 0;
        const QString& want = f->pText ? *f->pText : emptyText();
        // The whole text has to match, not just its beginning, so a different length settles it
        // without a comparison.
        if (t->size() != want.size()) continue;
        if ((f->uFlags & TLFIND_NOCASE) ? t->compare(want, Qt::CaseInsensitive) == 0 : *t == want) return h;
    }
    return 0;
}

// Next item in tree order, whether or not the branches are expanded. With "within" set, the walk
// stays below that item: for P with children A and B it gives A, then B, then climbs to P and
// returns 0.
HTREEITEM TreeListWnd::nextInTree(HTREEITEM h, HTREEITEM within) const {
    const TreeListItem* it = item(h);
    if (!it) return 0;
    if (it->firstChild) return it->firstChild;
    while (it && h != within) {
        if (it->nextSibling) return it->nextSibling;
        h = it->parent;
        if (h == within) return 0;
        it = item(h);
    }
    return 0;
}

HTREEITEM TreeListWnd::nextItem(HTREEITEM h, WPARAM code) {
    TreeListItem* it = item(h);
    bool root = h == TVI_ROOT;
    switch (code) {
    case TVGN_ROOT: return m_firstRoot;
    case TVGN_NEXT: return it ? it->nextSibling : 0;
    case TVGN_PREVIOUS: return it ? it->prevSibling : 0;
    case TVGN_PARENT: return it ? it->parent : 0;
    case TVGN_CHILD: return root ? m_firstRoot : (it ? it->firstChild : 0);
    case TVGN_FIRSTVISIBLE:
        // The row list may be stale after earlier changes, so the cases that use rows refresh it
        // first.
        ensureRows();
        return m_topRow < int(m_rows.size()) ? m_rows[m_topRow] : 0;
    case TVGN_NEXTVISIBLE: {
        ensureRows();
        if (root) return (m_firstRoot && item(m_firstRoot)->row - 1 >= m_topRow) ? m_firstRoot : 0;
        if (!it || !it->row) return 0;
        int r = it->row - 1;
        // The given item must lie on the current page, but its successor is checked against the
        // list alone and may be the first row below the page.
        if (r < m_topRow || r >= m_topRow + m_pageRows) return 0;
        return r + 1 < int(m_rows.size()) ? m_rows[r + 1] : 0;
    }
    case TVGN_PREVIOUSVISIBLE: {
        ensureRows();
        if (!it || !it->row) return 0;
        int r = it->row - 1;
        if (r < m_topRow || r >= m_topRow + m_pageRows) return 0;
        return r > 0 ? m_rows[r - 1] : 0;
    }
    case TVGN_DROPHILITE: return m_hotItem;
    case TVGN_CARET: return m_caret;
    case TVGN_LASTVISIBLE:
        ensureRows();
        return m_rows.empty() ? 0 : m_rows.back();
    case TVGN_NEXTSELECTED:
    case TLGN_NEXTSELECTEDCHILD: {
        // Both codes start behind the given item, which is not returned itself. The child variant
        // stays within its subtree; the other goes on to the end of the tree. Selected items in
        // collapsed branches are found too.
        HTREEITEM within = (code == TLGN_NEXTSELECTEDCHILD && !root) ? h : 0;
        HTREEITEM c;
        if (root) c = m_firstRoot;
        else if (it) c = nextInTree(h, within);
        else return 0;
        for (; c; c = nextInTree(c, within))
            if (item(c)->state & TVIS_SELECTED) return c;
        return 0;
    }
    case TLGN_TRACKCOLUMN: return HTREEITEM(m_hotColumn);
    case TLGN_CARETCOLUMN: return HTREEITEM(m_caretColumn);
    // Without a separate focus item the caret takes its place, and the same holds for the column
    // below.
    case TLGN_FOCUS: return m_focusItem ? m_focusItem : m_caret;
    case TLGN_FOCUSCOLUMN: return HTREEITEM(m_focusItem ? m_focusColumn : m_caretColumn);
    case TLGN_LASTCHILD: return root ? m_lastRoot : (it ? it->lastChild : 0);
    case TLGN_NEXTITEM: return root ? m_firstRoot : (it ? nextInTree(h) : 0);
    default: return 0;
    }
}

// ---- insert mark and colours -----------------------------------------------------------------

HTREEITEM TreeListWnd::setInsertMark(bool before, HTREEITEM target) {
    // The mark is an ordinary item in the tree, so an earlier one is deleted first. With no target
    // the call just removes the mark and returns the result of that, or 1 if there was none.
    LRESULT removed = 1;
    if (m_insertMark) {
        HTREEITEM old = m_insertMark;
        removed = deleteItem(old, false);
        m_insertMark = 0;
    }
    if (!target) return HTREEITEM(removed);
    // Looked up after the old mark is gone: if the target was the mark itself, it no longer exists
    // and the call ends here.
    TreeListItem* t = item(target);
    if (!t) return 0;
    TVINSERTSTRUCTW ins;
    ins.hParent = t->parent ? t->parent : TVI_ROOT;
    // Insertion works behind a sibling, so "before" is expressed as behind the target's
    // predecessor, or as first if it has none.
    ins.hInsertAfter = before ? (t->prevSibling ? t->prevSibling : TVI_FIRST) : target;
    ins.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.iImage = I_IMAGENONE;
    ins.item.iSelectedImage = I_IMAGENONE;
    HTREEITEM h = insertItem(&ins);
    if (!h) return 0;
    m_insertMark = h;
    TreeListItem* it = item(h);
    // The mark colour is set on the item and on all its cells, so that it covers the columns as
    // well.
    it->bkColor = m_colors[TLC_INSERTMARK];
    it->flags |= TLX_BKCOLOR;
    for (int c = 1; c < m_columnCount; ++c) {
        TreeListCell* cl = cell(h, c, true);
        cl->bkColor = m_colors[TLC_INSERTMARK];
        cl->flags |= TLX_BKCOLOR;
    }
    return h;
}

LRESULT TreeListWnd::setItemColor(WPARAM w, LPARAM colour, bool text) {
    // The handle sits in the low 24 bits and the column in the top byte: 0x02000005 means item 5,
    // column 2. growTables limits handles to fit this.
    HTREEITEM h = w & 0xFFFFFF;
    int column = int((w >> 24) & 0xFF);
    TreeListItem* it = item(h);
    if (!it) return -1;
    std::uint8_t flag = text ? TLX_TEXTCOLOR : TLX_BKCOLOR;
    // Sets or, for -1, removes an own colour and returns the former one, or -1 if there was none.
    // Removing clears the flag; the old value stays in its field but no longer counts.
    auto apply = [&](std::uint8_t& flags, COLORREF& value) -> LRESULT {
        LRESULT prev = (flags & flag) ? LRESULT(value) : -1;
        if (colour == -1) flags &= ~flag;
        else {
            flags |= flag;
            value = COLORREF(colour);
        }
        return prev;
    };
    // Column 255 addresses the whole row. Cells are created where needed, and the colour returned
    // is the former one of column 0.
    if (column == 255) {
        for (int c = m_columnCount - 1; c >= 1; --c) {
            TreeListCell* cl = cell(h, c, true);
            if (cl) apply(cl->flags, text ? cl->textColor : cl->bkColor);
        }
        LRESULT prev = apply(it->flags, text ? it->textColor : it->bkColor);
        invalidateRow(h);
        return prev;
    }
    if (column == 0) {
        LRESULT prev = apply(it->flags, text ? it->textColor : it->bkColor);
        invalidateCell(h, 0);
        return prev;
    }
    if (column >= m_columnCount) return -1;
    TreeListCell* cl = cell(h, column, true);
    if (!cl) return -1;
    LRESULT prev = apply(cl->flags, text ? cl->textColor : cl->bkColor);
    invalidateCell(h, column);
    return prev;
}

LRESULT TreeListWnd::getItemColor(HTREEITEM h, int column, bool text) {
    TreeListItem* it = item(h);
    if (!it) return -1;
    std::uint8_t flag = text ? TLX_TEXTCOLOR : TLX_BKCOLOR;
    if (column == 0) return (it->flags & flag) ? LRESULT(text ? it->textColor : it->bkColor) : -1;
    // Reading does not create a cell. One that does not exist has no colour of its own, which is
    // reported as -1.
    TreeListCell* c = cell(h, column, false);
    if (!c) return -1;
    return (c->flags & flag) ? LRESULT(text ? c->textColor : c->bkColor) : -1;
}

} // namespace kuv
