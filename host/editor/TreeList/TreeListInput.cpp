// Selection, expansion, check boxes, mouse, keyboard, incremental search and
// scrolling of the tree-list.
#include "TreeListData.h"

#include <kuv/oletime.h>

#include <algorithm>

namespace kuv {

namespace {

// Turns mouse, keyboard, wheel and scroll input into changes of caret, selection, expansion, check
// state and scroll position of the tree-list. The handlers near the end translate raw messages
// into calls on a few primitives such as selectItem, toggleSelect, expandItem and scrollTo, which
// share m_caret, m_selectedCount, m_anchor and m_topRow. Selection and expansion first send a
// notification that can veto the change, and a second one afterwards. A notification handler may
// delete items or alter the rows, so handles are looked up again through item() after such calls,
// and ensureRows() runs before row numbers are used.
std::function<std::uint64_t()>& clockFn() {
    static std::function<std::uint64_t()> f;
    return f;
}

// The incremental-search string, shared by all tree-list windows.
struct SearchState {
    // Holds case-folded characters, because incrementalSearch folds each one before appending it.
    QString text;
    std::uint64_t last = 0;
};
// One static instance serves every window, so a search begun in one tree-list goes on in another
// if the next character arrives within the time limit.
SearchState& search() {
    static SearchState s;
    return s;
}

// GetKeyState sets the high bit while a key is down, which makes the returned SHORT negative. The
// low toggle bit does not affect this test.
bool keyHeld(int vk) { return GetKeyState(vk) < 0; }

} // namespace

// Hands out the current search string and, through last, the tick of its latest character. The
// pointer is written unconditionally, so it must not be null.
QString treeListSearchText(std::uint64_t* last) {
    *last = search().last;
    return search().text;
}

// Replaces the time source for incremental search. An empty function restores tickCount64, since
// treeListTicks tests the function before calling it.
void setTreeListClock(std::function<std::uint64_t()> clock) { clockFn() = std::move(clock); }
std::uint64_t treeListTicks() { return clockFn() ? clockFn()() : tickCount64(); }

// ---- selection --------------------------------------------------------------------------

bool TreeListWnd::toggleSelect(HTREEITEM h, UINT action) {
    TreeListItem* it = item(h);
    if (!it || h == m_caret) return false;
    if (notifyTree(TVN_SELCHANGINGW, action & ~(TVC_EXCLUSIVE | TVC_DESELECT), 0, 0, h, 0, 0x801C)) return false;
    if (!(it = item(h))) return false;
    it->state ^= TVIS_SELECTED;
    // m_selectedCount has to follow each flip of the bit, because selectItem and the mouse code
    // choose their branches by it instead of counting items.
    if (it->state & TVIS_SELECTED) ++m_selectedCount;
    else --m_selectedCount;
    notifyTree(TVN_SELCHANGEDW, action & ~(TVC_EXCLUSIVE | TVC_DESELECT), 0, 0, h, 0, 0x801C);
    if (item(h)) invalidateRow(h);
    return true;
}

// Moves the caret to a cell, with h == 0 meaning no caret. Returns 0 for a bad argument or a veto,
// 1 when done or nothing had to change, and 2 when the TVS_SINGLEEXPAND stage was reached.
LRESULT TreeListWnd::selectItem(HTREEITEM h, int column, UINT action) {
    // The max keeps column 0 valid even when the control has no columns.
    if (column < 0 || column >= std::max(1, m_columnCount)) return 0;
    if (h && !item(h)) return 0;
    // Choosing the current caret cell again sends no notification, except when a multi-selection
    // larger than one item may still have to be reduced.
    if (h == m_caret && column == m_caretColumn && !(multiSelect() && m_selectedCount > 1)) return 1;
    if (multiSelect()) {
        if ((action & TVC_EXCLUSIVE) && m_selectedCount > 1) {
            // Walks the handles downwards, for a size of 5 as 4, 3, 2, 1, and leaves out handle 0,
            // which means no item. It stops early once only the caret's own selection is left. The
            // old caret and h are skipped because the code below handles them.
            for (HTREEITEM i = m_items.size(); i-- > 1 && m_selectedCount > (item(m_caret) && (item(m_caret)->state & TVIS_SELECTED) ? 1u : 0u);) {
                TreeListItem* it = item(i);
                if (it && i != m_caret && i != h && (it->state & TVIS_SELECTED)) toggleSelect(i, action);
            }
            if (h && !item(h)) return 0;
        }
    } else {
        // With single selection each move is exclusive, whatever the caller passed, so the old
        // caret item loses its selected bit below.
        action = (action & ~TVC_ALREADYSELECTED) | TVC_EXCLUSIVE;
    }
    HTREEITEM old = item(m_caret) ? m_caret : 0;
    int oldColumn = m_caretColumn;
    UINT shown = action & ~(TVC_EXCLUSIVE | TVC_DESELECT);
    if (notifyTree(TVN_SELCHANGINGW, shown, old, oldColumn, h, column, 0x801C)) return 0;
    // The handler of the changing notification may have deleted either item. Losing h ends the
    // move, while losing the old caret only means there is nothing to deselect.
    if (h && !item(h)) return 0;
    if (!item(old)) old = 0;
    bool fullRow = (m_exStyle & (TLS_EX_FULLROWMARK | TLS_EX_CELLSELECT)) != 0;
    // If old and h are the same item, its bit is cleared here and set again below, so the count
    // drops by one and rises by one.
    if ((action & TVC_EXCLUSIVE) && old) {
        TreeListItem* o = item(old);
        if (fullRow) invalidateRow(old);
        else invalidateCell(old, oldColumn);
        if (o->state & TVIS_SELECTED) {
            o->state &= ~TVIS_SELECTED;
            --m_selectedCount;
        }
    }
    if (TreeListItem* it = item(h)) {
        // TVC_DESELECT still makes h the caret but leaves it unselected.
        if (action & TVC_DESELECT) {
            if (it->state & TVIS_SELECTED) {
                it->state &= ~TVIS_SELECTED;
                --m_selectedCount;
            }
        } else if (!(it->state & TVIS_SELECTED)) {
            it->state |= TVIS_SELECTED;
            ++m_selectedCount;
        }
        if (column > 0) cell(h, column, true);
    }
    m_caret = h;
    m_caretColumn = h ? column : 0;
    if (old) fullRow ? invalidateRow(old) : invalidateCell(old, oldColumn);
    if (h) fullRow ? invalidateRow(h) : invalidateCell(h, column);
    notifyTree(TVN_SELCHANGEDW, shown, old, oldColumn, h, column, 0x801C);
    if (!(m_style & TVS_SINGLEEXPAND)) {
        if ((m_style & TVS_SHOWSELALWAYS) && item(m_caret)) ensureVisible(m_caret, -1);
        return 1;
    }
    // The handler's answer is a set of bits: TVNRET_NOEXPANDNEW suppresses opening the new branch
    // and TVNRET_KEEPOLD suppresses closing the old one.
    LRESULT r = notifyTree(TVN_SINGLEEXPAND, shown, old, oldColumn, h, column, 0x801C);
    if (!item(old)) old = 0;
    if (h && !item(h)) return 2;
    std::vector<HTREEITEM> openChain, closeChain;
    HTREEITEM a = h, b = old;
    // Level -1 for the null handle ranks it above the roots, so two items in different root
    // branches both climb to 0 and the loop ends there.
    auto level = [this](HTREEITEM x) { return x ? item(x)->level : -1; };
    // Climbs from the deeper side until both paths meet at the common ancestor, which lands in
    // neither list. If old is an ancestor of h, closeChain stays empty and the branch holding h
    // remains open.
    while (a != b) {
        if (level(a) >= level(b)) {
            openChain.push_back(a);
            a = item(a)->parent;
        } else {
            closeChain.push_back(b);
            b = item(b)->parent;
        }
    }
    // Opens from the outermost ancestor inwards. Each handle is looked up again, because the
    // notifications of an earlier expansion may have removed it.
    if (!(r & TVNRET_NOEXPANDNEW))
        for (auto it = openChain.rbegin(); it != openChain.rend(); ++it)
            if (TreeListItem* x = item(*it); x && !(x->state & TVIS_EXPANDED) && x->firstChild) expandItem(*it, TVE_EXPAND);
    if (!(r & TVNRET_KEEPOLD))
        for (HTREEITEM c : closeChain)
            if (TreeListItem* x = item(c); x && (x->state & TVIS_EXPANDED)) expandItem(c, TVE_COLLAPSE);
    if ((m_style & TVS_SHOWSELALWAYS) && item(m_caret)) ensureVisible(m_caret, -1);
    return 2;
}

// Brings h and its following siblings to one selection state: bit 2 of w is the wanted state, and
// bit 1 also takes in their descendants. For example w == 3 selects h, its later siblings and
// everything below them.
LRESULT TreeListWnd::selectSiblings(WPARAM w, HTREEITEM h) {
    if (!multiSelect()) return 0;
    if (h == TVI_ROOT) h = m_firstRoot;
    if (!item(h)) return 0;
    bool wanted = w & 2;
    // The parent bounds the walk through nextInTree, so a deep walk does not run on into the
    // parent's own siblings.
    HTREEITEM stop = item(h)->parent;
    for (HTREEITEM c = h; c && item(c);) {
        TreeListItem* it = item(c);
        if (bool(it->state & TVIS_SELECTED) != wanted) {
            // The caret needs its own path because toggleSelect refuses it.
            if (c == m_caret) {
                if (!wanted) selectItem(0, 0, 0);
            } else {
                toggleSelect(c, 0);
            }
        }
        // A handler may have deleted c, and without it there is no link to go on from.
        if (!item(c)) break;
        if (w & 1) c = nextInTree(c, stop);
        else c = item(c)->nextSibling;
    }
    return 1;
}

// The focus flag sits on the cell for columns above 0 and on the item for column 0, so
// m_focusColumn must still hold the old value here and is reset last.
void TreeListWnd::clearFocusItem() {
    if (TreeListItem* f = item(m_focusItem)) {
        if (m_focusColumn > 0) {
            if (TreeListCell* c = cell(m_focusItem, m_focusColumn, false)) c->flags &= ~TLX_FOCUS;
        } else {
            f->flags &= ~TLX_FOCUS;
        }
        invalidateRow(m_focusItem);
    }
    m_focusItem = 0;
    m_focusColumn = 0;
}

// Places the focus mark apart from the selection. Column -1 and item -1 keep the current values,
// and h == 0 just removes the mark. With single selection there is no separate mark and the call
// becomes a selectItem. Arguments are checked before the old mark is cleared, so a refused call
// leaves it in place.
LRESULT TreeListWnd::setFocusItem(int column, HTREEITEM h) {
    if (column == -1) column = m_focusColumn;
    if (h == HTREEITEM(-1)) h = m_focusItem;
    if (!multiSelect()) return selectItem(h, (m_exStyle & TLS_EX_CELLSELECT) ? column : 0, 0);
    if (h && !item(h)) return 0;
    if (column < 0 || column >= std::max(1, m_columnCount)) return 0;
    if (!(m_exStyle & TLS_EX_CELLSELECT)) column = 0;
    clearFocusItem();
    if (!h) return 1;
    m_focusItem = h;
    m_focusColumn = column;
    if (column > 0) cell(h, column, true)->flags |= TLX_FOCUS;
    else item(h)->flags |= TLX_FOCUS;
    // A selected item that gets the focus also becomes the caret, without any selection
    // notification, since no selected bit changes.
    if (item(h)->state & TVIS_SELECTED) {
        if (m_caret != h || m_caretColumn != column) {
            HTREEITEM old = m_caret;
            m_caret = h;
            m_caretColumn = column;
            if (old) invalidateRow(old);
        }
    }
    invalidateRow(h);
    return 1;
}

// Moves the hot-tracking mark. Unlike setFocusItem, a bad target still removes the old mark before
// 0 is returned, while h == 0 is a valid request to clear it and returns 1.
LRESULT TreeListWnd::setTrackItem(HTREEITEM h, int column) {
    if (!(m_exStyle & TLS_EX_CELLSELECT)) column = 0;
    bool bad = column < 0 || column >= std::max(1, m_columnCount) || (h && !item(h));
    if (TreeListItem* old = item(m_hotItem)) {
        if (m_hotColumn > 0) {
            if (TreeListCell* c = cell(m_hotItem, m_hotColumn, false)) c->flags &= ~TLX_HOT;
        } else {
            old->flags &= ~TLX_HOT;
        }
        invalidateCell(m_hotItem, m_hotColumn);
    }
    m_hotItem = 0;
    m_hotColumn = 0;
    if (bad) return 0;
    if (!h) return 1;
    m_hotItem = h;
    m_hotColumn = column;
    if (column > 0) cell(h, column, true)->flags |= TLX_HOT;
    else item(h)->flags |= TLX_HOT;
    invalidateCell(h, column);
    return 1;
}

// ---- check boxes ----------------------------------------------------------------------------

void TreeListWnd::toggleCheck(HTREEITEM h, QPoint pt) {
    TreeListItem* it = item(h);
    if (!it) return;
    // The state image index occupies bits 12 to 15 of the item state.
    UINT img = (it->state >> 12) & 0xF;
    HTREEITEM old = 0;
    if (m_exStyle & TLS_EX_SINGLECHECK) {
        // In single-check mode a click on the checked item does nothing, so a click cannot leave
        // the group without a checked item.
        if (img == checkedState()) return;
        if (TreeListItem* o = item(m_checkedItem); o && m_checkedItem != h) {
            old = m_checkedItem;
            o->state = (o->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(uncheckedState());
            invalidateRow(old);
        }
    }
    UINT next;
    // Bit mode flips the lowest bit and so pairs 0 with 1 and 2 with 3. The other mode turns odd
    // indices into 2 and even ones into 1, so an item with index 0 becomes 1 and then alternates
    // between 2 and 1.
    if (m_exStyle & TLS_EX_BITCHECK) next = img ^ 1;
    else next = (img & 1) ? 2 : 1;
    it->state = (it->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
    m_checkedItem = h;
    invalidateRow(h);
    notifyTree(TLN_CHECKCHANGED, 0x10000, old, 0, h, 0, 0x1D, pt);
}

// ---- expansion -------------------------------------------------------------------------------

LRESULT TreeListWnd::expandItem(HTREEITEM h, UINT code) {
    TreeListItem* it = item(h);
    if (!it) return 0;
    UINT action = code & TVE_ACTIONMASK;
    // A partially expanded item counts as not yet open, so a toggle expands it fully instead of
    // collapsing it.
    if (action != TVE_COLLAPSE && action != TVE_EXPAND)
        action = ((it->state & TVIS_EXPANDED) && !(it->state & TVIS_EXPANDPARTIAL)) ? TVE_COLLAPSE : TVE_EXPAND;
    if (notifyTree(TVN_ITEMEXPANDINGW, action, 0, 0, h, 0, 0x1C)) return 0;
    if (!(it = item(h))) return 0;
    UINT old = it->state;
    if (action == TVE_EXPAND) it->state |= TVIS_EXPANDED;
    else it->state &= ~TVIS_EXPANDED;
    it->state &= ~TVIS_EXPANDPARTIAL;
    if (action == TVE_EXPAND && (code & TVE_EXPANDPARTIAL)) it->state |= TVIS_EXPANDPARTIAL;
    // Only the expanded bit affects which rows are listed. Going from partial to full expansion
    // therefore keeps the row list, as does a change inside a collapsed branch.
    bool changed = (old ^ it->state) & TVIS_EXPANDED;
    if (changed && isListed(h)) rowsChangedFrom(h);
    notifyTree(TVN_ITEMEXPANDEDW, action, 0, 0, h, 0, 0x1C);
    if (!(it = item(h))) return 1;
    // Set only after both notifications, so their handlers still see whether the item had been
    // expanded before this call.
    if (action == TVE_EXPAND) it->state |= TVIS_EXPANDEDONCE;
    // A collapse can hide the caret. It then moves to the nearest ancestor that is still listed,
    // or to none if there is none, through selectItem and its notifications.
    if (m_caret && !isListed(m_caret)) {
        HTREEITEM a = item(m_caret)->parent;
        while (a && !isListed(a)) a = item(a)->parent;
        selectItem(a, a ? m_caretColumn : 0, 0);
    }
    if (item(h)) invalidateRow(h);
    return 1;
}

// Carries out an expand request with its extra flags. TVE_EXPANDPARENT redirects it to the parent,
// and for a root item there is nothing to do, which counts as success. The result is that of the
// target item, not of the ancestors or children handled afterwards.
LRESULT TreeListWnd::expandMessage(UINT code, HTREEITEM h) {
    if (!item(h)) return 0;
    if (code & TVE_EXPANDPARENT) {
        h = item(h)->parent;
        if (!h) return 1;
    }
    auto apply = [this, code](HTREEITEM x) -> LRESULT {
        TreeListItem* it = item(x);
        if (!it) return 0;
        // Leaves the item itself alone but reports success, while the recursive part below still
        // reaches its children.
        if (code & TVE_ONLYCHILDREN) return 1;
        switch (code & TVE_ACTIONMASK) {
        case TVE_COLLAPSE: {
            LRESULT r = 1;
            // An item that is already collapsed gets no notifications and only loses its partial
            // mark.
            if (it->state & TVIS_EXPANDED) r = expandItem(x, TVE_COLLAPSE);
            else it->state &= ~TVIS_EXPANDPARTIAL;
            // The reset runs only if the collapse was not vetoed and its handlers left the item
            // alive.
            if (r && (code & TVE_COLLAPSERESET) && item(x)) {
                item(x)->state &= ~TVIS_EXPANDEDONCE;
                deleteItem(x, true);
            }
            return r;
        }
        case TVE_EXPAND:
            if (!(it->state & TVIS_EXPANDED)) return expandItem(x, TVE_EXPAND | (code & TVE_EXPANDPARTIAL));
            // For an item that is already open, a partial request goes through expandItem again,
            // and so notifies again, unless TVE_EXPANDFORCE is given or the item is both partial
            // and expanded once.
            if (code & TVE_EXPANDPARTIAL) {
                if (code & TVE_EXPANDFORCE) return 1;
                if ((it->state & TVIS_EXPANDPARTIAL) && (it->state & TVIS_EXPANDEDONCE)) return 1;
                return expandItem(x, TVE_EXPAND | TVE_EXPANDPARTIAL);
            }
            if (it->state & TVIS_EXPANDPARTIAL) return expandItem(x, TVE_EXPAND);
            return 1;
        case TVE_TOGGLE: return expandItem(x, TVE_TOGGLE);
        default: return 0;
        }
    };
    LRESULT result = apply(h);
    if (code & TVE_EXPANDUPWARDS)
        for (HTREEITEM p = item(h) ? item(h)->parent : 0; p && item(p); p = item(p) ? item(p)->parent : 0) apply(p);
    if ((code & TVE_EXPANDRECURSIVE) && item(h)) {
        // These flags must not reach the children. TVE_EXPANDPARENT would send each child's
        // request back to h without end, TVE_EXPANDUPWARDS would climb over ancestors again, and
        // TVE_ONLYCHILDREN would skip the children themselves.
        UINT sub = code & ~(TVE_EXPANDUPWARDS | TVE_EXPANDPARENT | TVE_ONLYCHILDREN);
        for (HTREEITEM c : children(h))
            if (item(c)) SendMessage(hwnd(), TVM_EXPAND, sub, LPARAM(c));
    }
    return result;
}

// Makes top the first visible row. Callers may pass values out of range, such as m_topRow - 1 at
// the very top, because the clamp comes before the comparison that skips needless repainting.
void TreeListWnd::scrollTo(int top) {
    ensureRows();
    top = std::clamp(top, 0, maxTop());
    if (top == m_topRow) return;
    m_topRow = top;
    invalidateRows();
    updateVScroll();
}

// Opens the ancestors of h and scrolls as little as needed to show it. Returns -1 for an unknown
// item, 0 when an ancestor had to be expanded or could not be, and 1 when none had to. A column of
// -1 skips horizontal scrolling.
LRESULT TreeListWnd::ensureVisible(HTREEITEM h, int column) {
    TreeListItem* it = item(h);
    if (!it) return -1;
    LRESULT result = 1;
    std::vector<HTREEITEM> chain;
    for (HTREEITEM p = it->parent; p; p = item(p)->parent) chain.push_back(p);
    // The chain was gathered from the inside out, so walking it backwards expands the outermost
    // ancestor first. A veto at any step leaves the item hidden and ends the attempt.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        if (!item(*c)) return 0;
        if (!(item(*c)->state & TVIS_EXPANDED)) {
            if (!expandItem(*c, TVE_EXPAND)) return 0;
            result = 0;
        }
    }
    if (!(it = item(h))) return 0;
    ensureRows();
    // The stored row is one-based and 0 marks an item that is not listed, so -1 here means there
    // is no row to scroll to.
    int row = it->row - 1;
    if (row < 0) return result;
    int top = m_topRow;
    if (row < top) top = row;
    else if (row >= top + std::max(1, m_fullRows)) top = row + 1 - std::max(1, m_fullRows);
    scrollTo(top);
    if (column >= 0 && column < m_columnCount) {
        int left = m_edges[column], right = m_edges[m_columns[column].next];
        int x = m_scrollX;
        // Aligns the right edge only if the column fits. With a width of 200 and no scrolling, a
        // column from 250 to 350 gives x = 150, whereas one from 250 to 500 is too wide and is
        // aligned at its left edge, x = 250.
        if (right - left <= m_clientW && right > x + m_clientW) x = right - m_clientW;
        if (left < x) x = left;
        if (left > x + m_clientW) x = left;
        x = std::clamp(x, 0, std::max(0, maxScrollX()));
        if (x != m_scrollX) {
            m_scrollX = x;
            moveHeader();
            invalidateRows();
            updateHScroll();
        }
    }
    return result;
}

// ---- mouse ------------------------------------------------------------------------------------

bool TreeListWnd::takeFocus() {
    if (GetFocus() != hwnd()) SetFocus(hwnd());
    return hwnd() != 0;
}

// Only adds to the selection. The callers run an exclusive selectItem first to drop what lay
// outside the range, and the caret is skipped because toggleSelect refuses it.
void TreeListWnd::selectRange(HTREEITEM from, HTREEITEM to) {
    // Every item in full tree order between the two (both included) becomes selected.
    if (!item(from) || !item(to)) return;
    // The ends may come in either order: the first one met opens the range and the second closes
    // it.
    bool inside = false;
    for (HTREEITEM c = m_firstRoot; c; c = nextInTree(c)) {
        bool edge = c == from || c == to;
        if (edge && !inside) {
            inside = true;
            if (from == to) edge = false;
        } else if (edge) {
            inside = false;
        }
        if ((inside || edge) && item(c) && !(item(c)->state & TVIS_SELECTED) && c != m_caret) toggleSelect(c, TVC_BYMOUSE);
        if (edge && !inside) break;
        if (!item(c)) break;
    }
}

// Inverts the selection of the rows between two positions, given in either order. Handles are
// collected before the first toggle, because toggling notifies and a handler may change m_rows
// during the walk.
void TreeListWnd::toggleRows(int fromRow, int toRow, HTREEITEM except) {
    ensureRows();
    if (fromRow > toRow) std::swap(fromRow, toRow);
    std::vector<HTREEITEM> list;
    for (int r = std::max(0, fromRow); r <= toRow && r < int(m_rows.size()); ++r) {
        HTREEITEM h = m_rows[r];
        if (h == except) continue;
        list.push_back(h);
        TreeListItem* it = item(h);
        // Hidden descendants of a collapsed row follow it to its new state. If an unselected row
        // has two hidden children, one of them selected, the list receives the row and the
        // unselected child, and all three end up selected.
        if (it->firstChild && !(it->state & TVIS_EXPANDED)) {
            bool on = !(it->state & TVIS_SELECTED);
            for (HTREEITEM d = nextInTree(h, h); d; d = nextInTree(d, h))
                if (bool(item(d)->state & TVIS_SELECTED) != on) list.push_back(d);
        }
    }
    for (HTREEITEM h : list)
        if (item(h) && h != m_caret) toggleSelect(h, TVC_BYMOUSE);
}

// Works on the difference only, so rows that are already right send no notifications. The caret is
// left out because the caller has just moved it to the target.
void TreeListWnd::shiftRange(int oldRow, int targetRow) {
    // The rows passed are toggled so that exactly the rows from the anchor to the target are selected.
    ensureRows();
    int anchorRow = rowOf(m_anchor);
    if (anchorRow < 0) anchorRow = oldRow;
    // Covers the old end as well, so that rows left behind get deselected. With anchor 3, old row
    // 7 and target 5, rows 3 to 7 are visited, 3 to 5 are kept and 6 and 7 are dropped.
    int lo = std::min({anchorRow, oldRow, targetRow}), hi = std::max({anchorRow, oldRow, targetRow});
    int keepLo = std::min(anchorRow, targetRow), keepHi = std::max(anchorRow, targetRow);
    for (int r = lo; r <= hi; ++r) {
        ensureRows();
        if (r >= int(m_rows.size())) break;
        HTREEITEM h = m_rows[std::size_t(r)];
        bool want = r >= keepLo && r <= keepHi;
        if (h != m_caret && bool(item(h)->state & TVIS_SELECTED) != want) toggleRows(r, r, 0);
    }
}

// Runs in a fixed order: hit test, button or check box, selection and editing, then the click
// notification, and last the expansion toggle. The handle is checked again between these stages
// because each may notify.
void TreeListWnd::mouseButton(UINT msg, WPARAM keys, QPoint pt) {
    if (!m_enabled || !takeFocus()) return;
    bool left = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONUP;
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
    bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
    bool up = msg == WM_LBUTTONUP;
    bool ctrl = (keys & MK_CONTROL) || keyHeld(VK_CONTROL);
    bool shift = (keys & MK_SHIFT) || keyHeld(VK_SHIFT);
    UINT flags = 0;
    HTREEITEM h = hitTest(pt, &flags);
    int hitColumn = (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0;
    bool toggle = false;
    if (h && (flags & TVHT_ONITEMBUTTON) && (down || dbl)) {
        TreeListItem* it = item(h);
        // A partially open item is completed at once. Other button clicks only set toggle and wait
        // for the click notification, whose nonzero result cancels them.
        if ((it->state & TVIS_EXPANDED) && (it->state & TVIS_EXPANDPARTIAL)) expandItem(h, TVE_EXPAND);
        else toggle = true;
    } else if (h && (flags & TVHT_ONITEMSTATEICON) && (m_style & TVS_CHECKBOXES) && (down || dbl) && left) {
        toggleCheck(h, pt);
    }
    bool full = m_style & TVS_FULLROWSELECT;
    bool zone0 = !(flags & TVHT_SUBMASK) &&
                 ((flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) || (full && (flags & TVHT_ONITEMRIGHT)));
    bool zoneCell = (flags & (TVHT_ONSUBICON | TVHT_ONSUBLABEL)) || (full && (flags & TVHT_ONSUBRIGHT));
    if (h && item(h) && (zone0 || zoneCell)) {
        // Without TLS_EX_CELLSELECT a click on any cell selects the item as a whole through column
        // 0. The notification below still reports the real hitColumn.
        int column = ((m_exStyle & TLS_EX_CELLSELECT) && zoneCell) ? hitColumn : 0;
        TreeListItem* it = item(h);
        bool selected = it->state & TVIS_SELECTED;
        if (down && !(m_style & TVS_DISABLEDRAGDROP)) {
            // Remembers the press as a possible drag. mouseMove turns it into TVN_BEGINDRAGW once
            // the pointer has moved far enough with the button held.
            m_pendingButton = left ? 1 : 2;
            m_pendingItem = h;
            m_pendingColumn = column;
        }
        if (multiSelect() && !left && selected && m_selectedCount > 1) {
            // right button on a multi-selection: unchanged
        } else if (multiSelect() && left && down && !ctrl && !shift && selected && m_selectedCount > 0 &&
                   !(h == m_caret && column == m_caretColumn && m_selectedCount == 1)) {
            // Pressing on an item of the selection leaves the selection alone, so that a drag can
            // start with all of it. This branch needs a press, so a plain release over the item
            // reaches the last branch, where the exclusive selectItem reduces the selection.
            m_multiClickPending = true;
        } else if (multiSelect() && ctrl && selected && !up) {
            HTREEITEM oldCaret = m_caret;
            // The caret has to be gone first, since toggleSelect would refuse to deselect h if h
            // were the caret.
            m_caret = 0;
            m_caretColumn = 0;
            if (oldCaret) invalidateRow(oldCaret);
            toggleSelect(h, TVC_BYMOUSE);
            if (item(h) && item(h)->firstChild && !(item(h)->state & TVIS_EXPANDED))
                for (HTREEITEM d = nextInTree(h, h); d; d = nextInTree(d, h))
                    if (item(d)->state & TVIS_SELECTED) toggleSelect(d, TVC_BYMOUSE);
            setFocusItem(column, h);
            m_anchor = h;
            // Makes the next Shift+click or arrow key select from this item onwards, although the
            // item itself has just been deselected.
            m_rangePending = true;
        } else if (multiSelect() && shift && !up && ((m_caret && isListed(m_caret)) || m_focusItem)) {
            if (m_rangePending && item(m_anchor)) {
                HTREEITEM anchor = m_anchor;
                selectItem(h, column, TVC_BYMOUSE | TVC_EXCLUSIVE);
                selectRange(anchor, h);
                m_anchor = anchor;
            } else {
                HTREEITEM from = m_caret ? m_caret : m_focusItem;
                // The starting row must be read before selectItem moves the caret away from it.
                int fromRow = rowOf(from);
                selectItem(h, column, TVC_BYMOUSE | (selected ? UINT(TVC_ALREADYSELECTED) : 0u));
                int toRow = rowOf(h);
                if (fromRow >= 0 && toRow >= 0) shiftRange(fromRow, toRow);
            }
            setFocusItem(column, h);
        } else {
            m_rangePending = false;
            clearFocusItem();
            UINT action = TVC_BYMOUSE | ((multiSelect() && ctrl) ? 0u : UINT(TVC_EXCLUSIVE)) |
                          (selected ? UINT(TVC_ALREADYSELECTED) : 0u);
            // Taken before selectItem, which makes the clicked cell the caret and would make this
            // true for a first click too.
            bool wasCaret = h == m_caret && column == m_caretColumn;
            selectItem(h, column, action);
            if (item(h)) ensureVisible(h, -1);
            const TreeListColumn& col = m_columns[column];
            if (dbl && left && item(h)) {
                bool started = false;
                if ((col.editFlags & TLE_DBLCLICK) && col.editMode) {
                    started = columnEdit(h, column, TLR_DBLCLICK, pt) != 0;
                } else if (zoneCell && (col.editFlags & TLE_ICONCLICK) && col.editMode && (flags & TVHT_ONSUBICON)) {
                    started = columnEdit(h, column, TLR_ICONCLICK, pt) != 0;
                } else {
                    started = startEditNotify(h, column, TLR_DBLCLICK, pt) != 0;
                }
                // A double click opens or closes the item only if no editor was started.
                if (!started && item(h) && (item(h)->firstChild || showsButton(item(h)))) toggle = true;
            } else if (down && left && item(h)) {
                if (zoneCell && (flags & TVHT_ONSUBICON) && (col.editFlags & TLE_ICONCLICK) && col.editMode) {
                    columnEdit(h, column, TLR_ICONCLICK, pt);
                } else if ((m_exStyle & TLS_EX_EDITCLICK) && !ctrl && !shift && wasCaret &&
                           (flags & (TVHT_ONITEMLABEL | TVHT_ONSUBLABEL))) {
                    // Editing waits for the release, because the press may still become a drag, in
                    // which case mouseMove clears this flag.
                    m_editOnRelease = true;
                }
            }
        }
        // With at most one item selected the anchor follows the caret. With more, it stays put so
        // that further Shift clicks grow or shrink the same range.
        if (m_selectedCount < 2) m_anchor = m_caret;
    }
    UINT code;
    switch (msg) {
    case WM_LBUTTONDOWN: code = NM_CLICK; break;
    case WM_LBUTTONUP: code = TLN_LBUTTONUP; break;
    case WM_LBUTTONDBLCLK: code = NM_DBLCLK; break;
    case WM_RBUTTONDOWN: code = NM_RCLICK; break;
    case WM_RBUTTONUP: code = TLN_RBUTTONUP; break;
    default: code = NM_RDBLCLK; break;
    }
    if (!item(h)) h = 0;
    LRESULT r = notifyTree(code, 0, 0, 0, h, hitColumn, 0x401C, pt);
    if (toggle && r == 0 && item(h)) expandItem(h, TVE_TOGGLE);
}

void TreeListWnd::mouseMove(WPARAM keys, QPoint pt) {
    if (!(m_style & TVS_NOTOOLTIPS) && m_enabled) updateTooltip(pt, false);
    if (m_style & TVS_TRACKSELECT) {
        UINT flags = 0;
        HTREEITEM h = hitTest(pt, &flags);
        int column = (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0;
        bool zone = (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON | TVHT_ONSUBICON | TVHT_ONSUBLABEL));
        if (!zone) h = 0;
        if (!(m_exStyle & TLS_EX_CELLSELECT)) column = 0;
        // Called only when the hot cell changes, so moving within one cell causes no repainting.
        if (h != m_hotItem || column != m_hotColumn) setTrackItem(h, column);
    }
    if (m_pendingButton) {
        bool held = m_pendingButton == 1 ? (keys & MK_LBUTTON) : (keys & MK_RBUTTON);
        if (!held) {
            // The button was released without this state being cleared, so the remembered press is
            // dropped instead of starting a drag.
            m_pendingButton = 0;
        } else if (std::abs(pt.x() - m_restPos.x()) > 2 || std::abs(pt.y() - m_restPos.y()) >= 3) {
            HTREEITEM h = m_pendingItem;
            int column = m_pendingColumn;
            // Cleared before the notification, so that moves arriving while its handler runs do
            // not start a second drag.
            m_pendingButton = 0;
            m_pendingItem = 0;
            m_multiClickPending = false;
            m_editOnRelease = false;
            if (TreeListItem* it = item(h))
                notifyTree(TVN_BEGINDRAGW, (it->state & TVIS_EXPANDED) ? 1 : 2, 0, 0, h, column, 0x401C, pt);
            return;
        }
    }
    // Frozen during a pending press, which is what keeps it usable as the origin of the drag
    // distance.
    if (!m_pendingButton) m_restPos = pt;
}

// ---- keyboard ---------------------------------------------------------------------------------

void TreeListWnd::keyDown(WPARAM vk, LPARAM lParam) {
    if (!m_enabled) return;
    takeFocus();
    bool ctrl = keyHeld(VK_CONTROL), shift = keyHeld(VK_SHIFT);
    if (vk == VK_RETURN) {
        NMTVKEYDOWN kd;
        kd.wVKey = VK_RETURN;
        notify(&kd.hdr, NM_RETURN);
        if (item(m_caret)) {
            int c = m_caretColumn;
            if (m_columns[c].editMode) columnEdit(m_caret, c, ctrl ? TLR_ICONCLICK : TLR_ENTER);
            else startEditNotify(m_caret, c, TLR_ENTER);
        }
        return;
    }
    ensureRows();
    bool homeEnd = (m_exStyle & TLS_EX_HOMEENDSELECT) && (vk == VK_HOME || vk == VK_END);
    // Ctrl without Shift scrolls the view and leaves the selection alone. With
    // TLS_EX_HOMEENDSELECT, Home and End are exempt and move the selection even while Ctrl is
    // held.
    if (ctrl && !shift && !homeEnd) {
        bool noScroll = m_style & TVS_NOSCROLL;
        switch (vk) {
        case VK_SPACE:
            if (TreeListItem* it = item(m_caret); it && showsButton(it)) expandItem(m_caret, TVE_TOGGLE);
            break;
        case VK_PRIOR: if (!noScroll) scrollTo(m_topRow - m_fullRows); break;
        case VK_NEXT: if (!noScroll) scrollTo(m_topRow + m_fullRows); break;
        case VK_HOME: if (!noScroll) scrollTo(0); break;
        case VK_END: if (!noScroll) scrollTo(int(m_itemCount) - m_fullRows); break;
        case VK_UP: if (!noScroll) scrollTo(m_topRow - 1); break;
        case VK_DOWN: if (!noScroll) scrollTo(m_topRow + 1); break;
        // Code -1 asks onHScroll for an absolute position, which it clamps itself.
        case VK_LEFT: if (!noScroll) onHScroll(-1, m_scrollX - 16); break;
        case VK_RIGHT: if (!noScroll) onHScroll(-1, m_scrollX + 16); break;
        default: break;
        }
    } else {
        int row = -1;
        HTREEITEM base = m_caret;
        // Without a caret, navigation starts at the focus item, or at its nearest listed ancestor
        // when it is hidden in a collapsed branch.
        if (!item(base) && item(m_focusItem)) {
            base = m_focusItem;
            while (base && !isListed(base)) base = item(base)->parent;
        }
        ensureRows();
        if (item(base)) row = item(base)->row - 1;
        int column = m_caretColumn;
        int rows = int(m_rows.size());
        // A target equal to row means no movement, so keys that only expand, collapse or check
        // leave both targets untouched.
        int target = row;
        int targetColumn = column;
        TreeListItem* it = item(base);
        bool cellSel = (m_exStyle & TLS_EX_CELLSELECT) && m_columnCount > 1;
        switch (vk) {
        case VK_BACK:
            if (it && it->parent) target = isListed(it->parent) ? item(it->parent)->row - 1 : 0;
            break;
        case VK_HOME: target = 0; break;
        case VK_END: target = rows - 1; break;
        // Keeps one row of overlap: with 10 full rows a page moves by 9.
        case VK_PRIOR: target = row - std::max(1, m_fullRows - 1); break;
        case VK_NEXT: target = row + std::max(1, m_fullRows - 1); break;
        case VK_UP: target = row - 1; break;
        case VK_DOWN: target = row + 1; break;
        case VK_LEFT:
            if (cellSel) {
                // Neighbours are sought in display order, which may differ from the column index,
                // and columns of width 0 are passed over.
                int p = m_columns[column].displayPos;
                for (int i = p - 1; i >= 0; --i)
                    if (m_columns[m_order[i]].width > 0) {
                        targetColumn = m_order[i];
                        break;
                    }
            } else if (it && (it->state & TVIS_EXPANDED) && it->firstChild && showsButton(it)) {
                expandItem(base, TVE_COLLAPSE);
            } else if (it && it->parent) {
                target = isListed(it->parent) ? item(it->parent)->row - 1 : row;
            }
            break;
        case VK_RIGHT:
            if (cellSel) {
                int p = m_columns[column].displayPos;
                for (int i = p + 1; i < m_columnCount; ++i)
                    if (m_columns[m_order[i]].width > 0) {
                        targetColumn = m_order[i];
                        break;
                    }
            } else if (it && (it->state & TVIS_EXPANDED) && it->firstChild) {
                ensureRows();
                target = item(it->firstChild)->row - 1;
            } else if (it && showsButton(it)) {
                expandItem(base, TVE_EXPAND);
            }
            break;
        case VK_SPACE:
            if (item(m_caret) && m_caretColumn == 0 && (m_style & TVS_CHECKBOXES)) toggleCheck(m_caret, QPoint());
            break;
        default: break;
        }
        // Expanding or collapsing above may have changed the list, so rows and their number are
        // refreshed before target is used as an index.
        ensureRows();
        rows = int(m_rows.size());
        // With no starting item row is -1, so Down gives 0 and Up gives -2, which is clamped to 0,
        // and both land on the first row. Up on the first row is clamped back to row and so
        // changes nothing.
        if (rows > 0 && target != row) target = std::clamp(target, 0, rows - 1);
        if (rows > 0 && row < 0 && (vk == VK_DOWN || vk == VK_UP || vk == VK_NEXT || vk == VK_PRIOR)) target = std::clamp(target, 0, rows - 1);
        targetColumn = std::clamp(targetColumn, 0, std::max(0, m_columnCount - 1));
        if (rows > 0 && target >= 0 && target < rows && (target != row || targetColumn != column)) {
            HTREEITEM h = m_rows[target];
            bool selected = item(h)->state & TVIS_SELECTED;
            // Shift and a pending range keep the other items selected. With single selection
            // selectItem adds TVC_EXCLUSIVE again.
            UINT action = TVC_BYKEYBOARD | ((shift || m_rangePending) ? 0u : UINT(TVC_EXCLUSIVE)) |
                          (selected ? UINT(TVC_ALREADYSELECTED) : 0u);
            if (multiSelect() && m_rangePending && item(m_anchor)) {
                HTREEITEM anchor = m_anchor;
                selectItem(h, targetColumn, TVC_BYKEYBOARD | TVC_EXCLUSIVE);
                selectRange(anchor, h);
                m_anchor = anchor;
            } else if (multiSelect() && shift && row >= 0 && target != row) {
                selectItem(h, targetColumn, action);
                int toRow = rowOf(h);
                if (toRow >= 0) shiftRange(row, toRow);
            } else {
                selectItem(h, targetColumn, action);
            }
            if (!(m_style & TVS_NOSCROLL) && item(m_caret)) ensureVisible(m_caret, m_caretColumn);
            if (m_selectedCount < 2) m_anchor = m_caret;
        }
    }
    NMTVKEYDOWN kd;
    kd.wVKey = WORD(vk);
    kd.flags = UINT(lParam);
    // A nonzero answer is kept for charTyped, which then drops the character that follows this key
    // press.
    m_keyResult = notify(&kd.hdr, TVN_KEYDOWN) != 0;
}

void TreeListWnd::charTyped(WPARAM ch, LPARAM lParam) {
    // The low word of lParam is the repeat count of the key. At least one pass is made, and the
    // loop ends if a handler destroys the window.
    int repeat = std::max(1, int(LOWORD(std::uintptr_t(lParam))));
    for (int i = 0; i < repeat && hwnd(); ++i) {
        if (ch < 32) return;
        // Swallows the character of a key press that the TVN_KEYDOWN handler claimed. The flag is
        // reset here, so it suppresses one character message only.
        if (m_keyResult) {
            m_keyResult = false;
            return;
        }
        if (item(m_caret)) {
            const TreeListColumn& col = m_columns[m_caretColumn];
            int mode = col.editMode;
            if ((mode == 1 || mode == 2 || mode == 5 || mode == 7) && !(col.editFlags & TLE_NOCHARS)) {
                columnEdit(m_caret, m_caretColumn, UINT(ch));
                return;
            }
            // TLR_CHARFLAG marks the value as a typed character for the edit notification. If no
            // editor starts, the character goes on to incremental search.
            if (!keyHeld(VK_CONTROL) && !keyHeld(VK_MENU) &&
                startEditNotify(m_caret, m_caretColumn, UINT(ch) | TLR_CHARFLAG))
                return;
        }
        if (!(m_exStyle & TLS_EX_NOINCSEARCH)) incrementalSearch(QChar(char16_t(ch)));
    }
}

// Extends the search string by one character and selects the next row whose text in the caret
// column starts with it, ignoring case and wrapping at the end of the list.
void TreeListWnd::incrementalSearch(QChar ch) {
    ensureRows();
    if (m_rows.empty()) return;
    SearchState& s = search();
    QChar c = ch.toCaseFolded();
    std::uint64_t now = treeListTicks();
    qsizetype len = s.text.size();
    std::uint64_t limit = len >= 3 ? 1000 : 750;
    // Starts a new string after a pause longer than 750 ticks, or 1000 once three characters are
    // in, and also at 16 characters. Typing b twice restarts as well, so that repeating a letter
    // steps through the items beginning with it.
    bool fresh = len == 0 || now - s.last > limit || len >= 16 || (len == 1 && s.text[0] == c);
    if (fresh) s.text.clear();
    s.text += c;
    s.last = now;
    int column = m_caretColumn;
    auto find = [&](bool fromNext) -> bool {
        int n = int(m_rows.size());
        int caretRow = item(m_caret) ? item(m_caret)->row - 1 : -1;
        // A new string starts after the caret so that it moves on. A longer one starts at the
        // caret itself, so an item that still matches stays selected.
        int start = fromNext ? caretRow + 1 : std::max(0, caretRow);
        for (int i = 0; i < n; ++i) {
            ensureRows();
            if (m_rows.empty()) return false;
            // Read again on each pass, so the modulo stays within the list if the number of rows
            // changes during the search.
            n = int(m_rows.size());
            HTREEITEM h = m_rows[(start + i) % n];
            QString* t = itemText(h, column);
            if (!t) continue;
            if (t->size() >= s.text.size() && QStringView(*t).left(s.text.size()).compare(s.text, Qt::CaseInsensitive) == 0) {
                selectItem(h, column, TVC_BYKEYBOARD | TVC_EXCLUSIVE);
                if (item(h)) ensureVisible(h, column);
                return true;
            }
        }
        return false;
    };
    if (find(fresh)) return;
    // The longer string matched nothing, so the new character alone is tried as a fresh search,
    // starting from the row after the caret.
    if (!fresh) {
        s.text = QString(c);
        find(true);
    }
}

// ---- scrolling ---------------------------------------------------------------------------------

void TreeListWnd::onVScroll(int code, int pos) {
    if (m_editActive) return;
    ensureRows();
    int top = m_topRow;
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= std::max(1, m_fullRows - 1); break;
    case SB_PAGEDOWN: top += std::max(1, m_fullRows - 1); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = pos; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = maxTop(); break;
    default: return;
    }
    scrollTo(top);
}

void TreeListWnd::onHScroll(int code, int pos) {
    // Scroll bar codes are blocked during editing, but the internal code -1 still passes, so code
    // in this class can move the view.
    if (m_editActive && code >= 0) return;
    int x = m_scrollX;
    switch (code) {
    case -1: x = pos; break;
    case SB_LINELEFT: x -= 16; break;
    case SB_LINERIGHT: x += 16; break;
    case SB_PAGELEFT: x -= m_clientW; break;
    case SB_PAGERIGHT: x += m_clientW; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: x = pos; break;
    default: return;
    }
    x = std::clamp(x, 0, std::max(0, maxScrollX()));
    if (x == m_scrollX) return;
    m_scrollX = x;
    moveHeader();
    invalidateRows();
    updateHScroll();
}

LRESULT TreeListWnd::onWheel(WPARAM w) {
    WPARAM keys = WPARAM(GET_KEYSTATE_WPARAM(w));
    if (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) return 1;
    if (m_style & TVS_NOSCROLL) return 1;
    // A standard notch of 120 gives 2 rows, or 18 with Ctrl and 6 with Shift. A positive delta
    // means the wheel was turned forward, hence the subtraction below, which moves towards the
    // top.
    int rows = GET_WHEEL_DELTA_WPARAM(w) / 60;
    if (keys & MK_CONTROL) rows *= 9;
    else if (keys & MK_SHIFT) rows *= 3;
    scrollTo(m_topRow - rows);
    return 1;
}

void TreeListWnd::setFocusState(bool focus) {
    // Repeated reports of the same state neither repaint nor notify.
    if (m_hasFocus == focus) return;
    m_hasFocus = focus;
    // With several items selected the affected rows may lie anywhere, so all are repainted.
    // Otherwise the caret's row or cell is enough.
    if (m_selectedCount > 1) invalidateRows();
    else if (item(m_caret)) (m_exStyle & TLS_EX_FULLROWMARK) ? invalidateRow(m_caret) : invalidateCell(m_caret, m_caretColumn);
    NMHDR hdr;
    notify(&hdr, focus ? NM_SETFOCUS : NM_KILLFOCUS);
}

} // namespace kuv
